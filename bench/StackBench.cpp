// The stack's hot paths: exact frame capture beside ffmpeg's own cost of seeking to the same frame
// (with a pixel comparison of the two pictures), the title-card blur, stack encoding and sealed stack files.
// Run on two cores: taskset -c 0,1 build/bench/bench_StackBench

#include "MediaBenchSupport.h"

#include "Platform/Media/MediaAsset.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <chrono>

namespace {

// 1920 x 1080, 60 frames a second, a key frame every 2 s, 12 s, tagged BT.709 (as cameras tag
// HD video), so both readers agree on the colour matrix.
QString fixture1080pTagged() {
    return MediaBench::madeOnce("1080p60-gop120-bt709.mp4", {"-hide_banner",
                                                             "-loglevel",
                                                             "error",
                                                             "-y",
                                                             "-f",
                                                             "lavfi",
                                                             "-i",
                                                             "testsrc2=size=1920x1080:rate=60:duration=12",
                                                             "-c:v",
                                                             "libx264",
                                                             "-preset",
                                                             "veryfast",
                                                             "-g",
                                                             "120",
                                                             "-keyint_min",
                                                             "120",
                                                             "-sc_threshold",
                                                             "0",
                                                             "-pix_fmt",
                                                             "yuv420p",
                                                             "-colorspace",
                                                             "bt709",
                                                             "-color_primaries",
                                                             "bt709",
                                                             "-color_trc",
                                                             "bt709",
                                                             "-color_range",
                                                             "tv"});
}

// The largest difference of one colour channel between two pictures of one size (-1: sizes differ).
int largestChannelDifference(const QImage& first, const QImage& second) {
    if (first.size() != second.size())
        return -1;
    const QImage a = first.convertToFormat(QImage::Format_RGB32);
    const QImage b = second.convertToFormat(QImage::Format_RGB32);
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            worst = std::max({worst, std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                              std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                              std::abs(qBlue(rowA[x]) - qBlue(rowB[x]))});
        }
    }
    return worst;
}

// 1.5 s after a key frame: 90 frames to decode before the one asked for.
constexpr double kCaptureSeconds = 9.5;

void BM_ExactCapture1080p(benchmark::State& state) {
    const QString movie = fixture1080pTagged();
    std::vector<double> samples;
    std::optional<QImage> last;
    for (auto _ : state) {
        bool done = false;
        const auto start = std::chrono::steady_clock::now();
        FrameCaptureUtility::captureFrame(QUrl::fromLocalFile(movie), Platform::MediaTime(570, 60),
                                          [&](std::optional<QImage> image) {
                                              last = std::move(image);
                                              done = true;
                                          });
        MediaBench::waitFor([&] { return done; });
        samples.push_back(MediaBench::since(start));
        state.SetIterationTime(samples.back());
    }
    MediaBench::report(state, samples);

    // ffmpeg's own cost of the same frame, without its process start, probe and picture encode
    // (which the capture does not pay): `-ss T` decoding to nothing, minus the same at T = 0, each
    // pair run back to back so both see the same load. The capture opens and probes the file
    // itself, so this reference is the harder one for it.
    std::vector<double> ffmpeg;
    for (int run = 0; run < 9; ++run) {
        const double base =
            MediaBench::ffmpegSeconds({"-ss", "0", "-i", movie, "-frames:v", "1", "-f", "null", "-"});
        const double seek = MediaBench::ffmpegSeconds(
            {"-ss", QString::number(kCaptureSeconds), "-i", movie, "-frames:v", "1", "-f", "null", "-"});
        ffmpeg.push_back(std::max(0.0, seek - base));
    }
    std::sort(ffmpeg.begin(), ffmpeg.end());
    std::sort(samples.begin(), samples.end());
    const double ffmpegMedian = ffmpeg[ffmpeg.size() / 2];
    state.counters["ffmpeg_seek_cost_median_ms"] = ffmpegMedian * 1e3;
    state.counters["median_vs_ffmpeg"] = ffmpegMedian > 0 ? samples[samples.size() / 2] / ffmpegMedian : 0.0;

    // The same frame as a picture from the ffmpeg command line (not timed), compared with ours.
    QTemporaryDir folder;
    const QString png = folder.filePath("frame.png");
    MediaBench::ffmpegSeconds(
        {"-y", "-ss", QString::number(kCaptureSeconds), "-i", movie, "-frames:v", "1", png});
    const QImage reference(png);
    state.counters["max_channel_diff"] = last ? largestChannelDifference(*last, reference) : -1;
}
BENCHMARK(BM_ExactCapture1080p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The probe that a capture makes before it decodes: the share of the capture that is not the seek.
void BM_CaptureProbe1080p(benchmark::State& state) {
    const QString movie = fixture1080pTagged();
    for (auto _ : state) {
        auto asset = Platform::Media::MediaAsset::loadSync(
            Platform::Media::MediaLocation::localFile(QUrl::fromLocalFile(movie)));
        benchmark::DoNotOptimize(asset);
    }
}
BENCHMARK(BM_CaptureProbe1080p)->Unit(benchmark::kMillisecond);

QImage testPicture1080p() {
    QImage image(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255);
    }
    return image;
}

void BM_BlurRadius20On1080p(benchmark::State& state) {
    const QImage image = testPicture1080p();
    for (auto _ : state) {
        QImage blurred = FrameCaptureUtility::blurImage(image, 20);
        benchmark::DoNotOptimize(blurred);
    }
}
BENCHMARK(BM_BlurRadius20On1080p)->Unit(benchmark::kMillisecond);

Stack stackOf(int items, const QString& stillName = {}) {
    Stack stack = Stack::make(QUrl::fromLocalFile("/videos/game.mov"));
    for (int rowIndex = 0; rowIndex < 20; ++rowIndex) {
        StackRow row = StackRow::make(QStringLiteral("Row %1").arg(rowIndex));
        for (int index = rowIndex; index < items; index += 20) {
            const QUrl url = QUrl::fromLocalFile("/videos/game.mov");
            StackItem item =
                stillName.isEmpty() || index % 2 == 1
                    ? StackItem::make(StackItemContent::clip({QUuid::createUuid(), url, index * 2.0,
                                                              index * 2.0 + 5, index * 2.0, index * 2.0 + 5}))
                    : StackItem::make(StackItemContent::stopFrame({url, index * 1.5, 3, {}}));
            item.note = QStringLiteral("Note %1").arg(index);
            row.items.push_back(item);
        }
        stack.rows.push_back(row);
    }
    return stack;
}

void BM_StackEncodeDecode2000Items(benchmark::State& state) {
    const Stack stack = stackOf(2000);
    for (auto _ : state) {
        const QByteArray json = stack.encode();
        Stack decoded = Stack::decode(json);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_StackEncodeDecode2000Items)->Unit(benchmark::kMillisecond);

// The two halves of the above, to tell where the time goes.
void BM_StackEncode2000Items(benchmark::State& state) {
    const Stack stack = stackOf(2000);
    for (auto _ : state) {
        QByteArray json = stack.encode();
        benchmark::DoNotOptimize(json);
    }
}
BENCHMARK(BM_StackEncode2000Items)->Unit(benchmark::kMillisecond);

void BM_StackDecode2000Items(benchmark::State& state) {
    const QByteArray json = stackOf(2000).encode();
    for (auto _ : state) {
        Stack decoded = Stack::decode(json);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_StackDecode2000Items)->Unit(benchmark::kMillisecond);

// The general path through Qt's JSON classes, which writes the same bytes and reads the same
// records: the figure the quick coder above is measured against.
void BM_StackEncodeDecode2000ItemsThroughQtJson(benchmark::State& state) {
    const Stack stack = stackOf(2000);
    for (auto _ : state) {
        const QByteArray json = JsonCoding::serialize(stack.toJson(), JsonLayout::compact);
        Stack decoded = Stack::fromJson(JsonCoding::parseObject(json));
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(BM_StackEncodeDecode2000ItemsThroughQtJson)->Unit(benchmark::kMillisecond);

// 50 stop frames, each with a 640 x 360 still in the frame store; the file is sealed, written,
// read, opened and checked.
void BM_SealedStackFileWith50Stills(benchmark::State& state) {
    Stack stack = Stack::make(QUrl::fromLocalFile("/videos/bench.mov"));
    StackRow row = StackRow::make("Stills");
    const QImage picture = testPicture1080p().scaled(640, 360);
    qint64 stillBytes = 0;
    for (int index = 0; index < 50; ++index) {
        const QUrl url = QUrl::fromLocalFile("/videos/bench.mov");
        StackItem item = StackItem::make(StackItemContent::stopFrame({url, index * 1.0, 3, {}}));
        const std::optional<QString> name = FrameCaptureUtility::saveFrameImage(picture, item.id, url);
        item.content = StackItemContent::stopFrame({url, index * 1.0, 3, name.value_or(QString())});
        stillBytes +=
            FrameCaptureUtility::readFrameFile(url, name.value_or(QString())).value_or(QByteArray()).size();
        row.items.push_back(item);
    }
    stack.rows = {row};
    StackManager manager(stack);
    QTemporaryDir folder;
    const QString path = folder.filePath("bench.zentu-stack");
    for (auto _ : state) {
        manager.exportStack(path);
        Stack decoded = StackManager::decodeStack(path);
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["still_kib"] = double(stillBytes) / 50 / 1024;
    state.counters["file_kib"] = double(QFileInfo(path).size()) / 1024;
}
BENCHMARK(BM_SealedStackFileWith50Stills)->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_BENCHMARK_MAIN();
