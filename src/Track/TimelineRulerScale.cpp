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

QString TimelineRulerScale::label(double seconds, double interval) {
    const auto whole = static_cast<long long>(seconds);
    if (whole >= 3600) {
        return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    }
    if (whole >= 60) {
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    }
    const double fraction = seconds - double(whole);
    if (interval >= 1) {
        return QString::asprintf("%llds", whole);
    }
    if (interval >= 0.1) {
        return QString::asprintf("%lld.%ds", whole, int(fraction * 10));
    }
    if (interval >= 0.01) {
        return QString::asprintf("%lld.%02ds", whole, int(fraction * 100));
    }
    return QString::asprintf("%dms", int(seconds * 1000));
}

QString TimelineRulerScale::timeLabel(double seconds) {
    const auto whole = static_cast<long long>(seconds);
    const double fraction = seconds - double(whole);
    if (whole >= 3600) {
        return QString::asprintf("%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    }
    if (whole >= 60) {
        return QString::asprintf("%lld:%02lld", whole / 60, whole % 60);
    }
    if (seconds >= 10) {
        return QString::asprintf("%llds", whole);
    }
    if (seconds >= 1) {
        return QString::asprintf("%lld.%ds", whole, int(fraction * 10));
    }
    if (seconds >= 0.1) {
        return QString::asprintf("0.%02ds", int(fraction * 100));
    }
    return QString::asprintf("%dms", int(seconds * 1000));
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
