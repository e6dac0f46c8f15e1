// Presentation sessions: what a presentation plays, entering and leaving it (through the window's
// full screen, or inside the window for a screen recording), and giving the editor back afterwards.
// The playback itself is the session's PresentationPlayback. Main thread only.
//
// Full screen is asked of the top-level window; the session starts (or ends) when the window
// reports its state change. QWidget reports it synchronously, so on this platform the wait is
// usually empty, but a window that is slow to change, and tests, see the pending states.

#include "App/Presentation/WindowPresentation.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowCommandTable.h"
#include "App/Presentation/PresentationPlayback.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Controls/ui/TransientNotice.h"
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
// Long enough to read the two sentences of what a presentation of a selection plays.
constexpr int kScopeNoticeMs = 6000;

} // namespace

std::optional<QUuid> WindowPresentation::firstInStackOrder(const Stack& stack, const QSet<QUuid>& ids,
                                                           bool rows) {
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

// --- set-up ------------------------------------------------------------------------------------------

WindowPresentation::WindowPresentation(MainWindowContext& context)
    : m_context(context)
    , m_playback(std::make_unique<PresentationPlayback>(context)) {
    QPointer<WindowPresentation> weakSelf(this);
    m_playback->sessionActiveProvider = [weakSelf] { return weakSelf && weakSelf->m_state.active; };
}

WindowPresentation::~WindowPresentation() = default;

void WindowPresentation::registerCommands(MainWindowCommandTable& commands, TransportCommands& transport) {
    QPointer<WindowPresentation> weakSelf(this);
    transport.enterPresentationMode = [weakSelf] {
        if (weakSelf)
            weakSelf->enterPresentationMode();
    };
    transport.exitPresentationMode = [weakSelf] {
        if (weakSelf)
            weakSelf->exitPresentationMode();
    };
    transport.presentationActiveProvider = [weakSelf] { return weakSelf && weakSelf->m_state.active; };
    transport.presentationPendingProvider = [weakSelf] { return weakSelf && weakSelf->m_state.pendingEnter; };
    QPointer<PresentationPlayback> weakPlayback(m_playback.get());
    transport.presentationDurationProvider = [weakPlayback]() -> std::optional<double> {
        if (!weakPlayback || !weakPlayback->state().sequence)
            return std::nullopt;
        return weakPlayback->state().sequence->totalDuration();
    };
    transport.presentationElapsedProvider = [weakPlayback] {
        return weakPlayback ? weakPlayback->currentPresentationElapsed() : 0.0;
    };
    transport.seekPresentation = [weakPlayback](double seconds) {
        if (weakPlayback)
            weakPlayback->seekPresentation(seconds);
    };
    transport.stepPresentationFrame = [weakPlayback](bool forward) {
        if (weakPlayback)
            weakPlayback->stepPresentationFrame(forward);
    };
    transport.togglePresentationPlayback = [weakPlayback] {
        if (weakPlayback)
            weakPlayback->togglePresentationPlayback();
    };
    // The menu's "Start Presentation" rule asks whether there is anything to play.
    commands.canPresentProvider = [weakSelf] {
        return weakSelf && weakSelf->buildPresentationSequence().has_value();
    };
    commands.inPresentationProvider = [weakSelf] {
        return weakSelf && weakSelf->isPresentationModeEnabled();
    };
    commands.setPerform(QStringLiteral("menuTogglePresentation"),
                        [&transport](const MenuItemRequest&) { transport.menuTogglePresentation(); });
}

QWidget* WindowPresentation::presentationWindow() const {
    return m_context.view() ? m_context.view()->window() : nullptr;
}

void WindowPresentation::setWindowMenuBarShown(bool shown) {
    // The window's own menu bar would stay over a full-screen presentation. It folds to no height
    // rather than hiding: a hidden menu bar's shortcuts stop working, and Stop Recording and Quit
    // must still answer their keys while a recording presents the window.
    auto* window = qobject_cast<QMainWindow*>(presentationWindow());
    if (QWidget* bar = window ? window->menuWidget() : nullptr)
        bar->setMaximumHeight(shown ? QWIDGETSIZE_MAX : 0);
}

void WindowPresentation::watchPresentationWindow() {
    if (QWidget* window = presentationWindow())
        window->installEventFilter(this); // installing again moves it, never doubles it
}

bool WindowPresentation::eventFilter(QObject* watched, QEvent* event) {
    QWidget* window = presentationWindow();
    if (event->type() != QEvent::WindowStateChange || !window || watched != window)
        return QObject::eventFilter(watched, event); // only this feature's own window counts
    const bool wasFullScreen =
        static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowFullScreen);
    const bool isFullScreen = window->isFullScreen();
    if (!wasFullScreen && isFullScreen)
        handleWindowDidEnterFullScreen();
    else if (wasFullScreen && !isFullScreen)
        handleWindowDidExitFullScreen();
    return QObject::eventFilter(watched, event);
}

void WindowPresentation::saveStopFrameDrawings() {
    if (onSaveStopFrameDrawings)
        onSaveStopFrameDrawings();
}

void WindowPresentation::requestWindowFullScreen(bool fullScreen) {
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

std::optional<StackPresentationSequence> WindowPresentation::buildPresentationSequence() {
    // The stack wins whenever it has something to play, even with tags selected on the timeline.
    StackManager* manager = m_context.currentStackManager().get();
    if (StackPane* pane = m_context.stackPane(); manager && pane) {
        if (std::optional<StackPresentationSequence> stack = StackPresentationSequenceBuilder::build(
                manager->stack(), pane->selectedItemIds(), pane->selectedRowIds()))
            return stack;
    }
    const std::optional<QUrl> videoURL = m_context.shownVideoURL();
    if (!videoURL)
        return std::nullopt;
    if (std::optional<StackPresentationSequence> tags = buildTrackSelectionPresentationSequence(*videoURL))
        return tags;
    VideoPlayerView* player = m_context.videoPlayerView();
    double duration = 0;
    if (const std::optional<MediaTime> known = player ? player->duration() : std::nullopt) {
        if (std::isfinite(known->seconds()))
            duration = known->seconds();
    }
    const double playhead = player && player->player() ? player->player()->currentTime().seconds() : 0.0;
    return StackPresentationSequenceBuilder::buildFromWholeVideo(*videoURL, duration, playhead);
}

std::optional<StackPresentationSequence>
WindowPresentation::buildTrackSelectionPresentationSequence(const QUrl& videoURL) {
    TimelinePane* timeline = m_context.timelinePane();
    if (!timeline)
        return std::nullopt;
    const std::vector<VideoTag> tags = timeline->selectionManager().getSelectedTags();
    if (tags.empty())
        return std::nullopt;
    QStringList rowOrder;
    if (const TrackRowStore* rows = m_context.rowStore()) {
        for (const TrackRow& row : rows->rows())
            rowOrder << row.label;
    }
    // Each tag plays from its own video (another source of the project); `videoURL` stands in only
    // for a tag that names none.
    return StackPresentationSequenceBuilder::buildFromTrack(tags, rowOrder, videoURL);
}

// --- entering ----------------------------------------------------------------------------------------

bool WindowPresentation::preparePresentationEnter() {
    if (isPresentationModeEnabled())
        return false;
    saveStopFrameDrawings();
    std::optional<StackPresentationSequence> sequence = buildPresentationSequence();
    if (!sequence || !presentationWindow())
        return false; // nothing to play, or no window: nothing happens and nothing is said
    m_playback->load(std::move(*sequence));
    m_state.pendingEnter = true;
    m_state.pendingExit = false;
    m_state.previousInputContext = m_context.videoInputContext();
    m_state.savedVideoTime.reset();
    if (VideoPlayerView* player = m_context.videoPlayerView()) {
        if (player->isLiveMode() && player->isPinnedToLiveEdge)
            m_state.savedVideoTime = MediaTime::fromSeconds(player->liveEdgeSeconds(), 600);
        else if (player->player())
            m_state.savedVideoTime = player->player()->currentTime();
    }
    return true;
}

void WindowPresentation::enterPresentationMode() {
    if (!preparePresentationEnter())
        return;
    watchPresentationWindow();
    m_state.wasWindowFullscreen = presentationWindow()->isFullScreen();
    if (m_state.wasWindowFullscreen)
        startPresentationSession();
    else
        requestWindowFullScreen(true); // the session starts when the window reports full screen
}

void WindowPresentation::enterWindowedPresentationForRecording() {
    if (!preparePresentationEnter())
        return;
    watchPresentationWindow();
    // Played inside the normal window, where the recording captures it: leaving never touches the
    // window's full screen.
    m_state.wasWindowFullscreen = true;
    startPresentationSession();
}

void WindowPresentation::handleWindowDidEnterFullScreen() {
    if (m_state.pendingEnter)
        startPresentationSession();
}

// --- the session -------------------------------------------------------------------------------------

void WindowPresentation::startPresentationSession() {
    const std::optional<StackPresentationSequence>& sequence = m_playback->state().sequence;
    if (!m_state.pendingEnter || !sequence)
        return;
    // Edits made while the window was changing to full screen are kept.
    saveStopFrameDrawings();
    m_state.pendingEnter = false;
    m_state.active = true;
    if (m_context.timelinePane())
        m_context.timelinePane()->setSuppressTimeUpdates(true);
    if (m_context.quadrantLayoutController() && !m_context.quadrantLayoutController()->isPresentationMode())
        m_context.quadrantLayoutController()->setPresentationMode(true, true);
    setWindowMenuBarShown(false);

    VideoPlayerView* player = m_context.videoPlayerView();
    if (player) {
        player->playerState.playbackRate = 1.0f;
        if (player->playerState.isPlaying && player->player())
            player->player()->setRate(1.0f);
    }

    m_context.setVideoInputContext(VideoInputContext::stack);
    const double start = m_playback->rewind(); // paused at the sequence's first time

    if (player) {
        AnnotationOverlayView* drawings = player->annotationOverlay();
        m_state.previousLineWidth = drawings->style.lineWidth;
        drawings->style.lineWidth = kSessionPenWidth;
        drawings->presentationReadOnlyMode = true;
        drawings->deselectAnnotation();
        drawings->dismissTextEditPopover();
        drawings->deselectAnnotation();
        drawings->clearEphemeralAnnotations();
        drawings->clearPresentationAnnotations();
    }
    if (m_context.tagOverlay())
        m_context.tagOverlay()->removeAllToolTips();

    // The presenter draws with the freehand pen; the tool chosen before comes back afterwards.
    MinimalisticToolPicker* picker =
        m_context.controlPanel() ? m_context.controlPanel()->toolPicker() : nullptr;
    if (picker)
        m_state.previousTool = picker->selectedTool().value_or(DrawingTool::off);
    else if (player)
        m_state.previousTool = player->annotationOverlay()->currentTool();
    if (player)
        player->annotationOverlay()->setCurrentTool(DrawingTool::freehand); // from off: deselects
    if (picker)
        picker->setSelectedTool(DrawingTool::freehand); // a picker without a pen is left alone

    if (m_context.controlPanel()) {
        m_context.controlPanel()->clearPlaybackRange();
        m_context.controlPanel()->setPresentationTimeline(sequence->totalDuration(),
                                                          m_playback->presentationDisplayProvider(),
                                                          m_playback->presentationSeekHandler());
        m_context.controlPanel()->resetBoundaryState();
        m_context.controlPanel()->updatePlayState(false);
    }

    if (sequence->items.empty()) {
        exitPresentationMode();
        return;
    }
    m_playback->configurePresentation(start, true);
    if (m_context.controlPanel())
        m_context.controlPanel()->forceTimeDisplayUpdate(MediaTime::fromSeconds(start));
    // A presentation of a selection says so: the steps stop at its last clip.
    if (const QString scope = sequence->scopeDescription(); !scope.isEmpty())
        TransientNotice::show(player, scope, kScopeNoticeMs);
}

// --- leaving -----------------------------------------------------------------------------------------

void WindowPresentation::exitPresentationMode() {
    m_state.pendingEnter = false; // a start still waiting for full screen will not happen
    QWidget* window = presentationWindow();
    if (window && window->isFullScreen() && !m_state.pendingExit && !m_state.wasWindowFullscreen) {
        // The presentation made the window full screen: the session ends when the window is back.
        m_state.pendingExit = true;
        requestWindowFullScreen(false);
        return;
    }
    finalizePresentationExit();
}

void WindowPresentation::handleWindowDidExitFullScreen() {
    // Leaving full screen by any means ends a running session.
    if (m_state.pendingExit || m_state.active)
        finalizePresentationExit();
}

void WindowPresentation::finalizePresentationExit() {
    const bool wasShowing = m_state.active || m_state.pendingExit;
    m_state.pendingExit = false;
    m_state.pendingEnter = false;
    m_playback->unload();
    VideoPlayerView* player = m_context.videoPlayerView();

    if (wasShowing && m_context.quadrantLayoutController() &&
        m_context.quadrantLayoutController()->isPresentationMode())
        m_context.quadrantLayoutController()->setPresentationMode(false, true);
    setWindowMenuBarShown(true);
    m_state.active = false;

    const DrawingTool tool = m_state.previousTool.value_or(DrawingTool::off);
    m_state.previousTool.reset();
    if (player) {
        player->setClipNote(std::nullopt);
        AnnotationOverlayView* drawings = player->annotationOverlay();
        drawings->presentationReadOnlyMode = false;
        if (m_state.previousLineWidth)
            drawings->style.lineWidth = *m_state.previousLineWidth;
        drawings->setCurrentTool(tool);
    }
    m_state.previousLineWidth.reset();
    if (m_context.controlPanel() && m_context.controlPanel()->toolPicker())
        m_context.controlPanel()->toolPicker()->setSelectedTool(tool);
    if (m_context.tagOverlay())
        m_context.tagOverlay()->updateTooltips();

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
    if (m_context.controlPanel()) {
        m_context.controlPanel()->clearPresentationTimeline();
        m_context.controlPanel()->clearPlaybackRange();
        m_context.controlPanel()->resetBoundaryState();
        m_context.controlPanel()->updatePlayState(false);
    }
    restoreEditorStateAfterPresentation();
    if (m_context.timelinePane())
        m_context.timelinePane()->setSuppressTimeUpdates(false);
}

std::optional<StackItem> WindowPresentation::currentPresentationStackItem() const {
    if (!m_state.active)
        return std::nullopt;
    const std::optional<StackPresentationItem> item = m_playback->currentPresentationItem();
    return item ? std::optional(item->stackItem) : std::nullopt;
}

// --- the editor afterwards ---------------------------------------------------------------------------

void WindowPresentation::restoreEditorStateAfterPresentation() {
    const VideoInputContext context = m_state.previousInputContext.value_or(VideoInputContext::stack);
    m_state.previousInputContext.reset();
    m_context.setVideoInputContext(context);
    if (context == VideoInputContext::track)
        restoreTrackContextAfterPresentation();
    else
        restoreStackContextAfterPresentation();
}

void WindowPresentation::restoreTrackContextAfterPresentation() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (player) {
        AnnotationOverlayView* drawings = player->annotationOverlay();
        drawings->currentStopFrameId.reset();
        drawings->setStopFrameMode(false);
        player->stopFrameOverlay()->hide();
        player->stopFrameOverlay()->setImage(QImage());
    }
    if (m_context.controlPanel())
        m_context.controlPanel()->clearPlaybackRange();

    // Where the player stood before; pinned live mode goes back to the live edge.
    MediaTime time = MediaTime::zero();
    if (m_state.savedVideoTime)
        time = *m_state.savedVideoTime;
    else if (player && player->isLiveMode() && player->isPinnedToLiveEdge)
        time = MediaTime::fromSeconds(player->liveEdgeSeconds(), 600);
    else if (player && player->player())
        time = player->player()->currentTime();
    m_state.savedVideoTime.reset();
    if (!player)
        return;
    if (player->player())
        player->player()->seek(time, MediaTime::zero(), MediaTime::zero());
    player->playerState.currentTime = time;
    if (!m_context.controlPanel())
        return;
    const std::optional<MediaTime> duration = player->duration();
    if (!duration) {
        m_context.controlPanel()->updateTimeDisplay(MediaTime::zero(), MediaTime::zero());
        m_context.controlPanel()->updateProgress(0);
        return;
    }
    m_context.controlPanel()->updateTimeDisplay(time, *duration);
    m_context.controlPanel()->updateProgress(duration->seconds() > 0 ? time.seconds() / duration->seconds()
                                                                     : 0);
}

void WindowPresentation::restoreStackContextAfterPresentation() {
    m_state.savedVideoTime.reset(); // the player is not moved back
    StackPane* pane = m_context.stackPane();
    StackManager* manager = m_context.currentStackManager().get();
    if (!pane || !manager)
        return;
    const QSet<QUuid> items = pane->selectedItemIds();
    if (items.size() == 1) {
        pane->selectClip(*items.begin(), std::nullopt);
        return;
    }
    if (items.isEmpty()) {
        if (onStackSelectionCleared)
            onStackSelectionCleared();
        return;
    }
    const Stack& stack = manager->stack();
    const QSet<QUuid> rows = pane->selectedRowIds();
    if (!rows.isEmpty()) {
        const std::optional<QUuid> row = firstInStackOrder(stack, rows, true);
        if (row && onShowFirstClipInRow)
            onShowFirstClipInRow(*row);
        return;
    }
    if (const std::optional<QUuid> item = firstInStackOrder(stack, items, false))
        pane->selectClip(*item, std::nullopt);
}
