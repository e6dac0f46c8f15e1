/*
 * Turns a left-button drag on a narrow band into a clamped column width and reports it; the band
 * itself moves only through setFrame().
 */
#include "Controls/ui/ColumnDividerView.h"

#include <QMouseEvent>

#include <algorithm>

ColumnDividerView::ColumnDividerView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::SizeHorCursor);
}

QRect ColumnDividerView::hitBand(const QRect& frame) {
    // Negative for a thin frame: 2 px at x = 100 gives -3, so the band covers x 97 to 104.
    const int inset = (frame.width() - kHitTestWidth) / 2;
    return {frame.x() + inset, frame.y(), kHitTestWidth, frame.height()};
}

void ColumnDividerView::setFrame(const QRect& frame) {
    m_frame = frame;
    setGeometry(hitBand(frame));
}

bool ColumnDividerView::hitTest(const QPoint& pointInParent) const {
    return hitBand(m_frame).contains(pointInParent);
}

void ColumnDividerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_isDragging = true;
    // Scene coordinates stay steady even if the divider is moved under the pointer during the
    // drag.
    m_dragStartX = event->scenePosition().x();
    m_dragStartWidth = m_columnWidth;
}

void ColumnDividerView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_isDragging) {
        return;
    }
    // Measured from the press, so no rounding builds up: a start of 120 moved by 100 gives 200.
    const double width =
        std::clamp(m_dragStartWidth + (event->scenePosition().x() - m_dragStartX), kMinWidth, kMaxWidth);
    if (width == m_columnWidth) {
        return;
    }
    m_columnWidth = width;
    if (onWidthChanged) {
        onWidthChanged(width);
    }
}

void ColumnDividerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_isDragging = false;
    }
}
