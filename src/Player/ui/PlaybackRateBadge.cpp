/*
 * Draws the playback speed as a small clickable plate. The owner calls showRate as often as it
 * likes; the text it stores there decides the width, and an empty text goes with a hidden badge.
 */
#include "Player/ui/PlaybackRateBadge.h"

#include "Utilities/ColorShades.h"
#include "Utilities/SystemColors.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

PlaybackRateBadge::PlaybackRateBadge(QWidget* parent)
    : QAbstractButton(parent) {
    QFont badgeFont = font();
    badgeFont.setPixelSize(11);
    badgeFont.setWeight(QFont::DemiBold);
    setFont(badgeFont);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Playback speed (click, or right-click the play button, to change it)"));
    hide();
}

QString PlaybackRateBadge::textFor(float rate) {
    // Three significant digits without trailing zeros: 2.0 gives "2×" and 0.3333 gives "0.333×".
    return QString::number(double(rate), 'g', 3) + QChar(0x00D7);
}

void PlaybackRateBadge::showRate(float rate) {
    // A rate within 0.001 of 1 counts as normal, so 1.0005 hides the badge; the negated comparison
    // covers zero and negative rates.
    const bool normal = !std::isfinite(rate) || !(rate > 0) || std::abs(rate - 1.0f) < 1e-3f;
    const QString shown = normal ? QString() : textFor(rate);
    // The panel calls this on every periodic update, so layout and repaint are requested only for
    // a new text.
    if (shown != text()) {
        setText(shown);
        updateGeometry();
        update();
    }
    setVisible(!normal);
}

QColor PlaybackRateBadge::plateColor() const {
    return SystemColors::orange();
}

QColor PlaybackRateBadge::textColor() const {
    return ColorShades::readableTextColor(plateColor(), Qt::black);
}

QSize PlaybackRateBadge::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 10, 16};
}

void PlaybackRateBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(plateColor());
    // Keeps the plate 16 high and centred when the layout gives more: at height 24, 4 are cut off
    // above and below.
    const QRectF plate = QRectF(rect()).adjusted(0.5, (height() - 16) / 2.0, -0.5, -(height() - 16) / 2.0);
    painter.drawRoundedRect(plate, 4, 4);
    painter.setPen(textColor());
    painter.drawText(plate, Qt::AlignCenter, text());
}
