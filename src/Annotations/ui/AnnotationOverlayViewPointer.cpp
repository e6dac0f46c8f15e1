// Pointer input of the overlay: presses, drags and releases in the widget's y-down coordinates are
// turned into the overlay's y-up ones and handed to the stroke of the current tool. Main thread.
#include "Annotations/ui/AnnotationOverlayView.h"

#include <QMouseEvent>

QPointF AnnotationOverlayView::overlayPoint(QPointF widgetPoint) const {
    return QPointF(widgetPoint.x(), height() - widgetPoint.y());
}

void AnnotationOverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF p = overlayPoint(event->position());
    if (m_currentTool != DrawingTool::off) {
        beginAnnotation(p);
        return;
    }
    event->ignore();
}

void AnnotationOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton)) {
        event->ignore();
        return;
    }
    continueAnnotation(overlayPoint(event->position()));
}

void AnnotationOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    completeAnnotation(overlayPoint(event->position()));
}
