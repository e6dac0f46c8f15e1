// Movie export at 1080p30, side by side with the ffmpeg command line cutting and joining the same
// four stretches with the same settings (libx264 "veryfast", 6 Mb/s, a key frame at least every 30
// frames, AAC 128 kb/s at 44.1 kHz stereo, the index at the front), plain and with the mark and a
// note band burnt in; a 10 s 1080p stop-frame movie; the composition of a 500-clip stack. ffmpeg runs
// as a child of this process, so both share its cores: taskset -c 0,1 bench_ExportBench
#include "MediaBenchSupport.h"

#include "Export/ExportFailure.h"
#include "Export/StackExportComposition.h"
#include "Export/StackExportManager.h"
#include "Export/StopFrameVideo.h"
#include "Platform/Media/PictureMemory.h"
#include "Platform/UserDefaults.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

namespace {

struct Stretch {
    double start;
    double seconds;
};
const std::vector<Stretch> kStretches{{2, 2.5}, {8, 2.5}, {14, 2.5}, {20, 2.5}};

// 1920 x 1080, 30 frames a second, a key frame every 2 s, 30 s, with sound.
QString fixture1080p30() {
    return MediaBench::madeOnce("1080p30-gop60.mp4", {"-hide_banner",
                                                      "-loglevel",
                                                      "error",
                                                      "-y",
                                                      "-f",
                                                      "lavfi",
                                                      "-i",
                                                      "testsrc2=size=1920x1080:rate=30:duration=30",
                                                      "-f",
                                                      "lavfi",
                                                      "-i",
                                                      "sine=frequency=440:sample_rate=48000:duration=30",
                                                      "-c:v",
                                                      "libx264",
                                                      "-preset",
                                                      "veryfast",
                                                      "-g",
                                                      "60",
                                                      "-keyint_min",
                                                      "60",
                                                      "-sc_threshold",
                                                      "0",
                                                      "-pix_fmt",
                                                      "yuv420p",
                                                      "-c:a",
                                                      "aac",
                                                      "-b:a",
                                                      "128k"});
}

StackExportRowGroup stretchesOf(const QString& path, bool withNotes) {
    StackExportRowGroup row{QStringLiteral("Attack"), {}};
    for (const Stretch& stretch : kStretches) {
        StackClip clip;
        clip.sourceTagId = QUuid::createUuid();
        clip.videoURL = QUrl::fromLocalFile(path);
        clip.trimStart = clip.originalTagStart = stretch.start;
        clip.trimEnd = clip.originalTagEnd = stretch.start + stretch.seconds;
        StackItem item = StackItem::make(StackItemContent::clip(clip));
        if (withNotes)
            item.note = QStringLiteral("Press high and win the ball back in their half");
        row.items.push_back(StackExportItem{item, std::nullopt, row.rowName});
    }
    return row;
}

void stackExport(benchmark::State& state, bool burnIn) {
    const QString path = fixture1080p30();
    Platform::UserDefaults::standard().set(QStringLiteral("zentu.watermark.enabled"), burnIn);
    QTemporaryDir out;
    for (auto _ : state) {
        auto manager = StackExportManager::make();
        manager->showsClipNotes = burnIn;
        bool done = false;
        manager->onExportCompleted = [&](const std::vector<QUrl>&) { done = true; };
        manager->onExportError = [&](std::exception_ptr error) {
            state.SkipWithError(exportFailureMessage(error).toStdString().c_str());
            done = true;
        };
        const double cpuBefore = MediaBench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        manager->exportSingleVideo({stretchesOf(path, burnIn)}, out.filePath("stack.mp4"));
        MediaBench::waitFor([&] { return done; }, 600000);
        state.SetIterationTime(MediaBench::since(start));
        state.counters["cpu_s"] = MediaBench::processCpuSeconds() - cpuBefore;
    }
    state.counters["movie_s"] = 10.0;
}

void BM_StackExport1080p30(benchmark::State& state) {
    stackExport(state, false);
}
BENCHMARK(BM_StackExport1080p30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StackExportMarkAndBands1080p30(benchmark::State& state) {
    stackExport(state, true);
}
BENCHMARK(BM_StackExportMarkAndBands1080p30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The reference: ffmpeg trims the same stretches, joins them and encodes with the same settings.
void BM_FfmpegCutAndJoin1080p30(benchmark::State& state) {
    const QString path = fixture1080p30();
    QTemporaryDir out;
    QStringList arguments{"-y"};
    QString graph;
    for (std::size_t i = 0; i < kStretches.size(); ++i) {
        arguments << "-ss" << QString::number(kStretches[i].start) << "-t"
                  << QString::number(kStretches[i].seconds) << "-i" << path;
        graph += QStringLiteral("[%1:v][%1:a]").arg(i);
    }
    graph += QStringLiteral("concat=n=%1:v=1:a=1[v][a]").arg(kStretches.size());
    arguments << "-filter_complex" << graph << "-map"
              << "[v]"
              << "-map"
              << "[a]"
              << "-c:v"
              << "libx264"
              << "-preset"
              << "veryfast"
              << "-b:v"
              << "6M"
              << "-g"
              << "30"
              << "-pix_fmt"
              << "yuv420p"
              << "-c:a"
              << "aac"
              << "-b:a"
              << "128k"
              << "-ar"
              << "44100"
              << "-ac"
              << "2"
              << "-movflags"
              << "+faststart" << out.filePath("ffmpeg.mp4");
    std::vector<std::string> command{"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error"};
    for (const QString& argument : arguments)
        command.push_back(argument.toStdString());
    for (auto _ : state) {
        const auto run = MediaBench::runMeasured(command);
        state.SetIterationTime(run.wallSeconds);
        state.counters["cpu_s"] = run.cpuSeconds;
    }
    state.counters["movie_s"] = 10.0;
}
BENCHMARK(BM_FfmpegCutAndJoin1080p30)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A 10 s still at 1080p as its own movie (the target is under a second).
void BM_StopFrameMovie10s1080p(benchmark::State& state) {
    QImage still(1920, 1080, QImage::Format_RGB32);
    still.fill(QColor(30, 90, 40));
    QPainter painter(&still);
    painter.fillRect(QRect(600, 300, 700, 400), QColor(220, 220, 40));
    painter.end();
    QTemporaryDir out;
    for (auto _ : state) {
        const double cpuBefore = MediaBench::processCpuSeconds();
        StopFrameVideo::generate(still, 10.0, out.filePath("stopframe.mp4"));
        // The process's CPU time (all its threads): what the run costs on an idle machine.
        state.counters["cpu_s"] = MediaBench::processCpuSeconds() - cpuBefore;
    }
}
BENCHMARK(BM_StopFrameMovie10s1080p)->Unit(benchmark::kMillisecond)->Iterations(5);

// Laying out 500 clips of one source (the target is 200 ms at most); the source is probed once.
void BM_Composition500Clips(benchmark::State& state) {
    const QString path = fixture1080p30();
    std::vector<StackExportItem> items;
    for (int i = 0; i < 500; ++i) {
        StackClip clip;
        clip.videoURL = QUrl::fromLocalFile(path);
        clip.trimStart = (i % 50) * 0.5;
        clip.trimEnd = clip.trimStart + 0.4;
        items.push_back(StackExportItem{StackItem::make(StackItemContent::clip(clip)), std::nullopt, "Row"});
    }
    QTemporaryDir stills;
    for (auto _ : state) {
        const auto built = StackExportComposition::build(items, {}, false, stills.path(), nullptr);
        benchmark::DoNotOptimize(built.composition.segments().size());
    }
}
BENCHMARK(BM_Composition500Clips)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    Platform::Media::shareAllocatorArenas(); // as the program does
    QTemporaryDir home;
    qputenv("ZENTU_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv); // fonts for the mark and the note bands
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
