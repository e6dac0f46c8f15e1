/*
 * Checks the arithmetic of the split without any widgets. Two ratios place a vertical and a
 * horizontal divider, and the vertical one also decides the dominance. A drag turns points into a
 * change of ratio, clamps it so that panes keep a minimum size and, where the vertical ratio is
 * involved, evaluates the dominance; the return value tells whether that flipped. frames() then
 * turns the ratios into rectangles for a container and title bar. A default split starts at 0.5
 * both ways and track dominant, and the expected numbers build on that unless a test sets other
 * values.
 */
#include "Layout/QuadrantSplit.h"
#include "Layout/DividerGeometry.h"

#include <gtest/gtest.h>

namespace {
constexpr auto track = LayoutDominance::trackDominant;
constexpr auto stack = LayoutDominance::stackDominant;
} // namespace

TEST(QuadrantSplitDominance, FlipsOnlyPastTheThresholds) {
    struct Case {
        LayoutDominance before;
        double ratio;
        LayoutDominance after;
    };
    for (const Case& c : {
             // Track dominance ends below 0.48 and stack dominance above 0.52; between them the
             // earlier value stays. The last two rows lie far out but already on the matching
             // side, so they report no change.
             Case{track, 0.49, track},
             Case{track, 0.48, track}, // strict: the threshold itself does not flip
             Case{track, 0.4799, stack},
             Case{stack, 0.51, stack},
             Case{stack, 0.52, stack},
             Case{stack, 0.5201, track},
             Case{stack, 0.30, stack},
             Case{track, 0.70, track},
         }) {
        QuadrantSplit split;
        split.dominance = c.before;
        split.verticalSplitRatio = c.ratio;
        // The return value reports a change, not the resulting side.
        EXPECT_EQ(split.evaluateDominance(), c.before != c.after) << c.ratio;
        EXPECT_EQ(split.dominance, c.after) << c.ratio;
    }
}

TEST(QuadrantSplitDominance, DragsThroughTheDeadBandWithHysteresis) {
    // 1000 points wide: one point is 0.001 of the ratio.
    const QSizeF container(1000, 600);
    QuadrantSplit split;
    // The calls share one split, so each drag starts from the ratio the previous one left.
    EXPECT_FALSE(split.dragVertical(-10, container)); // 0.49
    EXPECT_EQ(split.dominance, track);
    EXPECT_TRUE(split.dragVertical(-10.1, container)); // 0.4799
    EXPECT_EQ(split.dominance, stack);
    // Back across the middle and still stack dominant: hysteresis asks for more than 0.52, which
    // the next drag reaches.
    EXPECT_FALSE(split.dragVertical(30.1, container)); // 0.51
    EXPECT_EQ(split.dominance, stack);
    EXPECT_TRUE(split.dragVertical(10.5, container)); // 0.5205
    EXPECT_EQ(split.dominance, track);
}

TEST(QuadrantSplitDominance, HorizontalDragsNeverChangeIt) {
    QuadrantSplit split;
    split.verticalSplitRatio = 0.40; // would flip if it were evaluated
    // The vertical ratio of 0.40 lies below 0.48, so a flip here would mean that a horizontal drag
    // evaluates the dominance.
    EXPECT_FALSE(split.dragHorizontal(50, QSizeF(1000, 600), 0));
    EXPECT_EQ(split.dominance, track);
}

TEST(QuadrantSplitClamping, VerticalRatioKeepsColumnsWideEnough) {
    struct Case {
        double width;
        double delta;
        double ratio;
    };
    for (const Case& c : {
             // A column keeps 175 points or a tenth of the width, whichever is more. At 1000 wide
             // 175 / 1000 = 0.175 decides; at 2000 the 175 points are just 0.0875, so 0.1 does.
             // The upper limits mirror these.
             Case{1000, -900, 0.175}, Case{1000, 900, 0.825}, Case{2000, -1900, 0.1}, Case{2000, 1900, 0.9},
             Case{1000, 100, 0.6},
             // Under 350 points the limits cross and the minimum wins, on either side.
             Case{300, 100, 175.0 / 300}, Case{300, -100, 175.0 / 300},
             Case{0, 100, 0.5}, // no width: ignored
         }) {
        QuadrantSplit split;
        split.dragVertical(c.delta, QSizeF(c.width, 600));
        EXPECT_NEAR(split.verticalSplitRatio, c.ratio, 1e-9) << c.width << " " << c.delta;
    }
}

TEST(QuadrantSplitClamping, NarrowContainerEndsTrackDominant) {
    QuadrantSplit split;
    split.dominance = stack;
    split.verticalSplitRatio = 0.3;
    // 0.3 - 50 / 300 = 0.13 is raised to the minimum of 175 / 300 = 0.583. That lies past 0.52, so
    // a drag to the left ends track dominant: the dominance follows the clamped ratio, not the
    // direction of the drag.
    EXPECT_TRUE(split.dragVertical(-50, QSizeF(300, 600)));
    EXPECT_EQ(split.dominance, track);
}

TEST(QuadrantSplitClamping, HorizontalRatioKeepsRowsTallEnough) {
    struct Case {
        double height;
        double titleBar;
        double deltaDown;
        double ratio;
    };
    for (const Case& c : {
             // A row keeps 100 points or a tenth: 100 / 500 = 0.2, while 100 / 1200 = 0.083 gives
             // way to 0.1. Under a title bar of 100, a height of 600 leaves 500, so 50 points down
             // add 0.1 again; measured on the full 600 they would add 0.083.
             Case{500, 0, -400, 0.2}, Case{500, 0, 400, 0.8}, Case{1200, 0, -1100, 0.1},
             Case{1200, 0, 1100, 0.9}, Case{500, 0, 50, 0.6}, // downwards makes the top row taller
             Case{500, 0, -50, 0.4}, Case{600, 100, 50, 0.6}, // the available height excludes the title bar
             Case{600, 100, -400, 0.2}, Case{100, 100, 50, 0.5}, // nothing available: ignored
         }) {
        QuadrantSplit split;
        split.dragHorizontal(c.deltaDown, QSizeF(1000, c.height), c.titleBar);
        EXPECT_NEAR(split.horizontalSplitRatio, c.ratio, 1e-9) << c.height << " " << c.deltaDown;
    }
}

TEST(QuadrantSplitClamping, CentreDragMovesBothRatiosAndTheDominance) {
    QuadrantSplit split;
    // -100 / 1000 and 50 / 500 shift the ratios by a tenth each, and 0.4 lies below 0.48, hence
    // the flip.
    EXPECT_TRUE(split.dragCenter(QPointF(-100, 50), QSizeF(1000, 500), 0));
    EXPECT_NEAR(split.verticalSplitRatio, 0.4, 1e-9);
    EXPECT_NEAR(split.horizontalSplitRatio, 0.6, 1e-9);
    EXPECT_EQ(split.dominance, stack);

    QuadrantSplit flat;
    // Without height the whole drag is ignored, even its sideways part, which the width of 1000
    // would have allowed.
    EXPECT_FALSE(flat.dragCenter(QPointF(-100, 50), QSizeF(1000, 0), 0));
    EXPECT_EQ(flat.verticalSplitRatio, 0.5);
    EXPECT_EQ(flat.horizontalSplitRatio, 0.5);
}

TEST(QuadrantSplitFrames, PanesMeetTheDividersAndTheHandleSitsOnTheCrossing) {
    struct Case {
        double vertical;
        double horizontal;
        double titleBar;
        // Filled by position: four panes, two dividers, then the handle.
        QuadrantFrames expected;
    };
    const QSizeF container(1000, 600);
    // Bars are 3 points thick and centred on the split, so 1000 × 0.5 = 500 gives 498.5 to 501.5,
    // and the panes end right there. The handle is a 32-point square around the crossing, from 500
    // - 16 = 484. In the second case the title bar shifts the rows: (600 - 40) × 0.75 + 40 = 460,
    // so the bar starts at 458.5 and the top panes are 458.5 - 40 = 418.5 high.
    for (const Case& c : {
             Case{0.5,
                  0.5,
                  0,
                  {QRectF(0, 0, 498.5, 298.5), QRectF(501.5, 0, 498.5, 298.5), QRectF(0, 301.5, 498.5, 298.5),
                   QRectF(501.5, 301.5, 498.5, 298.5), QRectF(498.5, 0, 3, 600), QRectF(0, 298.5, 1000, 3),
                   QRectF(484, 284, 32, 32)}},
             Case{0.25,
                  0.75,
                  40,
                  {QRectF(0, 40, 248.5, 418.5), QRectF(251.5, 40, 748.5, 418.5),
                   QRectF(0, 461.5, 248.5, 138.5), QRectF(251.5, 461.5, 748.5, 138.5),
                   QRectF(248.5, 40, 3, 560), QRectF(0, 458.5, 1000, 3), QRectF(234, 444, 32, 32)}},
         }) {
        QuadrantSplit split;
        split.verticalSplitRatio = c.vertical;
        split.horizontalSplitRatio = c.horizontal;
        const QuadrantFrames f = split.frames(container, c.titleBar);
        EXPECT_EQ(f.topLeft, c.expected.topLeft) << c.vertical;
        EXPECT_EQ(f.topRight, c.expected.topRight) << c.vertical;
        EXPECT_EQ(f.track, c.expected.track) << c.vertical;
        EXPECT_EQ(f.stack, c.expected.stack) << c.vertical;
        EXPECT_EQ(f.verticalDivider, c.expected.verticalDivider) << c.vertical;
        EXPECT_EQ(f.horizontalDivider, c.expected.horizontalDivider) << c.vertical;
        EXPECT_EQ(f.handle, c.expected.handle) << c.vertical;
    }
}

TEST(QuadrantSplitFrames, TinyContainerGivesNoNegativePanes) {
    QuadrantSplit split;
    // A 3-point bar centred on 1 reaches from -0.5 to 2.5, beyond the container on both sides;
    // plain subtraction would give panes of size -0.5.
    const QuadrantFrames f = split.frames(QSizeF(2, 2), 0);
    for (const QRectF& pane : {f.topLeft, f.topRight, f.track, f.stack}) {
        EXPECT_GE(pane.width(), 0);
        EXPECT_GE(pane.height(), 0);
    }
}

TEST(DividerGeometry, GripDotsAreCentredAlongTheBar) {
    const QRectF vertical(0, 0, 3, 100);
    const auto v = DividerGeometry::gripDots(DividerOrientation::vertical, vertical);
    // Three dots of 2 points, 4 apart from start to start, cover 45 to 55 around the middle at 50.
    // Across the bar they sit at (3 - 2) / 2 = 0.5.
    EXPECT_EQ(v[0], QRectF(0.5, 45, 2, 2));
    EXPECT_EQ(v[1], QRectF(0.5, 49, 2, 2));
    EXPECT_EQ(v[2], QRectF(0.5, 53, 2, 2));
    const QRectF horizontal(0, 0, 100, 3);
    const auto h = DividerGeometry::gripDots(DividerOrientation::horizontal, horizontal);
    EXPECT_EQ(h[0], QRectF(45, 0.5, 2, 2));
    EXPECT_EQ(h[2], QRectF(53, 0.5, 2, 2));
}

TEST(DividerGeometry, MovementFollowsTheDragAxis) {
    const QPointF from(100, 100);
    const QPointF to(110, 120); // 10 right, 20 down
    // The orientation names the bar, not the movement: a vertical bar moves sideways and gets x, a
    // horizontal one gets y, positive downwards.
    EXPECT_EQ(DividerGeometry::movementAlongAxis(DividerOrientation::vertical, from, to), 10);
    EXPECT_EQ(DividerGeometry::movementAlongAxis(DividerOrientation::horizontal, from, to), 20);
}
