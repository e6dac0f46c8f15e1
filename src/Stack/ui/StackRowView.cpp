#include "Stack/ui/StackRowView.h"

#include "Track/ui/TrackLineStyle.h"
#include "Utilities/AppColors.h"
#include "Utilities/ui/TrackRowStyling.h"

#include <QMouseEvent>
#include <QPainter>

StackRowView::StackRowView(const QUuid& rowId, const QString& rowName, QWidget* parent)
    : QWidget(parent)
    , m_rowId(rowId)
    , m_rowName(rowName)
    , m_clipContainer(new QWidget(this))
    , m_separator(TrackLineStyle::createRowAreaSeparator(this)) {
    setFixedHeight(kRowHeight);
    m_separator->raise(); // drawn over the clip container
}

void StackRowView::setRowColor(const std::optional<QColor>& color) {
    m_rowColor = color;
    update();
}

void StackRowView::setRowSelected(bool selected) {
    m_isRowSelected = selected;
    update();
}

QColor StackRowView::fillColor() const {
    if (!m_rowColor) {
        return AppColors::surface();
    }
    return TrackRowStyling::rowFill(*m_rowColor, m_isRowSelected);
}

QSize StackRowView::sizeHint() const {
    return {0, kRowHeight};
}

void StackRowView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), fillColor());
}

void StackRowView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_clipContainer->setGeometry(rect());
    m_separator->setGeometry(0, height() - 1, width(), 1);
}

QPointF StackRowView::windowPoint(const QMouseEvent* event) const {
    return mapTo(window(), event->position());
}

void StackRowView::mousePressEvent(QMouseEvent* event) {
    const QPoint inContainer = m_clipContainer->mapFrom(this, event->position().toPoint());
    if (m_clipContainer->childAt(inContainer)) {
        event->ignore(); // a clip view's press, not the row's
        return;
    }
    if (event->modifiers().testFlag(Qt::ShiftModifier)) {
        m_rectSelecting = true;
        if (onRectSelectionStarted) {
            onRectSelectionStarted(windowPoint(event));
        }
    } else if (onEmptySpaceClicked) {
        onEmptySpaceClicked();
    }
}

void StackRowView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_rectSelecting) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (onRectSelectionDragged) {
        onRectSelectionDragged(windowPoint(event));
    }
}

void StackRowView::mouseReleaseEvent(QMouseEvent* event) {
    if (!m_rectSelecting) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_rectSelecting = false;
    if (onRectSelectionEnded) {
        onRectSelectionEnded(windowPoint(event));
    }
}
