#include "Annotations/ui/AnnotationCommand.h"

#include "Annotations/ui/AnnotationOverlayView.h"

namespace {

// Puts a layer taken off by an undo back. A pinned one returns to the end of the pinned list; an
// unpinned one is listed again so that a later clear removes it like any other drawing.
void putBack(AnnotationOverlayView& overlay, const AnnotationLayerPtr& layer,
             const std::optional<PersistentAnnotation>& entry) {
    if (entry) {
        overlay.restoreAnnotation(*entry);
        return;
    }
    if (!overlay.containsLayer(layer)) {
        overlay.addLayer(layer);
    }
    overlay.registerTransientAnnotation(layer);
}

} // namespace

AddLayerCommand::AddLayerCommand(AnnotationOverlayView* overlay, AnnotationLayerPtr layer,
                                 std::optional<PersistentAnnotation> capturedEntry)
    : m_overlay(overlay)
    , m_layer(std::move(layer))
    , m_capturedEntry(std::move(capturedEntry)) {}

void AddLayerCommand::undo() {
    if (!m_overlay) {
        m_capturedEntry.reset();
        return;
    }
    m_capturedEntry = m_overlay->takePinnedEntry(m_layer);
    m_overlay->forgetTransientAnnotation(m_layer);
    m_overlay->removeLayer(m_layer);
}

void AddLayerCommand::execute() {
    if (m_overlay) {
        putBack(*m_overlay, m_layer, m_capturedEntry);
    }
}

RemoveLayerCommand::RemoveLayerCommand(AnnotationOverlayView* overlay, AnnotationLayerPtr layer,
                                       std::optional<PersistentAnnotation> capturedEntry)
    : m_overlay(overlay)
    , m_layer(std::move(layer))
    , m_capturedEntry(std::move(capturedEntry)) {}

void RemoveLayerCommand::undo() {
    if (m_overlay) {
        putBack(*m_overlay, m_layer, m_capturedEntry);
    }
}

void RemoveLayerCommand::execute() {
    if (!m_overlay) {
        return;
    }
    if (m_capturedEntry) {
        m_overlay->takePinnedEntry(m_layer);
    }
    m_overlay->forgetTransientAnnotation(m_layer);
    m_overlay->removeLayer(m_layer);
}

GeometryCommand::GeometryCommand(AnnotationLayerPtr layer, LayerGeometry from)
    : m_layer(std::move(layer))
    , m_from(std::move(from)) {
    if (m_layer) {
        m_to = LayerGeometry::capture(*m_layer);
    }
}

void GeometryCommand::undo() {
    if (m_layer) {
        m_to = LayerGeometry::capture(*m_layer);
        m_from.applyTo(*m_layer);
    }
}

void GeometryCommand::execute() {
    if (m_layer) {
        m_from = LayerGeometry::capture(*m_layer);
        m_to.applyTo(*m_layer);
    }
}

namespace {

LayerGeometry geometryAt(const AnnotationLayerPtr& layer, const std::function<void(LayerGeometry&)>& change) {
    LayerGeometry geometry = layer ? LayerGeometry::capture(*layer) : LayerGeometry{};
    change(geometry);
    return geometry;
}

} // namespace

MoveAnnotationCommand::MoveAnnotationCommand(AnnotationLayerPtr layer, QPointF fromPosition,
                                             QPointF toPosition)
    : GeometryCommand(layer, geometryAt(layer,
                                        [&](LayerGeometry& g) {
                                            if (layer && layer->type() == AnnotationLayer::Type::shape) {
                                                g.position = fromPosition;
                                            } else {
                                                g.frame.moveCenter(fromPosition);
                                            }
                                        }))
    , m_fromPosition(fromPosition)
    , m_toPosition(toPosition) {}

MoveAnnotationCommand::MoveAnnotationCommand(AnnotationLayerPtr layer, LayerGeometry before)
    : GeometryCommand(layer, before)
    , m_fromPosition(layer && layer->type() == AnnotationLayer::Type::shape ? before.position
                                                                            : before.frame.center())
    , m_toPosition(layer ? layerPosition(*layer) : QPointF()) {}

ResizeAnnotationCommand::ResizeAnnotationCommand(AnnotationLayerPtr layer, const QRectF& fromFrame,
                                                 const QRectF& toFrame)
    : GeometryCommand(layer, geometryAt(layer, [&](LayerGeometry& g) { g.frame = fromFrame; }))
    , m_fromFrame(fromFrame)
    , m_toFrame(toFrame) {}

ResizeShapeCommand::ResizeShapeCommand(std::shared_ptr<ShapeAnnotationLayer> shape,
                                       const AnnotationPath& fromPath, QPointF fromPosition,
                                       double fromLineWidth)
    : GeometryCommand(shape, geometryAt(shape, [&](LayerGeometry& g) {
                          g.path = fromPath;
                          g.position = fromPosition;
                          g.lineWidth = fromLineWidth;
                      })) {}

ResizeShapeCommand::ResizeShapeCommand(std::shared_ptr<ShapeAnnotationLayer> shape, LayerGeometry before)
    : GeometryCommand(std::move(shape), std::move(before)) {}

RestyleAnnotationCommand::RestyleAnnotationCommand(AnnotationLayerPtr layer,
                                                   std::shared_ptr<const AnnotationLayer> before)
    : m_layer(std::move(layer))
    , m_before(std::move(before))
    , m_after(m_layer ? copyOf(*m_layer) : nullptr) {}

void RestyleAnnotationCommand::execute() {
    if (m_layer && m_after) {
        applyLook(*m_after, *m_layer);
    }
}

void RestyleAnnotationCommand::undo() {
    if (m_layer && m_before) {
        applyLook(*m_before, *m_layer);
    }
}

std::shared_ptr<const AnnotationLayer> RestyleAnnotationCommand::copyOf(const AnnotationLayer& layer) {
    return copyOfAnnotationLayer(layer);
}

bool RestyleAnnotationCommand::sameLook(const AnnotationLayer& a, const AnnotationLayer& b) {
    if (a.type() != b.type() || !(LayerGeometry::capture(a) == LayerGeometry::capture(b))) {
        return false;
    }
    if (a.type() == AnnotationLayer::Type::shape) {
        const auto& x = static_cast<const ShapeAnnotationLayer&>(a);
        const auto& y = static_cast<const ShapeAnnotationLayer&>(b);
        return x.strokeColor == y.strokeColor && x.fillColor == y.fillColor && x.lineWidth == y.lineWidth;
    }
    if (a.type() == AnnotationLayer::Type::text) {
        const auto& x = static_cast<const TextAnnotationLayer&>(a);
        const auto& y = static_cast<const TextAnnotationLayer&>(b);
        return x.text == y.text && x.font == y.font && x.foregroundColor == y.foregroundColor &&
               x.backgroundColor == y.backgroundColor && x.borderColor == y.borderColor &&
               x.borderWidth == y.borderWidth && x.cornerRadius == y.cornerRadius &&
               x.alignment == y.alignment;
    }
    return true;
}

void RestyleAnnotationCommand::applyLook(const AnnotationLayer& from, AnnotationLayer& to) {
    if (from.type() != to.type()) {
        return;
    }
    if (to.type() == AnnotationLayer::Type::shape) {
        const auto& source = static_cast<const ShapeAnnotationLayer&>(from);
        auto& target = static_cast<ShapeAnnotationLayer&>(to);
        target.strokeColor = source.strokeColor;
        target.fillColor = source.fillColor;
    } else if (to.type() == AnnotationLayer::Type::text) {
        const auto& source = static_cast<const TextAnnotationLayer&>(from);
        auto& target = static_cast<TextAnnotationLayer&>(to);
        target.text = source.text;
        target.foregroundColor = source.foregroundColor;
        target.backgroundColor = source.backgroundColor;
        target.borderColor = source.borderColor;
        target.borderWidth = source.borderWidth;
        target.cornerRadius = source.cornerRadius;
        target.alignment = source.alignment;
    }
    // Frame, path, line width, font and the authoring stamp.
    LayerGeometry::capture(from).applyTo(to);
}
