/*
 * Draws a push button as bare text and changes its tint on hover. Two tints are kept: the resting
 * one, set by the owner, and the shown one, which paintEvent reads. Entering changes only the
 * shown tint, and leaving copies the resting one back.
 */
#include "Controls/ui/LinkButton.h"

#include "Utilities/SystemColors.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

// Moves each channel the given part of its way to 1: at 0.45, 0.2 becomes 0.2 + 0.8 * 0.45 = 0.56.
// Alpha is mixed too, so a translucent tint also grows more opaque.
QColor blendedTowardWhite(const QColor& color, double fraction) {
    const QColor rgb = color.toRgb();
    const auto mix = [fraction](float c) { return static_cast<float>(c + (1.0 - c) * fraction); };
    return QColor::fromRgbF(mix(rgb.redF()), mix(rgb.greenF()), mix(rgb.blueF()), mix(rgb.alphaF()));
}

} // namespace

LinkButton::LinkButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent) {
    setFlat(true);
    setAttribute(Qt::WA_Hover);
    QFont titleFont = font();
    titleFont.setPixelSize(13);
    titleFont.setWeight(QFont::Medium);
    setFont(titleFont);
    setContentTintColor(SystemColors::color(SystemColors::Name::link));
    setShowsLinkCursor(true);
}

void LinkButton::setContentTintColor(const std::optional<QColor>& tint) {
    m_tint = tint;
    m_restingTint = tint;
    update();
}

void LinkButton::setShowsLinkCursor(bool shows) {
    m_showsLinkCursor = shows;
    setCursor(shows ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + 2};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_tint.value_or(SystemColors::label()));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void LinkButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    // Without a resting tint the text keeps the label colour, even when hoverTint is set.
    if (!m_restingTint) {
        return;
    }
    // Hover changes the shown tint only; the resting tint stays what the owner set.
    m_tint = hoverTint ? *hoverTint : blendedTowardWhite(*m_restingTint, 0.45);
    update();
}

void LinkButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    m_tint = m_restingTint;
    update();
}
