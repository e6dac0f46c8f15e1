#include "TimelineViewFixture.h"

namespace {

class TimelineClicksTest : public TimelineViewFixture {
protected:
    TimelineClicksTest() {
        // Row 0 "Assist": one box 20…22 s (x 200…220). Row 1 "Shot": boxes at 10…12 s (x 100…120)
        // and 13.5 s (a moment, x 135…143).
        load({first, second, assist});
    }

    QSet<QUuid> selectedIds() const { return view.selectionManager()->getSelectedTagIds(); }

    VideoTag first = buttonTag("Shot", 10);
    VideoTag second = buttonTag("Shot", 13.5, std::nullopt);
    VideoTag assist = buttonTag("Assist", 20);
};

TEST_F(TimelineClicksTest, ClicksOnAndBesideBoxes) {
    std::vector<VideoTag> clicked;
    view.onTagClicked = [&](const VideoTag& tag) { clicked.push_back(tag); };
    struct Case {
        const char* name;
        double x; // view x
        std::optional<QUuid> selected;
    };
    const double left = 120;
    const Case cases[] = {
        {"on the box", left + 110, first.id},
        {"5 right of the first box: only it is in reach", left + 125, first.id},
        {"gap nearer the moment", left + 129, second.id},
        {"8 right of the moment", left + 151, std::nullopt},
        {"6 right of the moment", left + 149, second.id},
    };
    for (const Case& c : cases) {
        view.clearAllSelections();
        seeks.clear();
        click(QPointF(c.x, 30 + 24 + 12));
        if (c.selected) {
            EXPECT_EQ(selectedIds(), QSet<QUuid>{*c.selected}) << c.name;
            EXPECT_TRUE(seeks.empty()) << c.name;
        } else {
            EXPECT_TRUE(selectedIds().isEmpty()) << c.name;
            ASSERT_EQ(seeks.size(), 1u) << c.name; // empty space seeks to the time under the point
            EXPECT_NEAR(seeks[0], 15.1, 1e-9) << c.name;
        }
    }
    EXPECT_EQ(clicked.size(), 4u);
}

TEST_F(TimelineClicksTest, ClickOnTheOnlySelectedBoxDeselectsIt) {
    int clicks = 0;
    view.onTagClicked = [&](const VideoTag&) { ++clicks; };
    click(pointAt(11, 1));
    EXPECT_EQ(selectedIds(), QSet<QUuid>{first.id});
    EXPECT_TRUE(view.rows()[1]->instanceViews()[0].isSelected);
    click(pointAt(11, 1));
    EXPECT_TRUE(selectedIds().isEmpty());
    EXPECT_FALSE(view.rows()[1]->instanceViews()[0].isSelected);
    EXPECT_EQ(clicks, 1);
    // Ctrl toggles a second box into the selection; a plain click on another box selects it alone.
    click(pointAt(11, 1));
    click(pointAt(21, 0), Qt::ControlModifier);
    EXPECT_EQ(selectedIds(), (QSet<QUuid>{first.id, assist.id}));
    click(pointAt(13.6, 1));
    EXPECT_EQ(selectedIds(), QSet<QUuid>{second.id});
    EXPECT_EQ(view.selectionManager()->getNavigationRow(), std::optional<QString>("Shot"));
}

TEST_F(TimelineClicksTest, EmptySpaceAndOutsideTheRows) {
    click(pointAt(11, 1));
    // Shift on empty space never seeks; it selects rows from the anchor.
    click(pointAt(60, 1), Qt::ShiftModifier);
    EXPECT_TRUE(seeks.empty());
    EXPECT_EQ(view.selectionManager()->getSelectedRowLabels(), QSet<QString>{"Shot"});
    click(pointAt(60, 0), Qt::ShiftModifier);
    EXPECT_EQ(view.selectionManager()->getSelectedRowLabels(), (QSet<QString>{"Assist", "Shot"}));
    EXPECT_EQ(view.firstClickedRowIndex(), std::optional<int>(1));
    EXPECT_TRUE(view.rows()[0]->isRowSelected());
    // Below the last row: the selection and the anchor go, and the playhead seeks.
    click(QPointF(120 + 500, 30 + 200));
    EXPECT_TRUE(view.selectionManager()->getSelectedRowLabels().isEmpty());
    EXPECT_FALSE(view.firstClickedRowIndex().has_value());
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks[0], 50);
    // The label column is not this handler's.
    click(QPointF(60, 30 + 12));
    EXPECT_EQ(seeks.size(), 1u);
}

TEST_F(TimelineViewFixture, RowClickSeeksOnTheGlobalTimeline) {
    SourceGroup group;
    group.append(kVideo, 100);
    group.append("file:///clips/second.mp4", 100);
    view.setSourceGroup(group);
    const VideoTag later = buttonTag("Shot", 5, 2.0, "file:///clips/second.mp4");
    load({buttonTag("Shot", 10), later}, 100);
    // The second video's tag sits at 105 s of 200 s; a click at mid-row seeks to 100 s, not 50 s.
    const TagWindowTrackRow* row = view.rows()[0];
    EXPECT_EQ(row->instanceViews()[1].frame.x(), 525);
    click(QPointF(120 + 500, 30 + 12 + 6));
    EXPECT_TRUE(view.selectionManager()->getSelectedTagIds().isEmpty());
    ASSERT_FALSE(seeks.empty());
    EXPECT_DOUBLE_EQ(seeks.back(), 100);
    // A playhead on the second video reports local time; the timeline adds the offset once.
    view.updateVideoURL(QUrl("file:///clips/second.mp4"));
    view.updateCurrentTime(Platform::MediaTime::fromSeconds(10, 600));
    EXPECT_DOUBLE_EQ(view.currentTime().seconds(), 110);
    view.playerReportsGlobalTime = true;
    view.updateCurrentTime(Platform::MediaTime::fromSeconds(10, 600));
    EXPECT_DOUBLE_EQ(view.currentTime().seconds(), 10);
}

TEST_F(TimelineViewFixture, ZoomAnchorsAndLimits) {
    load({buttonTag("Shot", 10)});
    std::vector<double> zooms;
    view.onZoomChanged = [&](double z) { zooms.push_back(z); };
    view.updateCurrentTime(Platform::MediaTime::fromSeconds(30, 600));
    const double before = view.playhead()->positionX();
    view.setZoomLevelPinnedToPlayhead(4);
    EXPECT_DOUBLE_EQ(view.zoomLevel(), 4);
    EXPECT_EQ(view.contentView()->width(), 4000);
    EXPECT_EQ(view.rows()[0]->instanceViews()[0].frame.x(), 400);
    EXPECT_NEAR(view.playhead()->positionX(), before, 1.0);
    // A pinch keeps the time under the fingers.
    const double timeUnder = view.timeForPosition(700);
    view.applyPinch(0.25, 700);
    EXPECT_DOUBLE_EQ(view.zoomLevel(), 5);
    EXPECT_NEAR(view.timeForPosition(700), timeUnder, 0.05);
    view.applyPinch(-0.25, 700);
    EXPECT_DOUBLE_EQ(view.zoomLevel(), 4);
    // The ceiling stops it; pinching on at the ceiling reports nothing.
    view.setZoomLevel(1000, std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(view.zoomLevel(), 20);
    const size_t reported = zooms.size();
    view.applyPinch(0.5, 700);
    EXPECT_EQ(zooms.size(), reported);
    // Back to 1: scrolled to the start.
    view.setZoomLevel(1, std::nullopt, std::nullopt);
    EXPECT_EQ(view.scrollOffset(), 0);
    EXPECT_EQ(view.geometry().scrollX, 0);
}

TEST_F(TimelineViewFixture, PlayingTicksRepaintOnlyThePlayheadStrip) {
    std::vector<VideoTag> tags;
    for (int i = 0; i < 40; ++i) {
        tags.push_back(buttonTag(i % 2 ? "Shot" : "Pass", i * 2.0));
    }
    load(tags);
    QApplication::processEvents();
    struct PaintWatch : QObject {
        std::vector<QRect> rects;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) {
                rects.push_back(static_cast<QPaintEvent*>(event)->rect());
            }
            return false;
        }
    } rowPaints, headerPaints;
    for (TagWindowTrackRow* row : view.rows()) {
        row->installEventFilter(&rowPaints);
    }
    view.header()->installEventFilter(&headerPaints);
    for (int tick = 1; tick <= 10; ++tick) {
        view.updateCurrentTime(Platform::MediaTime::fromSeconds(tick / 30.0 * 10, 600));
        QApplication::processEvents();
    }
    for (const QRect& rect : rowPaints.rects) {
        EXPECT_LE(rect.width(), 40) << "a row repainted beyond the playhead's strip";
    }
    for (const QRect& rect : headerPaints.rects) {
        EXPECT_LE(rect.width(), 200) << "the ruler repainted its marks"; // timer and playhead strip
    }
}

} // namespace
