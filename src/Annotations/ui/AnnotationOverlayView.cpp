#include "Annotations/ui/AnnotationOverlayView.h"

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

void AnnotationOverlayView::updatePersistentVisibility() {}

void AnnotationOverlayView::clearEphemeralAnnotations() {}

void AnnotationOverlayView::deselectAnnotation() {}
