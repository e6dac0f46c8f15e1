#include "Track/ui/TrackEmptyStateView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(TrackEmptyStateViewTest, ContentStatesAndReopen) {
    TrackEmptyStateView view;
    EXPECT_EQ(view.primaryLabel()->text(), "No Video Loaded");
    view.updateState(true);
    EXPECT_EQ(view.primaryLabel()->text(), "Track");
    EXPECT_EQ(view.instructionLabel()->text(), "Add tags using the Tag Window or shortcuts");
    int reopened = 0;
    view.onReopen = [&] { ++reopened; };
    QTest::mouseClick(view.iconView(), Qt::LeftButton); // not closed: nothing
    EXPECT_EQ(reopened, 0);
    view.setBackMode(true);
    EXPECT_EQ(view.primaryLabel()->text(), "Track closed");
    EXPECT_EQ(view.iconView()->symbolName, "arrow.uturn.left.circle");
    EXPECT_EQ(view.compactIconView()->symbolName, "arrow.uturn.left.circle");
    QTest::mouseClick(view.iconView(), Qt::LeftButton);
    EXPECT_EQ(reopened, 1);
    view.setBackMode(false); // the closed texts stay until the owner sets the state
    EXPECT_EQ(view.primaryLabel()->text(), "Track closed");
    EXPECT_EQ(view.iconView()->symbolName, "film");
}

TEST(TrackEmptyStateViewTest, HoverCursorOnlyInTheClosedStateAndAlwaysUndone) {
    TrackEmptyStateView view;
    view.resize(600, 400);
    view.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.iconView(), &enter);
    EXPECT_FALSE(view.iconView()->testAttribute(Qt::WA_SetCursor));
    QApplication::sendEvent(view.iconView(), &leave);
    EXPECT_FALSE(view.iconView()->testAttribute(Qt::WA_SetCursor));
    view.setBackMode(true);
    QApplication::sendEvent(view.iconView(), &enter);
    EXPECT_EQ(view.iconView()->cursor().shape(), Qt::PointingHandCursor);
    QApplication::sendEvent(view.iconView(), &leave);
    EXPECT_FALSE(view.iconView()->testAttribute(Qt::WA_SetCursor));
}

TEST(TrackEmptyStateViewTest, CompactOnlyOnceShownAndWhenTooSmall) {
    TrackEmptyStateView view;
    view.resize(600, 30); // far too small, but not shown yet: no switch
    EXPECT_FALSE(view.isCompact());
    view.resize(600, 400);
    view.show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isReadyForCompactCheck(); }, 1000));
    EXPECT_FALSE(view.isCompact());
    view.resize(600, 40);
    EXPECT_TRUE(view.isCompact());
    view.resize(600, 400);
    EXPECT_FALSE(view.isCompact());
    view.resize(0, 400);
    EXPECT_FALSE(view.isCompact());
}

TEST(TrackEmptyStateViewTest, HidingWithoutAWindowCompletesAtOnce) {
    TrackEmptyStateView view;
    bool done = false;
    view.hideWithAnimation([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_TRUE(view.isHidden());
    view.showWithAnimation();
    EXPECT_FALSE(view.isHidden());
}

} // namespace
