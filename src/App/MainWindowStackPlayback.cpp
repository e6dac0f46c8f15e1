// Playing what the stack selects: a clip's span on the player's timeline, a stop frame's still with
// its drawings over the muted player, and the boundary frames kept ready beside a stop frame.

#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Footage/PlayerSeeking.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowController.h"
#include "App/Presentation/WindowPresentation.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/Media/Composition.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/JsonCoding.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"

#include <QFileInfo>

#include <algorithm>

using Platform::MediaTime;

namespace {

// Every time this file hands to the player, timeline or control panel goes through this one
// conversion, so equal seconds give equal media times in all three.
MediaTime playbackSeconds(double seconds) {
    return MediaTime::fromSeconds(seconds, 600);
}

// An item that is neither clip nor stop frame gives nullopt, which placeStackItemVideo takes as
// "leave the loaded video alone".
std::optional<QUrl> itemVideoURL(const StackItem& item) {
    if (const StackClip* clip = item.content.asClip())
        return clip->videoURL;
    if (const StackStopFrame* stopFrame = item.content.asStopFrame())
        return stopFrame->videoURL;
    return std::nullopt;
}

} // namespace

// Gets the player ready for an item's video and tells where that video's time zero lies on the
// player's timeline. Callers add the offset to the item's own times: if a composition holds a 10 s
// source and then the item's source, the offset is 10, and a trim start of 3 lies at 13. A file
// playing alone has offset 0.
MainWindowController::StackItemPlacement
MainWindowController::placeStackItemVideo(const std::optional<QUrl>& videoURL) {
    VideoPlayerView* player = videoPlayerView();
    if (!player || !videoURL)
        return {};
    AnnotationOverlayView* drawings = player->annotationOverlay();
    // Set when the loaded composition lacks this video. It switches off the same-URL shortcut
    // below, because a matching URL does not mean the file is playing alone while a composition is
    // loaded.
    bool leavesComposition = false;
    if (player->isCompositionLoaded()) {
        if (const ProjectDocument* doc = currentDocument()) {
            // Within the project's composition: the source's place on the one timeline.
            if (const std::optional<double> offset =
                    doc->sourceGroup.cumulativeOffset(SourceGroup::keyOf(*videoURL))) {
                // The player's media does not change here, so the overlay has to be told which
                // source its drawings now belong to.
                drawings->currentVideoURL = *videoURL;
                return {*offset, true};
            }
            // A video that is not one of the composition's sources plays from its own file;
            // the composition at offset 0 would show another video.
            leavesComposition = true;
        }
    }
    // The file is already loaded, so its own times are the timeline's times and a reload would
    // gain nothing.
    if (!leavesComposition && player->currentVideoURL() == videoURL)
        return {};
    // Checked before loadPlayer, so a missing file leaves the current video in the player; the
    // clip handler stops on this result.
    if (!QFileInfo::exists(videoURL->toLocalFile()))
        return {0, false};
    // The clip's own file plays at the speed the user chose, as the project's video did.
    const float rate = player->playerState.playbackRate;
    // Loaded with no composition and no waiting seek: the selection handlers seek by themselves
    // once they have the offset.
    m_footage->loadPlayer(*videoURL, std::nullopt, false, std::nullopt);
    player->playerState.playbackRate = rate;
    drawings->currentVideoURL = *videoURL;
    return {};
}

// Brings the project's video back when the timeline is used while another file, or a lone source
// of a larger project, is in the player. True means a load was started with the seek attached;
// false means nothing was loaded and no seek was queued here.
bool MainWindowController::showProjectVideoForTimeline(double timelineSeconds) {
    VideoPlayerView* player = videoPlayerView();
    // Only the project's own sources are ever loaded as one composition.
    const std::optional<QUrl> currentVideoURL = shownVideoURL();
    // With a composition loaded the timeline's time already fits the player, so there is nothing
    // to swap.
    if (!player || !player->player() || !currentVideoURL || player->isCompositionLoaded())
        return false;
    ProjectDocument* doc = currentDocument();
    double total = 0;
    // The total stays 0 for fewer than two sources and so doubles as the sign that no composition
    // is wanted. Two sources of 10 s and 20 s give 30.
    if (doc && doc->sourceGroup.entries.size() >= 2) {
        for (const SourceGroup::Entry& entry : doc->sourceGroup.entries)
            total += entry.duration;
    }
    const std::optional<QUrl>& shown = player->currentVideoURL();
    // Compared by source key, the same identity the source group uses for its offsets, and not by
    // the raw URL.
    const bool showsProjectFile = shown && SourceGroup::keyOf(*shown) == SourceGroup::keyOf(*currentVideoURL);
    // A project without a composition to build already shows its one file, so the caller can seek
    // in it directly.
    if (showsProjectFile && !(total > 0))
        return false;
    std::optional<Platform::Media::Composition> composition;
    if (total > 0)
        composition = m_footage->buildContinuousComposition(*doc);
    // If the build gives nothing, the project file on screen is kept. With a foreign file on
    // screen the code goes on and loads the project's file alone.
    if (!composition && showsProjectFile)
        return false;
    // A stack clip or a presentation left another file in the player: the timeline's time belongs
    // to the project's video, loaded again with the seek waiting for it.
    const float rate = player->playerState.playbackRate;
    // Times before the start are raised to 0, so -0.4 seeks to 0.
    const MediaTime target = playbackSeconds(std::max(timelineSeconds, 0.0));
    // Noted before the move below, so that the later choice of duration does not rest on a
    // moved-from optional.
    const bool continuous = composition.has_value();
    m_footage->loadPlayer(*currentVideoURL, std::move(composition), false, target);
    player->playerState.playbackRate = rate;
    m_footage->showVideoInOverlays(*currentVideoURL);
    m_footage->applyTimelineContext(*currentVideoURL, doc);
    // The duration follows what was really loaded: the sum of the sources for a composition,
    // otherwise the document's own length, even when a total was computed but the build gave
    // nothing. Without a positive document length the player's value is left as it is.
    if (continuous)
        player->playerState.duration = playbackSeconds(total);
    else if (doc && doc->videoDurationSeconds && *doc->videoDurationSeconds > 0)
        player->playerState.duration = playbackSeconds(*doc->videoDurationSeconds);
    m_playerSeeking->showSeekTarget(target);
    return true;
}

// --- clips ------------------------------------------------------------------------------------------

void MainWindowController::handleStackClipSelected(const QUuid& itemId, double trimStart, double trimEnd,
                                                   double seekTarget) {
    setVideoInputContext(VideoInputContext::stack);
    clearOtherSelections(SelectionSource::stack);
    // An id the stack does not hold gives no URL, so no other file is loaded for it.
    const std::optional<StackItem> item = stackManager ? stackManager->item(itemId) : std::nullopt;
    const StackItemPlacement placement = placeStackItemVideo(item ? itemVideoURL(*item) : std::nullopt);
    if (!placement.playable)
        return; // the clip's file is missing: the player keeps what it shows
    VideoPlayerView* playerView = videoPlayerView();
    // The trims and the seek target count from the start of the clip's own file. With an offset of
    // 10, a clip trimmed from 3 to 8 and selected at 3 seeks to 13 and gets the range 13 to 18.
    const double target = placement.offset + seekTarget;
    if (playerView) {
        playerView->cancelGatedBackwardSeek();
        // Written before the seek is issued, so readers of the state see the new position while
        // the seek is still under way.
        playerView->playerState.currentTime = playbackSeconds(target);
        playerView->annotationOverlay()->deselectAnnotation();
        playerView->annotationOverlay()->clearEphemeralAnnotations();
    }

    // A still on screen stays until the seek lands, or gives way at once to the clip's cached frame.
    bool bridging = false;
    // Bridging means that a visible still covers the player while it seeks, which hides the old
    // video frame. Without a visible still the overlay is just emptied, and the seek's completion
    // has nothing to take down.
    StopFrameImageOverlay* still = playerView ? playerView->stopFrameOverlay() : nullptr;
    if (still && !still->isHidden() && !still->image().isNull()) {
        // Filled by precacheAdjacentFrames when a stop frame was selected. Without an entry,
        // because the clip is no neighbour or its capture has not arrived, the old still stays up
        // as the bridge.
        const auto cached = adjacentClipFrameCache.find(itemId);
        if (cached != adjacentClipFrameCache.end()) {
            still->setGeometry(playerView->calculateScaledVideoBounds().toRect());
            still->setImage(cached->second);
            still->show();
        }
        bridging = true;
    } else if (still) {
        still->hide();
        still->setImage(QImage());
    }
    // Has to run before currentStopFrameId is reset below: the save reads that id to know which
    // item the drawings belong to, and without it the last changes would not be stored.
    saveCurrentStopFrameAnnotations(true);
    if (playerView) {
        AnnotationOverlayView* drawings = playerView->annotationOverlay();
        drawings->currentStopFrameId.reset();
        drawings->setStopFrameMode(false);
        drawings->updatePersistentVisibility();
    }

    Platform::Media::Player* player = playerView ? playerView->player() : nullptr;
    // Read before setPlaying(false), which would hide the answer. In stack edit mode it is false,
    // so choosing a clip there leaves the player paused.
    const bool wasPlaying = !m_footage->stackEditMode() && player && player->rate() > 0;
    if (player)
        playerView->setPlaying(false);
    if (m_controlPanel) {
        m_controlPanel->resetBoundaryState();
        // The range is moved onto the player's timeline with the same offset as the target; plain
        // trims would point into another source of a composition.
        m_controlPanel->setPlaybackRange(placement.offset + trimStart, placement.offset + trimEnd);
        m_controlPanel->forceTimeDisplayUpdate(playbackSeconds(target));
    }
    if (m_timeline)
        m_timeline->updateCurrentTime(playbackSeconds(target));
    if (!player)
        return;

    // The mute state saved by the run of stop frames this clip ends.
    const std::optional<bool> preMute = bridging ? stopFramePreMuteState : std::nullopt;
    // The saved state moves into the completion below and the member is emptied now, so a stop
    // frame selected later can start a new run and save its own state.
    if (bridging)
        stopFramePreMuteState.reset();
    // The seek finishes later, possibly after the window is gone, so the completion holds a weak
    // pointer and tests it first.
    QPointer<MainWindowController> weakSelf(this);
    player->seek(playbackSeconds(target), MediaTime::zero(), MediaTime::zero(),
                 [weakSelf, bridging, preMute](bool) {
                     if (!weakSelf)
                         return;
                     VideoPlayerView* view = weakSelf->videoPlayerView();
                     // The seek has ended, so the bridge comes down, the cached frames for the
                     // finished run are dropped and the sound returns to its state from before the
                     // run.
                     if (bridging && view) {
                         view->stopFrameOverlay()->hide();
                         view->stopFrameOverlay()->setImage(QImage());
                         weakSelf->adjacentClipFrameCache.clear();
                         if (preMute)
                             view->setMuted(*preMute);
                     }
                     if (weakSelf->m_controlPanel)
                         weakSelf->m_controlPanel->clearBoundarySuppress();
                     if (weakSelf->m_timeline)
                         weakSelf->m_timeline->forceSynchronization();
                 });
    // Playback resumes as soon as the seek is issued; the stop frame handler instead waits for its
    // seek to complete.
    if (wasPlaying)
        playerView->setPlaying(true);
}

// Captures the frames that border a stop frame, so that going on to a neighbouring clip can show
// its picture before the seek lands. The cache is emptied first and then holds at most the two
// neighbours' frames from this call.
void MainWindowController::precacheAdjacentFrames(const QUuid& itemId) {
    adjacentClipFrameCache.clear();
    if (!stackManager)
        return;
    // The rows are joined in stack order, so the last item of one row and the first of the next
    // count as neighbours.
    std::vector<StackItem> items;
    for (const StackRow& row : stackManager->stack().rows)
        items.insert(items.end(), row.items.begin(), row.items.end());
    const auto found =
        std::find_if(items.begin(), items.end(), [&](const StackItem& item) { return item.id == itemId; });
    if (found == items.end())
        return;
    const size_t index = size_t(found - items.begin());
    QPointer<MainWindowController> weakSelf(this);
    // The neighbour's id is copied into the callback because the capture answers later, when the
    // local list no longer exists. A capture without an image adds no entry.
    auto capture = [weakSelf](const QUuid& neighbourId, const QUrl& url, double seconds) {
        FrameCaptureUtility::captureFrame(url, playbackSeconds(seconds),
                                          [weakSelf, neighbourId](std::optional<QImage> image) {
                                              if (weakSelf && image)
                                                  weakSelf->adjacentClipFrameCache[neighbourId] = *image;
                                          });
    };
    if (index + 1 < items.size()) {
        // Going forward enters the next clip at its trim start. A neighbouring stop frame needs no
        // capture, since its picture is read from its own image file.
        if (const StackClip* next = items[index + 1].content.asClip())
            capture(items[index + 1].id, next->videoURL, next->trimStart);
    }
    // The index is unsigned, so this test has to come before index - 1, which would wrap around at
    // 0.
    if (index > 0) {
        // Going back enters the previous clip at its end. The frame is taken 0.01 s earlier,
        // inside the trimmed span: an end of 8 gives 7.99, and an end of 0.005 is raised to 0.
        if (const StackClip* previous = items[index - 1].content.asClip())
            capture(items[index - 1].id, previous->videoURL, std::max(previous->trimEnd - 0.01, 0.0));
    }
}

// --- stop frames ------------------------------------------------------------------------------------

void MainWindowController::handleStopFrameSelected(const QUuid& itemId, const QString& imageFilename,
                                                   const QUrl& videoURL, double captureTime,
                                                   double displayDuration) {
    // Comes first because the save stores the drawings under currentStopFrameId, which still names
    // the previous stop frame here and is replaced below.
    saveCurrentStopFrameAnnotations(true);
    setVideoInputContext(VideoInputContext::stack);
    clearOtherSelections(SelectionSource::stack);
    VideoPlayerView* playerView = videoPlayerView();
    if (!playerView)
        return;
    AnnotationOverlayView* drawings = playerView->annotationOverlay();
    drawings->currentVideoURL = videoURL;
    const StackItemPlacement placement = placeStackItemVideo(videoURL);
    const bool seekToEnd = stopFrameSeekToEnd;
    // The request to enter at the end holds for one selection, so it is taken and cleared before
    // the early return for a missing still.
    stopFrameSeekToEnd = false;
    const double start = placement.offset + captureTime;
    // The still occupies its display time on the timeline, counted from the capture time. Offset
    // 10, capture at 4 and a display time of 3 give 14 to 17; the target is 14, or 17 when
    // entering from the end.
    const double end = start + displayDuration;
    const double target = seekToEnd ? end : start;
    playerView->cancelGatedBackwardSeek();
    playerView->playerState.currentTime = playbackSeconds(target);
    drawings->deselectAnnotation();
    drawings->clearEphemeralAnnotations();

    // An unreadable file and bytes that do not decode both end as a null image, so one test covers
    // both.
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

    const std::optional<StackItem> item = stackManager ? stackManager->item(itemId) : std::nullopt;
    // Saved drawings are put back only while the overlay holds no layers for this item; layers
    // already there stay as they are.
    if (item && !item->annotations.empty() && drawings->annotationLayers(itemId).empty())
        drawings->restoreAnnotations(item->annotations, itemId);

    if (m_controlPanel) {
        m_controlPanel->resetBoundaryState();
        m_controlPanel->setPlaybackRange(start, end);
        m_controlPanel->forceTimeDisplayUpdate(playbackSeconds(target));
    }
    if (m_timeline)
        m_timeline->updateCurrentTime(playbackSeconds(target));

    Platform::Media::Player* player = playerView->player();
    if (!player)
        return;
    // Saved once per run of stop frames: a stop frame after another finds the player muted by the
    // first, and the clip that ends the run must get back the state from before the run.
    if (!stopFramePreMuteState)
        stopFramePreMuteState = playerView->playerState.isMuted;
    playerView->setMuted(true);
    // Read before the pause on the next line, so that the completion can resume a player that was
    // running.
    const bool wasPlaying = player->rate() > 0;
    playerView->setPlaying(false);
    QPointer<MainWindowController> weakSelf(this);
    player->seek(playbackSeconds(target), MediaTime::zero(), MediaTime::zero(), [weakSelf, wasPlaying](bool) {
        if (!weakSelf)
            return;
        if (weakSelf->m_controlPanel)
            weakSelf->m_controlPanel->clearBoundarySuppress();
        if (weakSelf->m_timeline)
            weakSelf->m_timeline->forceSynchronization();
        // Edit mode is asked when the seek completes, not when the item was chosen, so entering it
        // in between keeps the player paused.
        if (!weakSelf->m_footage->stackEditMode() && wasPlaying)
            if (VideoPlayerView* view = weakSelf->videoPlayerView())
                view->setPlaying(true);
    });
    // Runs after the still is up and the seek is issued; the captures report back through
    // callbacks.
    precacheAdjacentFrames(itemId);
}

// Takes the still and its drawings off the player without selecting a clip. It does not save the
// drawings, so a save that is wanted has to run before it, while currentStopFrameId is still set.
void MainWindowController::leaveStopFrameDisplay() {
    VideoPlayerView* player = videoPlayerView();
    if (!player)
        return;
    StopFrameImageOverlay* still = player->stopFrameOverlay();
    still->hide();
    still->setImage(QImage());
    AnnotationOverlayView* drawings = player->annotationOverlay();
    drawings->currentStopFrameId.reset();
    drawings->setStopFrameMode(false);
    drawings->updatePersistentVisibility();
    // The run of stop frames ends here: the sound comes back as it was before the run.
    if (stopFramePreMuteState) {
        player->setMuted(*stopFramePreMuteState);
        stopFramePreMuteState.reset();
    }
}

// Stores the overlay's drawings in the stack item of the current stop frame. With endingEdit an
// open text edit is committed; without it the editor's present state is copied to its layer and
// the edit stays open. During a presentation nothing is written.
void MainWindowController::saveCurrentStopFrameAnnotations(bool endingEdit) {
    if (m_presentation->isPresentationModeActive())
        return;
    VideoPlayerView* playerView = videoPlayerView();
    if (!playerView)
        return;
    AnnotationOverlayView* drawings = playerView->annotationOverlay();
    // The text has to reach its layer before the snapshot below, which reads the layers and not
    // the text editor.
    if (endingEdit) {
        drawings->commitTextEdit();
    } else if (drawings->inlineEditTextView() && drawings->editingTextLayer()) {
        drawings->applyEditorStateToTextLayer(*drawings->inlineEditTextView(), *drawings->editingTextLayer(),
                                              false);
    }
    if (!drawings->currentStopFrameId || !stackManager)
        return;
    const QUuid itemId = *drawings->currentStopFrameId;
    // The layers are recorded together with the overlay's size and the video's bounds at this
    // moment, so the save belongs before anything that changes the layout.
    stackManager->updateAnnotations(
        itemId, StopFrameAnnotations::snapshot(drawings->annotationLayers(itemId), drawings->size(),
                                               playerView->calculateScaledVideoBounds()));
}

// --- Delete and Paste on a stop frame -----------------------------------------------------------------

bool MainWindowController::deleteSelectedAnnotation() {
    // False tells the caller that no drawing was deleted here. Presentation mode refuses all three
    // of these edit commands.
    VideoPlayerView* playerView = videoPlayerView();
    if (isPresentationModeEnabled() || !playerView)
        return false;
    AnnotationOverlayView* drawings = playerView->annotationOverlay();
    if (!drawings->selectedAnnotationLayer())
        return false;
    if (drawings->selectedAnnotationIsTitle()) {
        // The title of a title card stands for the card: the card goes, never the title alone.
        if (!drawings->currentStopFrameId || !m_stack)
            return false;
        drawings->deselectAnnotation();
        // The card is made the stack's selection first, because the deletion on the next line
        // works on what is selected there.
        m_stack->selectClip(*drawings->currentStopFrameId, std::nullopt);
        return deleteSelectedStackClips();
    }
    return drawings->deleteSelectedAnnotation();
}

bool MainWindowController::deleteSelectedStopFrame() {
    VideoPlayerView* playerView = videoPlayerView();
    // A selected drawing takes precedence: this command steps back so that Delete does not remove
    // the whole stop frame under it.
    if (isPresentationModeEnabled() || m_videoInputContext != VideoInputContext::stack || !m_stack ||
        !stackManager || (playerView && playerView->annotationOverlay()->selectedAnnotationLayer()))
        return false;
    const QSet<QUuid> selected = m_stack->selectedItemIds();
    // One stop frame among the selected items is enough; ids the stack manager does not know are
    // passed over.
    const bool namesStopFrame = std::any_of(selected.begin(), selected.end(), [&](const QUuid& id) {
        const std::optional<StackItem> item = stackManager->item(id);
        return item && item->content.isStopFrame();
    });
    return namesStopFrame && deleteSelectedStackClips();
}

bool MainWindowController::pasteImageInStopFrame() {
    VideoPlayerView* playerView = videoPlayerView();
    if (isPresentationModeEnabled() || !playerView)
        return false;
    // The paste needs a stop frame's still that is both visible and filled, since the picture
    // becomes a drawing over it.
    const StopFrameImageOverlay* still = playerView->stopFrameOverlay();
    if (still->isHidden() || still->image().isNull())
        return false;
    return playerView->annotationOverlay()->handleImagePaste();
}

void MainWindowController::seekToFirstClipInRow(const QUuid& rowId) {
    if (!stackManager)
        return;
    const std::vector<StackRow>& rows = stackManager->stack().rows;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const StackRow& r) { return r.id == rowId; });
    // An unknown row and an empty row both end here, before front() is called, which needs at
    // least one item.
    if (row == rows.end() || row->items.empty())
        return;
    const StackItem& item = row->items.front();
    if (m_stack)
        m_stack->setNowPlaying(item.id);
    // The item goes through the same handlers as a selection in the stack. A clip gets its trim
    // start twice, as the start of its range and as the place to seek to.
    if (const StackStopFrame* stopFrame = item.content.asStopFrame())
        handleStopFrameSelected(item.id, stopFrame->imageFilename, stopFrame->videoURL,
                                stopFrame->captureTime, stopFrame->displayDuration);
    else if (const StackClip* clip = item.content.asClip())
        handleStackClipSelected(item.id, clip->trimStart, clip->trimEnd, clip->trimStart);
}
