#include "Controls/ui/PrimaryButton.h"

#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"
#include "Utilities/ui/ZentuBrand.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

PrimaryButton::PrimaryButton(const QString& title, QWidget* parent)
    : QPushButton(title, parent) {
    setFlat(true);
    QFont titleFont = font();
    titleFont.setPixelSize(14);
    titleFont.setWeight(QFont::DemiBold);
    setFont(titleFont);
    setCursor(Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    // Return (and the keypad's Enter) anywhere in the window presses the button.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isEnabled() && isVisible()) {
                click();
            }
        });
    }
}

QColor PrimaryButton::restColor() const {
    if (!isEnabled()) {
        return SystemColors::withAlpha(ZentuBrand::accent(), 0.4);
    }
    return m_isHovering ? SystemColors::withAlpha(ZentuBrand::accent(), 1.0)
                        : SystemColors::withAlpha(ZentuBrand::accent(), 0.9);
}

QColor PrimaryButton::backgroundColor() const {
    if (isEnabled() && isDown()) {
        return ColorShades::darkerShade(ZentuBrand::accent());
    }
    return restColor();
}

void PrimaryButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(shape, backgroundColor());
    painter.setPen(Qt::white);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

void PrimaryButton::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    m_isHovering = true;
    update();
}

void PrimaryButton::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    m_isHovering = false;
    update();
}

void PrimaryButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        update();
    }
}
