// Standby swaps of a live review in a player view: 100 seeks into the last second of the snapshot
// under review, each opening the recording afresh through a standby that takes over once it shows
// its picture. Reports the time per swap, how many commits showed a picture that was not ready
// (must be 0), and the thread count and resident memory before and after (must stay flat). A 1080p30
// movie stands in for the recording.
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "ViewBenchMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

using Platform::MediaTime;

namespace {

QString swapMovie() {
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

double threadCount() {
    return QDir(QStringLiteral("/proc/self/task")).count() - 2;
}

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < timeoutMs)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

void settle() {
    waitFor([] { return false; }, 500);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0); // memory freed but kept by the allocator does not count
}

void standbySwaps(benchmark::State& state) {
    VideoPlayerView view;
    view.resize(1280, 720);
    view.show();
    view.loadVideo(QUrl::fromLocalFile(swapMovie()));
    if (!waitFor(
            [&] {
                return view.player()->currentItem()->status() ==
                       Platform::Media::PlayerItem::Status::ReadyToPlay;
            },
            15000)) {
        state.SkipWithError("the test movie did not load");
        return;
    }
    view.enterLiveMode(
        {}, [] { return 12.0; }, [] { return 0.0; }, [] { return LinkStatus::quiet(); });
    const auto swapTo = [&](double seconds) {
        const Platform::Media::Player* before = view.player();
        view.seekToTime(MediaTime::fromSeconds(seconds), true, std::nullopt);
        return waitFor([&] { return view.player() != before && !view.standbyPlayer(); }, 15000);
    };
    const Platform::Media::Player* first = view.player();
    view.unpinForDVR(MediaTime::fromSeconds(1.0));
    if (!waitFor([&] { return view.player() != first && !view.standbyPlayer(); }, 15000) || !swapTo(9.1)) {
        state.SkipWithError("the first swap never committed");
        return;
    }
    settle();
    const double threadsBefore = threadCount();
    const double memoryBefore = residentMegabytes();
    int swaps = 0;
    // Every source is a layer of the one picture view: a paint that found no picture to draw is an
    // empty frame on screen.
    const std::int64_t emptyPaintsBefore = view.playerLayer()->emptyPaints();
    for (auto _ : state) {
        if (!swapTo(9.1 + 0.1 * (swaps % 8))) {
            state.SkipWithError("a swap never committed");
            return;
        }
        ++swaps;
    }
    settle();
    state.counters["playersAfter"] = double(view.findChildren<Platform::Media::Player*>().size());
    state.counters["emptyPaints"] = double(view.playerLayer()->emptyPaints() - emptyPaintsBefore);
    state.counters["threadsBefore"] = threadsBefore;
    state.counters["threadsAfter"] = threadCount();
    state.counters["rssMBBefore"] = memoryBefore;
    state.counters["rssMBAfter"] = residentMegabytes();
}
BENCHMARK(standbySwaps)->Iterations(100)->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
