// The RTSP client against a real RTSP server (tests/support/rtsp_test_server.py, GStreamer, 720p30
// H.264 at 4 Mb/s with a key frame every second and AAC sound): start to first decoded picture
// beside the ffmpeg command line on the same server, the CPU time of receiving and depacketising
// 10 s beside ffmpeg's stream copy, depacketising speed over packets the server really sent, and a
// running capture's memory and pace (its CPU time is the reported time); and, without a server, the
// parsing of a message whose body trickles in.
// Skips with an error message where the server cannot start.
#include "BenchMain.h"
#include "MediaBenchSupport.h"

#include "Recording/RTSP/H264Depacketizer.h"
#include "Recording/RTSP/RTPPacket.h"
#include "Recording/RTSP/RTSPCaptureSession.h"
#include "Recording/RTSP/RTSPConnection.h"
#include "Recording/RTSP/RTSPStreamParser.h"

#include "support/EventWait.h"
#include "support/RTSPTestServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <mutex>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace {

RTSPTestServer* sharedServer(benchmark::State& state) {
    static std::unique_ptr<RTSPTestServer> server;
    static QString failure;
    if (!server && failure.isEmpty()) {
        server = std::make_unique<RTSPTestServer>();
        if (!server->start({"--width", "1280", "--height", "720", "--keyint", "30", "--bitrate", "4000"},
                           &failure))
            server.reset();
    }
    if (!server)
        state.SkipWithError(failure.toStdString().c_str());
    return server.get();
}

// From start() to the first decoded picture, as a capture starts.
void BM_RtspSessionFirstPicture(benchmark::State& state) {
    RTSPTestServer* server = sharedServer(state);
    if (!server)
        return;
    for (auto _ : state) {
        RTSPCaptureSession session;
        session.setLiveAudioMuted(true);
        std::atomic<bool> picture{false};
        session.onVideoSample = [&](const Platform::Media::SampleBuffer&) { picture.store(true); };
        std::optional<RTSPCaptureSession::StartResult> outcome;
        QElapsedTimer timer;
        timer.start();
        session.startThrowing(QUrl(server->url()), std::nullopt, 15, [&](auto result) { outcome = result; });
        // The completion polls every 100 ms: time the picture itself.
        if (!TestSupport::waitUntil([&] { return picture.load() || outcome.has_value(); }, 20000) ||
            !picture.load()) {
            state.SkipWithError("no picture");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        TestSupport::waitUntil([&] { return outcome.has_value(); }, 20000);
        session.stop();
    }
}
BENCHMARK(BM_RtspSessionFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The reference client on the same server: ffmpeg reading one picture (its process start included).
void BM_FfmpegFirstPicture(benchmark::State& state) {
    RTSPTestServer* server = sharedServer(state);
    if (!server)
        return;
    for (auto _ : state) {
        QProcess ffmpeg;
        QElapsedTimer timer;
        timer.start();
        ffmpeg.start("ffmpeg", {"-v", "error", "-rtsp_transport", "tcp", "-i", server->url(), "-frames:v",
                                "1", "-f", "null", "-"});
        if (!ffmpeg.waitForFinished(20000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
}
BENCHMARK(BM_FfmpegFirstPicture)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// One message with a 60 KB head and a 1 MB body that arrives in reads of 100 bytes (the range
// argument), as a server that trickles it sends it: each read costs the same little whatever the
// head's size.
void BM_StreamParserTrickledMessage(benchmark::State& state) {
    QByteArray head = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n";
    for (int i = 0; head.size() < 60000; ++i)
        head += "X-Padding-" + QByteArray::number(i) + ": " + QByteArray(40, 'p') + "\r\n";
    const qsizetype bodyLength = RTSPMessage::kMaximumContentLength;
    const QByteArray message =
        head + "Content-Length: " + QByteArray::number(bodyLength) + "\r\n\r\n" + QByteArray(bodyLength, 'b');
    const qsizetype read = state.range(0);
    std::int64_t responses = 0;
    for (auto _ : state) {
        RTSPStreamParser parser;
        parser.onResponse = [&](const RTSPResponse&, std::optional<int>) { ++responses; };
        for (qsizetype at = 0; at < message.size(); at += read)
            parser.append(message.mid(at, read));
    }
    state.SetBytesProcessed(state.iterations() * message.size());
    state.counters["responses"] =
        benchmark::Counter(static_cast<double>(responses), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StreamParserTrickledMessage)->Arg(100)->Arg(65536)->Unit(benchmark::kMillisecond);

// Depacketising on one core, over two seconds of 720p video packets the server sent.
void BM_H264Depacketize(benchmark::State& state) {
    RTSPTestServer* server = sharedServer(state);
    if (!server)
        return;
    static QList<QByteArray> packets;
    static QString parameterSets;
    if (packets.isEmpty()) {
        RTSPConnection connection(QUrl(server->url()), std::nullopt);
        std::mutex mutex;
        connection.onPacket = [&](std::uint8_t channel, const QByteArray& bytes) {
            std::lock_guard lock(mutex);
            if (channel == 0)
                packets.append(bytes);
        };
        std::atomic<bool> playing{false};
        connection.connectAndPlay(
            10,
            [&](const SDPDescription& sdp) -> RTSPConnection::Result<QList<SDPDescription::MediaTrack>> {
                parameterSets = sdp.videoTrack()->formatParameters.value("sprop-parameter-sets");
                return QList<SDPDescription::MediaTrack>{*sdp.videoTrack()};
            },
            [&](auto) { playing.store(true); });
        TestSupport::waitUntil([&] { return playing.load(); }, 15000);
        TestSupport::spin(2000);
        connection.teardown();
    }
    std::vector<RTPPacket> parsed;
    for (const QByteArray& bytes : packets)
        if (auto packet = RTPPacket::parse(bytes))
            parsed.push_back(*packet);
    if (parsed.empty()) {
        state.SkipWithError("no packets");
        return;
    }
    std::int64_t units = 0;
    for (auto _ : state) {
        H264Depacketizer depacketizer(RTSPCaptureSession::parameterSets(parameterSets));
        depacketizer.onAccessUnit = [&](const H264Depacketizer::AccessUnit&) { ++units; };
        for (const RTPPacket& packet : parsed)
            depacketizer.handle(packet);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(parsed.size()));
    state.counters["access_units"] =
        benchmark::Counter(static_cast<double>(units), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_H264Depacketize)->Unit(benchmark::kMillisecond);

double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double childrenCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr int kReceiveSeconds = 10;

// CPU spent receiving and depacketising 10 s of the stream (this process, all its threads).
void BM_ReceiveAndDepacketizeCPU(benchmark::State& state) {
    RTSPTestServer* server = sharedServer(state);
    if (!server)
        return;
    for (auto _ : state) {
        std::atomic<std::int64_t> units{0};
        H264Depacketizer depacketizer;
        depacketizer.onAccessUnit = [&](const H264Depacketizer::AccessUnit&) { ++units; };
        RTSPConnection connection(QUrl(server->url()), std::nullopt);
        connection.onPacket = [&](std::uint8_t channel, const QByteArray& bytes) {
            if (channel != 0)
                return;
            if (auto packet = RTPPacket::parse(bytes))
                depacketizer.handle(*packet);
        };
        std::atomic<bool> playing{false};
        const double before = processCPUSeconds();
        connection.connectAndPlay(
            10,
            [&](const SDPDescription& sdp) -> RTSPConnection::Result<QList<SDPDescription::MediaTrack>> {
                depacketizer.adoptParameterSets(RTSPCaptureSession::parameterSets(
                    sdp.videoTrack()->formatParameters.value("sprop-parameter-sets")));
                return RTSPCaptureSession::chooseTracks(sdp);
            },
            [&](auto) { playing.store(true); });
        // An idle main thread (no polling) while the connection's own thread connects and receives.
        QEventLoop idle;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &idle, [&] {
            if (playing.load()) {
                poll.stop();
                QTimer::singleShot(kReceiveSeconds * 1000, &idle, &QEventLoop::quit);
            }
        });
        poll.start(20);
        idle.exec();
        connection.teardown();
        state.SetIterationTime(processCPUSeconds() - before);
        state.counters["access_units"] = static_cast<double>(units.load());
    }
}
BENCHMARK(BM_ReceiveAndDepacketizeCPU)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// The reference: ffmpeg copying the same 10 s of stream to nowhere (its CPU time).
void BM_FfmpegCopyCPU(benchmark::State& state) {
    RTSPTestServer* server = sharedServer(state);
    if (!server)
        return;
    for (auto _ : state) {
        const double before = childrenCPUSeconds();
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-rtsp_transport", "tcp", "-i", server->url(), "-t",
                                QString::number(kReceiveSeconds), "-c", "copy", "-f", "null", "-"});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(childrenCPUSeconds() - before);
    }
}
BENCHMARK(BM_FfmpegCopyCPU)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// A capture left running (decoding, preview, muted live sound): memory after a 10 s warm-up and at
// the end, and whether decoding kept up. ZENTU_RTSP_SOAK_SECONDS sets the length (60 s by default;
// 600 for the ten-minute check).
void BM_CaptureSoak(benchmark::State& state) {
    RTSPTestServer* server = sharedServer(state);
    if (!server)
        return;
    const int seconds = std::max(20, qEnvironmentVariableIntValue("ZENTU_RTSP_SOAK_SECONDS") > 0
                                         ? qEnvironmentVariableIntValue("ZENTU_RTSP_SOAK_SECONDS")
                                         : 60);
    for (auto _ : state) {
        RTSPCaptureSession session;
        session.setLiveAudioMuted(true);
        std::atomic<std::int64_t> pictures{0};
        session.onVideoSample = [&](const Platform::Media::SampleBuffer&) { ++pictures; };
        std::optional<RTSPCaptureSession::StartResult> outcome;
        session.startThrowing(QUrl(server->url()), std::nullopt, 15, [&](auto result) { outcome = result; });
        if (!TestSupport::waitUntil([&] { return outcome.has_value(); }, 20000) ||
            !std::holds_alternative<QSize>(*outcome)) {
            state.SkipWithError("no start");
            return;
        }
        auto idleFor = [](int milliseconds) {
            QEventLoop idle;
            QTimer::singleShot(milliseconds, &idle, &QEventLoop::quit);
            idle.exec();
        };
        idleFor(10000);
        const double warm = residentMegabytes();
        const std::int64_t warmPictures = pictures.load();
        const double cpuBefore = processCPUSeconds();
        idleFor((seconds - 10) * 1000);
        state.SetIterationTime(processCPUSeconds() - cpuBefore);
        state.counters["rss_growth_mb"] = residentMegabytes() - warm;
        state.counters["pictures_per_second"] =
            static_cast<double>(pictures.load() - warmPictures) / static_cast<double>(seconds - 10);
        state.counters["preview_skipped"] = session.previewFramesSkipped();
        state.counters["preview_dropped"] = session.previewFramesDropped();
        session.stop();
    }
}
BENCHMARK(BM_CaptureSoak)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

ZENTU_BENCHMARK_MAIN();
