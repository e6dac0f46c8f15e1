#pragma once

#include "TagWindows/ButtonPlacement.h"

#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QUuid>

#include <optional>
#include <utility>
#include <vector>

// Where a group of dragged buttons lands: inside the canvas, its members at least 2 points apart and,
// where any free place within 100 points exists, at least 2 points from every other button. Pure.
class GroupMovePlacement {
public:
    // Member id → proposed top-left corner, in the order the moved views are applied.
    using Positions = std::vector<std::pair<QUuid, QPointF>>;

    static constexpr double kMinimumSpacing = 2;
    static constexpr QSizeF kFallbackSize{80, 32};

    // `others` holds the frames of the buttons outside the group (as stored in the template);
    // `memberSizes` the size of each member's view (80 × 32 when absent).
    GroupMovePlacement(const ButtonObstacles& others, const QSizeF& canvas, QHash<QUuid, QSizeF> memberSizes);

    // The whole decision. Collisions are checked again after every step that moves members, so the
    // result is free of them whenever a free place was found.
    Positions resolveGroupCollisions(const Positions& proposed) const;

    // Building blocks, public for their tests.
    Positions enforceGroupCanvasBounds(const Positions& positions) const;
    bool isGroupWithinCanvasBounds(const Positions& positions) const;
    bool checkForInternalGroupCollisions(const Positions& positions) const;
    bool checkForExternalGroupCollisions(const Positions& positions) const;
    Positions resolveInternalGroupCollisions(const Positions& positions) const;
    std::optional<Positions> attemptPreciseGroupAdjustment(const Positions& positions) const;
    Positions performSpiralSearchForGroup(const Positions& positions) const;
    QRectF calculateGroupBounds(const Positions& positions) const;
    static QPointF calculateGroupCentroid(const Positions& positions);
    static Positions translateGroup(const Positions& positions, const QPointF& to, const QPointF& from);

    // The gap between two rectangles that do not intersect: the distance between their nearest
    // edges, or between their nearest corners when they are apart on both axes.
    static double gap(const QRectF& a, const QRectF& b);
    static bool collide(const QRectF& a, const QRectF& b);

private:
    QSizeF memberSize(const QUuid& id) const;
    QRectF memberRect(const std::pair<QUuid, QPointF>& member) const;
    bool isPlaceable(const Positions& positions) const;

    const ButtonObstacles& m_others;
    QSizeF m_canvas;
    QHash<QUuid, QSizeF> m_memberSizes;
};
