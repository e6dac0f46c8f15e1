#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include <sched.h>

namespace TestSupport {

// How many times slower than usual the code under test runs: $ZENTU_TEST_SLOWDOWN, which a sanitizer
// build sets for its tests (see tests/CMakeLists.txt), else 1.
inline double testSlowdown() {
    static const double slowdown = [] {
        const char* text = std::getenv("ZENTU_TEST_SLOWDOWN");
        const double value = text ? std::atof(text) : 1.0;
        return std::clamp(value, 1.0, 20.0);
    }();
    return slowdown;
}

// The most a busy machine stretches a wait.
inline constexpr double kMaxBusyFactor = 4.0;

// How many times longer than on a free machine the threads a test waits on may take now: the
// 1-minute load average per core this process may run on, from 1 up to 4 (the journeys' rule).
inline double busyFactor() {
    double load = 0;
    if (getloadavg(&load, 1) != 1)
        return 1.0;
    cpu_set_t cores;
    const int usable = sched_getaffinity(0, sizeof cores, &cores) == 0 ? CPU_COUNT(&cores) : 1;
    return std::clamp(load / std::max(1, usable), 1.0, kMaxBusyFactor);
}

// `amount` (a limit the test gives the code under test, not one of its own waits) stretched as a
// wait's limit is, by how busy the machine is now.
inline double stretchedNow(double amount) {
    return amount * testSlowdown() * busyFactor();
}

// `amount` stretched as far as a busy machine may stretch a wait (the journeys' helper time-out):
// for a limit given once whose wait lasts long enough for the load to climb past its reading now.
inline double stretchedMost(double amount) {
    return amount * testSlowdown() * kMaxBusyFactor;
}

// The limit of one wait: `timeoutMs` on a free machine, stretched by the sanitizer's slowdown and by
// how busy the machine is when it is reached. A limit catches code that hangs, not code waiting for
// its share of two busy cores.
class WaitLimit {
public:
    explicit WaitLimit(int timeoutMs)
        : m_limitMs(timeoutMs * testSlowdown()) {
        m_timer.start();
    }
    bool passed() const {
        const auto elapsed = static_cast<double>(m_timer.elapsed());
        return elapsed > m_limitMs && elapsed > m_limitMs * busyFactor();
    }

private:
    double m_limitMs;
    QElapsedTimer m_timer;
};

// Turns the event loop until `done` holds or the wait's limit passes; true when it holds. A short
// sleep between turns leaves the cores to the threads the test waits on.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    const WaitLimit limit(timeoutMs);
    while (!done()) {
        if (limit.passed())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Turns the event loop for `milliseconds` (of the wall clock, however busy the machine).
inline void spin(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

} // namespace TestSupport
