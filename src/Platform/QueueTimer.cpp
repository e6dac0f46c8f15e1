/*
 * A dedicated thread sleeps until the next due time and posts the tick to the serial queue. The
 * alive and pending flags live in a block shared with the posted closure, which may still wait on
 * the queue after the timer object is gone.
 */
#include "Platform/QueueTimer.h"

#include "Platform/SerialQueue.h"

namespace Platform {

QueueTimer::QueueTimer(std::shared_ptr<SerialQueue> queue, std::chrono::milliseconds interval,
                       std::function<void()> tick)
    : m_queue(std::move(queue))
    , m_interval(interval)
    , m_tick(std::move(tick))
    , m_thread([this] { run(); }) {}

QueueTimer::~QueueTimer() {
    cancel();
}

void QueueTimer::cancel() {
    m_shared->alive = false;
    {
        // Set under the mutex, so the change cannot slip between the predicate check and the wait
        // in run() and leave join() waiting a whole interval.
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void QueueTimer::run() {
    auto due = std::chrono::steady_clock::now() + m_interval;
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_until(lock, due, [this] { return m_cancelled; })) {
        due += m_interval;
        const auto now = std::chrono::steady_clock::now();
        if (due < now)
            due = now + m_interval; // a late tick does not bring a burst of catch-up ticks
        if (m_shared->tickPending.exchange(true))
            continue;
        std::shared_ptr<Shared> shared = m_shared;
        std::function<void()> tick = m_tick;
        m_queue->async([shared, tick] {
            shared->tickPending = false;
            if (shared->alive)
                tick();
        });
    }
}

} // namespace Platform
