// What the window's key routing reaches: the transport commands and the panes that exist. Keys for
// panes that are not in the window fall through to the routing's defaults (nothing taken).

#include "App/MainWindowController.h"
#include "App/Presentation/PresentationPlayback.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/StackClips/SplitAndNotes.h"
#include "App/StackClips/StackClipEditing.h"
#include "App/TimelineCommands/TagBoundaryCommands.h"
#include "Input/ui/TransportCommands.h"

// Reads the state from m_presentation, which is dereferenced unchecked and so must exist before
// keys are routed here. addNewRowByHover also asks this and adds no row while it is true.
bool MainWindowController::isPresentationModeEnabled() const {
    return m_presentation->isPresentationModeEnabled();
}

// Ctrl+Shift+F, the menu command and Escape while presenting: leaves when presentation is entered
// or running, else enters.
void MainWindowController::menuTogglePresentation() {
    m_transport->menuTogglePresentation();
}

// The argument is the direction: true steps to the next item, false to the previous one.
void MainWindowController::menuNextPresentationItem() {
    m_presentation->playback().stepPresentationItem(true);
}

void MainWindowController::menuPreviousPresentationItem() {
    m_presentation->playback().stepPresentationItem(false);
}

// This and the frame and seek commands below pass straight to m_transport, which must exist; no
// pane is consulted.
void MainWindowController::menuPlayPause() {
    m_transport->menuPlayPause();
}

void MainWindowController::menuNextFrame() {
    m_transport->menuNextFrame();
}

void MainWindowController::menuPreviousFrame() {
    m_transport->menuPreviousFrame();
}

void MainWindowController::menuSeekForwardHalf() {
    m_transport->menuSeekForwardHalf();
}

void MainWindowController::menuSeekBackwardHalf() {
    m_transport->menuSeekBackwardHalf();
}

void MainWindowController::menuSeekForward1_5() {
    m_transport->menuSeekForward1_5();
}

void MainWindowController::menuSeekBackward1_5() {
    m_transport->menuSeekBackward1_5();
}

// Only a question, nothing is deleted here. The null test comes first, so without a timeline the
// answer is false and the selection is never read.
bool MainWindowController::shouldTrackHandleDeleteKey() {
    return m_timeline && m_timeline->hasActiveSelections();
}

// Returns the timeline's own answer, so a key it does not take, such as "d" without Control, is
// reported as not handled.
bool MainWindowController::handleTrackEditingShortcut(const QString& key, Qt::KeyboardModifiers modifiers) {
    return m_timeline && m_timeline->handleKeyboardShortcut(key, modifiers);
}

// The pane outlives any single stack and its selection means something only while a stack manager
// exists, hence the second test before the ids are read.
bool MainWindowController::hasSelectedStackClip() {
    return m_stack && stackManager && !m_stack->selectedItemIds().isEmpty();
}

// Only the presence of a tag counts here; the tag itself is dropped, so a caller that needs it
// must ask again.
bool MainWindowController::hasTagForBoundaryEdit() {
    return m_tagBoundaries->tagForBoundaryEdit().has_value();
}

bool MainWindowController::handleCodingShortcut(const QString& key) {
    return m_tagWindow && m_tagWindow->handleCodingShortcut(key);
}

// Tells whether a selection exists, while handleBuildModeDeleteKey does the removal and can still
// return false when nothing was removed.
bool MainWindowController::shouldBuildModeHandleDeleteKey() {
    return m_tagWindow && m_tagWindow->hasBuildModeSelection();
}

bool MainWindowController::handleBuildModeDeleteKey() {
    return m_tagWindow && m_tagWindow->handleBuildModeDeleteKey();
}

// Does nothing without a tag window; the mode is not remembered for a pane made later.
void MainWindowController::switchToTagMode() {
    if (m_tagWindow)
        m_tagWindow->switchToMode(TagWindowMode::tag);
}

void MainWindowController::switchToBuildMode() {
    if (m_tagWindow)
        m_tagWindow->switchToMode(TagWindowMode::build);
}

// The clip commands hand back the result of m_stackClipEditing, so false reaches the key routing
// unchanged.
bool MainWindowController::deleteSelectedStackClips() {
    return m_stackClipEditing->deleteSelectedStackClips();
}

bool MainWindowController::copySelectedStackClips() {
    return m_stackClipEditing->copySelectedStackClips();
}

bool MainWindowController::pasteStackClips() {
    return m_stackClipEditing->pasteStackClips();
}

void MainWindowController::splitClipAtPlayhead() {
    m_splitAndNotes->splitClipAtPlayhead();
}

void MainWindowController::editStackClipNote() {
    m_splitAndNotes->editStackClipNote();
}

void MainWindowController::editTrackTagNote() {
    m_splitAndNotes->editTrackTagNote();
}

bool MainWindowController::copySelectedAnnotation() {
    return m_splitAndNotes->copySelectedAnnotation();
}

bool MainWindowController::pasteAnnotation() {
    return m_splitAndNotes->pasteAnnotation();
}
