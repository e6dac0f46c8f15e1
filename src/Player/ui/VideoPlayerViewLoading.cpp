// Loading, swapping and clearing the player, item status, and the periodic time observer.
#include "Player/ui/VideoPlayerView.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "Controls/ui/TransientNotice.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/NotificationCenter.h"
#include "Platform/ui/PlayerView.h"
#include "Player/LiveScrubSubstrate.h"
#include "Player/TransportArithmetic.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "Tagging/ui/TagOverlayView.h"
#include "Utilities/ActivationFunnel.h"

#include <QCursor>
#include <QMessageBox>
#include <QTimer>

#include <cmath>

using Platform::MediaTime;
using Platform::Media::Player;
using Platform::Media::PlayerItem;

namespace {
// Ticks closer than this to the stored time change nothing while paused.
constexpr double kPausedTickFilterSeconds = 0.001;
// Overlays move only when their time differs from the player's by more than this.
constexpr double kOverlayTimeThresholdSeconds = 0.01;

// Written as a negated <= so that a NaN difference, from a time that is not a number, counts as
// differing. A plain > would be false for it and the update would be skipped. A difference equal
// to the limit does not count.
bool differsBy(MediaTime a, MediaTime b, double seconds) {
    return !(std::abs(a.seconds() - b.seconds()) <= seconds);
}
} // namespace

// The pointer is borrowed and holds only while the player keeps the item. Code that looks at it in
// a later turn has to keep a weak pointer, as scheduleFailureHandling does.
PlayerItem* VideoPlayerView::currentItem() const {
    return m_player ? m_player->currentItem().get() : nullptr;
}

// Builds a new item on each call, which is what lets itemFailed try the same source again. A
// loaded composition wins over the URL.
std::shared_ptr<PlayerItem> VideoPlayerView::makeItem() const {
    if (m_loadedComposition) {
        return PlayerItem::create(*m_loadedComposition);
    }
    return PlayerItem::create(m_currentVideoURL.value_or(QUrl()));
}

// The full load: the old player is retired and a new one built, unlike swapSource, which keeps the
// player. The wanted seek and resume are stored early because attachItem can find the item ready
// already and apply them before it returns.
void VideoPlayerView::loadVideo(const QUrl& url, std::optional<Platform::Media::Composition> playAsset,
                                bool resume, std::optional<MediaTime> seekToWhenReady) {
    ActivationFunnel::record(ActivationFunnel::Milestone::firstVideoLoaded);
    // A local file is rebuilt from its path alone, so the same file gives an equal URL each time;
    // reportCutShortFile relies on that to recognise it.
    m_currentVideoURL = url.isLocalFile() ? QUrl::fromLocalFile(url.toLocalFile()) : url;
    m_isCompositionLoaded = playAsset.has_value();
    m_loadedComposition = std::move(playAsset);
    playerState.isPlaying = false;
    resumePlayingWhenReady = resume;
    pendingReadySeek = seekToWhenReady;
    playerState.duration = MediaTime::zero();
    // A load that resumes keeps the speed the user had chosen; any other starts at normal speed.
    if (!resume) {
        playerState.playbackRate = 1.0f;
    }
    // Each new source gets a retry of its own.
    m_failureRetried = false;

    cancelStandbySwap();
    // Must run before retirePlayer, since the observer token belongs to the old player and is
    // handed back to it.
    removeTimeObserver();
    detachItem();
    if (m_playerLayer) {
        delete m_playerLayer;
    }
    // The geometry arrives with the item (its upright size, a composition's canvas) once it is ready.
    cachedVideoNaturalSize.reset();
    cachedVideoTransform.reset();

    retirePlayer();
    m_player = std::make_unique<Player>();
    applyPlayerMute();
    // Listeners hear 0 while muted, but playerState.volume keeps the real level for when the sound
    // comes back.
    if (playerState.isMuted) {
        if (onVolumeChanged) {
            onVolumeChanged(0);
        }
    } else {
        m_player->setVolume(playerState.volume);
        if (onVolumeChanged) {
            onVolumeChanged(playerState.volume);
        }
    }
    // Puts the displays back to the start now, instead of leaving the old file's time up until the
    // first tick.
    notifyTimeObservers(MediaTime::zero());

    // The new player is the picture view's bottom layer; a live preview stays above it.
    refreshLayers();

    playerState.isMediaLoaded = true;
    if (onVideoLoaded) {
        onVideoLoaded(true);
    }
    m_emptyStateView->hide();
    update();

    setupTimeObserver();
    attachItem(makeItem());
    // Answers only if the item was ready at once; otherwise itemBecameReady sets the rate later.
    if (const auto rate = preferredFrameRate()) {
        playerState.frameRate = *rate;
    }
    // Taken from where the cursor is now, so the hover state is right without waiting for the
    // mouse to move.
    playerState.isHovered = window() && rect().contains(mapFromGlobal(QCursor::pos())) && underMouse();
}

// Exchanges the source but keeps the player, and with it the volume and the time observer. The URL
// must be a local file, as only its path is used. In live mode the exchange is left to a standby;
// without a player this becomes a full load.
void VideoPlayerView::swapSource(const QUrl& url, std::optional<MediaTime> seekToWhenReady,
                                 MediaTime seekTolerance, bool resume) {
    if (!m_player) {
        loadVideo(url, std::nullopt, resume, seekToWhenReady);
        return;
    }
    m_currentVideoURL = QUrl::fromLocalFile(url.toLocalFile());
    // makeItem prefers a composition, so one left here would be reopened in place of the new file
    // if the item failed and was retried.
    m_loadedComposition.reset();
    playerState.duration = MediaTime::zero();
    playerState.isPlaying = false;
    resumePlayingWhenReady = resume;
    // Set before either path below, because a ready item consumes the seek and the resume at once.
    pendingReadySeek = seekToWhenReady;
    pendingReadySeekTolerance = seekTolerance;
    m_failureRetried = false;
    if (isLiveMode()) {
        // A fresh opening of the growing recording: a standby prepares it and takes over once it can
        // show its picture; the current player plays on until then.
        beginStandbySwap(*m_currentVideoURL);
        return;
    }
    // The previous file's geometry stays until the new item reports its own.
    attachItem(PlayerItem::create(*m_currentVideoURL));
    layoutOverlays();
    update();
}

// Returns the view to its empty state. The observer and item are let go while the player still
// exists, then the player is retired; the live session is not ended. The empty view is set to idle
// here, so an error text has to be set after this call.
void VideoPlayerView::clearPlayer() {
    cancelStandbySwap();
    dropScrubSubstrate();
    scrubSubstrateSuspended = false;
    if (m_playerLayer) {
        delete m_playerLayer;
    }
    removeTimeObserver();
    detachItem();
    retirePlayer();
    refreshLayers(); // a live preview still shows
    m_currentVideoURL.reset();
    m_loadedComposition.reset();
    cachedVideoNaturalSize.reset();
    cachedVideoTransform.reset();
    playerState.isMediaLoaded = false;
    if (onVideoLoaded) {
        onVideoLoaded(false);
    }
    m_emptyStateView->setPurpose(VideoPlayerEmptyStateView::Purpose::idle);
    m_emptyStateView->show();
    m_emptyStateView->raise();
    layoutOverlays();
    update();
}

// m_player is empty on return, so currentItem gives null from then on. Deletion waits for the
// event loop, because this can be reached from a signal of the very player or item being dropped.
void VideoPlayerView::retirePlayer() {
    if (!m_player) {
        return;
    }
    Player* retired = m_player.release();
    // Nobody hears of it again; its decoding and sound stop now, its memory goes with the view at
    // the latest.
    QObject::disconnect(retired, nullptr, nullptr, nullptr);
    retired->pause();
    retired->replaceCurrentItem(nullptr);
    // The view becomes the parent so that the player is still freed if the view is destroyed
    // before the deferred deletion runs.
    retired->setParent(this);
    retired->deleteLater();
}

// Needs a player. The old item is disconnected before it is replaced, so nothing it emits while
// being dropped is taken for news of the new one.
void VideoPlayerView::attachItem(std::shared_ptr<PlayerItem> item) {
    detachItem();
    m_player->replaceCurrentItem(std::move(item));
    observeCurrentItem();
}

// Detaches first, so calling it again for the same item does not double the connections.
void VideoPlayerView::observeCurrentItem() {
    detachItem();
    const std::shared_ptr<PlayerItem> item = m_player ? m_player->currentItem() : nullptr;
    if (!item) {
        return;
    }
    // Kept as a weak reference: the player owns the item, and watching it must not keep it alive.
    m_observedPlayerItem = item;
    PlayerItem* raw = item.get();
    m_itemConnections << connect(raw, &PlayerItem::statusChanged, this, [this] { itemStatusChanged(); });
    m_itemConnections << connect(raw, &PlayerItem::didPlayToEndTime, this, [this] {
        if (onEndOfFile) {
            onEndOfFile();
        }
    });
    m_itemConnections << connect(
        raw, &PlayerItem::pictureDataEnded, this,
        [this](MediaTime at, MediaTime expected) { reportCutShortFile(at, expected); });
    // The item may have settled before the connections were made, and its signal would then not
    // come again, so the present status is handled here too.
    if (raw->status() == PlayerItem::Status::ReadyToPlay) {
        itemBecameReady();
    } else if (raw->status() == PlayerItem::Status::Failed) {
        scheduleFailureHandling();
    }
}

// The play state is corrected each time the cut is reached; only the notice is limited to once per
// file.
void VideoPlayerView::reportCutShortFile(MediaTime at, MediaTime expectedEnd) {
    playerState.isPlaying = false;
    postPlaybackStateChanged();
    // Once per file and window: playing up to the cut again needs no second telling.
    const QUrl file = m_currentVideoURL.value_or(QUrl());
    if (m_reportedCutShortFiles.contains(file)) {
        return;
    }
    m_reportedCutShortFiles.insert(file);
    // Rounds down to tenths, so the notice does not name a time past the cut: 3725.48 s gives
    // 37254 tenths and prints 1:02:05.4, and 75.96 s prints 1:15.9. Negative and NaN times print
    // as 0:00.0.
    const auto clock = [](MediaTime time) {
        const double seconds = std::max(0.0, time.seconds());
        const auto tenths = static_cast<long long>(std::floor(seconds * 10));
        const long long whole = tenths / 10;
        return whole >= 3600 ? QString::asprintf("%lld:%02lld:%02lld.%lld", whole / 3600, whole / 60 % 60,
                                                 whole % 60, tenths % 10)
                             : QString::asprintf("%lld:%02lld.%lld", whole / 60, whole % 60, tenths % 10);
    };
    TransientNotice::show(this,
                          QStringLiteral("This video ends early: its pictures stop at %1 of %2. The file is "
                                         "incomplete or damaged, so playback stops there.")
                              .arg(clock(at), clock(expectedEnd)),
                          kCutShortNoticeMs);
}

void VideoPlayerView::scheduleFailureHandling() {
    // Handled on the next turn: the handling replaces or drops the item whose signal is running.
    QPointer<VideoPlayerView> self(this);
    // By the next turn the item may be gone or replaced; its failure then no longer concerns the
    // current source and is dropped.
    const std::weak_ptr<PlayerItem> failed = m_observedPlayerItem;
    QTimer::singleShot(0, this, [self, failed] {
        const auto item = failed.lock();
        if (self && item && self->currentItem() == item.get()) {
            self->itemFailed();
        }
    });
}

// Resetting the observed item matters as much as the disconnects, since itemStatusChanged compares
// the current item with it.
void VideoPlayerView::detachItem() {
    for (const QMetaObject::Connection& connection : std::as_const(m_itemConnections)) {
        disconnect(connection);
    }
    m_itemConnections.clear();
    m_observedPlayerItem.reset();
}

void VideoPlayerView::itemStatusChanged() {
    PlayerItem* item = currentItem();
    // Acts only when the current item is the one being observed, so a status from an exchanged
    // item changes nothing.
    if (!item || item != m_observedPlayerItem.lock().get()) {
        return;
    }
    if (item->status() == PlayerItem::Status::ReadyToPlay) {
        itemBecameReady();
    } else if (item->status() == PlayerItem::Status::Failed) {
        scheduleFailureHandling();
    }
}

// Can run inside attachItem as well as from the status signal. An item with no picture size leaves
// the known geometry in place. The transform is the identity because the presentation size is
// already upright.
void VideoPlayerView::itemBecameReady() {
    PlayerItem* item = currentItem();
    const QSize size = item ? item->presentationSize() : QSize();
    if (size.width() > 0 && size.height() > 0) {
        cachedVideoNaturalSize = QSizeF(size);
        cachedVideoTransform = QTransform();
    }
    if (const auto rate = preferredFrameRate()) {
        playerState.frameRate = *rate;
    }
    layoutOverlays();
    // Comes last, so the geometry and layout are in place before the seek moves the overlays to
    // their time.
    applyPendingReadyActions();
}

// Called only through scheduleFailureHandling, which has checked that the failed item is still
// current, so the player exists here.
void VideoPlayerView::itemFailed() {
    PlayerItem* item = currentItem();
    const QString message =
        item && item->error() ? item->error()->description : QStringLiteral("Unknown error");
    if (isLiveHLSEngineActive) {
        // The loopback playlist failed: review falls back to the recording, without telling the user.
        liveReviewFailed(message);
        return;
    }
    if (m_failureRetried) {
        showPlaybackFailure(message);
        return;
    }
    // One retry from where it failed, in the play state it had; a second failure gives up.
    m_failureRetried = true;
    // Position and play state are read before the pause and the new item change them. A failure at
    // 42 s seeks the new item to 42 s; one at 0, or at a time that is not numeric, simply starts
    // at the beginning.
    const MediaTime at = m_player->currentTime();
    const bool wasPlaying = playerState.isPlaying || m_player->rate() > 0;
    pendingReadySeek = at.isNumeric() && at > MediaTime::zero() ? std::optional<MediaTime>(at) : std::nullopt;
    pendingReadySeekTolerance = MediaTime::zero();
    resumePlayingWhenReady = wasPlaying;
    m_player->pause();
    playerState.isPlaying = false;
    attachItem(makeItem()); // a new item from the same source
}

// clearPlayer goes first because it sets the empty view to idle, which would otherwise overwrite
// the error.
void VideoPlayerView::showPlaybackFailure(const QString& message) {
    clearPlayer();
    m_emptyStateView->showError(message);
    if (onPlaybackFailed) {
        onPlaybackFailed(message);
    }
    if (m_alertShowing) {
        return; // one alert at a time, never a stack of them
    }
    const QString text = QStringLiteral("The video encountered an error: ") + message;
    m_alertShowing = true;
    QPointer<VideoPlayerView> self(this);
    // Shown on the next turn, so the modal box does not hold up the code that reported the
    // failure.
    QTimer::singleShot(0, this, [self, text] {
        if (!self) {
            return;
        }
        if (self->alertPresenter) {
            self->alertPresenter(QStringLiteral("Playback Error"), text);
        } else {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Playback Error"), text, QMessageBox::Ok);
            // The message can contain markup characters, which Qt might otherwise take for rich
            // text.
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
        // The box runs its own event loop, in which the view may have been destroyed.
        if (self) {
            self->m_alertShowing = false;
        }
    });
}

// In live mode this is the moving edge. Otherwise a stored duration above zero wins over the
// item's own, and without an item there is no answer, even if a duration is stored.
std::optional<MediaTime> VideoPlayerView::duration() const {
    if (isLiveMode()) {
        return TransportArithmetic::fromSeconds(liveEdgeSeconds());
    }
    PlayerItem* item = currentItem();
    if (!item) {
        return std::nullopt;
    }
    if (playerState.duration.isNumeric() && playerState.duration > MediaTime::zero()) {
        return playerState.duration;
    }
    return item->duration();
}

std::optional<float> VideoPlayerView::preferredFrameRate() const {
    PlayerItem* item = currentItem();
    if (!item || item->status() != PlayerItem::Status::ReadyToPlay) {
        return std::nullopt;
    }
    const float rate = item->nominalFrameRate();
    // A stated rate of 0 or one that is not finite keeps the rate in use (30 at first).
    if (!std::isfinite(rate) || rate <= 0) {
        return std::nullopt;
    }
    return rate;
}

// Observers are called in the order they were added, and loading or clearing a video does not drop
// them.
void VideoPlayerView::addTimeUpdateObserver(std::function<void(MediaTime)> observer) {
    timeUpdateObservers.push_back(std::move(observer));
}

// An observer must not add another while it is being called, because push_back can move the list
// being walked.
void VideoPlayerView::notifyTimeObservers(MediaTime time) {
    for (const auto& observer : timeUpdateObservers) {
        if (observer) {
            observer(time);
        }
    }
}

void VideoPlayerView::applyPendingReadyActions() {
    if (pendingReadySeek) {
        // Copied and cleared before the seek, so that an observer or a second ready signal cannot
        // apply the same request twice.
        const MediaTime target = *pendingReadySeek;
        const MediaTime tolerance = pendingReadySeekTolerance;
        pendingReadySeek.reset();
        pendingReadySeekTolerance = MediaTime::zero();
        if (m_player) {
            QPointer<VideoPlayerView> self(this);
            m_player->seek(target, tolerance, tolerance, [self, target](bool finished) {
                if (finished && self) {
                    self->notifyTimeObservers(target);
                    self->reviewPictureShown(target);
                }
            });
        }
        // The display goes to the target at once; the completion reports it again when the picture
        // has arrived.
        playerState.currentTime = target;
        notifyTimeObservers(target);
        applyOverlayTimeRule(target);
    }
    if (resumePlayingWhenReady) {
        resumePlayingWhenReady = false;
        resumePlayback();
    }
}

// Asks for about 30 ticks per second of media time. Any earlier observer is removed first, so
// ticks are not handled twice.
void VideoPlayerView::setupTimeObserver() {
    removeTimeObserver();
    if (!m_player) {
        return;
    }
    QPointer<VideoPlayerView> self(this);
    m_timeObserverToken = m_player->addPeriodicTimeObserver(MediaTime(1, 30), [self](MediaTime time) {
        if (self) {
            self->handleTimeTick(time);
        }
    });
}

// Call it while m_player is still the player that issued the token. Zero stands for no observer,
// so a repeated call does nothing to the player.
void VideoPlayerView::removeTimeObserver() {
    if (m_player && m_timeObserverToken != 0) {
        m_player->removeTimeObserver(m_timeObserverToken);
    }
    m_timeObserverToken = 0;
    // The settle's exact seek belongs to the player whose ticks it followed.
    if (m_scrubSettleTimer) {
        m_scrubSettleTimer->stop();
        m_scrubSettleTimer->deleteLater();
        m_scrubSettleTimer = nullptr;
    }
}

// The play state is taken from the player's real rate before any early return, so a stop the view
// did not ask for still reaches the listeners, even when pinned or without a ready item.
void VideoPlayerView::handleTimeTick(MediaTime time) {
    const bool playing = m_player && m_player->rate() > 0;
    if (playing != playerState.isPlaying) {
        playerState.isPlaying = playing;
        postPlaybackStateChanged();
    }
    PlayerItem* item = currentItem();
    if (!item || item->status() != PlayerItem::Status::ReadyToPlay) {
        return;
    }
    if (isPinnedToLiveEdge) {
        return; // the live tick drives the display
    }
    if (playing && m_scrubSubstrate && (m_scrubSubstrate->isEngaged() || m_scrubSubstrate->wantsPicture())) {
        m_scrubSubstrate->standDown();
    }
    // While paused at 10 s, a tick at 10.0004 s is ignored and one at 10.002 s goes through.
    if (!playing && !differsBy(playerState.currentTime, time, kPausedTickFilterSeconds)) {
        return;
    }
    playerState.currentTime = time;
    if (isLiveMode() && !isLiveHLSEngineActive) {
        if (m_standbySwap.isHandover() && m_standbyPlayer) {
            // The commit may decline, and only a changed player pointer shows that it went
            // through. In that case this tick's time and item belong to the old player and must
            // not be used further.
            const Player* before = m_player.get();
            commitStandbySwap();
            if (m_player.get() != before) {
                return; // the next snapshot took over; its own ticks go on from here
            }
        }
        prefetchNextLiveSnapshotIfNeeded(time);
    }
    // Learned from the item only while none is stored; loadVideo and swapSource reset it to zero
    // so that it is learned afresh.
    if (!playerState.duration.isNumeric() || !(playerState.duration > MediaTime::zero())) {
        const MediaTime itemDuration = item->duration();
        if (itemDuration.isNumeric() && itemDuration > MediaTime::zero()) {
            playerState.duration = itemDuration;
        }
    }
    notifyTimeObservers(time);
    applyOverlayTimeRule(time);
}

// Compares with the time each overlay last took, not with the last tick, so small steps add up:
// with steps of 0.008 s the first is skipped and the second, 0.016 s away, moves it.
void VideoPlayerView::applyOverlayTimeRule(MediaTime time) {
    if (differsBy(m_annotationOverlay->currentTime, time, kOverlayTimeThresholdSeconds)) {
        m_annotationOverlay->currentTime = time;
        m_annotationOverlay->updatePersistentVisibility();
    }
    if (tagOverlay && differsBy(tagOverlay->currentTime(), time, kOverlayTimeThresholdSeconds)) {
        tagOverlay->updateCurrentTime(time);
    }
}

void VideoPlayerView::postPlaybackStateChanged() {
    Platform::NotificationCenter::defaultCenter().post(kPlaybackStateChanged, this);
}
