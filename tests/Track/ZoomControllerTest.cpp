/*
 * Checks how a zoom level is clamped and how the scroll offset is chosen to keep the current time
 * in the middle. The offset is a fraction from 0 to 1 of the scrollable range. Each applied zoom
 * is reported through a callback.
 */
#include "Track/ZoomController.h"

#include <gtest/gtest.h>

#include <vector>

TEST(ZoomControllerTest, ClampsAndCentresTheCurrentTime) {
    struct Case {
        double zoom;
        double currentTime;
        double expectedZoom;
        double expectedOffset;
    };
    // Zoom stays within 1 and 20. At zoom 4 a window shows 25 of 100 seconds and 75 can be
    // scrolled: centring 50 starts it at 37.5, which is 0.5. Times 5 and 98 would start it at -7.5
    // and 85.5, so the offset stops at 0 and 1.
    const std::vector<Case> cases{
        {50, 50, 20, 0.5}, {0.5, 50, 1, 0}, {4, 50, 4, 0.5}, {4, 5, 4, 0}, {4, 98, 4, 1},
    };
    for (const Case& c : cases) {
        ZoomController zoom;
        std::vector<std::pair<double, double>> reports;
        zoom.onZoomChanged = [&](double level, double offset) { reports.emplace_back(level, offset); };
        zoom.applyZoom(c.zoom, c.currentTime, 100, false);
        EXPECT_EQ(zoom.zoomLevel(), c.expectedZoom) << c.zoom << " at " << c.currentTime;
        EXPECT_DOUBLE_EQ(zoom.scrollOffset(), c.expectedOffset) << c.zoom << " at " << c.currentTime;
        EXPECT_EQ(reports.size(), 1u);
    }
    // A duration of zero gives offset 0 instead of a division by zero.
    EXPECT_EQ(ZoomController::centredOffset(4, 50, 0), 0);
}

TEST(ZoomControllerTest, SameLevelReportsTheUnchangedState) {
    ZoomController zoom;
    zoom.applyZoom(4, 50, 100, false);
    std::vector<std::pair<double, double>> reports;
    zoom.onZoomChanged = [&](double level, double offset) { reports.emplace_back(level, offset); };
    // Centring 90 would scroll to the end, but an unchanged level keeps the offset of 0.5 and
    // starts no animation.
    zoom.applyZoom(4, 90, 100, true);
    EXPECT_EQ(reports, (std::vector<std::pair<double, double>>{{4, 0.5}}));
    EXPECT_FALSE(zoom.isAnimating());

    zoom.isGestureActive = true; // a pinch applies at once even when asked to animate
    zoom.applyZoom(2, 50, 100, true);
    EXPECT_FALSE(zoom.isAnimating());
    EXPECT_EQ(zoom.zoomLevel(), 2);
}
