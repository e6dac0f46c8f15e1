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
    : m_label(std::move(label))
    , m_thread([this] { run(); }) {}

SerialQueue::~SerialQueue() {
    stop();
}

void SerialQueue::async(std::function<void()> task) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::sync(const std::function<void()>& task) {
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    bool queued = false;
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopped) {
            m_tasks.push_back([&task, &done] {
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
    m_wake.notify_one();
    finished.get();
}

void SerialQueue::drain() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_tasks.empty() && !m_busy) || m_stopped; });
}

void SerialQueue::stop() {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped && !m_thread.joinable())
            return;
        m_stopped = true;
        m_tasks.clear();
    }
    m_wake.notify_all();
    m_idle.notify_all();
    if (m_thread.joinable() && std::this_thread::get_id() != m_thread.get_id())
        m_thread.join();
}

bool SerialQueue::isCurrent() const {
    return std::this_thread::get_id() == m_thread.get_id();
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopped || !m_tasks.empty(); });
            if (m_stopped)
                break;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
            m_busy = true;
        }
        try {
            task();
        } catch (const std::exception& error) {
            Log::error(QStringLiteral("[Zentu]"),
                       m_label + QStringLiteral(": a task failed: ") + QString::fromUtf8(error.what()));
        } catch (...) {
            Log::error(QStringLiteral("[Zentu]"), m_label + QStringLiteral(": a task failed"));
        }
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
        }
        m_idle.notify_all();
    }
    m_idle.notify_all();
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
