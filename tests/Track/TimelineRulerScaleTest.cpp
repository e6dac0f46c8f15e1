// The labels of the ruler marks: neighbouring marks never read alike, at any zoom and past the first
// minute and hour, and a mark that lies on a tenth or hundredth reads as that value.
#include "Track/TimelineRulerScale.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using LabelFunction = std::function<QString(double seconds, double interval)>;

struct RulerLabels {
    const char* name;
    LabelFunction label;
};

void PrintTo(const RulerLabels& labels, std::ostream* out) {
    *out << labels.name;
}

class RulerLabelsAreDistinct : public ::testing::TestWithParam<RulerLabels> {};

} // namespace

// A two-hour timeline 1200 px wide, zoomed from the whole down to a few hundredths of a second, at
// the start, inside the first minute, past it and past the first hour.
TEST_P(RulerLabelsAreDistinct, AtEveryZoomAndPosition) {
    for (const double zoom : {1.0, 8.0, 60.0, 240.0, 1000.0, 2400.0, 12000.0, 60000.0, 240000.0}) {
        for (const double scroll : {0.0, 0.0079, 0.0083, 0.5, 0.9999}) {
            TimelineRulerScale scale;
            scale.duration = 7200;
            scale.zoomLevel = zoom;
            scale.scrollOffset = scroll;
            scale.trackWidth = 1200;
            const TimelineRulerScale::Interval interval = scale.interval();
            QStringList labels;
            for (const double t : scale.majorMarks(interval)) {
                labels << GetParam().label(t, interval.major);
            }
            ASSERT_GE(labels.size(), 2) << "zoom " << zoom << " scroll " << scroll;
            for (qsizetype i = 1; i < labels.size(); ++i) {
                EXPECT_NE(labels[i], labels[i - 1])
                    << "zoom " << zoom << " scroll " << scroll << ": " << labels.join(' ').toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rulers, RulerLabelsAreDistinct,
                         ::testing::Values(RulerLabels{"Timeline", &TimelineRulerScale::label},
                                           RulerLabels{"Stack",
                                                       [](double seconds, double interval) {
                                                           return TimelineRulerScale::timeLabel(seconds,
                                                                                                interval);
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimelineRulerScale, LabelsShowTheIntervalsPrecision) {
    struct Case {
        double seconds;
        double interval;
        const char* timeline;
        const char* stack;
    };
    const Case cases[] = {
        // The first minute, as the rulers always showed it.
        {5, 5, "5s", "5.0s"},
        {2.5, 0.5, "2.5s", "2.5s"},
        {2.3, 0.1, "2.3s", "2.3s"}, // 2.2999… in binary: still 2.3
        {3.14, 0.02, "3.14s", "3.14s"},
        {57.5, 0.5, "57.5s", "57.5s"},
        {0.25, 0.05, "0.25s", "0.25s"},
        // From ten seconds the stack's own label drops the tenths; marks closer than a second keep them.
        {12.5, 0.5, "12.5s", "12.5s"},
        {12, 2, "12s", "12s"},
        // Past the first minute and hour the seconds keep the interval's digits.
        {60, 0.5, "1:00.0", "1:00.0"},
        {60.5, 0.5, "1:00.5", "1:00.5"},
        {75, 5, "1:15", "1:15"},
        {61.3, 0.1, "1:01.3", "1:01.3"},
        {3723.25, 0.05, "1:02:03.25", "1:02:03.25"},
        {3600, 60, "1:00:00", "1:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimelineRulerScale::label(c.seconds, c.interval), c.timeline) << c.seconds;
        EXPECT_EQ(TimelineRulerScale::timeLabel(c.seconds, c.interval), c.stack) << c.seconds;
    }
}
