#include "Stack/ui/StackTimelineView.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(StackTimelineViewTest, ClicksSeekAlongTheInsetTrack) {
    StackTimelineView view;
    view.resize(600, 30);
    view.updateDuration(100);
    std::vector<double> seeks;
    view.onSeek = [&](double seconds) { seeks.push_back(seconds); };
    const struct {
        int x;
        double seconds;
        const char* label;
    } cases[] = {{30, 0, "0:00"}, {300, 50, "0:50"}, {580, 100, "1:40"}, {175, 25, "0:25"}};
    for (const auto& c : cases) {
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(c.x, 15));
        ASSERT_FALSE(seeks.empty());
        EXPECT_DOUBLE_EQ(seeks.back(), c.seconds) << c.x;
        EXPECT_DOUBLE_EQ(view.playheadPosition(), c.seconds);
        EXPECT_EQ(view.positionLabel()->text(), c.label);
    }
    EXPECT_EQ(seeks.size(), 4u);
}

TEST(StackTimelineViewTest, NothingToSeekWithoutDurationOrTrack) {
    std::vector<double> seeks;
    StackTimelineView empty;
    empty.resize(600, 30);
    empty.onSeek = [&](double seconds) { seeks.push_back(seconds); };
    QTest::mouseClick(&empty, Qt::LeftButton, {}, QPoint(300, 15));
    EXPECT_TRUE(seeks.empty());
    EXPECT_TRUE(empty.playheadView()->isHidden());

    StackTimelineView narrow; // 100 px: the insets leave no track
    narrow.resize(100, 30);
    narrow.updateDuration(60);
    narrow.onSeek = [&](double seconds) { seeks.push_back(seconds); };
    QTest::mouseClick(&narrow, Qt::LeftButton, {}, QPoint(50, 15));
    EXPECT_TRUE(seeks.empty());
    EXPECT_EQ(narrow.playheadPosition(), 0);
}

TEST(StackTimelineViewTest, DraggingReportsEachStepAfterThePlayheadMoved) {
    StackTimelineView view;
    view.resize(600, 30);
    view.updateDuration(100);
    std::vector<int> playheadXs;
    QStringList labels;
    view.onSeek = [&](double) {
        playheadXs.push_back(view.playheadView()->x());
        labels << view.positionLabel()->text();
    };
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(100, 15));
    for (const int x : {200, 400, 700}) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 15), view.mapToGlobal(QPointF(x, 15)), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(&view, &move);
    }
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(700, 15));
    EXPECT_EQ(playheadXs, (std::vector<int>{99, 199, 399, 549}));
    EXPECT_EQ(labels, (QStringList{"0:10", "0:30", "1:10", "1:40"}));
}

TEST(StackTimelineViewTest, PlayheadFrameFollowsDurationPositionAndSize) {
    StackTimelineView view;
    view.resize(600, 30);
    view.show();
    EXPECT_TRUE(view.playheadView()->isHidden());
    view.updateDuration(80);
    view.updatePlayhead(40);
    EXPECT_FALSE(view.playheadView()->isHidden());
    EXPECT_EQ(view.playheadView()->geometry(), QRect(299, 4, 2, 22));
    EXPECT_EQ(view.positionLabel()->text(), "0:40");
    EXPECT_EQ(view.durationLabel()->text(), "1:20");
    view.resize(300, 40); // layout places it again
    EXPECT_EQ(view.playheadView()->geometry(), QRect(149, 4, 2, 32));
    view.updateDuration(0);
    EXPECT_TRUE(view.playheadView()->isHidden());
}

TEST(StackTimelineViewTest, TimesShowWholeMinutesAndSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "0:00"}, {75.9, "1:15"}, {3725, "62:05"}, {59.999, "0:59"}};
    for (const auto& c : cases) {
        EXPECT_EQ(StackTimelineView::formatTime(c.seconds), c.text) << c.seconds;
    }
}

} // namespace
