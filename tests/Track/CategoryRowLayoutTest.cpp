#include "Track/CategoryRowLayout.h"

#include <gtest/gtest.h>

namespace {

TEST(CategoryRowLayoutTest, MarkersPlacedByTimeAndLiftedOffOverlaps) {
    // 100 s over 1000 pixels, a 40-pixel container: markers 24 high, centred at y 8.
    const auto frames = CategoryRowLayout::frames(
        {{10, 2.0}, {10.5, 2.0}, {11, 2.0}, {50, std::nullopt}, {51, 0.1}, {70, 1.0}}, 100, QSizeF(1000, 40));
    ASSERT_TRUE(frames.has_value());
    struct Expected {
        double x;
        double y;
        double width;
    };
    const Expected expected[] = {
        {100, 8, 20}, {105, 20, 20}, {110, -4, 20}, // a run of overlaps alternates
        {500, 8, 10},                               // a moment counts as one second
        {510, 8, 8}, // touching the previous edge is no overlap; 8 wide at least
        {700, 8, 10},
    };
    for (size_t i = 0; i < frames->size(); ++i) {
        EXPECT_DOUBLE_EQ((*frames)[i].x(), expected[i].x) << i;
        EXPECT_DOUBLE_EQ((*frames)[i].y(), expected[i].y) << i;
        EXPECT_DOUBLE_EQ((*frames)[i].width(), expected[i].width) << i;
        EXPECT_DOUBLE_EQ((*frames)[i].height(), 24) << i;
    }
    EXPECT_FALSE(CategoryRowLayout::frames({{1, 1.0}}, 0, QSizeF(1000, 40)).has_value());
    EXPECT_FALSE(CategoryRowLayout::frames({{1, 1.0}}, 100, QSizeF(0, 40)).has_value());
    EXPECT_DOUBLE_EQ(CategoryRowLayout::time(250, 1000, 100), 25);
}

} // namespace
