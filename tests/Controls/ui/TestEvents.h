#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Mouse events delivered straight to a widget, with exactly the buttons and modifiers given, so
// view tests do not depend on the pointer state the offscreen platform keeps between tests.
namespace TestEvents {

// A widget that counts the mouse presses that reach it.
class PressRecorder : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

inline void mouse(QWidget* widget, QEvent::Type type, QPointF position,
                  Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons buttons = Qt::NoButton,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QPointF global = widget->mapToGlobal(position);
    const QPointF scene = widget->window()->mapFromGlobal(global);
    QMouseEvent event(type, position, scene, global, button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void press(QWidget* widget, QPointF position, Qt::MouseButton button = Qt::LeftButton) {
    mouse(widget, QEvent::MouseButtonPress, position, button, button);
}

inline void drag(QWidget* widget, QPointF position, Qt::MouseButton button = Qt::LeftButton) {
    mouse(widget, QEvent::MouseMove, position, Qt::NoButton, button);
}

inline void hover(QWidget* widget, QPointF position) {
    mouse(widget, QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton);
}

inline void release(QWidget* widget, QPointF position, Qt::MouseButton button = Qt::LeftButton) {
    mouse(widget, QEvent::MouseButtonRelease, position, button, Qt::NoButton);
}

inline void click(QWidget* widget, QPointF position, Qt::MouseButton button = Qt::LeftButton) {
    press(widget, position, button);
    release(widget, position, button);
}

inline void enter(QWidget* widget, QPointF position = {1, 1}) {
    QEnterEvent event(position, widget->window()->mapFromGlobal(widget->mapToGlobal(position)),
                      widget->mapToGlobal(position));
    QApplication::sendEvent(widget, &event);
}

inline void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

} // namespace TestEvents
