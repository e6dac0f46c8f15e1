/*
 * Checks the editing of tags on a timeline row by dragging, trimming and double-clicking, both
 * through direct calls and through real mouse events. A press on a marker picks an editing mode
 * and brings up an overlay, moves update it, and the release reports the new timing once and
 * clears both. The fixture records the reports in seconds, with a side left empty when the edit
 * did not touch it. It also counts how often editing starts and ends, which must stay in balance.
 */
#include "Track/ui/EditableTrackRowView.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using Platform::MediaTime;

namespace {

// Without a duration the tag is a moment, which has no ends to trim.
VideoTag editableRowTag(double start, std::optional<double> duration) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.timestamp = start;
    tag.duration = duration;
    return tag;
}

// One timing callback in plain seconds. An empty start or end means that side was not part of the
// edit.
struct TimingReport {
    QUuid id;
    std::optional<double> start;
    std::optional<double> end;
};

// A 100-second row whose markers sit in a 1000 px container (10 px a second).
class EditableRowTest : public ::testing::Test {
protected:
    EditableRowTest()
        : row(TagCategory{}, MediaTime::fromSeconds(100, 600), 1, 120) {
        // 1120 px less the 120 given to the constructor leaves the 1000 px container. Over 100
        // seconds that makes 10 px a second, the scale that the pixel values in the tests rely on.
        row.resize(1120, 24);
        row.show();
        row.onTagTimingChanged = [this](const VideoTag& tag, std::optional<MediaTime> start,
                                        std::optional<MediaTime> end) {
            reports.push_back({tag.id, start ? std::optional(start->seconds()) : std::nullopt,
                               end ? std::optional(end->seconds()) : std::nullopt});
        };
        row.onCreateRangeTagRequested = [this](MediaTime start, MediaTime length) {
            ranges.emplace_back(start.seconds(), length.seconds());
        };
        row.onTagEditingStarted = [this](const VideoTag&) { ++started; };
        row.onTagEditingEnded = [this](const VideoTag&) { ++ended; };
    }

    // Uses at(), so a missing marker throws and fails the test instead of reading past the end.
    QRectF frameOf(size_t index) const { return row.markerFrames().at(index); }

    EditableTrackRowView row;
    std::vector<TimingReport> reports;
    std::vector<std::pair<double, double>> ranges;
    int started = 0;
    int ended = 0;
};

} // namespace

TEST_F(EditableRowTest, DragModesAndTheirLimits) {
    struct Case {
        const char* name;
        VideoTag tag;
        double pressInsideMarker; // px from the marker's left edge (negative: from its right edge)
        double moveBy;            // px
        EditableTrackRowView::EditingMode mode;
        std::optional<double> start;
        std::optional<double> end;
    };
    // At 10 px a second, 100 px right would put the first start at 50, but it stops 0.1 s before
    // the end at 42. In the second, 200 px left would put the end at 22, and it stops at 40.1. The
    // third would reach -20 and stops at 0. The last is free to move 2.5 s.
    const std::vector<Case> cases = {
        {"near the left end trims the start, not past the end", editableRowTag(40, 2), 5, 100,
         EditableTrackRowView::EditingMode::trimmingStart, 42 - 0.1, std::nullopt},
        {"near the right end trims the end, not before the start", editableRowTag(40, 2), -3, -200,
         EditableTrackRowView::EditingMode::trimmingEnd, std::nullopt, 40.1},
        {"the middle moves the start, not below 0", editableRowTag(40, 4), 20, -600,
         EditableTrackRowView::EditingMode::dragging, 0, std::nullopt},
        {"a moment always moves", editableRowTag(40, std::nullopt), 1, 25,
         EditableTrackRowView::EditingMode::dragging, 42.5, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one row, so the reports of the previous case must go before the count is
        // checked.
        reports.clear();
        row.setTags({c.tag});
        const QRectF frame = frameOf(0);
        const double x = c.pressInsideMarker >= 0 ? frame.left() + c.pressInsideMarker
                                                  : frame.right() + c.pressInsideMarker;
        const QPointF press(x, frame.center().y());
        row.startDragOperation(press);
        EXPECT_EQ(row.editingMode, c.mode);
        ASSERT_NE(row.editingOverlay(), nullptr);
        row.continueDragOperation(press + QPointF(c.moveBy, 0));
        // The overlay keeps a width of at least 20 px even when the stretch is trimmed to 0.1 s,
        // which would be 1 px.
        EXPECT_GE(row.editingOverlay()->width(), 20);
        row.endDragOperation(press + QPointF(c.moveBy, 0));
        // The move and the release together give one report, so timing is not sent while the drag
        // is still under way.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].id, c.tag.id);
        ASSERT_EQ(reports[0].start.has_value(), c.start.has_value());
        ASSERT_EQ(reports[0].end.has_value(), c.end.has_value());
        // The tolerance is one tick of the 600-per-second time scale, since media times are
        // rounded to whole ticks.
        if (c.start) {
            EXPECT_NEAR(*reports[0].start, *c.start, 1.0 / 600);
        }
        if (c.end) {
            EXPECT_NEAR(*reports[0].end, *c.end, 1.0 / 600);
        }
        EXPECT_EQ(row.editingOverlay(), nullptr);
        EXPECT_EQ(row.editingMode, EditableTrackRowView::EditingMode::none);
    }
    EXPECT_EQ(started, 4);
    EXPECT_EQ(ended, 4);
}

TEST_F(EditableRowTest, PressOutsideMarkersStartsNothing) {
    row.setTags({editableRowTag(40, 2)});
    // 50 px is 5 seconds, far left of the marker that begins at 400 px.
    row.startDragOperation({50, 12});
    EXPECT_EQ(row.editingOverlay(), nullptr);
    // A release without a drag under way must be harmless: no report and no end of editing.
    row.endDragOperation({80, 12});
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(started + ended, 0);
}

TEST_F(EditableRowTest, DoubleClickLengthensMomentOrAsksForRange) {
    const VideoTag moment = editableRowTag(40, std::nullopt);
    const VideoTag range = editableRowTag(70, 4);
    row.setTags({moment, range});
    // The moment at 40 becomes a stretch ending at 43. The start is left empty because it stays
    // where it was.
    row.handleDoubleClick(frameOf(0).center());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].start);
    EXPECT_NEAR(*reports[0].end, 43, 1.0 / 600);
    // A tag that already has a length is not changed. The double-click asks for a new range at the
    // clicked time, just as it does on the empty part of the row.
    row.handleDoubleClick(frameOf(1).center());
    row.handleDoubleClick({250, 12});
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_NEAR(ranges[0].first, frameOf(1).center().x() / 10, 1.0 / 600);
    // 250 px is 25 seconds, and the requested range is 5 seconds long.
    EXPECT_EQ(ranges[1], (std::pair<double, double>{25, 5}));
}

TEST_F(EditableRowTest, MouseDragReportsOnceAndIsNoClick) {
    const VideoTag tag = editableRowTag(40, 4);
    row.setTags({tag});
    int clicks = 0;
    row.onTagClicked = [&](const VideoTag&) { ++clicks; };
    QWidget* container = row.tagContainerView();
    // Mouse events take whole pixels, so the press point is rounded. That is why the start is
    // checked within 0.2 s, or 2 px, further down.
    const QPoint press = frameOf(0).center().toPoint();
    QTest::mousePress(container, Qt::LeftButton, Qt::NoModifier, press);
    // 30 px is 3 seconds, which takes the start from 40 to 43.
    QTest::mouseMove(container, press + QPoint(30, 0));
    QTest::mouseRelease(container, Qt::LeftButton, Qt::NoModifier, press + QPoint(30, 0));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(*reports[0].start, 43, 0.2);
    EXPECT_EQ(clicks, 0);
    // Pressing and releasing at one point counts as a click. The marker still answers at its old
    // place, though the drag has reported a new start.
    QTest::mouseClick(container, Qt::LeftButton, Qt::NoModifier, press);
    EXPECT_EQ(clicks, 1);
}
