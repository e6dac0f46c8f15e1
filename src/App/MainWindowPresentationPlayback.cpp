// Playing a presentation sequence on the window's one player: the clock that turns the wall clock
// and the player's time into a total time, putting each item on screen (a clip on the player between
// its trim points, a stop frame as a still with its drawings over the muted player), the 60 Hz display
// timer that moves from item to item, seeks, play and pause, and frame steps. Main thread only; every
// deferred step (timer, seek completion, panel callbacks) holds the window weakly.

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowController.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/JsonCoding.h"
#include "Stack/FrameCaptureUtility.h"

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

namespace {

// A clip seek is skipped when the player stands this close to its target: moving on to a clip that
// continues where the previous one ended, resuming and small steps leave the player running.
constexpr double presentationSeekSlack = 0.02;
// 1/60 s, rounded to the timer's millisecond resolution.
constexpr std::chrono::milliseconds presentationDisplayInterval{16};

MediaTime presentationMediaTime(double seconds) {
    return MediaTime::fromSeconds(seconds, 600);
}

double presentationClamped(double value, double total) {
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, std::max(0.0, total));
}

double presentationSecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// --- state ------------------------------------------------------------------------------------------

const StackPresentationItem* MainWindowController::presentedItem() const {
    if (!presentationSequence || presentationCurrentIndex < 0 ||
        presentationCurrentIndex >= qsizetype(presentationSequence->items.size()))
        return nullptr;
    return &presentationSequence->items[size_t(presentationCurrentIndex)];
}

std::optional<StackPresentationItem> MainWindowController::currentPresentationItem() const {
    const StackPresentationItem* item = presentedItem();
    return item ? std::optional(*item) : std::nullopt;
}

double MainWindowController::currentPresentationElapsed() const {
    if (!presentationSequence)
        return 0;
    const double total = presentationSequence->totalDuration();
    if (!isPresentationPlaying())
        return presentationClamped(presentationElapsedWhenPaused, total);
    // A playing clip reads its place from the player, so the time shown follows the picture.
    const StackPresentationItem* item = presentedItem();
    const StackClip* clip = item ? item->stackItem.content.asClip() : nullptr;
    const VideoPlayerView* view = videoPlayerView();
    const Platform::Media::Player* player = view ? view->player() : nullptr;
    if (clip && player && player->rate() > 0) {
        const MediaTime now = player->currentTime();
        if (now.isNumeric() && std::isfinite(now.seconds())) {
            const double length = std::max(0.0, clip->trimEnd - clip->trimStart);
            const double local = std::clamp(
                now.seconds() - playerSeekCoordinate(clip->videoURL, clip->trimStart), 0.0, length);
            return std::min(item->cumulativeStart + local, total);
        }
    }
    // A stop frame, a clip whose player stands or still seeks: the wall clock from the anchor.
    return presentationClamped(
        presentationPlaybackAnchorElapsed + presentationSecondsSince(*presentationPlaybackStartDate), total);
}

double MainWindowController::playerSeekCoordinate(const QUrl& source, double local) const {
    const VideoPlayerView* view = videoPlayerView();
    if (!view || !view->isCompositionLoaded())
        return local;
    const ProjectDocument* doc = currentDocument();
    if (!doc)
        return local;
    const std::optional<double> offset = doc->sourceGroup.cumulativeOffset(JsonCoding::urlString(source));
    return offset ? local + *offset : local;
}

std::optional<double> MainWindowController::nextClipPrerollTime(qsizetype afterIndex,
                                                                const QUrl& currentVideoURL) const {
    if (!presentationSequence || afterIndex < 0 ||
        afterIndex + 1 >= qsizetype(presentationSequence->items.size()))
        return std::nullopt;
    const StackClip* next = presentationSequence->items[size_t(afterIndex + 1)].stackItem.content.asClip();
    if (!next || next->videoURL != currentVideoURL)
        return std::nullopt;
    return next->trimStart;
}

// --- putting an item on screen ----------------------------------------------------------------------

void MainWindowController::configurePresentation(double totalTime, bool forceSeek) {
    if (!presentationSequence)
        return;
    const std::optional<StackPresentationSequence::Position> position = presentationSequence->item(totalTime);
    if (!position)
        return;
    const double localTime = presentationPendingSeekLocalTime.value_or(position->localTime);
    VideoPlayerView* view = videoPlayerView();
    if (position->index != presentationCurrentIndex && view) {
        AnnotationOverlayView* drawings = view->annotationOverlay();
        drawings->deselectAnnotation();
        drawings->clearEphemeralAnnotations();
        drawings->clearPresentationAnnotations();
    }
    presentationCurrentIndex = position->index;
    // A copy: loading another video on the way may run callbacks that replace the sequence.
    const StackPresentationItem item = position->item;
    refreshClipNoteOverlay(item.stackItem);
    if (item.stackItem.content.isClip())
        presentClip(item, localTime);
    else
        presentStopFrame(item, position->index, forceSeek);
}

void MainWindowController::presentClip(const StackPresentationItem& item, double localTime) {
    const StackClip& clip = *item.stackItem.content.asClip();
    VideoPlayerView* view = videoPlayerView();
    if (presentationPreStopFrameMuteState) {
        if (view && view->player())
            view->setMuted(*presentationPreStopFrameMuteState);
        presentationPreStopFrameMuteState.reset();
    }
    if (view) {
        AnnotationOverlayView* drawings = view->annotationOverlay();
        drawings->currentStopFrameId.reset();
        drawings->setStopFrameMode(false);
        view->stopFrameOverlay()->hide();
        view->stopFrameOverlay()->setImage(QImage());
        drawings->currentVideoURL = clip.videoURL;
    }
    const double length = std::max(0.0, clip.trimEnd - clip.trimStart);
    const double local = presentationClamped(localTime, length);
    const double sourceTime = std::min(clip.trimStart + local, clip.trimEnd);

    // A clip of a video the player does not hold loads its own file; one whose file is missing leaves
    // the player standing rather than playing another video at the clip's times.
    m_presentedClipUnplayable = view && !placeStackItemVideo(clip.videoURL).playable;
    Platform::Media::Player* player = view ? view->player() : nullptr; // a new one after a load
    if (m_presentedClipUnplayable) {
        setPresentationPlayerPlaying(false);
        player = nullptr;
    }
    const double target = playerSeekCoordinate(clip.videoURL, sourceTime);
    const bool playing = isPresentationPlaying();
    if (!player || std::abs(player->currentTime().seconds() - target) <= presentationSeekSlack) {
        presentationPendingSeekLocalTime.reset();
        if (playing && player && player->rate() == 0)
            setPresentationPlayerPlaying(true);
        return;
    }
    presentationPendingSeekLocalTime = local;
    setPresentationPlayerPlaying(false);
    QPointer<MainWindowController> weakSelf(this);
    const qsizetype index = presentationCurrentIndex;
    player->seek(presentationMediaTime(target), MediaTime::zero(), MediaTime::zero(),
                 [weakSelf, index, playing](bool) {
                     if (weakSelf)
                         weakSelf->finishPresentationClipSeek(index, playing);
                 });
}

void MainWindowController::finishPresentationClipSeek(qsizetype index, bool wasPlaying) {
    if (!isPresentationModeActive || presentationCurrentIndex != index)
        return; // the presentation has moved on, or ended
    presentationPendingSeekLocalTime.reset();
    if (m_controlPanel) {
        m_controlPanel->clearBoundarySuppress();
        m_controlPanel->forceTimeDisplayUpdate();
    }
    if (wasPlaying && isPresentationPlaying())
        setPresentationPlayerPlaying(true);
}

void MainWindowController::presentStopFrame(const StackPresentationItem& item, qsizetype index,
                                            bool forceSeek) {
    const StackStopFrame& stopFrame = *item.stackItem.content.asStopFrame();
    VideoPlayerView* view = videoPlayerView();
    if (view && view->player()) {
        setPresentationPlayerPlaying(false);
        // Saved once per run of stop frames; the clip after the run, or the session's end, gives it back.
        if (!presentationPreStopFrameMuteState)
            presentationPreStopFrameMuteState = view->playerState.isMuted;
        view->setMuted(true);
    }
    AnnotationOverlayView* drawings = view ? view->annotationOverlay() : nullptr;
    const bool onScreen = drawings && drawings->currentStopFrameId == std::optional(item.stackItem.id);
    if (view && (forceSeek || !onScreen)) {
        const std::optional<QByteArray> bytes =
            FrameCaptureUtility::readFrameFile(stopFrame.videoURL, stopFrame.imageFilename);
        const QImage image = bytes ? QImage::fromData(*bytes) : QImage();
        if (!image.isNull()) { // an unreadable still leaves the view as it was
            StopFrameImageOverlay* still = view->stopFrameOverlay();
            still->setGeometry(view->calculateScaledVideoBounds().toRect());
            still->setImage(image);
            still->show();
            still->stackUnder(drawings); // over the video, under the stop frame's drawings
        }
        drawings->currentStopFrameId = item.stackItem.id;
        drawings->setStopFrameMode(true);
        restorePresentedStopFrameDrawings(item.stackItem, stopFrame.videoURL);

        // Under the still the player waits at the next clip's start when that clip continues this
        // video, else at the captured frame.
        const std::optional<double> preroll =
            isPresentationPlaying() ? nextClipPrerollTime(index, stopFrame.videoURL) : std::nullopt;
        const double target = preroll.value_or(stopFrame.captureTime);
        if (placeStackItemVideo(stopFrame.videoURL).playable) {
            if (Platform::Media::Player* player = view->player())
                player->seek(presentationMediaTime(playerSeekCoordinate(stopFrame.videoURL, target)),
                             MediaTime::zero(), MediaTime::zero());
        }
    }
    presentationPendingSeekLocalTime.reset();
    if (m_controlPanel)
        m_controlPanel->updatePlayState(isPresentationPlaying());
}

void MainWindowController::restorePresentedStopFrameDrawings(const StackItem& item, const QUrl& videoURL) {
    AnnotationOverlayView* drawings = videoPlayerView()->annotationOverlay();
    // Image drawings find their files through the video the overlay names.
    drawings->currentVideoURL = videoURL;
    // Once per stop frame and session: later visits show the layers made the first time.
    if (item.annotations.empty() || !drawings->annotationLayers(item.id).empty())
        return;
    drawings->restoreAnnotations(item.annotations, item.id);
}

void MainWindowController::setPresentationPlayerPlaying(bool playing) {
    VideoPlayerView* view = videoPlayerView();
    Platform::Media::Player* player = view ? view->player() : nullptr;
    if (!player)
        return;
    view->setPlaying(playing);
    // The view's state may already say so while the player itself differs (a fresh load stands still).
    if (playing && player->rate() == 0)
        player->setRate(view->playerState.playbackRate);
    else if (!playing && player->rate() > 0)
        player->pause();
}

// --- the display timer --------------------------------------------------------------------------------

void MainWindowController::startPresentationDisplayTimer() {
    invalidatePresentationDisplayTimer();
    auto timer = std::make_unique<QTimer>(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(presentationDisplayInterval);
    QPointer<MainWindowController> weakSelf(this);
    connect(timer.get(), &QTimer::timeout, this, [weakSelf] {
        if (weakSelf)
            weakSelf->handlePresentationDisplayTick();
    });
    timer->start();
    presentationDisplayTimer = std::move(timer);
}

void MainWindowController::invalidatePresentationDisplayTimer() {
    if (!presentationDisplayTimer)
        return;
    presentationDisplayTimer->stop();
    presentationDisplayTimer->disconnect();
    // The tick that ends the sequence runs inside the timer's own signal: delete it afterwards.
    presentationDisplayTimer.release()->deleteLater();
}

void MainWindowController::handlePresentationDisplayTick() {
    if (!presentationSequence)
        return;
    const double total = presentationSequence->totalDuration();
    const double elapsed = currentPresentationElapsed();
    if (elapsed >= total) {
        // The end: paused there, with the last item on screen at its end; the session stays.
        presentationElapsedWhenPaused = total;
        presentationPlaybackAnchorElapsed = total;
        presentationDisplayedElapsed = total;
        presentationPlaybackStartDate.reset();
        invalidatePresentationDisplayTimer();
        presentationPendingSeekLocalTime.reset(); // it belongs to an earlier item
        configurePresentation(total, true);
        setPresentationPlayerPlaying(false);
        if (m_controlPanel)
            m_controlPanel->updatePlayState(false);
    } else {
        presentationDisplayedElapsed = elapsed;
        const std::optional<StackPresentationSequence::Position> position =
            presentationSequence->item(elapsed);
        if (position && position->index != presentationCurrentIndex) {
            // The next item starts at its beginning. A seek still running for the item just left has
            // its local time pending: that time is not this item's.
            const double start = position->item.cumulativeStart;
            if (isPresentationPlaying()) {
                presentationPlaybackAnchorElapsed = start;
                presentationPlaybackStartDate = std::chrono::steady_clock::now();
            }
            presentationPendingSeekLocalTime.reset();
            configurePresentation(start, true);
        }
    }
    if (m_controlPanel)
        m_controlPanel->forceTimeDisplayUpdate();
}

// --- seeking, play and pause, frame steps -----------------------------------------------------------

void MainWindowController::seekPresentation(double totalTime) {
    if (!presentationSequence)
        return;
    const std::optional<StackPresentationSequence::Position> position = presentationSequence->item(totalTime);
    if (!position)
        return;
    const double target = presentationClamped(totalTime, presentationSequence->totalDuration());
    presentationPlaybackAnchorElapsed = target;
    if (isPresentationPlaying())
        presentationPlaybackStartDate = std::chrono::steady_clock::now();
    else
        presentationElapsedWhenPaused = target;
    presentationDisplayedElapsed = target;
    presentationPendingSeekLocalTime = position->localTime;
    configurePresentation(target, true);
    if (m_controlPanel)
        m_controlPanel->forceTimeDisplayUpdate();
}

void MainWindowController::togglePresentationPlayback() {
    if (!isPresentationModeActive || !presentedItem())
        return;
    if (VideoPlayerView* view = videoPlayerView()) {
        view->annotationOverlay()->clearEphemeralAnnotations();
        view->annotationOverlay()->clearPresentationAnnotations();
    }
    if (isPresentationPlaying())
        pausePresentationPlayback();
    else
        resumePresentationPlayback();
}

void MainWindowController::pausePresentationPlayback() {
    presentationElapsedWhenPaused = currentPresentationElapsed(); // read while the clock still runs
    presentationPlaybackStartDate.reset();
    invalidatePresentationDisplayTimer();
    presentationPlaybackAnchorElapsed = presentationElapsedWhenPaused;
    presentationDisplayedElapsed = presentationElapsedWhenPaused;
    setPresentationPlayerPlaying(false);
    if (m_controlPanel) {
        m_controlPanel->updatePlayState(false);
        m_controlPanel->forceTimeDisplayUpdate();
    }
}

void MainWindowController::resumePresentationPlayback() {
    if (!presentationSequence)
        return;
    const double start =
        presentationClamped(presentationElapsedWhenPaused, presentationSequence->totalDuration());
    presentationPlaybackAnchorElapsed = start;
    presentationPlaybackStartDate = std::chrono::steady_clock::now();
    presentationDisplayedElapsed = start;
    startPresentationDisplayTimer();
    // Not forced: a stop frame on screen keeps its picture and the wall clock runs its remaining time.
    configurePresentation(start, false);
    const StackPresentationItem* item = presentedItem();
    if (item && item->stackItem.content.isClip()) {
        // The control panel follows the player's own play-state notification.
        if (!m_presentedClipUnplayable)
            setPresentationPlayerPlaying(true);
    } else if (m_controlPanel) {
        m_controlPanel->updatePlayState(true);
    }
    if (m_controlPanel)
        m_controlPanel->forceTimeDisplayUpdate();
}

void MainWindowController::stepPresentationFrame(bool forward) {
    if (!presentationSequence)
        return;
    const VideoPlayerView* view = videoPlayerView();
    const std::optional<float> preferred = view ? view->preferredFrameRate() : std::nullopt;
    const double frameRate = std::max(1.0, double(preferred.value_or(30.0f)));
    const double step = (forward ? 1.0 : -1.0) / frameRate;
    seekPresentation(
        presentationClamped(currentPresentationElapsed() + step, presentationSequence->totalDuration()));
}

void MainWindowController::stepPresentationItem(bool forward) {
    if (!presentationSequence)
        return;
    const std::optional<StackPresentationSequence::Position> position =
        presentationSequence->item(currentPresentationElapsed());
    if (!position)
        return;
    // Back within the first second goes to the item before; later it starts the item on screen again.
    constexpr double kRestartAfterSeconds = 1.0;
    const auto& items = presentationSequence->items;
    qsizetype target = position->index;
    if (forward)
        ++target;
    else if (position->localTime < kRestartAfterSeconds && target > 0)
        --target;
    if (target < 0 || target >= qsizetype(items.size()))
        return;
    seekPresentation(items[size_t(target)].cumulativeStart);
}

// --- the player's time updates and the control panel ----------------------------------------------

void MainWindowController::handlePresentationTimeUpdate(MediaTime) {
    // Drawings made while playing last one update; those made while paused stay until play resumes.
    if (!isPresentationModeActive || !isPresentationPlaying())
        return;
    if (VideoPlayerView* view = videoPlayerView()) {
        view->annotationOverlay()->clearEphemeralAnnotations();
        view->annotationOverlay()->clearPresentationAnnotations();
    }
}

std::function<std::optional<std::pair<double, double>>()>
MainWindowController::presentationDisplayProvider() {
    QPointer<MainWindowController> weakSelf(this);
    return [weakSelf]() -> std::optional<std::pair<double, double>> {
        if (!weakSelf || !weakSelf->presentationSequence)
            return std::nullopt;
        return std::pair(weakSelf->presentationDisplayedElapsed,
                         weakSelf->presentationSequence->totalDuration());
    };
}

std::function<void(double)> MainWindowController::presentationSeekHandler() {
    QPointer<MainWindowController> weakSelf(this);
    return [weakSelf](double totalTime) {
        if (weakSelf)
            weakSelf->seekPresentation(totalTime);
    };
}

void MainWindowController::installPresentationPlayback() {
    QPointer<MainWindowController> weakSelf(this);
    if (VideoPlayerView* view = videoPlayerView()) {
        view->addTimeUpdateObserver([weakSelf](MediaTime time) {
            if (weakSelf)
                weakSelf->handlePresentationTimeUpdate(time);
        });
    }
    currentPresentationStackItemProvider = [weakSelf]() -> std::optional<StackItem> {
        if (!weakSelf || !weakSelf->isPresentationModeActive)
            return std::nullopt;
        const StackPresentationItem* item = weakSelf->presentedItem();
        return item ? std::optional(item->stackItem) : std::nullopt;
    };
}
