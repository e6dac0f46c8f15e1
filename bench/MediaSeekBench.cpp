// Seeking, stepping and scrubbing 1080p60 H.264 (2 s key-frame interval), side by side with the
// ffmpeg command line on the same file (the first picture: bench_MediaFirstFrameBench). Run on two cores:
// taskset -c 0,1 bench_MediaSeekBench
#include "MediaBenchSupport.h"

#include "Platform/Media/Player.h"

#include <memory>
#include <optional>

using namespace Platform;
using namespace Platform::Media;
using Clock = std::chrono::steady_clock;

namespace {

// The frame just before each key frame (every 2 s at 60 frames a second): the most decoding a seek
// can need. Visited out of order so no seek can decode on from the one before.
std::vector<double> worstCaseTargets() {
    std::vector<double> targets;
    for (const int keyFrame : {10, 30, 20, 50, 40, 16, 36, 6, 56, 26})
        targets.push_back(keyFrame - 1.0 / 60.0);
    return targets;
}

std::unique_ptr<Player> openPlayer(const QString& path) {
    auto player = std::make_unique<Player>();
    player->setVideoOutputHint(QSize(1920, 1080)); // a full-size view
    player->replaceCurrentItem(PlayerItem::create(QUrl::fromLocalFile(path)));
    if (!MediaBench::waitFor([&] { return player->currentFrame() != nullptr; }))
        throw std::runtime_error("the player did not show the first frame");
    return player;
}

bool exactSeek(Player& player, double seconds) {
    std::optional<bool> finished;
    player.seek(MediaTime::fromSeconds(seconds, 600), MediaTime::zero(), MediaTime::zero(),
                [&](bool f) { finished = f; });
    return MediaBench::waitFor([&] { return finished.has_value(); }) && *finished;
}

// Median CPU milliseconds of `cpuSeconds` as a counter: on a busy machine the wall time of a seek
// follows what else runs on its cores, its CPU time much less.
void reportCpu(benchmark::State& state, std::vector<double> cpuSeconds) {
    if (cpuSeconds.empty())
        return;
    std::sort(cpuSeconds.begin(), cpuSeconds.end());
    state.counters["cpu_median_ms"] = cpuSeconds[cpuSeconds.size() / 2] * 1e3;
}

// ffmpeg's own cost of an exact seek: `-ss T` minus the same command at T = 0 (start-up, probing),
// the two run back to back so both see the same load; wall and CPU time.
void BM_FfmpegExactSeekBeforeKeyFrame(benchmark::State& state) {
    const std::string path = MediaBench::fixture1080p60().toStdString();
    const auto targets = worstCaseTargets();
    std::vector<double> samples;
    std::vector<double> cpu;
    std::size_t next = 0;
    const auto run = [&](double target) {
        return MediaBench::runMeasured({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-ss",
                                        std::to_string(target), "-i", path, "-frames:v", "1", "-f", "null",
                                        "-"});
    };
    for (auto _ : state) {
        const double target = targets[next++ % targets.size()];
        const MediaBench::ChildRun base = run(0.0);
        const MediaBench::ChildRun seek = run(target);
        samples.push_back(std::max(0.0, seek.wallSeconds - base.wallSeconds));
        cpu.push_back(std::max(0.0, seek.cpuSeconds - base.cpuSeconds));
        state.SetIterationTime(samples.back());
    }
    MediaBench::report(state, samples);
    reportCpu(state, cpu);
}
BENCHMARK(BM_FfmpegExactSeekBeforeKeyFrame)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

void BM_PlayerExactSeekBeforeKeyFrame(benchmark::State& state) {
    auto player = openPlayer(MediaBench::fixture1080p60());
    const auto targets = worstCaseTargets();
    std::vector<double> samples;
    std::vector<double> cpu;
    std::size_t next = 0;
    for (auto _ : state) {
        const double cpuBefore = MediaBench::processCpuSeconds();
        const auto start = Clock::now();
        if (!exactSeek(*player, targets[next++ % targets.size()]))
            state.SkipWithError("seek failed");
        samples.push_back(MediaBench::since(start));
        cpu.push_back(MediaBench::processCpuSeconds() - cpuBefore);
        state.SetIterationTime(samples.back());
    }
    MediaBench::report(state, samples);
    reportCpu(state, cpu);
}
BENCHMARK(BM_PlayerExactSeekBeforeKeyFrame)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

// Paused steps: forward shows the next decoded frame; backward is an exact seek to the frame before.
void stepBenchmark(benchmark::State& state, int direction, double from) {
    auto player = openPlayer(MediaBench::fixture1080p60());
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        exactSeek(*player, from);
        MediaBench::runUntil(Clock::now() +
                             std::chrono::milliseconds(100)); // the decoder reads ahead while paused
        state.ResumeTiming();
        for (int i = 0; i < 60; ++i) {
            const MediaTime before = player->currentTime();
            const auto start = Clock::now();
            player->stepByCount(direction);
            MediaBench::waitFor([&] {
                return player->currentTime() != before && player->currentFrame() &&
                       player->currentFrame()->time == player->currentTime();
            });
            samples.push_back(MediaBench::since(start));
        }
    }
    double total = 0;
    for (double s : samples)
        total += s;
    state.SetIterationTime(total / static_cast<double>(samples.size()) *
                           static_cast<double>(state.iterations()));
    MediaBench::report(state, samples);
}

void BM_PausedForwardStep(benchmark::State& state) {
    stepBenchmark(state, +1, 10.5);
}
BENCHMARK(BM_PausedForwardStep)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Sixty steps back from 12.5 s cross the key frame at 12 s: every step decodes from a key frame.
void BM_PausedBackwardStep(benchmark::State& state) {
    stepBenchmark(state, -1, 12.5);
}
BENCHMARK(BM_PausedBackwardStep)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A scrub: 200 targets a second for 2 s, one frame apart, with one seek in flight and the newest
// target waiting (older waiting targets are replaced). Measures how long after the last input its
// frame is on screen.
void scrubBenchmark(benchmark::State& state, double from, double step) {
    auto player = openPlayer(MediaBench::fixture1080p60());
    std::vector<double> samples;
    std::int64_t issued = 0;
    for (auto _ : state) {
        state.PauseTiming();
        exactSeek(*player, from);
        state.ResumeTiming();
        bool inFlight = false;
        std::optional<double> pending;
        std::function<void(double)> issue = [&](double target) {
            inFlight = true;
            ++issued;
            player->seek(MediaTime::fromSeconds(target, 600), MediaTime::zero(), MediaTime::zero(),
                         [&](bool) {
                             inFlight = false;
                             if (pending) {
                                 const double next = *pending;
                                 pending.reset();
                                 issue(next);
                             }
                         });
        };
        double target = from;
        const auto start = Clock::now();
        for (int input = 0; input < 400; ++input) {
            const auto due = start + std::chrono::microseconds(5000 * input);
            MediaBench::runUntil(due);
            target += step;
            if (inFlight)
                pending = target;
            else
                issue(target);
        }
        const auto lastInput = Clock::now();
        const MediaTime last = MediaTime::fromSeconds(target, 600);
        MediaBench::waitFor([&] { return !inFlight && !pending && player->currentTime() == last; });
        samples.push_back(MediaBench::since(lastInput));
        state.SetIterationTime(samples.back());
    }
    state.counters["seeks_issued"] = static_cast<double>(issued) / static_cast<double>(state.iterations());
    MediaBench::report(state, samples);
}

void BM_ScrubForward200PerSecond(benchmark::State& state) {
    scrubBenchmark(state, 20.0, 1.0 / 60.0);
}
BENCHMARK(BM_ScrubForward200PerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_ScrubBackward200PerSecond(benchmark::State& state) {
    scrubBenchmark(state, 40.0, -1.0 / 60.0);
}
BENCHMARK(BM_ScrubBackward200PerSecond)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_BENCHMARK_MAIN()
