// A paused scrub in a live review on the playlist engine: the time from a scrub target to the scrub
// substrate standing on that frame (exact seek on the recording), beside an exact seek of the review
// player itself to the same time. The budget for the substrate is 100 ms at 1080p. A 1080p30 movie
// stands in for both the recording and the playlist (offset 0).
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Player.h"
#include "Player/LiveScrubSubstrate.h"
#include "Player/ui/VideoPlayerView.h"
#include "ViewBenchMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

using Platform::MediaTime;

namespace {

QString scrubMovie() {
    const QString folder = QDir::tempPath() + "/zentu-bench";
    QDir().mkpath(folder);
    const QString path = folder + "/swap-1920x1080.mp4";
    if (!QFile::exists(path)) {
        QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=1920x1080:rate=30:duration=10", "-c:v", "libx264", "-g",
                                     "30", "-pix_fmt", "yuv420p", path});
    }
    return path;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    return condition();
}

// A live view reviewing on the playlist engine, paused, with its substrate ready.
struct PlaylistReview {
    VideoPlayerView view;
    bool ready = false;

    PlaylistReview() {
        view.resize(1280, 720);
        view.show();
        const QUrl movie = QUrl::fromLocalFile(scrubMovie());
        view.loadVideo(movie);
        if (!waitFor(
                [&] {
                    return view.player()->currentItem()->status() ==
                           Platform::Media::PlayerItem::Status::ReadyToPlay;
                },
                15000))
            return;
        view.enterLiveMode(
            {}, [] { return 12.0; }, [] { return 0.0; }, [] { return LinkStatus::quiet(); });
        view.liveScrubOffsetProvider = [] { return std::optional<double>(0.0); };
        view.attachLiveReviewPlaylist(
            Platform::Media::MediaAsset::load(Platform::Media::MediaLocation::localFile(movie), {}));
        ready = view.scrubSubstrate() && waitFor([&] { return view.scrubSubstrate()->isReady(); }, 15000) &&
                waitFor(
                    [&] {
                        return view.player()->currentItem()->status() ==
                               Platform::Media::PlayerItem::Status::ReadyToPlay;
                    },
                    15000) &&
                view.unpinForDVR(MediaTime::fromSeconds(1.0)) &&
                waitFor([&] { return view.scrubSubstrate()->isEngaged(); }, 15000);
    }
};

// Targets spread over the movie so that each lands in another group of pictures.
double target(int i) {
    return 0.5 + (i * 37 % 80) * 0.1;
}

void substrateScrub(benchmark::State& state) {
    PlaylistReview review;
    if (!review.ready) {
        state.SkipWithError("the review never became ready");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const MediaTime t = MediaTime::fromSeconds(target(i++));
        if (!review.view.scrubSubstrateServe(t) ||
            !waitFor([&] { return !review.view.scrubSubstrate()->isSeekInFlight(); }, 5000)) {
            state.SkipWithError("the substrate did not serve");
            return;
        }
    }
}
BENCHMARK(substrateScrub)->Iterations(40)->Unit(benchmark::kMillisecond);

void playlistPlayerSeek(benchmark::State& state) {
    PlaylistReview review;
    if (!review.ready) {
        state.SkipWithError("the review never became ready");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        bool done = false;
        review.view.player()->seek(MediaTime::fromSeconds(target(i++)), MediaTime::zero(), MediaTime::zero(),
                                   [&](bool) { done = true; });
        if (!waitFor([&] { return done; }, 5000)) {
            state.SkipWithError("the seek never finished");
            return;
        }
    }
}
BENCHMARK(playlistPlayerSeek)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
