#pragma once

#include "TagWindows/ButtonPlacement.h"

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QUuid>

#include <optional>
#include <vector>

// The side of a target button that a dropped button attaches to: `top` places it above the target,
// `bottom` below, `left` to its left and `right` to its right.
enum class ButtonEdge { top, bottom, left, right };

// One proposed place for a dropped button, flush against a side of a nearby button with a 2-point gap.
struct SnapTarget {
    QUuid targetId;
    QRectF targetFrame;
    ButtonEdge edge = ButtonEdge::top;
    QPointF snapPosition;
    double score = 0;
    double edgeProximity = 0;
    double cursorProximity = 0;
    bool isCornerAlignment = false;
    bool isHorizontalAlignment = false;
};

// Where a button dropped on the build canvas lands: beside the best-scoring neighbour when one is in
// reach, else where it was dropped when that is free, else at the nearest free place. Pure: it reads
// the frames it is given and writes nothing.
class EdgeSnapper {
public:
    static constexpr double kSnapGap = 2;
    static constexpr double kCandidateThreshold = 8;

    // `buttons` are the frames of the canvas's button views in a fixed order (candidates keep it);
    // `obstacles` the same frames for the availability tests; `ignored` the ids that are neither
    // candidates nor obstacles (the selection when two or more buttons are selected).
    EdgeSnapper(const ButtonObstacles& obstacles, const QSizeF& canvas, const QRectF& visible,
                QSet<QUuid> ignored);

    // The buttons near the moved frame or within 8 points of the reference point, in index order.
    std::vector<PlacedButton> findSnapCandidates(const QRectF& moved, const QUuid& movedId,
                                                 const QPointF& reference) const;
    // Edge proposals then corner proposals of every candidate, in candidate order.
    std::vector<SnapTarget> proposals(const QRectF& moved, const QUuid& movedId,
                                      const QPointF& reference) const;
    // The proposal the glow shows: best score, then side by side, then edge before corner, then the
    // smaller edge distance, then list order.
    static std::optional<SnapTarget> selectBestSnapOption(const std::vector<SnapTarget>& proposals);
    // The top-left corner at which to place the moved button.
    QPointF calculateSnappedPosition(const QRectF& moved, const QUuid& movedId,
                                     const QPointF& reference) const;

    // Building blocks, public for their tests.
    static bool isAnyEdgeOrCornerWithinThreshold(const QRectF& dragged, const QRectF& target,
                                                 double threshold);
    static double calculateSnapScore(double edgeProximity, double cursorProximity, bool isCornerAlignment,
                                     bool isHorizontalAlignment, const QRectF& dragged, const QRectF& target,
                                     ButtonEdge edge);
    std::optional<QPointF> testAndNudgeForOverlap(const SnapTarget& target, const QSizeF& size,
                                                  const QUuid& movedId) const;

private:
    std::optional<SnapTarget> createSnapTarget(const PlacedButton& candidate, ButtonEdge edge,
                                               const QPointF& position, const QPointF& reference,
                                               bool isCorner, const QRectF& moved,
                                               const QUuid& movedId) const;
    QPointF handleSnapFailure(const QRectF& moved, const QUuid& movedId,
                              const std::vector<PlacedButton>& candidates) const;
    QPointF freeSpaceFallback(const QRectF& moved, const QUuid& movedId) const;
    QSet<QUuid> ignoredWith(const QUuid& movedId) const;

    const ButtonObstacles& m_obstacles;
    QSizeF m_canvas;
    QRectF m_visible;
    QSet<QUuid> m_ignored;
};
