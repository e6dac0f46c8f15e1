// Painting of the overlay. Each drawing is rasterised once into a bitmap at device resolution and
// kept until anything it was drawn from changes; a paint then blends the bitmaps that meet the
// repainted area, so a full overlay at 4K costs copies, not path stroking. Main thread.
#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationOverlayView.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Whether two states of a layer paint the same pixels (opacity, hidden and clip are applied when the
// bitmap is blended, so they are left out).
bool paintsAlike(const AnnotationLayer& a, const AnnotationLayer& b) {
    if (a.type() != b.type()) {
        return false;
    }
    switch (a.type()) {
    case AnnotationLayer::Type::shape: {
        const auto& x = static_cast<const ShapeAnnotationLayer&>(a);
        const auto& y = static_cast<const ShapeAnnotationLayer&>(b);
        return x.position == y.position && x.strokeColor == y.strokeColor && x.fillColor == y.fillColor &&
               x.lineWidth == y.lineWidth && x.lineDashPattern == y.lineDashPattern &&
               x.evenOddFill == y.evenOddFill && x.roundCaps == y.roundCaps && x.path == y.path;
    }
    case AnnotationLayer::Type::text: {
        const auto& x = static_cast<const TextAnnotationLayer&>(a);
        const auto& y = static_cast<const TextAnnotationLayer&>(b);
        return x.frame == y.frame && x.text == y.text && x.font == y.font &&
               x.foregroundColor == y.foregroundColor && x.backgroundColor == y.backgroundColor &&
               x.borderColor == y.borderColor && x.borderWidth == y.borderWidth &&
               x.cornerRadius == y.cornerRadius && x.alignment == y.alignment;
    }
    case AnnotationLayer::Type::image: {
        const auto& x = static_cast<const ImageAnnotationLayer&>(a);
        const auto& y = static_cast<const ImageAnnotationLayer&>(b);
        return x.frame == y.frame && x.image.cacheKey() == y.image.cacheKey();
    }
    }
    return false;
}

// The same text in the same colours: while text is rasterised during a rescale, its old bitmap is
// stretched to the new frame instead of being drawn again.
bool sameTextContent(const AnnotationLayer& a, const AnnotationLayer& b) {
    if (a.type() != AnnotationLayer::Type::text || b.type() != AnnotationLayer::Type::text) {
        return false;
    }
    const auto& x = static_cast<const TextAnnotationLayer&>(a);
    const auto& y = static_cast<const TextAnnotationLayer&>(b);
    return x.text == y.text && x.font.family() == y.font.family() && x.foregroundColor == y.foregroundColor &&
           x.backgroundColor == y.backgroundColor && x.alignment == y.alignment;
}

// Paints one layer in the overlay's y-up coordinates (the painter flips them).
void paintLayerContents(QPainter& painter, const AnnotationLayer& layer) {
    switch (layer.type()) {
    case AnnotationLayer::Type::shape: {
        const auto& shape = static_cast<const ShapeAnnotationLayer&>(layer);
        if (!shape.path) {
            break;
        }
        QPainterPath path = shape.path->translated(shape.position).toPainterPath();
        path.setFillRule(shape.evenOddFill ? Qt::OddEvenFill : Qt::WindingFill);
        if (shape.fillColor) {
            painter.fillPath(path, *shape.fillColor);
        }
        if (shape.lineWidth > 0) {
            QPen pen(shape.strokeColor, shape.lineWidth, Qt::SolidLine,
                     shape.roundCaps ? Qt::RoundCap : Qt::FlatCap, Qt::RoundJoin);
            if (!shape.lineDashPattern.empty()) {
                // Stored in points; Qt measures dashes in pen widths.
                QList<qreal> dashes;
                for (double length : shape.lineDashPattern) {
                    dashes.append(length / shape.lineWidth);
                }
                pen.setDashPattern(dashes);
            }
            painter.strokePath(path, pen);
        }
        break;
    }
    case AnnotationLayer::Type::image: {
        const auto& picture = static_cast<const ImageAnnotationLayer&>(layer);
        // Pictures and text are upright: undo the flip inside their frame.
        painter.translate(picture.frame.left(), picture.frame.bottom());
        painter.scale(1, -1);
        StopFrameAnnotations::drawPicture(painter, picture, picture.frame.size());
        break;
    }
    case AnnotationLayer::Type::text: {
        const auto& text = static_cast<const TextAnnotationLayer&>(layer);
        painter.translate(text.frame.left(), text.frame.bottom());
        painter.scale(1, -1);
        StopFrameAnnotations::drawText(painter, text, text.frame.size());
        break;
    }
    }
}

} // namespace

QRect AnnotationOverlayView::deviceRectOf(const AnnotationLayer& layer, double devicePixelRatio) const {
    QRectF box;
    double margin = 1;
    switch (layer.type()) {
    case AnnotationLayer::Type::shape: {
        const auto& shape = static_cast<const ShapeAnnotationLayer&>(layer);
        if (!shape.path || shape.path->isEmpty()) {
            return {};
        }
        box = shape.path->boundingRect().translated(shape.position);
        // Round caps and joins reach half the width beyond the path.
        margin += shape.lineWidth > 0 ? shape.lineWidth / 2 : 0;
        break;
    }
    case AnnotationLayer::Type::text:
        box = layer.frame;
        margin += static_cast<const TextAnnotationLayer&>(layer).borderWidth / 2;
        break;
    case AnnotationLayer::Type::image:
        box = layer.frame;
        break;
    }
    box.adjust(-margin, -margin, margin, margin);
    // From y-up to the widget's y-down, then to device pixels.
    const QRectF flipped(box.left(), height() - box.bottom(), box.width(), box.height());
    const QRectF device(flipped.left() * devicePixelRatio, flipped.top() * devicePixelRatio,
                        flipped.width() * devicePixelRatio, flipped.height() * devicePixelRatio);
    const QRect widgetDevice(0, 0, static_cast<int>(std::ceil(width() * devicePixelRatio)),
                             static_cast<int>(std::ceil(height() * devicePixelRatio)));
    return device.toAlignedRect().intersected(widgetDevice);
}

const AnnotationOverlayView::LayerRaster* AnnotationOverlayView::rasterFor(const AnnotationLayerPtr& layer,
                                                                           double devicePixelRatio) {
    LayerRaster& raster = m_rasters[layer.get()];
    const bool sameLayer = raster.layer.lock() == layer;
    const bool fresh = sameLayer && raster.drawnFrom && raster.widgetSize == size() &&
                       raster.devicePixelRatio == devicePixelRatio && paintsAlike(*raster.drawnFrom, *layer);
    if (fresh) {
        return &raster;
    }
    const QRect deviceRect = deviceRectOf(*layer, devicePixelRatio);
    if (sameLayer && m_textRasterized && raster.drawnFrom && !raster.image.isNull() &&
        sameTextContent(*raster.drawnFrom, *layer)) {
        raster.deviceRect = deviceRect; // the old bitmap, stretched, until rasterisation ends
        return &raster;
    }
    raster.layer = layer;
    raster.drawnFrom = copyOfAnnotationLayer(*layer);
    raster.widgetSize = size();
    raster.devicePixelRatio = devicePixelRatio;
    raster.deviceRect = deviceRect;
    raster.image = QImage();
    if (deviceRect.isEmpty()) {
        return &raster;
    }
    raster.image = QImage(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
    raster.image.fill(Qt::transparent);
    {
        QPainter painter(&raster.image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.translate(-deviceRect.left() / devicePixelRatio, -deviceRect.top() / devicePixelRatio);
        // The one flip from the drawings' y-up coordinates to the widget's.
        painter.translate(0, height());
        painter.scale(1, -1);
        paintLayerContents(painter, *layer);
    }
    raster.image.setDevicePixelRatio(devicePixelRatio);
    return &raster;
}

void AnnotationOverlayView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double dpr = painter.device()->devicePixelRatio();
    const QRectF dirty = event->rect();

    std::vector<const AnnotationLayerPtr*> ordered;
    ordered.reserve(m_layers.size());
    for (const AnnotationLayerPtr& layer : m_layers) {
        ordered.push_back(&layer);
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const AnnotationLayerPtr* a, const AnnotationLayerPtr* b) {
                         return (*a)->zPosition < (*b)->zPosition;
                     });
    for (const AnnotationLayerPtr* entry : ordered) {
        const AnnotationLayerPtr& layer = *entry;
        if (layer->hidden || layer->opacity <= 0) {
            continue;
        }
        const LayerRaster* raster = rasterFor(layer, dpr);
        const QRectF target(raster->deviceRect.left() / dpr, raster->deviceRect.top() / dpr,
                            raster->deviceRect.width() / dpr, raster->deviceRect.height() / dpr);
        if (raster->image.isNull() || !target.intersects(dirty)) {
            continue; // only what meets the repainted area is blended
        }
        painter.save();
        painter.setOpacity(layer->opacity);
        if (layer->clipRect) {
            const QRectF c = *layer->clipRect;
            painter.setClipRect(QRectF(c.left(), height() - c.bottom(), c.width(), c.height()));
        }
        const AnnotationLayerPtr pulsing = m_pulseLayer.lock();
        if (pulsing == layer && m_pulse->state() == QAbstractAnimation::Running) {
            // The closed-stroke pulse: scaled about the drawing's centre, its geometry untouched.
            const double scale = m_pulse->currentValue().toDouble();
            const QPointF centre = target.center();
            painter.translate(centre);
            painter.scale(scale, scale);
            painter.translate(-centre);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, raster->image);
        } else if (raster->image.size() == raster->deviceRect.size()) {
            painter.drawImage(target.topLeft(), raster->image); // pixel for pixel
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, raster->image);
        }
        painter.restore();
    }

    // Bitmaps of layers that left the overlay go with them.
    if (m_rasters.size() > m_layers.size()) {
        std::erase_if(m_rasters, [](const auto& item) { return item.second.layer.expired(); });
        for (auto it = m_rasters.begin(); it != m_rasters.end();) {
            it = containsLayer(it->second.layer.lock()) ? std::next(it) : m_rasters.erase(it);
        }
    }
}
