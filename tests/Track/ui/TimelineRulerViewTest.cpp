/*
 * Tests the time ruler above the timeline: which marks it chooses for a given width, duration and
 * zoom, which time range is visible, and how times are written. Most checks read the numbers from
 * the scale that the view derives from its current state, so a scale has to be fetched again after
 * a change. Only the blank-band check looks at painted pixels.
 */
#include "Track/ui/TimelineRulerView.h"
#include "Utilities/AppColors.h"

#include <QImage>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Platform::MediaTime;

namespace {

// A ruler 600 px of marks wide beside its 120 px column.
struct RulerFixture {
    // The 720 px include the 120 px column, which leaves 600 px for the duration: 60 s gives 10 px
    // per second.
    explicit RulerFixture(double seconds) {
        view.resize(720, TimelineRulerView::rulerHeight);
        view.duration = MediaTime::fromSeconds(seconds, 600);
    }
    // True when every pixel of the mark band (the top 5 px) right of the column is the background.
    bool markBandIsBlank() {
        const QImage image = view.grab().toImage();
        for (int y = 0; y < 5; ++y) {
            // Starts 5 px past the column's edge and stops before the last pixel, so edge lines do
            // not count as marks.
            for (int x = 125; x < image.width() - 1; ++x) {
                if (image.pixel(x, y) != AppColors::chrome().rgba()) {
                    return false;
                }
            }
        }
        return true;
    }
    TimelineRulerView view;
};

} // namespace

TEST(TimelineRulerViewTest, NoDurationDrawsOnlyTheBackground) {
    RulerFixture empty(0);
    EXPECT_TRUE(empty.markBandIsBlank());
    EXPECT_EQ(empty.view.visibleTimeRange(), (std::pair<double, double>{0, 0}));
    // The counter-check: with a duration the same band is not blank, so the test above can fail.
    RulerFixture minute(60);
    EXPECT_FALSE(minute.markBandIsBlank());
}

TEST(TimelineRulerViewTest, MinuteOverSixHundredPixelsMarksEveryFiveSecondsWithSecondTicks) {
    RulerFixture ruler(60);
    const TimelineRulerScale scale = ruler.view.scale();
    const TimelineRulerScale::Interval interval = scale.interval();
    EXPECT_EQ(interval, (TimelineRulerScale::Interval{5, 1}));
    QStringList labels;
    for (const double t : scale.majorMarks(interval)) {
        labels << TimelineRulerScale::timeLabel(t);
    }
    // Nothing at 0; the first labelled mark is the first positive multiple.
    EXPECT_EQ(labels, (QStringList{"5.0s", "10s", "15s", "20s", "25s", "30s", "35s", "40s", "45s", "50s",
                                   "55s", "1:00"}));
    // Of the 60 whole seconds after 0, the 12 multiples of five carry major marks, which leaves
    // 48.
    EXPECT_EQ(scale.minorMarks(interval).size(), 48u); // 10 px apart: shown, except under major marks
    ruler.view.zoomLevel = 20;                         // 3 s over 600 px: a tenth of a second is 20 px
    // At 200 px per second, major marks 0.2 s apart are 40 px apart.
    EXPECT_EQ(ruler.view.scale().interval().major, 0.2);
}

TEST(TimelineRulerViewTest, CrowdedMinorMarksAreLeftOut) {
    RulerFixture ruler(10);
    ruler.view.resize(120 + 450, TimelineRulerView::rulerHeight); // seconds 45 px apart, fifths 9 px
    const TimelineRulerScale scale = ruler.view.scale();
    const TimelineRulerScale::Interval interval = scale.interval();
    EXPECT_EQ(interval, (TimelineRulerScale::Interval{1, 0.2}));
    EXPECT_FALSE(scale.majorMarks(interval).empty());
    // The interval still names 0.2 as its minor step; minorMarks drops the ticks because 9 px is
    // too close, while 10 px was enough above.
    EXPECT_TRUE(scale.minorMarks(interval).empty());
}

TEST(TimelineRulerViewTest, VisibleRangeFollowsZoomAndScroll) {
    RulerFixture ruler(100);
    ruler.view.zoomLevel = 4;
    ruler.view.scrollOffset = 0.5;
    // Zoom 4 shows 25 of the 100 s. The offset is a fraction of the remaining 75 s, so 0.5 starts
    // the range at 37.5.
    EXPECT_EQ(ruler.view.visibleTimeRange(), (std::pair<double, double>{37.5, 62.5}));
    ruler.view.scrollOffset = 3; // clamped to the end
    EXPECT_EQ(ruler.view.visibleTimeRange(), (std::pair<double, double>{75, 100}));
}

TEST(TimelineRulerViewTest, LabelAndTimerTexts) {
    // Seconds are cut, not rounded: 59.9 gives "59s".
    const std::vector<std::pair<double, const char*>> labels = {
        {0.05, "50ms"}, {0.25, "0.25s"}, {2.5, "2.5s"}, {59.9, "59s"}, {65, "1:05"}, {3600, "1:00:00"}};
    for (const auto& [seconds, text] : labels) {
        EXPECT_EQ(TimelineRulerScale::timeLabel(seconds), text) << seconds;
    }
    // Unlike mark labels, the timer pads minutes to two digits, and negative or infinite times
    // read as zero.
    const std::vector<std::pair<double, const char*>> timers = {
        {-1, "00:00"}, {std::numeric_limits<double>::infinity(), "00:00"}, {65, "01:05"}, {3661, "1:01:01"}};
    for (const auto& [seconds, text] : timers) {
        EXPECT_EQ(TimelineRulerView::formatSmartTime(seconds), text) << seconds;
    }
    TimelineRulerView ruler;
    ruler.updateTimer(65);
    EXPECT_EQ(ruler.timerLabel()->text(), "01:05");
}

TEST(TimelineRulerViewTest, ColumnWidthMovesSeparatorAndTimer) {
    RulerFixture ruler(60);
    ruler.view.leftColumnWidth = 200;
    // Applies the new width to the child widgets; the timer ends up 16 px narrower than the
    // column.
    ruler.view.updateLeftColumnConstraint();
    EXPECT_EQ(ruler.view.verticalSeparator()->x(), 200);
    EXPECT_EQ(ruler.view.timerLabel()->width(), 184);
}
