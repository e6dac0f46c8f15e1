#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace Platform {

// One worker thread running tasks in the order they were queued. stop() (and the destructor) lets
// the running task finish, drops the tasks not yet started and joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }
    // Queues `task`; ignored after stop(). Any thread.
    void async(std::function<void()> task);
    // Queues `task` and waits for it to finish. Never call from the queue's own thread.
    void sync(const std::function<void()>& task);
    // Waits until every task queued so far has run.
    void drain();
    void stop();
    bool isCurrent() const;

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_tasks;
    bool m_busy = false;
    bool m_stopped = false;
    std::thread m_thread;
};

// Runs `fn` on the main thread's event loop (queued, even when called on the main thread).
void runOnMain(std::function<void()> fn);
// Runs `fn` on the main thread after `delayMs` milliseconds.
void runOnMainAfter(int delayMs, std::function<void()> fn);
bool isMainThread();

} // namespace Platform
