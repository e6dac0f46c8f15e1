#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace TestSupport {

// Turns the event loop until `done` holds or `timeoutMs` pass; true when it holds. A short sleep
// between turns leaves the cores to the threads the test waits on.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Turns the event loop for `milliseconds`.
inline void spin(int milliseconds) {
    waitUntil([] { return false; }, milliseconds);
}

} // namespace TestSupport
