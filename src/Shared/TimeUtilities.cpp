#include "Shared/TimeUtilities.h"

#include <algorithm>
#include <cmath>

namespace TimeUtilities {

QString formatTimecode(const Platform::MediaTime& time) {
    const double seconds = time.seconds();
    if (!time.isNumeric() || !std::isfinite(seconds)) {
        return QStringLiteral("00:00");
    }
    // A time before zero (a seek target that overshot, an offset past the start) reads as the start
    // rather than as "00:-5".
    const auto whole = std::max<qint64>(0, static_cast<qint64>(std::trunc(seconds)));
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 secs = whole % 60;
    const auto two = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (whole < 3600) {
        return two(minutes) + QLatin1Char(':') + two(secs);
    }
    return two(hours) + QLatin1Char(':') + two(minutes) + QLatin1Char(':') + two(secs);
}

} // namespace TimeUtilities
