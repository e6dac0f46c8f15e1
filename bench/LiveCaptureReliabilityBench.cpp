// The live capture's reliability, side by side in one run (not a test: run by hand, figures in the
// counters):
//   KilledCapture         a capture through the coordinator (the stand-in camera, 720p30) in a child
//                         process killed with SIGKILL after 10 s: what ffprobe reads of the movie
//                         against the live edge the child reported last (lost_s, the mean of three,
//                         and worst_lost_s; target at most 1 s).
//   RtspOutage            a network camera capture (the tests' RTSP server) whose server is killed
//                         for 30 s and started again on the same port: the recording's length against
//                         the wall time (length_error_s; target within 1 s), the black the writer
//                         filled in (black_s, found by ffmpeg's blackdetect), and how long after the
//                         server came back the source was attached again (reattach_s) and the stall
//                         check saw its pictures flow (flowing_s, on its 5 s tick).
//   CoordinatorFirstPicture / FfmpegFirstPicture
//                         start to the first picture through the coordinator beside
//                         `ffmpeg -rtsp_transport tcp -i … -frames:v 1`, joining a running stream
//                         with a key frame every 2 s (target: one key-frame interval + 1 s).
// Skips with an error message where the RTSP server (GStreamer's Python bindings) cannot start.
#include "MediaBenchSupport.h"
#include "Platform/Media/CaptureDeviceInput.h"
#include "Platform/Media/PictureMemory.h"
#include "Platform/Media/PreviewSurface.h"
#include "Recording/LiveCapture.h"

#include "support/EventWait.h"
#include "support/RTSPTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <optional>

namespace {

constexpr int kKeyFrameInterval = 60; // frames, at 30 a second
constexpr double kSecondsBeforeKill = 10.0;
constexpr int kOutageSeconds = 30;

void idleFor(int milliseconds) {
    QEventLoop idle;
    QTimer::singleShot(milliseconds, &idle, &QEventLoop::quit);
    idle.exec();
}

LiveCapture::Options captureOptions() {
    LiveCapture::Options options;
    options.inhibitSleep = [](const QString&) { return std::make_shared<int>(1); };
    options.liveReview = false;
    return options;
}

// The movie's duration as ffprobe reads it; negative when it cannot.
double probedSeconds(const QString& path) {
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "json", path});
    if (!ffprobe.waitForFinished(60000))
        return -1;
    const QJsonObject format =
        QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object().value("format").toObject();
    bool ok = false;
    const double seconds = format.value("duration").toString().toDouble(&ok);
    return ok ? seconds : -1;
}

// The black stretches ffmpeg finds in the movie: (start, duration) each.
std::vector<std::pair<double, double>> blackStretches(const QString& path) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-hide_banner", "-nostats", "-i", path, "-an", "-vf",
                            "blackdetect=d=0.5:pix_th=0.10", "-f", "null", "-"});
    ffmpeg.waitForFinished(300000);
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    static const QRegularExpression line(
        R"(black_start:([\d.]+) black_end:([\d.]+) black_duration:([\d.]+))");
    std::vector<std::pair<double, double>> found;
    for (auto match = line.globalMatch(log); match.hasNext();) {
        const QRegularExpressionMatch next = match.next();
        found.emplace_back(next.captured(1).toDouble(), next.captured(3).toDouble());
    }
    return found;
}

int freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// --- the killed capture ------------------------------------------------------------------------------

// The child: captures the stand-in camera into <folder>/Killed.mov through the coordinator and prints
// "EDGE <seconds>" every 50 ms until it is killed.
int runCaptureChild(const QString& folder) {
    namespace Simulated = Platform::Media::SimulatedCaptureDevices;
    using Platform::Media::CaptureDevice;
    Simulated::add({CaptureDevice::Kind::camera, "bench:camera", "Bench Camera"},
                   "testsrc2=size=1280x720:rate=30");
    LiveCapture capture(captureOptions());
    capture.presentError = [](const QString& message) {
        std::fprintf(stdout, "ERROR %s\n", qPrintable(message));
        std::fflush(stdout);
    };
    capture.start(QStringLiteral("bench:camera"), std::nullopt, LiveCaptureQuality::p720f30,
                  CaptureDestination{folder, QStringLiteral("Killed")}, [](bool started) {
                      std::fprintf(stdout, "STARTED %d\n", started ? 1 : 0);
                      std::fflush(stdout);
                  });
    QTimer report;
    QObject::connect(&report, &QTimer::timeout, [&capture] {
        std::fprintf(stdout, "EDGE %.3f\n", capture.liveEdgeSeconds());
        std::fflush(stdout);
    });
    report.start(50);
    return QCoreApplication::exec();
}

void BM_KilledCapture(benchmark::State& state) {
    double edges = 0, readables = 0, lost = 0, worstLost = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--capture-child", folder.path()});
        double edge = 0;
        QByteArray pending;
        const bool grew = TestSupport::waitUntil(
            [&] {
                pending += child.readAllStandardOutput();
                qsizetype end;
                while ((end = pending.indexOf('\n')) >= 0) {
                    const QByteArray line = pending.left(end);
                    pending.remove(0, end + 1);
                    if (line.startsWith("EDGE "))
                        edge = line.mid(5).toDouble();
                    else if (line.startsWith("ERROR ") || line == "STARTED 0")
                        std::fprintf(stderr, "child: %s\n", line.constData());
                }
                return edge >= kSecondsBeforeKill || child.state() == QProcess::NotRunning;
            },
            60000);
        child.kill(); // SIGKILL
        child.waitForFinished(10000);
        if (!grew || edge < kSecondsBeforeKill) {
            state.SkipWithError("the capture did not grow");
            return;
        }
        const double readable = probedSeconds(folder.filePath("Killed.mov"));
        state.SetIterationTime(edge);
        edges += edge;
        readables += readable;
        lost += readable < 0 ? edge : edge - readable;
        worstLost = std::max(worstLost, readable < 0 ? edge : edge - readable);
    }
    const double runs = double(state.iterations());
    state.counters["edge_at_kill_s"] = edges / runs;
    state.counters["readable_s"] = readables / runs;
    state.counters["lost_s"] = lost / runs;
    state.counters["worst_lost_s"] = worstLost;
}
BENCHMARK(BM_KilledCapture)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

// --- the outage -------------------------------------------------------------------------------------

void BM_RtspOutage(benchmark::State& state) {
    for (auto _ : state) {
        const QStringList serverArguments = {"--port", QString::number(freePort()), "--keyint", "30"};
        RTSPTestServer server;
        QString why;
        if (!server.start(serverArguments, &why)) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        QTemporaryDir folder;
        LiveCapture capture(captureOptions());
        QStringList errors;
        capture.presentError = [&](const QString& message) { errors << message; };
        std::optional<QString> saved;
        capture.onFinalized = [&](const QString& path) { saved = path; };
        std::optional<bool> started;
        capture.startStream(QUrl(server.url()), std::nullopt, CaptureDestination{folder.path(), "Outage"},
                            [&](bool ok) { started = ok; });
        if (!TestSupport::waitUntil([&] { return started.has_value(); }, 40000) || !*started) {
            state.SkipWithError(QString("no start: " + errors.join(" | ")).toStdString().c_str());
            return;
        }
        QElapsedTimer wall;
        TestSupport::waitUntil([&] { return capture.liveEdgeSeconds() > 0; }, 20000);
        wall.start();
        const double edgeAtWallStart = capture.liveEdgeSeconds();
        idleFor(10000);
        server.stop();
        const qint64 outageAt = wall.elapsed();
        // The ladder's stages while the server is away.
        int highestStage = 0;
        QElapsedTimer outage;
        outage.start();
        TestSupport::waitUntil(
            [&] {
                highestStage = std::max(highestStage, capture.recoveryStage());
                return outage.elapsed() >= kOutageSeconds * 1000;
            },
            kOutageSeconds * 1000 + 1000);
        if (!server.start(serverArguments, &why)) {
            state.SkipWithError(QString("the server did not come back: " + why).toStdString().c_str());
            return;
        }
        const qint64 backAt = wall.elapsed();
        // The source is attached again (a recovery stage reconnected), then the stall check sees its
        // pictures flow and the ladder is back at its first stage.
        std::optional<double> reattachSeconds;
        const bool reconnected = TestSupport::waitUntil(
            [&] {
                highestStage = std::max(highestStage, capture.recoveryStage());
                if (!reattachSeconds && capture.capture() && !capture.isRecovering() &&
                    !capture.isAwaitingDevice())
                    reattachSeconds = double(wall.elapsed() - backAt) / 1000.0;
                return !capture.isCapturing() || (reattachSeconds && capture.recoveryStage() == 0);
            },
            60000);
        const double flowingSeconds = double(wall.elapsed() - backAt) / 1000.0;
        const bool stillCapturing = capture.isCapturing();
        idleFor(10000);
        capture.stop();
        const double wallSeconds = double(wall.elapsed()) / 1000.0 + edgeAtWallStart;
        TestSupport::waitUntil([&] { return saved.has_value() && !capture.isFinalizing(); }, 90000);
        const double length = saved ? probedSeconds(*saved) : -1;
        double black = 0;
        double firstBlackAt = -1;
        if (saved) {
            for (const auto& [start, duration] : blackStretches(*saved)) {
                black += duration;
                if (firstBlackAt < 0)
                    firstBlackAt = start;
            }
        }
        state.SetIterationTime(wallSeconds);
        state.counters["wall_s"] = wallSeconds;
        state.counters["length_s"] = length;
        state.counters["length_error_s"] = length - wallSeconds;
        state.counters["outage_at_s"] = double(outageAt) / 1000.0 + edgeAtWallStart;
        state.counters["black_s"] = black;
        state.counters["black_from_s"] = firstBlackAt;
        state.counters["reconnected"] = reconnected && stillCapturing ? 1 : 0;
        state.counters["reattach_s"] = reattachSeconds.value_or(-1);
        state.counters["flowing_s"] = flowingSeconds;
        state.counters["highest_stage"] = highestStage;
        if (!errors.isEmpty())
            std::fprintf(stderr, "outage: errors shown: %s\n", qPrintable(errors.join(" | ")));
    }
}
BENCHMARK(BM_RtspOutage)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

// --- start to picture --------------------------------------------------------------------------------

// A server whose stream is already running (an ffmpeg reading it all along), so each start joins it
// somewhere between two key frames, as it would join a camera.
struct RunningStream {
    RTSPTestServer server;
    QProcess keeper;
    QString failure;

    RunningStream() {
        if (!server.start(
                {"--keyint", QString::number(kKeyFrameInterval), "--width", "1280", "--height", "720"},
                &failure))
            return;
        keeper.start("ffmpeg", {"-v", "error", "-rtsp_transport", "tcp", "-i", server.url(), "-c", "copy",
                                "-f", "null", "-"});
        idleFor(3000);
        if (keeper.state() != QProcess::Running)
            failure = "the ffmpeg keeping the stream running ended";
    }
    ~RunningStream() {
        keeper.kill();
        keeper.waitForFinished(3000);
    }
};

RunningStream* runningStream(benchmark::State& state) {
    static std::unique_ptr<RunningStream> stream = std::make_unique<RunningStream>();
    if (!stream->failure.isEmpty()) {
        state.SkipWithError(stream->failure.toStdString().c_str());
        return nullptr;
    }
    return stream.get();
}

void BM_CoordinatorFirstPicture(benchmark::State& state) {
    RunningStream* stream = runningStream(state);
    if (!stream)
        return;
    double worst = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        LiveCapture capture(captureOptions());
        std::optional<bool> started;
        QElapsedTimer timer;
        timer.start();
        capture.startStream(QUrl(stream->server.url()), std::nullopt,
                            CaptureDestination{folder.path(), "First"}, [&](bool ok) { started = ok; });
        const bool picture = TestSupport::waitUntil(
            [&] {
                if (started && !*started)
                    return true;
                LiveCaptureSource* source = capture.capture();
                const LivePreview preview = source ? source->displayLayer() : LivePreview{};
                return preview.surface && preview.surface->frameCount() > 0;
            },
            30000);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!picture || !started.value_or(false)) {
            state.SkipWithError("no picture");
            return;
        }
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        capture.stop();
        TestSupport::waitUntil([&] { return !capture.isFinalizing(); }, 60000);
    }
    state.counters["worst_s"] = worst;
    state.counters["target_s"] = kKeyFrameInterval / 30.0 + 1.0;
}
BENCHMARK(BM_CoordinatorFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FfmpegFirstPicture(benchmark::State& state) {
    RunningStream* stream = runningStream(state);
    if (!stream)
        return;
    double worst = 0;
    for (auto _ : state) {
        QProcess ffmpeg;
        QElapsedTimer timer;
        timer.start();
        ffmpeg.start("ffmpeg", {"-v", "error", "-rtsp_transport", "tcp", "-i", stream->server.url(),
                                "-frames:v", "1", "-f", "null", "-"});
        if (!ffmpeg.waitForFinished(30000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["worst_s"] = worst;
}
BENCHMARK(BM_FfmpegFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// A private home (ZENTU_HOME) for the run and its child; `--capture-child <folder>` is the killed
// capture's child process.
int main(int argc, char** argv) {
    Platform::Media::shareAllocatorArenas(); // as the program does
    QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("ZENTU_HOME"))
        qputenv("ZENTU_HOME", home.path().toUtf8());
    QCoreApplication application(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--capture-child")
        return runCaptureChild(QString::fromLocal8Bit(argv[2]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
