/*
 * Passes the application's events to a handler by installing itself as an event filter on
 * construction and removing itself on destruction; without an application object both steps are
 * skipped, and an empty handler swallows nothing.
 */
#include "TagWindows/ui/ApplicationEventMonitor.h"

#include <QCoreApplication>

ApplicationEventMonitor::ApplicationEventMonitor(Handler handler)
    : m_handler(std::move(handler)) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
    }
}

ApplicationEventMonitor::~ApplicationEventMonitor() {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeEventFilter(this);
    }
}

bool ApplicationEventMonitor::eventFilter(QObject* watched, QEvent* event) {
    return m_handler && m_handler(watched, event);
}
