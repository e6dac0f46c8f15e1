// Where a dropped button lands: proposals flush against a neighbour's sides, their scores, nudging,
// and the free-space fallbacks. Canvas 1000 × 1000, buttons 80 × 32, a target T at (100, 100) and the
// pointer in the middle of the moved button unless a case says otherwise.
#include "TagWindows/EdgeSnapping.h"

#include <gtest/gtest.h>

namespace {

const QSizeF kSnapCanvas(1000, 1000);
const QSizeF kSnapButton(80, 32);
// Every scene button gets an id of its own, so this one is in no obstacle list, and no case
// depends on the snapper leaving the moved button out of its own obstacles.
const QUuid kSnapMoved = QUuid::createUuid();

// Each call builds its obstacles and snapper afresh from the current members, so a test may fill
// in `ignored` after construction and the next call sees it. The bounds handed to the snapper are
// the whole canvas.
struct SnapScene {
    std::vector<PlacedButton> buttons;
    QSet<QUuid> ignored;

    explicit SnapScene(const std::vector<QPointF>& origins) {
        for (const QPointF& origin : origins) {
            buttons.push_back({QUuid::createUuid(), QRectF(origin, kSnapButton)});
        }
    }
    QPointF snap(const QPointF& dropped) const {
        const ButtonObstacles obstacles(buttons);
        const EdgeSnapper snapper(obstacles, kSnapCanvas, QRectF(QPointF(0, 0), kSnapCanvas), ignored);
        const QRectF moved(dropped, kSnapButton);
        return snapper.calculateSnappedPosition(moved, kSnapMoved, moved.center());
    }
    // Ranks the raw proposals without going through calculateSnappedPosition, so a test can read
    // the winner's side, flags and score before any nudge or ring search. An empty result means no
    // proposal was chosen.
    std::optional<SnapTarget> best(const QPointF& dropped) const {
        const ButtonObstacles obstacles(buttons);
        const EdgeSnapper snapper(obstacles, kSnapCanvas, QRectF(QPointF(0, 0), kSnapCanvas), ignored);
        const QRectF moved(dropped, kSnapButton);
        return EdgeSnapper::selectBestSnapOption(snapper.proposals(moved, kSnapMoved, moved.center()));
    }
};

} // namespace

TEST(EdgeSnapping, DropsLandBesideTheBestScoringSide) {
    // T covers x 100 to 180 and y 100 to 132, and a snapped button keeps 2 points away: 180 + 2 =
    // 182 beside it, 132 + 2 = 134 under it. The last drop is 1 point off T's corner both ways,
    // which is too close to count as free, yet shares no side with it. The point expected is 82
    // further right, one button width plus the gap: 181 + 82 = 263.
    const struct {
        const char* what;
        std::vector<QPointF> buttons;
        QPointF dropped;
        QPointF expected;
    } cases[] = {
        {"5 points right of T: its right side, tops aligned", {{100, 100}}, {185, 112}, {182, 100}},
        {"overlapping T from below: under it", {{100, 100}}, {110, 120}, {100, 134}},
        {"far from every button: stays", {{100, 100}}, {600, 600}, {600, 600}},
        {"only a corner near T and taken: the ring's first free point", {{100, 100}}, {181, 133}, {263, 133}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnapScene(c.buttons).snap(c.dropped), c.expected) << c.what;
    }
}

TEST(EdgeSnapping, ScoresFollowDistanceDirectionShapeAndKind) {
    SnapScene scene({{100, 100}});
    const std::optional<SnapTarget> right = scene.best({185, 112});
    ASSERT_TRUE(right);
    EXPECT_EQ(right->edge, ButtonEdge::right);
    EXPECT_TRUE(right->isCornerAlignment);
    EXPECT_DOUBLE_EQ(right->score, 333); // 98 + 5 + 200 + 20 + 10

    const ButtonObstacles obstacles(scene.buttons);
    const EdgeSnapper snapper(obstacles, kSnapCanvas, QRectF(QPointF(0, 0), kSnapCanvas), {});
    const QRectF moved(QPointF(110, 120), kSnapButton);
    // Both start at 0, a value neither expectation accepts, so the test also fails if a side
    // yields no corner-aligned proposal at all.
    double below = 0;
    double beside = 0;
    for (const SnapTarget& target : snapper.proposals(moved, kSnapMoved, moved.center())) {
        if (target.isCornerAlignment && target.edge == ButtonEdge::bottom) {
            below = target.score;
        }
        if (target.isCornerAlignment && target.edge == ButtonEdge::right) {
            beside = target.score;
        }
    }
    // The 16 points between the two scores are why this drop, which overlaps T, lands under it and
    // not beside it; the table above expects (100, 134) for the same drop.
    EXPECT_DOUBLE_EQ(below, 364);
    EXPECT_DOUBLE_EQ(beside, 348);
}

TEST(EdgeSnapping, AnOccupiedProposalIsNudgedAcrossItsSide) {
    // The second button starts at y 133, while a button placed at (182, 100) ends at y 132, which
    // leaves 1 point instead of 2. Moving up to 98 ends it at 130 and leaves 3; moving down would
    // push it into the neighbour. The x of 182 must not change, since it holds the gap to T.
    SnapScene scene({{100, 100}, {182, 133}});
    const ButtonObstacles obstacles(scene.buttons);
    const EdgeSnapper snapper(obstacles, kSnapCanvas, QRectF(QPointF(0, 0), kSnapCanvas), {});
    SnapTarget right;
    right.edge = ButtonEdge::right;
    right.snapPosition = {182, 100};
    EXPECT_EQ(snapper.testAndNudgeForOverlap(right, kSnapButton, kSnapMoved), QPointF(182, 98));
    // Below the target the nudge runs sideways, and stops at the canvas edge.
    SnapTarget below;
    below.edge = ButtonEdge::bottom;
    below.snapPosition = {0, 0};
    SnapScene blocked({{0, 0}});
    const ButtonObstacles walls(blocked.buttons);
    // An 80 wide button on a 90 wide canvas can only slide between x 0 and 10, and the wall covers
    // x 0 to 80, so every sideways position still overlaps it. The empty result tells the caller
    // that this side has no room.
    const EdgeSnapper edge(walls, QSizeF(90, 40), QRectF(0, 0, 90, 40), {});
    EXPECT_FALSE(edge.testAndNudgeForOverlap(below, kSnapButton, kSnapMoved));
}

TEST(EdgeSnapping, ProposalsOffTheCanvasAreNeverUsed) {
    // With T in the canvas corner, a button above it would start at y -34 and one to its left at x
    // -82. Such sides must be dropped when proposals are made, not merely score low, because the
    // best score could otherwise pick them.
    SnapScene scene({{0, 0}});
    const ButtonObstacles obstacles(scene.buttons);
    const EdgeSnapper snapper(obstacles, kSnapCanvas, QRectF(QPointF(0, 0), kSnapCanvas), {});
    const QRectF moved(QPointF(10, 20), kSnapButton);
    for (const SnapTarget& target : snapper.proposals(moved, kSnapMoved, moved.center())) {
        EXPECT_NE(target.edge, ButtonEdge::top);
        EXPECT_NE(target.edge, ButtonEdge::left);
        EXPECT_GE(target.snapPosition.x(), 0);
        EXPECT_GE(target.snapPosition.y(), 0);
    }
}

TEST(EdgeSnapping, ProximityNeedsOverlapAlongTheNearSide) {
    const QRectF t(100, 100, 80, 32);
    // The threshold is 8. T spans y 100 to 132, so a button dropped at y 112 shares 20 points of
    // height with it and one at y 124 shares only 8. Both are 5 points away, so the shared length
    // alone separates them. At x 189 the distance of 9 fails although the heights match fully.
    const struct {
        const char* what;
        QRectF dragged;
        bool near;
    } cases[] = {
        {"overlapping", {150, 110, 80, 32}, true},
        {"5 right with 20 of vertical overlap", {185, 112, 80, 32}, true},
        {"5 right with only 8 of vertical overlap", {185, 124, 80, 32}, false},
        {"9 right", {189, 100, 80, 32}, false},
        {"near a corner only", {181, 133, 80, 32}, false},
        {"3 below, sharing 40 horizontally", {140, 135, 80, 32}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EdgeSnapper::isAnyEdgeOrCornerWithinThreshold(c.dragged, t, 8), c.near) << c.what;
    }
}

TEST(EdgeSnapping, ASelectedGroupIsNeitherCandidateNorObstacle) {
    SnapScene scene({{100, 100}, {182, 100}});
    // Both buttons must be ignored in both roles: the drop at (185, 112) overlaps the second one,
    // so if it still counted as an obstacle the button would be moved away.
    scene.ignored = {scene.buttons[0].id, scene.buttons[1].id};
    EXPECT_EQ(scene.snap({185, 112}), QPointF(185, 112)) << "nothing to snap to, and the spot counts as free";
    EXPECT_FALSE(scene.best({185, 112}));
}

TEST(EdgeSnapping, TheGlowPrefersSideBySideThenEdgeOnEqualScores) {
    SnapTarget stacked;
    stacked.score = 300;
    stacked.isHorizontalAlignment = false;
    SnapTarget corner;
    corner.score = 300;
    corner.isHorizontalAlignment = true;
    corner.isCornerAlignment = true;
    SnapTarget edge = corner;
    edge.isCornerAlignment = false;
    // The expected winner comes last in the list, so merely keeping the first of several equal
    // scores would return `stacked` and fail.
    const std::optional<SnapTarget> chosen = EdgeSnapper::selectBestSnapOption({stacked, corner, edge});
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->isHorizontalAlignment);
    EXPECT_FALSE(chosen->isCornerAlignment);
}
