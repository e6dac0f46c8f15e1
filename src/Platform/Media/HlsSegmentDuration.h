#pragma once

#include <algorithm>
#include <cmath>
#include <optional>

namespace Platform::Media {

// How long an HLS playlist may say a segment lasts. A list states a target duration that no segment
// should exceed; encoders round and stretch a little, so a segment may run to twice the target and a
// second more, and never beyond ten minutes. A longer, negative or non-finite duration is a fault of
// the list: trusting it would move a timeline by nonsense (one "#EXTINF:1e308" once did). The same
// rule for every reader of a stream's lists.
namespace HlsSegmentDuration {

inline constexpr double kMaxSeconds = 600.0;

// A target duration worth using: finite, above 0, at most kMaxSeconds; nothing otherwise.
inline std::optional<double> plausibleTarget(double seconds) {
    if (!std::isfinite(seconds) || !(seconds > 0) || seconds > kMaxSeconds)
        return std::nullopt;
    return seconds;
}

inline double longestPlausible(std::optional<double> targetSeconds) {
    return targetSeconds ? std::min(kMaxSeconds, 2.0 * *targetSeconds + 1.0) : kMaxSeconds;
}

inline bool isPlausible(double seconds, std::optional<double> targetSeconds) {
    return std::isfinite(seconds) && seconds >= 0 && seconds <= longestPlausible(targetSeconds);
}

} // namespace HlsSegmentDuration

} // namespace Platform::Media
