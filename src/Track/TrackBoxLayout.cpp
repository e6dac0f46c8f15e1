/*
 * Turns tag times into boxes on a row and finds the box under a point. span computes one box from
 * the timeline's length and the row's width. rebuild stores a row's boxes, after which hit tries
 * exact and then nearest; both walk backwards from upperBound and use m_maxRight to stop early.
 */
#include "Track/TrackBoxLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TrackBoxLayout {

double snappedSeconds(double seconds) {
    return std::round(seconds * 600) / 600;
}

// On a 120 s timeline drawn 1200 pixels wide, a start of 30 s gives x 300, and a duration of 0.2 s
// gives 2 pixels, widened to 4. A drawn box can therefore reach past its tag's real end.
Span span(double globalStart, std::optional<double> duration, double timelineSeconds, double rowWidth) {
    const double width = std::max(0.0, rowWidth);
    if (timelineSeconds <= 0) {
        return {0, kMomentWidth};
    }
    const double x = globalStart / timelineSeconds * width;
    if (!duration || *duration <= 0) {
        return {x, kMomentWidth};
    }
    return {x, std::max(*duration / timelineSeconds * width, kMinimumSpanWidth)};
}

double boxTop(double rowHeight) {
    return (rowHeight - kBoxHeight) / 2;
}

std::optional<TrackTrimEdge> trimEdge(double x, double boxWidth, bool hasDuration) {
    if (!hasDuration) {
        return std::nullopt;
    }
    const double zone = std::min(kTrimEdgeZone, boxWidth / 2);
    if (x <= zone) {
        return TrackTrimEdge::start;
    }
    if (x >= boxWidth - zone) {
        return TrackTrimEdge::end;
    }
    return std::nullopt;
}

} // namespace TrackBoxLayout

using TrackBoxLayout::Span;

void TrackRowHitIndex::rebuild(std::vector<Span> spans) {
    m_spans = std::move(spans);
    m_maxRight.resize(m_spans.size());
    // A long early box can outreach later ones: right edges 50, 20, 30 are kept as 50, 50, 50. The
    // searches may stop only where no earlier box can still reach x.
    double furthest = -std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < m_spans.size(); ++i) {
        furthest = std::max(furthest, m_spans[i].right());
        m_maxRight[i] = furthest;
    }
}

size_t TrackRowHitIndex::upperBound(double x, double slack) const {
    const auto it =
        std::upper_bound(m_spans.begin(), m_spans.end(), x,
                         [slack](double value, const Span& span) { return value < span.x - slack; });
    return static_cast<size_t>(it - m_spans.begin());
}

std::optional<size_t> TrackRowHitIndex::exact(double x, double y, double rowHeight) const {
    const double top = TrackBoxLayout::boxTop(rowHeight);
    if (y < top || y >= top + TrackBoxLayout::kBoxHeight) {
        return std::nullopt;
    }
    for (size_t i = upperBound(x, 0); i-- > 0;) {
        if (m_maxRight[i] <= x) {
            break; // no box at or before i reaches x
        }
        // The right edge is excluded, so where two boxes touch, the point goes to the later one.
        if (x >= m_spans[i].x && x < m_spans[i].right()) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> TrackRowHitIndex::nearest(double x) const {
    using TrackBoxLayout::kNearZone;
    std::optional<size_t> best;
    double bestDistance = 0;
    for (size_t i = upperBound(x, kNearZone); i-- > 0;) {
        if (m_maxRight[i] + kNearZone < x) {
            break;
        }
        const Span& span = m_spans[i];
        if (x < span.x - kNearZone || x > span.right() + kNearZone) {
            continue;
        }
        // The distance runs to the centre, not the edge: at x 102 a box 0…100 is 52 away and a box
        // 104…112 only 6, so the second wins.
        const double distance = std::abs(span.centre() - x);
        // Walking backwards, an equal distance hands the box to the earlier one.
        if (!best || distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

std::optional<size_t> TrackRowHitIndex::hit(double x, double y, double rowHeight) const {
    if (const auto box = exact(x, y, rowHeight)) {
        return box;
    }
    return nearest(x);
}
