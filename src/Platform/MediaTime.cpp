/*
 * Does exact arithmetic and comparison on rational times whose scales may differ. Sums bring both
 * values to one shared scale and round only when that scale can't hold them exactly; comparisons
 * cross-multiply in 128 bits and never round. Non-numeric kinds live in the flags alone, so the
 * operators settle those before they read a value or scale. The cross-multiplied ordering relies
 * on scales being positive, which the constructor ensures.
 */
#include "Platform/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace Platform {
namespace {
using Wide = __int128;

// Compared with the tick count, not the seconds: just under 2^63 (about 9.22e18), so
// std::llround's result fits 64 bits.
constexpr double kLargestExactSeconds = 9.0e18;

// The scale two times are combined at: their least common multiple when it fits, else the finer.
std::int32_t commonScale(std::int32_t a, std::int32_t b) {
    if (a == b)
        return a;
    const std::int64_t lcm = std::lcm(static_cast<std::int64_t>(a), static_cast<std::int64_t>(b));
    // When the multiple is too large for 32 bits, the time at the coarser scale gets rounded in
    // the sum.
    if (lcm <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(lcm);
    return std::max(a, b);
}

// Rounds value * toScale / fromScale to the nearest integer, halves away from zero.
std::int64_t rescale(std::int64_t value, std::int32_t fromScale, std::int32_t toScale) {
    if (fromScale == toScale)
        return value;
    const Wide numerator = static_cast<Wide>(value) * toScale;
    const Wide half = fromScale / 2;
    // Division truncates toward zero, so the half must carry the numerator's sign: -1 from scale
    // 600 to 300 is (-300 - 300) / 600 = -1.
    const Wide rounded = numerator >= 0 ? (numerator + half) / fromScale : (numerator - half) / fromScale;
    // Saturates instead of wrapping when the finer scale needs more than 64 bits.
    if (rounded > std::numeric_limits<std::int64_t>::max())
        return std::numeric_limits<std::int64_t>::max();
    if (rounded < std::numeric_limits<std::int64_t>::min())
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

// Orders the non-numeric kinds: numeric < +infinity < indefinite.
int rank(const MediaTime& time) {
    if (time.isIndefinite())
        return 2;
    if (time.isPositiveInfinity())
        return 1;
    return 0;
}
} // namespace

MediaTime MediaTime::indefinite() {
    MediaTime time(0, kDefaultTimeScale);
    time.m_flags = kValid | kIndefinite;
    return time;
}

MediaTime MediaTime::positiveInfinity() {
    MediaTime time(0, kDefaultTimeScale);
    time.m_flags = kValid | kPositiveInfinity;
    return time;
}

MediaTime MediaTime::fromSeconds(double seconds, std::int32_t timeScale) {
    if (timeScale <= 0)
        timeScale = kDefaultTimeScale;
    const double ticks = seconds * timeScale;
    if (!std::isfinite(ticks) || std::fabs(ticks) > kLargestExactSeconds)
        return invalid();
    return MediaTime(std::llround(ticks), timeScale);
}

double MediaTime::seconds() const {
    if (!isNumeric())
        return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(m_value) / m_timeScale;
}

MediaTime MediaTime::convertScale(std::int32_t timeScale) const {
    if (!isNumeric() || timeScale <= 0)
        return *this;
    // Can lose precision for good: 1001/30000 becomes 20/600, and converting back gives
    // 1000/30000.
    return MediaTime(rescale(m_value, m_timeScale, timeScale), timeScale);
}

MediaTime MediaTime::clamped(MediaTime start, MediaTime end) const {
    if (!isNumeric())
        return *this;
    // A non-numeric bound leaves its side open.
    if (start.isNumeric() && *this < start)
        return start;
    if (end.isNumeric() && end < *this)
        return end;
    return *this;
}

MediaTime operator+(MediaTime a, MediaTime b) {
    // The order of these checks sets precedence: invalid wins over indefinite, indefinite over
    // infinity.
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    if (a.isIndefinite() || b.isIndefinite())
        return MediaTime::indefinite();
    if (a.isPositiveInfinity() || b.isPositiveInfinity())
        return MediaTime::positiveInfinity();
    // For example, 1/30 + 1/600 meet at scale 600 as 20 + 1, giving 21/600.
    const std::int32_t scale = commonScale(a.m_timeScale, b.m_timeScale);
    const Wide sum = static_cast<Wide>(rescale(a.m_value, a.m_timeScale, scale)) +
                     rescale(b.m_value, b.m_timeScale, scale);
    if (sum > std::numeric_limits<std::int64_t>::max() || sum < std::numeric_limits<std::int64_t>::min())
        return MediaTime::invalid();
    return MediaTime(static_cast<std::int64_t>(sum), scale);
}

MediaTime operator-(MediaTime a, MediaTime b) {
    if (!a.isValid() || !b.isNumeric())
        return MediaTime::invalid(); // nothing sensible is left after taking away an unbounded time
    if (!a.isNumeric())
        return a;
    return a + MediaTime(-b.m_value, b.m_timeScale);
}

bool operator==(MediaTime a, MediaTime b) {
    if (a.m_flags != b.m_flags)
        return false;
    // With equal flags, two invalid, two indefinite or two infinite times are equal.
    if (!a.isNumeric())
        return true;
    return static_cast<Wide>(a.m_value) * b.m_timeScale == static_cast<Wide>(b.m_value) * a.m_timeScale;
}

bool operator<(MediaTime a, MediaTime b) {
    if (!a.isValid() || !b.isValid())
        return !a.isValid() && b.isValid();
    const int rankA = rank(a);
    const int rankB = rank(b);
    // Equal nonzero ranks give false, so two indefinite times are not ordered, in line with
    // operator==.
    if (rankA != rankB || rankA != 0)
        return rankA < rankB;
    return static_cast<Wide>(a.m_value) * b.m_timeScale < static_cast<Wide>(b.m_value) * a.m_timeScale;
}

} // namespace Platform
