/*
 * Makes a recording that is still being written the window's playing video, and unwinds that when
 * the capture ends. After setCapture, the file is probed until it reads to a length; then
 * beginLiveSession loads it, puts the player on the source's picture, installs the player's hooks
 * and starts two timers, a slow one for the file's length and the review playlist and a fast one
 * for the moving edge. tearDownLivePlayback stops them and cuts tags at the edge while the capture
 * still knows its path; the finished movie is then loaded and, once measured, its tags are checked
 * again.
 */
#include "App/LiveCapture/WindowLiveSession.h"

#include "App/LiveCapture/InterruptedCaptures.h"
#include "App/LiveCapture/WindowLiveCapture.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/TagWindowViewControllerPane.h"
#include "Controls/ui/TransientNotice.h"
#include "Document/ProjectDocument.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/FileOperations.h"
#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/UserDefaults.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "Player/ui/VideoPlayerView.h"
#include "Recording/LiveCapture.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/LiveLog.h"
#include "Recording/RecordingWriter.h"
#include "TagWindows/TagModeEngine.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/TagModeView.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Tagging/TagManager.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

using Platform::MediaTime;

namespace {
// Counted from 0, attempts 0 to 120 probe the file and the call with 121 gives up. With 500 ms
// before each further call that is about 60 s, plus the time the loads take.
constexpr int kMaxFragmentProbes = 121;
// Room kept free to the right of the live edge, so that the edge does not sit on the timeline's
// border (liveDisplayDuration).
constexpr double kLiveEdgeGapPoints = 44.0;
// Taken off the timeline container's width to get the width of the tracks alone.
constexpr double kColumnDividerWidth = 120.0;

// Times handed to the player, the timeline and the tags share one timescale of 600 units a second.
MediaTime at600(double seconds) {
    return MediaTime::fromSeconds(seconds, 600);
}

// Null when the window has no timeline pane or one of another type; each caller tests the result
// before using it.
MultiRowTrackController* timelineOf(MainWindowContext& context) {
    auto* pane = dynamic_cast<MultiRowTrackControllerPane*>(context.timelinePane());
    return pane ? &pane->controller() : nullptr;
}
} // namespace

// `alert` has to be callable: it is invoked without a test for an empty function. The context and
// the owner are kept by reference and must outlive the session.
WindowLiveSession::WindowLiveSession(MainWindowContext& context, WindowLiveCapture& owner,
                                     std::function<void(const QString& title, const QString& text)> alert)
    : m_context(context)
    , m_owner(owner)
    , m_alert(std::move(alert)) {}

// The timers are children of this object and go with it. The document's in-progress URL and the
// interrupted-capture record are not touched here: tearDownLivePlayback clears them.
WindowLiveSession::~WindowLiveSession() = default;

// Comes before the other steps, which do little or nothing without a capture. The session shares
// ownership, while the hooks it gives the player hold the capture weakly and so do not keep it
// alive.
void WindowLiveSession::setCapture(std::shared_ptr<LiveCapture> capture) {
    m_capture = std::move(capture);
}

// `purpose` is a VideoPlayerEmptyStateView::Purpose passed as an int and cast back without a range
// check. A purpose other than idle also shows the view; idle changes the purpose but does not hide
// it.
void WindowLiveSession::setPlaceholder(int purpose) {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player || !player->emptyStateView())
        return;
    player->emptyStateView()->setPurpose(static_cast<VideoPlayerEmptyStateView::Purpose>(purpose));
    if (purpose != int(VideoPlayerEmptyStateView::Purpose::idle))
        player->emptyStateView()->show();
}

// One probe per call: the file is loaded as an asset, and a failed probe schedules the next call
// with `attempts` one higher. The chain ends when the file reads, the capture stops or the probes
// run out.
void WindowLiveSession::waitForFirstFragmentThenBeginLiveSession(int attempts) {
    if (!m_capture || !m_capture->isCapturing() || !m_capture->activeOutputPath())
        return;
    const QString path = *m_capture->activeOutputPath();
    // Loading is asynchronous, so the result may arrive when another capture already runs. The
    // generation noted here lets the callback drop a result that belongs to an earlier one.
    const int generation = m_capture->generation();
    if (attempts >= kMaxFragmentProbes) {
        Platform::Log::info(
            liveLogPrefix(),
            QStringLiteral("no readable fragment after %1 probes — aborting session").arg(attempts));
        // Stopped before the message, which tells the user that what arrived has been saved.
        m_capture->stop();
        m_alert(
            QStringLiteral("Live capture stopped"),
            QStringLiteral("The capture file never became readable — the video source is barely delivering "
                           "frames. Whatever arrived has been saved to the project.\n\nCheck the capture "
                           "device's connection and try again."));
        return;
    }
    QPointer<WindowLiveSession> weakSelf(this);
    Platform::Media::MediaAsset::load(
        Platform::Media::MediaLocation::localFile(path),
        [weakSelf, path, attempts, generation](const std::shared_ptr<Platform::Media::MediaAsset>& asset) {
            if (!weakSelf || !weakSelf->m_capture || !weakSelf->m_capture->isCapturing() ||
                weakSelf->m_capture->generation() != generation)
                return;
            // Loading alone is not enough: a file whose header can be read but which holds no
            // pictures yet may report a length of zero, and there would be nothing to play.
            const bool readable = asset && asset->status() == Platform::Media::MediaAsset::Status::Loaded &&
                                  asset->duration().isValid() && asset->duration().seconds() > 0;
            if (readable) {
                weakSelf->beginLiveSession(QUrl::fromLocalFile(path));
                return;
            }
            // The pause runs on the event loop, so the window stays usable. The next call checks
            // the capture again and reads its path and generation afresh.
            QTimer::singleShot(500, weakSelf, [weakSelf, attempts] {
                if (weakSelf)
                    weakSelf->waitForFirstFragmentThenBeginLiveSession(attempts + 1);
            });
        },
        3000);
}

// Puts the player on the source's own picture. The preview is connected first, then its layer is
// handed over with three callbacks the player can ask for the edge, the preview's delay and the
// link's status. Once the capture is gone they answer 0, 0 and a quiet status.
void WindowLiveSession::attachPreview() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player || !m_capture || !m_capture->capture())
        return;
    LiveCaptureSource& source = *m_capture->capture();
    source.connectPreviewForDisplay();
    std::weak_ptr<LiveCapture> weakCapture = m_capture;
    player->enterLiveMode(
        source.displayLayer(),
        [weakCapture] {
            const auto capture = weakCapture.lock();
            return capture ? capture->liveEdgeSeconds() : 0.0;
        },
        [weakCapture] {
            const auto capture = weakCapture.lock();
            return capture && capture->capture() ? capture->capture()->previewDelaySeconds() : 0.0;
        },
        [weakCapture] {
            // The source's own status, or that the capture waits for its source and what it lacks.
            const auto capture = weakCapture.lock();
            return capture ? capture->linkStatus() : LinkStatus::quiet();
        });
}

// Runs in one go on the main thread, and the order counts: the file is loaded before the player
// enters live mode, the audio is routed once the pinned state is settled, and the timers start
// last, when there is something for them to update.
void WindowLiveSession::beginLiveSession(const QUrl& url) {
    if (!m_capture)
        return;
    QElapsedTimer clock;
    clock.start();
    // Logged beside the edge at the end: the difference is how far the recording ran on while the
    // wiring held the main thread.
    const double startedAtEdge = m_capture->liveEdgeSeconds();
    if (ProjectDocument* document = m_context.currentDocument())
        document->liveCaptureInProgressURL = url;
    // Until the session ends here, the recording's tags may reach past what is recorded.
    InterruptedCaptures::end(m_interruptedRecord);
    m_interruptedRecord = InterruptedCaptures::begin(url.toLocalFile());
    if (m_owner.loadVideoFile)
        m_owner.loadVideoFile(url, true);
    const qint64 t1 = clock.elapsed();
    // Either default, false when unset, leaves out one phase of the wiring; the diagnostic record
    // then marks the run as a control, so that its times are not compared as a full one.
    Platform::UserDefaults& defaults = Platform::UserDefaults::standard();
    const bool skipPreview = defaults.boolean(QStringLiteral("ZentuSkipLivePreviewMount")).value_or(false);
    const bool skipTagMode = defaults.boolean(QStringLiteral("ZentuSkipLiveTagModeSwitch")).value_or(false);
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!skipPreview && m_capture->capture())
        attachPreview();
    if (player) {
        QPointer<WindowLiveSession> weakSelf(this);
        std::weak_ptr<LiveCapture> weakCapture = m_capture;
        player->onLivePinStateChanged = [weakSelf](bool) {
            if (weakSelf)
                weakSelf->applyLiveAudioRouting();
        };
        player->onLiveHLSFailure = [weakCapture] {
            const auto capture = weakCapture.lock();
            if (capture && capture->liveReviewWriter())
                capture->liveReviewWriter()->dumpDiagnostics();
        };
        // No value while the offset between review and recording is unknown, which differs from an
        // offset of zero.
        player->liveScrubOffsetProvider = [weakCapture]() -> std::optional<double> {
            const auto capture = weakCapture.lock();
            return capture ? capture->reviewToRecordingOffsetSeconds() : std::nullopt;
        };
        player->pictureDriftProvider = [weakCapture] {
            const auto capture = weakCapture.lock();
            return capture ? capture->pictureDriftSeconds() : 0.0;
        };
        player->onGoLiveRequested = [weakSelf] {
            if (weakSelf)
                weakSelf->bringPictureToLiveEdge(LiveEdgeRequest::liveBadge);
        };
        player->livePausedProvider = [weakCapture] {
            const auto capture = weakCapture.lock();
            return capture && capture->isPaused();
        };
        player->onMutedChanged = [weakSelf](bool) {
            if (weakSelf)
                weakSelf->applyLiveAudioRouting();
        };
        applyLiveAudioRouting();
        // The growing file ends wherever its last read snapshot ended, so reaching the end is
        // normal in review. Either the player goes back to the live edge, or the same URL is
        // opened again at the current moment to pick up what was written since.
        player->onEndOfFile = [weakSelf] {
            if (!weakSelf)
                return;
            // Looked up at the time of the call instead of captured, so the hook does not depend
            // on a player pointer from the session's start.
            VideoPlayerView* view = weakSelf->m_context.videoPlayerView();
            if (!view)
                return;
            // The wall counts what a fresh snapshot would still miss (the readable trail): review
            // that has played all that can be read goes back to live instead of reopening the file
            // for a sliver.
            if (view->isLiveHLSEngineActive || view->isPinnedToLiveEdge || view->liveDVRHasCaughtTheWall()) {
                view->repinToLiveEdge(false);
                return;
            }
            if (const std::optional<QUrl> current = weakSelf->m_context.shownVideoURL()) {
                // The growing file again at the same moment: review goes on into what came since.
                view->swapSource(*current, at600(view->playerState.currentTime.seconds()), MediaTime::zero(),
                                 true);
                return;
            }
            view->repinToLiveEdge(false);
        };
        player->onRepinnedToLive = [weakSelf] {
            if (!weakSelf)
                return;
            if (MultiRowTrackController* timeline = timelineOf(weakSelf->m_context);
                timeline && timeline->trackView())
                timeline->trackView()->deselectAllForLiveReturn();
        };
    }
    const qint64 t2 = clock.elapsed();
    // Without a selected template the tag window has no buttons to offer, so its mode is left as
    // it is.
    if (!skipTagMode) {
        if (TagWindowPane* tags = m_context.tagWindowPane(); tags && tags->windowState().selectedTemplate())
            tags->switchToMode(TagWindowMode::tag);
    }
    const qint64 t3 = clock.elapsed();
    if (!skipTagMode && m_owner.applyPrepopulateIfEnabled)
        m_owner.applyPrepopulateIfEnabled();
    const qint64 t4 = clock.elapsed();
    // Timers of an earlier begin are removed first; otherwise two sets would tick side by side.
    // Deleting null is harmless, and teardown sets both pointers back to null.
    delete m_growthTimer;
    delete m_displayTimer;
    m_growthTimer = new QTimer(this);
    m_growthTimer->setObjectName(QStringLiteral("liveGrowth"));
    connect(m_growthTimer, &QTimer::timeout, this, [this] {
        refreshLiveTimelineDuration();
        attachLiveReviewPlaylistIfReady();
    });
    // Every 2 s suffices for the costlier work: reloading the timeline's video, updating the
    // document's entry and looking for the playlist. The smooth motion in between comes from the
    // 33 ms timer.
    m_growthTimer->start(2000);
    m_displayTimer = new QTimer(this);
    m_displayTimer->setObjectName(QStringLiteral("liveDisplay"));
    connect(m_displayTimer, &QTimer::timeout, this, &WindowLiveSession::liveDisplayTick);
    m_displayTimer->start(33);
    const qint64 t5 = clock.elapsed();
    // The clock's readings are cumulative, so phases are differences: with t1 = 40 and t2 = 55,
    // loadVideoFile took 40 ms and enterLiveMode 15 ms. That second phase also covers reading the
    // defaults and installing the hooks.
    QString record = liveLogPrefix() +
                     QStringLiteral(" wired phases: startedAtEdge=%1s endedAtEdge=%2s | total=%3ms "
                                    "loadVideoFile=%4ms enterLiveMode=%5ms tagMode=%6ms prepopulate=%7ms "
                                    "timers=%8ms")
                         .arg(startedAtEdge, 0, 'f', 3)
                         .arg(m_capture->liveEdgeSeconds(), 0, 'f', 3)
                         .arg(t5)
                         .arg(t1)
                         .arg(t2 - t1)
                         .arg(t3 - t2)
                         .arg(t4 - t3)
                         .arg(t5 - t4);
    if (skipTagMode)
        record += QStringLiteral(" [CONTROL: tag-mode switch SKIPPED]");
    if (skipPreview)
        record += QStringLiteral(" [CONTROL: preview mount SKIPPED]");
    RecordingWriter::appendDiagnostic(record + QLatin1Char('\n'));
    Platform::Log::info(liveLogPrefix(), QStringLiteral("live session wired for %1 (%2ms on main)")
                                             .arg(QFileInfo(url.toLocalFile()).fileName())
                                             .arg(t5));
}

// Live sound is heard only while the player is pinned to the edge and not muted; in review it
// would play over the sound of the earlier moment. Called again whenever the pin or the mute
// changes.
void WindowLiveSession::applyLiveAudioRouting() {
    if (!m_capture)
        return;
    VideoPlayerView* player = m_context.videoPlayerView();
    const bool muted = !player || !player->isPinnedToLiveEdge || player->playerState.isMuted;
    // Kept on the capture as well as passed to the source, so the choice is recorded even when
    // there is no source to tell.
    m_capture->liveAudioMuted = muted;
    if (m_capture->capture())
        m_capture->capture()->setLiveAudioMuted(muted);
}

// Stretches the timeline's length so that the edge falls 44 points before its right end. With a
// width of 1000 and an edge at 60 s the length is 1000 / 956 * 60, about 62.8 s, which puts 60 s
// at point 956. At 132 points or less the length is the edge itself: there the gap would take a
// third of the width or more, and at 44 the division would be by zero.
double WindowLiveSession::liveDisplayDuration(double edgeSeconds, double trackAreaWidth) {
    const double width = std::max(0.0, trackAreaWidth);
    const double factor = width > 3 * kLiveEdgeGapPoints ? width / (width - kLiveEdgeGapPoints) : 1.0;
    return factor * edgeSeconds;
}

void WindowLiveSession::liveDisplayTick() {
    if (!m_capture || !m_capture->isCapturing() || !m_capture->writer())
        return;
    const double edge = m_capture->liveEdgeSeconds();
    // Written as a negation so that a NaN edge is turned away along with zero.
    if (!(edge > 0))
        return;
    const MediaTime edgeTime = at600(edge);
    if (MultiRowTrackController* timeline = timelineOf(m_context)) {
        TimelinePane* pane = m_context.timelinePane();
        // Negative when the container is narrower than the divider column; liveDisplayDuration
        // clamps that to zero.
        const double width =
            pane && pane->containerView() ? pane->containerView()->width() - kColumnDividerWidth : 0.0;
        timeline->updateLiveDuration(at600(liveDisplayDuration(edge, width)));
        VideoPlayerView* player = m_context.videoPlayerView();
        // In review the playhead belongs to the moment being watched, so it follows the edge only
        // while the player is pinned.
        if (player && player->isPinnedToLiveEdge)
            timeline->updateCurrentTime(edgeTime);
    }
    // The held buttons' previews reach the edge on every tick: the player tells its time only a few
    // times a second while it shows the source's own picture.
    if (m_owner.updateTrackPreviews)
        m_owner.updateTrackPreviews(edgeTime);
}

// Moves review from snapshots of the growing file to the HLS playlist once that can be played.
// Asked at each growth tick, it does nothing outside live mode, when the playlist is already in
// use, while a load is under way or after three failures.
void WindowLiveSession::attachLiveReviewPlaylistIfReady() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player || !player->isLiveMode() || player->isLiveHLSEngineActive ||
        player->liveHLSFailureCount >= 3 || m_playlistLoading || !m_capture ||
        !m_capture->liveReviewWriter() || !m_capture->reviewToRecordingOffsetSeconds())
        return; // the playlist is played on the recording's time: its offset first
    const std::optional<Platform::Media::MediaLocation> location =
        Platform::Media::MediaLocation::liveReview(m_capture->liveReviewWriter()->playlistUrl());
    if (!location)
        return; // not published yet: four segments first
    // A load can last longer than the 2 s between ticks; the flag keeps a second one from starting
    // meanwhile.
    m_playlistLoading = true;
    QPointer<WindowLiveSession> weakSelf(this);
    const int generation = m_capture->generation();
    Platform::Media::MediaAsset::load(*location, [weakSelf, generation](const auto& asset) {
        if (!weakSelf)
            return;
        // Cleared before the other checks, so that a load that failed or belongs to an earlier
        // capture does not block later attempts.
        weakSelf->m_playlistLoading = false;
        VideoPlayerView* view = weakSelf->m_context.videoPlayerView();
        if (!view || !weakSelf->m_capture || weakSelf->m_capture->generation() != generation ||
            asset->status() != Platform::Media::MediaAsset::Status::Loaded)
            return; // tried again at the next tick
        view->attachLiveReviewPlaylist(asset);
        if (view->isLiveHLSEngineActive)
            Platform::Log::info(liveLogPrefix(), QStringLiteral("live review now on the HLS playlist"));
    });
}

// Gives the timeline the stretched length but the document's entry the true one: at an edge of 60
// s and a width of 1000 the timeline gets about 62.8 s and the entry 60. The tag boundaries are
// rebuilt last, from the new length.
void WindowLiveSession::refreshLiveTimelineDuration() {
    if (!m_capture || !m_capture->isCapturing() || !m_capture->writer())
        return;
    const std::optional<QUrl> current = m_context.shownVideoURL();
    const double edge = m_capture->liveEdgeSeconds();
    if (!current || !(edge > 0))
        return;
    if (MultiRowTrackController* timeline = timelineOf(m_context)) {
        TimelinePane* pane = m_context.timelinePane();
        const double width =
            pane && pane->containerView() ? pane->containerView()->width() - kColumnDividerWidth : 0.0;
        timeline->loadVideo(*current, at600(liveDisplayDuration(edge, width)));
    }
    if (ProjectDocument* document = m_context.currentDocument()) {
        for (auto& entry : document->sourceGroup.entries) {
            if (entry.sourceKey == current->toString()) {
                entry.duration = edge;
                break;
            }
        }
    }
    if (m_owner.updateTagTimeBoundaries)
        m_owner.updateTagTimeBoundaries();
}

// Must run while the capture is still set and still knows its output path, because the edge and
// the file whose tags are cut come from it. The timers go first, so no tick moves the timeline
// during the steps that follow.
void WindowLiveSession::tearDownLivePlayback() {
    setPlaceholder(int(VideoPlayerEmptyStateView::Purpose::idle));
    delete m_growthTimer;
    m_growthTimer = nullptr;
    delete m_displayTimer;
    m_displayTimer = nullptr;
    if (ProjectDocument* document = m_context.currentDocument())
        document->liveCaptureInProgressURL.reset();
    const double edge = m_capture ? m_capture->liveEdgeSeconds() : 0.0;
    VideoPlayerView* player = m_context.videoPlayerView();
    if (player && player->isLiveMode()) {
        // Toggles still open get their end at the edge before the player leaves live mode and
        // before the cut below. Without an edge there is no moment to close them at.
        if (edge > 0) {
            if (TagWindowViewController* tags = TagWindowViewControllerPane::controllerOf(m_context);
                tags && tags->tagModeView())
                tags->tagModeView()->engine().finalizeOpenToggles(at600(edge));
        }
        player->exitLiveMode();
    }
    if (const std::optional<QString> recording = m_capture ? m_capture->activeOutputPath() : std::nullopt;
        recording && edge > 0)
        cutTagsOfRecordingAt(*recording, edge);
    // The session ended here: the next run has nothing to mend.
    InterruptedCaptures::end(std::exchange(m_interruptedRecord, QString()));
    // Rows filled in ahead from the template that no tag of the game used go with the live session.
    if (MultiRowTrackController* timeline = timelineOf(m_context))
        timeline->clearUnusedPrepopulatedRows();
}

// Returns how many tags were changed. With an edge of 100 s, a tag from 95 to 105 s ends at 100,
// and one that starts at 103 s becomes 99.5 to 100. A tag without a duration counts as a point, so
// one at exactly 100 s is left alone.
int WindowLiveSession::cutTagsOfRecordingAt(const QString& recordingPath, double edge) {
    // Tags that run past the recorded end are cut back to it. A tag that starts after the edge would
    // invert if only its end moved: it becomes a moment at the edge instead.
    TagManager* store = m_context.tagStore();
    if (!store || !(edge > 0))
        return 0;
    const QString path = QFileInfo(recordingPath).absoluteFilePath();
    // A copy, because the loop changes the store's tags while it walks the list.
    const std::vector<VideoTag> tags = store->tags();
    int cut = 0;
    for (const VideoTag& tag : tags) {
        // Paths are compared as absolute text, so another name of the same file does not match:
        // the caller passes the name the tags carry.
        if (!tag.videoURL.isLocalFile() || QFileInfo(tag.videoURL.toLocalFile()).absoluteFilePath() != path)
            continue;
        const double end = tag.timestamp + tag.duration.value_or(0.0);
        if (end <= edge)
            continue;
        // The start moves as well as the end. For a recording shorter than half a second the start
        // is held at 0, so an edge of 0.3 s gives 0 to 0.3.
        if (tag.timestamp >= edge)
            store->updateTagTiming(tag.id, at600(std::max(0.0, edge - 0.5)), at600(edge), std::nullopt,
                                   at600(edge), std::nullopt);
        else
            store->updateTagTiming(tag.id, std::nullopt, at600(edge), std::nullopt, at600(edge),
                                   std::nullopt);
        ++cut;
    }
    return cut;
}

// Handles two movies whose real length may fall short of their tags: the one this window has just
// finished, and one whose capture was cut off in an earlier run. Both are cut by
// cutTagsOfRecordingAt to the measured length, and the document is told of a change only if a tag
// was cut.
void WindowLiveSession::shownVideoLengthKnown() {
    const std::optional<QUrl> shown = m_context.shownVideoURL();
    ProjectDocument* document = m_context.currentDocument();
    if (!shown || !shown->isLocalFile() || !document)
        return;
    const QString path = shown->toLocalFile();
    if (m_capture && m_capture->isCapturing() && m_capture->activeOutputPath() &&
        Platform::FileOperations::samePath(*m_capture->activeOutputPath(), path))
        return; // this window's own growing recording
    // The length the movie reads to, as just measured for this source.
    std::optional<double> length;
    // The source's own entry decides when there is one, even if it has no length yet; the
    // document's video length is used only when the source has no entry.
    if (const auto index = document->sourceGroup.index(SourceGroup::keyOf(*shown)))
        length = document->sourceGroup.entries[*index].duration;
    else if (document->videoURL &&
             Platform::FileOperations::samePath(document->videoURL->toLocalFile(), path))
        length = document->videoDurationSeconds;
    // Returning before m_finishedRecording is cleared leaves the pending cut in place for a later
    // call that knows the length.
    if (!length || !(*length > 0))
        return;
    // Done once for each finished capture: the name is cleared first, so showing the same movie
    // again later does not repeat the cut.
    if (!m_finishedRecording.isEmpty() && Platform::FileOperations::samePath(m_finishedRecording, path)) {
        // This window's capture just handed it over. Its end cut the tags at the writer's edge; a
        // movie whose last pictures never reached the disk (it filled up) reads to less.
        m_finishedRecording.clear();
        if (const int cut = cutTagsOfRecordingAt(path, *length); cut > 0) {
            document->notifyDataChanged();
            Platform::Log::info(
                liveLogPrefix(),
                QStringLiteral("the finished %1 reads to %2 s, short of its edge: %3 tags cut "
                               "back to it")
                    .arg(QFileInfo(path).fileName())
                    .arg(*length, 0, 'f', 3)
                    .arg(cut));
        }
        return;
    }
    const std::optional<QString> record = InterruptedCaptures::leftBehindFor(path);
    if (!record)
        return;
    // The run that recorded it ended without the end of its live session: its cut is made now.
    const int cut = cutTagsOfRecordingAt(path, *length);
    if (cut > 0)
        document->notifyDataChanged();
    // Ended even when no tag was cut, so that the same recording is not mended again the next time
    // it is shown.
    InterruptedCaptures::end(*record);
    Platform::Log::info(liveLogPrefix(),
                        QStringLiteral("the capture of %1 was cut off: its movie reads to %2 s, %3 tags cut "
                                       "back to it")
                            .arg(QFileInfo(path).fileName())
                            .arg(*length, 0, 'f', 2)
                            .arg(cut));
}

// Shows the finished file in place of the growing one. If the window shows no video, the file
// becomes the project's; if it shows this same file, it is reloaded under the name shown; if the
// user has moved on to another video, that stays and the file is revealed in the file manager
// instead.
void WindowLiveSession::handleLiveCaptureFinalized(const QString& path) {
    // The review of this capture is over: the next capture starts on snapshots with no failure
    // counted, and the substrate on this recording goes.
    if (VideoPlayerView* player = m_context.videoPlayerView()) {
        player->isLiveHLSEngineActive = false;
        player->liveHLSFailureCount = 0;
        player->dropScrubSubstrate();
        player->scrubSubstrateSuspended = false;
    }
    const std::optional<QUrl> current = m_context.shownVideoURL();
    const bool isNew = !current;
    // A save while the movie was being finished may have taken it into the project's package (a
    // second name of the same file): the window shows it there, and its tags follow that name.
    if (isNew ||
        (current->isLocalFile() && Platform::FileOperations::sameFile(current->toLocalFile(), path))) {
        const QString shown = isNew ? path : current->toLocalFile();
        // The length stored for the recording was measured while it grew: the finished file is
        // measured afresh, and until then its length is not known.
        if (ProjectDocument* document = m_context.currentDocument();
            document && document->videoURL && document->videoURL->isLocalFile() &&
            Platform::FileOperations::samePath(document->videoURL->toLocalFile(), shown))
            document->videoDurationSeconds.reset();
        // Its tags are cut once more when it is measured (shownVideoLengthKnown).
        m_finishedRecording = shown;
        if (m_owner.loadVideoFile)
            m_owner.loadVideoFile(QUrl::fromLocalFile(shown), isNew);
        if (ProjectDocument* document = m_context.currentDocument())
            document->notifyDataChanged();
        return;
    }
    Platform::FileManagerReveal().reveal(QUrl::fromLocalFile(path));
}

// Asks the source to jump to its newest picture, for the menu item or the live badge. Success is
// only logged; failure is logged and shown over the player. An empty `why` means the jump was
// tried and found no picture, a filled one that no jump took place.
void WindowLiveSession::bringPictureToLiveEdge(LiveEdgeRequest request) {
    LiveCaptureSource* source = m_capture ? m_capture->capture() : nullptr;
    if (!source)
        return;
    const bool menu = request == LiveEdgeRequest::goToLive;
    const QString askedBy =
        menu ? QStringLiteral("Go to Live") : QStringLiteral("coach asked for the live edge");
    // Told once the jump ended (main thread); the player may be gone by then.
    QPointer<VideoPlayerView> player = m_context.videoPlayerView();
    source->snapPictureToLiveEdge([menu, askedBy, player](double drift, bool landed, const QString& why) {
        if (landed) {
            Platform::Log::info(liveLogPrefix(),
                                (menu ? QStringLiteral("Go to Live closed %1s of picture drift")
                                      : QStringLiteral("coach asked for the live edge — closed %1s"))
                                    .arg(drift, 0, 'f', 0));
            return;
        }
        if (why.isEmpty())
            Platform::Log::warning(liveLogPrefix(),
                                   QStringLiteral("%1 — the jump found no picture at the live edge; the "
                                                  "picture stays %2s behind")
                                       .arg(askedBy)
                                       .arg(drift, 0, 'f', 0));
        else
            Platform::Log::warning(liveLogPrefix(),
                                   QStringLiteral("%1 — no jump: %2; the picture stays %3s behind")
                                       .arg(askedBy, why)
                                       .arg(drift, 0, 'f', 0));
        if (player)
            TransientNotice::show(player, liveEdgeMissedText(drift, why));
    });
}

// A given reason is quoted and the drift left out; without one the drift is rounded to whole
// seconds, so 7.6 reads as "8 s behind".
QString WindowLiveSession::liveEdgeMissedText(double driftSeconds, const QString& why) {
    if (!why.isEmpty())
        return QStringLiteral("The live picture could not be brought to the live edge: %1. The recording "
                              "goes on.")
            .arg(why);
    return QStringLiteral("The live picture could not be brought to the live edge: it stays %1 s behind. "
                          "The recording goes on.")
        .arg(std::lround(driftSeconds));
}

// Shown from the event loop instead of inside the caller, so the code that reports the failure can
// return before the message appears. If the session is destroyed first, nothing is shown.
void WindowLiveSession::presentLiveCaptureRuntimeFailure(const QString& description) {
    QPointer<WindowLiveSession> weakSelf(this);
    QTimer::singleShot(0, this, [weakSelf, description] {
        if (weakSelf)
            weakSelf->m_alert(
                QStringLiteral("Live capture interrupted"),
                QStringLiteral("The video source stopped delivering frames (cable unplugged or device "
                               "powered off). Everything captured so far has been saved.\n\n(") +
                    description + QStringLiteral(")"));
    });
}
