// The wiring of the window's selection, hover, small commands and clip playlist.

#include "App/ClipPlaylist/WindowClipPlaylist.h"
#include "App/Commands/WindowCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/Hover/WindowHover.h"
#include "App/MainWindowController.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/Selection/WindowSelection.h"
#include "App/Stacks/StackPlayback.h"
#include "App/TimelineCommands/TagBoundaryCommands.h"
#include "App/TimelineCommands/TagNavigation.h"

// The hooks capture a QPointer instead of `this`, so one that fires after the window is destroyed
// does nothing. The members used inside the hooks are read when the hook is called, not when it is
// wired.
void MainWindowController::wireSelection() {
    QPointer<MainWindowController> weakSelf(this);
    // Passes true, whereas the stop frames' own save hook in wireStopFrames passes false; the two
    // routes are not interchangeable.
    m_selection->onSaveStopFrameDrawings = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackPlayback->saveCurrentStopFrameAnnotations(true);
    };
    m_selection->onLeaveStopFrameDisplay = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackPlayback->leaveStopFrameDisplay();
    };
    m_selection->onJumpToTag = [weakSelf](const VideoTag& tag) {
        if (weakSelf)
            weakSelf->m_tagNavigation->jumpToTag(tag);
    };
}

void MainWindowController::wireHover() {
    m_hover->presentingProvider = presentingHook();
}

void MainWindowController::wireWindowCommands() {
    QPointer<MainWindowController> weakSelf(this);
    m_windowCommands->onEditedTagCleared = [weakSelf] {
        if (weakSelf)
            weakSelf->m_selection->setEditedTag(std::nullopt);
    };
    m_windowCommands->onVideoForgotten = [weakSelf] {
        if (weakSelf)
            weakSelf->m_footage->setCurrentVideoURL(std::nullopt);
    };
    m_windowCommands->onStackForgotten = [weakSelf] {
        if (!weakSelf)
            return;
        // This drops the window's reference. With stackManager null, the next prepareStackForVideo
        // takes the stack from the document again or makes a new one.
        weakSelf->stackManager.reset();
        weakSelf->m_stackPlayback->clearAdjacentClipFrames();
    };
    // The false is loadVideoFile's isNewProject argument: reloading a video does not start a new
    // project.
    m_windowCommands->onReloadVideo = [weakSelf](const QUrl& video) {
        if (weakSelf)
            weakSelf->m_footage->loadVideoFile(video, false);
    };
}

void MainWindowController::wireClipPlaylist() {
    QPointer<MainWindowController> weakSelf(this);
    m_clipPlaylist->boundaryTagProvider = [weakSelf]() -> std::optional<VideoTag> {
        // A window that is gone gives the same answer as having no tag to edit.
        return weakSelf ? weakSelf->m_tagBoundaries->tagForBoundaryEdit() : std::nullopt;
    };
    m_clipPlaylist->onRefuse = refuseHook();
}
