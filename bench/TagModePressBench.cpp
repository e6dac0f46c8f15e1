// A hotkey press in Tag mode up to its "TagCreated": the hotkey map lookup, the press router, the
// tag made in a store of 10,000 tags with 200 buttons' categories, the diagnostic lines written to
// the log file, and the notification delivered.
#include "BenchMain.h"
#include "Platform/NotificationCenter.h"
#include "TagWindows/TagModeEngine.h"
#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"

#include <QCoreApplication>

using Platform::MediaTime;

namespace {

// Must be a multiple of 10, because benchTemplate spreads the buttons evenly over 10 rows, here 20
// to a row.
constexpr int kButtons = 200;
constexpr int kTags = 10'000;

// Stands in for a player on a plain local video: no live edge, no composition, no source group.
// The benchmark moves the public time field itself, so nothing has to be decoded.
class BenchPlayer : public TagModePlayer {
public:
    MediaTime time = MediaTime::fromSeconds(600);
    std::optional<QUrl> currentVideoURL() const override { return QUrl::fromLocalFile("/videos/match.mp4"); }
    std::optional<MediaTime> currentTime() const override { return time; }
    std::optional<MediaTime> liveTagTime() const override { return time; }
    std::optional<QString> liveTagTimeAudit() const override { return std::nullopt; }
    std::optional<MediaTime> duration() const override { return MediaTime::fromSeconds(5400); }
    bool isPlaying() const override { return true; }
    std::optional<double> liveEdge() const override { return std::nullopt; }
    bool isPinnedToLiveEdge() const override { return false; }
    bool isCompositionLoaded() const override { return false; }
    std::optional<SourceGroup> sourceGroup() const override { return std::nullopt; }
    std::optional<ResolvedSource> resolveSource(MediaTime) const override { return std::nullopt; }
};

TagWindowTemplate benchTemplate() {
    CustomTagWindow window = CustomTagWindow::make("Match", "");
    for (int row = 0; row < 10; ++row) {
        CustomTagRow tagRow{QUuid::createUuid(), QStringLiteral("Row %1").arg(row), {}, false};
        for (int column = 0; column < kButtons / 10; ++column) {
            // Numbers run on across rows: row 3, column 5 gives 3 * 20 + 5 = 65, hence "Button 65"
            // on ctrl+65. Each button so has a hotkey of its own.
            const int index = row * (kButtons / 10) + column;
            tagRow.buttons.push_back(CustomTagButton::make(
                QStringLiteral("Button %1").arg(index), QStringLiteral("ctrl+%1").arg(index), 3, 0,
                QColor::fromHsv(index % 360, 200, 220), true, CustomTagButtonKind::tag,
                LabelAssignmentMode::latestEngaged, TagBehavior::singlePress));
        }
        window.rows.push_back(std::move(tagRow));
    }
    // Has to come before the window goes into the template: the timed loop dereferences its lookup
    // in globalKeyboardShortcuts without checking it.
    window.updateKeyboardShortcuts();
    return TagWindowTemplate::make("Match", "", window);
}

void hotkeyPressToTagCreated(benchmark::State& state) {
    TagManager store;
    auto windowState = std::make_shared<TagWindowState>();
    windowState->setSelectedTemplate(benchTemplate());
    auto player = std::make_shared<BenchPlayer>();
    TagModeEngine engine(windowState, &store, player);
    // Every button's category exists and the store holds kTags tags, as after a long game.
    for (const CustomTagButton& button : windowState->selectedTemplate()->tagWindow.allButtons()) {
        engine.handleButtonPress(button);
    }
    std::vector<VideoTag> tags = store.tags();
    while (tags.size() < size_t(kTags)) {
        // The first 200 tags serve as patterns in turn: size 200 copies tag 0, size 201 tag 1. The
        // presses above must have left at least that many, since at size 150 the index would be
        // 150, one past the end. The copy is a value because push_back may move the vector's
        // storage.
        VideoTag copy = tags[tags.size() % kButtons];
        copy.id = QUuid::createUuid();
        tags.push_back(copy);
    }
    store.setData(tags, store.categories());
    QCoreApplication::processEvents();

    int created = 0;
    // Registered after the setup presses, so created counts timed presses only.
    Platform::ObserverToken observer(
        Platform::NotificationCenter::defaultCenter(),
        Platform::NotificationCenter::defaultCenter().addObserver(
            TagModeEngine::tagCreatedNotification(), [&](const Platform::Notification&) { ++created; }));
    const CustomTagWindow& window = windowState->selectedTemplate()->tagWindow;
    int iteration = 0;
    for (auto _ : state) {
        const QString hotkey = QStringLiteral("ctrl+%1").arg(iteration % kButtons);
        const auto entry = window.globalKeyboardShortcuts.find(hotkey);
        engine.handleButtonPress(*window.button(entry->second));
        // Steps by 1/600 s, so no two presses share a time.
        player->time = player->time + MediaTime(1, 600);
        if (++iteration % 64 == 0) {
            QCoreApplication::processEvents(); // lets ended lag windows and flag resets run
        }
    }
    // No events are processed between the loop and this check, so it relies on each notification
    // arriving during its press.
    if (created != iteration) {
        state.SkipWithError("a press made no tag");
    }
    // Timed tags stay in the store, so this ends above kTags: 500 presses that make one tag each
    // bring 10,000 to 10,500.
    state.counters["storeTags"] = double(store.tags().size());
}
BENCHMARK(hotkeyPressToTagCreated)->Unit(benchmark::kMicrosecond);

} // namespace

ZENTU_BENCHMARK_MAIN();
