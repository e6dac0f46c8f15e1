#include "Track/ui/TrackEmptyStateView.h"
#include "support/EventWait.h"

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

// The owner asks for the view on many changes; one that is shown, or on its way, stays as it is
// instead of starting over from transparent each time (a flicker).
TEST(TrackEmptyStateViewTest, ShowingAgainDoesNotRestartTheFade) {
    QWidget window;
    window.resize(600, 400);
    auto* view = new TrackEmptyStateView(&window);
    view->resize(600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view->showWithAnimation();
    EXPECT_EQ(view->viewOpacity(), 1.0) << "already shown";
    view->hideWithAnimation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isHidden(); }, 2000));
    EXPECT_EQ(view->viewOpacity(), 0.0);
    view->showWithAnimation();
    EXPECT_TRUE(view->isVisible());
    EXPECT_LT(view->viewOpacity(), 1.0) << "fades in";
    view->showWithAnimation();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->viewOpacity() == 1.0; }, 2000));
    view->showWithAnimation();
    EXPECT_EQ(view->viewOpacity(), 1.0) << "a repeated show does not start over";
    view->hideWithAnimation();
    view->showWithAnimation(); // during the fade-out: back in, and it stays shown
    // Once faded in, the fade-out (begun earlier, as long) would have ended too.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return view->viewOpacity() == 1.0; }));
    EXPECT_TRUE(view->isVisible());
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
