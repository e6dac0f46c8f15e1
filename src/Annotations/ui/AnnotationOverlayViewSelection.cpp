// Selection, hit testing, deletion and paste of the drawing overlay.
#include "Annotations/AnnotationGeometry.h"
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationCommand.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/SelectionHandleView.h"
#include "Controls/ui/TransientNotice.h"
#include "Platform/Pasteboard.h"
#include "Stack/FrameCaptureUtility.h"

#include <QPainterPathStroker>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

using namespace AnnotationToolMeasures;

// Strokes are grabbed at least this wide, so a thin line is still easy to hit.
constexpr double kMinimumHitWidth = 6;

// Gives null for other layer types and for a shape without a path, so callers may dereference the
// path of a non-null result without a further check. The type test is what permits the
// static_cast.
const ShapeAnnotationLayer* shapeWithPath(const AnnotationLayer& layer) {
    if (layer.type() != AnnotationLayer::Type::shape) {
        return nullptr;
    }
    const auto* shape = static_cast<const ShapeAnnotationLayer*>(&layer);
    return shape->path ? shape : nullptr;
}

// Tests the drawn outline, not the area it encloses. The point must be relative to the shape's
// position, as hitTestAnnotation passes it.
bool strokeContains(const ShapeAnnotationLayer& shape, QPointF local) {
    QPainterPathStroker stroker;
    stroker.setWidth(std::max(shape.lineWidth, kMinimumHitWidth));
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(10);
    QPainterPath outline = stroker.createStroke(shape.path->toPainterPath());
    // The outline made by the stroker can overlap itself at bends and crossings. With the odd-even
    // rule such overlaps would count as outside.
    outline.setFillRule(Qt::WindingFill);
    return outline.contains(local);
}

// Takes a point relative to the shape's position. QPainterPath closes open subpaths for this test,
// so the hollow of an open curve counts as inside, while a single straight line encloses nothing.
bool fillContains(const ShapeAnnotationLayer& shape, QPointF local) {
    QPainterPath area = shape.path->toPainterPath();
    area.setFillRule(Qt::WindingFill);
    return area.contains(local);
}

} // namespace

// Changes the selection alone. The handles follow when showSelectionHandles is called afterwards,
// since that reads m_selected.
void AnnotationOverlayView::selectAnnotation(const AnnotationLayerPtr& layer) {
    m_selected = layer;
}

// Takes a point in overlay coordinates and returns the layer hit, or null. Hidden layers are
// skipped in both passes, which also keeps a label out of reach while its text is being edited,
// and a shape without a path cannot be hit at all.
AnnotationLayerPtr AnnotationOverlayView::hitTestAnnotation(QPointF point) const {
    // Outlines and boxes first, from the top down; the inside of shapes only when none was hit, so
    // a filled circle or a spotlight's veil never hides a stroke drawn over it.
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
        const AnnotationLayer& layer = **it;
        if (layer.hidden) {
            continue;
        }
        // Shape paths are relative to the layer's position, so the point is shifted first. Other
        // layers are tested by their frame, which is already in overlay coordinates.
        if (const ShapeAnnotationLayer* shape = shapeWithPath(layer)) {
            if (strokeContains(*shape, point - shape->position)) {
                return *it;
            }
        } else if (layer.type() != AnnotationLayer::Type::shape && layer.frame.contains(point)) {
            return *it;
        }
    }
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) {
        const AnnotationLayer& layer = **it;
        const ShapeAnnotationLayer* shape = shapeWithPath(layer);
        if (!layer.hidden && shape && fillContains(*shape, point - shape->position)) {
            return *it;
        }
    }
    return nullptr;
}

// The corners are fractions of the picture and the cutout is the ellipse inscribed between them.
// With a picture of 800 by 400 at the origin and corners (0.25, 0.25) and (0.75, 0.75), the centre
// is (400, 200) and the radii are 200 and 100. A tolerance of 10 makes them 210 and 110, so (605,
// 200) gives about 0.95 and is inside.
bool AnnotationOverlayView::pointInsideSpotlightCutout(QPointF point, QPointF normMin, QPointF normMax,
                                                       double borderTolerance) const {
    const QRectF r = pictureRect();
    // Written as a negated comparison so that a NaN size is refused along with zero and negative
    // ones.
    if (!(r.width() > 0) || !(r.height() > 0)) {
        return false;
    }
    // Swapped corners would give a negative width or height; normalized() turns them into the same
    // rectangle with positive sizes.
    const QRectF hole =
        QRectF(r.x() + r.width() * normMin.x(), r.y() + r.height() * normMin.y(),
               (normMax.x() - normMin.x()) * r.width(), (normMax.y() - normMin.y()) * r.height())
            .normalized();
    const double rx = hole.width() / 2 + borderTolerance;
    const double ry = hole.height() / 2 + borderTolerance;
    // A negative tolerance can use up a radius, and the divisions below need both to be positive.
    if (!(rx > 0) || !(ry > 0)) {
        return false;
    }
    const double dx = (point.x() - hole.center().x()) / rx;
    const double dy = (point.y() - hole.center().y()) / ry;
    return dx * dx + dy * dy <= 1;
}

// Until a video rectangle is set, the whole overlay stands in for the picture, so that positions
// and fractions still have something to refer to.
QRectF AnnotationOverlayView::pictureRect() const {
    return m_videoRect.isEmpty() ? QRectF(rect()) : m_videoRect;
}

// Creates the handle view on first use and reuses it afterwards, so everything that depends on the
// selected layer is set again on each call. Does nothing without a selection.
void AnnotationOverlayView::showSelectionHandles() {
    if (!m_selected) {
        return;
    }
    if (!m_handles) {
        m_handles = new SelectionHandleView(this);
        // The callbacks hold a guarded pointer and test it, because the handle view stores them
        // beyond this call.
        QPointer<AnnotationOverlayView> self(this);
        m_handles->onResizeCompleted = [self](const QRectF& before, const QRectF& after) {
            if (self) {
                self->handleResizeCompleted(before, after);
            }
        };
        m_handles->onResizeDragging = [self] {
            if (self) {
                self->handleResizeDragging();
            }
        };
        m_handles->endpointPathProvider = &AnnotationOverlayView::endpointPath;
        m_handles->drawingToolActiveProvider = [self] {
            return self && self->currentTool() != DrawingTool::off;
        };
    }
    // Above every drawing and the snap guides.
    m_handles->raise();
    m_handles->targetLayer = m_selected;
    m_handles->preserveAspectRatio = m_selected->type() == AnnotationLayer::Type::image;
    const std::optional<QString> tool = m_selected->stringValue(AnnotationKeys::tool);
    const bool spotlight = isSpotlightLayer(*m_selected);
    m_handles->selectionIndicatorMode = spotlight;
    // A layer without a stored tool matches neither name and gets the ordinary box handles.
    m_handles->endpointMode =
        !spotlight && (tool == QStringLiteral("line") || tool == QStringLiteral("arrow"));
    m_handles->show();
    // A spotlight is framed by the whole picture rather than by the bounds of its own path.
    m_handles->updateHandles(spotlight ? pictureRect() : annotationBounds(*m_selected));
}

// Turns a finished drag into one undo step. The layer already has its new geometry here, so the
// command is built from what it was before: saved path data for shapes, the two rectangles for
// everything else.
void AnnotationOverlayView::handleResizeCompleted(const QRectF& before, const QRectF& after) {
    const AnnotationLayerPtr layer = m_selected;
    if (!layer) {
        return;
    }
    const auto shape = std::dynamic_pointer_cast<ShapeAnnotationLayer>(layer);
    if (shape && m_handles && m_handles->originalShapePath && shape->path) {
        // The handle view kept the whole geometry from the press, endpoint keys included.
        if (m_handles->originalGeometry) {
            registerAnnotationUndo(std::make_shared<ResizeShapeCommand>(shape, *m_handles->originalGeometry));
        } else {
            // Without the full snapshot, the path, position and line width kept by the handle view
            // describe the old shape.
            registerAnnotationUndo(std::make_shared<ResizeShapeCommand>(shape, *m_handles->originalShapePath,
                                                                        m_handles->originalShapePosition,
                                                                        m_handles->originalShapeLineWidth));
        }
    } else {
        registerAnnotationUndo(std::make_shared<ResizeAnnotationCommand>(layer, before, after));
    }
    stampAnnotationOriginals(layer);
    // The title template stores the card's place and size too, so a resize has to be saved just
    // like a change of style.
    if (layer->type() == AnnotationLayer::Type::text && isTitleLayer(*layer)) {
        saveTitleTemplate(static_cast<const TextAnnotationLayer&>(*layer));
    }
}

// Runs during the drag and registers no undo step; handleResizeCompleted does that once at the
// end.
void AnnotationOverlayView::handleResizeDragging() {
    const AnnotationLayerPtr layer = m_selected;
    if (!layer) {
        return;
    }
    // Clipping may change the image's frame, so it comes before the handles are laid around the
    // layer's bounds.
    if (layer->type() == AnnotationLayer::Type::image) {
        clipImageToVideoRect(layer);
    }
    if (m_handles) {
        m_handles->updateHandles(annotationBounds(*layer));
    }
    update();
}

// Returns false when nothing was deleted: in read-only presentation or without a selection.
bool AnnotationOverlayView::deleteSelectedAnnotation() {
    if (presentationReadOnlyMode || !m_selected) {
        return false;
    }
    const AnnotationLayerPtr layer = m_selected;
    // The pinned entry is taken out before the layer is removed and then moved into the undo
    // command, which thereby holds both the layer and its entry.
    std::optional<PersistentAnnotation> entry = takePinnedEntry(layer);
    forgetTransientAnnotation(layer);
    removeLayer(layer);
    registerAnnotationUndo(std::make_shared<RemoveLayerCommand>(this, layer, std::move(entry)));
    deselectAnnotation();
    return true;
}

bool AnnotationOverlayView::selectedAnnotationIsTitle() const {
    return m_selected && isTitleLayer(*m_selected);
}

// Adds a finished layer as one undoable step. A null layer is ignored, and in stop frame mode the
// drawing is pinned as well, after it has been added and registered.
void AnnotationOverlayView::insertAnnotationLayer(const AnnotationLayerPtr& layer) {
    if (!layer) {
        return;
    }
    addLayer(layer);
    registerTransientAnnotation(layer);
    stampAnnotationOriginals(layer);
    registerAnnotationUndo(std::make_shared<AddLayerCommand>(this, layer));
    if (stopFrameMode()) {
        pinCurrentAnnotation();
    }
}

// The result tells whether the paste was taken. False, outside stop frame mode or without a
// picture on the clipboard, leaves it to other handlers.
bool AnnotationOverlayView::handleImagePaste() {
    if (!stopFrameMode()) {
        return false;
    }
    const std::optional<QImage> image = Platform::Pasteboard::clipboardImage();
    if (!image) {
        return false;
    }
    // A fresh UUID gives each pasted picture its own file name, so pasting the same picture twice
    // does not overwrite the first file.
    const QString filename =
        QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("_pasted.png");
    // The picture file comes first: a drawing whose file is missing would be lost by the next save
    // and would make the stack refused by every import. The paste is still taken (true), so that
    // nothing else handles it, and the user is told why nothing appeared.
    if (!currentVideoURL || !FrameCaptureUtility::saveImageAnnotation(*image, filename, *currentVideoURL)) {
        TransientNotice::show(this, QStringLiteral("The picture could not be added: it could not be stored "
                                                   "with the stop frame's video."));
        return true;
    }
    addImageAnnotation(*image, filename, QRectF(rect()).center());
    return true;
}

// Drops the layer from both unpinned lists, whichever holds it; a layer in neither is no error.
// Pinned layers are handled by takePinnedEntry, which is why deletion calls both.
void AnnotationOverlayView::forgetTransientAnnotation(const AnnotationLayerPtr& layer) {
    const auto drop = [&layer](std::vector<AnnotationLayerPtr>& list) {
        list.erase(std::remove(list.begin(), list.end(), layer), list.end());
    };
    drop(m_ephemeral);
    drop(m_presentation);
}

// Rebuilds a line or arrow between two endpoints while the handle view drags one of them. It is
// static and reads just the shape's stored keys, so it can be handed over as a plain function.
std::optional<AnnotationPath> AnnotationOverlayView::endpointPath(const ShapeAnnotationLayer& shape,
                                                                  QPointF s, QPointF e) {
    const std::optional<QString> tool = shape.stringValue(AnnotationKeys::tool);
    if (tool == QStringLiteral("arrow")) {
        // A missing or unknown variant name is treated as a single-headed arrow.
        const ArrowVariant variant =
            arrowVariantFromName(shape.stringValue(AnnotationKeys::arrowVariant).value_or(""))
                .value_or(ArrowVariant::single);
        switch (variant) {
        case ArrowVariant::stopCap:
            return AnnotationGeometry::stopCapPath(s, e, kCapLength);
        case ArrowVariant::dashed:
            return AnnotationGeometry::dashedArrowPath(s, e, kDashLength, kGapLength, kHeadLength);
        case ArrowVariant::wavy:
            return AnnotationGeometry::wavyArrowPath(s, e, kWaveAmplitude, kWavelength, kWavyArrowCalmTail,
                                                     kHeadLength);
        default:
            return AnnotationGeometry::arrowPath(s, e, variant, kHeadLength, kCapLength);
        }
    }
    if (tool == QStringLiteral("line") &&
        shape.stringValue(AnnotationKeys::lineStyle) == lineStyleName(LineStyle::wavy)) {
        return AnnotationGeometry::wavyPath({s, e}, kWaveAmplitude, kWavelength, 0);
    }
    return std::nullopt; // a plain or dashed line: a straight segment (dashes stay on the layer)
}
