/*
 * Turns mouse presses, moves and releases on a thin bar into callbacks that report how far the
 * pointer went, and paints the bar with its grip dots. A press starts a drag unless the crossing
 * handle holds the mouse or covers the spot. Moves then report steps from the last stored
 * position, and a release ends the drag. Positions are compared in window coordinates, because the
 * bar itself may shift under the pointer when the owner lays out again.
 */
#include "Layout/ui/ResizableDividerView.h"

#include "Layout/DividerGeometry.h"
#include "Layout/ui/DividerIntersectionView.h"
#include "Utilities/SystemColors.h"

#include <QMouseEvent>
#include <QPainter>

ResizableDividerView::ResizableDividerView(DividerOrientation orientation, QWidget* parent)
    : QWidget(parent)
    , m_orientation(orientation) {
    setCursor(orientation == DividerOrientation::vertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    // With tracking on, move events also arrive with no button down, so the move handler relies on
    // `m_isDragging`.
    setMouseTracking(true);
}

void ResizableDividerView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::separator());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(SystemColors::tertiaryLabel());
    for (const QRectF& dot : DividerGeometry::gripDots(m_orientation, QRectF(rect()))) {
        painter.drawEllipse(dot);
    }
}

void ResizableDividerView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    update();
}

void ResizableDividerView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!m_isDragging) {
        update();
    }
}

bool ResizableDividerView::handleHoldsMouse() const {
    return intersectionView && intersectionView->hasMouseCapture();
}

// Brings the handle's frame and the point into this widget's own coordinates before comparing.
// With the bar at x 400 in its parent and the frame starting at x 388, the local left edge is -12.
// Empty bounds match nothing.
bool ResizableDividerView::isInsideHandleArea(QPointF windowPoint) const {
    if (m_intersectionBounds.isEmpty() || !parentWidget()) {
        return false;
    }
    const QRect local(mapFrom(parentWidget(), m_intersectionBounds.topLeft()), m_intersectionBounds.size());
    return QRectF(local).contains(mapFrom(window(), windowPoint));
}

QPointF ResizableDividerView::windowPosition(const QMouseEvent* event) const {
    return mapTo(window(), event->position());
}

void ResizableDividerView::mousePressEvent(QMouseEvent* event) {
    // The handle owns its area: such a press is swallowed, neither a drag nor passed on.
    if (handleHoldsMouse() || isInsideHandleArea(windowPosition(event))) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
    // The base handler ignores the press, so accepting must come after it to keep the press from
    // reaching the parent.
    event->accept();
    m_isDragging = true;
    m_originalClickPosition = windowPosition(event);
    m_lastMousePosition = m_originalClickPosition;
    update();
    if (onDragStart) {
        onDragStart();
    }
}

void ResizableDividerView::mouseMoveEvent(QMouseEvent* event) {
    QWidget::mouseMoveEvent(event);
    // Tests where the press began, not where the pointer is now, so a drag may pass over the
    // handle.
    if (!m_isDragging || handleHoldsMouse() || isInsideHandleArea(m_originalClickPosition)) {
        return;
    }
    const QPointF position = windowPosition(event);
    const double movement = DividerGeometry::movementAlongAxis(m_orientation, m_lastMousePosition, position);
    // Stored before the callback so steps never overlap: a pointer going 400, 405, 412 reports
    // steps of 5 and 7.
    m_lastMousePosition = position;
    if (onDrag) {
        onDrag(movement);
    }
}

void ResizableDividerView::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    event->accept();
    // Cleared first, so `onDragEnd` already sees `isDragging()` as false.
    m_isDragging = false;
    update();
    if (onDragEnd) {
        onDragEnd();
    }
}
