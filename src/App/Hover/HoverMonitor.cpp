/*
 * Listens to the events of the whole application and passes on the pointer's global position when
 * one concerns a widget in its own window. The filter is installed for exactly as long as the
 * object lives.
 */
#include "App/Hover/HoverMonitor.h"

#include "App/Hover/WindowHover.h"
#include "App/MainWindowContext.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>

HoverMonitor::HoverMonitor(WindowHover& hover, MainWindowContext& context)
    : QObject(&hover)
    , m_hover(hover)
    , m_context(context) {
    qApp->installEventFilter(this);
}

HoverMonitor::~HoverMonitor() {
    // qApp is null once the application object is gone.
    if (qApp)
        qApp->removeEventFilter(this);
}

bool HoverMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseMove && type != QEvent::Enter && type != QEvent::Leave)
        return false;
    // An application filter also sees objects that are not widgets; the cast below needs this
    // check.
    if (!watched->isWidgetType())
        return false;
    QWidget* view = m_context.view();
    if (!view || static_cast<QWidget*>(watched)->window() != view->window())
        return false;
    // Enter and leave carry no position; the pointer's is the one that counts then.
    const QPoint global = type == QEvent::MouseMove
                              ? static_cast<QMouseEvent*>(event)->globalPosition().toPoint()
                              : QCursor::pos();
    m_hover.updateHover(global);
    return false;
}
