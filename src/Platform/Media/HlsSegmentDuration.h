#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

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

// A live list's typical segment: the lower middle of the durations it gives above 0; none when it
// gives none.
inline std::optional<double> typicalOf(std::vector<double> seconds) {
    seconds.erase(std::remove_if(seconds.begin(), seconds.end(),
                                 [](double value) { return !std::isfinite(value) || !(value > 0); }),
                  seconds.end());
    if (seconds.empty())
        return std::nullopt;
    const auto middle = seconds.begin() + static_cast<std::ptrdiff_t>((seconds.size() - 1) / 2);
    std::nth_element(seconds.begin(), middle, seconds.end());
    return *middle;
}

// A list's durations (each already plausible for its target) held to what the list itself can mean:
// a segment listed far longer than the list's typical one (as a segment's span may not be, beside
// its listed duration) and longer than the target is a fault of the list, and lasts as long as a
// typical one. Readers that trust it wait that long for the next list, and place the stream's end
// that far ahead of its pictures.
inline void holdToList(std::vector<double>& seconds, std::optional<double> targetSeconds) {
    const std::optional<double> typical = typicalOf(seconds);
    if (!typical)
        return;
    for (double& value : seconds) {
        if (value > longestPlausible(*typical) && (!targetSeconds || value > *targetSeconds))
            value = *typical;
    }
}

// The target a list states, held likewise: one far beyond the longest segment it lists (durations
// held as above) is that segment's length, in whole seconds. A reader that finds no new segment
// waits half a target before it reads the list again. None without a target.
inline std::optional<double> heldTarget(std::optional<double> targetSeconds,
                                        const std::vector<double>& held) {
    if (!targetSeconds || held.empty())
        return targetSeconds;
    const double longest = *std::max_element(held.begin(), held.end());
    if (!(longest > 0) || *targetSeconds <= longestPlausible(longest))
        return targetSeconds;
    return std::max(1.0, std::ceil(longest));
}

} // namespace HlsSegmentDuration

} // namespace Platform::Media
