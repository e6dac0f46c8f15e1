#include "Stack/StackClipLayout.h"

#include <gtest/gtest.h>

using namespace StackClipLayout;

namespace {

StackItem layoutClip(double seconds) {
    return StackItem::make(StackItemContent::clip(
        {QUuid::createUuid(), QUrl::fromLocalFile("/v.mov"), 10, 10 + seconds, 10, 10 + seconds}));
}

StackItem layoutStopFrame(double seconds) {
    return StackItem::make(StackItemContent::stopFrame({QUrl::fromLocalFile("/v.mov"), 3, seconds, "f.png"}));
}

// A stack with one row per list of clip durations.
Stack layoutStack(const std::vector<std::vector<double>>& rows) {
    Stack stack = Stack::make();
    for (const auto& durations : rows) {
        StackRow row = StackRow::make("Row");
        for (double seconds : durations) {
            row.items.push_back(layoutClip(seconds));
        }
        stack.rows.push_back(row);
    }
    return stack;
}

} // namespace

TEST(StackClipLayoutTest, DurationsAreTheLongestRowAndTheSumOfAllItems) {
    Stack stack = layoutStack({{4, 6}, {25}});
    stack.rows[0].items.push_back(layoutStopFrame(0));
    EXPECT_DOUBLE_EQ(contentDuration(stack), 25);
    EXPECT_DOUBLE_EQ(totalDuration(stack), 35);
    EXPECT_DOUBLE_EQ(timelineSpan(40, 25), 40);
    EXPECT_DOUBLE_EQ(timelineSpan(20, 25), 25);
    EXPECT_DOUBLE_EQ(timelineSpan(0, 25), 25);
    EXPECT_DOUBLE_EQ(contentDuration(Stack::make()), 0);
}

TEST(StackClipLayoutTest, MinimumWidthShrinksSoTheFullestRowFits) {
    const struct {
        size_t items;
        double baseWidth;
        double expected;
    } cases[] = {
        {10, 1000, 4},   // wide pane: the preferred minimum
        {200, 1000, 2},  // floor(850 / 200 - 2) = 2
        {1000, 1000, 1}, // never below 1
        {10, 0, 4},      // no width yet
        {0, 1000, 4},    // no items
    };
    for (const auto& c : cases) {
        const Stack stack = layoutStack({std::vector<double>(c.items, 1.0), {1}});
        EXPECT_DOUBLE_EQ(effectiveMinimumClipPixels(stack, c.baseWidth), c.expected)
            << c.items << " items in " << c.baseWidth;
    }
}

TEST(StackClipLayoutTest, ZoomFloorOnlyWhileModest) {
    // 100 s span, 1000 points: a 1 s item needs zoom 0.4 to be 4 points wide, which becomes the
    // floor; a 0.1 s item would need 4, so no floor applies and it gets the minimum width.
    const struct {
        double shortest;
        double zoomLevel;
        double expectedZoom;
    } cases[] = {
        {1, 0.1, 0.4}, {1, 2, 2}, {0.1, 0.1, 0.1}, {0.0005, 0.1, 0.1}, // too short to count
    };
    for (const auto& c : cases) {
        const Stack stack = layoutStack({{c.shortest, 100 - c.shortest}});
        const Scale result = scale(stack, 1000, c.zoomLevel, 100);
        EXPECT_NEAR(result.effectiveZoom, c.expectedZoom, 1e-9) << c.shortest << " at " << c.zoomLevel;
        EXPECT_NEAR(result.pixelsPerSecond, 1000 * c.expectedZoom / 100, 1e-9);
    }
    // A pane narrower than 100 points is laid out as 100 wide.
    EXPECT_DOUBLE_EQ(scale(layoutStack({{10}}), 40, 1, 10).baseWidth, 100);
}

TEST(StackClipLayoutTest, ShortBoxesPushLaterBoxesRightAndNeverOverlap) {
    const Stack stack = layoutStack({{10, 0.01, 0.01, 10}});
    const std::vector<Box> boxes = placeRow(stack.rows[0], 10, 4);
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_DOUBLE_EQ(boxes[0].x, 2);
    EXPECT_DOUBLE_EQ(boxes[0].width, 100);
    EXPECT_DOUBLE_EQ(boxes[1].width, 4); // minimum width
    EXPECT_DOUBLE_EQ(boxes[1].x, 104);
    EXPECT_DOUBLE_EQ(boxes[2].x, 110);
    // The last box would start at its time (10.02 s, 100.2 points) but the pushed boxes end at 114.
    EXPECT_DOUBLE_EQ(boxes[3].x, std::max(10 * 10.02, boxes[2].right()) + 2);
    for (size_t i = 1; i < boxes.size(); ++i) {
        EXPECT_GE(boxes[i].x, boxes[i - 1].right() + clipSpacing);
    }
}

TEST(StackClipLayoutTest, MoveDragClosesTheRowAndOpensAGapAtTheTarget) {
    const Stack stack = layoutStack({{1, 1, 1}});
    const StackRow& row = stack.rows[0];
    DragState drag;
    drag.movedItemId = row.items[0].id;
    drag.targetRowId = row.id;
    drag.targetIndex = 1; // before the third item, counted without the moved one
    drag.gapWidth = 30;
    const std::vector<Box> boxes = placeRow(row, 10, 4, drag);
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].itemId, row.items[1].id);
    EXPECT_DOUBLE_EQ(boxes[0].x, 2);
    EXPECT_EQ(boxes[1].itemId, row.items[2].id);
    EXPECT_DOUBLE_EQ(boxes[1].x, 12 + 2 + 30);

    // Another row opens no gap.
    drag.targetRowId = QUuid::createUuid();
    EXPECT_DOUBLE_EQ(placeRow(row, 10, 4, drag)[1].x, 14);
}

TEST(StackClipLayoutTest, VirtualSpanFollowsTheFirstClipAndResetsWhenContentShrinks) {
    const Stack first = layoutStack({{3}});
    EXPECT_DOUBLE_EQ(updateVirtualSpan(first, 0, 0).virtualDuration, 20);

    const Stack emptyFirstRow = layoutStack({{}, {3}});
    EXPECT_DOUBLE_EQ(updateVirtualSpan(emptyFirstRow, 0, 0).virtualDuration, 0);

    // 100 s of content shrinks to 3 s: below a quarter of the 100 s span and below the last content.
    const VirtualSpanUpdate shrunk = updateVirtualSpan(first, 100, 100);
    EXPECT_TRUE(shrunk.resetZoom);
    EXPECT_DOUBLE_EQ(shrunk.virtualDuration, 20); // set again from the first clip

    // Growing content, or content still above a quarter, keeps the span.
    EXPECT_FALSE(updateVirtualSpan(first, 100, 2).resetZoom);
    EXPECT_FALSE(updateVirtualSpan(layoutStack({{30}}), 100, 100).resetZoom);
}

TEST(StackClipLayoutTest, PinchKeepsTheTimeUnderThePointer) {
    PinchInput input;
    input.magnification = 1; // zoom 1 -> 2
    input.span = 60;
    input.visibleWidth = 600;
    input.pointerX = 150;
    const std::optional<PinchStep> step = pinchStep(input);
    ASSERT_TRUE(step);
    EXPECT_DOUBLE_EQ(step->zoomLevel, 2);
    EXPECT_TRUE(step->anchored);
    EXPECT_DOUBLE_EQ(step->scrollX, 150);
    EXPECT_DOUBLE_EQ(step->scrollFraction, 0.25);

    // +0.5 then -0.5 return to the old zoom.
    input.magnification = 0.5;
    const double grown = pinchStep(input)->zoomLevel;
    input.zoomLevel = grown;
    input.magnification = -0.5;
    EXPECT_DOUBLE_EQ(pinchStep(input)->zoomLevel, 1);

    // A narrow pane uses 100 points as the fitted width.
    input.zoomLevel = 1;
    input.magnification = 1;
    input.visibleWidth = 80;
    input.pointerX = 40;
    EXPECT_DOUBLE_EQ(pinchStep(input)->scrollX, (200.0 / 60) * (40 / (100.0 / 60)) - 40);
}

TEST(StackClipLayoutTest, PinchDoesNothingOnAnEmptyTimelineOrAtALimit) {
    PinchInput input;
    input.magnification = 0.5;
    input.visibleWidth = 600;
    EXPECT_FALSE(pinchStep(input)) << "no span";
    input.span = 10;
    input.zoomLevel = 20;
    EXPECT_FALSE(pinchStep(input)) << "at the top";
    input.zoomLevel = 0.1;
    input.magnification = -0.5;
    EXPECT_FALSE(pinchStep(input)) << "at the bottom";
    input.zoomLevel = 1;
    input.visibleWidth = 0;
    const std::optional<PinchStep> unanchored = pinchStep(input);
    ASSERT_TRUE(unanchored);
    EXPECT_FALSE(unanchored->anchored);
}

TEST(StackClipLayoutTest, RowsArePatchedOnlyWhileUnchanged) {
    const Stack stack = layoutStack({{1}, {1}, {1}});
    const QUuid a = stack.rows[0].id;
    const QUuid b = stack.rows[1].id;
    const QUuid c = stack.rows[2].id;
    const struct {
        const char* name;
        std::vector<QUuid> shown;
        bool patch;
    } cases[] = {
        {"same rows", {a, b, c}, true},
        {"row added", {a, b}, false},
        {"row removed", {a, b, c, QUuid::createUuid()}, false},
        {"row replaced", {a, b, QUuid::createUuid()}, false},
        {"rows reordered", {b, a, c}, false},
        {"nothing shown", {}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(canPatchRows(c.shown, stack), c.patch) << c.name;
    }
    EXPECT_FALSE(canPatchRows({a, b, c}, layoutStack({{}, {}, {}}))) << "no items";
}
