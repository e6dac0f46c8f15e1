// The wiring of the timeline's commands (tag boundaries, selection loops, tag navigation, the
// playhead tick), the stop frames and the edit routing.

#include "App/EditRouting/WindowEditRouting.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "App/StackClips/StackTrimCommands.h"
#include "App/StackClips/StopFrameEditing.h"
#include "App/Stacks/StackLifecycle.h"
#include "App/Stacks/StackPlayback.h"
#include "App/TagWindowMenuCommands.h"
#include "App/TimelineCommands/SelectionLoopPlayback.h"
#include "App/TimelineCommands/TagBoundaryCommands.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "Input/ui/TransportCommands.h"
#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"
#include "TagWindows/ui/TagWindowViewController.h"

using Platform::MediaTime;

void MainWindowController::wireEditRouting() {
    QPointer<MainWindowController> weakSelf(this);
    // The controller is asked for anew at each call, because a stored pointer could outlive it.
    // Callers must expect null, which is the answer once the window is gone.
    m_editRouting->tagWindowProvider = [weakSelf]() -> TagWindowViewController* {
        return weakSelf ? TagWindowMenuCommands::controller(*weakSelf) : nullptr;
    };
}

void MainWindowController::wireStopFrames() {
    QPointer<MainWindowController> weakSelf(this);
    m_stopFrames->presentingProvider = presentingHook();
    m_stopFrames->presentationActiveProvider = presentationActiveHook();
    m_stopFrames->onRefuse = refuseHook();
    m_stopFrames->onSaveShownStopFrameDrawings = [weakSelf] {
        if (weakSelf)
            weakSelf->m_stackPlayback->saveCurrentStopFrameAnnotations(false);
    };
    m_stopFrames->onStackAlert = [weakSelf](const QString& message, const QString& informativeText) {
        if (weakSelf)
            weakSelf->m_stackLifecycle->showStackAlert(message, informativeText);
    };
    m_stopFrames->onFilesDropped = droppedFilesHook();
}

void MainWindowController::menuInsertStopFrame() {
    if (m_transport)
        m_transport->menuInsertStopFrame();
}

// Sets up two routes: the transport gets a hook that adds the stop frame, and the menu command
// goes through menuInsertStopFrame to the transport. Without a transport the command is still
// registered; menuInsertStopFrame tests for one again at call time and does nothing if there is
// none.
void MainWindowController::installStopFrameCommands() {
    QPointer<MainWindowController> weakSelf(this);
    // The hook goes on a transport that exists now, so this has to run after the transport is
    // made.
    if (m_transport) {
        m_transport->addStopFrameAtPlayhead = [weakSelf] {
            if (weakSelf)
                weakSelf->m_stopFrames->addStopFrameAtPlayhead();
        };
    }
    m_commands->setPerform(QStringLiteral("menuInsertStopFrame"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->menuInsertStopFrame();
    });
}

// Takes its edited-tag and seek hooks from the same helpers as wireTagNavigation, so both commands
// work on the same edited tag. A change of tag times is also passed on to the navigation, which
// would otherwise go on with the old boundaries.
void MainWindowController::wireTagBoundaries() {
    QPointer<MainWindowController> weakSelf(this);
    m_tagBoundaries->editedTagProvider = editedTagHook();
    m_tagBoundaries->onEditedTagChanged = editedTagChangedHook();
    m_tagBoundaries->onSeekPlayer = seekPlayerHook();
    m_tagBoundaries->onTagTimesChanged = [weakSelf] {
        if (weakSelf)
            weakSelf->m_tagNavigation->updateTagTimeBoundaries();
    };
    using Edge = TagBoundaryCommands::Edge;
    // No seconds means trimming the edge to the playhead; a value means extending by that much.
    // With Edge::end and 0.5, a clip gets extendStackClipEnd(0.5) while a stop frame gets
    // adjustStopFrameDuration(-0.5); with Edge::start the stop frame gets +0.5.
    m_tagBoundaries->onStackEdgeCommand = [weakSelf](Edge edge, std::optional<double> extendSeconds) {
        if (!weakSelf)
            return;
        StackTrimCommands& trims = *weakSelf->m_stackTrims;
        // Read when the command arrives, as the selection may have changed since wiring. It picks
        // between the stop-frame and the clip version of both the trims and the extensions.
        const bool stopFrame = trims.selectedItemIsStopFrame();
        if (!extendSeconds) {
            if (edge == Edge::start)
                stopFrame ? trims.trimStopFrameStartToPlayhead() : trims.setStackClipStartToPlayhead();
            else
                stopFrame ? trims.trimStopFrameEndToPlayhead() : trims.setStackClipEndToPlayhead();
            return;
        }
        // On a stop frame "extend start" shows it longer and "extend end" shorter.
        if (stopFrame)
            trims.adjustStopFrameDuration(edge == Edge::start ? *extendSeconds : -*extendSeconds);
        else if (edge == Edge::start)
            trims.extendStackClipStart(*extendSeconds);
        else
            trims.extendStackClipEnd(*extendSeconds);
    };
}

void MainWindowController::wireSelectionLoopPlayback() {
    QPointer<MainWindowController> weakSelf(this);
    // The result of the seek is passed back. A window that is gone counts as false, and the short
    // circuit keeps it from being dereferenced.
    m_selectionLoopPlayback->continuousSeekProvider = [weakSelf](double globalSeconds) {
        return weakSelf && weakSelf->m_footage->seekToGlobalContinuous(globalSeconds);
    };
}

// The tick handler is added as an observer, while scopedSeek is a single slot that gets assigned.
// Call this once for a player view: a second call would add another tick handler but merely
// replace the seek.
void MainWindowController::installPlayerTickAndScopedSeek() {
    m_selectionLoopPlayback->followTagEdits();
    QPointer<MainWindowController> weakSelf(this);
    // Every 1/30 s on the main thread, in this order: the held-button previews, then the loop.
    m_playerView->addTimeUpdateObserver([weakSelf](MediaTime time) {
        if (!weakSelf)
            return;
        weakSelf->m_rowCommands->updateTrackPreviews(time);
        weakSelf->m_selectionLoopPlayback->advanceSelectionLoopIfNeeded(time);
        // Comes after the loop step, so a jump the loop makes on this tick is requested before the
        // stack follows the playhead.
        weakSelf->m_stackPlayback->followPlayhead();
    });
    m_playerView->scopedSeek = [weakSelf](double deltaSeconds) {
        return weakSelf && weakSelf->m_selectionLoopPlayback->performScopedSeek(deltaSeconds);
    };
}

void MainWindowController::wireTagNavigation() {
    QPointer<MainWindowController> weakSelf(this);
    m_tagNavigation->editedTagProvider = editedTagHook();
    m_tagNavigation->onEditedTagChanged = editedTagChangedHook();
    m_tagNavigation->continuousSeekProvider = [weakSelf](double globalSeconds) {
        return weakSelf && weakSelf->m_footage->seekToGlobalContinuous(globalSeconds);
    };
    m_tagNavigation->onSeekPlayer = seekPlayerHook();
    // The argument is a time on the timeline, not within one video. False is also the answer when
    // the window is gone.
    m_tagNavigation->projectVideoReloadProvider = [weakSelf](double timelineSeconds) {
        return weakSelf && weakSelf->m_stackPlayback->showProjectVideoForTimeline(timelineSeconds);
    };
}
