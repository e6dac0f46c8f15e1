// The player's 0.25 s live tick on the main thread: a live player view with its badges and the
// combined control bar, 50 stand-in timeline rows as time observers, the edge growing by a quarter
// second a tick, the picture drift wandering through the badge's BEHIND thresholds and the link
// status changing every 20 ticks. Pinned, the tick also moves every observer to the edge; reviewing,
// it only feeds the badges. Each iteration is one tick; the budget is 1 ms.
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "ViewBenchMain.h"

#include <QApplication>
#include <QWidget>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

using Platform::MediaTime;

namespace {

constexpr int kRowCount = 50;

struct StandInRow {
    QWidget widget;
    double playheadX = 0;
    void tick(MediaTime time) {
        playheadX = time.seconds() / 5400 * 1600;
        widget.update();
    }
};

void liveTick(benchmark::State& state) {
    const bool pinned = state.range(0) == 1;
    VideoPlayerView view;
    view.resize(1280, 720);
    CombinedControlBar bar(&view, std::make_shared<ProfessionalControlPanelFactory>());
    std::vector<std::unique_ptr<StandInRow>> rows;
    for (int r = 0; r < kRowCount; ++r) {
        auto row = std::make_unique<StandInRow>();
        view.addTimeUpdateObserver([raw = row.get()](MediaTime time) { raw->tick(time); });
        rows.push_back(std::move(row));
    }
    double edge = 0;
    int ticks = 0;
    view.enterLiveMode(
        {}, [&] { return edge; }, [] { return 0.8; },
        [&] {
            return (ticks / 20) % 2 == 0
                       ? LinkStatus::quiet()
                       : LinkStatus::warning({QStringLiteral("Slow link"), QStringLiteral("2.1 Mbit/s")});
        });
    view.pictureDriftProvider = [&] { return 2.5 + 2.0 * std::sin(ticks * 0.05); };
    if (!pinned)
        view.unpinForDVR(std::nullopt);
    for (auto _ : state) {
        edge += 0.25;
        ++ticks;
        view.liveTick();
    }
    QApplication::processEvents();
    state.counters["rows"] = kRowCount;
}
BENCHMARK(liveTick)->Arg(1)->Arg(0)->ArgName("pinned")->Unit(benchmark::kMicrosecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
