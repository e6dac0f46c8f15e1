#include "Stack/ui/StackBackdropClipView.h"

#include "Utilities/AppColors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

StackBackdropClipView::StackBackdropClipView(QWidget* parent)
    : QScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(false);
    viewport()->setAutoFillBackground(false);
}

QColor StackBackdropClipView::stripeLineColor() {
    return QColor::fromRgbF(0.28f, 0.28f, 0.28f, 1.0f);
}

void StackBackdropClipView::paintEvent(QPaintEvent* event) {
    // The viewport's paint events arrive here; paint on the viewport.
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    painter.fillRect(dirty, AppColors::surface());
    if (!stripesProvider || !widget()) {
        return;
    }
    const QPoint documentOrigin = widget()->pos();
    const int viewportWidth = viewport()->width();
    for (const auto& [rect, color] : stripesProvider()) {
        const QRect band(0, rect.top() + documentOrigin.y(), viewportWidth, rect.height());
        if (!band.intersects(dirty)) {
            continue;
        }
        painter.fillRect(band, color);
        painter.fillRect(QRect(band.left(), band.bottom(), band.width(), 1), stripeLineColor());
    }
}
