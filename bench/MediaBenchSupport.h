#pragma once

// Shared by the media benchmarks: the 1080p60 test file, timing the ffmpeg command line, and a
// Qt event loop around Google Benchmark (the player delivers on the main thread).

#include "BenchMain.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <vector>

namespace MediaBench {

// 1920 x 1080, 60 frames a second, a key frame every 2 s, 62 s, with sound; made once per machine.
inline QString fixture1080p60() {
    const QString folder = QDir::tempPath() + "/zentu-bench";
    QDir().mkpath(folder);
    const QString path = folder + "/1080p60-gop120.mp4";
    if (QFile::exists(path))
        return path;
    std::fprintf(stderr, "making %s with ffmpeg (about a minute)...\n", qPrintable(path));
    QProcess process;
    process.start("ffmpeg", {"-hide_banner",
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
                             "128k",
                             path + ".part.mp4"});
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not make the benchmark file");
    QFile::rename(path + ".part.mp4", path);
    return path;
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

// Runs the event loop until `done` or `timeoutMs`.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs = 30000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!done())
            QThread::usleep(100);
    }
    return true;
}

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

// A main with a QCoreApplication, for benchmarks that drive the player.
