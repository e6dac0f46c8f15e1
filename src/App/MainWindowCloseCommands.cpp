// Closing parts of the project view, the stack's movie export, and the drawing-tool commands.
// Closing changes what the window shows; nothing is deleted from the project.

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/MinimalisticToolPicker.h"
#include "App/Export/WindowStackExport.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "Platform/UndoManager.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"
#include "TagWindows/TagWindowState.h"

#include <array>

namespace {

// Sets the overlay's tool; switching drawing on drops the selection of a drawing.
void applyTool(AnnotationOverlayView& overlay, DrawingTool tool) {
    // Read before the new tool is set, since the test below needs the old one. Going from off to
    // line drops the selection, while going from line to arrow keeps it.
    const DrawingTool previous = overlay.currentTool();
    overlay.setCurrentTool(tool);
    if (tool != DrawingTool::off && previous == DrawingTool::off)
        overlay.deselectAnnotation();
}

} // namespace

void MainWindowController::menuExportStack() {
    // The dialog opens only when a performer is installed to carry out the export.
    if (m_stack && stackManager && stackExportPerformer)
        m_stackExport->showStackExportDialog();
}

void MainWindowController::menuExportStackInMode(int mode) {
    if (!m_stack || !stackManager || !stackExportPerformer)
        return;
    // A stack with nothing to export ends here quietly, before the performer is called.
    if (m_stack->exportItemCount() == 0)
        return;
    stackExportPerformer(mode);
}

void MainWindowController::menuSelectTool(int tag) {
    // The tag is an index into kMenuTools. It is tested while still signed, because a negative
    // value cast to size_t would become a huge index.
    if (tag < 0 || tag >= static_cast<int>(MainWindowCommandTable::kMenuTools.size()))
        return;
    const DrawingTool chosen = MainWindowCommandTable::kMenuTools[static_cast<size_t>(tag)];
    VideoPlayerView* player = videoPlayerView();
    DrawingTool current = DrawingTool::off;
    // The picker's selection counts before the overlay's tool, and a picker with nothing selected
    // counts as off. With arrow selected, choosing arrow gives off and choosing line gives line.
    if (m_controlPanel && m_controlPanel->toolPicker())
        current = m_controlPanel->toolPicker()->selectedTool().value_or(DrawingTool::off);
    else if (player)
        current = player->annotationOverlay()->currentTool();
    // Choosing the active tool again switches drawing off.
    const DrawingTool next = chosen == current ? DrawingTool::off : chosen;
    // Overlay and picker both receive the new tool, so that they agree when the next choice is
    // compared with the current one.
    if (player)
        applyTool(*player->annotationOverlay(), next);
    if (m_controlPanel && m_controlPanel->toolPicker())
        m_controlPanel->toolPicker()->setSelectedTool(next);
}

bool MainWindowController::digitKeysChooseDrawingTools() {
    const VideoPlayerView* player = videoPlayerView();
    if (!player)
        return false;
    const AnnotationOverlayView* overlay = player->annotationOverlay();
    // Stop frame mode is enough by itself, even with no tool chosen.
    if (overlay->stopFrameMode() || overlay->currentTool() != DrawingTool::off)
        return true;
    // Reached when the overlay's tool is off: a tool selected in the picker still makes the digits
    // choose tools.
    return m_controlPanel && m_controlPanel->toolPicker() && m_controlPanel->toolPicker()->selectedTool() &&
           *m_controlPanel->toolPicker()->selectedTool() != DrawingTool::off;
}

void MainWindowController::toolPickerChanged(int segmentIndex) {
    // The picker's segments have an order of their own, apart from kMenuTools: segment 0 is
    // freehand and segment 4 is highlight. Reordering this array changes what each segment does.
    static constexpr std::array<DrawingTool, 5> kSegments{DrawingTool::freehand, DrawingTool::line,
                                                          DrawingTool::arrow, DrawingTool::circle,
                                                          DrawingTool::highlight};
    if (segmentIndex < 0 || segmentIndex >= static_cast<int>(kSegments.size()))
        return;
    if (VideoPlayerView* player = videoPlayerView())
        applyTool(*player->annotationOverlay(), kSegments[static_cast<size_t>(segmentIndex)]);
}

void MainWindowController::menuDuplicateTag() {
    // Sent through the timeline's own handling of Ctrl+D, so the menu and the key share one path.
    if (m_timeline)
        m_timeline->handleKeyboardShortcut(QStringLiteral("d"), Qt::ControlModifier);
}

void MainWindowController::menuCloseVideo() {
    // Without an open video there is nothing to close, and the undo history is left alone.
    if (!currentVideoURL)
        return;
    if (VideoPlayerView* player = videoPlayerView())
        player->clearPlayer();
    currentVideoURL.reset();
    resetControlBarTimeAndRange();
    if (m_timeline)
        m_timeline->setTrackClosed(true);
    // The pane drops its selection and shows its empty state before the stack manager is reset
    // below.
    if (m_stack) {
        if (stackManager)
            m_stack->clearSelection();
        m_stack->showEmptyState();
    }
    stackManager.reset();
    setVideoInputContext(VideoInputContext::track);
    selectedTagForEditing.reset();
    adjacentClipFrameCache.clear();
    // Closing the video is not undoable, and what was recorded for it goes too.
    m_globalUndoManager->removeAllActions();
}

void MainWindowController::menuCloseTrack() {
    if (!currentVideoURL)
        return;
    // Undo brings the rows back; it registers no redo.
    QPointer<MainWindowController> weakSelf(this);
    // Undo opens the track again but does not bring back the tag that was selected for editing,
    // which is reset below.
    m_globalUndoManager->registerUndo(this, [weakSelf] {
        if (weakSelf && weakSelf->m_timeline)
            weakSelf->m_timeline->setTrackClosed(false);
    });
    m_globalUndoManager->setActionName(QStringLiteral("Close Track"));
    selectedTagForEditing.reset();
    if (m_timeline)
        m_timeline->setTrackClosed(true);
    // A selected stack clip keeps its time display and range.
    if (!m_stack || !stackManager || m_stack->selectedItemIds().isEmpty())
        resetControlBarTimeAndRange();
}

void MainWindowController::menuCloseStack() {
    if (!stackManager)
        return;
    QPointer<MainWindowController> weakSelf(this);
    // Unlike closing the video, this leaves the stack manager in place, so the undo step only has
    // to ask the pane to restore its content.
    m_globalUndoManager->registerUndo(this, [weakSelf] {
        if (weakSelf && weakSelf->m_stack)
            weakSelf->m_stack->restoreContent();
    });
    m_globalUndoManager->setActionName(QStringLiteral("Close Stack"));
    if (m_stack) {
        m_stack->clearSelection();
        m_stack->showEmptyState();
    }
    setVideoInputContext(VideoInputContext::track);
}

void MainWindowController::menuCloseTemplate() {
    if (!m_tagWindow)
        return;
    TagWindowState& state = m_tagWindow->windowState();
    if (!state.selectedTemplate())
        return;
    // Template and mode are copied out of the window's state, because closing changes that state
    // and the undo step needs the values from before.
    const TagWindowTemplate closed = *state.selectedTemplate();
    const std::optional<TagWindowMode> mode = state.currentMode();
    // Registered before the close is tried: when the user declines, undoing re-applies the template
    // that is still shown.
    QPointer<MainWindowController> weakSelf(this);
    m_globalUndoManager->registerUndo(this, [weakSelf, closed, mode] {
        if (weakSelf && weakSelf->m_tagWindow)
            weakSelf->m_tagWindow->restoreTemplate(closed, mode);
    });
    m_globalUndoManager->setActionName(QStringLiteral("Close Template"));
    m_tagWindow->closeTemplate();
}
