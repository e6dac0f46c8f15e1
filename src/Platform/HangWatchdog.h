#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QTimer;

namespace Platform {

// Notices when the main thread stops turning its event loop. A timer on the main thread beats a
// few times per threshold; a watchdog thread that misses the beats for longer than the threshold
// samples the main thread's stack (through a signal whose handler only records return addresses)
// and reports the hang once; the next beat ends the hang.
class HangWatchdog {
public:
    // Called on the watchdog thread: how long the main thread has been stuck, and its frames as
    // "module+0xoffset" (empty when the sample did not arrive in time).
    using HangReport = std::function<void(std::chrono::milliseconds stuckFor, std::vector<QString> frames)>;

    // Main thread. Starts beating and watching at once.
    HangWatchdog(std::chrono::milliseconds threshold, HangReport onHang);
    // Main thread. Stops the thread; no report is made after it returns.
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

private:
    void watch();
    std::vector<QString> sampleMainThread();

    std::chrono::milliseconds m_threshold;
    HangReport m_onHang;
    std::unique_ptr<QTimer> m_beat;
    std::atomic<std::chrono::steady_clock::rep> m_lastBeat;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace Platform
