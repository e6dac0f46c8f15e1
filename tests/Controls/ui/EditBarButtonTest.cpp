/*
 * Checks when an EditBarButton fires its action, how its colours follow its state, and how it
 * works with the shared tooltip and with window focus. Most tests use a fixture that places the
 * button in a window recording the presses that reach it, so a test can tell a press the button
 * consumed from one it passed on. Counters set by the callbacks record taps, chevron taps and
 * drags. Some effects come only after the event loop has run, so those tests wait or process
 * events before checking.
 */
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/FastTooltipWindow.h"
#include "TestEvents.h"
#include "Utilities/SystemColors.h"
#include "support/EventWait.h"

#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Records the mouse presses that reach it, so tests can see what a button passes on.
using TestEvents::PressRecorder;

struct ButtonFixture : ::testing::Test {
    // The window is the button's parent and deletes it, so the raw pointer needs no clean-up.
    ButtonFixture() {
        window.resize(200, 100);
        button = new EditBarButton("xmark.circle", "Close", &window);
        button->move(10, 10);
        button->onTapped = [this] { ++tapped; };
        window.show();
    }
    // The tooltip window is shared by all tests, so a pending tooltip would carry over into the
    // next one. This body runs before the members are destroyed, while the button still exists.
    ~ButtonFixture() override { FastTooltipWindow::shared().cancel(); }

    PressRecorder window;
    EditBarButton* button = nullptr;
    int tapped = 0;
    int chevron = 0;
    int drags = 0;
};

QColor white(double alpha) {
    return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha));
}

} // namespace

TEST_F(ButtonFixture, PlainClickFiresOnceOnMouseDown) {
    // Without a drag handler the action fires on the press, and the release must not fire it
    // again.
    TestEvents::press(button, {14, 14});
    EXPECT_EQ(tapped, 1);
    EXPECT_TRUE(button->isPressed());
    TestEvents::release(button, {14, 14});
    EXPECT_EQ(tapped, 1);
    EXPECT_FALSE(button->isPressed());
}

TEST_F(ButtonFixture, DragCapableButtonActsOnReleaseOrStartsOneDrag) {
    // Setting this handler is what makes the button hold its action back until the release.
    button->onDragStarted = [this](QMouseEvent*) { ++drags; };
    struct Case {
        QPointF moveTo;
        QPointF releaseAt;
        int taps;
        int drags;
    };
    // The press is at x = 14, so 19 is exactly at the 5 px limit and 20 is one past it. In the
    // last row the pointer moves 4 px, which starts no drag, and the release at x = 40 lies
    // outside the button.
    const Case cases[] = {
        {{19, 10}, {19, 10}, 1, 0}, // moved 5 px: still a click, fired on release
        {{20, 10}, {20, 10}, 0, 1}, // moved more than 5 px: a drag, no action
        {{10, 10}, {40, 10}, 0, 0}, // released outside without dragging: nothing
    };
    for (const auto& c : cases) {
        tapped = 0;
        drags = 0;
        TestEvents::press(button, {14, 10});
        // At the press it is still open whether this becomes a click or a drag, so nothing may
        // fire yet.
        EXPECT_EQ(tapped, 0);
        TestEvents::drag(button, c.moveTo);
        if (c.drags > 0) {
            TestEvents::drag(button, c.moveTo + QPointF(10, 0)); // later drag events add nothing
        }
        TestEvents::release(button, c.releaseAt);
        EXPECT_EQ(tapped, c.taps) << c.moveTo.x();
        EXPECT_EQ(drags, c.drags) << c.moveTo.x();
        EXPECT_FALSE(button->isPressed());
    }
}

TEST_F(ButtonFixture, ChevronCornerAndRightClickGoToTheChevronAction) {
    button->setShowsChevron(true);
    button->onChevronTapped = [this] { ++chevron; };
    // The chevron takes the lower right 12 px of the 28 px button: 28 − 12 = 16.
    EXPECT_EQ(button->chevronHitRect(), QRect(16, 16, 12, 12));
    TestEvents::click(button, {22, 22});
    EXPECT_EQ(chevron, 1);
    EXPECT_EQ(tapped, 0);
    TestEvents::click(button, {5, 5});
    EXPECT_EQ(tapped, 1);
    // The point is outside the chevron corner, but with a chevron action set a right click counts
    // wherever it lands on the button.
    TestEvents::click(button, {5, 5}, Qt::RightButton);
    EXPECT_EQ(chevron, 2);
    // None of the three clicks may leak through to the window behind the button.
    EXPECT_EQ(window.presses, 0);
}

TEST_F(ButtonFixture, RightClickOnAnOrdinaryButtonReachesTheHost) {
    // With no chevron the button leaves a right press to its parent, so a host can react to it.
    TestEvents::press(button, {5, 5}, Qt::RightButton);
    EXPECT_EQ(window.presses, 1);
    EXPECT_EQ(tapped, 0);
}

TEST_F(ButtonFixture, DisabledButtonIgnoresClicksShowsNoTooltipAndPassesNothingOn) {
    button->setButtonEnabled(false);
    EXPECT_EQ(button->iconColor(), white(0.25));
    EXPECT_EQ(button->backgroundColor(), QColor(Qt::transparent));
    TestEvents::enter(button);
    EXPECT_FALSE(button->isHovered());
    // The tooltip is scheduled on hover, and a disabled button does not enter the hovered state.
    EXPECT_FALSE(FastTooltipWindow::shared().isPending());
    TestEvents::click(button, {14, 14});
    TestEvents::click(button, {14, 14}, Qt::RightButton);
    EXPECT_EQ(tapped, 0);
    // Unlike the ordinary button, a disabled one also keeps the right press from its host.
    EXPECT_EQ(window.presses, 0);
}

TEST_F(ButtonFixture, AppearanceFollowsTheStateInOrder) {
    struct Case {
        const char* name;
        std::function<void(EditBarButton&)> set;
        QColor background;
        QColor icon;
    };
    const QColor accent = SystemColors::accent();
    QColor accentFaint = accent;
    accentFaint.setAlphaF(0.2f);
    // The selected case keeps the button pressed too, so the expected accent at alpha 0.2, instead
    // of white at 0.2, shows which state wins. The tint case changes only the icon and leaves the
    // idle background.
    const Case cases[] = {
        {"idle", [](EditBarButton&) {}, Qt::transparent, white(0.8)},
        {"hovered", [](EditBarButton& b) { TestEvents::enter(&b); }, white(0.12), white(1)},
        {"pressed",
         [](EditBarButton& b) {
             TestEvents::press(&b, {3, 3});
         },
         white(0.2), white(1)},
        {"selected wins over pressed",
         [](EditBarButton& b) {
             TestEvents::press(&b, {3, 3});
             b.setSelected(true);
         },
         accentFaint, accent},
        {"tint replaces the icon colour", [](EditBarButton& b) { b.setOverrideIconTint(QColor(Qt::red)); },
         Qt::transparent, QColor(Qt::red)},
    };
    for (const auto& c : cases) {
        // A new button for each case keeps the states from adding up.
        EditBarButton fresh("xmark.circle", "");
        c.set(fresh);
        EXPECT_EQ(fresh.backgroundColor(), c.background) << c.name;
        EXPECT_EQ(fresh.iconColor(), c.icon) << c.name;
    }
}

TEST_F(ButtonFixture, HoverSchedulesTheTooltipAndAPressCancelsIt) {
    TestEvents::enter(button);
    EXPECT_TRUE(button->isHovered());
    EXPECT_TRUE(FastTooltipWindow::shared().isPending());
    TestEvents::press(button, {14, 14});
    EXPECT_FALSE(FastTooltipWindow::shared().isPending());
    TestEvents::release(button, {14, 14});
    TestEvents::leave(button);
    EXPECT_FALSE(button->isHovered());
}

TEST_F(ButtonFixture, PulsingIsSingleAndStopsAtFullOpacity) {
    // The second call must not start a second animation; the child count below would then be 2.
    button->setPulsing(true);
    button->setPulsing(true);
    EXPECT_TRUE(button->isPulsing());
    EXPECT_EQ(button->findChildren<QVariantAnimation*>(Qt::FindDirectChildrenOnly).size(), 1);
    // The animation advances only while the event loop runs, so the opacity is polled. It may dim
    // to 0.35 but no lower.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return button->iconOpacity() < 1.0; })) << "it dims";
    EXPECT_GE(button->iconOpacity(), 0.35);
    button->setPulsing(false);
    EXPECT_FALSE(button->isPulsing());
    // Stopping restores full opacity at once, whatever phase the pulse was in.
    EXPECT_DOUBLE_EQ(button->iconOpacity(), 1.0);
}

TEST_F(ButtonFixture, UpdateIconSwapsSymbolAndTooltipButKeepsTheIconForAnUnknownName) {
    button->updateIcon("magnifyingglass", "Search");
    EXPECT_EQ(button->symbolName(), "magnifyingglass");
    EXPECT_EQ(button->tooltipText(), "Search");
    // The two arguments are handled separately: the unknown symbol is dropped, the new tooltip
    // text is kept.
    button->updateIcon("no.such.symbol", "Stop Live Capture");
    EXPECT_EQ(button->symbolName(), "magnifyingglass");
    EXPECT_EQ(button->tooltipText(), "Stop Live Capture");
    // A new button has no earlier icon to fall back on, so an unknown name leaves it without one.
    EditBarButton missing("no.such.symbol", "x");
    EXPECT_FALSE(missing.hasIcon());
}

TEST(EditBarButton, FocusReturnsToTheWindowContentAfterAnAction) {
    QMainWindow window;
    auto* content = new QWidget;
    window.setCentralWidget(content);
    auto* button = new EditBarButton("xmark.circle", "Close", content);
    auto* other = new QWidget(content);
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    other->setFocus();
    // QWidget::focusWidget() reports the focus inside the window even when the window is not
    // active, so this test needs no activation.
    ASSERT_EQ(window.focusWidget(), other);
    TestEvents::click(button, {5, 5});
    // The focus change is queued, so right after the click the old widget still has it.
    EXPECT_EQ(window.focusWidget(), other); // one event-loop turn later
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), content);
    // The button does not take focus itself, so the move to the content comes from its action
    // handling and not from the click.
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
}
