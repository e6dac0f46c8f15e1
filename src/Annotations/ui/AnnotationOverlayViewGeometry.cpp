// The overlay's geometry upkeep: the picture rectangle, the deferred rescale of every drawing from
// its authoring stamp when the overlay or the picture changes size, the stamp itself, clamping into
// the overlay, image clips and spotlight veils. Main thread.
#include "Annotations/ui/AnnotationOverlayView.h"

#include "Annotations/ui/SelectionHandleView.h"
#include "Platform/UserDefaults.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

namespace {

constexpr int kDeferredRescaleMs = 50;
// Text stays marked as rasterised for this long after the latest rescale; each further rescale
// restarts the wait.
constexpr int kTextRasterizationMs = 500;

// Guards the divisions below: a side of zero or less gives no usable ratio.
bool hasArea(QSizeF size) {
    return size.width() > 0 && size.height() > 0;
}

bool hasArea(const QRectF& rect) {
    return rect.width() > 0 && rect.height() > 0;
}

// Reads a stamped value by exact type, with no QVariant conversion. An invalid variant, or one
// holding another type, comes back as nullopt so that the caller can choose its fallback.
std::optional<QRectF> storedRect(const AnnotationLayer& layer, const QString& key) {
    const QVariant value = layer.value(key);
    if (value.typeId() != QMetaType::QRectF) {
        return std::nullopt;
    }
    return value.toRectF();
}

std::optional<QSizeF> storedSize(const AnnotationLayer& layer, const QString& key) {
    const QVariant value = layer.value(key);
    if (value.typeId() != QMetaType::QSizeF) {
        return std::nullopt;
    }
    return value.toSizeF();
}

// Accepts a double and nothing else; an integer stored under the key counts as absent.
std::optional<double> storedNumber(const AnnotationLayer& layer, const QString& key) {
    const QVariant value = layer.value(key);
    if (value.typeId() != QMetaType::Double) {
        return std::nullopt;
    }
    return value.toDouble();
}

// AnnotationPath is not one of QVariant's built-in types, so the check compares meta types instead
// of a fixed type id.
std::optional<AnnotationPath> storedPath(const AnnotationLayer& layer, const QString& key) {
    const QVariant value = layer.value(key);
    if (value.metaType() != QMetaType::fromType<AnnotationPath>()) {
        return std::nullopt;
    }
    return value.value<AnnotationPath>();
}

// A text layer's font size: its pixel size when it has one, else its point size.
double textFontSize(const QFont& font) {
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

// Keeps the font in the unit it already uses; QFont reports a pixel size of -1 when the size was
// set in points. Pixel sizes are whole numbers, so a small factor could round to 0, which QFont
// rejects. The floors of 1 pixel and 0.5 point prevent that.
void setTextFontSize(QFont& font, double size) {
    if (font.pixelSize() > 0) {
        font.setPixelSize(std::max(1, qRound(size)));
    } else {
        font.setPointSizeF(std::max(size, 0.5));
    }
}

QPointF scaledPoint(QPointF p, double factor) {
    return QPointF(p.x() * factor, p.y() * factor);
}

} // namespace

// Both timers are single-shot, and starting a running QTimer restarts it, so a burst of events
// ends in one timeout. Each call adds connections, so this has to run once per overlay, before the
// timers are needed.
void AnnotationOverlayView::setupGeometryUpkeep() {
    m_deferredRescale.setSingleShot(true);
    connect(&m_deferredRescale, &QTimer::timeout, this, &AnnotationOverlayView::performDeferredRescale);
    m_textRasterizationTimer.setSingleShot(true);
    connect(&m_textRasterizationTimer, &QTimer::timeout, this,
            &AnnotationOverlayView::disableTextRasterization);
}

// --- picture rectangle and size changes -------------------------------------------------------------

void AnnotationOverlayView::setVideoRect(const QRectF& rect) {
    // Exact comparison: QRectF's own is fuzzy.
    if (rect.x() == m_videoRect.x() && rect.y() == m_videoRect.y() && rect.width() == m_videoRect.width() &&
        rect.height() == m_videoRect.height()) {
        return;
    }
    m_videoRect = rect;
    // Veils and clips are derived directly from the picture rectangle and follow it at once, even
    // while it is provisional. The drawings wait for a settled one.
    relayoutSpotlightMasks();
    relayoutImageClips();
    const QSizeF bounds = size();
    if (!rect.isEmpty() && !m_persistent.empty() && !m_videoRectProvisional && hasArea(bounds)) {
        rescaleAnnotationLayers(bounds);
        // A deferred rescale that is still pending now finds the bounds unchanged and does
        // nothing, so the view ratios are not applied a second time.
        m_lastLayoutBounds = bounds;
    }
    update();
}

void AnnotationOverlayView::setVideoRectProvisional(bool provisional) {
    // True just on the change from provisional to settled, which makes up for the rescales turned
    // down in the meantime. The flag must be cleared before the call below, or that one would be
    // turned down too.
    const bool settled = m_videoRectProvisional && !provisional;
    m_videoRectProvisional = provisional;
    const QSizeF bounds = size();
    if (settled && !m_videoRect.isEmpty() && !m_persistent.empty() && hasArea(bounds)) {
        rescaleAnnotationLayers(bounds);
        m_lastLayoutBounds = bounds;
    }
}

void AnnotationOverlayView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // While the timer runs, m_lastLayoutBounds keeps the size from before the drag, so the ratio
    // spans all of it: going from 800 wide through 900 to 1000, the rescale uses 1000 / 800 =
    // 1.25.
    const QSizeF old = m_lastLayoutBounds;
    const QSizeF now = event->size();
    if (hasArea(old) && hasArea(now) && old != now) {
        // A live resize sends many sizes: one rescale 0.05 s after the last of them.
        m_deferredRescale.start(kDeferredRescaleMs);
    } else {
        // With no earlier area, or no change, there is nothing to scale from, so the new size
        // simply becomes the baseline.
        m_lastLayoutBounds = now;
    }
    // Until the timer fires, shapes and text keep their old scale, so they are pulled back inside
    // the new bounds right away.
    for (const AnnotationLayerPtr& layer : m_layers) {
        clampLayerToBounds(layer);
    }
    refreshSelectionHandles();
}

void AnnotationOverlayView::performDeferredRescale() {
    // Covers a direct call made while the timer is still running, which would otherwise fire
    // again.
    m_deferredRescale.stop();
    const QSizeF now = size();
    if (hasArea(m_lastLayoutBounds) && hasArea(now) && m_lastLayoutBounds != now) {
        rescaleAnnotationLayers(now);
    }
    m_lastLayoutBounds = now;
}

// Does not ask whether the size changed: stamped layers are refitted from their stamps even when
// both view ratios are 1.
void AnnotationOverlayView::rescaleAnnotationsImmediately() {
    const QSizeF now = size();
    if (!hasArea(now)) {
        return;
    }
    rescaleAnnotationLayers(now);
    m_lastLayoutBounds = now;
}

// --- rescale --------------------------------------------------------------------------------------------

void AnnotationOverlayView::rescaleAnnotationLayers(QSizeF newSize) {
    // A provisional rectangle would be the wrong target. setVideoRectProvisional runs the rescale
    // once the rectangle settles.
    if (m_videoRectProvisional) {
        return;
    }
    const QRectF target = m_videoRect.isEmpty() ? QRectF(QPointF(0, 0), newSize) : m_videoRect;
    // An old size of zero has no ratio: such a rescale refits nothing by the view ratios.
    const QSizeF old = hasArea(m_lastLayoutBounds) ? m_lastLayoutBounds : newSize;
    // Going from 800 x 600 to 1200 x 600, sx is 1.5, sy is 1 and u is 1. Positions can follow each
    // axis, while sizes take the smaller ratio and keep their proportions.
    const double sx = newSize.width() / old.width();
    const double sy = newSize.height() / old.height();
    const double u = std::min(sx, sy);

    m_textRasterized = true;
    m_textRasterizationTimer.start(kTextRasterizationMs);

    for (const AnnotationLayerPtr& layer : m_layers) {
        if (isSpotlightLayer(*layer)) {
            continue; // rebuilt from its normalised corners below
        }
        rescaleLayer(layer, target, sx, sy, u);
        // Clamping changes the live position or frame but not the stamp, so a drawing pushed
        // inward by a small overlay returns to its place when the overlay grows again.
        clampLayerToBounds(layer);
    }
    // These strokes have no stamp. Their points are scaled in place from one size to the next, so
    // callers must record the new bounds afterwards, or the same ratio would be applied again.
    for (std::vector<QPointF>& stroke : ephemeralPointAnnotations) {
        for (QPointF& p : stroke) {
            p = QPointF(sx * p.x(), sy * p.y());
        }
    }
    relayoutSpotlightMasks();
    // Handles are placed after the layers and veils are refitted, since they are laid out from the
    // new geometry. A spotlight's handles span the reference rectangle, which its corners are
    // measured against.
    if (m_selected && m_handles) {
        m_handles->updateHandles(isSpotlightLayer(*m_selected) ? referenceRect()
                                                               : annotationBounds(*m_selected));
    }
    update();
}

void AnnotationOverlayView::rescaleLayer(const AnnotationLayerPtr& self, const QRectF& target, double sx,
                                         double sy, double u) {
    AnnotationLayer& layer = *self;
    // The rectangle the layer was stamped against: the stored picture rectangle, else the stored
    // overlay size placed at the origin. If what is found has no area, the view ratios are used
    // instead.
    QRectF reference;
    if (const auto rect = storedRect(layer, QStringLiteral("origVideoRect"))) {
        reference = *rect;
    } else if (const auto size = storedSize(layer, QStringLiteral("origRefSize"))) {
        reference = QRectF(QPointF(0, 0), *size);
    }
    const bool hasReference = hasArea(reference);
    // Measuring from the stamp and not from the last result keeps rounding errors from adding up
    // over many rescales. With a 1600 x 900 reference and an 800 x 450 target, all three factors
    // are 0.5.
    const double fx = hasReference ? target.width() / reference.width() : sx;
    const double fy = hasReference ? target.height() / reference.height() : sy;
    const double s = hasReference ? std::min(fx, fy) : u;

    // A frame refitted from the stamped one: the anchor follows the picture on each axis, the size
    // keeps its proportions.
    const auto refitFrame = [&](const QRectF& current) {
        // Without a stamped frame the current one is scaled by the view ratios, even when there is
        // a reference.
        const std::optional<QRectF> stamped = storedRect(layer, QStringLiteral("origFrame"));
        if (!stamped) {
            return QRectF(sx * current.x(), sy * current.y(), u * current.width(), u * current.height());
        }
        // Example: a reference at (0, 0) sized 1600 x 900, a target at (0, 75) sized 800 x 450 and
        // a stamped corner of (400, 90) give (0 + 0.5 * 400, 75 + 0.5 * 90) = (200, 120).
        const QPointF origin = hasReference
                                   ? QPointF(target.left() + fx * (stamped->left() - reference.left()),
                                             target.top() + fy * (stamped->top() - reference.top()))
                                   : QPointF(sx * stamped->left(), sy * stamped->top());
        return QRectF(origin, QSizeF(s * stamped->width(), s * stamped->height()));
    };

    switch (layer.type()) {
    case AnnotationLayer::Type::shape: {
        auto& shape = static_cast<ShapeAnnotationLayer&>(layer);
        std::optional<AnnotationPath> source = storedPath(layer, QStringLiteral("origPath"));
        if (!source) {
            source = shape.path;
        }
        if (source) {
            // The path is scaled about its own origin, and the position below places it in the
            // overlay. Both use s, so a shape does not follow the two axes separately as a frame's
            // corner does.
            shape.path = source->transformed(QTransform::fromScale(s, s));
        }
        if (const auto p = layer.pointValue(QStringLiteral("origPosition"))) {
            shape.position = hasReference ? QPointF(target.left() + s * (p->x() - reference.left()),
                                                    target.top() + s * (p->y() - reference.top()))
                                          : scaledPoint(*p, u);
        } else {
            shape.position = scaledPoint(shape.position, u);
        }
        const std::optional<double> width = storedNumber(layer, QStringLiteral("origLineWidth"));
        shape.lineWidth = width ? s * *width : shape.lineWidth * u;
        const auto start = layer.pointValue(QStringLiteral("origLineStart"));
        const auto end = layer.pointValue(QStringLiteral("origLineEnd"));
        // The line ends get the path's scale and no offset, which keeps them aligned with the
        // path. Spotlights keep fractions under the same keys, so the caller must go on skipping
        // them here.
        if (start && end) {
            layer.setValue(AnnotationKeys::lineStart, scaledPoint(*start, s));
            layer.setValue(AnnotationKeys::lineEnd, scaledPoint(*end, s));
        }
        break;
    }
    case AnnotationLayer::Type::text: {
        auto& text = static_cast<TextAnnotationLayer&>(layer);
        text.frame = refitFrame(text.frame);
        const std::optional<double> fontSize = storedNumber(layer, QStringLiteral("origFontSize"));
        // Pixel sizes are rounded, which is where the stamp matters: 15 px halved becomes 8, and
        // doubling that gives 16, while the stamped 15 comes back exactly.
        setTextFontSize(text.font, fontSize ? s * *fontSize : textFontSize(text.font) * u);
        break;
    }
    case AnnotationLayer::Type::image:
        layer.frame = refitFrame(layer.frame);
        break;
    }
    if (!hasReference) {
        // Pairs the refitted geometry with the present reference rectangle, so the next rescale
        // can start from it. It has to follow the switch, or the old geometry would be stored
        // against the new rectangle.
        stampAnnotationOriginals(self);
    }
    if (layer.type() == AnnotationLayer::Type::image) {
        clipImageToVideoRect(self);
    }
}

// --- stamp, clamp, clips and veils ----------------------------------------------------------------------

void AnnotationOverlayView::stampAnnotationOriginals(const AnnotationLayerPtr& layer) {
    if (!layer) {
        return;
    }
    // Rescales rebuild the layer from these values, so a later move or resize is overwritten by
    // the next rescale unless the layer is stamped again. Rectangle and geometry must be taken
    // together, because one is measured against the other.
    layer->setValue(QStringLiteral("origRefSize"), QSizeF(size()));
    layer->setValue(QStringLiteral("origVideoRect"), referenceRect());
    switch (layer->type()) {
    case AnnotationLayer::Type::shape: {
        const auto& shape = static_cast<const ShapeAnnotationLayer&>(*layer);
        if (shape.path) {
            layer->setValue(QStringLiteral("origPath"), QVariant::fromValue(*shape.path));
        }
        layer->setValue(QStringLiteral("origLineWidth"), shape.lineWidth);
        layer->setValue(QStringLiteral("origPosition"), shape.position);
        if (const auto start = layer->pointValue(AnnotationKeys::lineStart)) {
            layer->setValue(QStringLiteral("origLineStart"), *start);
        }
        if (const auto end = layer->pointValue(AnnotationKeys::lineEnd)) {
            layer->setValue(QStringLiteral("origLineEnd"), *end);
        }
        break;
    }
    case AnnotationLayer::Type::text:
        layer->setValue(QStringLiteral("origFrame"), layer->frame);
        layer->setValue(QStringLiteral("origFontSize"),
                        textFontSize(static_cast<const TextAnnotationLayer&>(*layer).font));
        break;
    case AnnotationLayer::Type::image:
        layer->setValue(QStringLiteral("origFrame"), layer->frame);
        break;
    }
}

void AnnotationOverlayView::clampLayerToBounds(const AnnotationLayerPtr& layer) {
    if (!layer) {
        return;
    }
    const double w = width();
    const double h = height();
    switch (layer->type()) {
    case AnnotationLayer::Type::shape: {
        auto& shape = static_cast<ShapeAnnotationLayer&>(*layer);
        if (!shape.path) {
            return;
        }
        // The bounds are relative to the position, so the drawn box is b moved by it. A shape
        // keeps its size here: one too large on either axis is centred on both.
        const QRectF b = shape.path->boundingRect();
        if (b.width() > w || b.height() > h) {
            shape.position = QPointF(w / 2 - b.center().x(), h / 2 - b.center().y());
            return;
        }
        double x = shape.position.x();
        double y = shape.position.y();
        if (b.left() + x < 0) {
            x = -b.left();
        }
        if (b.top() + y < 0) {
            y = -b.top();
        }
        // In an overlay 400 wide, a path spanning 10 to 110 at x = 350 would end at 460, so x
        // becomes 400 - 110 = 290. As the box is known to fit, this cannot push its left edge out
        // again.
        if (b.right() + x > w) {
            x = w - b.right();
        }
        if (b.bottom() + y > h) {
            y = h - b.bottom();
        }
        shape.position = QPointF(x, y);
        return;
    }
    case AnnotationLayer::Type::text: {
        const QRectF f = layer->frame;
        // A text frame, unlike a shape, is first cut down to the overlay's size, so w - fw is not
        // negative. In an overlay 300 wide, a frame 100 wide at x = 250 moves to x = 200.
        const double fw = std::min(w, f.width());
        const double fh = std::min(h, f.height());
        const double x = std::max(std::min(w - fw, f.x()), 0.0);
        const double y = std::max(std::min(h - fh, f.y()), 0.0);
        layer->frame = QRectF(x, y, fw, fh);
        return;
    }
    case AnnotationLayer::Type::image:
        return; // clipped to the picture instead
    }
}

void AnnotationOverlayView::clipImageToVideoRect(const AnnotationLayerPtr& layer) {
    if (!layer) {
        return;
    }
    const QRectF r = referenceRect();
    if (hasArea(r)) {
        layer->clipRect = r;
    } else {
        // With no area to clip to, the clip is removed and not left at its earlier rectangle.
        layer->clipRect.reset();
    }
    update();
}

void AnnotationOverlayView::relayoutImageClips() {
    for (const AnnotationLayerPtr& layer : m_layers) {
        if (layer->type() == AnnotationLayer::Type::image) {
            clipImageToVideoRect(layer);
        }
    }
}

AnnotationPath AnnotationOverlayView::buildSpotlightPath(QPointF a, QPointF b) const {
    // The corners are fractions of the reference rectangle, so the ellipse keeps its place in the
    // picture at any size. In a picture at (100, 50) sized 800 x 400, (0.25, 0.25) and (0.75,
    // 0.75) give an ellipse at (300, 150) sized 400 x 200.
    const QRectF r = referenceRect();
    AnnotationPath path;
    path.addRect(r);
    path.addEllipse(QRectF(r.left() + r.width() * a.x(), r.top() + r.height() * a.y(),
                           (b.x() - a.x()) * r.width(), (b.y() - a.y()) * r.height()));
    return path;
}

void AnnotationOverlayView::relayoutSpotlightMasks() {
    for (const AnnotationLayerPtr& layer : m_layers) {
        if (layer->type() != AnnotationLayer::Type::shape || !isSpotlightLayer(*layer)) {
            continue;
        }
        const auto start = layer->pointValue(AnnotationKeys::lineStart);
        const auto end = layer->pointValue(AnnotationKeys::lineEnd);
        // A spotlight that lacks either corner keeps its current path.
        if (!start || !end) {
            continue;
        }
        auto& shape = static_cast<ShapeAnnotationLayer&>(*layer);
        shape.path = buildSpotlightPath(*start, *end);
        // The path is already in overlay coordinates. An offset, such as one left by clamping,
        // would shift the veil off the picture.
        shape.position = QPointF(0, 0);
    }
    update();
}

QRectF AnnotationOverlayView::referenceRect() const {
    // Until there is a picture the whole overlay stands in, so stamps, clips and veils share one
    // frame of reference.
    return m_videoRect.isEmpty() ? QRectF(QPointF(0, 0), QSizeF(size())) : m_videoRect;
}

double AnnotationOverlayView::highlightBorderWidth() const {
    // The shape options store the width last chosen for a highlight under this key. A missing or
    // text value falls back to the current style, while a stored 0 is kept and means no visible
    // border.
    const QVariant value =
        Platform::UserDefaults::standard().object(QStringLiteral("zentu.highlightBorderWidth"));
    bool isNumber = false;
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        isNumber = true;
        break;
    default:
        break;
    }
    return isNumber ? value.toDouble() : style.lineWidth;
}

void AnnotationOverlayView::disableTextRasterization() {
    // The timer calls this once no rescale has come for kTextRasterizationMs; the repaint then
    // runs with the flag off.
    m_textRasterizationTimer.stop();
    m_textRasterized = false;
    update();
}
