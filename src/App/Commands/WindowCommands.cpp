/*
 * Carries out the window's small commands by looking up the panes, player and undo manager in the
 * context at each call, and doing nothing when one it needs is absent. Close Video wipes the undo
 * history, while closing the track, stack or template registers a step that brings the content
 * back. Drawing tools chosen in the menu or the picker both go through applyTool(). The closed
 * video's URL is the state kept between calls: menuCloseVideo() sets it and trackReopened() uses
 * it up.
 */
#include "App/Commands/WindowCommands.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/MinimalisticToolPicker.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/WindowControlBar.h"
#include "Controls/ui/TransientNotice.h"
#include "Document/ProjectDocument.h"
#include "Platform/UndoManager.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "TagWindows/TagWindowState.h"

#include <QApplication>
#include <QPointer>

#include <array>
#include <utility>

WindowCommands::WindowCommands(MainWindowContext& context)
    : m_context(context) {}

WindowCommands::~WindowCommands() = default;

// --- closing -----------------------------------------------------------------------------------------

void WindowCommands::menuCloseVideo() {
    // With no video shown nothing happens, so a repeated Close Video cannot overwrite the
    // remembered URL with an empty one.
    if (!m_context.shownVideoURL())
        return;
    // Remembered before onVideoForgotten runs, because the window then no longer knows which video
    // it showed.
    m_closedVideo = m_context.shownVideoURL();
    if (VideoPlayerView* player = m_context.videoPlayerView())
        player->clearPlayer();
    if (onVideoForgotten)
        onVideoForgotten();
    WindowControlBar::resetTimeAndRange(m_context);
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->setTrackClosed(true);
    // The stack pane is emptied before onStackForgotten, while the window still has its stack
    // manager; the selection is cleared only if there is one.
    if (StackPane* stack = m_context.stackPane()) {
        if (m_context.currentStackManager())
            stack->clearSelection();
        stack->showEmptyState();
    }
    if (onStackForgotten)
        onStackForgotten();
    m_context.setVideoInputContext(VideoInputContext::track);
    if (onEditedTagCleared)
        onEditedTagCleared();
    // Closing the video is not undoable, and what was recorded for it goes too.
    if (const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager())
        undo->removeAllActions();
}

void WindowCommands::trackReopened() {
    // The exchange empties the memory whatever follows, so one closed video is reloaded at most
    // once, and it is also dropped when another video is already on screen.
    const std::optional<QUrl> closed = std::exchange(m_closedVideo, std::nullopt);
    if (!closed || m_context.shownVideoURL())
        return;
    const ProjectDocument* document = m_context.currentDocument();
    // The document's own URL wins because it may have changed since the close: if a.mp4 was closed
    // and the document now names b.mp4, b.mp4 is loaded.
    const QUrl video = document && document->videoURL ? *document->videoURL : *closed;
    if (onReloadVideo)
        onReloadVideo(video);
}

void WindowCommands::menuCloseTrack() {
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    if (!m_context.shownVideoURL() || !undo)
        return;
    // Undo brings the rows back; it registers no redo.
    QPointer<WindowCommands> weakSelf(this);
    // The step may run after this object is gone; the weak pointer is then null, the timeline
    // comes out as null and undo does nothing.
    undo->registerUndo(this, [weakSelf] {
        if (TimelinePane* timeline = weakSelf ? weakSelf->m_context.timelinePane() : nullptr)
            timeline->setTrackClosed(false);
    });
    undo->setActionName(QStringLiteral("Close Track"));
    if (onEditedTagCleared)
        onEditedTagCleared();
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->setTrackClosed(true);
    // A selected stack clip keeps its time display and range.
    StackPane* stack = m_context.stackPane();
    // The reset is skipped only when a stack pane, a stack manager and a selected item are all
    // there.
    if (!stack || !m_context.currentStackManager() || stack->selectedItemIds().isEmpty())
        WindowControlBar::resetTimeAndRange(m_context);
}

// Unlike Close Video, this does not call onStackForgotten, so the window is not told to drop its
// stack manager and the undo step can ask the pane to restore its content.
void WindowCommands::menuCloseStack() {
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    if (!m_context.currentStackManager() || !undo)
        return;
    QPointer<WindowCommands> weakSelf(this);
    undo->registerUndo(this, [weakSelf] {
        if (StackPane* stack = weakSelf ? weakSelf->m_context.stackPane() : nullptr)
            stack->restoreContent();
    });
    undo->setActionName(QStringLiteral("Close Stack"));
    if (StackPane* stack = m_context.stackPane()) {
        stack->clearSelection();
        stack->showEmptyState();
    }
    m_context.setVideoInputContext(VideoInputContext::track);
}

void WindowCommands::menuCloseTemplate() {
    TagWindowPane* tagWindow = m_context.tagWindowPane();
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    if (!tagWindow || !undo)
        return;
    TagWindowState& state = tagWindow->windowState();
    if (!state.selectedTemplate())
        return;
    // Template and mode are copied out now, since the undo step runs later, when the window state
    // may hold something else.
    const TagWindowTemplate closed = *state.selectedTemplate();
    const std::optional<TagWindowMode> mode = state.currentMode();
    // Registered before the close is tried: when the user declines, undoing re-applies the template
    // that is still shown.
    QPointer<WindowCommands> weakSelf(this);
    undo->registerUndo(this, [weakSelf, closed, mode] {
        if (TagWindowPane* pane = weakSelf ? weakSelf->m_context.tagWindowPane() : nullptr)
            pane->restoreTemplate(closed, mode);
    });
    undo->setActionName(QStringLiteral("Close Template"));
    tagWindow->closeTemplate();
}

// --- drawing tools -----------------------------------------------------------------------------------

void WindowCommands::applyTool(AnnotationOverlayView& overlay, DrawingTool tool) {
    // Read before the new tool replaces it. Going from off to line drops the selected drawing;
    // going from line to arrow, or from line to off, keeps it.
    const DrawingTool previous = overlay.currentTool();
    overlay.setCurrentTool(tool);
    if (tool != DrawingTool::off && previous == DrawingTool::off)
        overlay.deselectAnnotation();
}

void WindowCommands::menuSelectTool(int tag) {
    // Checked while still signed: a negative tag cast to size_t would become a huge index.
    if (tag < 0 || tag >= static_cast<int>(MainWindowCommandTable::kMenuTools.size()))
        return;
    const DrawingTool chosen = MainWindowCommandTable::kMenuTools[static_cast<size_t>(tag)];
    VideoPlayerView* player = m_context.videoPlayerView();
    CombinedControlBar* bar = m_context.controlPanel();
    MinimalisticToolPicker* picker = bar ? bar->toolPicker() : nullptr;
    // The picker decides what counts as active, and no selection in it means off. The overlay is
    // asked only when there is no picker.
    DrawingTool current = DrawingTool::off;
    if (picker)
        current = picker->selectedTool().value_or(DrawingTool::off);
    else if (player)
        current = player->annotationOverlay()->currentTool();
    // Choosing the active tool again switches drawing off.
    const DrawingTool next = chosen == current ? DrawingTool::off : chosen;
    // Overlay and picker get the same tool, so that the next choice is compared with what is
    // really in use. With arrow active, choosing arrow sets both to off, and choosing line sets
    // both to line.
    if (player)
        applyTool(*player->annotationOverlay(), next);
    if (picker)
        picker->setSelectedTool(next);
}

bool WindowCommands::digitKeysChooseDrawingTools() const {
    const VideoPlayerView* player = m_context.videoPlayerView();
    if (!player)
        return false;
    const AnnotationOverlayView* overlay = player->annotationOverlay();
    // A stop frame is enough by itself, even with every tool off.
    if (overlay->stopFrameMode() || overlay->currentTool() != DrawingTool::off)
        return true;
    const CombinedControlBar* bar = m_context.controlPanel();
    const MinimalisticToolPicker* picker = bar ? bar->toolPicker() : nullptr;
    // Reached when the overlay's tool is off: a tool selected in the picker still counts.
    return picker && picker->selectedTool() && *picker->selectedTool() != DrawingTool::off;
}

void WindowCommands::toolPickerChanged(int segmentIndex) {
    // The order is that of the picker's segments, so the two must change together. Choosing a
    // segment sets its tool outright, without the menu's switching off on a second choice.
    static constexpr std::array<DrawingTool, 5> kSegments{DrawingTool::freehand, DrawingTool::line,
                                                          DrawingTool::arrow, DrawingTool::circle,
                                                          DrawingTool::highlight};
    if (segmentIndex < 0 || segmentIndex >= static_cast<int>(kSegments.size()))
        return;
    if (VideoPlayerView* player = m_context.videoPlayerView())
        applyTool(*player->annotationOverlay(), kSegments[static_cast<size_t>(segmentIndex)]);
}

// --- the timeline and the stack ----------------------------------------------------------------------

void WindowCommands::menuDuplicateTag() {
    // Sent to the timeline as the Ctrl+D shortcut, so menu and key share one implementation.
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->handleKeyboardShortcut(QStringLiteral("d"), Qt::ControlModifier);
}

void WindowCommands::menuExportStack() {
    if (m_context.stackPane() && m_context.currentStackManager() && stackExportPerformer &&
        onShowStackExportDialog)
        onShowStackExportDialog();
}

void WindowCommands::menuExportStackInMode(int mode) {
    StackPane* stack = m_context.stackPane();
    if (!stack || !m_context.currentStackManager() || !stackExportPerformer)
        return;
    // An empty stack starts no export; otherwise the mode is handed on as it came.
    if (stack->exportItemCount() == 0)
        return;
    stackExportPerformer(mode);
}

// --- refusals: a beep and a short message over the player, never silence ----------------------------

void WindowCommands::beep() {
    if (systemBeep)
        systemBeep();
    else
        QApplication::beep();
}

void WindowCommands::refuseCommand(const QString& reason) {
    beep();
    QWidget* host = m_context.videoPlayerView();
    // Without a player the message goes over the window's own view.
    if (!host)
        host = m_context.view();
    TransientNotice::show(host, reason);
}
