/*
 * Paints a symbol button whose look follows a hover flag. Enter and leave events flip the flag,
 * and showing the button clears it; paintEvent reads it directly and through currentAlpha.
 */
#include "Player/ui/HoverButton.h"

#include "Controls/ui/SymbolImage.h"
#include "Utilities/SystemColors.h"

#include <QPainter>

HoverButton::HoverButton(const QString& symbolName, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbolName(symbolName) {
    setFixedSize(kButtonSize, kButtonSize);
    // A click leaves the keyboard focus with the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, true);
}

void HoverButton::setSymbolName(const QString& name) {
    m_symbolName = name;
    update();
}

void HoverButton::setTint(std::optional<QColor> tint) {
    m_tint = tint;
    update();
}

void HoverButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter's opacity multiplies the plate's alpha, but the plate is drawn only while
    // hovered, at opacity 1, so it keeps its 0.08.
    painter.setOpacity(currentAlpha());
    if (m_isHovered) {
        QColor plate = SystemColors::label();
        plate.setAlphaF(0.08);
        painter.setPen(Qt::NoPen);
        painter.setBrush(plate);
        painter.drawRoundedRect(QRectF(rect()), 3, 3);
    }
    const QRectF symbol((width() - kSymbolSize) / 2.0, (height() - kSymbolSize) / 2.0, kSymbolSize,
                        kSymbolSize);
    SymbolImage::paint(painter, m_symbolName, symbol, m_tint.value_or(SystemColors::label()));
}

void HoverButton::enterEvent(QEnterEvent* event) {
    m_isHovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event) {
    m_isHovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void HoverButton::showEvent(QShowEvent* event) {
    // A button that moves into a window starts at rest, whatever it last showed.
    m_isHovered = false;
    QAbstractButton::showEvent(event);
}

bool HoverButton::hitButton(const QPoint& pos) const {
    // The 32-pixel square has its centre at 15 and the 22-pixel button at 10, so it shifts by -5
    // and spans -5 to 26.
    const QRect square(QPoint(0, 0), expandedHitAreaSize);
    return square.translated(rect().center() - square.center()).contains(pos);
}
