/*
 * Runs animated zooms on a live event loop, one to its end and one cut off by the controller's
 * destruction.
 */
#include "Track/ZoomController.h"

#include <QTest>

#include <gtest/gtest.h>

TEST(ZoomControllerAnimationTest, AnimatedZoomEasesToTheTargetAndCompletes) {
    ZoomController zoom;
    std::vector<double> levels;
    int completed = 0;
    zoom.onZoomChanged = [&](double level, double) { levels.push_back(level); };
    zoom.onZoomAnimationCompleted = [&] { ++completed; };
    zoom.applyZoom(4, 50, 100, true);
    EXPECT_TRUE(zoom.isAnimating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return completed == 1; }, 5000));
    EXPECT_FALSE(zoom.isAnimating());
    EXPECT_EQ(zoom.zoomLevel(), 4);
    // The zoom is aimed at 50 of 100, the middle, and the scroll offset ends there too.
    EXPECT_DOUBLE_EQ(zoom.scrollOffset(), 0.5);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back(), 4);
    EXPECT_TRUE(std::is_sorted(levels.begin(), levels.end()));
}

TEST(ZoomControllerAnimationTest, DestroyedWhileAnimatingIsSafe) {
    int completed = 0;
    {
        ZoomController zoom;
        zoom.onZoomAnimationCompleted = [&] { ++completed; };
        zoom.applyZoom(4, 50, 100, true);
    }
    // Runs the event loop for a while, so that a callback left over from the animation would have
    // its chance to fire.
    QTest::qWait(250);
    EXPECT_EQ(completed, 0);
}
