// Live mode: the preview pinned to the live edge, review behind it, the magnet back to live, the
// explicit scrub holds, the live tick and the recording time of a live tag.
#include "Player/ui/VideoPlayerView.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/Log.h"
#include "Platform/Media/Player.h"
#include "Player/LiveReadings.h"
#include "Player/LiveScrubSubstrate.h"
#include "Player/ui/LiveBadges.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

using Platform::MediaTime;

namespace {
constexpr int kLiveTickMs = 250;
constexpr int kBadgeInset = 12;
constexpr int kLinkBadgeGap = 6;
// A tap on the LIVE badge brings the source's picture up to the edge from this drift on.
constexpr double kGoLiveDriftSeconds = 1.5;

// Readings arrive as plain seconds. The tick's edge and the tag stamps become MediaTime here, so
// they share one time scale and are rounded alike.
MediaTime liveMediaTime(double seconds) {
    return MediaTime::fromSeconds(seconds, MediaTime::kDefaultTimeScale);
}
} // namespace

LiveBadgeView* VideoPlayerView::liveBadge() const {
    return m_liveBadge;
}

SlowLinkBadgeView* VideoPlayerView::slowLinkBadge() const {
    return m_slowLinkBadge;
}

QTimer* VideoPlayerView::liveTickTimer() const {
    return m_liveTickTimer;
}

// Nothing is cached here, so two calls can give different edges while the recording grows; a
// caller that needs one consistent value keeps it in a local, as liveTick and consumeLiveMagnet
// do. An edge of 0 or less counts as no edge yet: the magnet ignores it and the tick leaves the
// duration alone.
double VideoPlayerView::liveEdgeSeconds() const {
    return LiveReadings::read(liveEdgeProvider);
}

// The argument is not used. Callers must set isPinnedToLiveEdge before calling, because the
// refresh goes by the pin and not by the value passed.
void VideoPlayerView::setPreviewShown(bool) {
    // The preview either covers the picture or is gone (it follows the pin): a 0/1 switch shows no
    // blend.
    refreshLayers();
}

void VideoPlayerView::layoutLiveOverlays() {
    // Every source of the picture is a layer of the one picture view, which layoutOverlays places.
    if (m_liveBadge) {
        // The size comes first because the badge is placed from the right by its width: in a view
        // 800 wide a badge 60 wide lands at x = 800 - 12 - 60 = 728.
        m_liveBadge->adjustSize();
        m_liveBadge->move(width() - kBadgeInset - m_liveBadge->width(), kBadgeInset);
        m_liveBadge->raise();
    }
    if (m_slowLinkBadge) {
        m_slowLinkBadge->adjustSize();
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. A live badge 20
        // high at y = 12 has its bottom at 31, so this badge starts at 31 + 1 + 6 = 38; with no
        // live badge it starts at 12 + 6 = 18.
        const int top = (m_liveBadge ? m_liveBadge->geometry().bottom() + 1 : kBadgeInset) + kLinkBadgeGap;
        m_slowLinkBadge->move(width() - kBadgeInset - m_slowLinkBadge->width(), top);
        m_slowLinkBadge->raise();
    }
}

// Starts a live session pinned to the edge. pictureDriftProvider and onGoLiveRequested are not
// parameters, and the exitLiveMode call below clears them, so the owner has to set them after this
// returns. The pin is set without calling onLivePinStateChanged.
void VideoPlayerView::enterLiveMode(LivePreview preview, std::function<double()> edgeProvider,
                                    std::function<double()> previewDelayProvider,
                                    std::function<LinkStatus()> linkProvider) {
    // Has to run before the assignments below: it clears the same providers, the preview and the
    // pin, and deletes the badges and timer of an earlier session.
    exitLiveMode();
    cancelStandbySwap();
    liveEdgeProvider = std::move(edgeProvider);
    livePreviewDelayProvider = std::move(previewDelayProvider);
    linkStatusProvider = std::move(linkProvider);
    isPinnedToLiveEdge = true;

    m_livePreview = std::move(preview);
    m_livePreviewWithdrawn = false;
    setPreviewShown(true);

    QPointer<VideoPlayerView> weakSelf(this);
    auto* badge = new LiveBadgeView(this);
    badge->onTapped = [weakSelf] {
        if (weakSelf)
            weakSelf->liveBadgeTapped();
    };
    badge->show();
    m_liveBadge = badge;
    auto* linkBadge = new SlowLinkBadgeView(this); // hidden until a status arrives
    m_slowLinkBadge = linkBadge;
    layoutLiveOverlays();

    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("liveTick"));
    timer->setInterval(kLiveTickMs);
    // The first tick comes a full interval later, so the elapsed time and duration are not yet
    // brought up to date when this method returns.
    connect(timer, &QTimer::timeout, this, &VideoPlayerView::liveTick);
    timer->start();
    m_liveTickTimer = timer;
    postPlaybackStateChanged();
}

// Also runs when no session is open, since enterLiveMode calls it first, so each object is checked
// or may be null. The pin is dropped without calling onLivePinStateChanged; listeners get only the
// playback state notification.
void VideoPlayerView::exitLiveMode() {
    cancelStandbySwap();
    dropScrubSubstrate();
    scrubSubstrateSuspended = false;
    if (m_scrubSettleTimer) {
        m_scrubSettleTimer->stop();
        delete m_scrubSettleTimer.data();
    }
    pendingMagnetTarget.reset();
    explicitScrubHold = false;
    dvrVideoEndSeconds = std::numeric_limits<double>::infinity();
    if (m_liveTickTimer) {
        m_liveTickTimer->stop();
        delete m_liveTickTimer.data();
    }
    m_livePreview = {}; // its layer goes with the next refresh below
    m_livePreviewWithdrawn = false;
    delete m_liveBadge.data();
    delete m_slowLinkBadge.data();
    linkStatusProvider = nullptr;
    pictureDriftProvider = nullptr;
    onGoLiveRequested = nullptr;
    liveEdgeProvider = nullptr;
    livePreviewDelayProvider = nullptr;
    isPinnedToLiveEdge = false;
    // Comes after the preview and the pin are cleared, because the layers are built from both.
    refreshLayers();
    postPlaybackStateChanged();
}

void VideoPlayerView::replaceLivePreview(LivePreview preview) {
    if (!isLiveMode())
        return;
    // Read before the move, since a moved-from preview can no longer be relied on to tell whether
    // it was empty.
    m_livePreviewWithdrawn = preview.isEmpty();
    m_livePreview = std::move(preview);
    refreshLayers();
}

// Runs every 250 ms and, while pinned, is what moves the displayed time, as handleTimeTick returns
// early then. After an unpin the player's own ticks take over, and this one still keeps the
// duration and badges current.
void VideoPlayerView::liveTick() {
    scrubSubstrateTick();
    if (!isLiveMode())
        return;
    const double edge = liveEdgeSeconds();
    const MediaTime edgeTime = liveMediaTime(edge);
    if (edge > 0)
        playerState.duration = edgeTime;
    if (m_liveBadge) {
        m_liveBadge->updateElapsed(edge);
        if (const bool paused = livePausedProvider && livePausedProvider(); paused != m_liveBadge->isPaused) {
            m_liveBadge->isPaused = paused;
            m_liveBadge->applyPinnedAppearance();
        }
        if (m_liveBadge) {
            m_liveBadge->driftSeconds = LiveReadings::read(pictureDriftProvider);
            m_liveBadge->applyDrift();
        }
    }
    if (m_slowLinkBadge) {
        const LinkStatus status = linkStatusProvider ? linkStatusProvider() : LinkStatus::quiet();
        // Only a changed status reaches the badge. It is aligned to the right by its width, so a
        // new status also needs a new placement.
        if (status != m_slowLinkBadge->shown()) {
            m_slowLinkBadge->setStatus(status, true);
            layoutLiveOverlays();
        }
    }
    if (isPinnedToLiveEdge) {
        playerState.currentTime = edgeTime;
        notifyTimeObservers(edgeTime);
    }
}

// Returns true only when this call left the live edge; false means nothing was done, for instance
// because review was already running. The playlist engine seeks the player it has, while otherwise
// the recording is opened again through swapSource. With neither a playlist nor a URL the pin
// still drops and the callbacks still run, but nothing is sought.
bool VideoPlayerView::unpinForDVR(std::optional<MediaTime> target, bool resumePlaying) {
    if (!isLiveMode() || !isPinnedToLiveEdge)
        return false;
    // Cleared before anything else, because the layers, handleTimeTick and reviewPictureShown all
    // go by it. Were it still set when the seek completes, the picture would not be reported.
    isPinnedToLiveEdge = false;
    if (m_liveBadge) {
        m_liveBadge->isPinned = false;
        m_liveBadge->applyPinnedAppearance();
        layoutLiveOverlays();
    }
    setPreviewShown(false);
    // Until the review's first picture is shown, the player shows the last it had (of an earlier
    // review, or none); the log tells when the review stands at the target.
    m_awaitingReviewPicture = target.has_value();
    if (isLiveHLSEngineActive) {
        if (target && m_player) {
            QPointer<VideoPlayerView> self(this);
            // Zero tolerance on both sides asks for the exact time. The completion may come after
            // the view is gone, hence the guarded pointer, and an interrupted seek leaves the flag
            // set for a later one.
            m_player->seek(*target, MediaTime::zero(), MediaTime::zero(),
                           [self, at = *target](bool finished) {
                               if (self && finished)
                                   self->reviewPictureShown(at);
                           });
            // The displayed time and overlays jump to the target at once, without waiting for the
            // seek.
            notifyAndMoveOverlays(*target);
            scrubSubstrateSuspended = false;
            // The substrate serves the target only for a paused arrival; once the player runs,
            // handleTimeTick stands it down.
            if (!resumePlaying)
                scrubSubstrateServe(*target);
        }
        if (resumePlaying)
            setPlaying(true);
    } else if (m_currentVideoURL) {
        m_standbySwap.userSeekStarted();
        swapSource(*m_currentVideoURL, target, MediaTime::zero(), resumePlaying);
    }
    if (onLivePinStateChanged)
        onLivePinStateChanged(false);
    postPlaybackStateChanged();
    return true;
}

// Reached from the seek in unpinForDVR and from the one in applyPendingReadyActions. The exchange
// comes first in the condition, so the flag is used up even if the view is pinned again by then,
// and each departure logs at most once.
void VideoPlayerView::reviewPictureShown(MediaTime at) {
    if (!std::exchange(m_awaitingReviewPicture, false) || !isLiveMode() || isPinnedToLiveEdge)
        return;
    Platform::Log::info(QStringLiteral("[Zentu.Live]"),
                        QStringLiteral("left the live edge: the review shows %1 s of %2")
                            .arg(at.seconds(), 0, 'f', 3)
                            .arg(isLiveHLSEngineActive ? QStringLiteral("the live-review playlist")
                                                       : QStringLiteral("a snapshot of the recording")));
}

// While already pinned, a call with feedback flashes the badge and tells the owner but changes no
// state, and a call without feedback does nothing. Only a call made during review goes on to the
// steps that restore the pin.
void VideoPlayerView::repinToLiveEdge(bool withFeedback) {
    if (isLiveMode() && withFeedback && m_liveBadge)
        m_liveBadge->flashConfirm();
    if (!isLiveMode())
        return;
    if (withFeedback || !isPinnedToLiveEdge) {
        if (onRepinnedToLive)
            onRepinnedToLive();
        if (!isLiveMode())
            return; // the owner ended live mode meanwhile
    }
    if (isPinnedToLiveEdge)
        return;
    m_awaitingReviewPicture = false;
    if (m_scrubSubstrate)
        m_scrubSubstrate->standDown();
    scrubSubstrateSuspended = false;
    // A standby, seek or resume left over from review would otherwise take effect when its item
    // becomes ready, and applyPendingReadyActions would move the time and start playback beneath
    // the preview.
    cancelStandbySwap();
    pendingReadySeek.reset();
    resumePlayingWhenReady = false;
    if (playerState.isPlaying) {
        if (m_player)
            m_player->pause();
        playerState.isPlaying = false;
        postPlaybackStateChanged();
    }
    isPinnedToLiveEdge = true;
    if (m_liveBadge) {
        m_liveBadge->isPinned = true;
        m_liveBadge->applyPinnedAppearance();
        layoutLiveOverlays();
    }
    setPreviewShown(true);
    if (onLivePinStateChanged)
        onLivePinStateChanged(true);
    postPlaybackStateChanged();
}

// True means the target was taken here. Outside a hold a hit repins at once; during a hold it is
// only noted, and endExplicitScrubHold decides on release.
bool VideoPlayerView::consumeLiveMagnet(MediaTime target, bool alwaysFlash) {
    if (!isLiveMode())
        return false;
    const double edge = liveEdgeSeconds();
    if (edge <= 0)
        return false;
    if (explicitScrubHold && isPinnedToLiveEdge)
        return true; // a drag while live stays live
    const bool hit = LiveReadings::hitsMagnet(target.seconds(), edge);
    if (explicitScrubHold) {
        // Follows the latest target: dragging onto the magnet parks it, and dragging off again
        // clears the park. lastHeldSeekTarget is kept in both cases.
        pendingMagnetTarget = hit ? std::optional<MediaTime>(target) : std::nullopt;
        lastHeldSeekTarget = target;
        return hit;
    }
    if (!hit)
        return false;
    // Coming back from review always gives feedback; when already pinned it does so only if the
    // caller asks.
    repinToLiveEdge(alwaysFlash || !isPinnedToLiveEdge);
    return true;
}

void VideoPlayerView::beginExplicitScrubHold() {
    explicitScrubHold = true;
    pendingMagnetTarget.reset();
    lastHeldSeekTarget.reset();
    heldParkOccurred = false;
}

void VideoPlayerView::endExplicitScrubHold() {
    if (!explicitScrubHold)
        return;
    explicitScrubHold = false;
    // All three are emptied before the early returns, so nothing from this hold can act at the end
    // of the next one.
    const std::optional<MediaTime> parked = std::exchange(pendingMagnetTarget, std::nullopt);
    const std::optional<MediaTime> lastHeld = std::exchange(lastHeldSeekTarget, std::nullopt);
    const bool gateParked = std::exchange(heldParkOccurred, false);
    if (!isLiveMode() || isPinnedToLiveEdge)
        return;
    const double edge = liveEdgeSeconds();
    if (edge <= 0)
        return;
    if (parked) {
        // Tested again against the present edge: a target parked at 99 s with the edge at 100 s is
        // judged against 104 s after four more seconds of holding.
        if (LiveReadings::hitsMagnet(parked->seconds(), edge))
            repinToLiveEdge(true);
        else
            seekToTime(*parked, true, std::nullopt); // the edge moved on while the user held
        return;
    }
    if (gateParked && lastHeld)
        seekToTime(*lastHeld, true, std::nullopt);
}

// A tap has two meanings. Pinned with a drift of 1.5 s or more, it asks the owner to catch up; at
// 1.4 s, or in review, it goes through repinToLiveEdge with feedback.
void VideoPlayerView::liveBadgeTapped() {
    if (isPinnedToLiveEdge && pictureDriftProvider &&
        LiveReadings::read(pictureDriftProvider) >= kGoLiveDriftSeconds) {
        if (onGoLiveRequested)
            onGoLiveRequested();
        // Checked after the owner's callback, which may have ended live mode and deleted the
        // badge.
        if (m_liveBadge)
            m_liveBadge->flashConfirm();
        return;
    }
    repinToLiveEdge(true);
}

// The order of the cases matters: the pin wins over the engine, since the player's time says
// nothing about the preview on screen. Pinned at an edge of 120 s with a delay of 2 s, the tag
// lands at 118 s.
MediaTime VideoPlayerView::liveTagTime() const {
    const MediaTime playerTime = m_player ? m_player->currentTime() : playerState.currentTime;
    if (!isLiveMode())
        return playerTime;
    if (isPinnedToLiveEdge)
        return liveMediaTime(
            LiveReadings::pinnedTagSeconds(liveEdgeSeconds(), LiveReadings::read(livePreviewDelayProvider)));
    if (isLiveHLSEngineActive && m_player) {
        // The offset turns playlist time into recording time: the player at 12.5 s with an offset
        // of 600 s gives 612.5 s.
        if (const std::optional<double> correction = playlistTimeCorrection())
            return liveMediaTime(playerTime.seconds() + *correction);
    }
    if (isLiveHLSEngineActive) {
        // The playlist's own time is not recording time: without the offset the tag would land at
        // the wrong place, so it takes the live rule instead.
        Platform::Log::warning(QStringLiteral("[Zentu.Live]"),
                               QStringLiteral("review tag on the playlist without an offset: stamped at "
                                              "the live edge less the preview delay"));
        return liveMediaTime(
            LiveReadings::pinnedTagSeconds(liveEdgeSeconds(), LiveReadings::read(livePreviewDelayProvider)));
    }
    // Here the player has the recording itself open, so its time is already recording time.
    return playerTime;
}

// Repeats the cases of liveTagTime in the same order, so a change to one must be made in the
// other. It reads the edge and the player anew, so its figures can differ slightly from a tag
// stamped a moment before.
std::optional<QString> VideoPlayerView::liveTagTimeAudit() const {
    if (!isLiveMode())
        return std::nullopt;
    const double playerSeconds =
        m_player ? LiveReadings::finiteOrZero(m_player->currentTime().seconds()) : 0.0;
    if (isPinnedToLiveEdge) {
        const double edge = liveEdgeSeconds();
        const double delay = LiveReadings::read(livePreviewDelayProvider);
        return QString::asprintf("pinned edge=%.3f delay=%.3f \u2192 t=%.3f", edge, delay,
                                 LiveReadings::pinnedTagSeconds(edge, delay));
    }
    if (isLiveHLSEngineActive && m_player) {
        if (const std::optional<double> correction = playlistTimeCorrection())
            return QString::asprintf("review player=%.3f + offset=%.3f \u2192 t=%.3f", playerSeconds,
                                     *correction, playerSeconds + *correction);
    }
    if (isLiveHLSEngineActive) {
        const double edge = liveEdgeSeconds();
        const double delay = LiveReadings::read(livePreviewDelayProvider);
        return QString::asprintf(
            "review NO OFFSET (hlsEngine=yes) player=%.3f edge=%.3f delay=%.3f \u2192 t=%.3f", playerSeconds,
            edge, delay, LiveReadings::pinnedTagSeconds(edge, delay));
    }
    return QString::asprintf("review UNCORRECTED (hlsEngine=%s) player=%.3f \u2192 t=%.3f",
                             isLiveHLSEngineActive ? "yes" : "no", playerSeconds, playerSeconds);
}
