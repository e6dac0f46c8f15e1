#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

class SerialQueue;

// A repeating timer whose ticks run on a serial queue (a dispatch timer source on a queue): the first
// `interval` after construction, then every `interval`. A tick is not queued again while the last
// one still waits on the queue, so a busy queue sees one tick, not a pile. cancel() may be called
// from the queue itself: once it returns no tick runs any more, also none already queued.
class QueueTimer {
public:
    QueueTimer(std::shared_ptr<SerialQueue> queue, std::chrono::milliseconds interval,
               std::function<void()> tick);
    ~QueueTimer();
    QueueTimer(const QueueTimer&) = delete;
    QueueTimer& operator=(const QueueTimer&) = delete;

    void cancel();

private:
    struct Shared {
        std::atomic<bool> alive{true};
        std::atomic<bool> tickPending{false};
    };

    void run();

    std::shared_ptr<SerialQueue> m_queue;
    std::chrono::milliseconds m_interval;
    std::function<void()> m_tick;
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
    std::thread m_thread;
};

} // namespace Platform
