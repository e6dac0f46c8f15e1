// Presentation sessions: what a presentation plays, entering and leaving it (through the window's
// full screen, or inside the window for a screen recording), and giving the editor back afterwards.
// The playback itself is in MainWindowPresentationPlayback.cpp. Main thread only.
//
// Full screen is asked of the top-level window; the session starts (or ends) when the window
// reports its state change. QWidget reports it synchronously, so on this platform the wait is
// usually empty, but a window that is slow to change, and tests, see the pending states.

#include "App/MainWindowController.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowCommandTable.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Input/ui/TransportCommands.h"
#include "Layout/ui/QuadrantLayoutController.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"
#include "Tagging/ui/TagOverlayView.h"
#include "Track/TrackRowStore.h"
#include "Track/TrackSelectionManager.h"

#include <QEvent>
#include <QMainWindow>
#include <QWindowStateChangeEvent>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

namespace {

// The drawing width of the presenter's pen.
constexpr double kSessionPenWidth = 4.0;

// The first of `ids` in the stack's layout order (rows top to bottom, items left to right); for
// rows, the first selected row.
std::optional<QUuid> sessionFirstInStackOrder(const Stack& stack, const QSet<QUuid>& ids, bool rows) {
    for (const StackRow& row : stack.rows) {
        if (rows) {
            if (ids.contains(row.id))
                return row.id;
            continue;
        }
        for (const StackItem& item : row.items) {
            if (ids.contains(item.id))
                return item.id;
        }
    }
    return ids.isEmpty() ? std::nullopt : std::optional<QUuid>(*ids.begin());
}

} // namespace

// --- set-up ------------------------------------------------------------------------------------------

void MainWindowController::setupPresentationSessions() {
    QPointer<MainWindowController> weakSelf(this);
    m_transport->enterPresentationMode = [weakSelf] {
        if (weakSelf)
            weakSelf->enterPresentationMode();
    };
    m_transport->exitPresentationMode = [weakSelf] {
        if (weakSelf)
            weakSelf->exitPresentationMode();
    };
    // The menu's "Start Presentation" rule asks whether there is anything to play.
    presentationSequenceBuilder = [weakSelf] {
        return weakSelf && weakSelf->buildPresentationSequence().has_value();
    };
    m_commands->setPerform(QStringLiteral("menuTogglePresentation"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->menuTogglePresentation();
    });
}

void MainWindowController::menuTogglePresentation() {
    m_transport->menuTogglePresentation();
}

QWidget* MainWindowController::presentationWindow() const {
    return m_view ? m_view->window() : nullptr;
}

void MainWindowController::setWindowMenuBarShown(bool shown) {
    // The window's own menu bar would stay over a full-screen presentation; the keys the
    // presentation needs reach the window's key handler without it.
    auto* window = qobject_cast<QMainWindow*>(presentationWindow());
    if (QWidget* bar = window ? window->menuWidget() : nullptr)
        bar->setVisible(shown);
}

void MainWindowController::watchPresentationWindow() {
    if (QWidget* window = presentationWindow())
        window->installEventFilter(this); // installing again moves it, never doubles it
}

void MainWindowController::handlePresentationWindowStateChange(QObject* watched, QEvent* event) {
    QWidget* window = presentationWindow();
    if (!window || watched != window)
        return; // only this controller's own window counts
    const bool wasFullScreen =
        static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowFullScreen);
    const bool isFullScreen = window->isFullScreen();
    if (!wasFullScreen && isFullScreen)
        handleWindowDidEnterFullScreen();
    else if (wasFullScreen && !isFullScreen)
        handleWindowDidExitFullScreen();
}

void MainWindowController::requestWindowFullScreen(bool fullScreen) {
    QWidget* window = presentationWindow();
    if (!window)
        return;
    if (windowFullScreenRequester) {
        windowFullScreenRequester(*window, fullScreen);
        return;
    }
    // Only the full-screen flag changes, so a window maximized before the presentation comes back
    // maximized.
    const Qt::WindowStates state = window->windowState();
    window->setWindowState(fullScreen ? state | Qt::WindowFullScreen : state & ~Qt::WindowFullScreen);
}

// --- what to play ------------------------------------------------------------------------------------

std::optional<StackPresentationSequence> MainWindowController::buildPresentationSequence() {
    // The stack wins whenever it has something to play, even with tags selected on the timeline.
    if (stackManager && m_stack) {
        if (std::optional<StackPresentationSequence> stack = StackPresentationSequenceBuilder::build(
                stackManager->stack(), m_stack->selectedItemIds(), m_stack->selectedRowIds()))
            return stack;
    }
    if (!currentVideoURL)
        return std::nullopt;
    if (std::optional<StackPresentationSequence> tags =
            buildTrackSelectionPresentationSequence(*currentVideoURL))
        return tags;
    VideoPlayerView* player = videoPlayerView();
    double duration = 0;
    if (const std::optional<MediaTime> known = player ? player->duration() : std::nullopt) {
        if (std::isfinite(known->seconds()))
            duration = known->seconds();
    }
    const double playhead = player && player->player() ? player->player()->currentTime().seconds() : 0.0;
    return StackPresentationSequenceBuilder::buildFromWholeVideo(*currentVideoURL, duration, playhead);
}

std::optional<StackPresentationSequence>
MainWindowController::buildTrackSelectionPresentationSequence(const QUrl& videoURL) {
    if (!m_timeline)
        return std::nullopt;
    const std::vector<VideoTag> tags = m_timeline->selectionManager().getSelectedTags();
    if (tags.empty())
        return std::nullopt;
    QStringList rowOrder;
    if (trackRowStore) {
        for (const TrackRow& row : trackRowStore->rows())
            rowOrder << row.label;
    }
    // Each tag plays from its own video (another source of the project); `videoURL` stands in only
    // for a tag that names none.
    return StackPresentationSequenceBuilder::buildFromTrack(tags, rowOrder, videoURL);
}

// --- entering ----------------------------------------------------------------------------------------

bool MainWindowController::preparePresentationEnter() {
    if (isPresentationModeEnabled())
        return false;
    saveCurrentStopFrameAnnotations(true);
    std::optional<StackPresentationSequence> sequence = buildPresentationSequence();
    if (!sequence || !presentationWindow())
        return false; // nothing to play, or no window: nothing happens and nothing is said
    presentationSequence = std::move(sequence);
    presentationPendingEnter = true;
    presentationPendingExit = false;
    presentationPreviousInputContext = videoInputContext();
    presentationSavedVideoTime.reset();
    if (VideoPlayerView* player = videoPlayerView()) {
        if (player->liveEdgeProvider && player->isPinnedToLiveEdge)
            presentationSavedVideoTime = MediaTime::fromSeconds(player->liveEdgeProvider(), 600);
        else if (player->player())
            presentationSavedVideoTime = player->player()->currentTime();
    }
    return true;
}

void MainWindowController::enterPresentationMode() {
    if (!preparePresentationEnter())
        return;
    watchPresentationWindow();
    presentationWasWindowFullscreen = presentationWindow()->isFullScreen();
    if (presentationWasWindowFullscreen)
        startPresentationSession();
    else
        requestWindowFullScreen(true); // the session starts when the window reports full screen
}

void MainWindowController::enterWindowedPresentationForRecording() {
    if (!preparePresentationEnter())
        return;
    watchPresentationWindow();
    // Played inside the normal window, where the recording captures it: leaving never touches the
    // window's full screen.
    presentationWasWindowFullscreen = true;
    startPresentationSession();
}

void MainWindowController::handleWindowDidEnterFullScreen() {
    if (presentationPendingEnter)
        startPresentationSession();
}

// --- the session -------------------------------------------------------------------------------------

void MainWindowController::startPresentationSession() {
    if (!presentationPendingEnter || !presentationSequence)
        return;
    // Edits made while the window was changing to full screen are kept.
    saveCurrentStopFrameAnnotations(true);
    presentationPendingEnter = false;
    isPresentationModeActive = true;
    if (m_timeline)
        m_timeline->setSuppressTimeUpdates(true);
    if (m_layout && !m_layout->isPresentationMode())
        m_layout->setPresentationMode(true, true);
    setWindowMenuBarShown(false);

    VideoPlayerView* player = videoPlayerView();
    if (player) {
        player->playerState.playbackRate = 1.0f;
        if (player->playerState.isPlaying && player->player())
            player->player()->setRate(1.0f);
    }

    const double start = std::clamp(presentationSequence->initialTotalTime, 0.0,
                                    std::max(0.0, presentationSequence->totalDuration()));
    setVideoInputContext(VideoInputContext::stack);
    presentationCurrentIndex = 0;
    presentationDisplayedElapsed = start;
    presentationElapsedWhenPaused = start;
    presentationPlaybackAnchorElapsed = start;
    presentationPlaybackStartDate.reset(); // a session starts paused
    invalidatePresentationDisplayTimer();
    presentationPreStopFrameMuteState.reset();

    if (player) {
        AnnotationOverlayView* drawings = player->annotationOverlay();
        presentationPreviousLineWidth = drawings->style.lineWidth;
        drawings->style.lineWidth = kSessionPenWidth;
        drawings->presentationReadOnlyMode = true;
        drawings->deselectAnnotation();
        drawings->dismissTextEditPopover();
        drawings->deselectAnnotation();
        drawings->clearEphemeralAnnotations();
        drawings->clearPresentationAnnotations();
    }
    if (m_tagOverlay)
        m_tagOverlay->removeAllToolTips();

    // The presenter draws with the freehand pen; the tool chosen before comes back afterwards.
    MinimalisticToolPicker* picker = m_controlPanel ? m_controlPanel->toolPicker() : nullptr;
    if (picker)
        presentationPreviousTool = picker->selectedTool().value_or(DrawingTool::off);
    else if (player)
        presentationPreviousTool = player->annotationOverlay()->currentTool();
    if (player)
        player->annotationOverlay()->setCurrentTool(DrawingTool::freehand); // from off: deselects
    if (picker)
        picker->setSelectedTool(DrawingTool::freehand); // a picker without a pen is left alone

    if (m_controlPanel) {
        m_controlPanel->clearPlaybackRange();
        m_controlPanel->setPresentationTimeline(presentationSequence->totalDuration(),
                                                presentationDisplayProvider(), presentationSeekHandler());
        m_controlPanel->resetBoundaryState();
        m_controlPanel->updatePlayState(false);
    }

    if (presentationSequence->items.empty()) {
        exitPresentationMode();
        return;
    }
    configurePresentation(start, true);
    if (m_controlPanel)
        m_controlPanel->forceTimeDisplayUpdate(MediaTime::fromSeconds(start));
}

// --- leaving -----------------------------------------------------------------------------------------

void MainWindowController::exitPresentationMode() {
    presentationPendingEnter = false; // a start still waiting for full screen will not happen
    QWidget* window = presentationWindow();
    if (window && window->isFullScreen() && !presentationPendingExit && !presentationWasWindowFullscreen) {
        // The presentation made the window full screen: the session ends when the window is back.
        presentationPendingExit = true;
        requestWindowFullScreen(false);
        return;
    }
    finalizePresentationExit();
}

void MainWindowController::handleWindowDidExitFullScreen() {
    // Leaving full screen by any means ends a running session.
    if (presentationPendingExit || isPresentationModeActive)
        finalizePresentationExit();
}

void MainWindowController::finalizePresentationExit() {
    const bool wasShowing = isPresentationModeActive || presentationPendingExit;
    presentationPendingExit = false;
    presentationPendingEnter = false;
    invalidatePresentationDisplayTimer();
    VideoPlayerView* player = videoPlayerView();
    if (presentationPreStopFrameMuteState) {
        if (player && player->player())
            player->setMuted(*presentationPreStopFrameMuteState);
        presentationPreStopFrameMuteState.reset();
    }

    presentationSequence.reset();
    presentationCurrentIndex = 0;
    presentationPendingSeekLocalTime.reset();
    presentationDisplayedElapsed = 0;
    presentationElapsedWhenPaused = 0;
    presentationPlaybackAnchorElapsed = 0;
    presentationPlaybackStartDate.reset();

    if (wasShowing && m_layout && m_layout->isPresentationMode())
        m_layout->setPresentationMode(false, true);
    setWindowMenuBarShown(true);
    isPresentationModeActive = false;

    const DrawingTool tool = presentationPreviousTool.value_or(DrawingTool::off);
    presentationPreviousTool.reset();
    if (player) {
        player->setClipNote(std::nullopt);
        AnnotationOverlayView* drawings = player->annotationOverlay();
        drawings->presentationReadOnlyMode = false;
        if (presentationPreviousLineWidth)
            drawings->style.lineWidth = *presentationPreviousLineWidth;
        drawings->setCurrentTool(tool);
    }
    presentationPreviousLineWidth.reset();
    if (m_controlPanel && m_controlPanel->toolPicker())
        m_controlPanel->toolPicker()->setSelectedTool(tool);
    if (m_tagOverlay)
        m_tagOverlay->updateTooltips();

    if (player) {
        AnnotationOverlayView* drawings = player->annotationOverlay();
        drawings->deselectAnnotation();
        drawings->clearEphemeralAnnotations();
        drawings->clearPresentationAnnotations();
        drawings->currentStopFrameId.reset();
        drawings->setStopFrameMode(false);
        player->stopFrameOverlay()->hide();
        player->stopFrameOverlay()->setImage(QImage());
    }
    if (m_controlPanel) {
        m_controlPanel->clearPresentationTimeline();
        m_controlPanel->clearPlaybackRange();
        m_controlPanel->resetBoundaryState();
        m_controlPanel->updatePlayState(false);
    }
    restoreEditorStateAfterPresentation();
    if (m_timeline)
        m_timeline->setSuppressTimeUpdates(false);
}

// --- the editor afterwards ---------------------------------------------------------------------------

void MainWindowController::restoreEditorStateAfterPresentation() {
    const VideoInputContext context = presentationPreviousInputContext.value_or(VideoInputContext::stack);
    presentationPreviousInputContext.reset();
    setVideoInputContext(context);
    if (context == VideoInputContext::track)
        restoreTrackContextAfterPresentation();
    else
        restoreStackContextAfterPresentation();
}

void MainWindowController::restoreTrackContextAfterPresentation() {
    VideoPlayerView* player = videoPlayerView();
    if (player) {
        AnnotationOverlayView* drawings = player->annotationOverlay();
        drawings->currentStopFrameId.reset();
        drawings->setStopFrameMode(false);
        player->stopFrameOverlay()->hide();
        player->stopFrameOverlay()->setImage(QImage());
    }
    if (m_controlPanel)
        m_controlPanel->clearPlaybackRange();

    // Where the player stood before; pinned live mode goes back to the live edge.
    MediaTime time = MediaTime::zero();
    if (presentationSavedVideoTime)
        time = *presentationSavedVideoTime;
    else if (player && player->liveEdgeProvider && player->isPinnedToLiveEdge)
        time = MediaTime::fromSeconds(player->liveEdgeProvider(), 600);
    else if (player && player->player())
        time = player->player()->currentTime();
    presentationSavedVideoTime.reset();
    if (!player)
        return;
    if (player->player())
        player->player()->seek(time, MediaTime::zero(), MediaTime::zero());
    player->playerState.currentTime = time;
    if (!m_controlPanel)
        return;
    const std::optional<MediaTime> duration = player->duration();
    if (!duration) {
        m_controlPanel->updateTimeDisplay(MediaTime::zero(), MediaTime::zero());
        m_controlPanel->updateProgress(0);
        return;
    }
    m_controlPanel->updateTimeDisplay(time, *duration);
    m_controlPanel->updateProgress(duration->seconds() > 0 ? time.seconds() / duration->seconds() : 0);
}

void MainWindowController::restoreStackContextAfterPresentation() {
    presentationSavedVideoTime.reset(); // the player is not moved back
    if (!m_stack || !stackManager)
        return;
    const QSet<QUuid> items = m_stack->selectedItemIds();
    if (items.size() == 1) {
        m_stack->selectClip(*items.begin(), std::nullopt);
        return;
    }
    if (items.isEmpty()) {
        handleStackSelectionCleared();
        return;
    }
    const Stack& stack = stackManager->stack();
    const QSet<QUuid> rows = m_stack->selectedRowIds();
    if (!rows.isEmpty()) {
        if (const std::optional<QUuid> row = sessionFirstInStackOrder(stack, rows, true))
            seekToFirstClipInRow(*row);
        return;
    }
    if (const std::optional<QUuid> item = sessionFirstInStackOrder(stack, items, false))
        m_stack->selectClip(*item, std::nullopt);
}
