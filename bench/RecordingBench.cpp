// Recording at the speeds a capture needs, on two cores (the process and its ffmpeg and Python peers
// are bound to two; ZENTU_BENCH_CORES changes it):
//   LiveWriter1080p60/review:1  a live writer fed 1080p60 pictures and 48 kHz sound in real time with
//                         the live review (LiveHLSWriter, 1080p, 4 Mb/s, a key frame a second, at most
//                         30 pictures a second) behind it: pictures dropped because the recording's
//                         encoder was not ready (target 0), how soon after its append a picture can be
//                         read from the file, its fragment wholly on disk (target 0.6 s at most), and
//                         what the review kept, dropped and cut.
//   LiveWriter1080p60/review:0  the same recording alone, right after it at the same load: what the
//                         machine allows the recording without any review (the floor of the above).
//   LiveReviewSpeed1080p30  the live review alone, fed 1080p30 pictures and sound as fast as it takes
//                         them: its speed against real time (target 1.2x) and its segments' durations
//                         (target 1.0 +- 0.1 s), beside ffmpeg's own fMP4 HLS output of testsrc2 with
//                         the same x264 settings (-f hls -hls_segment_type fmp4 -hls_time 1).
//   ReviewServerSegment1MB  GETs of a 1 MB segment, one connection each, from the review's loopback
//                         server (target p99 under 10 ms) and from Python's http.server on the folder.
//   LivePresetSpeed       the live preset's speed: the ffmpeg command line with the same x264
//                         settings (target 1.5x real time), and the writer side by side.
//   ScreenRecording1080p  the window capture of a 1920 x 1080 window on Xvfb into a screen writer:
//                         main-thread time per picture (target 1 ms), pictures missed (target 0), and
//                         CPU beside ffmpeg's x11grab of the same area (target 1.3x, reference only).
// Durations: ZENTU_BENCH_SECONDS (default 30; the targets are stated for 600).
#include "MediaBenchSupport.h"

#include "Platform/Media/CaptureDeviceInput.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SerialQueue.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/LiveReviewServer.h"
#include "Recording/RecordingWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>

#include <xcb/xcb.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <utility>

using Platform::MediaTime;
using Platform::Media::SampleBuffer;

namespace {

double benchSeconds() {
    const QByteArray value = qgetenv("ZENTU_BENCH_SECONDS");
    return value.isEmpty() ? 30.0 : std::max(2.0, value.toDouble());
}

// The cores this process and its peers run on: the first `count` this process may use.
QString boundCores() {
    const int count = qEnvironmentVariableIsSet("ZENTU_BENCH_CORES")
                          ? qEnvironmentVariableIntValue("ZENTU_BENCH_CORES")
                          : 2;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    QStringList names;
    for (int cpu = 0; cpu < CPU_SETSIZE && names.size() < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            names << QString::number(cpu);
        }
    }
    sched_setaffinity(0, sizeof chosen, &chosen);
    return names.join(',');
}

double loadAverage() {
    double loads[1] = {0};
    getloadavg(loads, 1);
    return loads[0];
}

// Seconds the given cores (as boundCores() names them) have been busy since boot, whoever ran on them:
// beside this process's own CPU time it tells how much of its cores other programs took.
double coresBusySeconds(const QString& cores) {
    const QStringList wanted = cores.split(',');
    QFile stat(QStringLiteral("/proc/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    double ticks = 0;
    for (const QByteArray& line : stat.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8 || !fields[0].startsWith("cpu") || fields[0] == "cpu" ||
            !wanted.contains(QString::fromLatin1(fields[0].mid(3))))
            continue;
        // user nice system idle iowait irq softirq steal: all but idle and iowait is work.
        for (int i = 1; i <= 8 && i < fields.size(); ++i)
            ticks += (i == 4 || i == 5) ? 0 : fields[i].toDouble();
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

std::vector<SampleBuffer> lavfi(const QString& graph, int count) {
    static int serial = 0;
    const QString id = QStringLiteral("bench-lavfi-%1").arg(++serial);
    Platform::Media::SimulatedCaptureDevices::add({Platform::Media::CaptureDevice::Kind::camera, id, id},
                                                  graph);
    QString error;
    auto input = Platform::Media::CaptureDeviceInput::open(id, &error);
    if (!input)
        throw std::runtime_error(error.toStdString());
    input->setPacedToRealTime(false);
    std::vector<SampleBuffer> samples;
    while (static_cast<int>(samples.size()) < count) {
        auto sample = input->readNext();
        if (!sample)
            break;
        samples.push_back(*sample);
    }
    return samples;
}

// Follows the live movie as a reader does while it grows: reads only what was added since the last
// look (a whole-file parse every few milliseconds would itself cost time, more the longer the movie)
// and counts the pictures of a fragment (the samples of its video runs) once the fragment's media
// data after it is wholly on disk too.
class FragmentFollower {
public:
    explicit FragmentFollower(const QString& path)
        : m_file(path) {}

    int readablePictures() {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            return m_pictures;
        m_file.seek(m_parsed + m_pending.size());
        m_pending += m_file.readAll();
        qsizetype at = 0;
        while (at + 8 <= m_pending.size()) {
            const qsizetype size = qsizetype(be32(m_pending, at));
            if (size < 8 || at + size > m_pending.size())
                break; // not wholly written yet
            const QByteArray type = m_pending.mid(at + 4, 4);
            if (type == "moof")
                m_fragmentPictures = videoSamples(m_pending, at + 8, at + size);
            else if (type == "mdat")
                m_pictures += std::exchange(m_fragmentPictures, 0);
            at += size;
        }
        m_parsed += at;
        m_pending.remove(0, at);
        return m_pictures;
    }

private:
    static quint32 be32(const QByteArray& bytes, qsizetype at) {
        return (quint32(uchar(bytes[at])) << 24) | (quint32(uchar(bytes[at + 1])) << 16) |
               (quint32(uchar(bytes[at + 2])) << 8) | quint32(uchar(bytes[at + 3]));
    }
    // The samples of track 1 (the pictures) in the runs of a fragment's track boxes.
    static int videoSamples(const QByteArray& bytes, qsizetype from, qsizetype to) {
        int samples = 0;
        quint32 track = 0;
        for (qsizetype at = from; at + 8 <= to;) {
            const quint32 size = be32(bytes, at);
            const QByteArray type = bytes.mid(at + 4, 4);
            if (size < 8 || at + size > to)
                break;
            if (type == "traf") {
                samples += videoSamples(bytes, at + 8, at + size);
            } else if (type == "tfhd") {
                track = be32(bytes, at + 12);
            } else if (type == "trun" && track == 1) {
                samples += int(be32(bytes, at + 12));
            }
            at += size;
        }
        return samples;
    }

    QFile m_file;
    qint64 m_parsed = 0;  // bytes of whole boxes already counted
    QByteArray m_pending; // the start of a box not yet wholly on disk
    int m_fragmentPictures = 0;
    int m_pictures = 0;
};

// Hands the live review what the recording writer gives it, noting each picture's time on the way
// (the readable-latency measurement needs to know which pictures the recording took).
// Without a review (the recording alone) it only notes the pictures.
class ReviewTap : public LiveReviewSink {
public:
    explicit ReviewTap(std::shared_ptr<LiveHLSWriter> review)
        : m_review(std::move(review)) {}
    void appendVideo(const SampleBuffer& sample) override {
        if (onPicture)
            onPicture(sample.presentationTime());
        if (m_review)
            timed([&] { m_review->appendVideo(sample); });
    }
    void appendAudio(const SampleBuffer& sample) override {
        if (m_review)
            timed([&] { m_review->appendAudio(sample); });
    }
    // How long the recording writer's queue spent handing a sample over (it must never wait): the
    // 99th percentile and the longest. Read once the writer is idle.
    std::pair<double, double> handOverSeconds() {
        std::sort(m_handOvers.begin(), m_handOvers.end());
        if (m_handOvers.empty())
            return {-1, -1};
        return {m_handOvers[m_handOvers.size() * 99 / 100], m_handOvers.back()};
    }
    // Every picture the writer wrote, in order, on the writer's queue.
    std::function<void(MediaTime)> onPicture;

private:
    template <typename Hand>
    void timed(Hand hand) {
        const double start = Platform::Media::HostClock::nowSeconds();
        hand();
        m_handOvers.push_back(Platform::Media::HostClock::nowSeconds() - start);
    }

    std::shared_ptr<LiveHLSWriter> m_review;
    std::vector<double> m_handOvers; // on the recording writer's queue only
};

// The durations of a playlist's segments, without the first and the last (a session opens within a
// second, and the last one ends where the input does).
struct SegmentDurations {
    int count = 0;
    double shortest = -1;
    double longest = -1;
    double withinATenth = -1; // the share of 1.0 +- 0.1 s
};

SegmentDurations segmentDurations(const QString& playlist) {
    std::vector<double> all;
    for (const QString& line : playlist.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("#EXTINF:")))
            all.push_back(line.mid(8).section(QLatin1Char(','), 0, 0).toDouble());
    SegmentDurations result;
    if (all.size() < 3)
        return result;
    const std::vector<double> inner(all.begin() + 1, all.end() - 1);
    result.count = static_cast<int>(inner.size());
    result.shortest = *std::min_element(inner.begin(), inner.end());
    result.longest = *std::max_element(inner.begin(), inner.end());
    result.withinATenth =
        double(std::count_if(inner.begin(), inner.end(), [](double d) { return std::abs(d - 1.0) <= 0.1; })) /
        double(inner.size());
    return result;
}

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::shared_ptr<LiveHLSWriter> makeReview(int width, int height, const QString& root) {
    LiveHLSWriter::Options options;
    options.root = root;
    options.averageBitRate = 4'000'000;
    return LiveHLSWriter::create(width, height, true, options);
}

// Stops a review, keeping its segments, and waits for the encoder to finish.
void stopReview(LiveHLSWriter& review) {
    std::atomic<bool> stopped{false};
    review.stop(false, [&] {
        stopped = true;
        // The completion runs on the review's queue: wake the waiting event loop to see it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    MediaBench::waitFor([&] { return stopped.load(); }, 120000);
}

void liveWriter1080p60(benchmark::State& state) {
    const bool withReview = state.range(0) != 0;
    const QString cores = boundCores();
    const double seconds = benchSeconds();
    const std::vector<SampleBuffer> pictures = lavfi("testsrc2=size=1920x1080:rate=60", 60);
    const std::vector<SampleBuffer> sound = lavfi("sine=frequency=440:sample_rate=48000:samples_per_frame="
                                                  "1024,aformat=sample_fmts=s16:channel_layouts=stereo",
                                                  8);
    QTemporaryDir folder;
    for (auto _ : state) {
        auto writer = RecordingWriter::create(folder.filePath("live.mov"), 1920, 1080, true,
                                              RecordingWriter::Profile::liveCapture, 8'000'000, 60);
        auto review = withReview ? makeReview(1920, 1080, folder.filePath("live-review")) : nullptr;
        if (withReview && !review) {
            state.SkipWithError("the live review did not start");
            return;
        }
        auto tap = std::make_shared<ReviewTap>(review);
        const double loadBefore = loadAverage();
        std::vector<double> appendedAt;
        std::vector<std::int64_t> written; // the pictures in the file, by their index in appendedAt
        std::mutex mutex;
        double start = 0;
        tap->onPicture = [&](MediaTime time) {
            std::lock_guard lock(mutex);
            written.push_back(std::llround((time.seconds() - start) * 60));
        };
        writer->setLiveReviewSink(tap);
        std::atomic<bool> capturing{true};
        // The reader: how long after its append a picture can be read from the file.
        std::vector<double> latencies;
        std::thread reader([&] {
            FragmentFollower follower(writer->outputPath());
            int seen = 0;
            while (capturing) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                const int onDisk = follower.readablePictures();
                const double now = Platform::Media::HostClock::nowSeconds();
                std::lock_guard lock(mutex);
                // A dropped picture is never in the file: the n-th picture on disk is the n-th written.
                for (; seen < onDisk && seen < static_cast<int>(written.size()); ++seen)
                    latencies.push_back(now - appendedAt[written[seen]]);
            }
        });
        const double cpuBefore = MediaBench::processCpuSeconds();
        const double coresBusyBefore = coresBusySeconds(cores);
        {
            std::lock_guard lock(mutex);
            start = Platform::Media::HostClock::nowSeconds();
        }
        std::int64_t frame = 0;
        std::int64_t block = 0;
        while (Platform::Media::HostClock::nowSeconds() - start < seconds) {
            const double now = Platform::Media::HostClock::nowSeconds();
            const MediaTime stamp = MediaTime::fromSeconds(start + frame / 60.0, 90000);
            {
                std::lock_guard lock(mutex);
                appendedAt.push_back(now);
            }
            writer->appendVideo(pictures[frame % pictures.size()].withTiming(stamp, MediaTime(1, 60)));
            while (block * 1024.0 / 48000.0 <= frame / 60.0) {
                writer->appendAudio(sound[block % sound.size()].withTiming(
                    MediaTime::fromSeconds(start + block * 1024.0 / 48000.0, 90000), MediaTime(1, 48000)));
                ++block;
            }
            ++frame;
            std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(start + frame / 60.0))));
        }
        writer->waitUntilIdle();
        const double cpu = MediaBench::processCpuSeconds() - cpuBefore;
        const double coresBusy = coresBusySeconds(cores) - coresBusyBefore;
        const double wall = Platform::Media::HostClock::nowSeconds() - start;
        capturing = false;
        reader.join();
        const RecordingWriter::Counters counts = writer->counters();
        bool done = false;
        writer->setLiveReviewSink(nullptr);
        writer->finalize([&](std::optional<QString>) { done = true; });
        MediaBench::waitFor([&] { return done; }, 60000);
        std::sort(latencies.begin(), latencies.end());
        if (review) {
            const LiveHLSWriter::Counters reviewCounts = review->counters();
            stopReview(*review);
            const SegmentDurations segments =
                segmentDurations(readText(review->sessionDirectory() + QStringLiteral("/index.m3u8")));
            state.counters["reviewDroppedBacklog"] = reviewCounts.droppedBacklog;
            state.counters["reviewDroppedNotReady"] = reviewCounts.droppedNotReady;
            state.counters["reviewSkippedOverRate"] = reviewCounts.skippedOverRate;
            state.counters["reviewPictures"] = reviewCounts.videoAppended;
            state.counters["reviewPicturesPerSecond"] = reviewCounts.videoAppended / seconds;
            state.counters["reviewSegments"] = reviewCounts.segmentCount;
            const auto [handOverP99, handOverMax] = tap->handOverSeconds();
            state.counters["reviewHandOverP99_ms"] = handOverP99 * 1000;
            state.counters["reviewHandOverMax_ms"] = handOverMax * 1000;
            state.counters["segmentShortest_s"] = segments.shortest;
            state.counters["segmentLongest_s"] = segments.longest;
            state.counters["segmentsWithinATenth"] = segments.withinATenth;
        }
        state.counters["pictures"] = double(frame);
        state.counters["droppedNotReady"] = counts.videoDroppedNotReady;
        state.counters["audioDroppedNotReady"] = counts.audioDroppedNotReady;
        state.counters["readableP50_s"] = latencies.empty() ? -1 : latencies[latencies.size() / 2];
        state.counters["readableP99_s"] = latencies.empty() ? -1 : latencies[latencies.size() * 99 / 100];
        state.counters["readableMax_s"] = latencies.empty() ? -1 : latencies.back();
        state.counters["cpuCores"] = cpu / seconds;
        // The share of the two cores that other programs took meanwhile (0: the cores were ours).
        state.counters["othersOnOurCores"] =
            std::max(0.0, coresBusy - cpu) / (wall * std::max<qsizetype>(1, cores.split(',').size()));
        state.counters["load1Before"] = loadBefore;
        state.counters["load1"] = loadAverage();
        state.SetLabel(QStringLiteral("cores %1, %2 s").arg(cores).arg(seconds).toStdString());
    }
}

void livePresetSpeed(benchmark::State& state) {
    const QString cores = boundCores();
    const int frames = 240; // 4 s at 60 a second
    const QString raw = QDir::tempPath() + "/zentu-bench/1080p60-4s.yuv";
    QDir().mkpath(QDir::tempPath() + "/zentu-bench");
    if (!QFile::exists(raw))
        MediaBench::ffmpegSeconds({"-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=60", "-frames:v",
                                   QString::number(frames), "-pix_fmt", "yuv420p", "-f", "rawvideo", raw});
    const std::vector<SampleBuffer> pictures = lavfi("testsrc2=size=1920x1080:rate=60", 60);
    QTemporaryDir folder;
    for (auto _ : state) {
        const MediaBench::ChildRun peer =
            MediaBench::runMeasured({"taskset",
                                     "-c",
                                     cores.toStdString(),
                                     "ffmpeg",
                                     "-hide_banner",
                                     "-nostdin",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pix_fmt",
                                     "yuv420p",
                                     "-s",
                                     "1920x1080",
                                     "-r",
                                     "60",
                                     "-i",
                                     raw.toStdString(),
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "superfast",
                                     "-bf",
                                     "0",
                                     "-threads",
                                     "2",
                                     "-x264-params",
                                     "rc-lookahead=0:sync-lookahead=0",
                                     "-b:v",
                                     "8M",
                                     "-g",
                                     "120",
                                     "-movflags",
                                     "+empty_moov+default_base_moof",
                                     "-frag_duration",
                                     "500000",
                                     "-f",
                                     "mov",
                                     folder.filePath("peer.mov").toStdString()});
        auto writer = RecordingWriter::create(folder.filePath("ours.mov"), 1920, 1080, false,
                                              RecordingWriter::Profile::liveCapture, 8'000'000, 60);
        const double cpuBefore = MediaBench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        for (int i = 0; i < frames; ++i) {
            writer->waitUntilIdle();
            while (!writer->isReadyForMoreVideo())
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            writer->appendVideo(
                pictures[i % pictures.size()].withTiming(MediaTime(i * 1500, 90000), MediaTime(1, 60)));
        }
        bool done = false;
        writer->finalize([&](std::optional<QString>) { done = true; });
        MediaBench::waitFor([&] { return done; }, 120000);
        const double ours = wall.nsecsElapsed() / 1e9;
        const double oursCpu = MediaBench::processCpuSeconds() - cpuBefore;
        const double media = frames / 60.0;
        state.counters["ffmpegSpeed"] = media / peer.wallSeconds;
        state.counters["ffmpegSpeedIfAlone"] = media / (peer.cpuSeconds / 2.0);
        state.counters["oursSpeed"] = media / ours;
        state.counters["oursSpeedIfAlone"] = media / (oursCpu / 2.0);
        state.counters["load1"] = loadAverage();
        state.SetLabel(QStringLiteral("cores %1").arg(cores).toStdString());
    }
}

void liveReviewSpeed1080p30(benchmark::State& state) {
    const QString cores = boundCores();
    const double seconds = benchSeconds();
    const int frames = static_cast<int>(seconds * 30);
    const std::vector<SampleBuffer> pictures = lavfi("testsrc2=size=1920x1080:rate=30", 30);
    const std::vector<SampleBuffer> sound = lavfi("sine=frequency=440:sample_rate=48000:samples_per_frame="
                                                  "1024,aformat=sample_fmts=s16:channel_layouts=stereo",
                                                  8);
    QTemporaryDir folder;
    for (auto _ : state) {
        // ffmpeg's own HLS output of the same pattern with the same encoder settings.
        const QString peerFolder = folder.filePath("peer");
        QDir().mkpath(peerFolder);
        const MediaBench::ChildRun peer =
            MediaBench::runMeasured({"taskset",
                                     "-c",
                                     cores.toStdString(),
                                     "ffmpeg",
                                     "-hide_banner",
                                     "-nostdin",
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
                                     QString::number(seconds).toStdString(),
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "superfast",
                                     "-bf",
                                     "0",
                                     "-b:v",
                                     "4M",
                                     "-g",
                                     "30",
                                     "-x264-params",
                                     "rc-lookahead=0:sync-lookahead=0:scenecut=0",
                                     "-c:a",
                                     "aac",
                                     "-b:a",
                                     "128k",
                                     "-ac",
                                     "2",
                                     "-f",
                                     "hls",
                                     "-hls_segment_type",
                                     "fmp4",
                                     "-hls_time",
                                     "1",
                                     "-hls_playlist_type",
                                     "event",
                                     QString(peerFolder + "/index.m3u8").toStdString()});
        const SegmentDurations peerSegments = segmentDurations(readText(peerFolder + "/index.m3u8"));

        auto review = makeReview(1920, 1080, folder.filePath("live-review"));
        if (!review) {
            state.SkipWithError("the live review did not start");
            return;
        }
        const double cpuBefore = MediaBench::processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        const double origin = 100.0;
        std::int64_t block = 0;
        // As fast as the review takes them, so that its speed shows: a sample goes once the review's
        // queue is empty and its encoder has room, so none is dropped and the encoder's own queue
        // keeps it busy.
        auto whenReady = [&] {
            while (!review->isEncoderReady() || review->counters().pendingAppends > 0)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        };
        for (int i = 0; i < frames; ++i) {
            while (block * 1024.0 / 48000.0 <= (i + 1) / 30.0) {
                whenReady();
                review->appendAudio(sound[block % sound.size()].withTiming(
                    MediaTime::fromSeconds(origin + block * 1024.0 / 48000.0, 90000), MediaTime(1, 48000)));
                ++block;
            }
            whenReady();
            review->appendVideo(pictures[i % pictures.size()].withTiming(
                MediaTime::fromSeconds(origin + i / 30.0, 90000), MediaTime(1, 30)));
        }
        const LiveHLSWriter::Counters counts = review->counters();
        stopReview(*review);
        const double ours = wall.nsecsElapsed() / 1e9;
        const double oursCpu = MediaBench::processCpuSeconds() - cpuBefore;
        const SegmentDurations segments =
            segmentDurations(readText(review->sessionDirectory() + QStringLiteral("/index.m3u8")));
        state.counters["oursSpeed"] = seconds / ours;
        state.counters["oursCpuCores"] = oursCpu / ours;
        state.counters["oursDropped"] = counts.droppedBacklog + counts.droppedNotReady;
        state.counters["oursSegments"] = segments.count;
        state.counters["oursSegmentShortest_s"] = segments.shortest;
        state.counters["oursSegmentLongest_s"] = segments.longest;
        state.counters["oursSegmentsWithinATenth"] = segments.withinATenth;
        state.counters["ffmpegSpeed"] = peer.exitCode == 0 ? seconds / peer.wallSeconds : -1;
        state.counters["ffmpegCpuCores"] = peer.cpuSeconds / peer.wallSeconds;
        state.counters["ffmpegSegmentShortest_s"] = peerSegments.shortest;
        state.counters["ffmpegSegmentLongest_s"] = peerSegments.longest;
        state.counters["ffmpegSegmentsWithinATenth"] = peerSegments.withinATenth;
        state.counters["load1"] = loadAverage();
        state.SetLabel(QStringLiteral("cores %1, %2 s").arg(cores).arg(seconds).toStdString());
    }
}

// One GET over a new connection, read to the server's close: its seconds, or -1 when the answer
// was not `expectedBody` bytes of body.
double timedGet(quint16 port, const QByteArray& path, qsizetype expectedBody) {
    const auto start = std::chrono::steady_clock::now();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    QByteArray answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        static thread_local std::vector<char> buffer(1 << 20);
        for (;;) {
            const ssize_t count = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (count <= 0)
                break;
            answer.append(buffer.data(), count);
        }
    }
    ::close(fd);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const qsizetype head = answer.indexOf("\r\n\r\n");
    return head >= 0 && answer.size() - head - 4 == expectedBody ? elapsed : -1;
}

struct LatencySummary {
    double p50 = -1;
    double p99 = -1;
    double max = -1;
    int failed = 0;
};

LatencySummary timeGets(quint16 port, const QByteArray& path, qsizetype expectedBody, int count) {
    LatencySummary summary;
    std::vector<double> times;
    for (int i = 0; i < count + 10; ++i) {
        const double seconds = timedGet(port, path, expectedBody);
        if (i < 10)
            continue; // warming up
        if (seconds < 0)
            ++summary.failed;
        else
            times.push_back(seconds);
    }
    if (times.empty())
        return summary;
    std::sort(times.begin(), times.end());
    summary.p50 = times[times.size() / 2];
    summary.p99 = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    summary.max = times.back();
    return summary;
}

void reviewServerSegment1MB(benchmark::State& state) {
    const QString cores = boundCores();
    constexpr int kRequests = 500;
    QTemporaryDir folder;
    QByteArray segment(1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < segment.size(); ++i)
        segment[i] = char((i * 31 + i / 977) & 0xff);
    QFile file(folder.filePath("seg0.m4s"));
    file.open(QIODevice::WriteOnly);
    file.write(segment);
    file.close();
    for (auto _ : state) {
        auto server = LiveReviewServer::create(folder.path());
        if (!server) {
            state.SkipWithError("the server did not start");
            return;
        }
        const QByteArray token = server->playlistUrl().path().section('/', 1, 1).toLatin1();
        const LatencySummary ours =
            timeGets(server->port(), "/" + token + "/seg0.m4s", segment.size(), kRequests);
        server.reset();

        // Python's http.server on the same cores, serving the same folder.
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        QProcess python;
        python.start("taskset", {"-c", cores, "/usr/bin/python3", "-m", "http.server", QString::number(port),
                                 "--bind", "127.0.0.1", "--directory", folder.path()});
        python.waitForStarted(5000);
        MediaBench::waitFor([&] { return timedGet(port, "/seg0.m4s", segment.size()) >= 0; }, 10000);
        const LatencySummary theirs = timeGets(port, "/seg0.m4s", segment.size(), kRequests);
        python.terminate();
        python.waitForFinished(5000);

        state.counters["oursP50_ms"] = ours.p50 * 1000;
        state.counters["oursP99_ms"] = ours.p99 * 1000;
        state.counters["oursMax_ms"] = ours.max * 1000;
        state.counters["oursFailed"] = ours.failed;
        state.counters["pythonP50_ms"] = theirs.p50 * 1000;
        state.counters["pythonP99_ms"] = theirs.p99 * 1000;
        state.counters["pythonMax_ms"] = theirs.max * 1000;
        state.counters["pythonFailed"] = theirs.failed;
        state.counters["load1"] = loadAverage();
        state.SetLabel(QStringLiteral("cores %1, %2 GETs each").arg(cores).arg(kRequests).toStdString());
    }
}

// An X server of the benchmark's own with one 1920 x 1080 window of ours.
struct BenchDisplay {
    QProcess server;
    QString name;
    xcb_connection_t* connection = nullptr;
    std::uint32_t window = 0;

    BenchDisplay() {
        for (int number = 170; number < 220 && name.isEmpty(); ++number) {
            if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
                continue;
            server.start("Xvfb", {QStringLiteral(":%1").arg(number), "-screen", "0", "1920x1200x24",
                                  "-nolisten", "tcp"});
            server.waitForStarted(5000);
            MediaBench::waitFor(
                [&] { return QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)); }, 10000);
            if (server.state() == QProcess::Running)
                name = QStringLiteral(":%1").arg(number);
        }
        connection = xcb_connect(name.toUtf8().constData(), nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        const std::uint32_t values[] = {0x3060a0, 1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 60, 1920, 1080, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(connection, window);
        xcb_flush(connection);
    }
    ~BenchDisplay() {
        if (connection)
            xcb_disconnect(connection);
        server.terminate();
        server.waitForFinished(5000);
    }
};

void screenRecording1080p(benchmark::State& state) {
    const QString cores = boundCores();
    const double seconds = benchSeconds();
    BenchDisplay display;
    QTemporaryDir folder;
    for (auto _ : state) {
        auto writer = RecordingWriter::create(folder.filePath("screen.mp4"), 1920, 1080, false,
                                              RecordingWriter::Profile::screen, 4'000'000, 30);
        Platform::ScreenCapture capture;
        capture.onSample = [&](const SampleBuffer& sample) { writer->appendVideo(sample); };
        Platform::ScreenCapture::Layout layout;
        layout.window = display.window;
        layout.contentRect = QRect(0, 0, 1920, 1080);
        layout.windows = {display.window};
        QString error;
        const double cpuBefore = MediaBench::processCpuSeconds();
        const double mainBefore = threadCpuSeconds();
        if (!capture.start(layout, display.name.toUtf8(), &error)) {
            state.SkipWithError(error.toStdString().c_str());
            return;
        }
        // The main thread's share: the sweep that hands the window list over twice a second.
        QTimer sweep;
        QObject::connect(&sweep, &QTimer::timeout, [&] { capture.updateWindows(layout); });
        sweep.start(500);
        MediaBench::runUntil(std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(static_cast<int>(seconds * 1000)));
        sweep.stop();
        capture.stop();
        writer->waitUntilIdle();
        const double cpu = MediaBench::processCpuSeconds() - cpuBefore;
        const double mainThread = threadCpuSeconds() - mainBefore;
        const RecordingWriter::Counters counts = writer->counters();
        bool done = false;
        writer->finalize([&](std::optional<QString>) { done = true; });
        MediaBench::waitFor([&] { return done; }, 60000);
        const double delivered = double(capture.sampleCount());
        const MediaBench::ChildRun peer =
            MediaBench::runMeasured({"taskset",
                                     "-c",
                                     cores.toStdString(),
                                     "ffmpeg",
                                     "-hide_banner",
                                     "-nostdin",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "x11grab",
                                     "-framerate",
                                     "30",
                                     "-video_size",
                                     "1920x1080",
                                     "-t",
                                     QString::number(seconds).toStdString(),
                                     "-i",
                                     QString(display.name + "+0,60").toStdString(),
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "veryfast",
                                     "-b:v",
                                     "4M",
                                     folder.filePath("peer.mp4").toStdString()});
        state.counters["pictures"] = delivered;
        state.counters["missed"] = std::max(0.0, seconds * 30 - delivered);
        state.counters["droppedNotReady"] = counts.videoDroppedNotReady;
        state.counters["mainThreadMsPerPicture"] = delivered > 0 ? mainThread * 1000 / delivered : -1;
        state.counters["cpuVsX11grab"] = peer.cpuSeconds > 0 ? cpu / peer.cpuSeconds : -1;
        state.counters["load1"] = loadAverage();
        state.SetLabel(QStringLiteral("cores %1, %2 s").arg(cores).arg(seconds).toStdString());
    }
}

} // namespace

BENCHMARK(liveWriter1080p60)
    ->Name("LiveWriter1080p60")
    ->ArgName("review")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(liveReviewSpeed1080p30)
    ->Name("LiveReviewSpeed1080p30")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(reviewServerSegment1MB)
    ->Name("ReviewServerSegment1MB")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK(livePresetSpeed)->Name("LivePresetSpeed")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(screenRecording1080p)
    ->Name("ScreenRecording1080p")
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

ZENTU_BENCHMARK_MAIN();
