#pragma once

#include "Platform/Media/Composition.h"
#include "Platform/MediaTime.h"
#include "Platform/ui/PlayerView.h"
#include "Player/BackwardSeekGate.h"
#include "Player/LiveDvrRules.h"
#include "Player/LiveLayer.h"
#include "Player/ScrubSeekQueue.h"
#include "Player/SourceSeams.h"
#include "Player/StandbySwap.h"
#include "Player/VideoControlActions.h"
#include "Player/VideoPlayerState.h"
#include "Recording/LiveCaptureSource.h"
#include "Shared/LinkStatus.h"
#include "Stack/ClipNote.h"

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QTransform>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class AnnotationOverlayView;
class LiveBadgeView;
class LiveScrubSubstrate;
class QTimer;
class SlowLinkBadgeView;
class QLabel;
struct SourceGroup;
class StopFrameImageOverlay;
class TagOverlayView;
class VideoPlayerEmptyStateView;

// The video pane of a window: one media player and its picture, the overlays drawn over it (stop
// frame, drawings, clip note, tag markers), the placeholder while there is no picture, and the
// 48-pixel band at the bottom kept for the control stacks. It is its window's clock: a periodic
// observer 30 times a second keeps `playerState` in step and calls every time observer, and
// "PlaybackStateChanged" (object: this view) is posted whenever playing may have started or stopped.
// Main thread only; deferred work holds the view weakly.
class VideoPlayerView : public QWidget, public VideoControlActions {
    Q_OBJECT
public:
    static constexpr int kControlBandHeight = 48;
    // How long the message that a file ends early stays over the picture.
    static constexpr int kCutShortNoticeMs = 10000;
    static inline const QString kPlaybackStateChanged = QStringLiteral("PlaybackStateChanged");

    explicit VideoPlayerView(QWidget* parent = nullptr);
    ~VideoPlayerView() override;

    // --- player and item -------------------------------------------------------------------------
    Platform::Media::Player* player() const { return m_player.get(); }
    // The widget that paints the picture: every source of it (the player, and in live mode a standby,
    // the scrub substrate and the capture's preview) is a layer of this one view, painted in one pass.
    // Null while nothing is loaded and no preview is shown.
    Platform::Media::PlayerView* playerLayer() const { return m_playerLayer; }
    VideoPlayerState playerState;
    const std::optional<QUrl>& currentVideoURL() const { return m_currentVideoURL; }
    // Only the recorded URL (a video that moved): the item that plays stays.
    void setCurrentVideoURL(const QUrl& url) { m_currentVideoURL = url; }
    bool isCompositionLoaded() const { return m_isCompositionLoaded; }

    bool resumePlayingWhenReady = false;
    std::optional<Platform::MediaTime> pendingReadySeek;
    Platform::MediaTime pendingReadySeekTolerance = Platform::MediaTime::zero();

    // Loads a file, or a composition of several files (`url` then names the project's video). Playback
    // resumes and the deferred seek runs once the item is ready.
    void loadVideo(const QUrl& url, std::optional<Platform::Media::Composition> playAsset = std::nullopt,
                   bool resumePlayingWhenReady = false,
                   std::optional<Platform::MediaTime> seekToWhenReady = std::nullopt);
    // Puts another file into the existing player (the next source of a timeline); loads it when there
    // is no player yet.
    void swapSource(const QUrl& url, std::optional<Platform::MediaTime> seekToWhenReady,
                    Platform::MediaTime seekTolerance, bool resumePlayingWhenReady);
    // Back to the placeholder: player, picture and observers go.
    void clearPlayer();

    std::optional<Platform::MediaTime> duration() const;
    std::optional<float> preferredFrameRate() const;
    void addTimeUpdateObserver(std::function<void(Platform::MediaTime)> observer);
    void applyPendingReadyActions();
    void notifyTimeObservers(Platform::MediaTime time);
    // One tick of the periodic observer for the item time `time` (public for benchmarks).
    void handleTimeTick(Platform::MediaTime time);

    // Called in registration order with each new playhead time; only ever appended to.
    std::vector<std::function<void(Platform::MediaTime)>> timeUpdateObservers;
    std::function<void(float)> onVolumeChanged; // the effective volume, 0 when muted
    // The new muted flag. May stay empty: the control bar follows muting through onVolumeChanged.
    std::function<void(bool)> onMutedChanged;
    std::function<void(bool)> onVideoLoaded; // true after a load, false after clearPlayer()
    std::function<void()> onEndOfFile;
    // The loaded item failed for good (after its one retry); the failure is shown already. Main
    // thread.
    std::function<void(const QString& message)> onPlaybackFailed;
    // A stretch of the loaded video was captured for the clip playlist (captureClip); the window
    // lists it there.
    std::function<void(Platform::MediaTime start, Platform::MediaTime end)> onClipCaptured;
    // A signed step in seconds; true when the owner moved within its selection scope instead.
    std::function<bool(double)> scopedSeek;
    std::function<void(const QList<QUrl>&)> onFilesDropped;
    // The live-review playlist failed; the view fell back to snapshots of the recording. The live
    // capture sets it (the review writer dumps its state).
    std::function<void()> onLiveHLSFailure;
    // Shows an application-modal alert; a test seam: unset, a message box.
    std::function<void(const QString& title, const QString& text)> alertPresenter;

    // Captures `start` … `end` of the loaded video for the clip playlist: raises onClipCaptured.
    void captureClip(Platform::MediaTime start, Platform::MediaTime end) {
        if (onClipCaptured)
            onClipCaptured(start, end);
    }

    // --- transport -----------------------------------------------------------------------------------
    void togglePlayPause() override;
    void nextFrame() override;
    void previousFrame() override;
    void seek(Direction direction, double seconds) override;
    void scrub(Direction direction, double velocity) override;

    void setPlaying(bool playing);
    void resumePlayback();
    void setMuted(bool muted);
    void setVolume(float volume);
    void seek(Platform::MediaTime time);
    void seekToTime(Platform::MediaTime time, bool precise, std::optional<Direction> direction);
    // A progress slider's value 0 ... 1 as a fraction of the duration.
    void seekToSliderValue(double value);
    void scrubSeek(Platform::MediaTime time, Platform::MediaTime tolerance);
    void seekScoped(Platform::MediaTime time);
    void seekBackwardGated(Platform::MediaTime time, Platform::MediaTime tolerance);
    void cancelGatedBackwardSeek();
    void syncStateAfterStep(Platform::MediaTime estimatedTime);

    bool stopFrameAutoMuted() const { return m_stopFrameAutoMuted; }
    // A stop frame on screen plays silent: the player itself is muted, not the user's choice
    // (playerState.isMuted and volume, and the volume control, stay as the user left them). False, or
    // the stop frame's still leaving the screen, gives the player back the user's mute and volume.
    void setStopFrameMuted(bool muted);
    bool isStopFrameMuted() const { return m_stopFrameMuted; }
    bool isBackwardSeeking() const { return m_backwardGate.isBackwardSeeking(); }
    std::optional<Platform::MediaTime> pendingBackwardTarget() const {
        return m_backwardGate.pendingTarget();
    }
    std::uint64_t backwardSeekGeneration() const { return m_backwardGate.generation(); }
    bool isScrubSeekInFlight() const { return m_scrubQueue.isSeekInFlight(); }
    std::optional<Platform::MediaTime> pendingScrubTarget() const { return m_scrubQueue.pendingTarget(); }
    // An exact seek follows: the waiting scrub target is dropped.
    void clearPendingScrubTarget() { m_scrubQueue.clearPending(); }
    const std::optional<QString>& lastScrubSegmentKey() const { return m_lastScrubSegmentKey; }

    // --- multi-source timeline (written by the owner) ----------------------------------------------
    double cumulativeTimeOffset = 0;
    double timelineTotalSeconds = 0;
    std::function<std::optional<SourceGroup>()> sourceGroupProvider;
    std::function<std::optional<QUrl>(const QString& sourceKey)> sourceURLResolver;
    // Global seconds; true when the owner handled the seek.
    std::function<bool(double)> onContinuousSeek;

    std::optional<SourceSeams::ResolvedSource> resolveSource(Platform::MediaTime globalTime) const;
    // True when a seek to `localSeconds` left the loaded file and went to the owner.
    bool handsOffAcrossSeam(double localSeconds);

    // --- live mode ------------------------------------------------------------------------------------
    // While a game is captured the view shows either the capture source's own preview, pinned to the
    // live edge, or a review of the recording still being written. Every live reading goes through
    // LiveReadings (non-finite seconds count as 0).
    // Set exactly while in live mode: the live edge in seconds (the recording's length so far).
    std::function<double()> liveEdgeProvider;
    // How far the preview picture lags behind the live edge, in recording seconds.
    std::function<double()> livePreviewDelayProvider;
    std::function<LinkStatus()> linkStatusProvider;
    // How far the source's picture has fallen behind the live edge, in seconds.
    // Empty until a live capture is wired to this view: without one the view is never live.
    std::function<double()> pictureDriftProvider;
    // Asks the owner to bring the source's picture up to the live edge.
    // Empty until a live capture is wired to this view: without one the view is never live.
    std::function<void()> onGoLiveRequested;
    // A return to the live edge was asked for.
    // Empty until a live capture is wired to this view: without one the view is never live.
    std::function<void()> onRepinnedToLive;
    // After every pin (true) and unpin (false).
    // Empty until a live capture is wired to this view: without one the view is never live.
    std::function<void(bool pinned)> onLivePinStateChanged;
    // Whether the capture is paused (the LIVE badge then reads "PAUSED"). Unset: never paused.
    std::function<bool()> livePausedProvider;
    // Review on the playlist engine: playlist time + offset = recording time; none while unknown. The
    // playlist's player is played on the recording's time with the offset known when it is attached.
    // Empty until a live capture is wired to this view: without one the view is never live.
    std::function<std::optional<double>()> liveScrubOffsetProvider;
    bool isPinnedToLiveEdge = false;
    bool isLiveHLSEngineActive = false;
    bool explicitScrubHold = false;
    std::optional<Platform::MediaTime> pendingMagnetTarget;
    std::optional<Platform::MediaTime> lastHeldSeekTarget;
    bool heldParkOccurred = false;
    // The readable end of the review snapshot in seconds; infinity outside a review.
    double dvrVideoEndSeconds = std::numeric_limits<double>::infinity();
    bool isLiveMode() const { return static_cast<bool>(liveEdgeProvider); }
    // The live edge through the sanitised reader: 0 outside live mode or for a non-finite reading.
    double liveEdgeSeconds() const;

    // Enters live mode pinned to the live edge, showing the source's own picture over the player's
    // (it may be empty). Entering again first leaves live mode.
    void enterLiveMode(LivePreview preview, std::function<double()> edgeProvider,
                       std::function<double()> previewDelayProvider,
                       std::function<LinkStatus()> linkProvider);
    // Leaves live mode: no timer, badge, preview or provider is left behind. Harmless outside it.
    void exitLiveMode();
    // The capture's source changed: its picture takes the preview's place (pin and review stay as
    // they are). An empty preview withdraws the source's picture: the capture stopped or is
    // replacing its source, which may be gone at once, and while pinned the picture stays black
    // until a new preview comes. Harmless outside live mode.
    void replaceLivePreview(LivePreview preview);
    // The source's picture was withdrawn and no new one has come yet.
    bool isLivePreviewWithdrawn() const { return m_livePreviewWithdrawn; }
    // Leaves the live edge for review, positioned at `target` when given; false (nothing done)
    // outside live mode or when not pinned.
    bool unpinForDVR(std::optional<Platform::MediaTime> target, bool resumePlaying = false);
    // Returns from review to the live edge; with feedback the LIVE badge flashes.
    void repinToLiveEdge(bool withFeedback);
    // True when live mode dealt with `target` (returned to live, or parked it during a hold) and the
    // caller must not seek. The window's own seek passes alwaysFlash.
    bool consumeLiveMagnet(Platform::MediaTime target, bool alwaysFlash = false);
    void beginExplicitScrubHold();
    void endExplicitScrubHold();
    // A click on the LIVE badge: brings a lagging picture up to the edge, or returns to live.
    void liveBadgeTapped();
    // While reviewing a snapshot of the growing recording: the target to seek to, or none when the
    // seek was taken over (a fresh snapshot opens and seeks there when ready).
    std::optional<Platform::MediaTime> gateLiveDVRTarget(Platform::MediaTime target);
    // A fresh snapshot would add less than 3.5 s to the one under review.
    bool liveDVRHasCaughtTheWall() const;
    // Called by every periodic time update while reviewing snapshots: opens the next snapshot before
    // playback runs out of the current one.
    void prefetchNextLiveSnapshotIfNeeded(Platform::MediaTime playhead);
    // Switches review to the live-review playlist (a growing HLS playlist of the recording), played on
    // the recording's time when the offset is known (liveScrubOffsetProvider). Pinned, the player is
    // neither positioned nor started (the next unpin positions it); during a review it takes over at
    // the view's time, playing when the review played.
    void attachLiveReviewPlaylist(std::shared_ptr<Platform::Media::MediaAsset> playlist);
    // How far the last committed snapshot's readable end lagged behind the live edge.
    double lastReadableTrailSeconds = 3.0;
    // Failures of the playlist during this capture; the owner resets it with the engine flag.
    int liveHLSFailureCount = 0;

    // Standby swap: a second player prepares a fresh snapshot and takes over without an empty frame.
    void cancelStandbySwap();
    void commitStandbySwap();
    Platform::Media::Player* standbyPlayer() const { return m_standbyPlayer.get(); }
    const StandbySwap& standbySwap() const { return m_standbySwap; }

    // Scrub substrate: a second, muted player on the recording paints paused scrubs on the playlist.
    // True when it takes the review player's time `target` and the caller must not seek that player.
    bool scrubSubstrateServe(Platform::MediaTime target);
    void prepareScrubSubstrate();
    void scrubSubstrateTick();
    // Returns the picture to the review player at `target`, then hides the substrate.
    void handBackToPlaylist(Platform::MediaTime target);
    // The review player is moved to `target` by a seek the substrate does not serve (a precise or
    // tolerant seek): while the substrate shows a picture, the player goes there exactly and the
    // substrate steps aside once it has, and the answer is true (the caller does not seek). False
    // when the substrate shows nothing.
    bool substrateYieldsTo(Platform::MediaTime target);
    // The substrate shows its picture, or one of its seeks is about to.
    bool substrateShowsPicture() const;
    // Tears the substrate down and drops it (also done by the owner once the recording is final).
    void dropScrubSubstrate();
    LiveScrubSubstrate* scrubSubstrate() const { return m_scrubSubstrate.get(); }
    bool scrubSubstrateSuspended = false;
    bool isScrubSettlePending() const;

    // --- seams to the media engine ---------------------------------------------------------------
    // The recording time up to which an opened snapshot of the growing recording can show pictures
    // (none while unknown). A test seam the program leaves unset: then a growing movie's readable
    // end, else the end of the item's first video track.
    std::function<std::optional<double>(const Platform::Media::PlayerItem&)> snapshotReadableEndProvider;
    // The layers as they stand, bottom to top.
    std::vector<LiveLayer> liveLayers() const;
    // On the playlist engine, what to add to the review player's times for recording time: the
    // offset less the time shift the player applies itself (0 once attached with the offset known);
    // none while the offset is unknown.
    std::optional<double> playlistTimeCorrection() const;
    // The recording time a tag made now is stored at.
    Platform::MediaTime liveTagTime() const;
    // How liveTagTime was found, for the capture's diagnostic log; none outside live mode.
    std::optional<QString> liveTagTimeAudit() const;
    // One step of the 0.25 s live tick (run by its timer; public for tests and benchmarks).
    void liveTick();
    const LivePreview& livePreview() const { return m_livePreview; }
    LiveBadgeView* liveBadge() const;
    SlowLinkBadgeView* slowLinkBadge() const;
    QTimer* liveTickTimer() const;

    // --- view, overlays and geometry -------------------------------------------------------------
    AnnotationOverlayView* annotationOverlay() const { return m_annotationOverlay; }
    StopFrameImageOverlay* stopFrameOverlay() const { return m_stopFrameOverlay; }
    VideoPlayerEmptyStateView* emptyStateView() const { return m_emptyStateView; }
    QLabel* clipNoteView() const { return m_clipNoteView; }
    QPointer<TagOverlayView> tagOverlay;

    const std::optional<ClipNote>& clipNote() const { return m_clipNote; }
    void setClipNote(const std::optional<ClipNote>& note);
    // Draws a note band for a canvas size at a backing scale: the image and its place in the canvas.
    // The clip-note renderer installs it; unset, no band shows.
    std::function<std::optional<std::pair<QImage, QRectF>>(const ClipNote&, QSizeF canvas, double scale)>
        clipNoteImageProvider;

    std::optional<QSizeF> cachedVideoNaturalSize;
    std::optional<QTransform> cachedVideoTransform;

    void registerPrioritizedInteractiveOverlay(QWidget* overlay);
    const QList<QPointer<QWidget>>& prioritizedInteractiveOverlays() const { return m_prioritizedOverlays; }
    // The widget a click at `point` (view coordinates) goes to: registered overlays first, the latest
    // registered first; null when none takes it and no child lies there.
    QWidget* hitTest(const QPoint& point) const;

    // The picture rectangle: aspect fit into the area above the control band.
    QRectF calculateScaledVideoBounds() const;
    void resolveVideoGeometryIfNeeded();
    bool isDropHighlighted() const { return m_dropHighlighted; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The player's own mute: the user's, or a stop frame's silence.
    void applyPlayerMute();
    void layoutOverlays();
    void layoutClipNote(std::optional<QRectF> rect = std::nullopt);
    // Lets go of the player: it stops at once and is deleted on a later turn of the event loop, as
    // this may run inside one of its own callbacks (a seek's completion reaches the time observers,
    // and a stack's clip boundary loads the next clip from there).
    void retirePlayer();
    void attachItem(std::shared_ptr<Platform::Media::PlayerItem> item);
    void detachItem();
    void setupTimeObserver();
    void removeTimeObserver();
    void itemStatusChanged();
    void itemBecameReady();
    void itemFailed();
    void scheduleFailureHandling();
    // The item ran out of pictures well before its end (a file cut short): says so over the picture,
    // once per file.
    void reportCutShortFile(Platform::MediaTime at, Platform::MediaTime expectedEnd);
    void showPlaybackFailure(const QString& message);
    void applyOverlayTimeRule(Platform::MediaTime time);
    void notifyAndMoveOverlays(Platform::MediaTime time);
    void postPlaybackStateChanged();
    bool isPaused() const;
    void changePlayState(bool playing, bool clearsBackwardGate);
    Platform::Media::PlayerItem* currentItem() const;
    std::shared_ptr<Platform::Media::PlayerItem> makeItem() const;
    void finishScrubSettled(Platform::MediaTime reached);
    bool issueSeek(Platform::MediaTime target, Platform::MediaTime tolerance, std::function<void(bool)> done);

    void armScrubSettle();
    void commitScrubSettle();
    void layoutLiveOverlays();
    void setPreviewShown(bool shown);
    // The review's first picture after leaving the live edge stands at `at`: logged once.
    void reviewPictureShown(Platform::MediaTime at);
    // Hands the picture's sources as they stand to the picture view.
    void refreshLayers();
    // The picture view paints `layers`, bottom to top, in one pass; made when first needed.
    void applyLayers(const std::vector<LiveLayer>& layers);
    Platform::Media::PlayerView* pictureView();
    // The standby shows the picture its seek landed on.
    bool isStandbyReadyForDisplay() const;
    void observeCurrentItem();
    void liveReviewFailed(const QString& message);
    LiveDvrRules::ReviewState reviewState() const;
    void beginStandbySwap(const QUrl& url);
    void standbyAssetLoaded(const QUrl& url, const std::shared_ptr<Platform::Media::MediaAsset>& asset);
    void standbyTimedOut(StandbySwap::TimeoutOutcome outcome, int count);
    std::optional<double> readableEnd(const Platform::Media::PlayerItem& item) const;
    // Lets a player go that no view shows any more: it stops now and its decoding threads end.
    void releasePlayer(std::unique_ptr<Platform::Media::Player> player);
    void setUpLiveReview();

    std::unique_ptr<Platform::Media::Player> m_player;
    QPointer<Platform::Media::PlayerView> m_playerLayer;
    std::optional<QUrl> m_currentVideoURL;
    std::optional<Platform::Media::Composition> m_loadedComposition;
    bool m_isCompositionLoaded = false;
    int m_timeObserverToken = 0;
    std::weak_ptr<Platform::Media::PlayerItem> m_observedPlayerItem;
    QList<QMetaObject::Connection> m_itemConnections;
    bool m_failureRetried = false;
    QSet<QUrl> m_reportedCutShortFiles;
    bool m_alertShowing = false;

    bool m_stopFrameAutoMuted = false;
    bool m_stopFrameMuted = false;
    BackwardSeekGate m_backwardGate;
    ScrubSeekQueue m_scrubQueue;
    std::optional<QString> m_lastScrubSegmentKey;

    AnnotationOverlayView* m_annotationOverlay = nullptr;
    StopFrameImageOverlay* m_stopFrameOverlay = nullptr;
    VideoPlayerEmptyStateView* m_emptyStateView = nullptr;
    QLabel* m_clipNoteView = nullptr;
    bool m_clipNoteViewInserted = false;
    std::optional<ClipNote> m_clipNote;
    QList<QPointer<QWidget>> m_prioritizedOverlays;
    bool m_dropHighlighted = false;

    LivePreview m_livePreview;
    bool m_livePreviewWithdrawn = false;
    bool m_awaitingReviewPicture = false; // left the live edge; the review's picture not shown yet
    StandbySwap m_standbySwap;
    std::unique_ptr<Platform::Media::Player> m_standbyPlayer;
    QMetaObject::Connection m_standbyReadyConnection;
    std::optional<Platform::MediaTime> m_standbySeekTarget;
    QUrl m_standbyURL;
    bool m_handoverRequested = false;
    // The player whose picture stays below its successor's for a moment after a commit.
    QPointer<Platform::Media::Player> m_retiringPlayer;
    std::unique_ptr<LiveScrubSubstrate> m_scrubSubstrate;
    std::unique_ptr<Platform::Media::Player> m_substratePlayer;
    QPointer<QTimer> m_scrubSettleTimer;
    QPointer<LiveBadgeView> m_liveBadge;
    QPointer<SlowLinkBadgeView> m_slowLinkBadge;
    QPointer<QTimer> m_liveTickTimer;
};
