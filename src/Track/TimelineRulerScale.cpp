#include "Track/TimelineRulerScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {
constexpr std::array<TimelineRulerScale::Interval, 19> kRulerIntervals{{
    {0.01, 0.005}, {0.02, 0.01}, {0.05, 0.01}, {0.1, 0.02}, {0.2, 0.05}, {0.5, 0.1}, {1, 0.2},
    {2, 0.5},      {5, 1},       {10, 2},      {15, 5},     {30, 10},    {60, 15},   {120, 30},
    {300, 60},     {600, 120},   {900, 300},   {1800, 600}, {3600, 900},
}};
} // namespace

double TimelineRulerScale::visibleStart() const {
    return std::max(duration - visibleDuration(), 0.0) * std::clamp(scrollOffset, 0.0, 1.0);
}

double TimelineRulerScale::visibleEnd() const {
    return std::min(visibleStart() + visibleDuration(), duration);
}

double TimelineRulerScale::position(double seconds) const {
    if (duration <= 0 || trackWidth <= 0) {
        return columnWidth;
    }
    const double start = visibleStart();
    if (seconds < start || seconds > visibleEnd()) {
        return kOffscreen;
    }
    return columnWidth + (seconds - start) / visibleDuration() * trackWidth;
}

double TimelineRulerScale::time(double x) const {
    if (duration <= 0 || trackWidth <= 0) {
        return 0;
    }
    const double fraction = std::min(std::max(x - columnWidth, 0.0) / trackWidth, 1.0);
    return std::clamp(visibleStart() + fraction * visibleDuration(), 0.0, duration);
}

TimelineRulerScale::Interval TimelineRulerScale::interval() const {
    if (duration <= 0 || trackWidth <= 0) {
        return {60, 10};
    }
    const double visible = visibleDuration();
    std::optional<size_t> inBand;
    double bandDistance = 0;
    size_t nearest = 0;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < kRulerIntervals.size(); ++i) {
        const double spacing = trackWidth * kRulerIntervals[i].major / visible;
        if (spacing >= 45 && spacing <= 80) {
            const double distance = std::abs(spacing - 60);
            if (!inBand || distance < bandDistance) {
                inBand = i;
                bandDistance = distance;
            }
        }
        const double outside = spacing < 45 ? 45 - spacing : spacing - 80;
        if (outside < nearestDistance) {
            nearest = i;
            nearestDistance = outside;
        }
    }
    return kRulerIntervals[inBand.value_or(nearest)];
}

namespace {

// Whole units of 1/`perSecond` in `seconds`, cut toward zero. Mark times are multiples of an
// interval held in binary (2.3 s is 2.2999…), so a mark that lies on a unit gets a small allowance
// before the cut; without it 2.3 s would read as 2.2 s.
long long truncatedUnits(double seconds, long long perSecond) {
    return static_cast<long long>(std::floor(seconds * double(perSecond) + 1e-6));
}

// Digits after the second that tell marks `interval` apart: 0 from a second, 1 from a tenth, 2 from
// a hundredth, else 3.
int decimalsFor(double interval) {
    constexpr double kSlack = 1e-9;
    if (interval >= 1 - kSlack) {
        return 0;
    }
    if (interval >= 0.1 - kSlack) {
        return 1;
    }
    return interval >= 0.01 - kSlack ? 2 : 3;
}

long long unitsPerSecond(int decimals) {
    long long units = 1;
    for (int i = 0; i < decimals; ++i) {
        units *= 10;
    }
    return units;
}

// "m:ss" or "h:mm:ss", with `decimals` digits of the second after a point when there are any.
QString clockText(long long units, int decimals) {
    const long long perSecond = unitsPerSecond(decimals);
    const long long whole = units / perSecond;
    QString text = whole >= 3600
                       ? QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60)
                       : QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    if (decimals > 0) {
        text += QString::asprintf(".%0*lld", decimals, units % perSecond);
    }
    return text;
}

} // namespace

QString TimelineRulerScale::label(double seconds, double interval) {
    // The precision follows the interval everywhere, so neighbouring marks never share a label:
    // past the first minute a half-second interval reads 1:00.0, 1:00.5, 1:01.0.
    const int decimals = decimalsFor(interval);
    const long long perSecond = unitsPerSecond(decimals);
    const long long units = truncatedUnits(seconds, perSecond);
    const long long whole = units / perSecond;
    if (whole >= 60) {
        return clockText(units, decimals);
    }
    switch (decimals) {
    case 0:
        return QString::asprintf("%llds", whole);
    case 1:
        return QString::asprintf("%lld.%llds", whole, units % perSecond);
    case 2:
        return QString::asprintf("%lld.%02llds", whole, units % perSecond);
    default:
        return QString::asprintf("%lldms", units);
    }
}

QString TimelineRulerScale::timeLabel(double seconds) {
    const long long whole = truncatedUnits(seconds, 1);
    if (whole >= 3600) {
        return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    }
    if (whole >= 60) {
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    }
    if (whole >= 10) {
        return QString::asprintf("%llds", whole);
    }
    if (whole >= 1) {
        return QString::asprintf("%lld.%llds", whole, truncatedUnits(seconds, 10) % 10);
    }
    const long long hundredths = truncatedUnits(seconds, 100);
    if (hundredths >= 10) {
        return QString::asprintf("0.%02llds", hundredths);
    }
    return QString::asprintf("%lldms", truncatedUnits(seconds, 1000));
}

QString TimelineRulerScale::timeLabel(double seconds, double interval) {
    // The label by time alone resolves whole seconds from 10 s on, tenths from 1 s, hundredths
    // below; marks closer than that would repeat a label, so they take the interval's precision.
    const long long whole = truncatedUnits(seconds, 1);
    const double resolution = whole >= 10                          ? 1
                              : whole >= 1                         ? 0.1
                              : truncatedUnits(seconds, 100) >= 10 ? 0.01
                                                                   : 0.001;
    return interval + 1e-9 < resolution ? label(seconds, interval) : timeLabel(seconds);
}

std::vector<double> TimelineRulerScale::majorMarks(const Interval& interval) const {
    std::vector<double> marks;
    if (duration <= 0 || trackWidth <= 0) {
        return marks;
    }
    const double end = visibleEnd();
    for (double t = std::floor(visibleStart() / interval.major) * interval.major; t <= end;
         t += interval.major) {
        if (t > 0.001) {
            marks.push_back(std::round(t * 600) / 600);
        }
    }
    return marks;
}

std::vector<double> TimelineRulerScale::minorMarks(const Interval& interval) const {
    std::vector<double> marks;
    const double visible = visibleDuration();
    if (duration <= 0 || trackWidth <= 0 || trackWidth * interval.minor / visible < 10 ||
        trackWidth * interval.major / visible < 40) {
        return marks;
    }
    const double start = visibleStart();
    for (double t = std::ceil(start / interval.minor) * interval.minor; t <= start + visible;
         t += interval.minor) {
        if (std::abs(std::fmod(t, interval.major)) < 0.001) {
            continue;
        }
        marks.push_back(std::round(t * 600) / 600);
    }
    return marks;
}
