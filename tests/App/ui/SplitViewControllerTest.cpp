/*
 * Checks the two-player compare view: loading a video into each side, choosing which player takes
 * input, sharing one tool picker, layout, and its keyboard and scroll handling. Each test but the
 * one for the separate window builds a `CompareView`, which puts the controller's view in a real
 * window and answers its open panels from `choices`. Tests fill that queue before they trigger an
 * open, then read the players, overlays or geometry back through the controller. Loading and
 * seeking finish later, so those tests wait for the player's state before they compare it.
 */
#include "App/SplitViewController.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/MinimalisticToolPicker.h"
#include "Input/ui/KeyboardInputHandler.h"
#include "Platform/UserDefaults.h"
#include "Player/ui/PlayerUiSupport.h"
#include "Player/ui/VideoPlayerControlPanel.h"
#include "Shared/ZentuFileKind.h"

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The compare view in a window, with open panels that answer from a queue of choices.
struct CompareView {
    // Answers each open request at once, inside the call that made it. The title and the offered
    // extensions are recorded first, so tests can check what the panel would have shown.
    CompareView() {
        controller.openPanelPresenter = [this](const QString& title, const QStringList& extensions,
                                               std::function<void(std::optional<QUrl>)> completion) {
            titles << title;
            offered = extensions;
            // Stays empty when the queue has run out, which counts as a cancelled panel. A test
            // can also queue `std::nullopt` to cancel at a chosen point.
            std::optional<QUrl> choice;
            if (!choices.empty()) {
                choice = choices.front();
                choices.erase(choices.begin());
            }
            completion(choice);
        };
        window.resize(1000, 600);
        controller.view()->setParent(&window);
        controller.view()->resize(1000, 600);
        window.show();
        // Kept as a flag because a fatal assertion cannot be used in a constructor. Tests that
        // depend on real layout or focus assert it themselves.
        exposed = QTest::qWaitForWindowExposed(&window);
    }
    // Declared before the controller, so it is destroyed after it; the controller's view is a
    // child of this window.
    QWidget window;
    SplitViewController controller;
    std::vector<std::optional<QUrl>> choices;
    QStringList titles;
    QStringList offered;
    bool exposed = false;
};

} // namespace

TEST(SplitViewController, OpensOneVideoIntoEachSide) {
    CompareView c;
    const QUrl left = PlayerTest::movie(2.0);
    const QUrl right = PlayerTest::movie(3.0);
    // Taken from the front, so the order must match the clicks below: left first, then right.
    c.choices = {left, right};
    QTest::mouseClick(c.controller.openButton(SplitViewController::Side::left), Qt::LeftButton);
    QTest::mouseClick(c.controller.openButton(SplitViewController::Side::right), Qt::LeftButton);

    EXPECT_EQ(c.titles, QStringList({"Open Left Video", "Open Right Video"}));
    EXPECT_EQ(c.offered, ZentuFileKind::openPanelVideoTypes());
    VideoPlayerView* leftPlayer = c.controller.leftPlayer();
    VideoPlayerView* rightPlayer = c.controller.rightPlayer();
    ASSERT_TRUE(PlayerTest::waitUntilReady(*leftPlayer));
    ASSERT_TRUE(PlayerTest::waitUntilReady(*rightPlayer));
    EXPECT_EQ(leftPlayer->currentVideoURL(), left);
    EXPECT_EQ(rightPlayer->currentVideoURL(), right);
    // Loaded paused and independent of each other.
    EXPECT_FALSE(leftPlayer->playerState.isPlaying);
    EXPECT_FALSE(rightPlayer->playerState.isPlaying);
    // Starting only the right player shows that play state is not shared; the second toggle stops
    // it again before the view is torn down.
    rightPlayer->togglePlayPause();
    EXPECT_TRUE(rightPlayer->playerState.isPlaying);
    EXPECT_FALSE(leftPlayer->playerState.isPlaying);
    rightPlayer->togglePlayPause();
}

TEST(SplitViewController, CancellingAPanelLeavesThatSideAsItWas) {
    CompareView c;
    const QUrl right = PlayerTest::movie(2.0);
    c.choices = {right, std::nullopt};
    // The first call takes the queued video and the second takes the queued cancel, so the right
    // side must still hold the first one.
    c.controller.openRightVideo();
    c.controller.openRightVideo(); // cancelled
    c.controller.openLeftVideo();  // cancelled: nothing queued
    EXPECT_EQ(c.controller.rightPlayer()->currentVideoURL(), right);
    EXPECT_FALSE(c.controller.leftPlayer()->currentVideoURL().has_value());
}

TEST(SplitViewController, ScrubbingGoesToThePointedOrLoadedPlayer) {
    struct Case {
        bool leftHovered;
        bool rightHovered;
        bool leftLoaded;
        bool rightLoaded;
        std::optional<SplitViewController::Side> expected;
    };
    using Side = SplitViewController::Side;
    // A hovered player wins even when it is empty. With no hover the loaded player is used, the
    // left one if both are loaded, and with neither there is no target. In the fifth row the
    // pointer is over the empty left side while only the right is loaded, and left is still
    // expected.
    for (const Case& k : {
             Case{false, false, false, false, std::nullopt},
             Case{false, false, false, true, Side::right},
             Case{false, false, true, true, Side::left},
             Case{false, true, true, true, Side::right},
             Case{true, false, false, true, Side::left}, // pointing wins over media
             Case{false, true, false, false, Side::right},
         }) {
        // A new view for each row keeps flags from carrying over. The state is set directly, so no
        // movie has to load.
        CompareView c;
        c.controller.leftPlayer()->playerState.isHovered = k.leftHovered;
        c.controller.rightPlayer()->playerState.isHovered = k.rightHovered;
        c.controller.leftPlayer()->playerState.isMediaLoaded = k.leftLoaded;
        c.controller.rightPlayer()->playerState.isMediaLoaded = k.rightLoaded;
        VideoControlActions* expected = nullptr;
        if (k.expected) {
            expected = *k.expected == Side::left ? c.controller.leftPlayer() : c.controller.rightPlayer();
        }
        EXPECT_EQ(c.controller.activePlayerForInput(), expected)
            << k.leftHovered << k.rightHovered << k.leftLoaded << k.rightLoaded;
    }
}

TEST(SplitViewController, OnePickerDrivesBothOverlays) {
    CompareView c;
    AnnotationOverlayView* left = c.controller.leftPlayer()->annotationOverlay();
    AnnotationOverlayView* right = c.controller.rightPlayer()->annotationOverlay();
    MinimalisticToolPicker* picker = c.controller.toolPicker();
    picker->setSelectedTool(DrawingTool::arrow);
    EXPECT_EQ(left->currentTool(), DrawingTool::arrow);
    EXPECT_EQ(right->currentTool(), DrawingTool::arrow);
    // Calls the picker's change callback directly, as a choice in its menu would, so this checks
    // the link from the picker to the overlays and not the menu itself.
    picker->onArrowVariantChanged(ArrowVariant::double_);
    EXPECT_EQ(left->arrowVariant, ArrowVariant::double_);
    EXPECT_EQ(right->arrowVariant, ArrowVariant::double_);
    picker->onLineStyleChanged(LineStyle::dashed);
    EXPECT_EQ(right->lineStyle, LineStyle::dashed);
    picker->setSelectedTool(DrawingTool::off);
    EXPECT_EQ(left->currentTool(), DrawingTool::off);
    EXPECT_EQ(right->currentTool(), DrawingTool::off);
}

TEST(SplitViewController, OverlaysStartWithTheStylesThePickerShows) {
    auto& defaults = Platform::UserDefaults::standard();
    // Stored before the view is built, because the styles are expected to be picked up during
    // construction.
    defaults.set(QStringLiteral("zentu.arrowVariant"), arrowVariantName(ArrowVariant::measurement));
    defaults.set(QStringLiteral("zentu.lineStyle"), lineStyleName(LineStyle::wavy));
    defaults.set(QStringLiteral("zentu.circleStyle"), circleStyleName(CircleStyle::spotlight));
    CompareView c;
    // Removed straight after construction so later tests do not inherit them. The checks below
    // therefore rest on what the overlays took in while being built.
    defaults.remove(QStringLiteral("zentu.arrowVariant"));
    defaults.remove(QStringLiteral("zentu.lineStyle"));
    defaults.remove(QStringLiteral("zentu.circleStyle"));
    for (VideoPlayerView* player : {c.controller.leftPlayer(), c.controller.rightPlayer()}) {
        EXPECT_EQ(player->annotationOverlay()->arrowVariant, ArrowVariant::measurement);
        EXPECT_EQ(player->annotationOverlay()->lineStyle, LineStyle::wavy);
        EXPECT_EQ(player->annotationOverlay()->circleStyle, CircleStyle::spotlight);
    }
}

TEST(SplitViewController, EachSidesControlsStayUnderItsPlayerWhenResized) {
    CompareView c;
    ASSERT_TRUE(c.exposed);
    // The odd width of 1201 cannot be halved evenly, which is why the two players may differ by
    // one pixel.
    for (const QSize size : {QSize(1000, 600), QSize(1201, 700), QSize(640, 400)}) {
        c.controller.view()->resize(size);
        VideoPlayerView* left = c.controller.leftPlayer();
        VideoPlayerView* right = c.controller.rightPlayer();
        EXPECT_LE(std::abs(left->width() - right->width()), 1) << size.width();
        // `QRect::right()` and `bottom()` name the last pixel inside, so 1 is added to get the
        // edge. At width 640 the left player ends at pixel 319 and the right one starts at 320,
        // with no gap.
        EXPECT_EQ(left->geometry().right() + 1, right->x());
        EXPECT_EQ(right->geometry().right() + 1, size.width());
        EXPECT_EQ(left->geometry().bottom() + 1, size.height());
        for (auto [player, panel] : {std::pair{left, c.controller.leftControlPanel()},
                                     std::pair{right, c.controller.rightControlPanel()}}) {
            const QRect controls = panel->controlStack()->geometry();
            const QRect slider = panel->sliderStack()->geometry();
            EXPECT_LE(std::abs(controls.center().x() - player->geometry().center().x()), 1) << size.width();
            // The controls end 8 pixels above the player's bottom edge, and the slider ends 8
            // above the controls. At height 400 the controls end at 392; if they were 40 high, the
            // slider would end at 344.
            EXPECT_EQ(controls.bottom() + 1, player->geometry().bottom() + 1 - 8) << size.width();
            EXPECT_EQ(slider.bottom() + 1, controls.top() - 8);
            EXPECT_EQ(slider.left(), player->x() + 8);
            EXPECT_EQ(slider.right() + 1, player->geometry().right() + 1 - 8);
        }
        // Each open button sits centred above its own player, under the picker.
        const QRect leftButton = c.controller.openButton(SplitViewController::Side::left)->geometry();
        EXPECT_LE(std::abs(leftButton.center().x() - left->geometry().center().x()), 1);
        EXPECT_EQ(left->y(), leftButton.bottom() + 1 + 8);
        EXPECT_EQ(leftButton.top(), c.controller.toolPicker()->geometry().bottom() + 1 + 8);
    }
}

TEST(SplitViewController, OpensInAWindowOfItsOwnThatGoesWhenClosed) {
    // The `QPointer` turns null when the window is deleted, which lets the test tell deletion from
    // mere hiding.
    QPointer<QWidget> window = SplitViewController::openWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Compare Videos");
    EXPECT_EQ(window->findChildren<VideoPlayerView*>().size(), 2);
    window->close();
    // Deletion may wait for the event loop, so up to 2 seconds are allowed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
}

TEST(SplitViewController, KeysPassToTheWindowsOwnShortcuts) {
    CompareView c;
    ASSERT_TRUE(c.exposed);
    int triggered = 0;
    auto* action = new QAction(&c.window);
    action->setShortcut(QKeySequence(Qt::Key_Space));
    c.window.addAction(action);
    QObject::connect(action, &QAction::triggered, [&] { ++triggered; });
    c.window.activateWindow();
    // Qt fires a window shortcut only while its window is active, so the key press would prove
    // nothing before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&c.window));
    // Makes sure a keyboard filter is in place, so the shortcut firing below shows that the key
    // got past it.
    EXPECT_GE(KeyboardInputHandler::installedFilterCount(), 1);
    QTest::keyClick(&c.window, Qt::Key_Space); // play/pause in a project window
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(c.controller.leftPlayer()->playerState.isPlaying);
}

TEST(SplitViewController, ScrollOverAnEmptyPlayerScrubsTheLoadedOne) {
    CompareView c;
    ASSERT_TRUE(c.exposed);
    c.choices = {PlayerTest::movie(2.0)};
    c.controller.openRightVideo();
    VideoPlayerView* right = c.controller.rightPlayer();
    ASSERT_TRUE(PlayerTest::waitUntilReady(*right));
    // The middle of the 2-second movie leaves room to scrub either way, so the test does not
    // depend on which direction the wheel delta means.
    const Platform::MediaTime start = Platform::MediaTime::fromSeconds(1.0);
    right->seek(start);
    ASSERT_TRUE(QTest::qWaitFor([&] { return right->playerState.currentTime == start; }, 5000));

    VideoPlayerView* left = c.controller.leftPlayer();
    const QPointF local = QRectF(left->rect()).center();
    // The pixel delta is empty and the angle delta is horizontal: -240 is two standard wheel steps
    // of 120.
    QWheelEvent wheel(local, left->mapToGlobal(local), QPoint(), QPoint(-240, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // Delivered straight to the empty left player, so the real pointer position does not matter.
    // The movement has to show up on the right player, the only one with a video.
    QApplication::sendEvent(left, &wheel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return right->playerState.currentTime != start; }, 5000));
    EXPECT_FALSE(left->currentVideoURL().has_value());
}
