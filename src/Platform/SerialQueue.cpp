/*
 * Runs queued closures one after another on a single worker thread, and posts closures to the main
 * event loop. Callers push under the shared state's mutex and signal `wake`; the worker pops one
 * task, runs it with the mutex released, then signals `idle` for drain(). Once `stopped` is set
 * nothing more is queued and the worker leaves its loop.
 */
#include "Platform/SerialQueue.h"

#include "Platform/HandOver.h"
#include "Platform/Log.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <future>

namespace Platform {

SerialQueue::SerialQueue(QString label)
    : m_state(std::make_shared<State>()) {
    m_state->label = std::move(label);
    // The thread holds its own reference to the state and never touches `this`. The label is set
    // before it starts because the worker reads it without the lock.
    m_thread = std::thread([state = m_state] { run(state); });
    // Kept apart from m_thread, whose own id is reset by detach() or join().
    m_threadId = m_thread.get_id();
}

SerialQueue::~SerialQueue() {
    stop();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->stopped)
            return;
        m_state->tasks.push_back(std::move(task));
    }
    m_state->wake.notify_one();
}

// On a stopped queue this returns without running the task. What the task throws is rethrown here
// through the future, so run() does not log it.
void SerialQueue::sync(const std::function<void()>& task) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    bool queued = false;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->stopped) {
            m_state->tasks.push_back([&task, &done] {
                try {
                    task();
                    done.set_value();
                } catch (...) {
                    done.set_exception(std::current_exception());
                }
            });
            queued = true;
        }
    }
    if (!queued)
        return;
    m_state->wake.notify_one();
    finished.get();
}

void SerialQueue::drain() {
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock,
                       [this] { return (m_state->tasks.empty() && !m_state->busy) || m_state->stopped; });
}

void SerialQueue::stop() {
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopped = true;
        m_state->tasks.clear();
    }
    m_state->wake.notify_all();
    m_state->idle.notify_all();
    if (!m_thread.joinable())
        return;
    if (isCurrent())
        m_thread.detach(); // stopped from one of its own tasks: the thread ends after that task
    else
        m_thread.join();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == m_threadId;
}

void SerialQueue::run(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopped || !state->tasks.empty(); });
            if (state->stopped)
                break;
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
            // Set under the same lock as the pop, so drain() cannot find the queue empty and idle
            // while the popped task has yet to run.
            state->busy = true;
        }
        // An exception that left the thread function would end the whole program.
        try {
            task();
        } catch (const std::exception& error) {
            Log::error(QStringLiteral("[Zentu]"),
                       state->label + QStringLiteral(": a task failed: ") + QString::fromUtf8(error.what()));
        } catch (...) {
            Log::error(QStringLiteral("[Zentu]"), state->label + QStringLiteral(": a task failed"));
        }
        task = nullptr; // what it held may be the queue itself; `state` stays either way
        {
            std::lock_guard lock(state->mutex);
            state->busy = false;
        }
        state->idle.notify_all();
    }
    state->idle.notify_all();
}

void runOnMain(std::function<void()> fn) {
    // Without an application object there is no loop to post to, and `fn` is dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    invokeOn(app, std::move(fn), Qt::QueuedConnection);
}

void runOnMainAfter(int delayMs, std::function<void()> fn) {
    // The timer is started from the main thread, so the delay counts from when that loop reaches
    // this closure. A negative delay becomes 0.
    runOnMain([delayMs, fn = std::move(fn)]() mutable {
        QTimer::singleShot(std::max(0, delayMs), QCoreApplication::instance(), std::move(fn));
    });
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace Platform
