#pragma once

// Shared by the media benchmarks: the 1080p60 test file, timing the ffmpeg command line, and a
// Qt event loop around Google Benchmark (the player delivers on the main thread).

#include "BenchMain.h"
#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace MediaBench {

// A benchmark movie in the shared temporary folder, made once per machine by ffmpeg with `arguments`
// (the output path is appended) and moved into place only when complete.
inline QString madeOnce(const QString& fileName, const QStringList& arguments) {
    const QString folder = QDir::tempPath() + "/zentu-bench";
    QDir().mkpath(folder);
    const QString path = folder + "/" + fileName;
    if (QFile::exists(path))
        return path;
    std::fprintf(stderr, "making %s with ffmpeg...\n", qPrintable(path));
    QProcess process;
    process.start("ffmpeg", arguments + QStringList{path + ".part.mp4"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the benchmark file");
    QFile::rename(path + ".part.mp4", path);
    return path;
}

// 1920 x 1080, 60 frames a second, a key frame every 2 s, 62 s, with sound.
inline QString fixture1080p60() {
    return madeOnce("1080p60-gop120.mp4", {"-hide_banner",
                                           "-loglevel",
                                           "error",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "testsrc2=size=1920x1080:rate=60:duration=62",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "sine=frequency=440:sample_rate=48000:duration=62",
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
                                           "-c:a",
                                           "aac",
                                           "-b:a",
                                           "128k"});
}

// What a camera or an editor more often gives than fixture1080p60(): x264's default preset (medium:
// B-pyramid, several reference pictures, weighted prediction) with its own key-frame placement,
// 1920 x 1080 at 60 frames a second, 32 s, with sound.
inline QString fixtureDefaultPreset1080p60() {
    return madeOnce(
        "1080p60-medium.mp4",
        {"-hide_banner", "-loglevel", "error",   "-y",
         "-f",           "lavfi",     "-i",      "testsrc2=size=1920x1080:rate=60:duration=32",
         "-f",           "lavfi",     "-i",      "sine=frequency=440:sample_rate=48000:duration=32",
         "-c:v",         "libx264",   "-preset", "medium",
         "-pix_fmt",     "yuv420p",   "-c:a",    "aac",
         "-b:a",         "128k"});
}

// 3840 x 2160 at 30 frames a second, x264's default preset, 32 s, with sound.
inline QString fixture2160p30() {
    return madeOnce(
        "2160p30-medium.mp4",
        {"-hide_banner", "-loglevel", "error",   "-y",
         "-f",           "lavfi",     "-i",      "testsrc2=size=3840x2160:rate=30:duration=32",
         "-f",           "lavfi",     "-i",      "sine=frequency=440:sample_rate=48000:duration=32",
         "-c:v",         "libx264",   "-preset", "medium",
         "-pix_fmt",     "yuv420p",   "-c:a",    "aac",
         "-b:a",         "128k"});
}

// Wall seconds of one ffmpeg run.
inline double ffmpegSeconds(const QStringList& arguments) {
    QElapsedTimer timer;
    QProcess process;
    timer.start();
    process.start("ffmpeg", QStringList{"-hide_banner", "-nostdin", "-loglevel", "error"} + arguments);
    process.waitForFinished(-1);
    return timer.nsecsElapsed() / 1e9;
}

// Runs a real event loop until `done` or `timeoutMs`: `done` is checked each time the loop has
// handled what was pending and is about to sleep, so waiting costs no CPU of its own.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    if (done())
        return true;
    QEventLoop loop;
    bool timedOut = false;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    timeout.start(timeoutMs);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, &loop,
                     [&] {
                         if (done())
                             loop.quit();
                     });
    loop.exec();
    return !timedOut || done();
}

// Runs the event loop until `due`.
inline void runUntil(std::chrono::steady_clock::time_point due) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(due - std::chrono::steady_clock::now()).count();
    if (left <= 0)
        return;
    QEventLoop loop;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(static_cast<int>(left));
    loop.exec();
}

// CPU seconds (user and system) this process has used so far.
inline double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Page faults (minor and major) this process has taken so far: on a virtual machine each one can
// cost tens of microseconds, so memory touched for the first time while playing shows here.
inline double processPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt + usage.ru_majflt);
}

// Resets the process's peak resident size (VmHWM), so a later peakRssMegabytes() covers only what
// runs after this call. The high-water mark restarts from the resident size at this moment, which
// holds what the allocator kept of memory freed before: compare figures of fresh processes.
inline void resetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline double peakRssMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// One run of a program with what it cost: wall and CPU seconds and its peak resident size.
struct ChildRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakRssMegabytes = 0;
    int exitCode = -1;
};

// Runs through /usr/bin/time: a child started directly by this process would report this
// process's resident size as its own peak (Linux keeps the high-water mark across exec).
inline ChildRun runMeasured(const std::vector<std::string>& arguments) {
    QTemporaryDir dir;
    const std::string report = QString(dir.path() + "/time.txt").toStdString();
    std::vector<std::string> command{"/usr/bin/time", "-o", report, "-f", "%M %U %S"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    waitpid(pid, &status, 0);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(report);
    double kilobytes = 0;
    double user = 0;
    double system = 0;
    in >> kilobytes >> user >> system;
    run.peakRssMegabytes = kilobytes / 1024.0;
    run.cpuSeconds = user + system;
    return run;
}

// Other work on the same cores, as a coach's laptop has beside the player: one busy thread per
// core this process may use, each at a lower priority (niceness `niceness`) than the player's.
class CompetingLoad {
public:
    explicit CompetingLoad(int niceness = 5) {
        const unsigned int threads = std::max(1u, std::thread::hardware_concurrency());
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        sched_getaffinity(0, sizeof(allowed), &allowed);
        const int cores = std::max(1, CPU_COUNT(&allowed));
        for (int i = 0; i < cores && i < static_cast<int>(threads); ++i)
            m_threads.emplace_back([this, niceness] {
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness);
                volatile std::uint64_t counter = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    counter = counter + 1;
            });
    }
    ~CompetingLoad() {
        m_stop.store(true);
        for (std::thread& thread : m_threads)
            thread.join();
    }
    int threadCount() const { return static_cast<int>(m_threads.size()); }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Per-sample statistics reported as counters (milliseconds).
inline void report(benchmark::State& state, std::vector<double> seconds) {
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    const auto at = [&](double q) {
        return seconds[static_cast<std::size_t>(q * (seconds.size() - 1))] * 1e3;
    };
    state.counters["median_ms"] = at(0.5);
    state.counters["p90_ms"] = at(0.9);
    state.counters["max_ms"] = seconds.back() * 1e3;
    state.counters["samples"] = static_cast<double>(seconds.size());
}

inline double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace MediaBench
