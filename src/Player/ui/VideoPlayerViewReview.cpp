// Review of a running capture: snapshots of the growing recording behind the DVR gate, the prefetch
// of the next snapshot, the standby swap that exchanges them without an empty frame, the live-review
// playlist with its fallback, the scrub substrate over it, and the stacking of the picture's sources.
#include "Player/ui/VideoPlayerView.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/ui/PlayerView.h"
#include "Player/LiveReadings.h"
#include "Player/LiveScrubSubstrate.h"
#include "Player/ui/LiveBadges.h"
#include "Recording/RecordingWriter.h"
#include "Tagging/ui/TagOverlayView.h"

#include <QTimer>

#include <cmath>

using Platform::MediaTime;
using Platform::Media::MediaAsset;
using Platform::Media::Player;
using Platform::Media::PlayerItem;
using Platform::Media::PlayerView;

namespace {
// The old picture stays below its successor this long after a commit.
constexpr int kRetireOldLayerMs = 350;
// A paused scrub in review ends with one exact seek this long after its last step.
constexpr int kScrubSettleMs = 140;
// The substrate hands back without a seek when the review player stands this close to the target.
constexpr double kHandBackNearSeconds = 0.05;

MediaTime recordingTime(double seconds) {
    return MediaTime::fromSeconds(seconds, MediaTime::kDefaultTimeScale);
}
} // namespace

void VideoPlayerView::setUpLiveReview() {
    m_standbySwap.schedule = [this](int delayMs, std::function<void()> run) {
        QTimer::singleShot(delayMs, this, std::move(run));
    };
    m_standbySwap.canRetry = [this] {
        return isLiveMode() && !isPinnedToLiveEdge && (pendingReadySeek || resumePlayingWhenReady);
    };
    m_standbySwap.onTimeout = [this](StandbySwap::TimeoutOutcome outcome, int count) {
        standbyTimedOut(outcome, count);
    };
}

void VideoPlayerView::releasePlayer(std::unique_ptr<Player> player) {
    if (!player)
        return;
    // No longer one of the view's players: its layer goes before the player does.
    refreshLayers();
    Player* retired = player.release();
    QObject::disconnect(retired, nullptr, nullptr, nullptr);
    retired->pause();
    retired->replaceCurrentItem(nullptr); // its decoding threads end here
    retired->setParent(this);
    retired->deleteLater();
}

std::optional<double> VideoPlayerView::readableEnd(const PlayerItem& item) const {
    if (snapshotReadableEndProvider)
        return snapshotReadableEndProvider(item);
    const auto& asset = item.asset();
    if (!asset)
        return std::nullopt;
    if (asset->isGrowing()) {
        const double end = asset->readableEnd().seconds();
        return std::isfinite(end) ? std::optional<double>(end) : std::nullopt;
    }
    const auto track = asset->firstVideoTrack();
    if (!track)
        return std::nullopt;
    const double end = track->timeRange.end().seconds();
    return std::isfinite(end) ? std::optional<double>(end) : std::nullopt;
}

LiveDvrRules::ReviewState VideoPlayerView::reviewState() const {
    LiveDvrRules::ReviewState state;
    state.liveMode = isLiveMode();
    state.pinned = isPinnedToLiveEdge;
    state.playlistEngine = isLiveHLSEngineActive;
    state.videoEnd = dvrVideoEndSeconds;
    state.liveEdge = liveEdgeSeconds();
    state.trail = lastReadableTrailSeconds;
    return state;
}

// --- layers --------------------------------------------------------------------------------------

std::vector<LiveLayer> VideoPlayerView::liveLayers() const {
    std::vector<LiveLayer> layers;
    // Pinned to the live edge with the source's picture withdrawn (the source stalled or is being
    // replaced), nothing stale is shown in its place: the recording's own picture stays hidden too.
    const double review = isLiveMode() && isPinnedToLiveEdge && m_livePreviewWithdrawn ? 0.0 : 1.0;
    if (m_retiringPlayer)
        layers.push_back({LiveLayer::Role::Retiring, m_retiringPlayer.data(), nullptr, review});
    if (m_player)
        layers.push_back({LiveLayer::Role::Review, m_player.get(), nullptr, review});
    if (m_standbyPlayer)
        layers.push_back({LiveLayer::Role::Standby, m_standbyPlayer.get(), nullptr, 0.0});
    if (m_substratePlayer)
        layers.push_back({LiveLayer::Role::Substrate, m_substratePlayer.get(), nullptr,
                          m_scrubSubstrate && m_scrubSubstrate->isEngaged() ? 1.0 : 0.0});
    // The source's player is held weakly: once the source is gone it is no layer.
    if (isLiveMode() && !m_livePreview.isEmpty())
        layers.push_back({LiveLayer::Role::Preview, m_livePreview.player.data(), m_livePreview.surface,
                          isPinnedToLiveEdge ? 1.0 : 0.0});
    return layers;
}

void VideoPlayerView::refreshLayers() {
    applyLayers(liveLayers());
}

PlayerView* VideoPlayerView::pictureView() {
    if (!m_playerLayer) {
        m_playerLayer = new PlayerView(this);
        m_playerLayer->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        m_playerLayer->setGeometry(calculateScaledVideoBounds().toAlignedRect());
        m_playerLayer->lower(); // below every overlay and badge
        m_playerLayer->show();
    }
    return m_playerLayer;
}

void VideoPlayerView::applyLayers(const std::vector<LiveLayer>& layers) {
    if (layers.empty() && !m_playerLayer)
        return;
    // One view paints every source in one pass: a source switched between 0 and 1 shows at the
    // next paint, never blended and never with an empty frame in between.
    std::vector<PlayerView::Layer> painted;
    painted.reserve(layers.size());
    for (const LiveLayer& layer : layers)
        painted.push_back(PlayerView::Layer{layer.player, layer.surface, layer.opacity});
    pictureView()->setLayers(std::move(painted));
}

bool VideoPlayerView::isStandbyReadyForDisplay() const {
    return m_standbyPlayer && m_playerLayer && m_playerLayer->isReadyForDisplay(m_standbyPlayer.get());
}

// --- the DVR gate, the wall and prefetch ---------------------------------------------------------

bool VideoPlayerView::liveDVRHasCaughtTheWall() const {
    return LiveDvrRules::hasCaughtTheWall(reviewState());
}

std::optional<MediaTime> VideoPlayerView::gateLiveDVRTarget(MediaTime target) {
    LiveDvrRules::GateInput input;
    input.state = reviewState();
    input.target = target.seconds();
    input.explicitScrubHold = explicitScrubHold;
    input.hasCurrentVideo = m_currentVideoURL.has_value();
    input.swapWaitingForSeek = pendingReadySeek.has_value();
    const LiveDvrRules::GateDecision decision = LiveDvrRules::gate(input);
    if (decision.parkedDuringHold)
        heldParkOccurred = true;
    switch (decision.action) {
    case LiveDvrRules::GateAction::PassThrough:
        return target;
    case LiveDvrRules::GateAction::HoldAtCap:
        return recordingTime(decision.cap);
    case LiveDvrRules::GateAction::RetargetPendingSwap:
        pendingReadySeek = target;
        return std::nullopt;
    case LiveDvrRules::GateAction::OpenFreshSnapshot:
        m_standbySwap.userSeekStarted();
        swapSource(*m_currentVideoURL, target, MediaTime::zero(), playerState.isPlaying);
        return std::nullopt;
    }
    return target;
}

void VideoPlayerView::prefetchNextLiveSnapshotIfNeeded(MediaTime playhead) {
    if (!isLiveMode())
        return;
    LiveDvrRules::PrefetchInput input;
    input.state = reviewState();
    input.playing = playerState.isPlaying;
    input.standbyExists = m_standbyPlayer != nullptr;
    input.readySeekPending = pendingReadySeek.has_value();
    input.hasCurrentVideo = m_currentVideoURL.has_value();
    input.playhead = playhead.seconds();
    PlayerItem* item = currentItem();
    const double itemDuration = item ? item->duration().seconds() : std::numeric_limits<double>::infinity();
    input.itemDuration = std::isfinite(itemDuration) ? itemDuration : std::numeric_limits<double>::infinity();
    const std::optional<double> handoverAt = LiveDvrRules::prefetchTarget(input);
    if (!handoverAt)
        return;
    m_handoverRequested = true;
    swapSource(*m_currentVideoURL, recordingTime(*handoverAt), MediaTime::zero(), true);
}

// --- the standby swap ----------------------------------------------------------------------------

void VideoPlayerView::beginStandbySwap(const QUrl& url) {
    const bool handover = m_handoverRequested; // set by the prefetch for this swap
    cancelStandbySwap();
    m_handoverRequested = handover;
    QPointer<VideoPlayerView> self(this);
    MediaAsset::load(Platform::Media::MediaLocation::localFile(url),
                     [self, url](const std::shared_ptr<MediaAsset>& asset) {
                         if (self)
                             self->standbyAssetLoaded(url, asset);
                     });
}

void VideoPlayerView::standbyAssetLoaded(const QUrl& url, const std::shared_ptr<MediaAsset>& asset) {
    // A newer swap or load replaced this one, or nothing is left to do: dropped silently.
    if (!isLiveMode() || isPinnedToLiveEdge || !m_currentVideoURL ||
        m_currentVideoURL->toLocalFile() != url.toLocalFile() ||
        (!pendingReadySeek && !resumePlayingWhenReady) || m_standbyPlayer)
        return;
    m_standbyPlayer = std::make_unique<Player>();
    m_standbyPlayer->setMuted(playerState.isMuted);
    if (!playerState.isMuted)
        m_standbyPlayer->setVolume(playerState.volume);
    m_standbyPlayer->replaceCurrentItem(PlayerItem::create(asset));
    m_standbyURL = url;
    m_standbySeekTarget = pendingReadySeek;
    const std::optional<double> target =
        pendingReadySeek ? std::optional<double>(pendingReadySeek->seconds()) : std::nullopt;
    const std::uint64_t attempt = m_standbySwap.beginPreparing(target, m_handoverRequested);
    refreshLayers();

    QPointer<VideoPlayerView> self(this);
    if (pendingReadySeek) {
        m_standbyPlayer->seek(*pendingReadySeek, MediaTime::zero(), MediaTime::zero(), [self, attempt](bool) {
            if (!self || !self->m_standbySwap.isCurrent(attempt))
                return;
            self->m_standbySwap.seekFinished(attempt);
            self->commitStandbySwap();
        });
    }
    // The standby is a hidden layer of the picture view, which says when it shows the picture its
    // seek landed on.
    m_standbyReadyConnection =
        connect(m_playerLayer, &PlayerView::layerReadyForDisplayChanged, this,
                [this, attempt](Player* player, bool ready) {
                    if (ready && player == m_standbyPlayer.get() && m_standbySwap.isCurrent(attempt))
                        commitStandbySwap();
                });
    commitStandbySwap();
}

void VideoPlayerView::standbyTimedOut(StandbySwap::TimeoutOutcome outcome, int count) {
    const bool giveUp = outcome == StandbySwap::TimeoutOutcome::GiveUp;
    Platform::Log::warning(QStringLiteral("[Zentu.Live]"),
                           QStringLiteral("standby swap wedged (timeout %1) \u2014 %2")
                               .arg(count)
                               .arg(giveUp ? QStringLiteral("giving up") : QStringLiteral("retrying fresh")));
    const bool ready = isStandbyReadyForDisplay();
    RecordingWriter::appendDiagnostic(
        QString::asprintf("[Zentu.DVR] standby swap WEDGED (timeout %d, seekDone=%d ready=%d target=%.2fs)\n",
                          count, m_standbySwap.seekCompleted() ? 1 : 0, ready ? 1 : 0,
                          m_standbySeekTarget ? m_standbySeekTarget->seconds() : -1.0));
    const QUrl url = m_standbyURL;
    cancelStandbySwap();
    if (giveUp) {
        // The view keeps showing its current player.
        pendingReadySeek.reset();
        resumePlayingWhenReady = false;
        return;
    }
    beginStandbySwap(url);
}

void VideoPlayerView::cancelStandbySwap() {
    m_standbySwap.cancel();
    disconnect(m_standbyReadyConnection);
    releasePlayer(std::move(m_standbyPlayer));
    m_standbySeekTarget.reset();
    m_handoverRequested = false;
}

void VideoPlayerView::commitStandbySwap() {
    if (!m_standbyPlayer)
        return;
    const bool ready = isStandbyReadyForDisplay();
    const std::optional<double> oldPlayhead =
        m_player ? std::optional<double>(m_player->currentTime().seconds()) : std::nullopt;
    if (!m_standbySwap.canCommit(ready, oldPlayhead))
        return;

    m_standbySwap.committed();
    disconnect(m_standbyReadyConnection);
    std::unique_ptr<Player> newPlayer = std::move(m_standbyPlayer);
    m_handoverRequested = false;
    const std::optional<MediaTime> landed = std::exchange(m_standbySeekTarget, std::nullopt);

    if (!isLiveMode() || isPinnedToLiveEdge || !newPlayer->currentItem()) {
        releasePlayer(std::move(newPlayer));
        return;
    }

    // The readable end of the new snapshot, and how far it lags behind the edge.
    PlayerItem& item = *newPlayer->currentItem();
    if (const std::optional<double> videoEnd = readableEnd(item)) {
        const double edge = liveEdgeSeconds();
        if (*videoEnd > 0) {
            dvrVideoEndSeconds = *videoEnd;
            if (*videoEnd < edge)
                lastReadableTrailSeconds = edge - *videoEnd;
        }
        const double assetSeconds = item.asset() ? item.asset()->duration().seconds() : 0.0;
        const double edgeOrNone = liveEdgeProvider ? edge : -1.0;
        const double landedSeconds = landed ? landed->seconds() : -1.0;
        RecordingWriter::appendDiagnostic(QString::asprintf(
            "[Zentu.DVR] standby commit: videoEnd=%.2fs assetDur=%.2fs edge=%.2fs readableTrail=%.2fs "
            "landed=%.2fs (%.2fs behind edge)\n",
            *videoEnd, assetSeconds, edgeOrNone, edge - *videoEnd, landedSeconds,
            edge - (landed ? landed->seconds() : 0.0)));
    }
    // The new snapshot cannot show anything later than its readable end.
    bool clamped = false;
    if (pendingReadySeek && std::isfinite(dvrVideoEndSeconds)) {
        const double cap = std::max(0.0, dvrVideoEndSeconds - LiveDvrRules::kGateMarginSeconds);
        if (pendingReadySeek->seconds() > cap) {
            pendingReadySeek = recordingTime(cap);
            clamped = true;
        }
    }

    removeTimeObserver();
    detachItem();
    // The old picture stays below the new one a moment longer, silent, then goes.
    if (m_player) {
        m_player->pause();
        m_player->setMuted(true);
        Player* old = m_player.release();
        QObject::disconnect(old, nullptr, this, nullptr);
        old->setParent(this);
        m_retiringPlayer = old;
        QPointer<VideoPlayerView> self(this);
        QPointer<Player> retiring(old);
        QTimer::singleShot(kRetireOldLayerMs, this, [self, retiring] {
            if (!self || !retiring)
                return;
            if (self->m_retiringPlayer == retiring)
                self->m_retiringPlayer = nullptr;
            self->releasePlayer(std::unique_ptr<Player>(retiring.data()));
        });
    }
    // The standby's layer becomes the review layer; the picture view keeps its readiness.
    m_player = std::move(newPlayer);
    // The standby already stands where it was sent: that target is reached, not sought again when
    // the new item's pending actions run.
    std::optional<MediaTime> shownAt; // the standby's picture stands at the target it was sent to
    if (landed && pendingReadySeek && *pendingReadySeek == *landed && !clamped) {
        pendingReadySeek.reset();
        pendingReadySeekTolerance = MediaTime::zero();
        notifyAndMoveOverlays(*landed);
        shownAt = landed;
    }
    setupTimeObserver();
    observeCurrentItem();
    if (m_scrubSubstrate)
        m_scrubSubstrate->standDown();

    applyPendingReadyActions();
    refreshLayers();
    if (m_playerLayer)
        m_playerLayer->setGeometry(calculateScaledVideoBounds().toAlignedRect());
    update();
    if (shownAt)
        reviewPictureShown(*shownAt);
}

// --- the live-review playlist --------------------------------------------------------------------

void VideoPlayerView::attachLiveReviewPlaylist(std::shared_ptr<MediaAsset> playlist) {
    if (!isLiveMode() || isLiveHLSEngineActive || !playlist)
        return;
    // A review under way stays where it stands: the playlist's player takes over at the view's time,
    // in the play state the review had.
    const bool reviewing = !isPinnedToLiveEdge;
    const MediaTime reviewedAt = playerState.currentTime;
    const bool reviewPlaying = reviewing && playerState.isPlaying;
    cancelStandbySwap();
    auto player = std::make_unique<Player>();
    // The playlist starts the capture's offset into the recording: played on the recording's time,
    // its player reports and takes the times the timeline, the tags and the snapshots use.
    if (const std::optional<double> offset =
            liveScrubOffsetProvider ? liveScrubOffsetProvider() : std::nullopt;
        offset && std::isfinite(*offset))
        player->setTimeShift(MediaTime::fromSeconds(*offset, 90000));
    player->setMuted(playerState.isMuted);
    player->setVolume(playerState.isMuted ? 0.0f : playerState.volume);
    player->replaceCurrentItem(PlayerItem::create(std::move(playlist)));
    removeTimeObserver();
    detachItem();
    if (m_player) {
        m_player->pause();
        m_player->setMuted(true);
    }
    releasePlayer(std::move(m_player));
    m_player = std::move(player);
    isLiveHLSEngineActive = true;
    if (reviewing) {
        m_player->seek(reviewedAt, MediaTime::zero(), MediaTime::zero());
        if (reviewPlaying)
            m_player->play();
    }
    setupTimeObserver();
    observeCurrentItem();
    if (!m_scrubSubstrate)
        prepareScrubSubstrate();
    refreshLayers();
}

void VideoPlayerView::liveReviewFailed(const QString& message) {
    PlayerItem* item = currentItem();
    ++liveHLSFailureCount;
    const auto& error = item ? item->error() : std::nullopt;
    const QString url = item && item->asset() ? Platform::Log::redactedUrlKeepingName(item->asset()->url())
                                              : QStringLiteral("?");
    // Our engine keeps no per-item error log: the list is empty.
    RecordingWriter::appendDiagnostic(
        QStringLiteral(
            "[Zentu.LiveHLS] read path FAILED (attempt %1 of 3) \u2014 falling back to the snapshot "
            "engine. msg=%2 domain=%3 code=%4 url=%5 errorLog=[]\n")
            .arg(liveHLSFailureCount)
            .arg(message, error ? error->domain : QStringLiteral("?"))
            .arg(error ? error->code : 0)
            .arg(url));
    if (onLiveHLSFailure)
        onLiveHLSFailure();
    isLiveHLSEngineActive = false;
    dropScrubSubstrate();
    if (m_currentVideoURL)
        swapSource(*m_currentVideoURL, playerState.currentTime, MediaTime::zero(), playerState.isPlaying);
}

// --- the scrub substrate -------------------------------------------------------------------------

void VideoPlayerView::prepareScrubSubstrate() {
    if (m_scrubSubstrate || !isLiveMode() || !isLiveHLSEngineActive || !liveScrubOffsetProvider ||
        !liveScrubOffsetProvider() || !m_currentVideoURL)
        return;
    const QUrl file = *m_currentVideoURL;
    auto substrate = std::make_unique<LiveScrubSubstrate>();
    QPointer<VideoPlayerView> self(this);
    substrate->offsetProvider = [self]() -> std::optional<double> {
        return self ? self->playlistTimeCorrection() : std::nullopt;
    };
    substrate->open = [self, file](LiveScrubSubstrate::OpenCompletion done) {
        if (!self)
            return;
        if (!self->m_substratePlayer) {
            self->m_substratePlayer = std::make_unique<Player>();
            self->m_substratePlayer->setMuted(true);
            self->m_substratePlayer->setVolume(0);
        }
        auto item = PlayerItem::create(file);
        PlayerItem* raw = item.get();
        auto report = [self, raw, done] {
            if (!self || !self->m_substratePlayer || self->m_substratePlayer->currentItem().get() != raw)
                return;
            if (raw->status() == PlayerItem::Status::Failed) {
                done(std::nullopt);
                return;
            }
            if (raw->status() != PlayerItem::Status::ReadyToPlay)
                return;
            std::optional<double> coverage = self->readableEnd(*raw);
            if (!coverage)
                coverage = LiveReadings::finiteOrZero(raw->duration().seconds());
            done(coverage);
        };
        QObject::connect(raw, &PlayerItem::statusChanged, self, report, Qt::SingleShotConnection);
        self->m_substratePlayer->replaceCurrentItem(std::move(item));
        if (raw->status() != PlayerItem::Status::Unknown)
            report();
        self->refreshLayers();
    };
    substrate->seek = [self](MediaTime target, std::function<void()> done) {
        if (!self || !self->m_substratePlayer)
            return;
        self->m_substratePlayer->seek(target, MediaTime::zero(), MediaTime::zero(),
                                      [done = std::move(done)](bool) { done(); });
    };
    substrate->setVisible = [self](bool) {
        if (self)
            self->refreshLayers();
    };
    substrate->release = [self] {
        if (self)
            self->releasePlayer(std::move(self->m_substratePlayer));
    };
    m_scrubSubstrate = std::move(substrate);
    m_scrubSubstrate->refresh();
}

void VideoPlayerView::dropScrubSubstrate() {
    if (!m_scrubSubstrate)
        return;
    std::unique_ptr<LiveScrubSubstrate> substrate = std::move(m_scrubSubstrate);
    substrate->teardown();
    scrubSubstrateSuspended = false;
    refreshLayers();
}

void VideoPlayerView::scrubSubstrateTick() {
    if (!isLiveMode() || !isLiveHLSEngineActive)
        return;
    prepareScrubSubstrate();
    if (m_scrubSubstrate)
        m_scrubSubstrate->tick(isPinnedToLiveEdge);
}

bool VideoPlayerView::scrubSubstrateServe(MediaTime target) {
    if (!m_scrubSubstrate || !isLiveMode() || !isLiveHLSEngineActive || isPinnedToLiveEdge ||
        scrubSubstrateSuspended || !m_player)
        return false;
    if (m_player->rate() == 0) {
        if (m_scrubSubstrate->serve(target))
            return true;
        if (m_scrubSubstrate->isEngaged() || m_scrubSubstrate->wantsPicture()) {
            scrubSubstrateSuspended = true;
            handBackToPlaylist(target);
        }
    }
    return false;
}

void VideoPlayerView::handBackToPlaylist(MediaTime target) {
    if (!m_scrubSubstrate || (!m_scrubSubstrate->isEngaged() && !m_scrubSubstrate->wantsPicture()))
        return;
    if (!m_player || std::abs(m_player->currentTime().seconds() - target.seconds()) <= kHandBackNearSeconds) {
        m_scrubSubstrate->standDown();
        return;
    }
    // The playlist's picture stands at the target before the substrate's disappears.
    QPointer<VideoPlayerView> self(this);
    m_player->seek(target, MediaTime::zero(), MediaTime::zero(), [self](bool) {
        if (self && self->m_scrubSubstrate)
            self->m_scrubSubstrate->standDown();
    });
}

std::optional<double> VideoPlayerView::playlistTimeCorrection() const {
    const std::optional<double> offset = liveScrubOffsetProvider ? liveScrubOffsetProvider() : std::nullopt;
    if (!offset)
        return std::nullopt;
    const double shift = m_player && isLiveHLSEngineActive ? m_player->timeShift().seconds() : 0.0;
    return LiveReadings::finiteOrZero(*offset) - shift;
}

bool VideoPlayerView::substrateShowsPicture() const {
    return m_scrubSubstrate && (m_scrubSubstrate->isEngaged() || m_scrubSubstrate->wantsPicture());
}

bool VideoPlayerView::substrateYieldsTo(MediaTime target) {
    // Left on top, the substrate would keep showing its last picture over the review player until
    // playback starts.
    if (!isLiveMode() || isPinnedToLiveEdge || !substrateShowsPicture())
        return false;
    handBackToPlaylist(target);
    return true;
}

// --- the scrub settle ----------------------------------------------------------------------------

void VideoPlayerView::armScrubSettle() {
    if (m_scrubSettleTimer) {
        m_scrubSettleTimer->stop();
        delete m_scrubSettleTimer.data();
    }
    if (!isLiveMode())
        return;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(kScrubSettleMs);
    connect(timer, &QTimer::timeout, this, &VideoPlayerView::commitScrubSettle);
    timer->start();
    m_scrubSettleTimer = timer;
}

bool VideoPlayerView::isScrubSettlePending() const {
    return m_scrubSettleTimer && m_scrubSettleTimer->isActive();
}

void VideoPlayerView::commitScrubSettle() {
    if (m_scrubSettleTimer)
        m_scrubSettleTimer->deleteLater();
    m_scrubSettleTimer = nullptr;
    if (!isLiveMode() || !m_player || !isPaused() || isPinnedToLiveEdge)
        return;
    scrubSubstrateSuspended = false;
    clearPendingScrubTarget();
    m_backwardGate.clearPending();
    scrubSeek(playerState.currentTime, MediaTime::zero());
}
