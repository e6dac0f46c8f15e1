#include "Stack/ui/StackClipDragGhost.h"

#include <QPainter>

namespace {
constexpr double dragGhostCornerRadius = 4;
} // namespace

StackClipDragGhost::StackClipDragGhost(Kind kind, const QColor& clipColor, QWidget* parent)
    : QWidget(parent)
    , m_kind(kind)
    , m_clipColor(clipColor) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

double StackClipDragGhost::alphaValue() const {
    return m_kind == Kind::primary ? 0.85 : 0.7;
}

void StackClipDragGhost::paintEvent(QPaintEvent*) {
    const bool primary = m_kind == Kind::primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(alphaValue());
    const double borderWidth = primary ? 1.5 : 1.0;
    const QRectF box =
        QRectF(rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2, -borderWidth / 2);
    if (primary) {
        // The shadow falls two points down, inside the ghost's own bounds.
        QColor shadow(Qt::black);
        shadow.setAlphaF(0.4f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(shadow);
        painter.drawRoundedRect(box.translated(0, 2), dragGhostCornerRadius, dragGhostCornerRadius);
    }
    QColor fill = m_clipColor;
    fill.setAlphaF(primary ? 0.6f : 0.5f);
    QColor border(Qt::white);
    border.setAlphaF(primary ? 0.8f : 0.6f);
    painter.setBrush(fill);
    painter.setPen(QPen(border, borderWidth));
    painter.drawRoundedRect(box, dragGhostCornerRadius, dragGhostCornerRadius);
}
