// Opening a snapshot of a long live recording that is still being written (a QuickTime movie in
// half-second fragments without its closing index, the last fragment half on disk): from the call
// to a loaded asset that knows its readable end, beside ffprobe reading the same file's duration.
// The demuxer is handed the snapshot with a fragment index made from our own scan of the file, so it
// reads only the fragments it plays. The scan of a file is kept between openings (review reopens the
// same recording again and again): SnapshotOpen is such a reopening, SnapshotOpenFirstTime the first
// opening of a recording, scan included; SnapshotSeekToPicture a new player's picture an hour in.
// The file is 2 hours of 1080p30 (14,400 fragments), made once by copying a 20-second clip encoded
// the way the live recording writer encodes (no B-frames, fragments cut on time, not at key frames)
// and cutting the index and half the last fragment off.
#include "MediaBenchSupport.h"

#include "Platform/Media/FragmentedMovieScan.h"
#include "Platform/Media/GrowingMovieSource.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Player.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFileInfo>

using namespace Platform;
using namespace Platform::Media;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kHours = 2;

QString growingRecording() {
    const QString folder = QDir::tempPath() + "/zentu-bench";
    const QString path = folder + QStringLiteral("/growing-1080p30-%1h.mov").arg(kHours);
    if (QFile::exists(path))
        return path;
    const QString clip = MediaBench::madeOnce(
        "live-1080p30-20s.mp4",
        {"-hide_banner", "-loglevel", "error",    "-y",
         "-f",           "lavfi",     "-i",       "testsrc2=size=1920x1080:rate=30:duration=20",
         "-c:v",         "libx264",   "-preset",  "superfast",
         "-bf",          "0",         "-g",       "60",
         "-b:v",         "1M",        "-pix_fmt", "yuv420p"});
    std::fprintf(stderr, "making %s with ffmpeg...\n", qPrintable(path));
    QProcess process;
    process.start("ffmpeg",
                  {"-hide_banner", "-loglevel", "error", "-y", "-stream_loop", "-1", "-i", clip, "-t",
                   QString::number(kHours * 3600), "-c", "copy", "-f", "mov", "-movflags",
                   "+empty_moov+default_base_moof+frag_discont", "-frag_duration", "500000", path + ".part"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the growing recording");
    // The writer is still at work: no closing index (the last box, its size in its last four
    // bytes), and the last fragment only half written.
    QFile file(path + ".part");
    if (!file.open(QIODevice::ReadWrite))
        throw std::runtime_error("the growing recording cannot be cut");
    file.seek(file.size() - 4);
    const QByteArray tail = file.read(4);
    const qint64 indexSize = (qint64(quint8(tail[0])) << 24) | (qint64(quint8(tail[1])) << 16) |
                             (qint64(quint8(tail[2])) << 8) | qint64(quint8(tail[3]));
    file.resize(file.size() - indexSize - 40000);
    file.close();
    QFile::rename(path + ".part", path);
    return path;
}

void snapshotOpen(benchmark::State& state, bool firstTime) {
    const QString path = growingRecording();
    MediaAsset::loadSync(MediaLocation::localFile(path)); // the file's boxes are in the page cache
    std::vector<double> seconds;
    double readableEnd = 0;
    for (auto _ : state) {
        if (firstTime)
            GrowingMovieSource::forgetKeptScans();
        const auto start = Clock::now();
        const auto asset = MediaAsset::loadSync(MediaLocation::localFile(path));
        const double took = MediaBench::since(start);
        if (asset->status() != MediaAsset::Status::Loaded || !asset->isGrowing())
            state.SkipWithError("the snapshot did not open as a growing movie");
        readableEnd = asset->readableEnd().seconds();
        seconds.push_back(took);
        state.SetIterationTime(took);
    }
    MediaBench::report(state, seconds);
    state.counters["readable_end_s"] = readableEnd;
    state.counters["file_mb"] = QFileInfo(path).size() / 1e6;
}

void SnapshotOpen(benchmark::State& state) {
    snapshotOpen(state, false);
}

void SnapshotOpenFirstTime(benchmark::State& state) {
    snapshotOpen(state, true);
}

// A new player on a snapshot, sought to a picture an hour in that lies a fragment after its key
// frame: from the call to the picture shown.
void SnapshotSeekToPicture(benchmark::State& state) {
    const QString path = growingRecording();
    MediaAsset::loadSync(MediaLocation::localFile(path));
    std::vector<double> seconds;
    int iteration = 0;
    for (auto _ : state) {
        const double target = 3600.0 + 0.7 + 10.0 * iteration++;
        const auto start = Clock::now();
        Player player;
        player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(path)));
        bool landed = false;
        player.seek(MediaTime::fromSeconds(target, 600), MediaTime::zero(), MediaTime::zero(),
                    [&](bool finished) { landed = finished; });
        if (!MediaBench::waitFor([&] {
                return landed && player.currentFrame() &&
                       std::abs(player.currentFrame()->time.seconds() - target) < 0.05;
            })) {
            state.SkipWithError("the picture never came");
            return;
        }
        const double took = MediaBench::since(start);
        seconds.push_back(took);
        state.SetIterationTime(took);
    }
    MediaBench::report(state, seconds);
}

// The next reading of the same asset, which reads only what the writer added since.
void RefreshReadableEnd(benchmark::State& state) {
    const QString path = growingRecording();
    const auto asset = MediaAsset::loadSync(MediaLocation::localFile(path));
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(asset->refreshReadableEnd());
        const double took = MediaBench::since(start);
        seconds.push_back(took);
        state.SetIterationTime(took);
    }
    MediaBench::report(state, seconds);
}

// The two parts of an opening: our scan of the fragments from the start of the file, and FFmpeg's
// own opening and probing of it (which reads every fragment's index as well).
void FragmentScanFromStart(benchmark::State& state) {
    const QString path = growingRecording();
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        FragmentedMovieScan scan(path);
        if (!scan.scan())
            state.SkipWithError("the scan failed");
        const double took = MediaBench::since(start);
        seconds.push_back(took);
        state.SetIterationTime(took);
        state.counters["fragments"] = static_cast<double>(scan.fragmentCount());
    }
    MediaBench::report(state, seconds);
}

void FfmpegOpenAndProbe(benchmark::State& state) {
    const QString path = growingRecording();
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto start = Clock::now();
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) < 0 ||
            avformat_find_stream_info(format, nullptr) < 0)
            state.SkipWithError("FFmpeg could not open the file");
        const double took = MediaBench::since(start);
        avformat_close_input(&format);
        seconds.push_back(took);
        state.SetIterationTime(took);
    }
    MediaBench::report(state, seconds);
}

void FfprobeDuration(benchmark::State& state) {
    const QString path = growingRecording();
    std::vector<double> seconds;
    for (auto _ : state) {
        const auto run =
            MediaBench::runMeasured({"ffprobe", "-v", "quiet", "-show_entries", "format=duration", "-of",
                                     "csv=p=0", "-o", "/dev/null", path.toStdString()});
        seconds.push_back(run.wallSeconds);
        state.SetIterationTime(run.wallSeconds);
    }
    MediaBench::report(state, seconds);
}

} // namespace

BENCHMARK(SnapshotOpen)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(SnapshotOpenFirstTime)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(SnapshotSeekToPicture)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshReadableEnd)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(FragmentScanFromStart)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(FfmpegOpenAndProbe)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(FfprobeDuration)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

ZENTU_BENCHMARK_MAIN();
