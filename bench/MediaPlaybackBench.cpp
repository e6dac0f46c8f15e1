// Playing H.264 at 1x, 2x and 4x: frames presented and dropped as the player counts them, with each
// frame painted into a 1920 x 1080 image as the player view does; the process's CPU time per second
// of playback and its peak resident size, against `ffmpeg -readrate R` decoding the same stretch to
// BGRA in the same run. The files (the `file` argument): 0, 60 s of 1080p60 made with x264's
// veryfast preset and a key frame every 2 s; 1, 30 s of 1080p60 made with x264's default preset
// (B-pyramid, several reference pictures), heavier to decode; 2, 30 s of 2160p30, default preset.
// The loaded cases add one busy thread per usable core at a lower priority (nice 5) than the
// player's. Each case plays in a process of its own. Run on two cores:
// taskset -c 0,1 bench_MediaPlaybackBench
#include "MediaBenchSupport.h"

#include "Platform/Media/Player.h"

#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <cstring>
#include <map>

using namespace Platform;
using namespace Platform::Media;

namespace {

struct PlaybackFile {
    QString (*make)();
    double seconds; // played from the start
};
const PlaybackFile kFiles[] = {{MediaBench::fixture1080p60, 60.0},
                               {MediaBench::fixtureDefaultPreset1080p60, 30.0},
                               {MediaBench::fixture2160p30, 30.0}};

using Counters = std::map<std::string, double>;
constexpr char kCaseOption[] = "--playback-case";

// Plays one case in this process and returns its counters, "seconds" being the time it took.
Counters playInThisProcess(float rate, const PlaybackFile& file, bool loaded) {
    const double mediaSeconds = file.seconds;
    const QString path = file.make();
    MediaBench::resetPeakRss();
    Player player;
    player.setVideoOutputHint(QSize(1920, 1080));
    player.replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(path)));
    if (!MediaBench::waitFor([&] { return player.currentFrame() != nullptr; }))
        throw std::runtime_error("no first frame");
    // A shown view's surface exists before playback starts. A fresh image's pages are first
    // touched by the first paint instead, which on this kind of machine costs tens of
    // milliseconds on the main thread and would be counted as the player's late frames.
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(Qt::black);
    std::int64_t painted = 0;
    double paintSeconds = 0;
    QObject::connect(&player, &Player::frameChanged, [&] {
        if (const auto frame = player.currentFrame()) {
            const auto start = std::chrono::steady_clock::now();
            QPainter painter(&screen);
            painter.drawImage(QRect(QPoint(0, 0), screen.size()), frame->image);
            painter.end();
            paintSeconds += MediaBench::since(start);
            ++painted;
        }
    });
    std::optional<MediaBench::CompetingLoad> load;
    if (loaded)
        load.emplace();
    Counters counters;
    const auto before = player.statistics();
    const double cpuBefore = MediaBench::processCpuSeconds();
    const double faultsBefore = MediaBench::processPageFaults();
    const double paintBefore = paintSeconds;
    const auto start = std::chrono::steady_clock::now();
    player.setRate(rate);
    MediaBench::waitFor([&] { return player.currentTime().seconds() >= mediaSeconds; }, 180000);
    player.pause();
    counters["seconds"] = MediaBench::since(start);
    const auto after = player.statistics();
    const double frames = static_cast<double>(after.framesPresented - before.framesPresented);
    const double dropped = static_cast<double>(after.framesDropped - before.framesDropped);
    counters["frames_presented"] = frames;
    counters["frames_dropped"] = dropped;
    counters["dropped_pct"] = frames + dropped > 0 ? 100.0 * dropped / (frames + dropped) : 0.0;
    counters["frames_painted"] = static_cast<double>(painted);
    counters["paint_ms_mean"] = painted > 0 ? paintSeconds / static_cast<double>(painted) * 1e3 : 0.0;
    counters["audio"] = player.hasAudioOutput() ? 1 : 0;
    counters["page_faults"] = MediaBench::processPageFaults() - faultsBefore;
    if (!loaded) { // with the load running, process CPU counts the load's threads too
        const double cpu = MediaBench::processCpuSeconds() - cpuBefore;
        counters["cpu_s_per_media_s"] = cpu / mediaSeconds;
        // What `ffmpeg -f null` does not do: copying each shown picture onto the screen.
        counters["cpu_s_per_media_s_without_paint"] = (cpu - (paintSeconds - paintBefore)) / mediaSeconds;
    }
    counters["peak_rss_mb"] = MediaBench::peakRssMegabytes();
    return counters;
}

// Each case plays in a process of its own, as ffmpeg's reference does: the peak resident size
// starts from what the process holds, and the allocator keeps part of what an earlier case freed
// (tens of megabytes after frame threads or a 4K file), which would count against the next case.
Counters playInOwnProcess(float rate, int file, bool loaded) {
    kFiles[file].make(); // made once, before the case is timed
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kCaseOption), QString::number(rate), QString::number(file),
                 QString::number(loaded ? 1 : 0)});
    if (!child.waitForFinished(300000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        throw std::runtime_error("the playback case's process failed");
    Counters counters;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() == 2)
            counters[fields[0].toStdString()] = fields[1].toDouble();
    }
    if (!counters.count("seconds"))
        throw std::runtime_error("the playback case's process reported nothing");
    return counters;
}

void playback(benchmark::State& state, bool loaded) {
    for (auto _ : state) {
        try {
            Counters counters = playInOwnProcess(static_cast<float>(state.range(0)),
                                                 static_cast<int>(state.range(1)), loaded);
            state.SetIterationTime(counters["seconds"]);
            counters.erase("seconds");
            for (const auto& [name, value] : counters)
                state.counters[name] = value;
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
}

void BM_Playback1080p60(benchmark::State& state) {
    playback(state, false);
}
BENCHMARK(BM_Playback1080p60)
    ->ArgNames({"rate", "file"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({1, 2})
    ->Args({2, 2})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_Playback1080p60UnderLoad(benchmark::State& state) {
    playback(state, true);
}
BENCHMARK(BM_Playback1080p60UnderLoad)
    ->ArgNames({"rate", "file"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// The reference: ffmpeg reading at the same pace and converting every frame to BGRA. Without an
// audio device the player decodes no sound, so the reference leaves it out too when `audio` is 0.
void BM_FfmpegReadRate(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    const bool withAudio = state.range(1) != 0;
    const PlaybackFile& file = kFiles[state.range(2)];
    const double mediaSeconds = file.seconds;
    const std::string path = file.make().toStdString();
    for (auto _ : state) {
        std::vector<std::string> arguments{"ffmpeg",
                                           "-hide_banner",
                                           "-nostdin",
                                           "-loglevel",
                                           "error",
                                           "-readrate",
                                           std::to_string(rate),
                                           "-t",
                                           std::to_string(static_cast<int>(mediaSeconds)),
                                           "-i",
                                           path};
        if (!withAudio)
            arguments.push_back("-an");
        for (const char* argument : {"-vf", "format=bgra", "-f", "null", "-"})
            arguments.emplace_back(argument);
        const auto run = MediaBench::runMeasured(arguments);
        if (run.exitCode != 0)
            state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(run.wallSeconds);
        state.counters["cpu_s_per_media_s"] = run.cpuSeconds / mediaSeconds;
        state.counters["peak_rss_mb"] = run.peakRssMegabytes;
    }
}
BENCHMARK(BM_FfmpegReadRate)
    ->ArgNames({"rate", "audio", "file"})
    ->Args({1, 0, 0})
    ->Args({2, 0, 0})
    ->Args({1, 0, 1})
    ->Args({2, 0, 1})
    ->Args({1, 0, 2})
    ->Args({2, 0, 2})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
    Platform::Media::shareAllocatorArenas(); // as the program does
    QTemporaryDir home;
    qputenv("ZENTU_HOME", home.path().toUtf8());
    QCoreApplication application(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], kCaseOption) == 0) {
        try {
            const Counters counters = playInThisProcess(std::strtof(argv[2], nullptr),
                                                        kFiles[std::atoi(argv[3])], std::atoi(argv[4]) != 0);
            for (const auto& [name, value] : counters)
                std::printf("%s %.6f\n", name.c_str(), value);
            return 0;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
