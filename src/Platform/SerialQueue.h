#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace Platform {

// One worker thread running tasks in the order they were queued. stop() (and the destructor) lets
// the running task finish, drops the tasks not yet started and joins the thread. A task may drop
// the last reference to the queue's owner: the queue is then destroyed on its own thread, which
// lets go of the thread instead of joining itself; the thread ends after that task.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_state->label; }
    // Queues `task`; ignored after stop(). Any thread.
    void async(std::function<void()> task);
    // Queues `task` and waits for it to finish. Never call from the queue's own thread.
    void sync(const std::function<void()>& task);
    // Waits until every task queued so far has run.
    void drain();
    void stop();
    bool isCurrent() const;

private:
    // What the worker thread reads; shared with it so that it outlives a queue destroyed by a task.
    struct State {
        QString label;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::function<void()>> tasks;
        bool busy = false;
        bool stopped = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::thread::id m_threadId;
};

// Runs `fn` on the main thread's event loop (queued, even when called on the main thread).
void runOnMain(std::function<void()> fn);
// Runs `fn` on the main thread after `delayMs` milliseconds.
void runOnMainAfter(int delayMs, std::function<void()> fn);
bool isMainThread();

} // namespace Platform
