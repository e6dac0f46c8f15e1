#include "Controls/ui/FocusableButton.h"

#include "Utilities/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

FocusableButton::FocusableButton(QWidget* parent)
    : QPushButton(parent) {
    // Qt never gives focus to a disabled or hidden widget, so "enabled and visible" comes free.
    setFocusPolicy(Qt::StrongFocus);
}

void FocusableButton::setCornerRadius(double radius) {
    m_cornerRadius = radius;
    update();
}

void FocusableButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!hasFocus()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = SystemColors::accent();
    ring.setAlphaF(0.8f);
    painter.setPen(QPen(ring, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), m_cornerRadius, m_cornerRadius);
}
