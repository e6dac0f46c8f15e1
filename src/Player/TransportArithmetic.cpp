/*
 * Turns raw frame rates, scrub velocities and requested playback rates into bounded values. The
 * functions keep no state, and the frame helpers pass their rate through usableFrameRate first.
 */
#include "Player/TransportArithmetic.h"

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

namespace TransportArithmetic {

float usableFrameRate(float frameRate) {
    if (!std::isfinite(frameRate) || frameRate <= 0) {
        return kFallbackFrameRate;
    }
    return frameRate;
}

double frameSeconds(float frameRate) {
    return 1.0 / usableFrameRate(frameRate);
}

MediaTime rationalFrame(float frameRate) {
    // A positive rate below 1 truncates to 0, as 0.5 does, so the floor of 1 keeps the time scale
    // from being zero.
    const auto whole = static_cast<std::int32_t>(std::trunc(usableFrameRate(frameRate)));
    return MediaTime(1, std::max<std::int32_t>(whole, 1));
}

double stepVelocity(double velocity) {
    // NaN needs its own test: comparisons with it are false, so it would pass through std::min
    // unchanged.
    if (std::isnan(velocity) || velocity <= 0.5) {
        return 0.5;
    }
    return std::min(velocity, 16.0);
}

double playingVelocity(double velocity) {
    if (std::isnan(velocity)) {
        return 1.0;
    }
    if (velocity <= 0.5) {
        return 0.5;
    }
    return std::min(velocity, 4.0);
}

int stepCount(double velocity) {
    // 2.9 steps 2 frames; 0.5 truncates to 0 and is raised to 1.
    return std::max(1, static_cast<int>(std::trunc(stepVelocity(velocity))));
}

MediaTime tolerantSeekTolerance() {
    return MediaTime(60, 600);
}

float effectivePlaybackRate(float requested, bool itemHasFiniteLength) {
    const float rate = std::max(requested, 0.0f);
    if (!itemHasFiniteLength && rate != 1.0f) {
        return 1.0f;
    }
    return rate;
}

MediaTime fromSeconds(double seconds) {
    return MediaTime::fromSeconds(seconds, MediaTime::kDefaultTimeScale);
}

} // namespace TransportArithmetic
