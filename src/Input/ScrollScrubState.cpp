/*
 * Turns scroll and pan movement into whole scrub steps. scrollDelta() only picks the axis and its
 * movement; addScroll() and panChanged() accumulate through takeSteps(), each in its own total.
 * Leftovers carry over between events until a begin or end call clears them.
 */
#include "Input/ScrollScrubState.h"

#include <cmath>

void ScrollScrubState::beginScrollGesture() {
    m_latchedAxis.reset();
    m_accumulatedScroll = 0;
}

std::optional<double> ScrollScrubState::scrollDelta(const ScrollSample& sample, ScrubAxisMode mode) {
    const bool still = sample.dx == 0 && sample.dy == 0;
    Axis axis = Axis::horizontal;
    if (!sample.hasPhase) {
        // A mouse wheel: each event chooses for itself; nothing is latched.
        if (still) {
            return std::nullopt;
        }
        axis = std::abs(sample.dy) > std::abs(sample.dx) ? Axis::vertical : Axis::horizontal;
    } else if (m_latchedAxis) {
        axis = *m_latchedAxis;
    } else {
        if (still) {
            return std::nullopt;
        }
        // The first moving sample decides, ties going to horizontal. With dx 3 and dy -5 vertical
        // is latched, so under horizontalOnly the gesture yields nothing, even if it later turns
        // sideways.
        axis = std::abs(sample.dx) < std::abs(sample.dy) ? Axis::vertical : Axis::horizontal;
        m_latchedAxis = axis;
    }
    if (axis == Axis::vertical) {
        if (mode == ScrubAxisMode::horizontalOnly) {
            return std::nullopt;
        }
        return sample.dy;
    }
    return sample.dx;
}

std::optional<ScrubStep> ScrollScrubState::addScroll(double delta) {
    return takeSteps(m_accumulatedScroll, delta);
}

void ScrollScrubState::beginPan() {
    m_accumulatedPanDX = 0;
    m_lastPanX = 0;
}

std::optional<ScrubStep> ScrollScrubState::panChanged(double translationX) {
    // The translation is a running total: 10, then 25, gives deltas of 10 and 15.
    const double delta = translationX - m_lastPanX;
    m_lastPanX = translationX;
    return takeSteps(m_accumulatedPanDX, delta);
}

void ScrollScrubState::endPan() {
    m_accumulatedPanDX = 0;
    m_lastPanX = 0;
    m_accumulatedScroll = 0;
    m_latchedAxis.reset();
}

// A total of 2.5 thresholds gives two steps and leaves half of one. As the remainder stays under
// one threshold, a step needs a delta pointing the same way as the total, so the delta's sign
// gives the direction.
std::optional<ScrubStep> ScrollScrubState::takeSteps(double& accumulator, double delta) {
    accumulator += delta;
    const double whole = std::trunc(std::abs(accumulator) / kScrubThreshold);
    if (whole < 1) {
        return std::nullopt;
    }
    // Moving content towards positive deltas (a swipe right or a wheel turned away) steps back.
    const Direction direction = delta >= 0 ? Direction::backward : Direction::forward;
    if (accumulator >= 0) {
        accumulator -= whole * kScrubThreshold;
    } else {
        accumulator += whole * kScrubThreshold;
    }
    return ScrubStep{direction, static_cast<int>(whole)};
}
