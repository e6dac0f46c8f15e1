/*
 * Filters the application's events down to pointer movement in the controller's window and passes
 * the global position to updateHover. The event type is tested first, since most events end there.
 */
#include "App/MainWindowHoverMonitor.h"

#include "App/MainWindowController.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

MainWindowHoverMonitor::MainWindowHoverMonitor(MainWindowController& controller)
    : QObject(&controller)
    , m_controller(&controller) {
    qApp->installEventFilter(this);
}

MainWindowHoverMonitor::~MainWindowHoverMonitor() {
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool MainWindowHoverMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::Enter && type != QEvent::Leave)
        return false;
    // The QPointer reads null once the controller's QObject part is being destroyed; isWidgetType
    // makes the cast below valid.
    if (!m_controller || !watched->isWidgetType())
        return false;
    QWidget* view = m_controller->view();
    if (!view || static_cast<QWidget*>(watched)->window() != view->window())
        return false;
    // Enter and leave carry no position; the pointer's is the one that counts then.
    const QPoint global = type == QEvent::MouseMove
                              ? static_cast<QMouseEvent*>(event)->globalPosition().toPoint()
                              : QCursor::pos();
    m_controller->updateHover(global);
    return false;
}
