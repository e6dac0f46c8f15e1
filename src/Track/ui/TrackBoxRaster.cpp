#include "Track/ui/TrackBoxRaster.h"

#include "Track/TrackBoxLayout.h"
#include "Track/ui/InstanceBoxView.h"

#include <QCache>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

int g_boxImagesMade = 0;

// Device pixel ratios as whole keys: ratios in use differ by far more than a thousandth.
int boxScaleKey(double scale) {
    return int(std::lround(scale * 1000));
}

struct BoxBodyKey {
    QRgb fill = 0;
    QRgb border = 0;
    int shadowAlpha = 0;
    int width = 0; // device pixels
    int scale = 0;
    friend bool operator==(const BoxBodyKey&, const BoxBodyKey&) = default;
};

size_t qHash(const BoxBodyKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.fill, key.border, key.shadowAlpha, key.width, key.scale);
}

struct BoxCaptionKey {
    QString text;
    QRgb color = 0;
    int scale = 0;
    friend bool operator==(const BoxCaptionKey&, const BoxCaptionKey&) = default;
};

size_t qHash(const BoxCaptionKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.text, key.color, key.scale);
}

// Bodies wider than this (device pixels) are put together from the two ends of a narrow body and its
// middle column stretched between them: away from the rounded corners every column is alike.
constexpr int kWidestWholeBoxBody = 96;

// Least recently used images go first; costs are in kilobytes. A view's boxes come in a few looks
// and widths, and captions repeat across rows ("3 | Pressing"), so these hold a whole view.
QCache<BoxBodyKey, QImage>& boxBodyCache() {
    static QCache<BoxBodyKey, QImage> cache(4 * 1024);
    return cache;
}

QCache<BoxCaptionKey, QImage>& boxCaptionCache() {
    static QCache<BoxCaptionKey, QImage> cache(8 * 1024);
    return cache;
}

const QFontMetricsF& boxCaptionMetrics() {
    static const QFontMetricsF metrics(InstanceBoxView::captionFont());
    return metrics;
}

// Inserts a new image and returns it as the cache holds it (none if it could not be kept).
template <typename Key>
const QImage* keepBoxImage(QCache<Key, QImage>& cache, const Key& key, QImage* image) {
    ++g_boxImagesMade;
    const int cost = std::max(1, int(image->sizeInBytes() / 1024));
    return cache.insert(key, image, cost) ? cache.object(key) : nullptr;
}

// The body with its shadow one pixel below, `width` device pixels wide, for drawing 1:1 in device
// pixels.
const QImage* boxBodyImage(const InstanceBoxView::Look& look, int width, double scale) {
    const BoxBodyKey key{look.fill.rgba(), look.border.rgba(), int(std::lround(look.shadowOpacity * 255)),
                         width, boxScaleKey(scale)};
    if (const QImage* found = boxBodyCache().object(key)) {
        return found;
    }
    const int height = int(std::ceil((TrackBoxLayout::kBoxHeight + 1) * scale));
    auto* image = new QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    {
        QPainter painter(image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        InstanceBoxView::paintBody(painter, QRectF(0, 0, width / scale, TrackBoxLayout::kBoxHeight), look);
    }
    return keepBoxImage(boxBodyCache(), key, image);
}

// The caption on a clear image with one device pixel of margin; the baseline lies `ascent` below
// the margin.
const QImage* boxCaptionImage(const QString& text, double textWidth, const QColor& color, double scale) {
    BoxCaptionKey key{text, color.rgba(), boxScaleKey(scale)};
    if (const QImage* found = boxCaptionCache().object(key)) {
        return found;
    }
    const QFontMetricsF& metrics = boxCaptionMetrics();
    const int width = int(std::ceil(textWidth * scale)) + 2;
    const int height = int(std::ceil((metrics.ascent() + metrics.descent()) * scale)) + 2;
    auto* image = new QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    image->fill(Qt::transparent);
    image->setDevicePixelRatio(scale); // glyphs are rasterised at the device's resolution
    {
        QPainter painter(image);
        painter.setFont(InstanceBoxView::captionFont());
        painter.setPen(color);
        painter.drawText(QPointF(1 / scale, 1 / scale + metrics.ascent()), text);
    }
    image->setDevicePixelRatio(1); // blitted 1:1 in device pixels
    return keepBoxImage(boxCaptionCache(), std::move(key), image);
}

} // namespace

TrackBoxRaster::TrackBoxRaster(QPainter& painter)
    : m_painter(painter)
    , m_savedWorld(painter.worldTransform())
    , m_savedOpacity(painter.opacity()) {
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || device.m11() <= 0 ||
        std::abs(device.m11() - device.m22()) > 1e-9) {
        return;
    }
    m_scale = device.m11();
    m_offsetX = device.dx();
    m_offsetY = device.dy();
    // Logical coordinates scaled by 1/scale first: the painter now maps device pixels to device pixels.
    painter.setWorldTransform(QTransform::fromScale(1 / m_scale, 1 / m_scale) * m_savedWorld);
}

TrackBoxRaster::~TrackBoxRaster() {
    if (isActive()) {
        m_painter.setWorldTransform(m_savedWorld);
    }
    m_painter.setOpacity(m_savedOpacity);
}

int TrackBoxRaster::imagesMade() {
    return g_boxImagesMade;
}

double TrackBoxRaster::deviceX(double x) const {
    return std::round(x * m_scale + m_offsetX) - m_offsetX;
}

double TrackBoxRaster::deviceY(double y) const {
    return std::round(y * m_scale + m_offsetY) - m_offsetY;
}

void TrackBoxRaster::paint(const InstanceBoxView& box) {
    if (!isActive()) {
        box.paint(m_painter);
        return;
    }
    const double left = deviceX(box.frame.left());
    const double right = std::max(deviceX(box.frame.right()), left + 1);
    m_painter.setOpacity(box.isDimmedBySearch ? 0.25 : 1.0);
    const InstanceBoxView::Look look = box.look();
    paintBody(look, left, right, deviceY(box.frame.top()));
    paintCaption(box, look.caption);
    m_painter.setOpacity(1.0);
}

void TrackBoxRaster::paintBody(const InstanceBoxView::Look& look, double left, double right, double top) {
    const int width = int(std::lround(right - left));
    if (width <= kWidestWholeBoxBody) {
        if (const QImage* image = boxBodyImage(look, width, m_scale)) {
            m_painter.drawImage(QPointF(left, top), *image);
        }
        return;
    }
    const int end = int(std::ceil((InstanceBoxView::cornerRadius + 2) * m_scale));
    const QImage* image = boxBodyImage(look, 2 * end + 1, m_scale);
    if (!image) {
        return;
    }
    const int height = image->height();
    m_painter.drawImage(QPointF(left, top), *image, QRectF(0, 0, end, height));
    m_painter.drawImage(QRectF(left + end, top, width - 2 * end, height), *image, QRectF(end, 0, 1, height));
    m_painter.drawImage(QPointF(right - end, top), *image, QRectF(end + 1, 0, end, height));
}

void TrackBoxRaster::paintCaption(const InstanceBoxView& box, const QColor& color) {
    const QRectF textRect = box.captionRect();
    if (textRect.width() < InstanceBoxView::minimumCaptionWidth || box.caption().isEmpty()) {
        return;
    }
    const QImage* image = boxCaptionImage(box.caption(), box.captionWidth(), color, m_scale);
    if (!image) {
        return;
    }
    const QPointF baseline = box.captionBaseline(textRect);
    const QPointF origin(deviceX(baseline.x()) - 1, deviceY(baseline.y() - boxCaptionMetrics().ascent()) - 1);
    QRectF source(QPointF(0, 0), QSizeF(image->size()));
    if (box.captionWidth() > textRect.width()) {
        const QRectF clip(QPointF(deviceX(textRect.left()), deviceY(textRect.top())),
                          QPointF(deviceX(textRect.right()), deviceY(textRect.bottom())));
        source = source.intersected(clip.translated(-origin));
        if (source.isEmpty()) {
            return;
        }
    }
    m_painter.drawImage(origin + source.topLeft(), *image, source);
}
