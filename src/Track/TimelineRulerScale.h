#pragma once

#include <QString>

#include <vector>

// The ruler's and playhead's mapping of the visible part of the timeline onto the track, and the
// choice and labels of the ruler's hash marks. Value type, pure arithmetic.
struct TimelineRulerScale {
    double duration = 0;
    double zoomLevel = 1;
    double scrollOffset = 0; // fraction 0…1
    double columnWidth = 120;
    double trackWidth = 0;

    static constexpr double kOffscreen = -1000;

    double visibleDuration() const { return duration / zoomLevel; }
    double visibleStart() const;
    double visibleEnd() const;
    // The x of a time: the column width without a duration or track, off screen outside the window.
    double position(double seconds) const;
    // The time under an x, within 0…duration.
    double time(double x) const;

    struct Interval {
        double major = 60;
        double minor = 10;
        friend bool operator==(const Interval&, const Interval&) = default;
    };
    // The row of the interval table whose major marks lie nearest 60 pixels apart (45…80 preferred).
    Interval interval() const;
    // The label of a major mark, precise to the interval: "12s", "57.5s", "3.14s", and past the first
    // minute "1:05", "1:00.5", "1:02:03.25", so marks `interval` apart never share a label.
    static QString label(double seconds, double interval);
    // The stack ruler's label of a major mark, by the time alone: "1:02:03", "1:05", "12s", "2.5s",
    // "0.25s", "50ms" (digits truncated, never rounded).
    static QString timeLabel(double seconds);
    // The same, with the precision of `label` wherever marks `interval` apart would share a label.
    static QString timeLabel(double seconds, double interval);
    // Major and minor mark times of the visible window (no major mark at 0; no minor mark where a
    // major one stands, nor when marks would crowd).
    std::vector<double> majorMarks(const Interval& interval) const;
    std::vector<double> minorMarks(const Interval& interval) const;
};
