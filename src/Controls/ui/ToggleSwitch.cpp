/*
 * Paints a checkable button as a pill with a knob, taking state from QAbstractButton, which also
 * does the toggling; all measures follow from the widget's current rectangle.
 */
#include "Controls/ui/ToggleSwitch.h"

#include "Utilities/SystemColors.h"

#include <QPainter>

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent) {
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize ToggleSwitch::sizeHint() const {
    return {38, 22};
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted 38 × 22 the track is 36 × 20 from (1, 1), the radius 10 and the knob 16 wide;
    // the knob's left edge is at 1 + 2 = 3 when off and 37 - 2 - 16 = 19 when on.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor fill = isChecked() ? SystemColors::accent() : QColor(255, 255, 255, 46);
    if (!isEnabled()) {
        fill.setAlphaF(fill.alphaF() * 0.5);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(255, 255, 255, isEnabled() ? 255 : 140));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(SystemColors::accent(), 2));
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), radius, radius);
    }
}
