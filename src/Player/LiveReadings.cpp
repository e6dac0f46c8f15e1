/*
 * Replaces missing or non-finite readings by 0, and refuses a non-finite seek target, before
 * comparing or subtracting.
 */
#include "Player/LiveReadings.h"

#include <algorithm>
#include <cmath>

namespace LiveReadings {

double finiteOrZero(double seconds) {
    return std::isfinite(seconds) ? seconds : 0.0;
}

double read(const std::function<double()>& provider) {
    return provider ? finiteOrZero(provider()) : 0.0;
}

bool hitsMagnet(double targetSeconds, double edgeSeconds) {
    // With the edge at 60, a target of 58 returns to live and 57.9 does not.
    return std::isfinite(targetSeconds) && targetSeconds >= edgeSeconds - kMagnetSeconds;
}

double pinnedTagSeconds(double edgeSeconds, double previewDelaySeconds) {
    return std::max(0.0, finiteOrZero(edgeSeconds) - finiteOrZero(previewDelaySeconds));
}

} // namespace LiveReadings
