#pragma once

#include <cstdint>
#include <optional>

namespace Platform {

// A rational media time: value / timeScale seconds. Invalid times compare below every valid one;
// an indefinite time (live, unknown duration) is valid but has no value.
class MediaTime {
public:
    static constexpr std::int32_t kDefaultTimeScale = 600;

    constexpr MediaTime() = default;
    constexpr MediaTime(std::int64_t value, std::int32_t timeScale)
        : m_value(value)
        , m_timeScale(timeScale > 0 ? timeScale : kDefaultTimeScale)
        , m_flags(kValid) {}

    static constexpr MediaTime zero() { return MediaTime(0, kDefaultTimeScale); }
    static constexpr MediaTime invalid() { return MediaTime(); }
    static MediaTime indefinite();
    static MediaTime positiveInfinity();
    // Rounds `seconds` to the nearest tick of `timeScale`; non-finite seconds give invalid().
    static MediaTime fromSeconds(double seconds, std::int32_t timeScale = kDefaultTimeScale);

    constexpr bool isValid() const { return m_flags & kValid; }
    constexpr bool isIndefinite() const { return m_flags & kIndefinite; }
    constexpr bool isPositiveInfinity() const { return m_flags & kPositiveInfinity; }
    // Valid and neither indefinite nor infinite.
    constexpr bool isNumeric() const { return m_flags == kValid; }
    constexpr std::int64_t value() const { return m_value; }
    constexpr std::int32_t timeScale() const { return m_timeScale; }
    // NaN when not numeric.
    double seconds() const;
    // The same instant at another scale, rounded to nearest.
    MediaTime convertScale(std::int32_t timeScale) const;

    // Clamps into [start, end]; non-numeric times are returned unchanged.
    MediaTime clamped(MediaTime start, MediaTime end) const;

    friend MediaTime operator+(MediaTime a, MediaTime b);
    friend MediaTime operator-(MediaTime a, MediaTime b);
    friend bool operator==(MediaTime a, MediaTime b);
    friend bool operator<(MediaTime a, MediaTime b);
    friend bool operator!=(MediaTime a, MediaTime b) { return !(a == b); }
    friend bool operator>(MediaTime a, MediaTime b) { return b < a; }
    friend bool operator<=(MediaTime a, MediaTime b) { return !(b < a); }
    friend bool operator>=(MediaTime a, MediaTime b) { return !(a < b); }

private:
    enum : std::uint8_t { kValid = 1, kIndefinite = 2, kPositiveInfinity = 4 };
    std::int64_t m_value = 0;
    std::int32_t m_timeScale = kDefaultTimeScale;
    std::uint8_t m_flags = 0;
};

// A start and a duration.
struct MediaTimeRange {
    MediaTime start;
    MediaTime duration;
    MediaTime end() const { return start + duration; }
    bool contains(MediaTime time) const { return time >= start && time < end(); }
};

} // namespace Platform
