// Plays the 1080p60 test file for 60 s at 1x in the program's window (the player view with its
// control bar, as `zentu file.mp4` shows it) and reports the frames the player had to drop. Run it
// in a real window: `xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_PlayerWindowViewBench`.
#include "App/MainWindow.h"
#include "MediaBenchSupport.h"
#include "Platform/Media/Player.h"
#include "Platform/ui/PlayerView.h"
#include "Player/ui/VideoPlayerView.h"
#include "ViewBenchMain.h"

#include <QApplication>
#include <QTemporaryDir>

namespace {

constexpr double kPlaySeconds = 60;

void playInWindow(benchmark::State& state) {
    const QString path = MediaBench::fixture1080p60();
    for (auto _ : state) {
        MainWindow window;
        window.resize(1280, 720);
        window.show();
        window.openVideo(path);
        VideoPlayerView* view = window.playerView();
        // An opened video waits paused on its first picture; Space (the play button) starts it.
        MediaBench::waitFor([&] { return view->player() && view->player()->currentFrame() != nullptr; },
                            15000);
        if (!view->playerState.isPlaying)
            view->togglePlayPause();
        if (!MediaBench::waitFor([&] { return view->playerState.isPlaying; }, 15000)) {
            state.SkipWithError("the video did not start");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        MediaBench::waitFor([&] { return MediaBench::since(start) >= kPlaySeconds; },
                            int(kPlaySeconds * 1000) + 5000);
        const auto statistics = view->player()->statistics();
        state.counters["presented"] = double(statistics.framesPresented);
        state.counters["dropped"] = double(statistics.framesDropped);
        state.counters["painted"] = double(view->playerLayer()->framesPainted());
    }
}
BENCHMARK(playInWindow)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(false)
