// Every committed seek of the window's player, and playing the first item of a stack row.
#include "App/MainWindowController.h"
#include "App/Stacks/StackPlayback.h"

#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"

#include <algorithm>

using Platform::MediaTime;

// Caps a time at the recording's live edge when the provider reports a positive one. With an edge
// of 12 s, a request for 15 s becomes 12 s and one for 9 s comes back unchanged; without a
// provider, or with an edge of zero, every time passes through.
MediaTime MainWindowController::limitedToLiveEdge(MediaTime time) const {
    const std::optional<double> edge = recordingLiveEdgeProvider ? recordingLiveEdgeProvider() : std::nullopt;
    if (edge && *edge > 0 && *edge < time.seconds())
        return MediaTime::fromSeconds(*edge);
    return time;
}

void MainWindowController::showSeekTarget(MediaTime time) {
    if (m_controlPanel)
        m_controlPanel->updateDisplayForSeekTarget(time);
    if (m_timeline)
        m_timeline->updateCurrentTime(time);
}

// In live mode the checks run in a fixed order, and each may end the call before the player itself
// is asked to seek. A time that gets past them is clamped to the duration and sought exactly.
void MainWindowController::seekVideoPlayer(MediaTime time) {
    VideoPlayerView* player = m_playerView;
    if (!player || !player->player())
        return;
    if (player->isLiveMode()) {
        // The live edge takes a time close to it, or the player leaves the edge for a review position.
        if (player->consumeLiveMagnet(time)) {
            // The magnet has taken the time, so no seek follows; the displays move only during an
            // explicit scrub hold away from the edge.
            if (player->explicitScrubHold && !player->isPinnedToLiveEdge)
                showSeekTarget(limitedToLiveEdge(time));
            return;
        }
        const MediaTime target = limitedToLiveEdge(time);
        if (player->unpinForDVR(target)) {
            showSeekTarget(target);
            return;
        }
        if (player->isLiveMode() && !player->isPinnedToLiveEdge) {
            // A seek is already waiting, so its target is replaced instead of starting a second
            // one: the latest request wins.
            if (player->pendingReadySeek) {
                player->pendingReadySeek = target;
                showSeekTarget(target);
                return;
            }
            if (!player->gateLiveDVRTarget(target)) {
                showSeekTarget(target);
                return;
            }
        }
    }
    MediaTime seekTime = time;
    // An unknown or zero duration does not limit the seek. With a duration of 120 s, a request for
    // 130 s goes to 120 s.
    if (const std::optional<MediaTime> duration = player->duration();
        duration && duration->isNumeric() && duration->seconds() > 0 && *duration < time)
        seekTime = *duration;
    player->clearPendingScrubTarget();
    if (m_controlPanel)
        m_controlPanel->updateDisplayForSeekTarget(seekTime);
    if (m_timeline)
        m_timeline->updateRulerTime(seekTime);
    player->scrubSubstrateServe(seekTime);
    QPointer<MainWindowController> weakSelf(this);
    // Zero tolerance on both sides asks for the exact time. An unfinished seek leaves the timeline
    // unsynchronized.
    player->player()->seek(seekTime, MediaTime::zero(), MediaTime::zero(), [weakSelf](bool finished) {
        if (finished && weakSelf && weakSelf->m_timeline)
            weakSelf->m_timeline->forceSynchronization();
    });
}

// An unknown or empty row changes nothing, not even the now-playing mark.
void MainWindowController::seekToFirstClipInRow(const QUuid& rowId) {
    if (!stackManager)
        return;
    const std::vector<StackRow>& rows = stackManager->stack().rows;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const StackRow& r) { return r.id == rowId; });
    if (row == rows.end() || row->items.empty())
        return;
    const StackItem& item = row->items.front();
    if (m_stack)
        m_stack->setNowPlaying(item.id);
    if (const StackStopFrame* stopFrame = item.content.asStopFrame())
        m_stackPlayback->handleStopFrameSelected(item.id, stopFrame->imageFilename, stopFrame->videoURL,
                                                 stopFrame->captureTime, stopFrame->displayDuration);
    else if (const StackClip* clip = item.content.asClip())
        m_stackPlayback->handleStackClipSelected(item.id, clip->trimStart, clip->trimEnd, clip->trimStart);
}
