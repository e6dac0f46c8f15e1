/*
 * Checks how scroll and pan distances become whole frame steps: two points make a frame, positive
 * distances go backward, and what is left over waits for the next event until the pan ends.
 */
#include "Input/ScrollScrubState.h"

#include <gtest/gtest.h>

namespace {

TEST(ScrollScrubState, FractionsOfAFrameCarryOverUntilAWholeStepBuildsUp) {
    ScrollScrubState state;
    EXPECT_FALSE(state.addScroll(1.9));
    // 1.9 + 0.2 makes 2.1: one frame uses up 2 and 0.1 remains.
    const auto step = state.addScroll(0.2);
    ASSERT_TRUE(step);
    EXPECT_EQ(step->direction, Direction::backward);
    EXPECT_EQ(step->frames, 1);
    EXPECT_NEAR(state.accumulatedScroll(), 0.1, 1e-9);
}

TEST(ScrollScrubState, APanScrubsByItsHorizontalTranslationSinceTheLastEvent) {
    ScrollScrubState state;
    state.beginPan();
    EXPECT_FALSE(state.panChanged(1.5));
    const auto back = state.panChanged(4.5); // 3 points more: 4.5 in all, two frames
    ASSERT_TRUE(back);
    EXPECT_EQ(back->direction, Direction::backward);
    EXPECT_EQ(back->frames, 2);
    const auto forward = state.panChanged(-2.0); // 6.5 points back: 6 in all, three frames
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->direction, Direction::forward);
    EXPECT_EQ(forward->frames, 3);
    EXPECT_NEAR(state.accumulatedPanDX(), 0.0, 1e-9);

    // Less than a step, so it stays accumulated and gives endPan something to clear.
    state.addScroll(1.0);
    state.endPan();
    EXPECT_EQ(state.accumulatedPanDX(), 0.0);
    EXPECT_EQ(state.accumulatedScroll(), 0.0);
    EXPECT_FALSE(state.latchedAxis());
}

} // namespace
