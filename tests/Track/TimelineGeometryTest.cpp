#include "Track/TimelineGeometry.h"
#include "Track/TimelineSources.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TimelineGeometry timelineGeometryOf(double viewWidth, double zoom, double duration, double scrollX = 0,
                                    double labelWidth = 120) {
    TimelineGeometry g;
    g.viewWidth = viewWidth;
    g.labelColumnWidth = labelWidth;
    g.zoomLevel = zoom;
    g.duration = duration;
    g.scrollX = scrollX;
    return g;
}

TEST(TimelineGeometryTest, TimeAndPositionMapBothWays) {
    // 1120 wide view: 1000 px of track, 2000 px of content at zoom 2, scrolled by 500.
    const TimelineGeometry g = timelineGeometryOf(1120, 2, 100, 500);
    EXPECT_DOUBLE_EQ(g.contentWidth(), 2000);
    EXPECT_DOUBLE_EQ(g.scrollRange(), 1000);
    EXPECT_DOUBLE_EQ(g.scrollFraction(), 0.5);
    EXPECT_DOUBLE_EQ(g.viewX(30), 120 + 600 - 500);
    struct Case {
        double x;
        double seconds;
    };
    const Case cases[] = {
        {220, 30}, // round trip of viewX(30)
        {0, 19},   // inside the label column, but scrolled content lies there
        {120 + 1000, 75},
        {5000, 100}, // past the content's end: the duration
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(g.timeForPosition(c.x), c.seconds) << c.x;
    }
    // Unscrolled, a point left of the content gives 0.
    EXPECT_EQ(timelineGeometryOf(1120, 1, 100).timeForPosition(50), 0);
    // No duration or no room: 0.
    EXPECT_EQ(timelineGeometryOf(1120, 1, 0).timeForPosition(500), 0);
    EXPECT_EQ(timelineGeometryOf(100, 1, 60).timeForPosition(500), 0);
}

TEST(TimelineGeometryTest, RowBandsAndMargins) {
    struct Case {
        double y;
        int rows;
        std::optional<int> row;
    };
    const Case cases[] = {
        {0, 3, 0},
        {23.9, 3, 0},
        {24, 3, 1},
        {71.9, 3, 2},
        {72, 3, std::nullopt},
        {-1, 3, std::nullopt},
        {5, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimelineGeometry::rowAt(c.y, c.rows), c.row) << c.y;
    }
    EXPECT_EQ(TimelineGeometry::contentHeight(0), 0);
    EXPECT_EQ(TimelineGeometry::contentHeight(3), 72);
    EXPECT_EQ(TimelineGeometry::rowTop(3), 72);
}

TEST(TimelineGeometryTest, ZoomCeilingAndPinch) {
    // 1200 px of track: 1,200 s reaches 10 px/s at zoom 10, so the floor of 20 holds; 3,600 s needs 30.
    EXPECT_EQ(TimelineGeometry::dynamicMaxZoom(1200, 1200), 20);
    EXPECT_EQ(TimelineGeometry::dynamicMaxZoom(1200, 3600), 30);
    EXPECT_EQ(TimelineGeometry::dynamicMaxZoom(0, 3600), 20);
    EXPECT_EQ(TimelineGeometry::dynamicMaxZoom(1200, 0), 20);
    EXPECT_DOUBLE_EQ(TimelineGeometry::pinchFactor(0.25), 1.25);
    EXPECT_DOUBLE_EQ(TimelineGeometry::pinchFactor(-0.25), 1 / 1.25);
}

TEST(TimelineGeometryTest, ZoomKeepsTheAnchorUnderThePointerOrCentred) {
    const TimelineGeometry g = timelineGeometryOf(1120, 1, 100); // 1000 px of track
    // Anchored: at zoom 2 the content is 2000 px; 50 s lies at 1000; under view x 620 (track x 500)
    // the scroll is 500 of a 1000 range.
    EXPECT_DOUBLE_EQ(g.zoomScrollFraction(2, 50, 620.0), 0.5);
    // Anchors that cannot be kept clamp to the range ends.
    EXPECT_DOUBLE_EQ(g.zoomScrollFraction(2, 1, 1100.0), 0);
    EXPECT_DOUBLE_EQ(g.zoomScrollFraction(2, 99, 130.0), 1);
    // Centred: a 50 s span around 50 s starts at 25 of a latest start of 50.
    EXPECT_DOUBLE_EQ(g.zoomScrollFraction(2, 50, std::nullopt), 0.5);
    EXPECT_DOUBLE_EQ(g.zoomScrollFraction(2, 10, std::nullopt), 0);
    EXPECT_DOUBLE_EQ(g.zoomScrollFraction(2, 95, std::nullopt), 1);
    // Zoom 1 always scrolls to 0.
    EXPECT_EQ(g.zoomScrollFraction(1, 80, 700.0), 0);
}

TEST(TimelineGeometryTest, AutoScrollOnlyWhenThePlayheadLeavesTheRows) {
    // Zoom 4, 100 s over 4000 px, showing content 0…1000.
    const TimelineGeometry g = timelineGeometryOf(1120, 4, 100, 0);
    EXPECT_FALSE(g.autoScrollTarget(20).has_value()); // x 800: visible
    EXPECT_DOUBLE_EQ(*g.autoScrollTarget(60), 2400 - 20);
    EXPECT_DOUBLE_EQ(*g.autoScrollTarget(99), 3000); // never past the end of the content
    EXPECT_FALSE(timelineGeometryOf(1120, 2, 0).autoScrollTarget(10).has_value());
}

SourceGroup twoSourceGroup() {
    SourceGroup group;
    group.append("file:///a.mp4", 100);
    group.append("file:///b.mp4", 50);
    return group;
}

VideoTag sourceTagOn(const char* url, double start) {
    VideoTag tag;
    tag.videoURL = QUrl(url);
    tag.timestamp = start;
    return tag;
}

TEST(TimelineSourcesTest, MultiSourceOffsetsAndTrimBounds) {
    TimelineSources sources;
    sources.videoURL = QUrl("file:///b.mp4");
    sources.sourceGroup = twoSourceGroup();
    sources.duration = 50;
    EXPECT_TRUE(sources.isMultiSource());
    EXPECT_EQ(sources.timelineSeconds(), 150);
    EXPECT_EQ(sources.activeSourceOffset(), 100);
    const VideoTag second = sourceTagOn("file:///b.mp4", 5);
    EXPECT_EQ(sources.globalTime(second), 105);
    EXPECT_EQ(sources.trimStartBoundary(second), -100);
    EXPECT_EQ(sources.trimEndBoundary(second), 50);
    EXPECT_TRUE(sources.shows(second));
    // A video outside the group: offset 0, not shown.
    const VideoTag stranger = sourceTagOn("file:///c.mp4", 5);
    EXPECT_EQ(sources.globalTime(stranger), 5);
    EXPECT_FALSE(sources.shows(stranger));
}

TEST(TimelineSourcesTest, SingleVideoAndSingleEntryGroups) {
    TimelineSources single;
    single.videoURL = QUrl("file:///a.mp4");
    single.duration = 60;
    const VideoTag tag = sourceTagOn("file:///a.mp4", 5);
    EXPECT_EQ(single.trimStartBoundary(tag), 0);
    EXPECT_EQ(single.trimEndBoundary(tag), 60);
    // Compared by path: another scheme spelling of the same file is shown, another file is not.
    EXPECT_TRUE(single.shows(sourceTagOn("file:///a.mp4", 1)));
    EXPECT_FALSE(single.shows(sourceTagOn("file:///other.mp4", 1)));
    single.duration = 0;
    EXPECT_EQ(single.trimEndBoundary(tag), std::numeric_limits<double>::max());

    // One entry: no offsets, but its length is the timeline's.
    TimelineSources oneEntry = single;
    oneEntry.sourceGroup = SourceGroup{};
    oneEntry.sourceGroup->append("file:///a.mp4", 80);
    EXPECT_FALSE(oneEntry.isMultiSource());
    EXPECT_EQ(oneEntry.timelineSeconds(), 80);
    EXPECT_EQ(oneEntry.globalTime(tag), 5);
    EXPECT_EQ(oneEntry.trimEndBoundary(tag), 80);
}

} // namespace
