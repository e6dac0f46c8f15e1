#pragma once

class MainWindowContext;

// The control bar's time display and playback range, for every part of the window that resets or
// refreshes them. Each asks the context again on every call. Main thread only.
namespace WindowControlBar {

// The time and the slider from the player's current time; nothing without a loaded player.
void refreshTime(const MainWindowContext& context);
// Zero time of zero length, and no playback range.
void resetTimeAndRange(const MainWindowContext& context);

} // namespace WindowControlBar
