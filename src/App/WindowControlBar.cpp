/*
 * Moves the window's control bar to the player's current time, or clears its time and playback
 * range.
 */
#include "App/WindowControlBar.h"

#include "App/MainWindowContext.h"
#include "Platform/Media/Player.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"

namespace WindowControlBar {

void refreshTime(const MainWindowContext& context) {
    CombinedControlBar* bar = context.controlPanel();
    const VideoPlayerView* player = context.videoPlayerView();
    // Without a current item the bar keeps what it shows; clearing it is left to
    // resetTimeAndRange.
    if (!bar || !player || !player->player() || !player->player()->currentItem())
        return;
    bar->periodicUpdate(player->player()->currentTime());
}

void resetTimeAndRange(const MainWindowContext& context) {
    CombinedControlBar* bar = context.controlPanel();
    if (!bar)
        return;
    bar->updateTimeDisplay(Platform::MediaTime::zero(), Platform::MediaTime::zero());
    bar->clearPlaybackRange();
}

} // namespace WindowControlBar
