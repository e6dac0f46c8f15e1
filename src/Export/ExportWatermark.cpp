/*
 * Paints the logo and its text into a transparent image and works out where that image sits in the
 * frame. positionedImage takes the logo height and the margin from the frame's shorter side;
 * buildMarkImage derives the other lengths from that height, then draws the logo, the blurred
 * shadow and the text, in that order. The mark is painted anew on each call.
 */
#include "Export/ExportWatermark.h"

#include "Platform/UserDefaults.h"
#include "Stack/GaussianBlur.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>

// Outside any namespace, as Q_INIT_RESOURCE requires: the logo lives in the static core library,
// whose resource initializer the linker would otherwise drop.
static void registerExportResources() {
    // The initializer of a local static runs once, even when several threads arrive together, so
    // each painting can call this first.
    static const bool registered = [] {
        Q_INIT_RESOURCE(exportresources);
        return true;
    }();
    (void)registered;
}

namespace {

constexpr double kMarkLogoShare = 0.06;    // of the frame's shorter side
constexpr double kMarkMarginShare = 0.035; // of the frame's shorter side
constexpr double kMarkPadding = 0.22;      // of the logo height, around logo and text
constexpr double kMarkTextSize = 0.42;     // of the logo height
constexpr double kMarkGap = 0.26;          // of the logo height, between logo and text
constexpr double kMarkShadowBlur = 0.12;   // of the logo height
constexpr double kMarkShadowOffset = 0.03; // of the logo height, downward
constexpr double kMarkOpacity = 0.88;
constexpr double kMarkShadowAlpha = 0.55;

const QString kMarkLogoResource = QStringLiteral(":/export/Zentu_logo.svg");

QFont watermarkFont(double pixelSize) {
    QFont font(QStringLiteral("Avenir Next"));
    font.setWeight(QFont::Medium);
    // A pixel size must be a positive whole number, so tiny marks are held at 1. For a shorter
    // side of 1080 the logo height is 64.8, and 64.8 × 0.42 = 27.216 gives 27.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    // QFont accepts a family that is not installed; QFontInfo tells which one was really matched.
    if (QFontInfo(font).family() != QStringLiteral("Avenir Next")) {
        QFont fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        fallback.setWeight(QFont::Medium);
        fallback.setPixelSize(font.pixelSize());
        return fallback;
    }
    return font;
}

} // namespace

const QString& ExportWatermark::settingKey() {
    static const QString key = QStringLiteral("zentu.watermark.enabled");
    return key;
}

const QString& ExportWatermark::domainText() {
    static const QString text = QStringLiteral("zentu.tv");
    return text;
}

bool ExportWatermark::markEnabled() {
    const QVariant value = Platform::UserDefaults::standard().object(settingKey());
    // The type is tested before converting, because toBool() would also turn a stored number 0
    // into false.
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

std::optional<ExportWatermark::Positioned> ExportWatermark::positionedImage(QSizeF renderSize) const {
    const double width = renderSize.width();
    const double height = renderSize.height();
    // The negated comparisons also turn away NaN, which a plain "<= 0" would let through.
    if (!(width > 0) || !(height > 0))
        return std::nullopt;
    const double shorter = std::min(width, height);
    std::optional<QImage> image = buildMarkImage(kMarkLogoShare * shorter, showText);
    if (!image)
        return std::nullopt;
    const double margin = kMarkMarginShare * shorter;
    // x counts back from the right edge, while y is just the margin, as the origin is at the
    // bottom. In a 1920 × 1080 frame the margin is 37.8, so a mark 200 pixels wide starts at x =
    // 1682.2. This must come before the image is moved out below.
    const QRectF rect(width - image->width() - margin, margin, image->width(), image->height());
    return Positioned{std::move(*image), rect};
}

std::optional<QImage> ExportWatermark::buildMarkImage(double logoHeight, bool showText) {
    const double h = logoHeight;
    if (!(h > 0))
        return std::nullopt;
    registerExportResources();
    QSvgRenderer logo(kMarkLogoResource);
    if (!logo.isValid())
        return std::nullopt;
    const QSizeF logoSize = logo.defaultSize();
    // Keeps the logo's proportions; one that reports no height is drawn square.
    const double logoWidth = logoSize.height() > 0 ? h * logoSize.width() / logoSize.height() : h;
    const double pad = kMarkPadding * h;

    QFont font;
    double textWidth = 0;
    double textHeight = 0;
    if (showText) {
        font = watermarkFont(kMarkTextSize * h);
        const QFontMetricsF metrics(font);
        textWidth = metrics.horizontalAdvance(domainText());
        textHeight = metrics.height();
    }
    const double contentHeight = std::max(textHeight, h);
    const double textAdvance = showText ? kMarkGap * h + std::ceil(textWidth) : 0;
    // Rounded up so that the far edge is not cut off: a square logo 64.8 high without text needs 2
    // × 14.256 + 64.8 = 93.312, so 94 pixels.
    const int bitmapWidth = static_cast<int>(std::ceil(2 * pad + logoWidth + textAdvance));
    const int bitmapHeight = static_cast<int>(std::ceil(2 * pad + contentHeight));
    QImage image(bitmapWidth, bitmapHeight, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);

    // Laid out with the origin at the bottom-left, as the mark is placed; Qt's y grows downward.
    const auto top = [&](double bottomUpY, double itemHeight) {
        // In a bitmap 94 high, an item 64.8 high standing 14.256 above the bottom starts at y =
        // 14.944.
        return bitmapHeight - bottomUpY - itemHeight;
    };
    {
        // The block ends this painter before the text's painter opens on the same image, which
        // takes one painter at a time.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(kMarkOpacity);
        logo.render(&painter, QRectF(pad, top(pad + (contentHeight - h) / 2, h), logoWidth, h));
    }
    if (showText) {
        const QFontMetricsF metrics(font);
        // drawText wants the baseline, so the ascent is added to the top of the text's box.
        const QPointF baseline(pad + logoWidth + kMarkGap * h,
                               top(pad + (contentHeight - textHeight) / 2, textHeight) + metrics.ascent());
        // The shadow has a layer of its own, since blurring the image itself would soften the logo
        // already in it. The equal size lets it go back at 0, 0.
        QImage shadow(image.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter painter(&shadow);
            painter.setRenderHint(QPainter::TextAntialiasing);
            painter.setFont(font);
            painter.setPen(QColor::fromRgbF(0, 0, 0, kMarkShadowAlpha));
            painter.drawText(baseline + QPointF(0, kMarkShadowOffset * h), domainText());
        }
        // The shadow's blur radius, as a Gaussian's standard deviation (half the radius).
        shadow = GaussianBlur::blurred(shadow, kMarkShadowBlur * h / 2);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.drawImage(0, 0, shadow);
        painter.setFont(font);
        // The logo's painter opacity does not carry over to this painter, so the pen holds it.
        painter.setPen(QColor::fromRgbF(1, 1, 1, kMarkOpacity));
        painter.drawText(baseline, domainText());
    }
    return image;
}
