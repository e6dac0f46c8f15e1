// One display tick of a playing presentation in a window, as the 60 Hz timer runs it: the clock, the
// lookup of the item at the total time and the control panel's update. The sequence has 2,000 items
// and the clock stands in the last one, so the lookup walks the whole list. Target: ≤ 0.5 ms.
#include "App/MainWindowController.h"
#include "App/Presentation/PresentationPlayback.h"
#include "App/Presentation/WindowPresentation.h"
#include "ViewBenchMain.h"

#include <benchmark/benchmark.h>

namespace {

const QUrl kTickVideo = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));

StackPresentationSequence tickSequence(int count) {
    StackPresentationSequence sequence;
    double start = 0;
    for (int i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        // The last item is long enough that the clock never leaves it during the run.
        StackItem item =
            i % 10 == 9 || last
                ? StackItem::make(StackItemContent::stopFrame(
                      {kTickVideo, i * 4.0, last ? 1e6 : 2.0, QStringLiteral("%1.png").arg(i)}))
                : StackItem::make(StackItemContent::clip(
                      {QUuid::createUuid(), kTickVideo, i * 4.0, i * 4.0 + 3, i * 4.0, i * 4.0 + 3}));
        item.note = QStringLiteral("Note %1").arg(i);
        sequence.items.push_back({item, start});
        start += item.content.runningTime();
    }
    return sequence;
}

void BM_PresentationDisplayTick(benchmark::State& state) {
    MainWindowController window;
    window.loadView();
    window.presentation().stateForTesting().active = true;
    PresentationPlayback& playback = window.presentation().playback();
    PresentationPlayback::State& clock = playback.stateForTesting();
    clock.sequence = tickSequence(int(state.range(0)));
    const double inLastItem = clock.sequence->items.back().cumulativeStart + 1;
    playback.seekPresentation(inLastItem);
    clock.playbackAnchorElapsed = inLastItem;
    clock.playbackStartDate = std::chrono::steady_clock::now();
    for (auto _ : state) {
        playback.handlePresentationDisplayTick();
    }
    if (clock.currentIndex != qsizetype(clock.sequence->items.size()) - 1)
        state.SkipWithError("the clock left the last item");
}
BENCHMARK(BM_PresentationDisplayTick)->Arg(2'000)->Unit(benchmark::kMicrosecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true);
