/*
 * Runs the engine with media time and wall-clock time as two separate values that a test sets by
 * hand. A press puts the player at a media time and hands the button to the engine; the engine's
 * clock and its deferred actions both hang on one millisecond counter, which stands still until a
 * test moves it. Buttons live in the state's selected template, so links and edits are made there
 * and a press reads the button back from it. Results are then read from the store, the state, the
 * recorded feedback calls and the diagnostic lines.
 */
#pragma once

// A Tag-mode engine over a real tag store, with a fake player, a fake clock that also runs the
// deferred actions, a recording feedback and the diagnostic lines kept in memory.
#include "Platform/NotificationCenter.h"
#include "Platform/UndoManager.h"
#include "TagWindows/TagModeEngine.h"
#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace TagModeTest {

using Platform::MediaTime;

inline MediaTime at(double seconds) {
    return MediaTime::fromSeconds(seconds);
}

class FakePlayer : public TagModePlayer {
public:
    std::optional<QUrl> url = QUrl::fromLocalFile("/videos/match.mp4");
    std::optional<MediaTime> time = MediaTime::zero(); // the underlying player's current time
    std::optional<MediaTime> length = MediaTime::fromSeconds(3600);
    bool playing = true;
    // Live mode: the edge in seconds, the preview delay and whether playback follows the edge.
    std::optional<double> edge;
    double previewDelay = 0;
    bool pinned = false;
    bool composition = false;
    std::optional<SourceGroup> group;

    std::optional<QUrl> currentVideoURL() const override { return url; }
    std::optional<MediaTime> currentTime() const override { return time; }
    // Following the edge gives the edge less the preview delay, held at zero: edge 100 and delay 4
    // give 96, edge 3 and delay 4 give 0. Otherwise it is the plain current time. A player without
    // a time gives none, even when pinned.
    std::optional<MediaTime> liveTagTime() const override {
        if (!time) {
            return std::nullopt;
        }
        if (edge && pinned) {
            return MediaTime::fromSeconds(std::max(*edge - previewDelay, 0.0));
        }
        return time;
    }
    std::optional<QString> liveTagTimeAudit() const override {
        if (!edge) {
            return std::nullopt;
        }
        // Three fixed decimals, so an edge of 12.5 reads "pinned edge=12.500".
        return QStringLiteral("pinned edge=%1").arg(*edge, 0, 'f', 3);
    }
    std::optional<MediaTime> duration() const override {
        // Once an edge is set it takes the place of `length`.
        return edge ? std::optional<MediaTime>(MediaTime::fromSeconds(*edge)) : length;
    }
    bool isPlaying() const override { return playing; }
    std::optional<double> liveEdge() const override { return edge; }
    bool isPinnedToLiveEdge() const override { return pinned; }
    bool isCompositionLoaded() const override { return composition; }
    std::optional<SourceGroup> sourceGroup() const override { return group; }
    // Needs both the composition flag and a group. The lookup turns each source key straight into
    // a URL, so the keys must be complete URL strings, as useTwoSources writes them.
    std::optional<ResolvedSource> resolveSource(MediaTime globalTime) const override {
        if (!composition || !group) {
            return std::nullopt;
        }
        return TagModePlayer::resolveSource(
            *group, globalTime, [](const QString& key) { return std::optional<QUrl>(QUrl(key)); });
    }

    // Two sources of 90 s and 30 s played as one composition.
    void useTwoSources() {
        composition = true;
        group = SourceGroup{
            {{sourceA().toString(QUrl::FullyEncoded), 90}, {sourceB().toString(QUrl::FullyEncoded), 30}}};
        // Must equal the sum of the two sources, 90 + 30.
        length = MediaTime::fromSeconds(120);
    }
    static QUrl sourceA() { return QUrl::fromLocalFile("/videos/first.mp4"); }
    static QUrl sourceB() { return QUrl::fromLocalFile("/videos/second.mp4"); }
};

// Records what the engine asks of the live buttons, as "flash:<label>" and so on.
class RecordingFeedback : public TagModeButtonFeedback {
public:
    // Filled by the fixture's add. An id that is not here is recorded as its UUID text.
    std::map<QUuid, QString> names;
    // Kept in call order, so a test can compare whole sequences or look at the last entry.
    QStringList calls;

    QString name(const QUuid& id) const {
        const auto it = names.find(id);
        return it == names.end() ? id.toString() : it->second;
    }
    void flashPress(const QUuid& id) override { calls << "flash:" + name(id); }
    void flashRejected(const QUuid& id) override { calls << "rejected:" + name(id); }
    void startPulsating(const QUuid& id, bool indefinite) override {
        calls << (indefinite ? "pulseForever:" : "pulse:") + name(id);
    }
    void stopPulsating(const QUuid& id) override { calls << "stopPulse:" + name(id); }
    void resetVisualState(const QUuid& id) override { calls << "reset:" + name(id); }
    void resetAllVisualStates() override { calls << "resetAll"; }
    void stopAllPulsating() override { calls << "stopAllPulses"; }
    // Prints the shortest form of the number: 1.0 becomes "opacity:1" and 0.8 becomes
    // "opacity:0.8".
    void setButtonOpacity(double opacity) override { calls << QStringLiteral("opacity:%1").arg(opacity); }
    void clearAllButtons() override { calls << "clear"; }
    void createButtonLayout() override { calls << "layout"; }
};

// Filled by position in the tests, so the order of the fields matters: {"Shot", 0, 1} is a
// single-press tag button with no lead and a lag of 1 s.
struct Button {
    QString label;
    double lead = 0;
    double lag = 0;
    TagBehavior behavior = TagBehavior::singlePress;
    CustomTagButtonKind kind = CustomTagButtonKind::tag;
    LabelAssignmentMode mode = LabelAssignmentMode::latestEngaged;
};

class TagModeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        undo->setGroupsByEvent(false);
        store.undoManagerProvider = undo;
        engine = std::make_unique<TagModeEngine>(state, &store, player);
        engine->setFeedback(&feedback);
        // Ages and expiries are measured on the fake clock, so they are exact and do not depend on
        // how fast the test runs.
        engine->nowProvider = [this] { return wallClock(); };
        engine->scheduleProvider = [this](int delayMs, std::function<void()> action) {
            // The due time is absolute on the fake clock. The sequence number keeps actions with
            // the same due time in the order they were scheduled.
            deferred.push_back({elapsedMs + delayMs, sequence++, std::move(action)});
        };
        engine->diagnosticWriter = [this](const QString& line) { lines << line; };
        tagCreated = Platform::ObserverToken(
            Platform::NotificationCenter::defaultCenter(),
            Platform::NotificationCenter::defaultCenter().addObserver(
                TagModeEngine::tagCreatedNotification(),
                [this](const Platform::Notification& note) { createdNotes.push_back(note); }));
        // Starts without rows; add makes the first one when it needs it.
        state->setSelectedTemplate(TagWindowTemplate::make("Match", "", CustomTagWindow::make("Match", "")));
    }

    QDateTime wallClock() const { return kEpoch.addMSecs(elapsedMs); }

    // Moves the wall clock on and runs every deferred action that falls due, in order.
    void advance(double seconds) {
        // Rounded rather than cut off, so a fraction such as 0.1 s cannot lose a millisecond to
        // floating point.
        const qint64 target = elapsedMs + qint64(std::llround(seconds * 1000));
        for (;;) {
            // Searched afresh on each pass because an action may schedule another one, and that
            // one also runs in this call if it falls due by the target.
            auto next = std::min_element(deferred.begin(), deferred.end(), [](const auto& a, const auto& b) {
                return std::tie(a.dueMs, a.sequence) < std::tie(b.dueMs, b.sequence);
            });
            if (next == deferred.end() || next->dueMs > target) {
                break;
            }
            // The action sees its own due time as now. The max keeps the clock from running
            // backwards when a test has already pushed elapsedMs past that time.
            elapsedMs = std::max(elapsedMs, next->dueMs);
            // Moved out and erased before it runs: the action may append to `deferred`, which can
            // reallocate the vector and leave `next` dangling.
            const std::function<void()> action = std::move(next->action);
            deferred.erase(next);
            action();
        }
        // Covers the rest of the way: advance(2) from 0 with one action due at 500 ms runs it at
        // 500 and ends at 2000.
        elapsedMs = target;
    }

    // Adds a button to the template (one row per call of addRow) and returns it.
    CustomTagButton add(const Button& wanted) {
        CustomTagButton button = CustomTagButton::make(wanted.label, std::nullopt, wanted.lead, wanted.lag,
                                                       QColor::fromRgbF(0.2f, 0.4f, 0.8f), true, wanted.kind,
                                                       wanted.mode, wanted.behavior);
        state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& tagTemplate) {
            if (tagTemplate->tagWindow.rows.empty()) {
                tagTemplate->tagWindow.rows.push_back({QUuid::createUuid(), "Row", {}, false});
            }
            tagTemplate->tagWindow.rows.back().buttons.push_back(button);
        });
        feedback.names[button.id] = wanted.label;
        return button;
    }

    // The template's current copy of a button (links are edited on the template).
    CustomTagButton current(const CustomTagButton& button) const {
        // A template must be selected and still hold the button. Tests that close the template
        // therefore call the engine directly with a copy.
        return *state->selectedTemplate()->tagWindow.button(button.id);
    }

    // The direction counts: pressing `from` is what acts on `to`.
    void link(const CustomTagButton& from, const CustomTagButton& to, LinkType type) {
        state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& tagTemplate) {
            tagTemplate->tagWindow.addLink(from.id, to.id, type);
        });
    }

    // Presses the button as the template now holds it, with the player at `seconds`.
    void press(const CustomTagButton& button, double seconds) {
        // Moves media time alone; the wall clock stays where it is until advance is called.
        player->time = at(seconds);
        engine->handleButtonPress(current(button));
    }

    // Returns copies in store order, taken at the time of the call.
    std::vector<VideoTag> tagsOf(const CustomTagButton& button) const {
        std::vector<VideoTag> result;
        for (const VideoTag& tag : store.tags()) {
            if (tag.sourceButtonId == button.id) {
                result.push_back(tag);
            }
        }
        return result;
    }

    QStringList labelsOf(const VideoTag& tag) const {
        QStringList names;
        // Read again by id, so labels added after `tag` was copied are seen too. The tag must
        // still be in the store.
        const std::optional<VideoTag> stored = store.tag(tag.id);
        for (const AssignedTagLabel& label : stored->appliedLabels) {
            names << label.labelNameSnapshot;
        }
        return names;
    }

    bool isMarked(const CustomTagButton& button) const { return state->isButtonActive(button.id); }

    struct Deferred {
        qint64 dueMs;
        int sequence;
        std::function<void()> action;
    };

    static inline const QDateTime kEpoch = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    // Milliseconds since kEpoch. Adding to it directly lets time pass without running the deferred
    // actions.
    qint64 elapsedMs = 0;
    int sequence = 0;
    // Not kept sorted; advance picks the earliest entry itself.
    std::vector<Deferred> deferred;

    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    TagManager store;
    std::shared_ptr<TagWindowState> state = std::make_shared<TagWindowState>();
    std::shared_ptr<FakePlayer> player = std::make_shared<FakePlayer>();
    RecordingFeedback feedback;
    // Declared after the store, state, player and feedback it works on, so it is destroyed before
    // them.
    std::unique_ptr<TagModeEngine> engine;
    QStringList lines;
    std::vector<Platform::Notification> createdNotes;
    // Declared last and so destroyed first, before the list its callback appends to.
    Platform::ObserverToken tagCreated;
};

} // namespace TagModeTest
