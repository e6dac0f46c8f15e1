/*
 * Answers the key routing by calling the window's features, one call per key action. Nothing is
 * kept here but the window reference: the feature or pane is asked for again at every call, so a
 * pane that is made or closed later needs no update in this class. Bool results carry the answer
 * back to the routing, and the bool methods that reach a pane answer false when the window has
 * none. Questions such as whether something is selected are separate from the actions, which do
 * not repeat the test here.
 */
#include "App/Input/WindowKeyTargets.h"

#include "App/Commands/WindowCommands.h"
#include "App/EditRouting/WindowEditRouting.h"
#include "App/Hover/WindowHover.h"
#include "App/MainWindowController.h"
#include "App/Presentation/PresentationPlayback.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/Recording/WindowRecording.h"
#include "App/Selection/WindowSelection.h"
#include "App/StackClips/SplitAndNotes.h"
#include "App/StackClips/StackClipEditing.h"
#include "App/StackClips/StopFrameEditing.h"
#include "App/StackClips/TimelineToStackTransfer.h"
#include "App/Stacks/StackPlayback.h"
#include "App/TimelineCommands/TagBoundaryCommands.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "App/WindowUndo.h"
#include "Input/ui/TransportCommands.h"

// Binds the reference and calls nothing on the window, so this object can be made while the window
// is still being constructed. The window has to outlive it, because later calls go through
// m_window without a check.
WindowKeyTargets::WindowKeyTargets(MainWindowController& window)
    : m_window(window) {}

// --- state ---------------------------------------------------------------------------------------

bool WindowKeyTargets::keepKeyForDrawingTextEditor() {
    return m_window.stopFrames().keepKeyForDrawingTextEditor();
}

bool WindowKeyTargets::isRecordingCountingDown() const {
    return m_window.recording().isRecordingCountingDown();
}

bool WindowKeyTargets::isPresentationModeEnabled() const {
    return m_window.presentation().isPresentationModeEnabled();
}

VideoInputContext WindowKeyTargets::videoInputContext() const {
    return m_window.videoInputContext();
}

// --- recording -----------------------------------------------------------------------------------

void WindowKeyTargets::cancelPendingRecordingStart() {
    m_window.recording().cancelPendingRecordingStart();
}

void WindowKeyTargets::stopRecordingIfActive() {
    m_window.recording().stopRecordingIfActive();
}

// --- transport and presentation ------------------------------------------------------------------

// Ctrl+Shift+F, the menu command and Escape while presenting: leaves when presentation is entered
// or running, else enters.
void WindowKeyTargets::menuTogglePresentation() {
    // The toggle goes through the transport commands, while isPresentationModeEnabled() reads the
    // state from presentation(). A change to how the mode is entered or left has to keep both in
    // step.
    m_window.transport().menuTogglePresentation();
}

void WindowKeyTargets::menuPlayPause() {
    m_window.transport().menuPlayPause();
}

void WindowKeyTargets::menuNextFrame() {
    m_window.transport().menuNextFrame();
}

void WindowKeyTargets::menuPreviousFrame() {
    m_window.transport().menuPreviousFrame();
}

void WindowKeyTargets::menuSeekForwardHalf() {
    m_window.transport().menuSeekForwardHalf();
}

void WindowKeyTargets::menuSeekBackwardHalf() {
    m_window.transport().menuSeekBackwardHalf();
}

void WindowKeyTargets::menuSeekForward1_5() {
    m_window.transport().menuSeekForward1_5();
}

void WindowKeyTargets::menuSeekBackward1_5() {
    m_window.transport().menuSeekBackward1_5();
}

void WindowKeyTargets::menuNextPresentationItem() {
    // The argument is the direction: true steps to the next item, false in the method below to the
    // previous one, so both keys share one stepping routine.
    m_window.presentation().playback().stepPresentationItem(true);
}

void WindowKeyTargets::menuPreviousPresentationItem() {
    m_window.presentation().playback().stepPresentationItem(false);
}

// --- stack clips and stop frames -----------------------------------------------------------------

void WindowKeyTargets::splitClipAtPlayhead() {
    m_window.splitAndNotes().splitClipAtPlayhead();
}

void WindowKeyTargets::addTitleCardAtPlayhead() {
    m_window.stopFrames().addTitleCardAtPlayhead();
}

void WindowKeyTargets::addStopFrameAtPlayhead() {
    m_window.stopFrames().addStopFrameAtPlayhead();
}

void WindowKeyTargets::addSelectedTagToStack() {
    m_window.stackTransfer().addSelectedTagToStack();
}

// --- copy and paste ------------------------------------------------------------------------------

bool WindowKeyTargets::copySelectedAnnotation() {
    return m_window.splitAndNotes().copySelectedAnnotation();
}

bool WindowKeyTargets::copySelectedStackClips() {
    return m_window.stackClipEditing().copySelectedStackClips();
}

bool WindowKeyTargets::pasteAnnotation() {
    return m_window.splitAndNotes().pasteAnnotation();
}

// The image paste goes to stack playback, not to stopFrames(), which adds the stop frames. The
// three paste methods are independent: none tries another when it returns false, so their order of
// preference is up to the caller.
bool WindowKeyTargets::pasteImageInStopFrame() {
    return m_window.stackPlayback().pasteImageInStopFrame();
}

bool WindowKeyTargets::pasteStackClips() {
    return m_window.stackClipEditing().pasteStackClips();
}

// --- the Delete chain ----------------------------------------------------------------------------

bool WindowKeyTargets::deleteSelectedAnnotation() {
    // Deleting an annotation goes to stack playback, although copying and pasting one go through
    // splitAndNotes().
    return m_window.stackPlayback().deleteSelectedAnnotation();
}

bool WindowKeyTargets::deleteSelectedStopFrame() {
    return m_window.stackPlayback().deleteSelectedStopFrame();
}

bool WindowKeyTargets::deleteSelectedStackClips() {
    return m_window.stackClipEditing().deleteSelectedStackClips();
}

bool WindowKeyTargets::deleteSelectedReportCell() {
    return m_window.editRouting().deleteSelectedReportCell();
}

bool WindowKeyTargets::shouldTrackHandleDeleteKey() {
    TimelinePane* timeline = m_window.timelinePane();
    // The null test comes first, so without a timeline the answer is false and the selection is
    // not asked for.
    return timeline && timeline->hasActiveSelections();
}

// The key and its modifiers pass through unchanged. The selection test of
// shouldTrackHandleDeleteKey() is not made here, so a caller that depends on it has to ask first.
bool WindowKeyTargets::handleTrackEditingShortcut(const QString& key, Qt::KeyboardModifiers modifiers) {
    TimelinePane* timeline = m_window.timelinePane();
    return timeline && timeline->handleKeyboardShortcut(key, modifiers);
}

bool WindowKeyTargets::shouldBuildModeHandleDeleteKey() {
    TagWindowPane* tagWindow = m_window.tagWindowPane();
    return tagWindow && tagWindow->hasBuildModeSelection();
}

bool WindowKeyTargets::handleBuildModeDeleteKey() {
    // The pane is fetched again instead of being remembered from shouldBuildModeHandleDeleteKey():
    // if it went away between the question and the action, the key counts as not handled and no
    // stale pointer is used.
    TagWindowPane* tagWindow = m_window.tagWindowPane();
    return tagWindow && tagWindow->handleBuildModeDeleteKey();
}

// --- timeline and tags ---------------------------------------------------------------------------

bool WindowKeyTargets::clearTrackSelectionByEscape() {
    return m_window.selection().clearTrackSelectionByEscape();
}

void WindowKeyTargets::addNewRowByHover() {
    m_window.hover().addNewRowByHover();
}

void WindowKeyTargets::navigateToNextTag(bool includeEnds) {
    // includeEnds is handed on as the routing chose it; no default is applied here.
    m_window.tagNavigation().navigateToNextTag(includeEnds);
}

void WindowKeyTargets::navigateToPreviousTag(bool includeEnds) {
    m_window.tagNavigation().navigateToPreviousTag(includeEnds);
}

void WindowKeyTargets::setTagStartTimeToPlayhead() {
    m_window.tagBoundaries().setTagStartTimeToPlayhead();
}

void WindowKeyTargets::setTagEndTimeToPlayhead() {
    m_window.tagBoundaries().setTagEndTimeToPlayhead();
}

void WindowKeyTargets::extendTagStartTime() {
    m_window.tagBoundaries().extendTagStartTime();
}

void WindowKeyTargets::extendTagEndTime() {
    m_window.tagBoundaries().extendTagEndTime();
}

void WindowKeyTargets::extendStartTimeSmall() {
    m_window.tagBoundaries().extendStartTimeSmall();
}

void WindowKeyTargets::extendEndTimeSmall() {
    m_window.tagBoundaries().extendEndTimeSmall();
}

void WindowKeyTargets::duplicateTag() {
    m_window.windowCommands().menuDuplicateTag();
}

// --- drawing tools -------------------------------------------------------------------------------

bool WindowKeyTargets::digitKeysChooseDrawingTools() {
    return m_window.windowCommands().digitKeysChooseDrawingTools();
}

void WindowKeyTargets::selectDrawingTool(int index) {
    // The index is passed as given, with no offset and no range check: 2 arrives at
    // menuSelectTool() as 2. Its numbering must therefore agree between the routing and the window
    // commands.
    m_window.windowCommands().menuSelectTool(index);
}

// --- window-wide ---------------------------------------------------------------------------------

void WindowKeyTargets::globalUndo() {
    // Undo and redo must be given the same manager, or a redo would look for its step in a history
    // where nothing was undone.
    WindowUndo::undoLatest(m_window.globalUndoManager());
}

void WindowKeyTargets::globalRedo() {
    WindowUndo::redoLatest(m_window.globalUndoManager());
}

void WindowKeyTargets::switchToTagMode() {
    // Without a tag window the mode key does nothing, and as the method returns no value the
    // routing is not told.
    if (TagWindowPane* tagWindow = m_window.tagWindowPane())
        tagWindow->switchToMode(TagWindowMode::tag);
}

void WindowKeyTargets::switchToBuildMode() {
    if (TagWindowPane* tagWindow = m_window.tagWindowPane())
        tagWindow->switchToMode(TagWindowMode::build);
}

// --- tag-button hotkeys and notes ----------------------------------------------------------------

bool WindowKeyTargets::handleCodingShortcut(const QString& key) {
    TagWindowPane* tagWindow = m_window.tagWindowPane();
    return tagWindow && tagWindow->handleCodingShortcut(key);
}

bool WindowKeyTargets::hasSelectedStackClip() {
    StackPane* stack = m_window.stackPane();
    // The pane is tested before its selection is read, and a current stack manager is required as
    // well: two selected items with no manager still give false. With both present, one selected
    // item or several give true.
    return stack && m_window.currentStackManager() && !stack->selectedItemIds().isEmpty();
}

void WindowKeyTargets::editStackClipNote() {
    m_window.splitAndNotes().editStackClipNote();
}

bool WindowKeyTargets::hasTagForBoundaryEdit() {
    // The lookup yields an optional tag, reduced here to whether there is one; the tag itself is
    // not handed to the caller.
    return m_window.tagBoundaries().tagForBoundaryEdit().has_value();
}

void WindowKeyTargets::editTrackTagNote() {
    m_window.splitAndNotes().editTrackTagNote();
}
