#include "App/MainWindow.h"
#include "App/ApplicationTheme.h"
#include "App/Commands/WindowCommands.h"
#include "App/MainWindowController.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "Player/ui/VideoPlayerView.h"
#include "Track/ui/TrackEmptyStateView.h"
#include "support/MediaFixtures.h"

#include <functional>

#include <QLabel>

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

TEST(MainWindow, OpensDarkAtTheProjectSizeAndClosesCleanly) {
    ApplicationTheme::applyDark(*qApp);
    auto window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_GE(window->width(), 800);
    EXPECT_GE(window->height(), 600);
    EXPECT_LT(window->palette().color(QPalette::Window).lightness(), 64);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
}

TEST(MainWindow, VideoPaneWithItsControlBar) {
    MainWindow window;
    window.resize(1000, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    VideoPlayerView* view = window.playerView();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->emptyStateView()->isHidden());
    // Both control rows lie in the view's bottom band, over everything else.
    const QRect slider = window.controlBar()->sliderStack()->geometry();
    const QRect controls = window.controlBar()->controlStack()->geometry();
    EXPECT_EQ(slider, QRect(8, view->height() - 58, view->width() - 16, 20));
    EXPECT_EQ(controls, QRect(8, view->height() - 38, view->width() - 16, 30));
    EXPECT_EQ(view->hitTest(controls.center()), view->childAt(controls.center()));

    window.openVideo(TestSupport::MediaFixtures::movie());
    EXPECT_TRUE(view->emptyStateView()->isHidden());
    // An opened video waits, paused, for the user.
    EXPECT_FALSE(view->playerState.isPlaying);
    view->togglePlayPause();
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->playerState.isPlaying; }, 15000));
    EXPECT_EQ(window.windowTitle(), "Untitled[*]"); // the project's name, not the video's
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.controlBar()->timeLabel()->text() != "00:00 / 00:00"; }, 15000));
    view->clearPlayer();
}

// Closing the timeline clears the time display; bringing it back, by its arrow or by undo, shows the
// paused player's time again (the paused player reports no new time by itself).
TEST(MainWindow, AReopenedTimelineBringsBackThePlayersTime) {
    struct Case {
        const char* name;
        std::function<void(MainWindow&)> reopen;
    };
    const Case cases[] = {
        {"the reopen arrow",
         [](MainWindow& window) {
             TrackEmptyStateView* overlay = nullptr;
             // The view has no meta-object of its own: found by its C++ type.
             for (QWidget* widget : window.findChildren<QWidget*>()) {
                 auto* each = dynamic_cast<TrackEmptyStateView*>(widget);
                 if (each && each->isVisible() && each->isBackMode()) {
                     overlay = each;
                 }
             }
             ASSERT_TRUE(overlay && overlay->onReopen) << "no timeline shows its reopen arrow";
             overlay->onReopen(); // what a click on the arrow does (the journeys click it)
         }},
        {"undo", [](MainWindow& window) { window.controller().keyTargets().globalUndo(); }},
    };
    for (const Case& c : cases) {
        MainWindow window;
        window.resize(1280, 720);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.openVideo(TestSupport::MediaFixtures::movie());
        VideoPlayerView* view = window.playerView();
        const QLabel* time = window.controlBar()->timeLabel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return time->text().endsWith("00:02"); }, 15000)) << c.name;
        view->seek(Platform::MediaTime::fromSeconds(1.5));
        ASSERT_TRUE(QTest::qWaitFor([&] { return time->text() == "00:01 / 00:02"; }, 15000))
            << c.name << ": " << time->text().toStdString();

        window.controller().windowCommands().menuCloseTrack();
        ASSERT_TRUE(QTest::qWaitFor([&] { return time->text() == "00:00 / 00:00"; }, 5000))
            << c.name << ": the time display reads " << time->text().toStdString()
            << " with the timeline closed";
        c.reopen(window);
        EXPECT_EQ(time->text(), "00:01 / 00:02") << c.name;
        view->clearPlayer();
    }
}
