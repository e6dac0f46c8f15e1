#include "Stack/ui/FlippedFrozenColumn.h"

#include "Utilities/AppColors.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

FlippedFrozenColumn::FlippedFrozenColumn(QWidget* parent)
    : QWidget(parent)
    , m_sheet(new QWidget(this)) {
    // The column reads the mouse itself: the sheet and the labels on it pass presses on, except a
    // label while it is being renamed.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FlippedFrozenColumn::setBoundsOriginY(int y) {
    m_boundsOriginY = y;
    layoutSheet();
}

void FlippedFrozenColumn::setContentHeight(int height) {
    m_contentHeight = height;
    layoutSheet();
}

void FlippedFrozenColumn::layoutSheet() {
    m_sheet->setGeometry(0, -m_boundsOriginY, width(), std::max(m_contentHeight, height() + m_boundsOriginY));
}

void FlippedFrozenColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSheet();
}

void FlippedFrozenColumn::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), AppColors::chrome());
}

QPointF FlippedFrozenColumn::toSheet(QPointF columnPoint) const {
    return columnPoint + QPointF(0, m_boundsOriginY);
}

void FlippedFrozenColumn::mousePressEvent(QMouseEvent* event) {
    const QPointF point = toSheet(event->position());
    if (event->button() != Qt::LeftButton) {
        if (m_isDragging) {
            cancelDrag(); // another button abandons a label drag
            return;
        }
        if (event->button() == Qt::RightButton && onRightClicked) {
            onRightClicked(point);
        }
        return;
    }
    m_mouseDownPoint = point;
    m_isPressed = true;
    m_isDragging = false;
    m_pressWasDoubleClick = false;
}

void FlippedFrozenColumn::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    const QPointF point = toSheet(event->position());
    m_mouseDownPoint = point;
    m_isPressed = true;
    m_isDragging = false;
    m_pressWasDoubleClick = true;
    if (onDoubleClicked) {
        onDoubleClicked(point);
    }
}

void FlippedFrozenColumn::mouseMoveEvent(QMouseEvent* event) {
    if (!m_isPressed || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPointF point = toSheet(event->position());
    if (!m_isDragging) {
        const QPointF delta = point - m_mouseDownPoint;
        if (std::hypot(delta.x(), delta.y()) <= dragThreshold) {
            return;
        }
        m_isDragging = true;
        if (onDragStarted) {
            onDragStarted(m_mouseDownPoint);
        }
    }
    if (m_isDragging && onDragMoved) {
        onDragMoved(point);
    }
}

void FlippedFrozenColumn::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_isPressed) {
        return;
    }
    const bool wasDragging = m_isDragging;
    const bool wasDoubleClick = m_pressWasDoubleClick;
    m_isPressed = false;
    m_isDragging = false;
    m_pressWasDoubleClick = false;
    if (wasDragging) {
        if (onDragEnded) {
            onDragEnded(toSheet(event->position()));
        }
        return;
    }
    if (!wasDoubleClick && onClicked) {
        onClicked(m_mouseDownPoint, event->modifiers());
    }
}

void FlippedFrozenColumn::wheelEvent(QWheelEvent* event) {
    if (forwardScrollTarget) {
        QApplication::sendEvent(forwardScrollTarget->viewport(), event);
        return;
    }
    QWidget::wheelEvent(event);
}

void FlippedFrozenColumn::cancelDrag() {
    m_isPressed = false;
    if (!m_isDragging) {
        return;
    }
    m_isDragging = false;
    if (onDragCancelled) {
        onDragCancelled();
    }
}

void FlippedFrozenColumn::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        cancelDrag();
    } else if (event->type() == QEvent::ParentChange) {
        cancelDrag();
    }
}

void FlippedFrozenColumn::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cancelDrag();
}
