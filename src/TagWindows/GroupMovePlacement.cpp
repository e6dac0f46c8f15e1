/*
 * Fits a dragged group of buttons into the canvas and clear of each other and of the remaining
 * buttons. `resolveGroupCollisions` drives the rest: it clamps the group, spreads members that
 * collide, clamps again, and then moves the whole group off other buttons, first by one computed
 * shift and failing that by a ring search. Apart from the spreading step, moves go through
 * `translateGroup`, so the members keep their layout. Functions take positions and return new
 * ones; the object's own state is just the obstacles, the canvas size and the member sizes.
 */
#include "TagWindows/GroupMovePlacement.h"

#include <algorithm>
#include <cmath>

namespace {

// Rings are tried at radii 2, 4, 6 and so on up to and including 100, so at most 50 rings.
constexpr double kGroupRingRadiusStep = 2;
constexpr double kGroupRingRadiusLimit = 100;

} // namespace

// `others` is held by reference, so the obstacles must outlive this object, while the canvas size
// and member sizes are kept as own copies.
GroupMovePlacement::GroupMovePlacement(const ButtonObstacles& others, const QSizeF& canvas,
                                       QHash<QUuid, QSizeF> memberSizes)
    : m_others(others)
    , m_canvas(canvas)
    , m_memberSizes(std::move(memberSizes)) {}

QSizeF GroupMovePlacement::memberSize(const QUuid& id) const {
    return m_memberSizes.value(id, kFallbackSize);
}

QRectF GroupMovePlacement::memberRect(const std::pair<QUuid, QPointF>& member) const {
    return {member.second, memberSize(member.first)};
}

// Measures each axis separately, where spans that touch or overlap count as 0. With 3 points
// between them across and 4 down, the result is the corner distance 5. Overlapping rectangles also
// give 0, so 0 alone does not tell touching from overlapping.
double GroupMovePlacement::gap(const QRectF& a, const QRectF& b) {
    const auto axisGap = [](double aMin, double aMax, double bMin, double bMax) {
        if (aMax <= bMin) {
            return bMin - aMax;
        }
        if (bMax <= aMin) {
            return aMin - bMax;
        }
        return 0.0;
    };
    const double gx = axisGap(a.left(), a.right(), b.left(), b.right());
    const double gy = axisGap(a.top(), a.bottom(), b.top(), b.bottom());
    if (gx == 0 && gy == 0) {
        return 0;
    }
    if (gx == 0) {
        return gy;
    }
    if (gy == 0) {
        return gx;
    }
    return std::hypot(gx, gy);
}

// The comparison is strict: buttons exactly 2 points apart do not collide, while buttons that
// merely touch do, through their gap of 0.
bool GroupMovePlacement::collide(const QRectF& a, const QRectF& b) {
    return a.intersects(b) || gap(a, b) < kMinimumSpacing;
}

QRectF GroupMovePlacement::calculateGroupBounds(const Positions& positions) const {
    if (positions.empty()) {
        return {};
    }
    // Starts from a real member, because starting from an empty rectangle would pull the point (0,
    // 0) into the bounds.
    QRectF bounds = memberRect(positions.front());
    for (const auto& member : positions) {
        const QRectF rect = memberRect(member);
        // QRectF's edge setters move one edge and leave the opposite one in place, so the four
        // updates do not disturb each other.
        bounds.setLeft(std::min(bounds.left(), rect.left()));
        bounds.setTop(std::min(bounds.top(), rect.top()));
        bounds.setRight(std::max(bounds.right(), rect.right()));
        bounds.setBottom(std::max(bounds.bottom(), rect.bottom()));
    }
    return bounds;
}

// The mean of the top-left corners, not of the centres: member sizes play no part in it.
QPointF GroupMovePlacement::calculateGroupCentroid(const Positions& positions) {
    if (positions.empty()) {
        return {};
    }
    QPointF sum;
    for (const auto& member : positions) {
        sum += member.second;
    }
    return sum / double(positions.size());
}

// Adds the one offset `to - from` to each member, so distances inside the group stay as they were.
// `from` need not be a member's position.
GroupMovePlacement::Positions GroupMovePlacement::translateGroup(const Positions& positions,
                                                                 const QPointF& to, const QPointF& from) {
    const QPointF offset = to - from;
    Positions moved = positions;
    for (auto& member : moved) {
        member.second += offset;
    }
    return moved;
}

// A group larger than the canvas ends against its left (top) edge, reaching past the other one.
GroupMovePlacement::Positions GroupMovePlacement::enforceGroupCanvasBounds(const Positions& positions) const {
    const QRectF group = calculateGroupBounds(positions);
    const auto shift = [](double low, double high, double extent) {
        // The far edge is handled first and the near edge has the last word. On an extent of 500,
        // a span of 450 to 520 gets -20. A span of 30 to 630 first gets -130, which would put its
        // start at -100, so it gets -30 and starts at 0.
        double delta = high > extent ? extent - high : 0.0;
        if (low + delta < 0) {
            delta = -low;
        }
        return delta;
    };
    const double dx = shift(group.left(), group.right(), m_canvas.width());
    const double dy = shift(group.top(), group.bottom(), m_canvas.height());
    if (dx == 0 && dy == 0) {
        return positions;
    }
    return translateGroup(positions, QPointF(dx, dy), QPointF(0, 0));
}

// Tests members one by one instead of the group's bounds; an empty group passes.
bool GroupMovePlacement::isGroupWithinCanvasBounds(const Positions& positions) const {
    return std::all_of(positions.begin(), positions.end(), [this](const auto& member) {
        return ButtonPlacement::fitsCanvas(member.second, memberSize(member.first), m_canvas);
    });
}

bool GroupMovePlacement::checkForInternalGroupCollisions(const Positions& positions) const {
    for (size_t i = 0; i < positions.size(); ++i) {
        // Starting at `i + 1` compares each pair once and no member with itself.
        for (size_t j = i + 1; j < positions.size(); ++j) {
            if (collide(memberRect(positions[i]), memberRect(positions[j]))) {
                return true;
            }
        }
    }
    return false;
}

bool GroupMovePlacement::checkForExternalGroupCollisions(const Positions& positions) const {
    for (const auto& member : positions) {
        const QRectF rect = memberRect(member);
        bool collides = false;
        m_others.forEachNear(rect, kMinimumSpacing, [&](size_t index) {
            collides = collide(rect, m_others.buttons()[index].frame);
            // Returns false on a hit, since visiting a further, clear neighbour would overwrite
            // `collides`.
            return !collides;
        });
        if (collides) {
            return true;
        }
    }
    return false;
}

GroupMovePlacement::Positions
GroupMovePlacement::resolveInternalGroupCollisions(const Positions& positions) const {
    // Members are settled from the centroid outwards: the nearest one keeps its place, and each
    // next one is pushed off those already settled, so the group spreads around its middle.
    const QPointF centroid = calculateGroupCentroid(positions);
    std::vector<size_t> order(positions.size());
    for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    const auto distance = [&](size_t i) {
        return std::hypot(positions[i].second.x() - centroid.x(), positions[i].second.y() - centroid.y());
    };
    // A stable sort keeps members at equal distance in their given order, so the same input gives
    // the same layout.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return distance(a) < distance(b); });

    Positions result = positions;
    for (size_t k = 1; k < order.size(); ++k) {
        const QSizeF size = memberSize(positions[order[k]].first);
        QPointF corner = positions[order[k]].second;
        for (size_t j = 0; j < k; ++j) {
            // Reads from `result`, not `positions`, because the earlier member may itself have
            // been pushed. `current` is likewise rebuilt on each turn from the corner as pushed so
            // far.
            const QRectF other = memberRect(result[order[j]]);
            const QRectF current(corner, size);
            if (!collide(current, other)) {
                continue;
            }
            // Overlap on each axis, negative when the two are apart on it. The push goes along the
            // axis with the smaller overlap, which is the shorter way out. A member at x 10 to 90,
            // y 20 to 52 against one at x 0 to 80, y 0 to 32 overlaps by 70 across and 12 down, so
            // it moves down to y 34, 2 points below. Equal centres push down or right.
            const double ow =
                std::min(current.right(), other.right()) - std::max(current.left(), other.left());
            const double oh =
                std::min(current.bottom(), other.bottom()) - std::max(current.top(), other.top());
            if (ow >= oh) {
                corner.setY(current.center().y() >= other.center().y()
                                ? other.bottom() + kMinimumSpacing
                                : other.top() - size.height() - kMinimumSpacing);
            } else {
                corner.setX(current.center().x() >= other.center().x()
                                ? other.right() + kMinimumSpacing
                                : other.left() - size.width() - kMinimumSpacing);
            }
        }
        result[order[k]].second = corner;
    }
    return result;
}

// Leaves out collisions between members: its callers only shift the group as a whole, which cannot
// change them.
bool GroupMovePlacement::isPlaceable(const Positions& positions) const {
    return isGroupWithinCanvasBounds(positions) && !checkForExternalGroupCollisions(positions);
}

// Works out, for each collision, the shift that takes the whole group past that button, then tries
// the longest one only. Returns the input when nothing collides, and nullopt when the shifted
// group leaves the canvas or still collides.
std::optional<GroupMovePlacement::Positions>
GroupMovePlacement::attemptPreciseGroupAdjustment(const Positions& positions) const {
    const QRectF group = calculateGroupBounds(positions);
    std::optional<QPointF> chosen;
    double chosenLength = 0;
    for (const auto& member : positions) {
        const QRectF rect = memberRect(member);
        m_others.forEachNear(rect, kMinimumSpacing, [&](size_t index) {
            const QRectF& other = m_others.buttons()[index].frame;
            if (!collide(rect, other)) {
                return true;
            }
            // Measured from the group's bounds, not the member's, since the whole group has to
            // clear the button. For a group at y 100 to 132 and a button at y 120 to 152 with a
            // wider overlap across, the shift is 120 - 132 - 2 = -14.
            const double ow = std::min(group.right(), other.right()) - std::max(group.left(), other.left());
            const double oh = std::min(group.bottom(), other.bottom()) - std::max(group.top(), other.top());
            QPointF direction;
            if (ow >= oh) {
                direction.setY(group.center().y() >= other.center().y()
                                   ? other.bottom() - group.top() + kMinimumSpacing
                                   : other.top() - group.bottom() - kMinimumSpacing);
            } else {
                direction.setX(group.center().x() >= other.center().x()
                                   ? other.right() - group.left() + kMinimumSpacing
                                   : other.left() - group.right() - kMinimumSpacing);
            }
            const double length = std::hypot(direction.x(), direction.y());
            // The longest shift is kept because a shorter one may not clear the button that needs
            // more room; among equal lengths the first found stays.
            if (!chosen || length > chosenLength) {
                chosen = direction;
                chosenLength = length;
            }
            return true;
        });
    }
    if (!chosen) {
        return positions;
    }
    const Positions shifted = translateGroup(positions, group.topLeft() + *chosen, group.topLeft());
    if (isPlaceable(shifted)) {
        return shifted;
    }
    return std::nullopt;
}

GroupMovePlacement::Positions
GroupMovePlacement::performSpiralSearchForGroup(const Positions& positions) const {
    const QPointF origin = calculateGroupBounds(positions).topLeft();
    for (double radius = kGroupRingRadiusStep; radius <= kGroupRingRadiusLimit;
         radius += kGroupRingRadiusStep) {
        // Ring points are places for the top-left corner of the group's bounds. Radii grow
        // outwards, so the first place that fits lies on the smallest ring that offers one.
        for (const QPointF& point : ButtonPlacement::ringTestPositions(origin, radius)) {
            const Positions shifted = translateGroup(positions, point, origin);
            if (isPlaceable(shifted)) {
                return shifted;
            }
        }
    }
    // With no place on any ring the group stays where it was, clamped to the canvas, and may still
    // collide with other buttons.
    return enforceGroupCanvasBounds(positions);
}

GroupMovePlacement::Positions GroupMovePlacement::resolveGroupCollisions(const Positions& proposed) const {
    Positions placed = enforceGroupCanvasBounds(proposed);
    if (!checkForInternalGroupCollisions(placed) && !checkForExternalGroupCollisions(placed)) {
        return placed;
    }
    // One separation pass may push a member back against an earlier one: repeat while they collide.
    for (size_t pass = 0; pass <= placed.size() && checkForInternalGroupCollisions(placed); ++pass) {
        // The pass count is capped at one more than the number of members, 5 for a group of 4, so
        // the loop ends even if they cannot be separated.
        placed = resolveInternalGroupCollisions(placed);
    }
    // Spreading can push members past the canvas edge. The clamp moves all of them together, so
    // the gaps just made survive.
    placed = enforceGroupCanvasBounds(placed);
    // Pushing members apart (or back into the canvas) can land them on other buttons: check again.
    if (checkForExternalGroupCollisions(placed)) {
        if (std::optional<Positions> adjusted = attemptPreciseGroupAdjustment(placed)) {
            placed = *adjusted;
        } else {
            placed = performSpiralSearchForGroup(placed);
        }
    }
    return enforceGroupCanvasBounds(placed);
}
