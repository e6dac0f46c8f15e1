#include "Stack/ui/StackController.h"

#include "Stack/StackManager.h"
#include "Stack/ui/StackBackdropClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackEditBarView.h"
#include "Track/ui/TimelineRulerView.h"

#include <QNativeGestureEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

void StackController::setupZoom() {
    QPointer<StackController> self(this);
    m_containerView->onMagnificationGesture = [self](const QNativeGestureEvent& event) {
        if (self && event.gestureType() == Qt::ZoomNativeGesture) {
            self->handleCursorAnchoredPinch(event.value(), event.position());
        }
    };

    StackEditBarView* editBar = m_containerView->editBar();
    editBar->setStopFrameEnabled(true);
    editBar->setTitleCardEnabled(true);
    editBar->setSplitClipEnabled(true);
    editBar->setExportEnabled(!m_stackManager->stack().isEmpty());

    editBar->onAddRow = [self] {
        if (self) {
            self->addNewRow();
        }
    };
    // The owner's callbacks are looked up when the button is pressed, so they may be set later.
    const auto forward = [self](std::function<void()> StackController::*callback) {
        return [self, callback] {
            if (self && (self->*callback)) {
                (self->*callback)();
            }
        };
    };
    editBar->onAddStopFrame = forward(&StackController::onAddStopFrameRequested);
    editBar->onAddTitleCard = forward(&StackController::onAddTitleCardRequested);
    editBar->onSplitClip = forward(&StackController::onSplitClipRequested);
    editBar->onExport = forward(&StackController::onExportRequested);
    editBar->onModeToggled = [self](bool isEditMode) {
        if (self && self->onModeToggled) {
            self->onModeToggled(isEditMode);
        }
    };
    editBar->onLabelSearchChanged = [self](const QString& text) {
        if (self) {
            self->applyLabelFilter(text);
        }
    };
    editBar->onZoomChanged = [self](double value) {
        if (self) {
            self->m_zoomController.applyZoom(value, self->m_currentTime, self->timelineSpan(), false);
        }
    };

    m_zoomController.onZoomChanged = [self](double zoom, double scroll) {
        if (self) {
            self->handleZoomChanged(zoom, scroll);
        }
    };
    m_zoomController.onZoomAnimationCompleted = nullptr;
}

void StackController::handleZoomChanged(double zoom, double scroll) {
    if (TimelineRulerView* ruler = m_containerView->timelineRuler()) {
        ruler->zoomLevel = std::max(zoom, StackClipLayout::minimumZoom);
        ruler->scrollOffset = std::isnan(scroll) ? 0 : std::clamp(scroll, 0.0, 1.0);
        ruler->update();
    }
    if (StackEditBarView* editBar = m_containerView->editBar()) {
        editBar->setZoomLevel(zoom);
    }
    relayoutClips();
}

void StackController::handleCursorAnchoredPinch(double magnification, QPointF locationInContainer) {
    const double span = timelineSpan();
    QScrollArea* scrollArea = m_containerView->scrollView();
    StackClipLayout::PinchInput input;
    input.magnification = magnification;
    input.zoomLevel = m_zoomController.zoomLevel();
    input.minZoom = m_zoomController.minZoom;
    input.maxZoom = ZoomController::maxZoom;
    input.span = span;
    if (scrollArea) {
        input.visibleWidth = scrollArea->viewport()->width();
        input.pointerX = scrollArea->viewport()->mapFrom(m_containerView, locationInContainer).x();
        input.scrollX = scrollArea->horizontalScrollBar()->value();
    }
    const std::optional<StackClipLayout::PinchStep> step = StackClipLayout::pinchStep(input);
    if (!step) {
        return;
    }
    m_zoomController.applyZoom(step->zoomLevel, m_currentTime, span, false);
    if (!step->anchored) {
        return;
    }
    // The relayout above has widened the document, so the scroll bar can reach the new position.
    m_zoomController.setScrollOffset(step->scrollFraction);
    if (TimelineRulerView* ruler = m_containerView->timelineRuler()) {
        ruler->scrollOffset = std::clamp(step->scrollFraction, 0.0, 1.0);
        ruler->update();
    }
    scrollArea->horizontalScrollBar()->setValue(int(std::lround(step->scrollX)));
}
