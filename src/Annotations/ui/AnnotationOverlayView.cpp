#include "Annotations/ui/AnnotationOverlayView.h"

#include "Annotations/ui/AnnotationLayer.h"
#include "Platform/UndoManager.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

AnnotationOverlayView::AnnotationOverlayView(QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
}

void AnnotationOverlayView::setVideoRect(const QRectF& rect) {
    m_videoRect = rect;
}

void AnnotationOverlayView::setVideoRectProvisional(bool provisional) {
    m_videoRectProvisional = provisional;
}

void AnnotationOverlayView::setCurrentTool(DrawingTool tool) {
    m_currentTool = tool;
    // Only an active tool takes the mouse; otherwise clicks reach the player below.
    setAttribute(Qt::WA_TransparentForMouseEvents, tool == DrawingTool::off);
}

void AnnotationOverlayView::updatePersistentVisibility() {
    const double now = currentTime.seconds();
    for (auto& entry : m_persistentAnnotations) {
        const bool visible = stopFrameMode ? entry.stopFrameId == currentStopFrameId
                                           : !entry.stopFrameId && std::abs(entry.timestamp - now) <= 0.01;
        entry.layer->isHidden = !visible;
    }
    update();
}

void AnnotationOverlayView::registerTransientAnnotation(const std::shared_ptr<AnnotationLayer>& layer) {
    std::erase(m_ephemeralAnnotations, layer);
    std::erase(m_presentationAnnotations, layer);
    if (presentationReadOnlyMode && !stopFrameMode) {
        m_presentationAnnotations.push_back(layer);
    } else {
        m_ephemeralAnnotations.push_back(layer);
    }
    update();
}

void AnnotationOverlayView::pinCurrentAnnotation() {
    if (presentationReadOnlyMode || m_ephemeralAnnotations.empty()) {
        return;
    }
    PersistentAnnotation entry;
    entry.layer = m_ephemeralAnnotations.back();
    entry.time = currentTime;
    entry.timestamp = currentTime.seconds();
    if (stopFrameMode) {
        entry.stopFrameId = currentStopFrameId;
    }
    m_persistentAnnotations.push_back(std::move(entry));
    m_ephemeralAnnotations.pop_back();
    updatePersistentVisibility();
}

bool AnnotationOverlayView::hasAnyAnnotations() const {
    return !m_persistentAnnotations.empty() || !m_ephemeralAnnotations.empty() ||
           !ephemeralPointAnnotations.empty() || !m_presentationAnnotations.empty();
}

void AnnotationOverlayView::clearAnnotations() {
    DrawingLists removed{m_persistentAnnotations, m_ephemeralAnnotations, ephemeralPointAnnotations,
                         m_presentationAnnotations};
    clearPersistentAnnotations();
    clearEphemeralAnnotations();
    clearPresentationAnnotations();
    if (!removed.persistent.empty() || !removed.ephemeral.empty() || !removed.ephemeralPoints.empty() ||
        !removed.presentation.empty()) {
        registerClearUndo(std::move(removed));
    }
}

void AnnotationOverlayView::clearPersistentAnnotations() {
    m_persistentAnnotations.clear();
    update();
}

void AnnotationOverlayView::clearPresentationAnnotations() {
    m_presentationAnnotations.clear();
    update();
}

void AnnotationOverlayView::registerClearUndo(DrawingLists removed) {
    const auto undoManager = annotationUndoManager.lock();
    if (!undoManager) {
        return;
    }
    // The undo puts the drawings back and registers the clear again as its redo; the redo's own clear
    // registers the next undo. The overlay may be gone by then: the steps then do nothing.
    undoManager->registerUndo(
        this, [overlay = QPointer<AnnotationOverlayView>(this), removed = std::move(removed)] {
            if (!overlay) {
                return;
            }
            overlay->restoreDrawings(removed);
            if (const auto manager = overlay->annotationUndoManager.lock()) {
                manager->registerUndo(overlay.data(), [overlay] {
                    if (overlay) {
                        overlay->clearAnnotations();
                    }
                });
            }
        });
}

void AnnotationOverlayView::restoreDrawings(const DrawingLists& lists) {
    m_persistentAnnotations.insert(m_persistentAnnotations.end(), lists.persistent.begin(),
                                   lists.persistent.end());
    m_ephemeralAnnotations.insert(m_ephemeralAnnotations.end(), lists.ephemeral.begin(),
                                  lists.ephemeral.end());
    ephemeralPointAnnotations.insert(ephemeralPointAnnotations.end(), lists.ephemeralPoints.begin(),
                                     lists.ephemeralPoints.end());
    m_presentationAnnotations.insert(m_presentationAnnotations.end(), lists.presentation.begin(),
                                     lists.presentation.end());
    updatePersistentVisibility();
}

void AnnotationOverlayView::clearEphemeralAnnotations() {
    m_ephemeralAnnotations.clear();
    ephemeralPointAnnotations.clear();
    update();
}

void AnnotationOverlayView::deselectAnnotation() {}
