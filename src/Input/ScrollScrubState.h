#pragma once

#include "Player/ScrubSettings.h"
#include "Player/VideoControlActions.h"

#include <optional>

// One scroll event as the scrubbing reads it: precise deltas in points, whether it carries a phase
// (a trackpad gesture or its momentum; a classic mouse wheel has none) and whether it begins a
// gesture.
struct ScrollSample {
    double dx = 0;
    double dy = 0;
    bool hasPhase = false;
    bool began = false;
};

// A whole number of frames to step, already batched into one velocity.
struct ScrubStep {
    Direction direction = Direction::forward;
    int frames = 0;
};

// The arithmetic of scroll and pan scrubbing for one window: the axis latched for the current
// gesture and the movement not yet turned into frame steps. Every 2 points of movement is one frame;
// the remainder carries over. Main thread.
class ScrollScrubState {
public:
    static constexpr double kScrubThreshold = 2.0; // points per frame step

    enum class Axis { horizontal, vertical };

    // Forget the latched axis and the scroll remainder (a gesture begins).
    void beginScrollGesture();
    // The delta this sample scrubs by, or nothing when it does not scrub: no movement, or vertical
    // movement while only horizontal swipes scrub. Latches the axis for phased events.
    std::optional<double> scrollDelta(const ScrollSample& sample, ScrubAxisMode mode);
    // Adds a scroll delta; the step to make, if a whole frame has built up.
    std::optional<ScrubStep> addScroll(double delta);

    // Pan gestures: horizontal translation since the pan began.
    void beginPan();
    std::optional<ScrubStep> panChanged(double translationX);
    // Ends a pan and forgets every remainder and the latched axis.
    void endPan();

    std::optional<Axis> latchedAxis() const { return m_latchedAxis; }
    double accumulatedScroll() const { return m_accumulatedScroll; }
    double accumulatedPanDX() const { return m_accumulatedPanDX; }

private:
    static std::optional<ScrubStep> takeSteps(double& accumulator, double delta);

    std::optional<Axis> m_latchedAxis;
    double m_accumulatedScroll = 0;
    double m_accumulatedPanDX = 0;
    double m_lastPanX = 0;
};
