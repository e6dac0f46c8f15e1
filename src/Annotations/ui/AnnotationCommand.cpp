#include "Annotations/ui/AnnotationCommand.h"

#include "Annotations/ui/AnnotationOverlayView.h"

AddLayerCommand::AddLayerCommand(AnnotationOverlayView* overlay, AnnotationLayerPtr layer,
                                 std::optional<PersistentAnnotation> capturedEntry)
    : m_overlay(overlay)
    , m_layer(std::move(layer))
    , m_capturedEntry(std::move(capturedEntry)) {}

void AddLayerCommand::undo() {
    if (!m_overlay) {
        return;
    }
    m_capturedEntry = m_overlay->takePinnedEntry(m_layer);
    m_overlay->removeLayer(m_layer);
}

void AddLayerCommand::execute() {
    if (!m_overlay) {
        return;
    }
    if (m_capturedEntry) {
        m_overlay->restoreAnnotation(*m_capturedEntry);
    } else {
        // Registered again as well, so that a layer redone after a clear is tracked (and cleared)
        // like any new drawing instead of staying on screen untracked.
        if (!m_overlay->containsLayer(m_layer)) {
            m_overlay->addLayer(m_layer);
        }
        m_overlay->registerTransientAnnotation(m_layer);
    }
}
