#include "Track/ui/FrozenTagColumnView.h"

#include "Track/ui/TrackLineStyle.h"
#include "Utilities/AppColors.h"
#include "Utilities/ColorShades.h"
#include "Utilities/ui/TrackRowStyling.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <cmath>

FrozenTagColumnView::FrozenTagColumnView(QWidget* parent)
    : QWidget(parent)
    , m_sheet(new QWidget(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FrozenTagColumnView::setVerticalOffset(int y) {
    m_offset = y;
    m_sheet->move(0, -y);
}

void FrozenTagColumnView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_sheet->resize(width(), std::max(m_sheet->height(), height()));
}

void FrozenTagColumnView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), AppColors::chrome());
}

std::optional<int> FrozenTagColumnView::rowAt(QPointF point) const {
    const QPointF onSheet = point - QPointF(m_sheet->pos());
    for (QObject* child : m_sheet->children()) {
        auto* label = dynamic_cast<TrackRowLabel*>(child);
        if (label && label->isVisible() && QRectF(label->geometry()).contains(onSheet)) {
            return label->rowIndex;
        }
    }
    return std::nullopt;
}

void FrozenTagColumnView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        if (m_isDragging) {
            cancelDrag(); // another button ends a label drag without a move
            return;
        }
        if (event->button() == Qt::RightButton) {
            if (const auto row = rowAt(event->position()); row && onLabelRightClicked) {
                onLabelRightClicked(*row, event->globalPosition().toPoint());
            }
        }
        return;
    }
    m_pressPoint = event->position();
    m_isDragging = false;
}

void FrozenTagColumnView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressPoint) {
        return;
    }
    const QPointF point = event->position();
    if (m_isDragging) {
        if (onDragMoved) {
            onDragMoved(point);
        }
        return;
    }
    const QPointF delta = point - *m_pressPoint;
    if (std::hypot(delta.x(), delta.y()) > dragThreshold) {
        m_isDragging = true;
        if (onDragStarted) {
            onDragStarted(*m_pressPoint);
        }
        if (onDragMoved) {
            onDragMoved(point);
        }
    }
}

void FrozenTagColumnView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_pressPoint) {
        return;
    }
    const bool wasDragging = m_isDragging;
    m_isDragging = false;
    m_pressPoint.reset();
    if (wasDragging) {
        if (onDragEnded) {
            onDragEnded(event->position());
        }
        return;
    }
    if (const auto row = rowAt(event->position()); row && onLabelClicked) {
        onLabelClicked(*row, event->modifiers());
    }
}

void FrozenTagColumnView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto row = rowAt(event->position()); row && onLabelDoubleClicked) {
            onLabelDoubleClicked(*row);
        }
    }
}

void FrozenTagColumnView::wheelEvent(QWheelEvent* event) {
    if (forwardScrollTarget) {
        QApplication::sendEvent(forwardScrollTarget, event);
        return;
    }
    QWidget::wheelEvent(event);
}

void FrozenTagColumnView::cancelDrag() {
    if (!m_isDragging) {
        m_pressPoint.reset();
        return;
    }
    m_isDragging = false;
    m_pressPoint.reset();
    if (onDragCancelled) {
        onDragCancelled();
    }
}

void FrozenTagColumnView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) {
        cancelDrag();
    }
}

void FrozenTagColumnView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    cancelDrag();
}

TrackRowLabel::TrackRowLabel(const CustomTagButton& button, QWidget* parent)
    : QLabel(parent)
    , m_button(button) {
    setTextFormat(Qt::PlainText); // row names come from files and users
    QFont f = font();
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    setFont(f);
    setText(button.label);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents); // the column reads the mouse
}

void TrackRowLabel::applyStyling(const CustomTagButton& button, bool isSelected) {
    m_button = button;
    m_fill = TrackRowStyling::rowFill(button.color.toColor(), isSelected);
    m_text = ColorShades::readableTextColor(m_fill, button.buttonStyle.textColor.toColor());
    update();
}

void TrackRowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_fill);
    painter.fillRect(QRect(0, height() - 1, width(), 1), TrackLineStyle::rowAreaSeparatorColor());
    painter.setFont(font());
    painter.setPen(m_text);
    const QRect textRect = rect().adjusted(8, 0, -8, -1);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}
