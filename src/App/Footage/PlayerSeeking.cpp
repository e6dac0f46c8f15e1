// Every committed seek of the window's player (see the header). Main thread only.
#include "App/Footage/PlayerSeeking.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "Platform/Media/Player.h"
#include "Player/LiveReadings.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"

#include <QPointer>

using Platform::MediaTime;

PlayerSeeking::PlayerSeeking(MainWindowContext& context)
    : m_context(context) {}

MediaTime PlayerSeeking::limitedToLiveEdge(MediaTime time) const {
    const std::optional<double> reading =
        recordingLiveEdgeProvider ? recordingLiveEdgeProvider() : std::nullopt;
    const double edge = reading ? LiveReadings::finiteOrZero(*reading) : 0.0;
    if (edge > 0 && edge < time.seconds())
        return MediaTime::fromSeconds(edge);
    return time;
}

void PlayerSeeking::showSeekTarget(MediaTime time) {
    if (CombinedControlBar* controls = m_context.controlPanel())
        controls->updateDisplayForSeekTarget(time);
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->updateCurrentTime(time);
}

void PlayerSeeking::showLiveSeekTarget(MediaTime time) {
    showSeekTarget(time);
    // A seek the timeline asked for (a click on the ruler or a row) holds back the time it is told
    // until the player has moved; a review seek may leave the player paused, so nothing would follow
    // and the ruler's time would stay at the live edge. It shows the target at once, as for any seek.
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->updateRulerTime(time);
}

void PlayerSeeking::seekVideoPlayer(MediaTime time) {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player || !player->player())
        return;
    if (player->isLiveMode()) {
        // The live edge takes a time close to it, or the player leaves the edge for a review position.
        if (player->consumeLiveMagnet(time, true)) {
            if (player->explicitScrubHold && !player->isPinnedToLiveEdge)
                showLiveSeekTarget(limitedToLiveEdge(time));
            return;
        }
        const MediaTime target = limitedToLiveEdge(time);
        if (player->unpinForDVR(target)) {
            showLiveSeekTarget(target);
            return;
        }
        if (player->isLiveMode() && !player->isPinnedToLiveEdge) {
            if (player->pendingReadySeek) {
                player->pendingReadySeek = target;
                showLiveSeekTarget(target);
                return;
            }
            if (!player->gateLiveDVRTarget(target)) {
                showLiveSeekTarget(target);
                return;
            }
        }
    }
    MediaTime seekTime = time;
    if (const std::optional<MediaTime> duration = player->duration();
        duration && duration->isNumeric() && duration->seconds() > 0 && *duration < time)
        seekTime = *duration;
    player->clearPendingScrubTarget();
    if (CombinedControlBar* controls = m_context.controlPanel())
        controls->updateDisplayForSeekTarget(seekTime);
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->updateRulerTime(seekTime);
    player->scrubSubstrateServe(seekTime);
    QPointer<PlayerSeeking> weakSelf(this);
    player->player()->seek(seekTime, MediaTime::zero(), MediaTime::zero(), [weakSelf](bool finished) {
        TimelinePane* timeline = weakSelf ? weakSelf->m_context.timelinePane() : nullptr;
        if (finished && timeline)
            timeline->forceSynchronization();
    });
}
