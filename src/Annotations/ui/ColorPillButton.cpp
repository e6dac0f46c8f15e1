#include "Annotations/ui/ColorPillButton.h"

#include "Utilities/SystemColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

QFont pillFont() {
    QFont font;
    font.setPixelSize(11);
    return font;
}

QColor white(double alpha) {
    QColor color(Qt::white);
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

ColorPillButton::ColorPillButton(QWidget* parent)
    : QAbstractButton(parent) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ColorPillButton::setDotColor(const QColor& color) {
    m_dotColor = color;
    update();
}

void ColorPillButton::setPillText(const QString& text) {
    m_pillText = text;
    updateGeometry();
    update();
}

bool ColorPillButton::showsNoColor() const {
    return !m_dotColor.isValid() || m_dotColor.toRgb().alphaF() < 0.05f;
}

QSize ColorPillButton::sizeHint() const {
    const int content = m_pillText.isEmpty()
                            ? kChevronWidth
                            : int(std::ceil(QFontMetricsF(pillFont()).horizontalAdvance(m_pillText)));
    return {2 * kHorizontalPadding + kDotDiameter + kGap + content, kPillHeight};
}

void ColorPillButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();

    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(white(0.14), 1.0));
    painter.setBrush(white(enabled ? 0.09 : 0.04));
    painter.drawRoundedRect(pill, 6, 6);

    const QRectF dot(kHorizontalPadding, (height() - kDotDiameter) / 2.0, kDotDiameter, kDotDiameter);
    if (!showsNoColor()) {
        painter.setPen(QPen(white(0.3), 1.0));
        painter.setBrush(m_dotColor);
        painter.drawEllipse(dot);
    } else {
        painter.setPen(QPen(SystemColors::tertiaryLabel(), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(dot);
        painter.drawLine(QPointF(dot.left() + 2, dot.bottom() - 2), QPointF(dot.right() - 2, dot.top() + 2));
    }

    const double middle = height() / 2.0;
    if (m_pillText.isEmpty()) {
        // A chevron pointing down (y grows downwards here).
        const double centre = width() - kHorizontalPadding - kChevronWidth / 2.0;
        QPainterPath chevron;
        chevron.moveTo(centre - kChevronWidth / 2.0, middle - 1.5);
        chevron.lineTo(centre, middle + 1.75);
        chevron.lineTo(centre + kChevronWidth / 2.0, middle - 1.5);
        QPen pen(enabled ? SystemColors::secondaryLabel() : SystemColors::tertiaryLabel(), 1.3);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(chevron);
    } else {
        painter.setFont(pillFont());
        painter.setPen(enabled ? SystemColors::label() : SystemColors::tertiaryLabel());
        const QRectF textRect(kHorizontalPadding + kDotDiameter + kGap, 0, width(), height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_pillText);
    }
}
