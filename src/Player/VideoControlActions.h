#pragma once

// The direction of a step, a seek or a frame button.
enum class Direction { forward = 0, backward = 1 };

// The five player commands that keyboard and trackpad input drive. Main thread.
class VideoControlActions {
public:
    virtual ~VideoControlActions() = default;
    virtual void togglePlayPause() = 0;
    virtual void nextFrame() = 0;
    virtual void previousFrame() = 0;
    virtual void seek(Direction direction, double seconds) = 0;
    virtual void scrub(Direction direction, double velocity) = 0;
};
