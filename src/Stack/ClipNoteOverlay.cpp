#include "Stack/ClipNoteOverlay.h"
#include "Utilities/SystemColors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using SystemColors::withAlpha;

// Larger bands than this are not drawn (and would not fit an int size).
constexpr double kMaxBandPixels = 1 << 16;

const QColor& bandFill() {
    static const QColor color = QColor::fromRgbF(0.16f, 0.16f, 0.16f, 0.92f);
    return color;
}
const QColor& brandRed() {
    static const QColor color = QColor::fromRgbF(0.72f, 0.16f, 0.23f, 1.0f);
    return color;
}
const QColor& noteWhite() {
    static const QColor color = QColor::fromRgbF(0.96f, 0.96f, 0.96f, 1.0f);
    return color;
}
const QColor& rowGrey() {
    static const QColor color = QColor::fromRgbF(0.56f, 0.56f, 0.56f, 1.0f);
    return color;
}

// The system font at a size in pixels (fractions are rounded; at least one pixel).
QFont systemFont(double pixels, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, int(std::lround(pixels))));
    font.setWeight(weight);
    return font;
}

double widthOf(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

} // namespace

QStringList ClipNoteOverlay::wrap(const QString& text, const QFont& font, double maxWidth, int maxLines) {
    if (widthOf(text, font) <= maxWidth) {
        return {text};
    }
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    QStringList lines;
    QString current;
    for (const QString& word : words) {
        const QString candidate = current.isEmpty() ? word : current + u' ' + word;
        if (current.isEmpty() || widthOf(candidate, font) <= maxWidth) {
            current = candidate;
            continue;
        }
        lines << current;
        current = word;
        if (lines.size() >= maxLines) {
            current.clear();
            break;
        }
    }
    if (lines.size() < maxLines && !current.isEmpty()) {
        lines << current;
    }
    if (!lines.isEmpty() && lines.size() == maxLines && lines.join(u' ').size() < text.size()) {
        const QString ellipsis = QStringLiteral("…");
        QString& last = lines.last();
        while (widthOf(last + ellipsis, font) > maxWidth && last.contains(u' ')) {
            last.truncate(last.lastIndexOf(u' '));
        }
        last += ellipsis;
    }
    if (lines.isEmpty()) {
        return {text};
    }
    return lines;
}

std::optional<QImage> ClipNoteOverlay::buildBand(const ClipNote& note, QSizeF canvasSize) {
    const double width = canvasSize.width();
    const double height = canvasSize.height();
    if (!(width > 0) || !(height > 0) || !(width < kMaxBandPixels) || !std::isfinite(height)) {
        return std::nullopt;
    }
    const double m = std::min(width, height);
    const double u = 0.038 * m;
    const QFont noteFont = systemFont(u, QFont::Normal);
    const QFont numberFont = systemFont(1.02 * u, QFont::DemiBold);
    const QFont rowFont = systemFont(0.78 * u, QFont::Medium);

    const QString text = note.text.trimmed();
    const QString rowText = note.rowName.toUpper();
    const double rowWidth = rowText.isEmpty() ? 0 : widthOf(rowText, rowFont);
    const double margin = 0.035 * m;
    const double gap = 1.1 * u;

    const std::optional<QString> numberText =
        note.number ? std::optional<QString>(QString::number(*note.number)) : std::nullopt;
    const double numberWidth = numberText ? widthOf(*numberText, numberFont) : 0;
    const double badgeWidth = std::max(0.85 * u + numberWidth, 1.85 * u);
    const double badgeHeight = 1.85 * u;
    const double dividerX = margin + badgeWidth + gap;
    const double textX = numberText ? margin + badgeWidth + 2 * gap : margin;
    const double available = std::max(width - margin - rowWidth - 1.4 * gap - textX, 4 * u);

    const QStringList lines = wrap(text, noteFont, available, 2);
    const int lineCount = int(lines.size());
    const double noteCap = QFontMetricsF(noteFont).capHeight();
    const double blockHeight = noteCap + 1.25 * u * (lineCount - 1);
    const double bandHeight = std::max(blockHeight + 1.7 * u, 2.9 * u);

    const int bitmapWidth = int(std::ceil(width));
    const int bitmapHeight = int(std::ceil(bandHeight));
    if (bitmapWidth <= 0 || bitmapHeight <= 0 || bandHeight >= kMaxBandPixels) {
        return std::nullopt;
    }
    QImage band(bitmapWidth, bitmapHeight, QImage::Format_ARGB32_Premultiplied);
    if (band.isNull()) {
        return std::nullopt;
    }
    const double BW = bitmapWidth;
    const double BH = bitmapHeight;
    band.fill(bandFill());

    // The layout is worked out with y growing upwards from the bottom edge; `up` turns such a
    // height into the painter's y, which grows downwards from the top.
    const auto up = [BH](double y) { return BH - y; };
    QPainter painter(&band);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const double accent = std::max(0.0028 * m, 1.0);
    painter.fillRect(QRectF(0, 0, BW, accent), withAlpha(brandRed(), 0.85));

    const double firstBaseline = (BH - blockHeight) / 2 + 1.25 * u * (lineCount - 1);
    painter.setFont(noteFont);
    painter.setPen(noteWhite());
    for (int index = 0; index < lineCount; ++index) {
        painter.drawText(QPointF(textX, up(firstBaseline - 1.25 * u * index)), lines[index]);
    }

    if (numberText) {
        const QRectF badge(margin, BH / 2 - badgeHeight / 2, badgeWidth, badgeHeight);
        painter.setPen(QPen(withAlpha(brandRed(), 0.9), std::max(0.0022 * m, 1.0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(badge, 0.32 * u, 0.32 * u);
        const double numberBaseline =
            lineCount == 1 ? firstBaseline : BH / 2 - QFontMetricsF(numberFont).capHeight() / 2;
        painter.setFont(numberFont);
        painter.setPen(brandRed());
        painter.drawText(QPointF(badge.center().x() - numberWidth / 2, up(numberBaseline)), *numberText);
        painter.fillRect(QRectF(dividerX, BH / 2 - 0.62 * u, std::max(0.0014 * m, 1.0), 1.24 * u),
                         QColor::fromRgbF(1, 1, 1, 0.18f));
    }

    if (!rowText.isEmpty()) {
        const double rowBaseline =
            lineCount == 1 ? firstBaseline : BH / 2 - QFontMetricsF(rowFont).capHeight() / 2;
        painter.setFont(rowFont);
        painter.setPen(rowGrey());
        painter.drawText(QPointF(BW - margin - rowWidth, up(rowBaseline)), rowText);
    }
    painter.end();
    return band;
}

std::optional<ClipNoteOverlay::Placed> ClipNoteOverlay::image(const ClipNote& note, QSizeF canvasSize,
                                                              double scale) {
    const double s = std::isfinite(scale) ? std::max(scale, 1.0) : 1.0;
    const QSizeF pixels(s * canvasSize.width(), s * canvasSize.height());
    if (!(pixels.width() > 0) || !(pixels.height() > 0) || note.isEmpty()) {
        return std::nullopt;
    }
    std::optional<QImage> band = buildBand(note, pixels);
    if (!band) {
        return std::nullopt;
    }
    band->setDevicePixelRatio(s);
    const QSizeF points(band->width() / s, band->height() / s);
    return Placed{*band, QRectF(QPointF(0, canvasSize.height() - points.height()), points)};
}
