#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Where a tag's box lies on its row, and which box a point on the row hits. Boxes are 20 pixels high,
// centred in the 24-pixel row; a moment is 8 pixels wide, a stretch never narrower than 4. Pure logic.
// The edge of a box being trimmed.
enum class TrackTrimEdge { start, end };

namespace TrackBoxLayout {

inline constexpr double kBoxHeight = 20;
inline constexpr double kMomentWidth = 8;
inline constexpr double kMinimumSpanWidth = 4;
inline constexpr double kNearZone = 7;     // a click this close beside a box still takes it
inline constexpr double kTrimEdgeZone = 8; // width of the trim zone at each end of a box

struct Span {
    double x = 0;
    double width = 0;

    double right() const { return x + width; }
    double centre() const { return x + width / 2; }
    friend bool operator==(const Span&, const Span&) = default;
};

// The start in seconds as the row places it: on the 1/600 s grid of media times.
double snappedSeconds(double seconds);
// The box of a tag starting at `globalStart` on a `timelineSeconds` timeline drawn `rowWidth` wide.
Span span(double globalStart, std::optional<double> duration, double timelineSeconds, double rowWidth);
// The top of every box in a row of `rowHeight`.
double boxTop(double rowHeight);

// The edge of a box `boxWidth` wide that an x inside it trims; none for a moment. On a box narrower
// than two zones the zones meet in the middle, where `start` wins.
std::optional<TrackTrimEdge> trimEdge(double x, double boxWidth, bool hasDuration);

} // namespace TrackBoxLayout

// The boxes of one row in row order (their x never decreases, since a row keeps its tags sorted by
// start), indexed for hit tests that cost a binary search plus the boxes that reach the point.
class TrackRowHitIndex {
public:
    void rebuild(std::vector<TrackBoxLayout::Span> spans);
    const std::vector<TrackBoxLayout::Span>& spans() const { return m_spans; }

    // The last box whose frame holds (x, y) — y measured from the row's top; where boxes overlap,
    // the later one wins.
    std::optional<size_t> exact(double x, double y, double rowHeight) const;
    // Of the boxes within 7 pixels left or right of x, the one whose centre is nearest; the earlier
    // box wins a tie.
    std::optional<size_t> nearest(double x) const;
    // exact, else nearest.
    std::optional<size_t> hit(double x, double y, double rowHeight) const;

private:
    // Index one past the last box whose left edge (less `slack`) is at or before x.
    size_t upperBound(double x, double slack) const;

    std::vector<TrackBoxLayout::Span> m_spans;
    std::vector<double> m_maxRight; // the furthest right edge among boxes 0…i
};
