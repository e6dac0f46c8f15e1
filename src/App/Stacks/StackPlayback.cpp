// Playing what the stack selects (see the header). Main thread only.

#include "App/Stacks/StackPlayback.h"

#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/WindowPlayhead.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Document/ProjectDocument.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

using Platform::MediaTime;

// The context is held by reference and asked again for the player, panes and stack manager at each
// use, so it must outlive this object and any of those may be null at one call and present at the
// next.
StackPlayback::StackPlayback(MainWindowContext& context)
    : m_context(context) {}

// Converts seconds for player state, seeks and frame captures alike, so times that are compared or
// shown together are built with the same second argument.
MediaTime StackPlayback::playbackSeconds(double seconds) {
    return MediaTime::fromSeconds(seconds, 600);
}

// A clip and a stop frame both name a source video; an item holding neither yields nullopt, which
// placeStackItemVideo answers with offset 0 and no load.
std::optional<QUrl> StackPlayback::itemVideoURL(const StackItem& item) {
    if (const StackClip* clip = item.content.asClip())
        return clip->videoURL;
    if (const StackStopFrame* stopFrame = item.content.asStopFrame())
        return stopFrame->videoURL;
    return std::nullopt;
}

bool StackPlayback::presenting() const {
    return presentingProvider && presentingProvider();
}

// The input context changes before the callback runs, so whatever the window does in it already
// finds the stack as the active context.
void StackPlayback::takeSelection() {
    m_context.setVideoInputContext(VideoInputContext::stack);
    if (onStackTakesSelection)
        onStackTakesSelection();
}

void StackPlayback::loadPlayer(const QUrl& url, std::optional<Platform::Media::Composition> composition,
                               std::optional<MediaTime> seekTo) {
    if (onLoadPlayer)
        onLoadPlayer(url, std::move(composition), seekTo);
}

// --- the player ------------------------------------------------------------------------------------

StackPlayback::StackItemPlacement StackPlayback::placeStackItemVideo(const std::optional<QUrl>& videoURL) {
    // Decides between three cases: the video lies inside the loaded composition (its offset
    // there), it is already the player's file (offset 0), or it must be loaded as a file of its
    // own (offset 0). With no player or no URL the default placement is returned, which counts as
    // playable, so callers still check the player themselves.
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player || !videoURL)
        return {};
    AnnotationOverlayView* drawings = player->annotationOverlay();
    bool leavesComposition = false;
    if (player->isCompositionLoaded()) {
        if (const ProjectDocument* doc = m_context.currentDocument()) {
            // Within the project's composition: the source's place on the one timeline.
            if (const std::optional<double> offset =
                    doc->sourceGroup.cumulativeOffset(SourceGroup::keyOf(*videoURL))) {
                // The composition stays loaded; just the drawings are told which source they now
                // belong to. With sources of 10 s and 20 s, an item of the second gets offset 10,
                // and callers add that to each time measured on the item's own video.
                drawings->currentVideoURL = *videoURL;
                return {*offset, true};
            }
            // A video that is not one of the composition's sources plays from its own file;
            // the composition at offset 0 would show another video.
            leavesComposition = true;
        }
    }
    // A composition is excluded here even if its URL matches, because its timeline is not that of
    // the single file.
    if (!leavesComposition && player->currentVideoURL() == videoURL)
        return {};
    // Checked before anything is loaded, so a missing file leaves the player and the drawings' URL
    // as they were. The false in the result is how the clip handler learns to stop.
    if (!QFileInfo::exists(videoURL->toLocalFile()))
        return {0, false};
    // The clip's own file plays at the speed the user chose, as the project's video did.
    const float rate = player->playerState.playbackRate;
    // The rate was read before this call and is written back after it, so the load cannot leave
    // the clip at another speed.
    loadPlayer(*videoURL, std::nullopt, std::nullopt);
    player->playerState.playbackRate = rate;
    drawings->currentVideoURL = *videoURL;
    return {};
}

bool StackPlayback::showProjectVideoForTimeline(double timelineSeconds) {
    VideoPlayerView* player = m_context.videoPlayerView();
    const std::optional<QUrl> projectVideo = m_context.shownVideoURL();
    // Only the project's own sources are ever loaded as one composition.
    if (!player || !player->player() || !projectVideo || player->isCompositionLoaded())
        return false;
    ProjectDocument* doc = m_context.currentDocument();
    double total = 0;
    // The total stays 0 with fewer than two sources, and 0 then means "no composition wanted" in
    // the checks below. Two sources of 10 s and 20 s give 30, later used as the duration.
    if (doc && doc->sourceGroup.entries.size() >= 2) {
        for (const SourceGroup::Entry& entry : doc->sourceGroup.entries)
            total += entry.duration;
    }
    const std::optional<QUrl>& shown = player->currentVideoURL();
    // The files are compared by their source group key rather than by raw URL, the same key that
    // looks up offsets in the group.
    const bool showsProjectFile = shown && SourceGroup::keyOf(*shown) == SourceGroup::keyOf(*projectVideo);
    // A single-source project whose file is already in the player needs no reload.
    if (showsProjectFile && !(total > 0))
        return false;
    std::optional<Platform::Media::Composition> composition;
    if (total > 0 && continuousCompositionProvider)
        composition = continuousCompositionProvider();
    // The provider gave no composition and the project's file is already shown, so loading would
    // change nothing. If another file is shown, the code goes on and loads the project's video
    // alone.
    if (!composition && showsProjectFile)
        return false;
    // A stack clip or a presentation left another file in the player: the timeline's time belongs
    // to the project's video, loaded again with the seek waiting for it.
    const float rate = player->playerState.playbackRate;
    const MediaTime target = playbackSeconds(std::max(timelineSeconds, 0.0));
    // Noted before the composition is moved into loadPlayer; afterwards the moved-from optional
    // should not be consulted to choose the duration.
    const bool continuous = composition.has_value();
    loadPlayer(*projectVideo, std::move(composition), target);
    player->playerState.playbackRate = rate;
    if (onProjectVideoShown)
        onProjectVideoShown(*projectVideo);
    // The duration is set here so that it matches the timeline at once: the sum of the sources for
    // a composition, else the document's stored length. If neither is known, it is left alone.
    if (continuous)
        player->playerState.duration = playbackSeconds(total);
    else if (doc && doc->videoDurationSeconds && *doc->videoDurationSeconds > 0)
        player->playerState.duration = playbackSeconds(*doc->videoDurationSeconds);
    // The seek is still waiting for the load, so the target is shown now and the display need not
    // sit at the old time until then.
    if (onShowSeekTarget)
        onShowSeekTarget(target);
    return true;
}

// --- clips ------------------------------------------------------------------------------------------

void StackPlayback::handleStackClipSelected(const QUuid& itemId, double trimStart, double trimEnd,
                                            double seekTarget) {
    takeSelection();
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    // An item that can no longer be found does not stop the selection: no video is placed, and the
    // trim and seek values passed in are used with offset 0.
    const std::optional<StackItem> item = manager ? manager->item(itemId) : std::nullopt;
    const StackItemPlacement placement = placeStackItemVideo(item ? itemVideoURL(*item) : std::nullopt);
    if (!placement.playable)
        return; // the clip's file is missing: the player keeps what it shows
    VideoPlayerView* playerView = m_context.videoPlayerView();
    // seekTarget is measured on the clip's own video, the player's time on its whole timeline. At
    // offset 10, a clip trimmed 3 to 5 and entered at 3 seeks to 13 with the range 13 to 15, while
    // the stack pane below is given the plain 3.
    const double target = placement.offset + seekTarget;
    // The player's state takes the target at once, so no tick reports it: the playhead goes there now.
    if (StackPane* pane = m_context.stackPane(); pane && item)
        pane->showPlayhead(itemId, itemVideoURL(*item).value_or(QUrl()), seekTarget);
    if (playerView) {
        playerView->cancelGatedBackwardSeek();
        playerView->playerState.currentTime = playbackSeconds(target);
        playerView->annotationOverlay()->deselectAnnotation();
        playerView->annotationOverlay()->clearEphemeralAnnotations();
    }

    // A still on screen stays until the seek lands, or gives way at once to the clip's cached frame.
    bool bridging = false;
    StopFrameImageOverlay* still = playerView ? playerView->stopFrameOverlay() : nullptr;
    // A visible still means the clip is entered from a stop frame. It covers the video while the
    // seek runs, so the old position does not flash up; a frame cached by precacheAdjacentFrames
    // already shows the clip's edge. Without one, the stop frame's own still remains as cover.
    if (still && !still->isHidden() && !still->image().isNull()) {
        const auto cached = m_adjacentClipFrameCache.find(itemId);
        if (cached != m_adjacentClipFrameCache.end()) {
            still->setGeometry(playerView->calculateScaledVideoBounds().toRect());
            still->setImage(cached->second);
            still->show();
        }
        bridging = true;
    } else if (still) {
        still->hide();
        still->setImage(QImage());
    }
    // Must come before currentStopFrameId is reset below: that id tells the save which item the
    // drawings belong to, and without it they would not be stored.
    saveCurrentStopFrameAnnotations(true);
    if (playerView) {
        AnnotationOverlayView* drawings = playerView->annotationOverlay();
        drawings->currentStopFrameId.reset();
        drawings->setStopFrameMode(false);
        drawings->updatePersistentVisibility();
    }

    Platform::Media::Player* player = playerView ? playerView->player() : nullptr;
    // Read before playback is paused for the seek, since the rate would no longer tell afterwards.
    // In edit mode it is false, so a selected clip stays paused.
    const bool wasPlaying = !m_stackEditMode && player && player->rate() > 0;
    if (player)
        playerView->setPlaying(false);
    CombinedControlBar* controls = m_context.controlPanel();
    if (controls) {
        // The old clip's boundary state is dropped before the new range is set; the seek's
        // callback then calls clearBoundarySuppress, once the player has stopped moving to the new
        // place.
        controls->resetBoundaryState();
        controls->setPlaybackRange(placement.offset + trimStart, placement.offset + trimEnd);
        controls->forceTimeDisplayUpdate(playbackSeconds(target));
    }
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->updateCurrentTime(playbackSeconds(target));
    if (!player)
        return;

    // The mute state saved by the run of stop frames this clip ends.
    const std::optional<bool> preMute = bridging ? m_stopFramePreMuteState : std::nullopt;
    // The saved state leaves the member now, so the run of stop frames counts as over, while
    // preMute carries it into the callback where the sound returns as the still disappears.
    if (bridging)
        m_stopFramePreMuteState.reset();
    // The seek can finish after this object is gone; the guarded pointer then reads null and the
    // callback does nothing.
    QPointer<StackPlayback> weakSelf(this);
    // Zero tolerance on both sides asks for the exact frame, so the picture matches the trim
    // point. The callback ignores its bool and tidies up in either case, so the covering still
    // cannot stay behind after an unfinished seek.
    player->seek(playbackSeconds(target), MediaTime::zero(), MediaTime::zero(),
                 [weakSelf, bridging, preMute](bool) {
                     if (!weakSelf)
                         return;
                     VideoPlayerView* view = weakSelf->m_context.videoPlayerView();
                     // The panes and player are fetched again from the context because they may
                     // have changed since the seek began. The cached frames served this one
                     // transition and are released with the still.
                     if (bridging && view) {
                         view->stopFrameOverlay()->hide();
                         view->stopFrameOverlay()->setImage(QImage());
                         weakSelf->m_adjacentClipFrameCache.clear();
                         if (preMute)
                             view->setStopFrameMuted(false);
                     }
                     if (CombinedControlBar* bar = weakSelf->m_context.controlPanel())
                         bar->clearBoundarySuppress();
                     if (TimelinePane* timeline = weakSelf->m_context.timelinePane())
                         timeline->forceSynchronization();
                 });
    // Playback is requested without waiting for the seek to land, unlike after a stop frame, where
    // the callback does it.
    if (wasPlaying)
        playerView->setPlaying(true);
}

void StackPlayback::cacheAdjacentClipFrame(const QUuid& itemId, const QImage& frame) {
    m_adjacentClipFrameCache[itemId] = frame;
}

void StackPlayback::precacheAdjacentFrames(const QUuid& itemId) {
    // Cleared before the checks, so frames kept for an earlier item are dropped even when this one
    // has no neighbours.
    m_adjacentClipFrameCache.clear();
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if (!manager)
        return;
    // All rows are joined in order, so the last item of one row and the first of the next are
    // neighbours. The items are copied, which keeps the pointers taken below valid whatever
    // happens to the stack.
    std::vector<StackItem> items;
    for (const StackRow& row : manager->stack().rows)
        items.insert(items.end(), row.items.begin(), row.items.end());
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const StackItem& item) { return item.id == itemId; });
    if (found == items.end())
        return;
    const size_t index = size_t(found - items.begin());
    QPointer<StackPlayback> weakSelf(this);
    // The neighbour's id is captured by value because the image may arrive after this function and
    // its item list are gone. A failed capture stores nothing, and the clip handler then keeps the
    // stop frame's still instead.
    auto capture = [weakSelf](const QUuid& neighbourId, const QUrl& url, double seconds) {
        FrameCaptureUtility::captureFrame(url, playbackSeconds(seconds),
                                          [weakSelf, neighbourId](std::optional<QImage> image) {
                                              if (weakSelf && image)
                                                  weakSelf->cacheAdjacentClipFrame(neighbourId, *image);
                                          });
    };
    // The search does not wrap, so the first and last items have one neighbour at most. A
    // neighbouring stop frame is skipped, since it brings its own still.
    if (index + 1 < items.size()) {
        if (const StackClip* next = items[index + 1].content.asClip())
            capture(items[index + 1].id, next->videoURL, next->trimStart);
    }
    if (index > 0) {
        // Taken 0.01 s before the trim end, so the frame still lies inside the clip: an end of 5
        // gives 4.99. The clamp keeps a clip ending at 0.005 from asking for a negative time.
        if (const StackClip* previous = items[index - 1].content.asClip())
            capture(items[index - 1].id, previous->videoURL, std::max(previous->trimEnd - 0.01, 0.0));
    }
}

// --- moving on and the editor's mode ---------------------------------------------------------------

bool StackPlayback::wrapsAround(const Stack& stack, const QUuid& current, const QUuid& next, bool forward,
                                const std::optional<QUuid>& withinRow) {
    // Lists the ids in playing order, limited to one row when withinRow is set, so that position
    // alone tells whether a step went the wrong way.
    std::vector<QUuid> order;
    for (const StackRow& row : stack.rows) {
        if (withinRow && row.id != *withinRow)
            continue;
        for (const StackItem& item : row.items)
            order.push_back(item.id);
    }
    const auto from = std::find(order.begin(), order.end(), current);
    const auto to = std::find(order.begin(), order.end(), next);
    // If either id is not in the list, for instance because it lies outside the row, the step is
    // not treated as wrapping.
    if (from == order.end() || to == order.end())
        return false;
    // With A, B, C, forward from C to A compares 0 <= 2 and wraps, while B to C compares 2 <= 1
    // and does not. Equality counts as wrapping both ways, so a lone item that is its own
    // neighbour ends playback instead of repeating.
    return forward ? to <= from : to >= from;
}

void StackPlayback::handleBoundaryCrossed(bool forward) {
    StackPane* pane = m_context.stackPane();
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    // During a trim drag the range itself is moving, so reaching its edge must not switch to
    // another item.
    if (!pane || !manager || pane->isTrimDragging())
        return;
    // Exactly one selected row confines playback to that row and starts from the item playing in
    // it. Otherwise, or when nothing is playing there, the selected item is the starting point.
    const QSet<QUuid> rows = pane->selectedRowIds();
    const std::optional<QUuid> row = rows.size() == 1 ? std::optional<QUuid>(*rows.begin()) : std::nullopt;
    std::optional<QUuid> current = row ? pane->nowPlayingItemId() : std::nullopt;
    if (!current) {
        const QSet<QUuid> items = pane->selectedItemIds();
        if (!items.isEmpty())
            current = *items.begin();
    }
    if (!current)
        return;
    const std::optional<QUuid> next = pane->adjacentClipId(*current, forward, row);
    // No neighbour or a wrap means the end of the stack or row: nothing is selected and the
    // current item stays.
    if (!next || wrapsAround(manager->stack(), *current, *next, forward, row))
        return;
    std::optional<double> seekTo;
    if (!forward) {
        // Backwards playback continues from the previous clip's end; a stop frame is entered at its end.
        const std::optional<StackItem> item = manager->item(*next);
        // A stop frame gets a flag instead of a seek time, because its end is computed in
        // handleStopFrameSelected. It is raised before selectClip so that the coming selection
        // finds it.
        if (item && item->content.isStopFrame())
            m_stopFrameSeekToEnd = true;
        else if (item)
            seekTo = std::get<StackClip>(item->content.value).trimEnd;
    }
    pane->selectClip(*next, seekTo);
    if (row) {
        // Done after selectClip, since the next boundary reads the row selection and the playing
        // item again to find its way; without them playback would no longer be held to the row.
        pane->restoreRowSelection(*row); // the row selection survives the clip selection
        pane->setNowPlaying(*next);
    }
}

void StackPlayback::handleStackModeToggled(bool editMode) {
    // Stored before the clip is selected again below, because the selection handlers read it to
    // decide whether playback resumes.
    m_stackEditMode = editMode;
    if (CombinedControlBar* controls = m_context.controlPanel())
        controls->autoAdvanceOnBoundary = !editMode;
    StackPane* pane = m_context.stackPane();
    if (!pane)
        return;
    const QSet<QUuid> selected = pane->selectedItemIds();
    if (!selected.isEmpty())
        pane->selectClip(*selected.begin(), std::nullopt);
}

// --- stop frames ------------------------------------------------------------------------------------

void StackPlayback::handleStopFrameSelected(const QUuid& itemId, const QString& imageFilename,
                                            const QUrl& videoURL, double captureTime,
                                            double displayDuration) {
    // The previous stop frame's drawings are stored while currentStopFrameId still names it;
    // further down the id is replaced by the new item's.
    saveCurrentStopFrameAnnotations(true);
    takeSelection();
    if (StackPane* pane = m_context.stackPane())
        pane->showPlayhead(std::nullopt, {}, 0); // a still has no playhead
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView)
        return;
    AnnotationOverlayView* drawings = playerView->annotationOverlay();
    drawings->currentVideoURL = videoURL;
    const StackItemPlacement placement = placeStackItemVideo(videoURL);
    // Read and cleared together, so entering at the end applies to this one stop frame and a later
    // one starts at its beginning again.
    const bool seekToEnd = m_stopFrameSeekToEnd;
    m_stopFrameSeekToEnd = false;
    // The still occupies a span of the player's timeline as long as its display time, and the
    // muted player running through it measures that time. At offset 10, captured at 4 and shown
    // for 3, the span is 14 to 17; entered backwards, the target is 17.
    const double start = placement.offset + captureTime;
    const double end = start + displayDuration;
    const double target = seekToEnd ? end : start;
    playerView->cancelGatedBackwardSeek();
    playerView->playerState.currentTime = playbackSeconds(target);
    drawings->deselectAnnotation();
    drawings->clearEphemeralAnnotations();

    // A file that cannot be read and bytes that cannot be decoded both end as a null image, so one
    // check covers both.
    const QImage image = [&] {
        const std::optional<QByteArray> bytes = FrameCaptureUtility::readFrameFile(videoURL, imageFilename);
        return bytes ? QImage::fromData(*bytes) : QImage();
    }();
    if (image.isNull())
        return; // no still: nothing more is shown or changed
    StopFrameImageOverlay* still = playerView->stopFrameOverlay();
    still->setGeometry(playerView->calculateScaledVideoBounds().toRect());
    still->setImage(image);
    still->show();
    still->stackUnder(drawings); // over the video, under the stop frame's drawings
    drawings->currentStopFrameId = itemId;
    drawings->setStopFrameMode(true);
    drawings->updatePersistentVisibility();

    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    const std::optional<StackItem> item = manager ? manager->item(itemId) : std::nullopt;
    // Stored drawings are restored only when the overlay has no layers for this item; otherwise
    // returning to it would add them a second time beside those already there.
    if (item && !item->annotations.empty() && drawings->annotationLayers(itemId).empty())
        drawings->restoreAnnotations(item->annotations, itemId);

    if (CombinedControlBar* controls = m_context.controlPanel()) {
        controls->resetBoundaryState();
        controls->setPlaybackRange(start, end);
        controls->forceTimeDisplayUpdate(playbackSeconds(target));
    }
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->updateCurrentTime(playbackSeconds(target));

    Platform::Media::Player* player = playerView->player();
    if (!player)
        return;
    // Saved once per run of stop frames: a stop frame after another finds the player muted by the
    // first, and the clip that ends the run must get back the state from before the run.
    if (!m_stopFramePreMuteState)
        m_stopFramePreMuteState = playerView->playerState.isMuted;
    playerView->setStopFrameMuted(true); // the still plays silent; the user's volume stays theirs
    // Taken before the pause below and handed to the callback, which resumes playback only once
    // the seek has landed, so the display time is counted from the right place.
    const bool wasPlaying = player->rate() > 0;
    playerView->setPlaying(false);
    QPointer<StackPlayback> weakSelf(this);
    player->seek(playbackSeconds(target), MediaTime::zero(), MediaTime::zero(), [weakSelf, wasPlaying](bool) {
        if (!weakSelf)
            return;
        if (CombinedControlBar* bar = weakSelf->m_context.controlPanel())
            bar->clearBoundarySuppress();
        if (TimelinePane* timeline = weakSelf->m_context.timelinePane())
            timeline->forceSynchronization();
        // The mode is read when the seek lands rather than when it began, so switching to edit
        // mode in between keeps the player paused.
        if (!weakSelf->m_stackEditMode && wasPlaying)
            if (VideoPlayerView* view = weakSelf->m_context.videoPlayerView())
                view->setPlaying(true);
    });
    // Comes last, after the still is up; the captures fill the cache as they arrive, ready for the
    // clip chosen next.
    precacheAdjacentFrames(itemId);
}

void StackPlayback::leaveStopFrameDisplay() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player)
        return;
    StopFrameImageOverlay* still = player->stopFrameOverlay();
    // The image is emptied as well as hidden, because pasting and the bridge into a clip take a
    // visible, non-null still as the sign that a stop frame is shown.
    still->hide();
    still->setImage(QImage());
    AnnotationOverlayView* drawings = player->annotationOverlay();
    drawings->currentStopFrameId.reset();
    drawings->setStopFrameMode(false);
    drawings->updatePersistentVisibility();
    // The run of stop frames ends here: the sound comes back as the user has it now.
    if (m_stopFramePreMuteState) {
        player->setStopFrameMuted(false);
        m_stopFramePreMuteState.reset();
    }
}

// Called by the selection handlers before they change what is on screen. During a presentation it
// returns before touching the text editor, so an open edit is not committed either.
void StackPlayback::saveCurrentStopFrameAnnotations(bool endingEdit) {
    if (presentationActiveProvider && presentationActiveProvider())
        return;
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView)
        return;
    AnnotationOverlayView* drawings = playerView->annotationOverlay();
    if (endingEdit) {
        // Committing puts the open text into its layer before the snapshot reads the layers;
        // otherwise the last typed words would be missing.
        drawings->commitTextEdit();
    } else if (drawings->inlineEditTextView() && drawings->editingTextLayer()) {
        drawings->applyEditorStateToTextLayer(*drawings->inlineEditTextView(), *drawings->editingTextLayer(),
                                              false);
    }
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    // Without a current stop frame the drawings have no item to be stored in, as when a clip is
    // showing.
    if (!drawings->currentStopFrameId || !manager)
        return;
    const QUuid itemId = *drawings->currentStopFrameId;
    // The overlay's size and the video's bounds go into the snapshot with the layers, since the
    // drawings' places on screen depend on how the video is scaled in the view.
    manager->updateAnnotations(
        itemId, StopFrameAnnotations::snapshot(drawings->annotationLayers(itemId), drawings->size(),
                                               playerView->calculateScaledVideoBounds()));
}

// --- Delete and Paste on a stop frame -----------------------------------------------------------------

bool StackPlayback::deleteSelectedAnnotation() {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (presenting() || !playerView)
        return false;
    AnnotationOverlayView* drawings = playerView->annotationOverlay();
    // False leaves the command to others, such as deleteSelectedStopFrame, which acts only when no
    // drawing is selected.
    if (!drawings->selectedAnnotationLayer())
        return false;
    if (drawings->selectedAnnotationIsTitle()) {
        // The title of a title card stands for the card: the card goes, never the title alone.
        StackPane* pane = m_context.stackPane();
        if (!drawings->currentStopFrameId || !pane)
            return false;
        // The provider deletes what the stack editor has selected, so the drawing is let go and
        // its stop frame selected first. If the provider is unset, the answer is false although
        // the selection has changed.
        drawings->deselectAnnotation();
        pane->selectClip(*drawings->currentStopFrameId, std::nullopt);
        return deleteSelectedClipsProvider && deleteSelectedClipsProvider();
    }
    return drawings->deleteSelectedAnnotation();
}

bool StackPlayback::deleteSelectedStopFrame() {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    StackPane* pane = m_context.stackPane();
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    // A selected drawing takes precedence over its stop frame, so Delete removes the drawing and
    // not the whole item. A missing player does not block the command, as the stack's selection is
    // enough.
    if (presenting() || m_context.videoInputContext() != VideoInputContext::stack || !pane || !manager ||
        (playerView && playerView->annotationOverlay()->selectedAnnotationLayer()))
        return false;
    const QSet<QUuid> selected = pane->selectedItemIds();
    // One stop frame among the selected items is enough, and the provider then acts on the whole
    // selection. A selection of clips alone is declined here.
    const bool namesStopFrame = std::any_of(selected.begin(), selected.end(), [&](const QUuid& id) {
        const std::optional<StackItem> item = manager->item(id);
        return item && item->content.isStopFrame();
    });
    return namesStopFrame && deleteSelectedClipsProvider && deleteSelectedClipsProvider();
}

bool StackPlayback::pasteImageInStopFrame() {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (presenting() || !playerView)
        return false;
    const StopFrameImageOverlay* still = playerView->stopFrameOverlay();
    // Without a visible still there is no stop frame to paste onto, and the command is left to
    // others.
    if (still->isHidden() || still->image().isNull())
        return false;
    return playerView->annotationOverlay()->handleImagePaste();
}

void StackPlayback::followPlayhead() {
    StackPane* pane = m_context.stackPane();
    if (!pane)
        return;
    // Outside the stack's context the player's time belongs to something else, so the pane's
    // playhead is removed rather than left at its last place.
    if (m_context.videoInputContext() != VideoInputContext::stack) {
        pane->showPlayhead(std::nullopt, {}, 0);
        return;
    }
    const std::optional<std::pair<QUrl, double>> local = WindowPlayhead::sourceAndLocalTime(m_context);
    // The playing item wins over the one the playhead commands act on, so during row playback the
    // playhead stays with what is heard and seen.
    std::optional<QUuid> item = pane->nowPlayingItemId();
    if (!item)
        item = WindowPlayhead::clipId(m_context);
    if (!local || !item) {
        pane->showPlayhead(std::nullopt, {}, 0);
        return;
    }
    // The time passed is local to the source video, not the composition's, matching what the clip
    // handler gives the pane.
    pane->showPlayhead(item, local->first, local->second);
}
