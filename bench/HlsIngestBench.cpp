// HLS segment ingest beside the ffmpeg command line, on a local server:
//   SegmentIngest   fetch + read + retime of every segment of a finished 1080p30 stream with sound
//                   (2 s segments), unpaced: seconds per segment against the segment's duration
//                   (target at most 0.5x), and the time to the first picture (target one segment
//                   duration + 1 s). Beside it, `ffmpeg -i http://.../index.m3u8 -c copy -f null -`
//                   on the same stream, for reference.
#include "MediaBenchSupport.h"

#include "Recording/Stream/HLSSegmentFollower.h"
#include "Recording/Stream/LinkSpeedProbe.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <atomic>

namespace {

constexpr double kSegmentSeconds = 2.0;
constexpr double kStreamSeconds = 20.0;

// A finished HLS stream of 1080p30 H.264 with AAC sound in 2-second segments, made once.
QString streamFolder() {
    const QString folder = QDir::tempPath() + "/zentu-bench/hls-1080p30";
    if (QFile::exists(folder + "/index.m3u8"))
        return folder;
    QDir().mkpath(folder);
    std::fprintf(stderr, "making %s with ffmpeg...\n", qPrintable(folder));
    QProcess process;
    process.start("ffmpeg", {"-hide_banner",
                             "-loglevel",
                             "error",
                             "-y",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc2=size=1920x1080:rate=30",
                             "-f",
                             "lavfi",
                             "-i",
                             "sine=frequency=440:sample_rate=48000",
                             "-t",
                             QString::number(kStreamSeconds),
                             "-c:v",
                             "libx264",
                             "-preset",
                             "veryfast",
                             "-g",
                             "60",
                             "-pix_fmt",
                             "yuv420p",
                             "-c:a",
                             "aac",
                             "-f",
                             "hls",
                             "-hls_time",
                             QString::number(kSegmentSeconds),
                             "-hls_playlist_type",
                             "vod",
                             "-hls_segment_filename",
                             folder + "/seg%d.ts",
                             folder + "/index.m3u8.part"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the benchmark stream");
    QFile::rename(folder + "/index.m3u8.part", folder + "/index.m3u8");
    return folder;
}

// `python3 -m http.server` on 127.0.0.1 for the folder, for the benchmark's life.
class Server {
public:
    explicit Server(const QString& folder) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
        probe.close();
        m_process.start("/usr/bin/python3", {"-m", "http.server", "--bind", "127.0.0.1",
                                             QString::number(m_port), "--directory", folder});
        m_process.waitForStarted();
        QTcpSocket socket;
        for (int i = 0; i < 100; ++i) {
            socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
            if (socket.waitForConnected(100))
                break;
            QThread::msleep(50);
        }
    }
    ~Server() {
        m_process.kill();
        m_process.waitForFinished();
    }
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

private:
    QProcess m_process;
    int m_port = 0;
};

void SegmentIngest(benchmark::State& state) {
    Server server(streamFolder());
    const int segments = int(kStreamSeconds / kSegmentSeconds);
    Platform::Media::StreamAddressRules rules;
    rules.allowsLocalAddresses = true;
    double perSegment = 0;
    double firstPicture = 0;
    double ffmpeg = 0;
    for (auto _ : state) {
        std::atomic<int> pictures{0};
        std::atomic<int> sounds{0};
        std::atomic<bool> ended{false};
        std::atomic<double> firstAt{0};
        const auto held = HLSSegmentFollower::create(QUrl(server.url("/index.m3u8")), rules);
        HLSSegmentFollower& follower = *held;
        follower.setPaced(false);
        follower.onVideoSample = [&](const Platform::Media::SampleBuffer&) {
            if (pictures++ == 0)
                firstAt = Platform::Media::HostClock::nowSeconds();
        };
        follower.onAudioSample = [&](const Platform::Media::SampleBuffer&) { ++sounds; };
        follower.onEnd = [&](HLSSegmentFollower::End) { ended = true; };
        const double start = Platform::Media::HostClock::nowSeconds();
        follower.start();
        while (!ended)
            QThread::msleep(5);
        const double took = Platform::Media::HostClock::nowSeconds() - start;
        perSegment = took / segments;
        firstPicture = firstAt - start;
        if (follower.segmentsLost() > 0 || pictures < int(kStreamSeconds * 30) - 2 || sounds == 0)
            state.SkipWithError("segments were lost or read short");
        follower.stop();
        ffmpeg =
            MediaBench::ffmpegSeconds({"-i", server.url("/index.m3u8"), "-c", "copy", "-f", "null", "-"});
    }
    state.counters["ingest_s_per_segment"] = perSegment;
    state.counters["ingest_x_segment"] = perSegment / kSegmentSeconds;
    state.counters["first_picture_s"] = firstPicture;
    state.counters["ffmpeg_copy_s_per_segment"] = ffmpeg / segments;
}
BENCHMARK(SegmentIngest)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The speed probe on a segment of the stream: a link that clears the rate answers after its first
// 0.4 s; one that never clears it answers when the download ends or the 2 s budget is spent.
void SpeedProbeAnswer(benchmark::State& state) {
    Server server(streamFolder());
    Platform::Media::StreamDownload::Request request;
    request.url = QUrl(server.url("/seg0.ts"));
    request.rules.allowsLocalAddresses = true;
    constexpr double kBudget = 2.0;
    const double clearsAt = state.range(0) ? 1.0 : 1e15;
    double worst = 0;
    for (auto _ : state) {
        const double start = Platform::Media::HostClock::nowSeconds();
        const auto measured = LinkSpeedProbe::measure(request, clearsAt, kBudget);
        const double took = Platform::Media::HostClock::nowSeconds() - start;
        worst = std::max(worst, took);
        if (!measured)
            state.SkipWithError("the probe measured nothing");
    }
    state.counters["worst_answer_s"] = worst;
    state.counters["budget_s"] = kBudget;
}
BENCHMARK(SpeedProbeAnswer)
    ->ArgName("clears")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

ZENTU_BENCHMARK_MAIN();
