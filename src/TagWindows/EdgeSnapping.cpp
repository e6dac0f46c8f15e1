/*
 * Finds the place where a moved button comes to rest next to its neighbours, without lying on top
 * of another button. calculateSnappedPosition gathers the nearby buttons, has a position proposed
 * for each of their sides, scores these and tries them from the best down, shifting a blocked one
 * slightly. If none works out, it falls back to the frame's own place or a search for free space.
 * The obstacles, canvas, visible area and ignored ids are set at construction and the queries
 * change none of them, so calls do not depend on each other. Positions are top-left corners, with
 * y growing downwards.
 */
#include "TagWindows/EdgeSnapping.h"

#include <algorithm>
#include <cmath>

namespace {

// Together these let a blocked snap position shift by 2, 4 and so on up to 12 units in each
// direction.
constexpr double kSnapNudgeStep = 2;
constexpr int kSnapNudgeSteps = 6;

// At most one of the two differences per axis is positive, and the 0.0 takes over when the point
// lies within the span, so a point inside the rectangle has distance 0. For a rectangle from (0,
// 0) to (100, 40) and the point (103, 44), dx is 3, dy is 4 and the result is 5.
double distanceFromPointToRect(const QPointF& point, const QRectF& rect) {
    const double dx = std::max({rect.left() - point.x(), 0.0, point.x() - rect.right()});
    const double dy = std::max({rect.top() - point.y(), 0.0, point.y() - rect.bottom()});
    return std::hypot(dx, dy);
}

bool isSideBySideEdge(ButtonEdge edge) {
    return edge == ButtonEdge::left || edge == ButtonEdge::right;
}

// Besides keeping the gap, the position lines up the other axis: equal tops beside the target,
// equal left edges above or below it. With a target at (100, 50), 80 wide, and a moved button 60
// wide, right gives x = 180 + gap and left gives x = 40 - gap, both at y = 50.
QPointF proposedSnapPosition(ButtonEdge edge, const QRectF& target, const QSizeF& size) {
    const double gap = EdgeSnapper::kSnapGap;
    switch (edge) {
    case ButtonEdge::bottom:
        return {target.left(), target.bottom() + gap};
    case ButtonEdge::top:
        return {target.left(), target.top() - size.height() - gap};
    case ButtonEdge::right:
        return {target.right() + gap, target.top()};
    case ButtonEdge::left:
        break;
    }
    return {target.left() - size.width() - gap, target.top()};
}

} // namespace

EdgeSnapper::EdgeSnapper(const ButtonObstacles& obstacles, const QSizeF& canvas, const QRectF& visible,
                         QSet<QUuid> ignored)
    : m_obstacles(obstacles)
    , m_canvas(canvas)
    , m_visible(visible)
    , m_ignored(std::move(ignored)) {}

// Works on a copy, so the moved id does not stay in m_ignored for later calls. Without that id, a
// moved button that is among the obstacles would be blocked by its own old frame.
QSet<QUuid> EdgeSnapper::ignoredWith(const QUuid& movedId) const {
    QSet<QUuid> ignored = m_ignored;
    ignored.insert(movedId);
    return ignored;
}

bool EdgeSnapper::isAnyEdgeOrCornerWithinThreshold(const QRectF& d, const QRectF& t, double threshold) {
    if (d.intersects(t)) {
        return true;
    }
    const bool sideNear =
        std::fabs(d.left() - t.right()) <= threshold || std::fabs(d.right() - t.left()) <= threshold;
    const bool stackNear =
        std::fabs(d.top() - t.bottom()) <= threshold || std::fabs(d.bottom() - t.top()) <= threshold;
    // A negative overlap is a gap on that axis. Take a threshold of 10 and d spanning x 0 to 50, y
    // 0 to 20. A t at x 55 to 100 with the same y span is 5 away and shares 20, so it counts.
    // Moved down to y 15 to 35 it shares only 5 and does not: frames that merely meet near a
    // corner are not neighbours.
    const double overlapY = std::min(d.bottom(), t.bottom()) - std::max(d.top(), t.top());
    const double overlapX = std::min(d.right(), t.right()) - std::max(d.left(), t.left());
    return (sideNear && overlapY > threshold) || (stackNear && overlapX > threshold);
}

// The result keeps the order in which the obstacles are visited. That order matters later, since
// it decides between equal scores and sets which candidate handleSnapFailure tries first.
std::vector<PlacedButton> EdgeSnapper::findSnapCandidates(const QRectF& moved, const QUuid& movedId,
                                                          const QPointF& reference) const {
    std::vector<PlacedButton> candidates;
    const QRectF reach = moved.united(QRectF(reference, QSizeF(0, 0)));
    m_obstacles.forEachNear(reach, kCandidateThreshold, [&](size_t index) {
        const PlacedButton& button = m_obstacles.buttons()[index];
        if (button.id == movedId || m_ignored.contains(button.id)) {
            return true;
        }
        if (isAnyEdgeOrCornerWithinThreshold(moved, button.frame, kCandidateThreshold) ||
            distanceFromPointToRect(reference, button.frame) <= kCandidateThreshold) {
            candidates.push_back(button);
        }
        return true;
    });
    return candidates;
}

double EdgeSnapper::calculateSnapScore(double edgeProximity, double cursorProximity, bool isCornerAlignment,
                                       bool isHorizontalAlignment, const QRectF& d, const QRectF& t,
                                       ButtonEdge edge) {
    // Each distance earns points only up to its limit and never subtracts any: distances of 8 and
    // 30 give 92 + 20 = 112, while a cursor 70 away adds 0.
    double score = std::max(0.0, 100 - edgeProximity) + std::max(0.0, 50 - cursorProximity);
    const double hGap = std::min(std::fabs(d.left() - t.right()), std::fabs(d.right() - t.left()));
    const double vGap = std::min(std::fabs(d.top() - t.bottom()), std::fabs(d.bottom() - t.top()));
    const bool sideBySide = isSideBySideEdge(edge);
    // The bonus settles the axis only: left and right receive it alike, and equal gaps give it to
    // neither axis. At 200 it outweighs the 150 points that the two distances can bring together.
    if ((sideBySide && hGap < vGap) || (!sideBySide && vGap < hGap)) {
        score += 200; // the moved frame already lies on that side of the target
    }
    // For overlapping frames the shape of the moved button counts as well: one of 120 by 40 has an
    // aspect of 3 and favours the sides, a tall one favours above and below, and between 0.8 and
    // 1.2 nothing is added. The height test prevents a division by zero.
    if (d.intersects(t) && d.height() > 0) {
        const double aspect = d.width() / d.height();
        if ((sideBySide && aspect > 1.2) || (!sideBySide && aspect < 0.8)) {
            score += 200;
        }
    }
    if (isCornerAlignment) {
        score += 20;
    }
    if (isHorizontalAlignment) {
        score += 10;
    }
    return score;
}

std::optional<SnapTarget> EdgeSnapper::createSnapTarget(const PlacedButton& candidate, ButtonEdge edge,
                                                        const QPointF& position, const QPointF& reference,
                                                        bool isCorner, const QRectF& moved,
                                                        const QUuid& movedId) const {
    // Positions off the canvas or without reasonable space are dropped before any scoring. Those
    // that remain are still tested for overlap in testAndNudgeForOverlap.
    if (!ButtonPlacement::fitsCanvas(position, moved.size(), m_canvas)) {
        return std::nullopt;
    }
    if (!ButtonPlacement::hasReasonableSpaceForPlacement(m_obstacles, position, moved.size(), m_canvas,
                                                         ignoredWith(movedId))) {
        return std::nullopt;
    }
    const QRectF& t = candidate.frame;
    SnapTarget target;
    target.targetId = candidate.id;
    target.targetFrame = t;
    target.edge = edge;
    target.snapPosition = position;
    target.isCornerAlignment = isCorner;
    target.isHorizontalAlignment = isSideBySideEdge(edge);
    // cursorProximity is measured to the line of the edge along one axis, not to the frame: with a
    // right edge at 100 and a reference x of 130 it is 30, however far apart the two are
    // vertically.
    switch (edge) {
    case ButtonEdge::top:
        target.edgeProximity = std::fabs(position.y() + moved.height() - t.top());
        target.cursorProximity = std::fabs(reference.y() - t.top());
        break;
    case ButtonEdge::bottom:
        target.edgeProximity = std::fabs(position.y() - t.bottom());
        target.cursorProximity = std::fabs(reference.y() - t.bottom());
        break;
    case ButtonEdge::left:
        target.edgeProximity = std::fabs(position.x() + moved.width() - t.left());
        target.cursorProximity = std::fabs(reference.x() - t.left());
        break;
    case ButtonEdge::right:
        target.edgeProximity = std::fabs(position.x() - t.right());
        target.cursorProximity = std::fabs(reference.x() - t.right());
        break;
    }
    target.score = calculateSnapScore(target.edgeProximity, target.cursorProximity, isCorner,
                                      target.isHorizontalAlignment, moved, t, edge);
    return target;
}

std::vector<SnapTarget> EdgeSnapper::proposals(const QRectF& moved, const QUuid& movedId,
                                               const QPointF& reference) const {
    static constexpr ButtonEdge kEdgeOrder[] = {ButtonEdge::bottom, ButtonEdge::top, ButtonEdge::right,
                                                ButtonEdge::left};
    static constexpr ButtonEdge kCornerOrder[] = {ButtonEdge::right, ButtonEdge::left, ButtonEdge::top,
                                                  ButtonEdge::bottom};
    std::vector<SnapTarget> list;
    for (const PlacedButton& candidate : findSnapCandidates(moved, movedId, reference)) {
        // Pointers to the arrays let both orders share one loop. They must have the same length,
        // as it is part of the type the list deduces. Each candidate yields up to eight proposals,
        // and their order decides between equal scores.
        for (const auto& [order, isCorner] :
             {std::pair{&kEdgeOrder, false}, std::pair{&kCornerOrder, true}}) {
            for (const ButtonEdge edge : *order) {
                const QPointF position = proposedSnapPosition(edge, candidate.frame, moved.size());
                if (std::optional<SnapTarget> target =
                        createSnapTarget(candidate, edge, position, reference, isCorner, moved, movedId)) {
                    list.push_back(*target);
                }
            }
        }
    }
    return list;
}

std::optional<SnapTarget> EdgeSnapper::selectBestSnapOption(const std::vector<SnapTarget>& proposals) {
    if (proposals.empty()) {
        return std::nullopt;
    }
    std::vector<SnapTarget> sorted = proposals;
    // Equal scores are settled in steps: side by side first, then the plain edge before the
    // corner, then the smaller edgeProximity, and last the order of the list. Overlap is not
    // tested here.
    std::stable_sort(sorted.begin(), sorted.end(), [](const SnapTarget& a, const SnapTarget& b) {
        if (a.score != b.score) {
            return a.score > b.score;
        }
        if (a.isHorizontalAlignment != b.isHorizontalAlignment) {
            return a.isHorizontalAlignment;
        }
        if (a.isCornerAlignment != b.isCornerAlignment) {
            return !a.isCornerAlignment;
        }
        return a.edgeProximity < b.edgeProximity;
    });
    return sorted.front();
}

std::optional<QPointF> EdgeSnapper::testAndNudgeForOverlap(const SnapTarget& target, const QSizeF& size,
                                                           const QUuid& movedId) const {
    const QSet<QUuid> ignored = ignoredWith(movedId);
    const QPointF start = target.snapPosition;
    if (m_obstacles.isFree(QRectF(start, size), ignored)) {
        return start;
    }
    const bool stacked = !isSideBySideEdge(target.edge);
    // The shift runs along the shared edge, sideways for stacked buttons and up or down for
    // neighbours, so the gap to the target stays the same. One direction is used up before the
    // other starts: from x = 100 it tries 98 down to 88, then 102 up to 112.
    const QPointF directions[] = {stacked ? QPointF(-kSnapNudgeStep, 0) : QPointF(0, -kSnapNudgeStep),
                                  stacked ? QPointF(kSnapNudgeStep, 0) : QPointF(0, kSnapNudgeStep)};
    for (const QPointF& direction : directions) {
        for (int step = 1; step <= kSnapNudgeSteps; ++step) {
            const QPointF point = start + direction * step;
            // Further steps in this direction would only lead further out, so it is given up and
            // the other one is still tried.
            if (!ButtonPlacement::fitsCanvas(point, size, m_canvas)) {
                break;
            }
            if (m_obstacles.isFree(QRectF(point, size), ignored)) {
                return point;
            }
        }
    }
    return std::nullopt;
}

// Prefers the least change: the frame stays if it is free, then comes a search around it, and only
// then any available position.
QPointF EdgeSnapper::freeSpaceFallback(const QRectF& moved, const QUuid& movedId) const {
    const QSet<QUuid> ignored = ignoredWith(movedId);
    if (m_obstacles.isFree(moved, ignored)) {
        return moved.topLeft();
    }
    if (std::optional<QPointF> ring =
            ButtonPlacement::ringSearch(m_obstacles, moved.topLeft(), moved.size(), m_canvas, ignored)) {
        return *ring;
    }
    return ButtonPlacement::findAvailablePosition(m_obstacles, m_visible, m_canvas, m_ignored);
}

QPointF EdgeSnapper::handleSnapFailure(const QRectF& moved, const QUuid& movedId,
                                       const std::vector<PlacedButton>& candidates) const {
    const QSet<QUuid> ignored = ignoredWith(movedId);
    if (m_obstacles.isFree(moved, ignored)) {
        return moved.topLeft();
    }
    const QSizeF size = moved.size();
    for (const PlacedButton& candidate : candidates) {
        const QRectF& t = candidate.frame;
        // A plainer second attempt, in the order right, left, below, above. It does not ask for
        // reasonable space as createSnapTarget does, so a side refused there can still be taken
        // here if it is on the canvas and free.
        const QPointF sides[] = {{t.right() + kSnapGap, t.top()},
                                 {t.left() - size.width() - kSnapGap, t.top()},
                                 {t.left(), t.bottom() + kSnapGap},
                                 {t.left(), t.top() - size.height() - kSnapGap}};
        for (const QPointF& side : sides) {
            if (ButtonPlacement::fitsCanvas(side, size, m_canvas) &&
                m_obstacles.isFree(QRectF(side, size), ignored)) {
                return side;
            }
        }
    }
    if (std::optional<QPointF> ring =
            ButtonPlacement::ringSearch(m_obstacles, moved.topLeft(), size, m_canvas, ignored)) {
        return *ring;
    }
    return ButtonPlacement::findAvailablePosition(m_obstacles, m_visible, m_canvas, m_ignored);
}

QPointF EdgeSnapper::calculateSnappedPosition(const QRectF& moved, const QUuid& movedId,
                                              const QPointF& reference) const {
    const std::vector<PlacedButton> candidates = findSnapCandidates(moved, movedId, reference);
    if (candidates.empty()) {
        return freeSpaceFallback(moved, movedId);
    }
    std::vector<SnapTarget> list = proposals(moved, movedId, reference);
    // Differs from the case above: there are neighbours, but none of their sides passed the tests
    // in createSnapTarget.
    if (list.empty()) {
        return freeSpaceFallback(moved, movedId);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const SnapTarget& a, const SnapTarget& b) { return a.score > b.score; });
    // The best score does not win outright. If its position and all its shifts are blocked, the
    // next target is tried, so a lower score that fits is taken.
    for (const SnapTarget& target : list) {
        if (std::optional<QPointF> position = testAndNudgeForOverlap(target, moved.size(), movedId)) {
            return *position;
        }
    }
    return handleSnapFailure(moved, movedId, candidates);
}
