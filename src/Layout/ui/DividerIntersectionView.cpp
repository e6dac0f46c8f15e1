/*
 * Turns a left-button drag on the crossing square into movement callbacks. The press stores the
 * start position and sets both flags, each move reports the difference from the stored position
 * and replaces it, and the release clears the flags and reports the end.
 */
#include "Layout/ui/DividerIntersectionView.h"

#include <QMouseEvent>

DividerIntersectionView::DividerIntersectionView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::CrossCursor);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
}

QPointF DividerIntersectionView::windowPosition(const QMouseEvent* event) const {
    // Local coordinates would not do: the layout moves this widget during the drag, so the same
    // pointer position would read differently from one event to the next.
    return mapTo(window(), event->position());
}

void DividerIntersectionView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    // Right and middle presses during a drag are ignored; a second press does not restart it.
    if (m_hasMouseCapture || event->button() != Qt::LeftButton) {
        return;
    }
    m_isDragging = true;
    m_hasMouseCapture = true;
    m_lastMousePosition = windowPosition(event);
    update();
    if (onDragStart) {
        onDragStart();
    }
    setFocus(Qt::MouseFocusReason);
}

void DividerIntersectionView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_isDragging || !m_hasMouseCapture) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPointF position = windowPosition(event);
    const QPointF movement = position - m_lastMousePosition;
    m_lastMousePosition = position;
    if (onDrag) {
        onDrag(movement);
    }
}

void DividerIntersectionView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Letting go of another button must not end a drag that the left button still holds.
    if (event->button() != Qt::LeftButton && m_hasMouseCapture) {
        return;
    }
    m_isDragging = false;
    m_hasMouseCapture = false;
    update();
    if (onDragEnd) {
        onDragEnd();
    }
}

void DividerIntersectionView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    update();
}

void DividerIntersectionView::leaveEvent(QEvent* event) {
    // Leaving the square while dragging is ordinary: the drag goes on.
    if (m_hasMouseCapture && m_isDragging) {
        return;
    }
    QWidget::leaveEvent(event);
}
