#include "Platform/SerialQueue.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <future>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZENTU_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define ZENTU_THREAD_SANITIZER 1
#endif

namespace Platform {
namespace {

#ifdef ZENTU_THREAD_SANITIZER
// Qt's event queue is guarded by a lock inside Qt that the thread sanitizer cannot see. Under the
// sanitizer a call is posted holding this mutex and the main thread takes it before running the
// call, so the sanitizer sees what Qt guarantees: what the poster did happens before the call.
std::mutex& postLock() {
    static std::mutex mutex;
    return mutex;
}
#endif

} // namespace

SerialQueue::SerialQueue(QString label)
    : m_state(std::make_shared<State>()) {
    m_state->label = std::move(label);
    m_thread = std::thread([state = m_state] { run(state); });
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
            state->busy = true;
        }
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
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
#ifdef ZENTU_THREAD_SANITIZER
    std::lock_guard lock(postLock());
    QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn)] {
            { std::lock_guard seen(postLock()); }
            fn();
        },
        Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
#endif
}

void runOnMainAfter(int delayMs, std::function<void()> fn) {
    runOnMain([delayMs, fn = std::move(fn)]() mutable {
        QTimer::singleShot(std::max(0, delayMs), QCoreApplication::instance(), std::move(fn));
    });
}

bool isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace Platform
