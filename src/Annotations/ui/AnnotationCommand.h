#pragma once

#include "Annotations/AnnotationLayer.h"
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
