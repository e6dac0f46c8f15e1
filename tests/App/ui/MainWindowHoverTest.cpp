#include "App/Hover/HoverMonitor.h"
#include "App/Hover/WindowHover.h"
#include "App/Presentation/WindowPresentation.h"
#include "Player/ui/VideoPlayerView.h"
#include "WindowTestSupport.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Window = MainWindowController;
using Quadrant = WindowHover::Quadrant;
using TrackStack = Window::TrackStackHover;

// A shown window, so that the panes have their places and the hover monitor is installed.
struct ShownWindow : WiredWindow {
    ShownWindow() {
        window.view()->resize(1200, 800);
        window.view()->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.view()));
    }

    // A mouse move as the application delivers it to `widget`, at `local` in its coordinates.
    static void moveOver(QWidget* widget, QPoint local) {
        QMouseEvent move(QEvent::MouseMove, local, widget->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }
    static void moveOver(QWidget* widget) { moveOver(widget, widget->rect().center()); }
};

TEST(MainWindowHover, PanesSetTheHoveredQuadrantAndTheLastBottomPane) {
    ShownWindow shown;
    Window& window = shown.window;

    ShownWindow::moveOver(shown.stack->containerView());
    EXPECT_EQ(window.hover().hoveredQuadrant(), Quadrant::stack);
    EXPECT_EQ(window.hover().lastTrackStackHover(), TrackStack::stack);

    // Over the tag window and back to the video: the last bottom pane stays the stack.
    ShownWindow::moveOver(shown.tagWindow->view());
    EXPECT_EQ(window.hover().hoveredQuadrant(), Quadrant::tagWindow);
    ShownWindow::moveOver(window.videoPlayerView());
    EXPECT_EQ(window.hover().hoveredQuadrant(), Quadrant::video);
    EXPECT_EQ(window.hover().lastTrackStackHover(), TrackStack::stack);

    ShownWindow::moveOver(shown.timeline->containerView());
    EXPECT_EQ(window.hover().hoveredQuadrant(), Quadrant::track);
    EXPECT_EQ(window.hover().lastTrackStackHover(), TrackStack::track);
}

TEST(MainWindowHover, BetweenPanesNothingIsHoveredAndNewRowsFollowTheLastBottomPane) {
    ShownWindow shown;
    Window& window = shown.window;
    // Before the pointer has moved at all, a new row goes to the timeline.
    window.keyTargets().addNewRowByHover();
    EXPECT_EQ(shown.timeline->rows.size(), 1);

    ShownWindow::moveOver(shown.stack->containerView());
    // The gap between the panes is the divider's place.
    QWidget* stackView = shown.stack->containerView();
    ShownWindow::moveOver(window.view(), stackView->geometry().topLeft() - QPoint(1, 1));
    EXPECT_FALSE(window.hover().hoveredQuadrant());
    EXPECT_EQ(window.hover().lastTrackStackHover(), TrackStack::stack);
    window.keyTargets().addNewRowByHover();
    EXPECT_EQ(shown.stack->rowsAdded, 1);
    EXPECT_EQ(shown.timeline->rows.size(), 1);

    // During a presentation, and while one is starting, the command does nothing.
    WindowPresentation::State& presenting = window.presentation().stateForTesting();
    for (bool* flag : {&presenting.active, &presenting.pendingEnter}) {
        *flag = true;
        window.keyTargets().addNewRowByHover();
        *flag = false;
    }
    EXPECT_EQ(shown.stack->rowsAdded, 1);
}

TEST(MainWindowHover, EventsOfAnotherWindowChangeNothing) {
    ShownWindow shown;
    QWidget other;
    other.resize(400, 300);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    ShownWindow::moveOver(shown.tagWindow->view());
    // The other window at the same screen position as the stack pane: still the first window's state.
    other.move(shown.stack->containerView()->mapToGlobal(QPoint(0, 0)));
    ShownWindow::moveOver(&other, QPoint(10, 10));
    EXPECT_EQ(shown.window.hover().hoveredQuadrant(), Quadrant::tagWindow);
    EXPECT_EQ(shown.window.hover().lastTrackStackHover(), TrackStack::track);
}

TEST(MainWindowHover, ShowingAgainKeepsOneMonitor) {
    ShownWindow shown;
    shown.window.view()->hide();
    shown.window.view()->show();
    shown.window.viewDidAppear();
    EXPECT_EQ(shown.window.hover().findChildren<HoverMonitor*>().size(), 1);
}

TEST(MainWindowHover, SaveGoesToTheTemplateOnlyOverBuildModeWithATemplate) {
    struct Case {
        const char* name;
        std::optional<Quadrant> hovered;
        std::optional<TagWindowMode> mode;
        bool hasTemplate;
        bool expected;
    };
    const Case cases[] = {
        {"build mode with template", Quadrant::tagWindow, TagWindowMode::build, true, true},
        {"tag mode", Quadrant::tagWindow, TagWindowMode::tag, true, false},
        {"build mode without template", Quadrant::tagWindow, TagWindowMode::build, false, false},
        {"pointer over the video", Quadrant::video, TagWindowMode::build, true, false},
        {"pointer nowhere", std::nullopt, TagWindowMode::build, true, false},
    };
    for (const Case& c : cases) {
        WiredWindow wired;
        wired.window.hover().setHoveredQuadrantForTesting(c.hovered);
        wired.tagWindow->state.setCurrentMode(c.mode);
        if (c.hasTemplate)
            wired.tagWindow->state.setSelectedTemplate(TagWindowTemplate{});
        EXPECT_EQ(wired.window.hover().shouldRouteSaveToTemplate(), c.expected) << c.name;
    }
}

} // namespace
