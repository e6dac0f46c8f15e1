/*
 * Checks the timing, position and cancelling of the one shared tooltip window. Each test schedules
 * a text for a source view, and the tooltip appears only after a delay and while the event loop
 * runs, so the tests wait by polling for what must show and by a fixed time for what must not. The
 * fixture offers two source views in one window, which the tests move, hide or destroy.
 */
#include "Controls/ui/FastTooltipWindow.h"
#include "support/EventWait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

struct TooltipFixture : ::testing::Test {
    TooltipFixture() {
        window.setGeometry(100, 100, 400, 300);
        first = new QWidget(&window);
        first->setGeometry(20, 30, 28, 28);
        second = new QWidget(&window);
        second->setGeometry(80, 30, 28, 28);
        window.show();
    }
    // The tooltip outlives each test, so it is cancelled here, before the window and its views are
    // destroyed.
    ~TooltipFixture() override { tooltip().cancel(); }
    static FastTooltipWindow& tooltip() { return FastTooltipWindow::shared(); }
    // Past the delay: for what must not show (a busy machine only makes the wait longer).
    static void waitForDelay() { QTest::qWait(FastTooltipWindow::kDelayMs + 150); }
    // Waits for the tooltip to show `text`, as long as a busy machine may take.
    static bool shows(const QString& text) {
        // The text is compared too, because a tooltip from an earlier request may still be
        // visible.
        return TestSupport::waitUntil([&] { return tooltip().isShown() && tooltip().text() == text; });
    }

    QWidget window;
    QWidget* first = nullptr;
    QWidget* second = nullptr;
};

} // namespace

TEST_F(TooltipFixture, ShowsAfterTheDelayCentredFourPixelsBelowTheView) {
    QElapsedTimer sinceScheduled;
    sinceScheduled.start();
    tooltip().schedule("Close", first);
    QTest::qWait(FastTooltipWindow::kDelayMs / 3);
    // The check counts only if less than 80% of the delay has really passed, since qWait may
    // overrun.
    if (sinceScheduled.elapsed() < FastTooltipWindow::kDelayMs * 8 / 10) { // else a busy machine let it come
        EXPECT_FALSE(tooltip().isShown());
    }
    ASSERT_TRUE(shows("Close"));
    const QRect source(first->mapToGlobal(QPoint(0, 0)), first->size());
    const QRect panel = tooltip().window()->geometry();
    // Uses top + height because QRect::bottom() is one pixel less than the true lower edge.
    EXPECT_EQ(panel.top(), source.top() + source.height() + 4);
    EXPECT_NEAR(panel.center().x(), source.center().x(), 1);
    EXPECT_EQ(tooltip().currentSourceView(), first);
}

TEST_F(TooltipFixture, OnlyTheLatestRequestShows) {
    tooltip().schedule("First", first);
    // Half the delay is still too early for the first request to show, so the second one replaces
    // it while it is pending.
    QTest::qWait(FastTooltipWindow::kDelayMs / 2);
    tooltip().schedule("Second", second);
    ASSERT_TRUE(shows("Second"));
    // An empty text hides a visible tooltip and shows nothing later.
    tooltip().schedule("", first);
    EXPECT_FALSE(tooltip().isShown());
    waitForDelay();
    EXPECT_FALSE(tooltip().isShown());
}

TEST_F(TooltipFixture, MovesAndResizesHideItAtOnce) {
    // Each entry must really change the geometry, for example x from 20 to 24 or the width from 28
    // to 30, because Qt sends no move or resize event for equal values.
    const std::function<void(TooltipFixture&)> changes[] = {
        [](TooltipFixture& f) { f.window.move(f.window.pos() + QPoint(30, 0)); },
        [](TooltipFixture& f) { f.window.resize(500, 300); },
        [](TooltipFixture& f) { f.first->move(24, 30); },
        [](TooltipFixture& f) { f.first->resize(30, 28); },
        [](TooltipFixture& f) { f.window.close(); },
    };
    for (const auto& change : changes) {
        window.show();
        tooltip().schedule("Zoom", first);
        ASSERT_TRUE(shows("Zoom"));
        change(*this);
        // No event loop runs between the change and this check, so the hiding must happen
        // directly.
        EXPECT_FALSE(tooltip().isShown());
        EXPECT_EQ(tooltip().currentSourceView(), nullptr);
    }
}

TEST_F(TooltipFixture, NotShownForAViewThatWentAwayOrAHiddenWindow) {
    tooltip().schedule("Gone", first);
    // The view is destroyed while its request is pending, so the delayed step must not touch the
    // old pointer.
    delete first;
    first = nullptr;
    waitForDelay();
    EXPECT_FALSE(tooltip().isShown());

    tooltip().schedule("Hidden", second);
    // Here the view still exists, but its window is no longer visible when the delay ends.
    window.hide();
    waitForDelay();
    EXPECT_FALSE(tooltip().isShown());
}

TEST_F(TooltipFixture, CancelDropsThePendingTooltip) {
    tooltip().schedule("Split", first);
    tooltip().cancel();
    // The request is dropped at once; the wait below confirms that nothing appears later.
    EXPECT_FALSE(tooltip().isPending());
    waitForDelay();
    EXPECT_FALSE(tooltip().isShown());
}
