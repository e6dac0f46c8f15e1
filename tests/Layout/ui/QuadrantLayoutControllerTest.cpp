/*
 * Drives the quadrant layout in a shown window and checks geometry, dragging, pane replacement and
 * presentation mode. Mouse events mostly enter through the window, so Qt itself picks the bar or
 * handle under the pointer; the controller then changes its ratios, lays out the panes and posts a
 * notification when the dominance flips. Ratios are compared as numbers, widget rectangles as
 * their rounded result. Tests using the window first assert that it was exposed, since input and
 * layout depend on that.
 */
#include "Layout/ui/QuadrantLayoutController.h"
#include "Layout/ui/DividerIntersectionView.h"
#include "Layout/ui/ResizableDividerView.h"
#include "Platform/NotificationCenter.h"
#include "Player/ui/VideoPlayerView.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A window whose whole content is the layout, 1000 × 600.
class QuadrantWindow {
public:
    QuadrantWindow() {
        // Without title bar and borders, geometry() describes the whole window and the size asked
        // for is that of the content.
        window.setWindowFlag(Qt::FramelessWindowHint);
        auto* box = new QVBoxLayout(&window);
        // Without margins the view fills the window, so a point has the same coordinates in both.
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(controller.view());
        window.resize(1000, 600);
        window.show();
        // Kept for the tests to assert, since a constructor cannot use ASSERT.
        ready = QTest::qWaitForWindowExposed(&window);
        observer = Platform::ObserverToken(
            Platform::NotificationCenter::defaultCenter(),
            Platform::NotificationCenter::defaultCenter().addObserver(
                QuadrantLayoutController::dominanceDidChangeNotification, &controller,
                [this](const Platform::Notification& note) {
                    posted.push_back(
                        note.userInfo.value(QuadrantLayoutController::dominanceKey).value<LayoutDominance>());
                }));
    }

    // Exists once the window has been shown, which the constructor does.
    QWindow* handle() { return window.windowHandle(); }

    // A drag through the window as the user does it: press, moves, release, in window coordinates.
    void drag(QPoint from, const std::vector<QPoint>& through) {
        QTest::mousePress(handle(), Qt::LeftButton, {}, from);
        for (const QPoint& point : through) {
            QTest::mouseMove(handle(), point);
        }
        // Released where the last move ended, so the release adds no movement of its own.
        QTest::mouseRelease(handle(), Qt::LeftButton, {}, through.empty() ? from : through.back());
    }

    // Looks at what is on screen instead of asking the controller. childAt() returns the deepest
    // visible child, which may be a part inside a pane, hence isInside() below.
    QWidget* topLeftPane() { return controller.view()->childAt(100, 100); }
    QWidget* topRightPane() { return controller.view()->childAt(900, 100); }

    QWidget window;
    QuadrantLayoutController controller;
    bool ready = false;
    std::vector<LayoutDominance> posted;
    // Declared last and so destroyed first, ahead of posted, which its callback fills, and of the
    // controller it listens to.
    Platform::ObserverToken observer;
};

bool isInside(QWidget* child, QWidget* pane) {
    // A null child, as childAt() gives where nothing lies, counts as not inside.
    return child && (child == pane || pane->isAncestorOf(child));
}

} // namespace

TEST(QuadrantLayout, NewWindowShowsTheFourPanesAroundCentredDividers) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    QuadrantLayoutController& c = w.controller;
    // Edges are rounded, not sizes: 498.5 becomes 499 and 501.5 becomes 502. The left pane is then
    // 499 wide and the right one 1000 - 502 = 498, and with the bar of 3 they fill 1000 without
    // gap or overlap.
    EXPECT_EQ(c.videoPlayerView()->geometry(), QRect(0, 0, 499, 299));
    EXPECT_EQ(c.tagWindowView()->geometry(), QRect(502, 0, 498, 299));
    EXPECT_EQ(c.trackView()->geometry(), QRect(0, 302, 499, 298));
    EXPECT_EQ(c.stackTrackView()->geometry(), QRect(502, 302, 498, 298));
    EXPECT_EQ(c.verticalDivider()->geometry(), QRect(499, 0, 3, 600));
    EXPECT_EQ(c.horizontalDivider()->geometry(), QRect(0, 299, 1000, 3));
    EXPECT_EQ(c.centerIntersection()->geometry(), QRect(484, 284, 32, 32));
    EXPECT_EQ(c.dominance(), LayoutDominance::trackDominant);
    // Both dividers know the handle's area.
    EXPECT_EQ(c.verticalDivider()->intersectionBounds(), c.centerIntersection()->geometry());
    EXPECT_EQ(c.horizontalDivider()->intersectionView, c.centerIntersection());
}

TEST(QuadrantLayout, VerticalDragSwapsTheTopPanesAtTheThresholds) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    QuadrantLayoutController& c = w.controller;
    const QPoint bar(500, 100);            // on the vertical divider, well above the handle
    w.drag(bar, {{495, 100}, {490, 100}}); // 0.49
    EXPECT_NEAR(c.verticalSplitRatio(), 0.49, 1e-9);
    EXPECT_TRUE(isInside(w.topLeftPane(), c.videoPlayerView()));
    EXPECT_TRUE(w.posted.empty());

    // The press must hit the bar where the last drag left it, at 490. Another 11 points take the
    // ratio below 0.48.
    w.drag({490, 100}, {{479, 100}}); // 0.479
    EXPECT_EQ(c.dominance(), LayoutDominance::stackDominant);
    // The two top panes have traded places, with a single notification for the flip.
    EXPECT_TRUE(isInside(w.topRightPane(), c.videoPlayerView()));
    EXPECT_EQ(w.topLeftPane(), c.tagWindowView());
    ASSERT_EQ(w.posted.size(), 1u);
    EXPECT_EQ(w.posted[0], LayoutDominance::stackDominant);

    // The bar passes the middle but not 0.52, so the swap holds and nothing is posted; the total
    // of two at the end confirms it.
    w.drag({479, 100}, {{510, 100}}); // 0.51: still in the dead band
    EXPECT_EQ(c.dominance(), LayoutDominance::stackDominant);
    w.drag({510, 100}, {{521, 100}}); // 0.521
    EXPECT_EQ(c.dominance(), LayoutDominance::trackDominant);
    EXPECT_TRUE(isInside(w.topLeftPane(), c.videoPlayerView()));
    ASSERT_EQ(w.posted.size(), 2u);
    EXPECT_EQ(w.posted[1], LayoutDominance::trackDominant);
}

TEST(QuadrantLayout, HorizontalDragMovesDownWithTheMouseAndPostsNothing) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    // 60 points of 600 add 0.1. The bar is centred on 360, so its top at 358.5 is rounded to 359.
    w.drag({100, 300}, {{100, 330}, {100, 360}});
    EXPECT_NEAR(w.controller.horizontalSplitRatio(), 0.6, 1e-9);
    EXPECT_NEAR(w.controller.verticalSplitRatio(), 0.5, 1e-9);
    EXPECT_EQ(w.controller.horizontalDivider()->geometry().top(), 359);
    EXPECT_TRUE(w.posted.empty());
}

TEST(QuadrantLayout, PressOnTheCrossingDragsBothDividersThroughTheHandle) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    QuadrantLayoutController& c = w.controller;
    const QPoint crossing(500, 300);
    EXPECT_EQ(w.controller.view()->childAt(crossing), c.centerIntersection());
    int handleStarts = 0;
    // The controller's own callback is kept and called from the replacement; without that call the
    // controller would not learn that the drag began.
    const auto start = c.centerIntersection()->onDragStart;
    c.centerIntersection()->onDragStart = [&] {
        ++handleStarts;
        start();
    };

    // Press, move and release are sent one by one, because drag() would hide the state in between.
    QTest::mousePress(w.handle(), Qt::LeftButton, {}, crossing);
    EXPECT_TRUE(c.centerIntersection()->hasMouseCapture());
    EXPECT_TRUE(c.dragLockedFrame().has_value());
    QTest::mouseMove(w.handle(), {400, 360}); // 100 left, 60 down
    // The bars meet under the handle, so neither may start a drag of its own, or the movement
    // would be applied twice.
    EXPECT_FALSE(c.verticalDivider()->isDragging());
    EXPECT_FALSE(c.horizontalDivider()->isDragging());
    QTest::mouseRelease(w.handle(), Qt::LeftButton, {}, {400, 360});

    EXPECT_EQ(handleStarts, 1);
    EXPECT_FALSE(c.centerIntersection()->hasMouseCapture());
    EXPECT_FALSE(c.dragLockedFrame().has_value());
    EXPECT_NEAR(c.verticalSplitRatio(), 0.4, 1e-9);
    EXPECT_NEAR(c.horizontalSplitRatio(), 0.6, 1e-9);
    EXPECT_EQ(c.dominance(), LayoutDominance::stackDominant);
    EXPECT_EQ(w.posted.size(), 1u);
    // The handle covers 384 to 415 across and 344 to 375 down. QRect::center() halves the sum of
    // these inclusive edges and drops the fraction: 799 / 2 = 399 and 719 / 2 = 359.
    EXPECT_EQ(c.centerIntersection()->geometry().center(), QPoint(399, 359));
}

TEST(QuadrantLayout, PressJustOutsideTheHandleDragsOnlyThatBar) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    // The handle begins at y 284. The mouse moves diagonally, but the vertical bar uses just the
    // 40 points sideways, 40 / 1000 = 0.04.
    w.drag({500, 280}, {{540, 240}}); // 4 points above the handle, on the vertical bar
    EXPECT_NEAR(w.controller.verticalSplitRatio(), 0.54, 1e-9);
    EXPECT_NEAR(w.controller.horizontalSplitRatio(), 0.5, 1e-9);
}

TEST(QuadrantLayout, DividerIgnoresPressesInTheHandleAreaButStillReportsTheRelease) {
    // Delivered to the bar itself, as when the handle does not sit on top.
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    ResizableDividerView* bar = w.controller.verticalDivider();
    int starts = 0;
    int ends = 0;
    // These replace the controller's callbacks, so the counts describe the bar alone.
    bar->onDragStart = [&] { ++starts; };
    bar->onDragEnd = [&] { ++ends; };
    // The events go to the bar directly and need its coordinates: (500, 300) in the layout is (1,
    // 300) in a bar that starts at 499.
    const QPoint inHandle = bar->mapFrom(w.controller.view(), QPoint(500, 300));
    QTest::mousePress(bar, Qt::LeftButton, {}, inHandle);
    EXPECT_FALSE(bar->isDragging());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, inHandle);
    EXPECT_EQ(starts, 0);
    // An end can arrive without a start, so whatever is set as onDragEnd must cope with that.
    EXPECT_EQ(ends, 1);
}

TEST(QuadrantLayout, ResizingKeepsTheRatios) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    QuadrantLayoutController& c = w.controller;
    // 200 / 1000 and 120 / 600 add 0.2 each, still within the drag limits at this size.
    w.drag({500, 100}, {{700, 100}}); // 0.7
    w.drag({100, 300}, {{100, 420}}); // 0.7
    w.window.resize(400, 300);        // narrower than the drag limits allow
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.view()->width() == 400; }));
    EXPECT_NEAR(c.verticalSplitRatio(), 0.7, 1e-9);
    EXPECT_NEAR(c.horizontalSplitRatio(), 0.7, 1e-9);
    EXPECT_EQ(c.verticalDivider()->geometry(), QRect(279, 0, 3, 300)); // 400 × 0.7 − 1.5
    // 300 × 0.7 - 1.5 = 208.5, rounded to 209.
    EXPECT_EQ(c.horizontalDivider()->geometry(), QRect(0, 209, 400, 3));
    // The right column is now narrower than a drag would allow; only the next drag clamps.
    EXPECT_LT(c.stackTrackView()->width(), 175);
}

TEST(QuadrantLayout, ReplacedPanesTakeTheSlotAndTheHandleStaysOnTop) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    QuadrantLayoutController& c = w.controller;
    // A QPointer, because the replacement deletes the widget and a plain pointer could not tell.
    QPointer<QWidget> placeholder = c.trackView();
    auto* timeline = new QWidget;
    c.setTrackView(timeline);
    // The placeholder is deleted at once, unlike a pane handed in from outside, as the second half
    // shows.
    EXPECT_TRUE(placeholder.isNull());
    EXPECT_EQ(c.trackView(), timeline);
    EXPECT_EQ(timeline->parentWidget(), c.view());
    // Nothing here has placed or shown the new pane, so the controller must do both.
    EXPECT_EQ(timeline->geometry(), QRect(0, 302, 499, 298));
    EXPECT_TRUE(timeline->isVisible());
    EXPECT_EQ(c.view()->childAt(500, 300), c.centerIntersection());

    // A real pane that is replaced again goes back to its owner, unparented.
    auto owned = std::make_unique<QWidget>();
    c.setStackTrackView(owned.get());
    c.setStackTrackView(new QWidget);
    // Left as a child, the pane would be deleted twice, by the view and by this unique_ptr.
    EXPECT_EQ(owned->parentWidget(), nullptr);
    EXPECT_FALSE(owned->isVisible());
}

TEST(QuadrantLayout, PresentationShowsThePlayerAloneAndComesBack) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    QuadrantLayoutController& c = w.controller;
    const std::vector<QWidget*> others = {c.trackView(),       c.tagWindowView(),     c.stackTrackView(),
                                          c.verticalDivider(), c.horizontalDivider(), c.centerIntersection()};
    // Outside presentation the hit test answers null, even over the player.
    EXPECT_EQ(c.hitTestPresentationContent({100, 100}), nullptr);

    c.setPresentationMode(true, false);
    EXPECT_TRUE(c.isPresentationMode());
    EXPECT_EQ(c.videoPlayerView()->geometry(), QRect(0, 0, 1000, 600));
    for (QWidget* view : others) {
        EXPECT_FALSE(view->isVisible());
    }
    // This point belonged to the lower right pane before; the player now covers it.
    QWidget* hit = c.hitTestPresentationContent({900, 500});
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(isInside(hit, c.videoPlayerView()));
    EXPECT_EQ(c.hitTestPresentationContent({1200, 500}), nullptr);
    // A resize keeps the player edge to edge.
    w.window.resize(800, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return c.view()->width() == 800; }));
    EXPECT_EQ(c.videoPlayerView()->geometry(), QRect(0, 0, 800, 500));

    // The second argument asks for a fade, yet panes and geometry must be back as soon as the call
    // returns.
    c.setPresentationMode(false, true);
    EXPECT_FALSE(c.isPresentationMode());
    for (QWidget* view : others) {
        EXPECT_TRUE(view->isVisible());
    }
    // The window is 800 × 500 by now: 400 - 1.5 and 250 - 1.5 are rounded to 399 and 249.
    EXPECT_EQ(c.videoPlayerView()->geometry(), QRect(0, 0, 399, 249));
    // The fade ends with no effect left on the panes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.trackView()->graphicsEffect() == nullptr; }, 2000));
}

TEST(QuadrantLayout, AskingForTheCurrentModeDoesNothing) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    QuadrantLayoutController& c = w.controller;
    c.setPresentationMode(false, true);
    // An animated change would have put a fade effect on the pane; none here shows that the
    // request was ignored.
    EXPECT_EQ(c.trackView()->graphicsEffect(), nullptr);
    c.setPresentationMode(true, false);
    // A size the layout would not choose, used as a marker: a repeated call that laid out anything
    // would bring back 1000 × 600.
    c.videoPlayerView()->setGeometry(0, 0, 10, 10);
    c.setPresentationMode(true, false);
    EXPECT_EQ(c.videoPlayerView()->geometry(), QRect(0, 0, 10, 10));
}

TEST(QuadrantLayout, ViewLivesWithTheControllerOrItsNewParent) {
    auto controller = std::make_unique<QuadrantLayoutController>();
    QPointer<QWidget> view = controller->view();
    controller.reset();
    // Without another parent the view belongs to the controller and goes with it.
    EXPECT_TRUE(view.isNull());

    // A view adopted by a parent that goes first leaves the controller without a view.
    QuadrantLayoutController second;
    auto* parent = new QWidget;
    second.view()->setParent(parent);
    delete parent;
    // second is destroyed after its view is already gone, so it must have noticed the deletion or
    // it would act on a dead widget.
    EXPECT_FALSE(second.isViewLoaded());
}

TEST(QuadrantLayout, HandleIsInvisibleAndTheBarsShowTheirGrip) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    QuadrantLayoutController& c = w.controller;
    const QImage withHandle = c.view()->grab().toImage();
    c.centerIntersection()->hide();
    const QImage withoutHandle = c.view()->grab().toImage();
    c.centerIntersection()->show();
    // Equal images mean the handle paints nothing over the crossing bars.
    EXPECT_EQ(withHandle, withoutHandle);

    // The grip's middle dot is lighter than the bar around it.
    const QImage bar = c.verticalDivider()->grab().toImage();
    const int middle = bar.height() / 2;
    // Column 1 is the middle of the 3-point bar. The dots reach 5 points either side of the
    // centre, so 20 above it lies plain bar.
    EXPECT_GT(bar.pixelColor(1, middle).lightness(), bar.pixelColor(1, middle - 20).lightness());
}

TEST(QuadrantLayout, WindowKeepsItsFrameWhileADividerIsDragged) {
    QuadrantWindow w;
    ASSERT_TRUE(w.ready);
    QuadrantLayoutController& c = w.controller;
    const QRect frame = w.window.geometry();
    QTest::mousePress(w.handle(), Qt::LeftButton, {}, {500, 100});
    // The press alone locks the frame; no movement is needed.
    ASSERT_EQ(c.dragLockedFrame(), std::optional<QRect>(frame));
    w.window.resize(900, 500);
    // Restoring the frame may take a few events, so it is waited for instead of read at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.geometry() == frame; }, 2000));
    QTest::mouseRelease(w.handle(), Qt::LeftButton, {}, {500, 100});
    EXPECT_FALSE(c.dragLockedFrame().has_value());

    // Released, the window resizes freely.
    w.window.resize(900, 500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return c.view()->width() == 900; }, 2000));
    // Gives a late restore time to show up; checked at once, the size could be right for a moment
    // and still be undone.
    QTest::qWait(50);
    EXPECT_EQ(w.window.size(), QSize(900, 500));
}
