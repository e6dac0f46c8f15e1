// What a recording shows outside the window's content: the status item with its clock and menu,
// and the 3-2-1 countdown panel; both are left out of the recording itself.
#include "Recording/ui/RecordingCountdownOverlay.h"
#include "Recording/ui/RecordingStatusItem.h"
#include "Recording/ui/WindowScreenSource.h"
#include "Utilities/ui/ZentuBrand.h"

#include "support/EventWait.h"

#include <QAction>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

TEST(RecordingStatusItem, TheClockShowsMinutesAndSecondsWithPausesLeftOut) {
    struct Case {
        double elapsed;
        bool paused;
        QString title;
        QString header;
    };
    for (const Case& c :
         {Case{207.6, false, " 03:27 ", "Elapsed  03:27"}, Case{6000.0, false, " 100:00 ", "Elapsed  100:00"},
          Case{10.0, true, " 00:10 ", "Paused  00:10"}, Case{0.4, false, " 00:00 ", "Elapsed  00:00"}}) {
        EXPECT_EQ(RecordingStatusItem::title(c.elapsed), c.title);
        EXPECT_EQ(RecordingStatusItem::headerTitle(c.elapsed, c.paused), c.header);
    }

    RecordingStatusItem item;
    double now = 100.0;
    item.clock = [&] { return now; };
    item.hide(); // without a show: nothing
    EXPECT_FALSE(item.isShown());
    item.show();
    item.show(); // one item
    ASSERT_TRUE(item.isShown());
    now = 110.0;
    item.setPaused(true);
    EXPECT_EQ(item.headerText(), "Paused  00:10");
    EXPECT_EQ(item.pauseAction()->text(), "Resume Recording");
    now = 113.0;
    item.setPaused(true); // the first pause's start stays
    now = 115.0;
    EXPECT_DOUBLE_EQ(item.currentElapsed(), 10.0);
    item.setPaused(false);
    EXPECT_EQ(item.pauseAction()->text(), "Pause Recording");
    now = 120.0;
    EXPECT_DOUBLE_EQ(item.currentElapsed(), 15.0);
    item.setPaused(false); // no pause: only refreshed
    EXPECT_DOUBLE_EQ(item.currentElapsed(), 15.0);
    item.hide();
    item.show();
    EXPECT_DOUBLE_EQ(item.currentElapsed(), 0.0) << "the next recording's clock starts at 00:00";
}

TEST(RecordingStatusItem, ItsMenuReportsChoicesAndItsWindowStaysOutOfRecordings) {
    RecordingStatusItem item;
    QStringList calls;
    item.onStop = [&] { calls << "stop"; };
    item.onPauseToggle = [&] { calls << "pause"; };
    item.onDiscard = [&] { calls << "discard"; };
    item.onMenuOpen = [&] { calls << "open"; };
    item.onMenuClose = [&] { calls << "close"; };
    item.show();
    QMenu* menu = item.menu();
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(titles,
              QStringList({"Elapsed  00:00", "-", "Pause Recording", "Discard Recording", "Stop Recording"}));
    EXPECT_FALSE(menu->actions().first()->isEnabled());
    menu->popup(QPoint(10, 10));
    menu->hide();
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator() && action->isEnabled())
            action->trigger();
    }
    QTest::qWait(20); // choices are reported once the menu has closed
    EXPECT_EQ(calls, QStringList({"open", "close", "pause", "discard", "stop"}));

    // This desktop has no status area: a small window of ours stands in, left out of recordings.
    QWidget* window = item.fallbackWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_FALSE(WindowScreenSource::isRecordedWindow(window));
    EXPECT_FALSE(WindowScreenSource::isRecordedWindow(menu));
}

TEST(RecordingCountdownOverlay, ShowsEachNumberOverTheWindowWithAnEmptyingRing) {
    QWidget window;
    window.setGeometry(100, 100, 800, 600);
    window.show();
    RecordingCountdownOverlay overlay(&window);
    EXPECT_EQ(QRectF(overlay.geometry()).center(), QRectF(window.frameGeometry()).center());
    EXPECT_EQ(overlay.size(), QSize(200, 200));
    // The window is the disc alone: its corners are no part of it, with a compositor or without.
    for (const QPoint corner : {QPoint(2, 2), QPoint(197, 2), QPoint(2, 197), QPoint(197, 197)})
        EXPECT_FALSE(overlay.mask().contains(corner)) << corner.x() << "," << corner.y();
    for (const QPoint inside : {QPoint(100, 100), QPoint(100, 4), QPoint(4, 100)})
        EXPECT_TRUE(overlay.mask().contains(inside)) << inside.x() << "," << inside.y();
    EXPECT_TRUE(overlay.windowFlags() & Qt::WindowTransparentForInput) << "clicks go through";
    EXPECT_TRUE(overlay.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_FALSE(overlay.isVisible());
    QElapsedTimer shown;
    shown.start();
    overlay.showNumber(3);
    EXPECT_TRUE(overlay.isVisible());
    EXPECT_FALSE(WindowScreenSource::isRecordedWindow(&overlay)) << "the countdown never reaches the movie";
    EXPECT_EQ(overlay.number(), 3);
    EXPECT_NEAR(overlay.numberOpacity(), 0.25, 0.05);

    // The ring starts full at the top, in the brand's accent.
    const QImage start = overlay.grab().toImage();
    const QColor top = start.pixelColor(100, 10);
    const QColor accent = ZentuBrand::accent();
    EXPECT_LT(std::abs(top.red() - accent.red()) + std::abs(top.green() - accent.green()) +
                  std::abs(top.blue() - accent.blue()),
              60);
    // The animations' ticks come as late as a busy machine runs them: waited for, not timed.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return std::abs(overlay.numberOpacity() - 1.0) < 1e-6; }, 500))
        << "the number pops in within 0.22 s";
    EXPECT_TRUE(TestSupport::waitUntil([&] { return overlay.ringFraction() < 0.9; }, 500))
        << "the ring empties as the second runs";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return overlay.ringFraction() == 0.0; }, 2000))
        << "empty after one second";
    // Read from the clock, not from a sample of the ring a starved event loop may miss.
    EXPECT_GE(shown.elapsed(), 950) << "the ring empties as the second runs, not at once";
    overlay.showNumber(2);
    EXPECT_EQ(overlay.number(), 2);
    EXPECT_DOUBLE_EQ(overlay.ringFraction(), 1.0) << "each number restarts the ring";
}
