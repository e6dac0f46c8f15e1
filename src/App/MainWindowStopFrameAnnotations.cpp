// The window's side of the drawings on stop frames: what the player's drawing overlay reports is
// stored in the stack item of the stop frame it belongs to, through the stack manager.

#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/CenteredInlineTextView.h"
#include "App/MainWindowController.h"
#include "App/Presentation/WindowPresentation.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"

#include <QApplication>

// The handlers sit on the player's overlay, so this must run once the player view exists. Earlier
// calls install nothing.
void MainWindowController::installAnnotationOverlayHandlers() {
    VideoPlayerView* player = videoPlayerView();
    if (!player) {
        return;
    }
    AnnotationOverlayView* drawings = player->annotationOverlay();
    QPointer<MainWindowController> weakSelf(this);
    drawings->onStopFrameAnnotationsEdited = [weakSelf] {
        if (weakSelf) {
            weakSelf->saveCurrentStopFrameAnnotations(false);
        }
    };
    // Edits to a stop frame that is no longer shown come with its item id, because the current
    // frame would be the wrong one to save.
    drawings->onHiddenStopFrameAnnotationsEdited = [weakSelf](const QUuid& itemId) {
        if (weakSelf) {
            weakSelf->saveStopFrameAnnotations(itemId);
        }
    };
    drawings->contentFocusProvider = [weakSelf]() -> QWidget* {
        return weakSelf ? weakSelf->view() : nullptr;
    };
}

void MainWindowController::saveStopFrameAnnotations(const QUuid& itemId) {
    VideoPlayerView* player = videoPlayerView();
    // Nothing is stored during a presentation or for an item that has left the stack. The manager
    // is tested before it is asked for the item.
    if (m_presentation->isPresentationModeActive() || !player || !stackManager ||
        !stackManager->item(itemId)) {
        return;
    }
    const AnnotationOverlayView* drawings = player->annotationOverlay();
    // The overlay's size and video rectangle are read together with the layers, so the stored
    // snapshot describes one consistent state.
    stackManager->updateAnnotations(itemId, StopFrameAnnotations::snapshot(drawings->annotationLayers(itemId),
                                                                           QSizeF(drawings->size()),
                                                                           drawings->videoRect()));
}

bool MainWindowController::keepKeyForDrawingTextEditor() {
    AnnotationOverlayView* editing = AnnotationOverlayView::textEditingOverlay();
    // textEditingOverlay() is shared by all windows, so an edit in another window, or in one that
    // is not active, must not claim this window's key.
    if (!editing || !m_view || editing->window() != m_view->window() ||
        QApplication::activeWindow() != editing->window()) {
        return false;
    }
    editing->restoreTextEditFocusIfNeeded();
    return true;
}
