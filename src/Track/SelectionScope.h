#pragma once

#include <QUuid>

#include <vector>

// The stretches of the selected tags on the project's global timeline (seconds), merged where they
// overlap or touch, that playback is confined to. Kept in the order in which each stretch's earliest
// member came, not in time order. A scope that merges into one stretch, or none, is unrestricted.
// Immutable value, pure logic.
class SelectionScope {
public:
    struct Range {
        double start = 0;
        double end = 0; // a moment has end == start
        QUuid id;       // the member that came first in the caller's list

        friend bool operator==(const Range&, const Range&) = default;
    };

    SelectionScope() = default;
    explicit SelectionScope(const std::vector<Range>& ranges);

    static const SelectionScope& unrestricted();
    // Ranges already merged and in their final order (SelectionScopeTracker builds them); a single
    // range still gives the unrestricted scope.
    static SelectionScope fromMerged(std::vector<Range> ranges);

    const std::vector<Range>& ranges() const { return m_ranges; }

    // The stretch that holds `time` (start inclusive, end exclusive), else the first one starting
    // after it, else 0.
    qsizetype index(double time) const;
    // The global time reached by moving `delta` seconds through the stretches laid end to end,
    // wrapping around; from outside every stretch, the next stretch's start (forward) or the
    // previous stretch's end (backward).
    double advance(double time, double delta) const;

private:
    static std::vector<Range> merged(const std::vector<Range>& ranges);
    double global(double position) const;

    std::vector<Range> m_ranges;
};
