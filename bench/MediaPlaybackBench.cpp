// Playing 1080p60 H.264 for 60 s at 1x, 2x and 4x: frames presented and dropped as the player counts
// them, with each frame painted into a 1920 x 1080 image as the player view does.
// Run on two cores: taskset -c 0,1 bench_MediaPlaybackBench
#include "MediaBenchSupport.h"

#include "Platform/Media/Player.h"

#include <QImage>
#include <QPainter>

using namespace Platform;
using namespace Platform::Media;

namespace {

void BM_Playback1080p60(benchmark::State& state) {
    const float rate = static_cast<float>(state.range(0));
    const double mediaSeconds = 60.0;
    Player player;
    player.setVideoOutputHint(QSize(1920, 1080));
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(MediaBench::fixture1080p60())));
    if (!MediaBench::waitFor([&] { return player.currentFrame() != nullptr; }))
        state.SkipWithError("no first frame");
    // A shown view's surface exists before playback starts. A fresh image's pages are first
    // touched by the first paint instead, which on this kind of machine costs tens of
    // milliseconds on the main thread and would be counted as the player's late frames.
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::black);
    std::int64_t painted = 0;
    double paintSeconds = 0;
    QObject::connect(&player, &Player::frameChanged, [&] {
        if (const auto frame = player.currentFrame()) {
            const auto start = std::chrono::steady_clock::now();
            QPainter painter(&screen);
            painter.drawImage(QRect(QPoint(0, 0), screen.size()), frame->image);
            painter.end();
            paintSeconds += MediaBench::since(start);
            ++painted;
        }
    });
    for (auto _ : state) {
        const auto before = player.statistics();
        const auto start = std::chrono::steady_clock::now();
        player.setRate(rate);
        MediaBench::waitFor([&] { return player.currentTime().seconds() >= mediaSeconds; }, 120000);
        player.pause();
        state.SetIterationTime(MediaBench::since(start));
        const auto after = player.statistics();
        state.counters["frames_presented"] =
            static_cast<double>(after.framesPresented - before.framesPresented);
        state.counters["frames_dropped"] = static_cast<double>(after.framesDropped - before.framesDropped);
        state.counters["frames_painted"] = static_cast<double>(painted);
        state.counters["paint_ms_mean"] =
            painted > 0 ? paintSeconds / static_cast<double>(painted) * 1e3 : 0.0;
    }
}
BENCHMARK(BM_Playback1080p60)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

ZENTU_BENCHMARK_MAIN()
