#include "App/Presentation/PresentationPlayback.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowContext.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Controls/ui/TransientNotice.h"
#include "Document/ProjectDocument.h"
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
constexpr double kSeekSlack = 0.02;
// 1/60 s, rounded to the timer's millisecond resolution.
constexpr std::chrono::milliseconds kDisplayInterval{16};

} // namespace

MediaTime PresentationPlayback::mediaTime(double seconds) {
    return MediaTime::fromSeconds(seconds, 600);
}

double PresentationPlayback::clamped(double value, double total) {
    if (std::isnan(value))
        return 0;
    return std::clamp(value, 0.0, std::max(0.0, total));
}

double PresentationPlayback::secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

PresentationPlayback::PresentationPlayback(MainWindowContext& context)
    : m_context(context) {}

PresentationPlayback::~PresentationPlayback() = default;

bool PresentationPlayback::placeItemVideo(const QUrl& videoURL) {
    return !onPlaceItemVideo || onPlaceItemVideo(videoURL);
}

// --- the session's start and end ---------------------------------------------------------------------

void PresentationPlayback::load(StackPresentationSequence sequence) {
    m_state.sequence = std::move(sequence);
}

double PresentationPlayback::rewind() {
    const double start = m_state.sequence ? std::clamp(m_state.sequence->initialTotalTime, 0.0,
                                                       std::max(0.0, m_state.sequence->totalDuration()))
                                          : 0.0;
    m_state.currentIndex = 0;
    m_state.displayedElapsed = start;
    m_state.elapsedWhenPaused = start;
    m_state.playbackAnchorElapsed = start;
    m_state.playbackStartDate.reset(); // a session starts paused
    invalidatePresentationDisplayTimer();
    m_state.preStopFrameMuteState.reset();
    return start;
}

void PresentationPlayback::unload() {
    invalidatePresentationDisplayTimer();
    restorePreStopFrameMute();
    m_state.sequence.reset();
    m_state.currentIndex = 0;
    m_state.pendingSeekLocalTime.reset();
    m_state.displayedElapsed = 0;
    m_state.elapsedWhenPaused = 0;
    m_state.playbackAnchorElapsed = 0;
    m_state.playbackStartDate.reset();
}

void PresentationPlayback::restorePreStopFrameMute() {
    if (!m_state.preStopFrameMuteState)
        return;
    VideoPlayerView* view = m_context.videoPlayerView();
    if (view && view->player())
        view->setStopFrameMuted(false);
    m_state.preStopFrameMuteState.reset();
}

// --- state ------------------------------------------------------------------------------------------

const StackPresentationItem* PresentationPlayback::presentedItem() const {
    if (!m_state.sequence || m_state.currentIndex < 0 ||
        m_state.currentIndex >= qsizetype(m_state.sequence->items.size()))
        return nullptr;
    return &m_state.sequence->items[size_t(m_state.currentIndex)];
}

std::optional<StackPresentationItem> PresentationPlayback::currentPresentationItem() const {
    const StackPresentationItem* item = presentedItem();
    return item ? std::optional(*item) : std::nullopt;
}

double PresentationPlayback::currentPresentationElapsed() const {
    if (!m_state.sequence)
        return 0;
    const double total = m_state.sequence->totalDuration();
    if (!isPresentationPlaying())
        return clamped(m_state.elapsedWhenPaused, total);
    // A playing clip reads its place from the player, so the time shown follows the picture.
    const StackPresentationItem* item = presentedItem();
    const StackClip* clip = item ? item->stackItem.content.asClip() : nullptr;
    const VideoPlayerView* view = m_context.videoPlayerView();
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
    return clamped(m_state.playbackAnchorElapsed + secondsSince(*m_state.playbackStartDate), total);
}

double PresentationPlayback::playerSeekCoordinate(const QUrl& source, double local) const {
    const VideoPlayerView* view = m_context.videoPlayerView();
    if (!view || !view->isCompositionLoaded())
        return local;
    const ProjectDocument* doc = m_context.currentDocument();
    if (!doc)
        return local;
    const std::optional<double> offset = doc->sourceGroup.cumulativeOffset(JsonCoding::urlString(source));
    return offset ? local + *offset : local;
}

std::optional<double> PresentationPlayback::nextClipPrerollTime(qsizetype afterIndex,
                                                                const QUrl& currentVideoURL) const {
    if (!m_state.sequence || afterIndex < 0 || afterIndex + 1 >= qsizetype(m_state.sequence->items.size()))
        return std::nullopt;
    const StackClip* next = m_state.sequence->items[size_t(afterIndex + 1)].stackItem.content.asClip();
    if (!next || next->videoURL != currentVideoURL)
        return std::nullopt;
    return next->trimStart;
}

// --- putting an item on screen ----------------------------------------------------------------------

void PresentationPlayback::configurePresentation(double totalTime, bool forceSeek) {
    if (!m_state.sequence)
        return;
    const std::optional<StackPresentationSequence::Position> position = m_state.sequence->item(totalTime);
    if (!position)
        return;
    const double localTime = m_state.pendingSeekLocalTime.value_or(position->localTime);
    VideoPlayerView* view = m_context.videoPlayerView();
    if (position->index != m_state.currentIndex && view) {
        AnnotationOverlayView* drawings = view->annotationOverlay();
        drawings->deselectAnnotation();
        drawings->clearEphemeralAnnotations();
        drawings->clearPresentationAnnotations();
    }
    m_state.currentIndex = position->index;
    // A copy: loading another video on the way may run callbacks that replace the sequence.
    const StackPresentationItem item = position->item;
    if (onShowClipNote)
        onShowClipNote(item.stackItem);
    if (item.stackItem.content.isClip())
        presentClip(item, localTime);
    else
        presentStopFrame(item, position->index, forceSeek);
}

void PresentationPlayback::presentClip(const StackPresentationItem& item, double localTime) {
    const StackClip& clip = *item.stackItem.content.asClip();
    restorePreStopFrameMute();
    VideoPlayerView* view = m_context.videoPlayerView();
    if (view) {
        AnnotationOverlayView* drawings = view->annotationOverlay();
        drawings->currentStopFrameId.reset();
        drawings->setStopFrameMode(false);
        view->stopFrameOverlay()->hide();
        view->stopFrameOverlay()->setImage(QImage());
        drawings->currentVideoURL = clip.videoURL;
    }
    const double length = std::max(0.0, clip.trimEnd - clip.trimStart);
    const double local = clamped(localTime, length);
    const double sourceTime = std::min(clip.trimStart + local, clip.trimEnd);

    // A clip of a video the player does not hold loads its own file; one whose file is missing leaves
    // the player standing rather than playing another video at the clip's times.
    m_state.presentedClipUnplayable = view && !placeItemVideo(clip.videoURL);
    Platform::Media::Player* player = view ? view->player() : nullptr; // a new one after a load
    if (m_state.presentedClipUnplayable) {
        setPresentationPlayerPlaying(false);
        player = nullptr;
    }
    const double target = playerSeekCoordinate(clip.videoURL, sourceTime);
    const bool playing = isPresentationPlaying();
    if (!player || std::abs(player->currentTime().seconds() - target) <= kSeekSlack) {
        m_state.pendingSeekLocalTime.reset();
        if (playing && player && player->rate() == 0)
            setPresentationPlayerPlaying(true);
        return;
    }
    m_state.pendingSeekLocalTime = local;
    setPresentationPlayerPlaying(false);
    QPointer<PresentationPlayback> weakSelf(this);
    const qsizetype index = m_state.currentIndex;
    player->seek(mediaTime(target), MediaTime::zero(), MediaTime::zero(), [weakSelf, index, playing](bool) {
        if (weakSelf)
            weakSelf->finishPresentationClipSeek(index, playing);
    });
}

void PresentationPlayback::finishPresentationClipSeek(qsizetype index, bool wasPlaying) {
    if (!isSessionActive() || m_state.currentIndex != index)
        return; // the presentation has moved on, or ended
    m_state.pendingSeekLocalTime.reset();
    if (m_context.controlPanel()) {
        m_context.controlPanel()->clearBoundarySuppress();
        m_context.controlPanel()->forceTimeDisplayUpdate();
    }
    if (wasPlaying && isPresentationPlaying())
        setPresentationPlayerPlaying(true);
}

void PresentationPlayback::presentStopFrame(const StackPresentationItem& item, qsizetype index,
                                            bool forceSeek) {
    const StackStopFrame& stopFrame = *item.stackItem.content.asStopFrame();
    VideoPlayerView* view = m_context.videoPlayerView();
    if (view && view->player()) {
        setPresentationPlayerPlaying(false);
        // Saved once per run of stop frames; the clip after the run, or the session's end, gives it back.
        if (!m_state.preStopFrameMuteState)
            m_state.preStopFrameMuteState = view->playerState.isMuted;
        view->setStopFrameMuted(true); // the still plays silent; the user's volume stays theirs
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
        if (placeItemVideo(stopFrame.videoURL)) {
            if (Platform::Media::Player* player = view->player())
                player->seek(mediaTime(playerSeekCoordinate(stopFrame.videoURL, target)), MediaTime::zero(),
                             MediaTime::zero());
        }
    }
    m_state.pendingSeekLocalTime.reset();
    if (m_context.controlPanel())
        m_context.controlPanel()->updatePlayState(isPresentationPlaying());
}

void PresentationPlayback::restorePresentedStopFrameDrawings(const StackItem& item, const QUrl& videoURL) {
    AnnotationOverlayView* drawings = m_context.videoPlayerView()->annotationOverlay();
    // Image drawings find their files through the video the overlay names.
    drawings->currentVideoURL = videoURL;
    // Once per stop frame and session: later visits show the layers made the first time.
    if (item.annotations.empty() || !drawings->annotationLayers(item.id).empty())
        return;
    drawings->restoreAnnotations(item.annotations, item.id);
}

void PresentationPlayback::setPresentationPlayerPlaying(bool playing) {
    VideoPlayerView* view = m_context.videoPlayerView();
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

void PresentationPlayback::startPresentationDisplayTimer() {
    invalidatePresentationDisplayTimer();
    auto timer = std::make_unique<QTimer>(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(kDisplayInterval);
    QPointer<PresentationPlayback> weakSelf(this);
    connect(timer.get(), &QTimer::timeout, this, [weakSelf] {
        if (weakSelf)
            weakSelf->handlePresentationDisplayTick();
    });
    timer->start();
    m_state.displayTimer = std::move(timer);
}

void PresentationPlayback::invalidatePresentationDisplayTimer() {
    if (!m_state.displayTimer)
        return;
    m_state.displayTimer->stop();
    m_state.displayTimer->disconnect();
    // The tick that ends the sequence runs inside the timer's own signal: delete it afterwards.
    m_state.displayTimer.release()->deleteLater();
}

void PresentationPlayback::handlePresentationDisplayTick() {
    if (!m_state.sequence)
        return;
    const double total = m_state.sequence->totalDuration();
    const double elapsed = currentPresentationElapsed();
    if (elapsed >= total) {
        // The end: paused there, with the last item on screen at its end; the session stays.
        m_state.elapsedWhenPaused = total;
        m_state.playbackAnchorElapsed = total;
        m_state.displayedElapsed = total;
        m_state.playbackStartDate.reset();
        invalidatePresentationDisplayTimer();
        m_state.pendingSeekLocalTime.reset(); // it belongs to an earlier item
        configurePresentation(total, true);
        setPresentationPlayerPlaying(false);
        if (m_context.controlPanel())
            m_context.controlPanel()->updatePlayState(false);
    } else {
        m_state.displayedElapsed = elapsed;
        const std::optional<StackPresentationSequence::Position> position = m_state.sequence->item(elapsed);
        if (position && position->index != m_state.currentIndex) {
            // The next item starts at its beginning. A seek still running for the item just left has
            // its local time pending: that time is not this item's.
            const double start = position->item.cumulativeStart;
            if (isPresentationPlaying()) {
                m_state.playbackAnchorElapsed = start;
                m_state.playbackStartDate = std::chrono::steady_clock::now();
            }
            m_state.pendingSeekLocalTime.reset();
            configurePresentation(start, true);
        }
    }
    if (m_context.controlPanel())
        m_context.controlPanel()->forceTimeDisplayUpdate();
}

// --- seeking, play and pause, frame steps -----------------------------------------------------------

void PresentationPlayback::seekPresentation(double totalTime) {
    if (!m_state.sequence)
        return;
    const std::optional<StackPresentationSequence::Position> position = m_state.sequence->item(totalTime);
    if (!position)
        return;
    const double target = clamped(totalTime, m_state.sequence->totalDuration());
    m_state.playbackAnchorElapsed = target;
    if (isPresentationPlaying())
        m_state.playbackStartDate = std::chrono::steady_clock::now();
    else
        m_state.elapsedWhenPaused = target;
    m_state.displayedElapsed = target;
    m_state.pendingSeekLocalTime = position->localTime;
    configurePresentation(target, true);
    if (m_context.controlPanel())
        m_context.controlPanel()->forceTimeDisplayUpdate();
}

void PresentationPlayback::togglePresentationPlayback() {
    if (!isSessionActive() || !presentedItem())
        return;
    if (VideoPlayerView* view = m_context.videoPlayerView()) {
        view->annotationOverlay()->clearEphemeralAnnotations();
        view->annotationOverlay()->clearPresentationAnnotations();
    }
    if (isPresentationPlaying())
        pausePresentationPlayback();
    else
        resumePresentationPlayback();
}

void PresentationPlayback::pausePresentationPlayback() {
    m_state.elapsedWhenPaused = currentPresentationElapsed(); // read while the clock still runs
    m_state.playbackStartDate.reset();
    invalidatePresentationDisplayTimer();
    m_state.playbackAnchorElapsed = m_state.elapsedWhenPaused;
    m_state.displayedElapsed = m_state.elapsedWhenPaused;
    setPresentationPlayerPlaying(false);
    if (m_context.controlPanel()) {
        m_context.controlPanel()->updatePlayState(false);
        m_context.controlPanel()->forceTimeDisplayUpdate();
    }
}

void PresentationPlayback::resumePresentationPlayback() {
    if (!m_state.sequence)
        return;
    const double start = clamped(m_state.elapsedWhenPaused, m_state.sequence->totalDuration());
    m_state.playbackAnchorElapsed = start;
    m_state.playbackStartDate = std::chrono::steady_clock::now();
    m_state.displayedElapsed = start;
    startPresentationDisplayTimer();
    // Not forced: a stop frame on screen keeps its picture and the wall clock runs its remaining time.
    configurePresentation(start, false);
    const StackPresentationItem* item = presentedItem();
    if (item && item->stackItem.content.isClip()) {
        // The control panel follows the player's own play-state notification.
        if (!m_state.presentedClipUnplayable)
            setPresentationPlayerPlaying(true);
    } else if (m_context.controlPanel()) {
        m_context.controlPanel()->updatePlayState(true);
    }
    if (m_context.controlPanel())
        m_context.controlPanel()->forceTimeDisplayUpdate();
}

void PresentationPlayback::stepPresentationFrame(bool forward) {
    if (!m_state.sequence)
        return;
    const VideoPlayerView* view = m_context.videoPlayerView();
    const std::optional<float> preferred = view ? view->preferredFrameRate() : std::nullopt;
    const double frameRate = std::max(1.0, double(preferred.value_or(30.0f)));
    const double step = (forward ? 1.0 : -1.0) / frameRate;
    seekPresentation(clamped(currentPresentationElapsed() + step, m_state.sequence->totalDuration()));
}

void PresentationPlayback::stepPresentationItem(bool forward) {
    if (!m_state.sequence)
        return;
    const std::optional<StackPresentationSequence::Position> position =
        m_state.sequence->item(currentPresentationElapsed());
    if (!position)
        return;
    // Back within the first second goes to the item before; later it starts the item on screen again.
    constexpr double kRestartAfterSeconds = 1.0;
    const auto& items = m_state.sequence->items;
    qsizetype target = position->index;
    if (forward)
        ++target;
    else if (position->localTime < kRestartAfterSeconds && target > 0)
        --target;
    if (target < 0 || target >= qsizetype(items.size())) {
        // Nothing to step to: say so, and when only a selection plays, say that too.
        if (forward) {
            const QString scope = m_state.sequence->scopeDescription();
            TransientNotice::show(m_context.videoPlayerView(),
                                  QStringLiteral("This is the last clip of the presentation.") +
                                      (scope.isEmpty() ? QString() : QLatin1Char(' ') + scope));
        }
        return;
    }
    seekPresentation(items[size_t(target)].cumulativeStart);
}

// --- the player's time updates and the control panel ----------------------------------------------

void PresentationPlayback::handlePresentationTimeUpdate(MediaTime) {
    // Drawings made while playing last one update; those made while paused stay until play resumes.
    if (!isSessionActive() || !isPresentationPlaying())
        return;
    if (VideoPlayerView* view = m_context.videoPlayerView()) {
        view->annotationOverlay()->clearEphemeralAnnotations();
        view->annotationOverlay()->clearPresentationAnnotations();
    }
}

std::function<std::optional<std::pair<double, double>>()>
PresentationPlayback::presentationDisplayProvider() {
    QPointer<PresentationPlayback> weakSelf(this);
    return [weakSelf]() -> std::optional<std::pair<double, double>> {
        if (!weakSelf || !weakSelf->m_state.sequence)
            return std::nullopt;
        return std::pair(weakSelf->m_state.displayedElapsed, weakSelf->m_state.sequence->totalDuration());
    };
}

std::function<void(double)> PresentationPlayback::presentationSeekHandler() {
    QPointer<PresentationPlayback> weakSelf(this);
    return [weakSelf](double totalTime) {
        if (weakSelf)
            weakSelf->seekPresentation(totalTime);
    };
}

void PresentationPlayback::installPlayback() {
    QPointer<PresentationPlayback> weakSelf(this);
    if (VideoPlayerView* view = m_context.videoPlayerView()) {
        view->addTimeUpdateObserver([weakSelf](MediaTime time) {
            if (weakSelf)
                weakSelf->handlePresentationTimeUpdate(time);
        });
    }
}
