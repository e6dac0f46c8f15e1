/*
 * Both functions start from the widget's top-level window and do nothing for null: one moves focus
 * to a main window's central widget, or else to the window, the other clears it.
 */
#include "Controls/ui/WindowContentFocus.h"

#include <QMainWindow>
#include <QWidget>

namespace WindowContentFocus {

void focusContent(QWidget* widget) {
    if (!widget) {
        return;
    }
    QWidget* window = widget->window();
    if (window == widget) {
        return;
    }
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) {
        main->centralWidget()->setFocus(Qt::OtherFocusReason);
        return;
    }
    window->setFocus(Qt::OtherFocusReason);
}

void clearFocus(QWidget* widget) {
    if (!widget) {
        return;
    }
    // A window without a focus widget is left alone.
    if (QWidget* focused = widget->window()->focusWidget()) {
        focused->clearFocus();
    }
}

} // namespace WindowContentFocus
