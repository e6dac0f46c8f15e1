#pragma once

#include "Annotations/AnnotationLayer.h"
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/PersistentAnnotation.h"

#include <QPointer>

#include <optional>

class AnnotationOverlayView;

// An undoable drawing edit. The caller performs the edit and then registers the command with the
// overlay; undo() reverses it and execute() does it again. Main thread.
class AnnotationCommand {
public:
    virtual ~AnnotationCommand() = default;
    virtual void execute() = 0;
    virtual void undo() = 0;
};

// A drawing added to the overlay. Undo takes the layer off (keeping its pin, if it had one); redo
// puts the pin back, or the bare layer when it had none. Both do nothing once the overlay is gone.
class AddLayerCommand : public AnnotationCommand {
public:
    AddLayerCommand(AnnotationOverlayView* overlay, AnnotationLayerPtr layer,
                    std::optional<PersistentAnnotation> capturedEntry = std::nullopt);

    void execute() override;
    void undo() override;

    const AnnotationLayerPtr& layer() const { return m_layer; }
    const std::optional<PersistentAnnotation>& capturedEntry() const { return m_capturedEntry; }

private:
    QPointer<AnnotationOverlayView> m_overlay;
    AnnotationLayerPtr m_layer;
    std::optional<PersistentAnnotation> m_capturedEntry;
};

// A drawing deleted from the overlay, with the pin the deletion took (none for an unpinned one).
// Undo puts it back (re-pinned last when it was pinned); redo deletes it again.
class RemoveLayerCommand : public AnnotationCommand {
public:
    RemoveLayerCommand(AnnotationOverlayView* overlay, AnnotationLayerPtr layer,
                       std::optional<PersistentAnnotation> capturedEntry);

    void execute() override;
    void undo() override;

    const AnnotationLayerPtr& layer() const { return m_layer; }
    const std::optional<PersistentAnnotation>& capturedEntry() const { return m_capturedEntry; }

private:
    QPointer<AnnotationOverlayView> m_overlay;
    AnnotationLayerPtr m_layer;
    std::optional<PersistentAnnotation> m_capturedEntry;
};

// A change of a drawing's geometry. Undo and redo put back the whole geometry of that side
// (LayerGeometry: place, path, width, font, corner keys and authoring stamp). The side being left
// is captured afresh each time, so a stamp written after the registration, or a refit in between,
// comes back on redo exactly as it was.
class GeometryCommand : public AnnotationCommand {
public:
    void execute() override;
    void undo() override;

    const AnnotationLayerPtr& layer() const { return m_layer; }
    const LayerGeometry& fromGeometry() const { return m_from; }
    const LayerGeometry& toGeometry() const { return m_to; }

protected:
    GeometryCommand(AnnotationLayerPtr layer, LayerGeometry from);

private:
    AnnotationLayerPtr m_layer;
    LayerGeometry m_from;
    LayerGeometry m_to;
};

// A drawing dragged from one position to another (a shape's position, a text's or picture's
// centre). Made after the move and before the new position is stamped.
class MoveAnnotationCommand : public GeometryCommand {
public:
    MoveAnnotationCommand(AnnotationLayerPtr layer, QPointF fromPosition, QPointF toPosition);
    // With the whole geometry from before the move (for moves that also changed keys).
    MoveAnnotationCommand(AnnotationLayerPtr layer, LayerGeometry before);

    QPointF fromPosition() const { return m_fromPosition; }
    QPointF toPosition() const { return m_toPosition; }

private:
    QPointF m_fromPosition;
    QPointF m_toPosition;
};

// A text's or picture's frame changed with the selection handles.
class ResizeAnnotationCommand : public GeometryCommand {
public:
    ResizeAnnotationCommand(AnnotationLayerPtr layer, const QRectF& fromFrame, const QRectF& toFrame);

    QRectF fromFrame() const { return m_fromFrame; }
    QRectF toFrame() const { return m_toFrame; }

private:
    QRectF m_fromFrame;
    QRectF m_toFrame;
};

// A shape's path, position and line width changed together: a handle resize, an endpoint drag or
// a spotlight's hole moved.
class ResizeShapeCommand : public GeometryCommand {
public:
    ResizeShapeCommand(std::shared_ptr<ShapeAnnotationLayer> shape, const AnnotationPath& fromPath,
                       QPointF fromPosition, double fromLineWidth);
    // With the whole geometry from before the edit, when keys changed too ("lineStart", "lineEnd").
    ResizeShapeCommand(std::shared_ptr<ShapeAnnotationLayer> shape, LayerGeometry before);
};

// A drawing's look changed in its options or its text edited in place: colours, widths, a text's
// words, font, box and alignment, together with its geometry (an edit resizes and restamps the box).
// Visibility and the pin are left alone.
class RestyleAnnotationCommand : public AnnotationCommand {
public:
    // `before` is a copy of the layer (copyOf) from before the change; the layer holds the change now.
    RestyleAnnotationCommand(AnnotationLayerPtr layer, std::shared_ptr<const AnnotationLayer> before);

    void execute() override;
    void undo() override;

    // A copy of the layer's state.
    static std::shared_ptr<const AnnotationLayer> copyOf(const AnnotationLayer& layer);
    // Whether two states of a layer look and lie alike.
    static bool sameLook(const AnnotationLayer& a, const AnnotationLayer& b);

private:
    static void applyLook(const AnnotationLayer& from, AnnotationLayer& to);

    AnnotationLayerPtr m_layer;
    std::shared_ptr<const AnnotationLayer> m_before;
    std::shared_ptr<const AnnotationLayer> m_after;
};
