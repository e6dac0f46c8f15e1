// Presses into tags: the press router, the single press with its lag window, and the steps that
// turn a button and a span into a tag in the store.
#include "TagWindows/TagModeEngine.h"

#include "Platform/NotificationCenter.h"
#include "Recording/RecordingWriter.h"
#include "Shared/TextEquality.h"
#include "TagWindows/TagNotes.h"
#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"

#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

TagCategory findOrCreateTagCategory(TagManager& store, const QString& name, const QColor& color) {
    for (const TagCategory& category : store.categories()) {
        if (TextEquality::equal(category.name, name)) {
            return category;
        }
    }
    const TagCategory category{QUuid::createUuid(), name, CodableColor::fromColor(color), true};
    store.addCategory(category);
    return category;
}

} // namespace

const QString& TagModeEngine::tagCreatedNotification() {
    static const QString name = QStringLiteral("TagCreated");
    return name;
}

TagModeEngine::TagModeEngine(std::shared_ptr<TagWindowState> windowState, TagManager* tagManager,
                             std::weak_ptr<TagModePlayer> videoPlayer)
    : m_windowState(std::move(windowState))
    , m_tagManager(tagManager)
    , m_videoPlayer(std::move(videoPlayer)) {
    nowProvider = [] { return QDateTime::currentDateTimeUtc(); };
    scheduleProvider = [](int delayMs, std::function<void()> action) {
        QTimer::singleShot(delayMs, std::move(action));
    };
    diagnosticWriter = [](const QString& line) { RecordingWriter::appendDiagnostic(line); };
}

TagModeEngine::~TagModeEngine() = default;

QDateTime TagModeEngine::now() const {
    return nowProvider ? nowProvider() : QDateTime::currentDateTimeUtc();
}

void TagModeEngine::schedule(double delaySeconds, std::function<void()> action) {
    const double seconds =
        std::isfinite(delaySeconds) ? std::clamp(delaySeconds, 0.0, kMaximumDelaySeconds) : 0.0;
    const int delayMs = int(std::llround(seconds * 1000.0));
    std::weak_ptr<bool> alive = m_alive;
    auto guarded = [alive, action = std::move(action)] {
        if (alive.lock()) {
            action();
        }
    };
    if (scheduleProvider) {
        scheduleProvider(delayMs, std::move(guarded));
    }
}

void TagModeEngine::diagnostic(const QString& line) const {
    if (diagnosticWriter) {
        diagnosticWriter(line);
    }
}

MediaTime TagModeEngine::currentPressTime() const {
    const std::shared_ptr<TagModePlayer> videoPlayer = player();
    const std::optional<MediaTime> time = videoPlayer ? videoPlayer->liveTagTime() : std::nullopt;
    return time && time->isNumeric() ? *time : MediaTime::zero();
}

PendingRecordingContext* TagModeEngine::pendingRecording(const QUuid& buttonId) {
    const auto it =
        std::find_if(m_pendingRecordings.begin(), m_pendingRecordings.end(),
                     [&](const PendingRecordingContext& each) { return each.button.id == buttonId; });
    return it == m_pendingRecordings.end() ? nullptr : &*it;
}

void TagModeEngine::removePendingRecording(const QUuid& buttonId) {
    std::erase_if(m_pendingRecordings,
                  [&](const PendingRecordingContext& each) { return each.button.id == buttonId; });
}

bool TagModeEngine::isButtonCurrentlyActive(const QUuid& buttonId) const {
    const auto sameButton = [&](const auto& each) { return each.button.id == buttonId; };
    return std::any_of(m_pendingRecordings.begin(), m_pendingRecordings.end(), sameButton) ||
           std::any_of(m_activeLagTags.begin(), m_activeLagTags.end(), sameButton);
}

// --- The press router ---------------------------------------------------------------------------

void TagModeEngine::writePressLine(const CustomTagButton& button) const {
    const std::shared_ptr<TagModePlayer> videoPlayer = player();
    const std::optional<QUrl> url = videoPlayer ? videoPlayer->currentVideoURL() : std::nullopt;
    const bool isOpen =
        std::any_of(m_pendingRecordings.begin(), m_pendingRecordings.end(),
                    [&](const PendingRecordingContext& each) { return each.button.id == button.id; });
    diagnostic(QStringLiteral("[Zentu.Tag] press '") + button.label + QStringLiteral("' behavior=") +
               tagBehaviorName(button.tagBehavior) + QStringLiteral(" enabled=") + flag(button.isEnabled) +
               QStringLiteral(" label=") + flag(button.kind == CustomTagButtonKind::label) +
               QStringLiteral(" url=") + (url ? url->fileName() : QStringLiteral("NIL")) +
               QStringLiteral(" open=") + flag(isOpen) + QStringLiteral(" live=") +
               flag(videoPlayer && videoPlayer->isLive()) + QStringLiteral(" pinned=") +
               flag(videoPlayer && videoPlayer->isPinnedToLiveEdge()) + QLatin1Char('\n'));
}

void TagModeEngine::handleButtonPress(const CustomTagButton& pressed) {
    // A copy: the press may change the records the caller's button came from.
    const CustomTagButton button = pressed;
    if (onInteraction) {
        onInteraction();
    }
    writePressLine(button);
    if (button.kind == CustomTagButtonKind::label) {
        handleLabelButtonPress(button);
        return;
    }
    if (!button.isEnabled) {
        return;
    }
    const std::shared_ptr<TagModePlayer> videoPlayer = player();
    if (!videoPlayer || !videoPlayer->currentVideoURL()) {
        handleSwallowedPress(button);
        return;
    }
    const std::optional<MediaTime> liveTagTime = videoPlayer->liveTagTime();
    const MediaTime pressTime = liveTagTime && liveTagTime->isNumeric() ? *liveTagTime : MediaTime::zero();
    diagnostic(QStringLiteral("[Zentu.Tag] routing '") + button.label + QStringLiteral("' t=") +
               QString::number(pressTime.seconds(), 'f', 2) + QLatin1Char('\n'));
    if (const std::optional<QString> audit = videoPlayer->liveTagTimeAudit()) {
        diagnostic(QStringLiteral("[Zentu.Tag] liveTagTime ") + *audit + QLatin1Char('\n'));
    }
    if (button.tagBehavior == TagBehavior::singlePress) {
        handleSinglePressButtonPress(button, pressTime);
    } else {
        handleToggleButtonPress(button, pressTime);
    }
}

// Without a video a press makes nothing; the button only shows that it was heard. A toggle flashes
// rejected rather than taking a pressed look, which would suggest that it records.
void TagModeEngine::handleSwallowedPress(const CustomTagButton& button) {
    diagnostic(
        QStringLiteral("[Zentu.Tag] press '") + button.label +
        QStringLiteral("' SWALLOWED: no video URL (visual feedback only — toggle flashes rejected)\n"));
    if (!m_feedback) {
        return;
    }
    if (button.tagBehavior == TagBehavior::toggle) {
        m_feedback->flashRejected(button.id);
    } else if (button.lagTime <= 0) {
        m_feedback->flashPress(button.id);
    } else {
        m_feedback->startPulsating(button.id, false);
    }
}

// --- The single press ---------------------------------------------------------------------------

void TagModeEngine::handleSinglePressButtonPress(const CustomTagButton& button, MediaTime pressTime) {
    const std::optional<VideoTag> tag = createTagForButton(button, pressTime);
    if (!tag) {
        return;
    }
    const std::shared_ptr<TagModePlayer> videoPlayer = player();
    const bool isPlaying = videoPlayer && videoPlayer->isPlaying();
    if (m_feedback) {
        if (!isPlaying || button.lagTime == 0) {
            m_feedback->flashPress(button.id);
        } else {
            m_feedback->startPulsating(button.id, false);
        }
    }
    if (isPlaying && button.lagTime > 0) {
        m_windowState->activateButton(button.id);
    }
    // The lag window opens before the links run, so a label button that this press activates finds
    // the new tag open to its label.
    openLagWindow(*tag, button);
    processInterButtonLinks(button);
    m_latestFinalizedTagId = tag->id;
    m_latestFinalizedAt = now();
    m_windowState->setLiveTagging(true);
    schedule(kLiveTaggingResetSeconds, [this] { m_windowState->setLiveTagging(false); });
}

void TagModeEngine::openLagWindow(const VideoTag& tag, const CustomTagButton& button) {
    const QDateTime engagedAt = now();
    const double lagSeconds =
        std::isfinite(button.lagTime) ? std::clamp(button.lagTime, 0.0, kMaximumDelaySeconds) : 0.0;
    auto cancelled = std::make_shared<bool>(false);
    m_activeLagTags.push_back(
        {tag.id, button, engagedAt, engagedAt.addMSecs(std::llround(lagSeconds * 1000.0)), cancelled});
    const QUuid tagId = tag.id;
    schedule(button.lagTime, [this, tagId, cancelled] {
        if (!*cancelled) {
            endLagWindow(tagId);
        }
    });
}

std::optional<VideoTag> TagModeEngine::createTagForButton(const CustomTagButton& button,
                                                          MediaTime pressTime) {
    const std::shared_ptr<TagModePlayer> videoPlayer = player();
    if (!m_tagManager || !videoPlayer || !videoPlayer->currentVideoURL()) {
        return std::nullopt;
    }
    const MediaTime start = pressTime - MediaTime::fromSeconds(button.leadTime);
    const MediaTime end = pressTime + MediaTime::fromSeconds(button.lagTime);
    return addTagToStore(button, placeTag(*videoPlayer, start), end - start, pressTime, {},
                         videoPlayer->isLive());
}

// The video a span starting at `start` belongs to: the source of the composition it falls in, at its
// local time, else the loaded video at the global time.
TagModeEngine::Placement TagModeEngine::placeTag(const TagModePlayer& videoPlayer, MediaTime start) const {
    Placement placement{*videoPlayer.currentVideoURL(), start, videoPlayer.duration()};
    if (const std::optional<TagModePlayer::ResolvedSource> source = videoPlayer.resolveSource(start)) {
        placement.url = source->url;
        placement.timestamp = source->localTime;
        const std::optional<MediaTime> ceiling = localSpanCeiling(source->url);
        placement.videoLength = ceiling ? ceiling : std::optional<MediaTime>(source->duration);
    }
    return placement;
}

// How far a tag starting in this source may run: to the end of the project timeline.
std::optional<MediaTime> TagModeEngine::localSpanCeiling(const QUrl& sourceURL) const {
    const std::shared_ptr<TagModePlayer> videoPlayer = player();
    if (!videoPlayer || !videoPlayer->isCompositionLoaded()) {
        return std::nullopt;
    }
    const std::optional<SourceGroup> group = videoPlayer->sourceGroup();
    if (!group) {
        return std::nullopt;
    }
    const std::optional<double> offset = group->cumulativeOffset(JsonCoding::urlString(sourceURL));
    if (!offset) {
        return std::nullopt;
    }
    double total = 0;
    for (const SourceGroup::Entry& entry : group->entries) {
        total += entry.duration;
    }
    if (!(total - *offset > 0)) {
        return std::nullopt;
    }
    return MediaTime::fromSeconds(total - *offset);
}

std::optional<VideoTag> TagModeEngine::addTagToStore(const CustomTagButton& button, Placement placement,
                                                     MediaTime duration, MediaTime notesTime,
                                                     std::vector<AssignedTagLabel> labels, bool isLive) {
    TagManager* store = m_tagManager.data();
    if (!store) {
        return std::nullopt;
    }
    // A live capture has no length the store could clamp against, nor has a video whose length is
    // not known yet (read as zero while its item loads).
    if (isLive || (placement.videoLength && !(*placement.videoLength > MediaTime::zero()))) {
        placement.videoLength.reset();
    }
    // Without a length the store keeps any start; a lead reaching back before the recording began would
    // give a negative one. A live tag starts where the store puts such a tag on a recorded video, at
    // its lower bound, and keeps its length as it does there; without a length for another reason
    // the tag starts at 0.
    if (!placement.videoLength && placement.timestamp.isNumeric() &&
        placement.timestamp < MediaTime::zero()) {
        placement.timestamp =
            isLive ? MediaTime::fromSeconds(TagManager::kEdgeMarginSeconds) : MediaTime::zero();
    }
    const QColor color = button.color.toColor();
    const TagCategory category = findOrCreateTagCategory(*store, button.label, color);
    const QString notes = TagNotes::build(button, notesTime);
    const std::optional<VideoTag> tag =
        store->addTag(placement.timestamp, category.id, button.label, notes, placement.url, duration,
                      placement.videoLength, button.id, std::move(labels));
    if (tag) {
        Platform::NotificationCenter::defaultCenter().post(
            tagCreatedNotification(), store,
            {{QStringLiteral("tag"), QVariant::fromValue(*tag)},
             {QStringLiteral("sourceButton"), QVariant::fromValue(button)}});
    }
    return tag;
}
