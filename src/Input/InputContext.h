#pragma once

// The bottom pane that video-related keys and menu commands act on: the pane the player sits above.
enum class VideoInputContext { track, stack };

// Which of the timeline (`track`) and the stack pane the pointer was over last.
enum class TrackStackHover { track, stack };
