// The build canvas's arithmetic: layout frames and the fallback grid, the canvas size, scrolling,
// grip resizes on the 4-point grid, drags with an axis lock inside the canvas, and where the floating
// editor goes.
#include "TagWindows/CanvasGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Position is the one argument without a default, because it decides whether the layout uses the
// fallback grid. The default 80 × 32 is also the size that make gives a new button.
CustomTagButton geometryButtonAt(QPointF position, QSizeF size = {80, 32}) {
    CustomTagButton button =
        CustomTagButton::make("B", std::nullopt, 0, 0, Qt::blue, true, CustomTagButtonKind::tag,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    button.position = position;
    button.size = size;
    return button;
}

// Each inner vector becomes one uncollapsed row, in the order given, since the fallback grid takes
// a button's y from the index of its row.
CustomTagWindow geometryWindowOf(const std::vector<std::vector<CustomTagButton>>& rows) {
    CustomTagWindow window = CustomTagWindow::make("W", "");
    for (const auto& buttons : rows) {
        window.rows.push_back(CustomTagRow{QUuid::createUuid(), "Row", buttons, false});
    }
    return window;
}

// Drops the ids and keeps the order of layoutFrames, row by row and left to right, so with two
// rows of three, index 3 is the first button of the second row.
std::vector<QRectF> layoutFramesOf(const CustomTagWindow& window, double pitch) {
    std::vector<QRectF> frames;
    for (const auto& [id, frame] : CanvasGeometry::layoutFrames(window, pitch)) {
        frames.push_back(frame);
    }
    return frames;
}

} // namespace

// The first grid cell is at (20, 20). Along a row, x moves on by the button's width plus 2: 20 +
// 80 + 2 = 102, then 184. Each further row lies one pitch lower, so the second is at 20 + 50 = 70,
// or at 80 with a pitch of 60.
TEST(CanvasGeometry, ButtonsAtTheOriginGoOnTheFallbackGrid) {
    const CustomTagWindow grid =
        geometryWindowOf({{geometryButtonAt({0, 0}), geometryButtonAt({0, 0}), geometryButtonAt({0, 0})},
                          {geometryButtonAt({0, 0}), geometryButtonAt({0, 0}), geometryButtonAt({0, 0})}});
    const std::vector<QRectF> binding = layoutFramesOf(grid, 50);
    EXPECT_EQ(binding[1].topLeft(), QPointF(102, 20));
    EXPECT_EQ(binding[2].topLeft(), QPointF(184, 20));
    EXPECT_EQ(binding[3].topLeft(), QPointF(20, 70));
    EXPECT_EQ(layoutFramesOf(grid, 60)[3].topLeft(), QPointF(20, 80));

    // Only exactly (0, 0) uses the grid, and a grid button follows at the row's current x.
    const std::vector<QRectF> mixed =
        layoutFramesOf(geometryWindowOf({{geometryButtonAt({0, 30}), geometryButtonAt({0, 0})}}), 50);
    // An x of 0 alone does not send a button to the grid. The placed button also leaves the row's
    // running x untouched, so the grid button after it starts at 20 and not at 102.
    EXPECT_EQ(mixed[0].topLeft(), QPointF(0, 30));
    EXPECT_EQ(mixed[1].topLeft(), QPointF(20, 20));
}

// Positions are limited to 10000 either way, and a NaN x becomes 0 while y is kept. A size with an
// infinite or negative side is replaced as a whole by 80 × 32, even if its other side was usable;
// one that is merely too large is cut to 400 × 200.
TEST(CanvasGeometry, TemplateFramesAreFiniteAndBoundedBeforeTheCanvasGrows) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        QPointF position;
        QSizeF size;
        QRectF shown;
    } cases[] = {
        {"ordinary", {10, 20}, {80, 32}, {10, 20, 80, 32}},
        {"huge position", {1e12, -1e12}, {80, 32}, {10000, -10000, 80, 32}},
        {"not a number", {std::nan(""), 5}, {80, 32}, {0, 5, 80, 32}},
        {"infinite size", {0, 0}, {inf, 10}, {0, 0, 80, 32}},
        {"negative size", {0, 0}, {-5, 10}, {0, 0, 80, 32}},
        {"oversized", {0, 0}, {5000, 900}, {0, 0, 400, 200}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanvasGeometry::sanitizedFrame(c.position, c.size), c.shown) << c.what;
    }
    // layoutFrames has to apply the same limits: the frame becomes 400 × 200 at (10000, 10000),
    // and its far corner plus 3 gives 10403 × 10203. Unlimited, the canvas would have to grow to
    // about 1e300.
    const CustomTagWindow hostile = geometryWindowOf({{geometryButtonAt({1e300, 1e300}, {1e300, 1e300})}});
    EXPECT_EQ(CanvasGeometry::canvasSize(CanvasGeometry::layoutFrames(hostile, 50), {400, 300}),
              QSizeF(10403, 10203));
}

// The canvas ends 3 points past the furthest right and bottom edges: 420 + 80 + 3 = 503 and 268 +
// 32 + 3 = 303. The visible size is the lower limit, and the whole answer when there are no
// frames. The frame at negative coordinates extends nothing.
TEST(CanvasGeometry, TheCanvasCoversItsContentAndTheVisibleArea) {
    const std::vector<std::pair<QUuid, QRectF>> frames = {{QUuid::createUuid(), QRectF(420, 268, 80, 32)},
                                                          {QUuid::createUuid(), QRectF(-50, -20, 80, 32)}};
    EXPECT_EQ(CanvasGeometry::canvasSize(frames, {800, 600}), QSizeF(800, 600));
    EXPECT_EQ(CanvasGeometry::canvasSize(frames, {400, 200}), QSizeF(503, 303));
    EXPECT_EQ(CanvasGeometry::canvasSize({}, {400, 200}), QSizeF(400, 200));
    // An offset runs from 0 to content minus viewport: 1000 − 1000 = 0 across and 1000 − 600 = 400
    // down.
    EXPECT_EQ(CanvasGeometry::clampedScrollOffset({-50, 10000}, {1000, 1000}, {1000, 600}), QPointF(0, 400));
}

// Sizes round to multiples of 4 (103 / 4 = 25.75, so 104) and stay between 44 × 24 and 400 × 200.
// The canvas leaves 1000 − 800 = 200 by 1000 − 900 = 100 in the edge case; at (980, 990) only 20 ×
// 10 is left, yet the minimum holds. With the aspect kept, the side with the larger scale leads:
// 160 / 100 = 1.6 beats 60 / 50 = 1.2, so the height becomes 50 × 1.6 = 80.
TEST(CanvasGeometry, GripResizesOnAFourPointGridWithinLimits) {
    const QSizeF canvas(1000, 1000);
    const struct {
        const char* what;
        QRectF original;
        QPointF drag;
        bool keepAspect;
        QSizeF expected;
    } cases[] = {
        {"103 × 41 rounds to 104 × 40", {100, 100, 100, 40}, {3, 1}, false, {104, 40}},
        {"102 is halfway and rounds up", {100, 100, 100, 40}, {2, 0}, false, {104, 40}},
        {"far up-left stops at the minimum", {100, 100, 100, 40}, {-500, -500}, false, {44, 24}},
        {"far down-right stops at the maximum", {100, 100, 100, 40}, {900, 900}, false, {400, 200}},
        {"the canvas edge stops it first", {800, 900, 100, 40}, {900, 900}, false, {200, 100}},
        {"the minimum wins over the canvas edge", {980, 990, 10, 5}, {1, 1}, false, {44, 24}},
        {"Shift, width leads", {100, 100, 100, 50}, {60, 10}, true, {160, 80}},
        {"Shift, height leads", {100, 100, 100, 50}, {10, 30}, true, {160, 80}},
    };
    for (const auto& c : cases) {
        // QRectF::bottomRight is exactly x + width and y + height, without the one-off of QRect,
        // so the grip starts on the true corner.
        const QPointF start = c.original.bottomRight();
        EXPECT_EQ(CanvasGeometry::resizedSize(c.original, start, start + c.drag, c.keepAspect, canvas),
                  c.expected)
            << c.what;
    }
}

TEST(CanvasGeometry, DragsLockToOneAxisAndStopAsAGroupAtTheEdges) {
    using CanvasGeometry::DragAxis;
    const QPointF origin(100, 100);
    EXPECT_EQ(CanvasGeometry::chooseDragAxis(origin, {110, 110}), DragAxis::vertical)
        << "a tie locks vertically";
    EXPECT_EQ(CanvasGeometry::chooseDragAxis(origin, {110, 103}), DragAxis::horizontal);
    // The coordinate across the lock goes back to the origin's 100, whatever the pointer does
    // there.
    EXPECT_EQ(CanvasGeometry::applyDragAxis(DragAxis::horizontal, origin, {140, 105}), QPointF(140, 100));
    EXPECT_EQ(CanvasGeometry::applyDragAxis(DragAxis::vertical, origin, {140, 105}), QPointF(100, 105));

    const std::vector<QRectF> group = {{10, 50, 80, 32}, {300, 20, 80, 32}};
    const QSizeF canvas(500, 400);
    // The outermost edges limit the whole group, so its members keep their spacing. Left edge 10
    // and top edge 20 allow −10 and −20, though they belong to different frames; the other way 500
    // − 380 = 120 and 400 − 82 = 318 remain.
    EXPECT_EQ(CanvasGeometry::clampGroupDisplacement({-40, -40}, group, canvas), QPointF(-10, -20));
    EXPECT_EQ(CanvasGeometry::clampGroupDisplacement({300, 500}, group, canvas), QPointF(120, 318));
    EXPECT_EQ(CanvasGeometry::clampGroupDisplacement({5, 5}, group, canvas), QPointF(5, 5));
}

// The editor keeps 12 points from the button and 10 from the bounds. On the right that is 180 + 12
// = 192, with 216 − 300 / 2 = 66 centring it; on the left 700 − 12 − 144 = 544; below 52 + 12 =
// 64. In the 330-high bounds the centred y of −114 is raised to 10. A pane of 160 cannot take 144
// plus two margins, so the editor sits at x = 10 and y = 600 − 10 − 300 = 290.
TEST(CanvasGeometry, TheEditorGoesBesideTheButtonWhereItFits) {
    const QRectF bounds(0, 0, 800, 600);
    const double height = 300;
    const struct {
        const char* what;
        QRectF button;
        QRectF bounds;
        QPointF expected;
    } cases[] = {
        {"room on the right: centred beside it", {100, 200, 80, 32}, bounds, {192, 66}},
        {"too close to the right edge: on its left", {700, 200, 80, 32}, bounds, {544, 66}},
        {"too close to the top for either side: below it", {300, 20, 80, 32}, bounds, {268, 64}},
        {"nothing fits: the right-hand place clamped", {300, 20, 80, 32}, QRectF(0, 0, 800, 330), {392, 10}},
        {"a pane 160 wide: pinned to the lower left", {10, 10, 80, 32}, QRectF(0, 0, 160, 600), {10, 290}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CanvasGeometry::floatingEditorOrigin(c.button, height, c.bounds), c.expected) << c.what;
    }
}

// The tag pane of a 1280 × 720 window is shorter than the editor: the editor goes beside the button
// over the rest of the window, whole, instead of cut off under the pane's bar. Where the pane holds
// it (1920 × 1080) it stays in the pane, where it always went.
TEST(CanvasGeometry, TheEditorOpensWholeInTheWindowWhenItsPaneIsTooShort) {
    const double height = 385; // the tag editor of a tag button
    const QRectF small(0, 0, 1280, 690);
    const QRectF smallPane(640, 375, 640, 315);
    const QRectF large(0, 0, 1920, 1050);
    const QRectF largePane(960, 560, 960, 490);
    const struct {
        const char* what;
        QRectF window;
        QRectF pane;
        QRectF button;
        QPointF expected;
    } cases[] = {
        {"1280: a first-row button, beside it on the right",
         small,
         smallPane,
         {660, 395, 90, 34},
         {762, 219.5}},
        {"1280: a button at the pane's right edge, on its left",
         small,
         smallPane,
         {1180, 395, 90, 34},
         {1024, 219.5}},
        {"1280: a button low in the pane, above it", small, smallPane, {660, 640, 90, 34}, {633, 243}},
        {"1920: a first-row button, in the pane as before",
         large,
         largePane,
         {980, 580, 90, 34},
         CanvasGeometry::floatingEditorOrigin({980, 580, 90, 34}, height, largePane)},
        {"a window shorter than the editor: its top shows",
         QRectF(0, 0, 640, 300),
         QRectF(0, 150, 640, 150),
         {20, 170, 90, 34},
         {10, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QPointF origin = CanvasGeometry::floatingEditorOrigin(c.button, height, c.pane, c.window);
        EXPECT_EQ(origin, c.expected);
        const QRectF editor(origin, QSizeF(CanvasGeometry::kEditorWidth, height));
        // Only a window with room for the editor and a margin of 10 at both ends can meet these
        // checks; the 300-point one is judged by its origin alone.
        if (c.window.height() >= height + 20) {
            EXPECT_TRUE(c.window.adjusted(10, 10, -10, -10).contains(editor)) << "not whole in the window";
            EXPECT_FALSE(editor.intersects(c.button)) << "over the button";
        }
    }
    // The loop looks at the window only, so staying inside the pane is checked here.
    EXPECT_TRUE(largePane.contains(
        QRectF(CanvasGeometry::floatingEditorOrigin({980, 580, 90, 34}, height, largePane, large),
               QSizeF(CanvasGeometry::kEditorWidth, height))));
}
