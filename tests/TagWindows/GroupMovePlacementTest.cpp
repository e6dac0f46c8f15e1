// Where a dropped group of buttons lands: inside the canvas, members 2 points apart, clear of the
// other buttons by one precise shift or a ring search, and checked again after every step.
#include "TagWindows/GroupMovePlacement.h"

#include <gtest/gtest.h>

namespace {

using GroupPositions = GroupMovePlacement::Positions;

const QSizeF kGroupCanvas(1000, 1000);
const QSizeF kGroupButton(80, 32);

struct GroupScene {
    std::vector<QUuid> ids;
    std::vector<PlacedButton> others;
    QSizeF canvas = kGroupCanvas;

    explicit GroupScene(int members) {
        for (int i = 0; i < members; ++i) {
            ids.push_back(QUuid::createUuid());
        }
    }
    void addOther(const QRectF& frame) { others.push_back({QUuid::createUuid(), frame}); }
    GroupPositions at(const std::vector<QPointF>& corners) const {
        GroupPositions positions;
        for (size_t i = 0; i < corners.size(); ++i) {
            positions.emplace_back(ids[i], corners[i]);
        }
        return positions;
    }
    GroupPositions resolve(const std::vector<QPointF>& corners) const {
        const ButtonObstacles obstacles(others);
        return GroupMovePlacement(obstacles, canvas, {}).resolveGroupCollisions(at(corners));
    }
    bool isClear(const GroupPositions& positions) const {
        const ButtonObstacles obstacles(others);
        const GroupMovePlacement placement(obstacles, canvas, {});
        return !placement.checkForInternalGroupCollisions(positions) &&
               !placement.checkForExternalGroupCollisions(positions) &&
               placement.isGroupWithinCanvasBounds(positions);
    }
};

QPointF groupCorner(const GroupPositions& positions, size_t index) {
    return positions[index].second;
}

} // namespace

TEST(GroupMovePlacement, GapsBetweenRectangles) {
    const QRectF a(0, 0, 80, 32);
    const struct {
        const char* what;
        QRectF b;
        double gap;
        bool collide;
    } cases[] = {
        {"1.5 apart sideways", {81.5, 0, 80, 32}, 1.5, true},
        {"exactly 2 apart", {82, 0, 80, 32}, 2, false},
        {"touching", {80, 0, 80, 32}, 0, true},
        {"corners 1 and 1 apart", {81, 33, 80, 32}, std::sqrt(2.0), true},
        {"corners 3 and 4 apart", {83, 36, 80, 32}, 5, false},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(GroupMovePlacement::gap(a, c.b), c.gap, 1e-9) << c.what;
        EXPECT_EQ(GroupMovePlacement::collide(a, c.b), c.collide) << c.what;
    }
}

TEST(GroupMovePlacement, MembersArePushedApartToExactlyTwoPoints) {
    GroupScene group(2);
    const GroupPositions sideBySide = group.resolve({{100, 100}, {181.5, 100}});
    EXPECT_DOUBLE_EQ(groupCorner(sideBySide, 1).x() - (groupCorner(sideBySide, 0).x() + 80), 2);
    EXPECT_EQ(groupCorner(sideBySide, 0).y(), groupCorner(sideBySide, 1).y());

    const GroupPositions apart = group.resolve({{100, 100}, {182, 100}});
    EXPECT_EQ(groupCorner(apart, 0), QPointF(100, 100));
    EXPECT_EQ(groupCorner(apart, 1), QPointF(182, 100));

    // Equal negative overlaps (corners 1 and 1 apart) separate vertically.
    const GroupPositions corners = group.resolve({{100, 100}, {181, 133}});
    EXPECT_EQ(groupCorner(corners, 0).x(), 100);
    EXPECT_EQ(groupCorner(corners, 1).x(), 181);
    EXPECT_TRUE(group.isClear(corners));
}

TEST(GroupMovePlacement, TheGroupIsClampedIntoTheCanvasWhole) {
    GroupScene group(2);
    const GroupPositions left = group.resolve({{-30, 100}, {60, 100}});
    EXPECT_EQ(groupCorner(left, 0), QPointF(0, 100));
    EXPECT_EQ(groupCorner(left, 1), QPointF(90, 100));

    group.canvas = QSizeF(120, 500);
    const GroupPositions wide = group.resolve({{50, 10}, {140, 10}});
    EXPECT_EQ(groupCorner(wide, 0).x(), 0) << "a group wider than the canvas is aligned left";
    EXPECT_EQ(groupCorner(wide, 1).x(), 90);
}

TEST(GroupMovePlacement, OnlyTheLongestPreciseShiftIsTried) {
    GroupScene group(2);
    const GroupPositions dropped = group.at({{100, 100}, {182, 100}}); // spans (100, 100)–(262, 132)
    group.addOther(QRectF(120, 78, 40, 32)); // over the top strip: 12 down clears it
    {
        const ButtonObstacles obstacles(group.others);
        const std::optional<GroupPositions> shifted =
            GroupMovePlacement(obstacles, kGroupCanvas, {}).attemptPreciseGroupAdjustment(dropped);
        ASSERT_TRUE(shifted);
        EXPECT_EQ(groupCorner(*shifted, 0), QPointF(100, 112));
    }
    // A tall button at the left end needs 22 to the right: only that longer shift is tried, and it
    // still meets the first button, so the adjustment gives up and the rings decide.
    group.addOther(QRectF(90, 90, 30, 60));
    const ButtonObstacles obstacles(group.others);
    EXPECT_FALSE(GroupMovePlacement(obstacles, kGroupCanvas, {}).attemptPreciseGroupAdjustment(dropped));
    EXPECT_TRUE(group.isClear(group.resolve({{100, 100}, {182, 100}})));
}

TEST(GroupMovePlacement, APreciseShiftOffTheCanvasFallsBackToTheRings) {
    GroupScene group(2);
    group.canvas = QSizeF(291, 200);
    // Touching a button on the left; the 2-point shift right would leave the canvas.
    group.addOther(QRectF(0, 100, 120, 32));
    const ButtonObstacles obstacles(group.others);
    EXPECT_FALSE(GroupMovePlacement(obstacles, group.canvas, {})
                     .attemptPreciseGroupAdjustment(group.at({{120, 100}, {210, 100}})));
    const GroupPositions resolved = group.resolve({{120, 100}, {210, 100}});
    EXPECT_TRUE(group.isClear(resolved));
    EXPECT_EQ(groupCorner(resolved, 0), QPointF(120, 134)) << "34 down is the first free ring point";
}

TEST(GroupMovePlacement, AnEnclosedGroupStaysClampedWhereItWasDropped) {
    GroupScene group(2);
    group.canvas = QSizeF(200, 40);
    group.addOther(QRectF(0, 0, 200, 40));
    const GroupPositions resolved = group.resolve({{10, 4}, {100, 4}});
    EXPECT_EQ(groupCorner(resolved, 0), QPointF(10, 4));
    EXPECT_EQ(groupCorner(resolved, 1), QPointF(100, 4));
}

// Pushing the members apart can land one of them on a button outside the group; the outside check
// runs again after the push, so the group ends clear of it.
TEST(GroupMovePlacement, CollisionsAreCheckedAgainAfterMembersArePushedApart) {
    GroupScene group(2);
    // At the drop nothing outside is touched; pushing the lower member 2 below the upper one lands
    // it on the button underneath.
    group.addOther(QRectF(100, 150, 80, 32));
    const GroupPositions resolved = group.resolve({{100, 100}, {100, 104}});
    EXPECT_TRUE(group.isClear(resolved));
    EXPECT_EQ(groupCorner(resolved, 0), QPointF(100, 82));
    EXPECT_EQ(groupCorner(resolved, 1), QPointF(100, 116));
}

TEST(GroupMovePlacement, BoundsCentroidAndTranslation) {
    GroupScene group(2);
    const ButtonObstacles none(std::vector<PlacedButton>{});
    const GroupMovePlacement placement(none, kGroupCanvas, {{group.ids[1], QSizeF(100, 50)}});
    const GroupPositions positions = group.at({{10, 20}, {50, 0}});
    EXPECT_EQ(placement.calculateGroupBounds(positions), QRectF(10, 0, 140, 52));
    EXPECT_EQ(GroupMovePlacement::calculateGroupCentroid(positions), QPointF(30, 10));
    EXPECT_EQ(groupCorner(GroupMovePlacement::translateGroup(positions, {5, 5}, {0, 0}), 1), QPointF(55, 5));
    EXPECT_EQ(placement.calculateGroupBounds({}), QRectF());
}
