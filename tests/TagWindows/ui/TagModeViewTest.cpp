// The Tag-mode pane offscreen: where its live buttons sit, how large its canvas is, how the buttons
// look and animate, and how clicks and the shared state reach it.
#include "TagWindows/ui/TagModeView.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/LiveTaggingButtonView.h"
#include "TagWindows/ui/TagButtonView.h"
#include "Tagging/TagManager.h"
#include "Utilities/ColorShades.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <tuple>

namespace {

using Platform::MediaTime;

// A player standing still at 12 s of a 600 s video. The playhead and the live tag clock give the
// same time and there is no live edge, so a press has one possible timestamp whichever clock is
// read.
class StillPlayer : public TagModePlayer {
public:
    std::optional<QUrl> currentVideoURL() const override { return QUrl::fromLocalFile("/videos/match.mp4"); }
    std::optional<MediaTime> currentTime() const override { return MediaTime::fromSeconds(12); }
    std::optional<MediaTime> liveTagTime() const override { return MediaTime::fromSeconds(12); }
    std::optional<QString> liveTagTimeAudit() const override { return std::nullopt; }
    std::optional<MediaTime> duration() const override { return MediaTime::fromSeconds(600); }
    bool isPlaying() const override { return false; }
    std::optional<double> liveEdge() const override { return std::nullopt; }
    bool isPinnedToLiveEdge() const override { return false; }
    bool isCompositionLoaded() const override { return false; }
    std::optional<SourceGroup> sourceGroup() const override { return std::nullopt; }
    std::optional<ResolvedSource> resolveSource(MediaTime) const override { return std::nullopt; }
};

// The default position {} is (0, 0), which the pane takes as "not placed" and sends to its default
// grid. Tests that need a known spot must pass a position with at least one coordinate other than
// 0.
CustomTagButton makeButton(const QString& label, QPointF position = {}, QSizeF size = {80, 32},
                           CustomTagButtonKind kind = CustomTagButtonKind::tag,
                           const QColor& color = QColor(40, 90, 200)) {
    CustomTagButton button =
        CustomTagButton::make(label, std::nullopt, 0, 0.3, color, true, kind,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    // Position and size are set on the finished button, since the arguments of make() do not
    // include them.
    button.position = position;
    button.size = size;
    return button;
}

// Takes the rows by value and moves the buttons out of that copy. A caller that passes a variable
// keeps its own buttons and can still look their views up by id afterwards.
TagWindowTemplate templateWith(std::vector<std::vector<CustomTagButton>> rows) {
    CustomTagWindow window = CustomTagWindow::make("Match", "");
    for (auto& buttons : rows) {
        window.rows.push_back({QUuid::createUuid(), "Row", std::move(buttons), false});
    }
    return TagWindowTemplate::make("Match", "", window);
}

class TagModeViewTest : public ::testing::Test {
protected:
    // Selects the template before the view is built, so the view starts out with it. Calling it
    // again in one test builds a second view on the same state and store and then drops the first
    // one.
    void show(const TagWindowTemplate& tagTemplate, QSize size = {400, 300}) {
        state->setSelectedTemplate(tagTemplate);
        view = std::make_unique<TagModeView>(state, &store, player);
        // Replaces the engine's diagnostic output with a function that does nothing, which keeps
        // the test log quiet.
        view->engine().diagnosticWriter = [](const QString&) {};
        view->resize(size);
        view->show();
        settle();
    }
    // Lets queued updates run, then deletes what was marked with deleteLater(). The second call is
    // needed because processEvents() does not deliver DeferredDelete events by itself, so replaced
    // button views would still be found as children.
    void settle() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Looks the view up by id on each call. The views are replaced when the template changes, so a
    // pointer kept across settle() may dangle after such a change.
    LiveTaggingButtonView* viewOf(const CustomTagButton& button) const { return view->buttonView(button.id); }
    // The viewport, not the scroll area, is the visible area: scroll bars and frame are already
    // taken off.
    QSize visible() const { return view->scrollView()->viewport()->size(); }

    std::shared_ptr<TagWindowState> state = std::make_shared<TagWindowState>();
    TagManager store;
    std::shared_ptr<StillPlayer> player = std::make_shared<StillPlayer>();
    // Declared last so that it is destroyed first: the view was given a plain pointer to `store`,
    // which therefore has to outlive it.
    std::unique_ptr<TagModeView> view;
};

} // namespace

// Both rows hold unplaced buttons of 80 x 32. Columns start at x = 20 and step by 90, rows start
// at y = 20 and step by 50, so button 2 of the second row lands at (200, 70).
TEST_F(TagModeViewTest, ButtonsWithoutAPositionGoOnTheDefaultGrid) {
    std::vector<std::vector<CustomTagButton>> rows(2);
    for (int i = 0; i < 3; ++i) {
        rows[0].push_back(makeButton(QString("Top %1").arg(i)));
        rows[1].push_back(makeButton(QString("Bottom %1").arg(i)));
    }
    // Here x is 0 but y is 50, so the button counts as placed and stays at (0, 50).
    const CustomTagButton kept = makeButton("Kept", {0, 50});
    rows[1].push_back(kept);
    show(templateWith(rows));
    const int xs[] = {20, 110, 200};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(viewOf(rows[0][i])->geometry(), QRect(xs[i], 20, 80, 32));
        EXPECT_EQ(viewOf(rows[1][i])->geometry(), QRect(xs[i], 70, 80, 32));
    }
    EXPECT_EQ(viewOf(kept)->pos(), QPoint(0, 50)) << "only both coordinates 0 select the grid";
    // The stored frames count: the grid buttons add 83 x 35, the kept one 83 x 85.
    EXPECT_EQ(view->contentView()->size(), visible());
}

TEST_F(TagModeViewTest, TheCanvasCoversTheButtonsAndAtLeastTheVisibleArea) {
    show(templateWith({{makeButton("Far", {500, 300})}}), {400, 200});
    // Each side is the button's far edge plus 3: 500 + 80 + 3 = 583 and 300 + 32 + 3 = 335. Both
    // exceed the 400 x 200 pane, so the buttons decide the size here.
    EXPECT_EQ(view->contentView()->size(), QSize(583, 335));

    // A template whose rows are empty still gets a canvas as large as the visible area, with
    // nothing to scroll.
    show(templateWith({{}, {}}), {400, 200});
    EXPECT_EQ(view->contentView()->size(), visible());
    EXPECT_FALSE(view->scrollView()->horizontalScrollBar()->isVisible());

    // No template at all is a different case from an empty one: the canvas shrinks to 0 x 0 and
    // the views go away, after the next turn of the event loop.
    state->setSelectedTemplate(std::nullopt);
    settle();
    EXPECT_EQ(view->contentView()->size(), QSize(0, 0));
    EXPECT_TRUE(view->buttonViews().isEmpty());
}

TEST_F(TagModeViewTest, ScrollOffsetsAreClampedToTheCanvas) {
    // The corner button ends at 597 x 897, and the margin of 3 makes the canvas a round 600 x 900.
    show(templateWith({{makeButton("Corner", {517, 817}, {80, 80})}}), {400, 300});
    ASSERT_EQ(view->contentView()->size(), QSize(600, 900));
    // Both coordinates are out of range, one on each side: -50 becomes 0, and 10,000 becomes the
    // canvas height less the visible height, the last offset that still fills the viewport.
    view->applyScrollOffset({-50, 10'000});
    EXPECT_EQ(view->visibleOrigin(), QPointF(0, 900 - visible().height()));
    // An offset inside the range is taken as it is.
    view->applyScrollOffset({120, 40});
    EXPECT_EQ(view->visibleOrigin(), QPointF(120, 40));
}

TEST_F(TagModeViewTest, HotkeysAndBadgesShapeTheButtonsText) {
    CustomTagButton plain = makeButton("Plain", {10, 10});
    CustomTagButton hotkey = makeButton("Hotkey", {100, 10});
    hotkey.keyboardShortcut = "a";
    CustomTagButton empty = makeButton("Empty", {200, 10});
    // The optional is set but holds an empty string, which is not the same as having no hotkey:
    // the button must still leave room for the hotkey line.
    empty.keyboardShortcut = QString();
    const CustomTagButton label =
        makeButton("A label with a long name", {300, 10}, {80, 32}, CustomTagButtonKind::label);
    show(templateWith({{plain, hotkey, empty, label}}), {500, 200});

    // Without a hotkey the title is centred on the 32 high button, at 16.
    EXPECT_DOUBLE_EQ(viewOf(plain)->titleRect().center().y(), 16);
    EXPECT_FALSE(viewOf(plain)->shortcutRect());
    EXPECT_EQ(viewOf(hotkey)->shortcutText(), "A");
    // Hotkeys are named with this system's key names, as the shortcut field names them.
    for (const auto& [stored, shown] :
         {std::pair{"cmd+a", "Ctrl+A"}, std::pair{"cmd+shift+k", "Ctrl+Shift+K"},
          std::pair{"alt+ctrl+7", "Alt+Meta+7"}}) {
        // Stored "cmd" is shown as Ctrl and stored "ctrl" as Meta, with the modifiers in their
        // stored order. Both button classes are built directly and must give the same text, or a
        // key would read differently in the two places.
        CustomTagButton named = makeButton("Named", {10, 10});
        named.keyboardShortcut = QString::fromLatin1(stored);
        EXPECT_EQ(LiveTaggingButtonView(named, state).shortcutText(), shown);
        EXPECT_EQ(TagButtonView(named).shortcutText(), shown);
    }
    // The hotkey line pushes the title up by 4, from 16 to 12.
    EXPECT_DOUBLE_EQ(viewOf(hotkey)->titleRect().center().y(), 12);
    ASSERT_TRUE(viewOf(hotkey)->shortcutRect());
    // The hotkey line begins 1 point above the title's bottom edge, so the two rectangles overlap
    // slightly.
    EXPECT_DOUBLE_EQ(viewOf(hotkey)->shortcutRect()->top(), viewOf(hotkey)->titleRect().bottom() - 1);
    EXPECT_TRUE(viewOf(empty)->shortcutRect()) << "an empty hotkey still takes its line";
    EXPECT_DOUBLE_EQ(viewOf(empty)->titleRect().center().y(), 12);

    EXPECT_TRUE(viewOf(label)->isBadgeVisible());
    // The badge is 12 x 12 in the top right corner: 80 - 12 - 2 = 66 from the left, leaving 2
    // points to the right edge and 1 to the top.
    EXPECT_EQ(viewOf(label)->badgeRect(), QRectF(66, 1, 12, 12));
    // The long label would run under the badge if it used the whole width. Its limit is 80 - 10 =
    // 70, and the 1e-9 absorbs rounding.
    EXPECT_LE(viewOf(label)->titleRect().right(), 70 + 1e-9) << "10 points from the right edge";
    EXPECT_FALSE(viewOf(plain)->isBadgeVisible());
    EXPECT_GE(viewOf(plain)->titleRect().left(), 6 - 1e-9);
}

// Checks lookFor() directly, without a shown view, since it computes a look from the button and
// three flags: pressed, active and hovered, in that order.
TEST_F(TagModeViewTest, TheFourLooks) {
    const CustomTagButton button = makeButton("Shot");
    const QColor c = button.color.toColor();
    using Look = LiveTaggingButtonView::Look;
    const Look idle = LiveTaggingButtonView::lookFor(button, false, false, false);
    const Look hovered = LiveTaggingButtonView::lookFor(button, false, false, true);
    const Look active = LiveTaggingButtonView::lookFor(button, false, true, false);
    // All three flags are set, which checks that pressed wins: its shadow radius is 3, while the
    // active look has 2.
    const Look pressed = LiveTaggingButtonView::lookFor(button, true, true, true);
    EXPECT_EQ(idle.background, ColorShades::lighterShade(c));
    EXPECT_GT(hovered.background.lightnessF(), idle.background.lightnessF());
    // The exact comparison holds because QColor keeps 16 bits a channel and 0.6 x 65535 is the
    // whole number 39321.
    EXPECT_EQ(idle.border.alphaF(), 0.6f);
    EXPECT_EQ(idle.borderWidth, button.buttonStyle.borderWidth);
    EXPECT_EQ(pressed.border, QColor(Qt::white));
    EXPECT_EQ(pressed.borderWidth, 2);
    EXPECT_EQ(pressed.shadowRadius, 3);
    EXPECT_EQ(active.shadowRadius, 2);
    EXPECT_EQ(active.background, ColorShades::designedDeeper(c, 1.0));
    EXPECT_EQ(active.title, QColor(Qt::white));
}

TEST_F(TagModeViewTest, WhatIsPaintedIsTheLookAndDisabledButtonsLookTheSame) {
    CustomTagButton enabled = makeButton("Same", {10, 10});
    CustomTagButton disabled = makeButton("Same", {100, 10});
    disabled.color = enabled.color;
    disabled.isEnabled = false;
    show(templateWith({{enabled, disabled}}));
    // The two buttons differ in position and in being enabled. A grab covers just the widget
    // itself, so the images must match pixel for pixel.
    const QImage first = viewOf(enabled)->grab().toImage();
    const QImage second = viewOf(disabled)->grab().toImage();
    EXPECT_EQ(first, second);
    // A point near the top left corner, inside the border and above the title, so it shows the
    // plain fill. The tolerance of 0.02 is about 5 steps of an 8-bit channel.
    const QColor painted = first.pixelColor(8, 4);
    const QColor expected = ColorShades::lighterShade(enabled.color.toColor());
    EXPECT_NEAR(painted.redF(), expected.redF(), 0.02);
    EXPECT_NEAR(painted.greenF(), expected.greenF(), 0.02);
    EXPECT_NEAR(painted.blueF(), expected.blueF(), 0.02);
}

TEST_F(TagModeViewTest, AFinitePulseLastsAtLeastOneCycleAndRedrawsWhenItEnds) {
    const CustomTagButton button = makeButton("Pulse");
    show(templateWith({{button}}));
    LiveTaggingButtonView* live = viewOf(button);
    // False asks for a finite pulse and true for one that runs until it is stopped.
    live->startPulsating(false);
    QAbstractAnimation* pulse = live->animation(LiveTaggingButtonView::kPulsating);
    ASSERT_TRUE(pulse);
    EXPECT_EQ(pulse->totalDuration(), 1000) << "a lag of 0.3 s still pulses one whole second";
    live->startPulsating(false);
    // The same animation object is still there, so a repeated call neither restarts nor stacks the
    // pulse.
    EXPECT_EQ(live->animation(LiveTaggingButtonView::kPulsating), pulse) << "a second call does nothing";
    // Setting the time by hand moves the animation without waiting for the clock. A quarter of the
    // way in, the fill must already have left the plain active colour.
    pulse->setCurrentTime(250);
    EXPECT_NE(live->shownBackground(), ColorShades::designedDeeper(button.color.toColor(), 1.0));
    // Reaching the total duration finishes the animation, which clears the flag and removes its
    // entry. From here the test asks the view again and no longer uses `pulse`.
    pulse->setCurrentTime(1000);
    EXPECT_FALSE(live->isPulsating);
    EXPECT_FALSE(live->animation(LiveTaggingButtonView::kPulsating));
}

TEST_F(TagModeViewTest, ResetStopsAnIndefinitePulse) {
    const CustomTagButton button = makeButton("Pulse");
    show(templateWith({{button}}));
    LiveTaggingButtonView* live = viewOf(button);
    live->isPressed = true;
    live->startPulsating(true);
    // A loop count of -1 makes a Qt animation repeat until stopped, so it never ends by itself and
    // resetVisualState() has to stop it.
    EXPECT_EQ(live->animation(LiveTaggingButtonView::kPulsating)->loopCount(), -1);
    live->resetVisualState();
    EXPECT_FALSE(live->isPulsating);
    EXPECT_FALSE(live->isPressed);
    EXPECT_FALSE(live->animation(LiveTaggingButtonView::kPulsating));
    // The fill must be the idle shade again. Clearing the pulse alone would leave the pressed
    // look, as isPressed was set too.
    EXPECT_EQ(live->look().background, ColorShades::lighterShade(button.color.toColor()));
}

// The direction of the flash depends on how light the colour is: (250, 250, 245) has a lightness
// of about 0.97 and has to darken, while (20, 30, 60) has about 0.16 and must not.
TEST_F(TagModeViewTest, PressFlashesDarkenLightButtonsAndLightenDarkOnes) {
    const CustomTagButton light =
        makeButton("Light", {10, 10}, {80, 32}, CustomTagButtonKind::tag, QColor(250, 250, 245));
    const CustomTagButton dark =
        makeButton("Dark", {100, 10}, {80, 32}, CustomTagButtonKind::tag, QColor(20, 30, 60));
    show(templateWith({{light, dark}}));
    for (const auto& [button, darkens] : {std::pair{light, true}, std::pair{dark, false}}) {
        LiveTaggingButtonView* live = viewOf(button);
        live->flashPress();
        // The press flash is two animations, fill and border, each stored under its own key, so
        // both are moved by hand. At 180 ms, half of the 360, the flash is checked at full
        // strength.
        live->animation(LiveTaggingButtonView::kFlashPress)->setCurrentTime(180);
        live->animation(LiveTaggingButtonView::kFlashPressBorder)->setCurrentTime(180);
        const double before = button.color.toColor().lightnessF();
        // Compares with the button's stored colour, not with the idle fill, which is a lighter
        // shade of it.
        EXPECT_EQ(live->shownBackground().lightnessF() < before, darkens) << button.label.toStdString();
        EXPECT_DOUBLE_EQ(live->shownBorderWidth(), 3);
        // At 360 ms the flash is over, and the border must be back at the width from the button's
        // style.
        live->animation(LiveTaggingButtonView::kFlashPress)->setCurrentTime(360);
        live->animation(LiveTaggingButtonView::kFlashPressBorder)->setCurrentTime(360);
        EXPECT_DOUBLE_EQ(live->shownBorderWidth(), button.buttonStyle.borderWidth);
    }
}

TEST_F(TagModeViewTest, ARejectedFlashShakesAndDims) {
    const CustomTagButton button = makeButton("No");
    show(templateWith({{button}}));
    LiveTaggingButtonView* live = viewOf(button);
    live->flashRejected();
    // The dim and the shake run separately over 280 ms. At 140 ms, halfway, the opacity is checked
    // at 0.55.
    live->animation(LiveTaggingButtonView::kFlashRejectedDim)->setCurrentTime(140);
    EXPECT_NEAR(live->shownOpacity(), 0.55, 1e-9);
    live->animation(LiveTaggingButtonView::kFlashRejected)->setCurrentTime(100);
    EXPECT_NE(live->shakeOffset(), 0);
    // Both must end exactly at rest, with offset 0 and opacity 1, or the button would stay shifted
    // or faded.
    live->animation(LiveTaggingButtonView::kFlashRejected)->setCurrentTime(280);
    live->animation(LiveTaggingButtonView::kFlashRejectedDim)->setCurrentTime(280);
    EXPECT_EQ(live->shakeOffset(), 0);
    EXPECT_EQ(live->shownOpacity(), 1.0);
}

TEST_F(TagModeViewTest, TwoButtonsWithOneIdAreBothDrawnAndTheLaterOneIsReachable) {
    const CustomTagButton first = makeButton("First", {10, 10});
    CustomTagButton second = makeButton("Second", {100, 10});
    second.id = first.id;
    show(templateWith({{first, second}}));
    EXPECT_EQ(view->contentView()->findChildren<LiveTaggingButtonView*>().size(), 2);
    // The lookup is keyed by id, so the second button replaces the first there, while both remain
    // children of the canvas.
    EXPECT_EQ(view->buttonViews().size(), 1);
    EXPECT_EQ(viewOf(first)->button().label, "Second");
    // Rebuilding must also remove the view that is no longer in the lookup. A cleanup going
    // through the lookup alone would leave it behind, and the count would be 3.
    view->updateButtonLayout();
    settle();
    EXPECT_EQ(view->contentView()->findChildren<LiveTaggingButtonView*>().size(), 2) << "no stale views left";
}

TEST_F(TagModeViewTest, ClicksReachThePressRouterAndTheEmptyPaneReportsInteraction) {
    const CustomTagButton button = makeButton("Shot", {10, 10});
    show(templateWith({{button}}));
    int interactions = 0;
    view->engine().onInteraction = [&] { ++interactions; };
    // The button covers x 10 to 90 and y 10 to 42, so (300, 200) hits the empty canvas: it reports
    // an interaction but creates no tag.
    QTest::mouseClick(view->contentView(), Qt::LeftButton, {}, QPoint(300, 200));
    EXPECT_EQ(interactions, 1);
    EXPECT_TRUE(store.tags().empty());
    QTest::mouseClick(viewOf(button), Qt::LeftButton, {}, QPoint(20, 10));
    // If the click also went on to the canvas below the button, the count would be 3.
    EXPECT_EQ(interactions, 2) << "once, from the press router";
    ASSERT_EQ(store.tags().size(), 1u);
    EXPECT_EQ(store.tags()[0].sourceButtonId, button.id);
}

TEST_F(TagModeViewTest, TheSharedStateReachesTheViewsOnALaterTurn) {
    const CustomTagButton a = makeButton("A", {10, 10});
    const CustomTagButton b = makeButton("B", {100, 10});
    show(templateWith({{a, b}}));
    state->setActiveButtons({b.id});
    // The change has not reached the view yet, since it waits for the event loop. Code that reads
    // the views straight after changing the state sees the old flags.
    EXPECT_FALSE(viewOf(b)->isActive);
    settle();
    EXPECT_FALSE(viewOf(a)->isActive);
    EXPECT_TRUE(viewOf(b)->isActive);

    LiveTaggingButtonView* before = viewOf(a);
    state->modifySelectedTemplate(
        [](std::optional<TagWindowTemplate>& t) { t->tagWindow.rows[0].buttons[0].label = "A2"; });
    // Until the loop turns, the old view stays in place. After settle() `before` must not be used,
    // because the rebuild replaces the views.
    EXPECT_EQ(viewOf(a), before);
    settle();
    ASSERT_TRUE(viewOf(a));
    EXPECT_EQ(viewOf(a)->button().label, "A2");
    EXPECT_FALSE(viewOf(b)->isActive) << "new views start idle until the next set arrives";
}

TEST_F(TagModeViewTest, AShownButtonFadesToItsNewLook) {
    const CustomTagButton a = makeButton("A", {10, 10});
    show(templateWith({{a}}));
    LiveTaggingButtonView* live = viewOf(a);
    const QColor idle = live->shownBackground();
    live->isActive = true;
    // On a shown view this starts a fade instead of switching at once, so the shown colours lag
    // behind look().
    live->updateAppearance();
    // Colours are compared at 8 bits a channel, the precision the fade interpolates in.
    EXPECT_EQ(live->shownBackground().rgb(), idle.rgb()) << "the fade starts from the old look";
    // Waits for the border to reach white, the last value of the fade, before the fill is compared
    // with its target.
    EXPECT_TRUE(QTest::qWaitFor([&] { return live->shownBorder().rgb() == QColor(Qt::white).rgb(); }, 2000));
    EXPECT_EQ(live->shownBackground().rgb(), live->look().background.rgb());
    const QImage painted = live->grab().toImage();
    const QColor centre = painted.pixelColor(20, 4);
    EXPECT_NEAR(centre.blueF(), ColorShades::designedDeeper(a.color.toColor(), 1.0).blueF(), 0.02);
}

TEST_F(TagModeViewTest, ButtonsDimWithoutAVideo) {
    const CustomTagButton a = makeButton("A", {10, 10});
    show(templateWith({{a}}));
    // Just the first argument changes between the two calls: false dims the button to 0.8, true
    // restores 1.0 although the second is still false.
    view->engine().updateVideoPlayerState(false, false);
    EXPECT_DOUBLE_EQ(viewOf(a)->buttonOpacity(), 0.8);
    view->engine().updateVideoPlayerState(true, false);
    EXPECT_DOUBLE_EQ(viewOf(a)->buttonOpacity(), 1.0);
}

// Every button of the factory tag windows reads at 4.5:1 or more in each of its looks, the light
// ones (yellow "Goal", light-blue "Free Kick") with dark text.
TEST(TagButtonText, EveryFactoryButtonReadsOnItsFillInEveryLook) {
    TagWindowPresets::registerResources();
    // Empty presets would let the loops below pass without checking a thing, so this stops the
    // test first.
    ASSERT_FALSE(TagWindowPresets::all().empty());
    int checked = 0;
    for (const CustomTagWindow& window : TagWindowPresets::all()) {
        for (const CustomTagButton& button : window.allButtons()) {
            // The idle, hovered, active and pressed looks, the last with all flags set, as in
            // TheFourLooks.
            for (const auto& [pressed, active, hovered] :
                 {std::tuple{false, false, false}, std::tuple{false, false, true},
                  std::tuple{false, true, false}, std::tuple{true, true, true}}) {
                const auto look = LiveTaggingButtonView::lookFor(button, pressed, active, hovered);
                EXPECT_GE(ColorShades::contrastRatio(look.title, look.background),
                          ColorShades::kReadableContrast)
                    << button.label.toStdString() << " pressed " << pressed << " active " << active
                    << " hovered " << hovered;
                EXPECT_GE(ColorShades::contrastRatio(look.shortcut, look.background),
                          ColorShades::kReadableContrast)
                    << button.label.toStdString();
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// What is painted: the darkest and lightest pixels of a light button's title stand apart from its
// fill by the same margin (the light text of the style would stand at about 1.3:1 on yellow).
TEST_F(TagModeViewTest, ALightButtonIsPaintedWithDarkText) {
    CustomTagButton goal = makeButton("Goal", {10, 10}, {120, 40});
    goal.color = CodableColor::fromColor(QColor::fromRgbF(1.0f, 0.84f, 0.0f));
    // The style asks for light grey text. The test passes if the painted text comes out dark in
    // spite of it.
    goal.buttonStyle.textColor = CodableColor::fromColor(QColor::fromRgbF(0.92f, 0.92f, 0.92f));
    show(templateWith({{goal}}));
    const QImage image = viewOf(goal)->grab().toImage();
    const QColor fill = image.pixelColor(6, image.height() / 2);
    // The title's rectangle is rounded outwards and then cut to the image, so the loops never read
    // a pixel outside it.
    const QRect title = viewOf(goal)->titleRect().toAlignedRect() & image.rect();
    // 1 is the lowest contrast ratio there is. The loops look for the best pixel because smoothed
    // glyph edges blend into the fill, and just the core of a stroke shows the full text colour.
    double best = 1;
    for (int y = title.top(); y <= title.bottom(); ++y) {
        for (int x = title.left(); x <= title.right(); ++x) {
            best = std::max(best, ColorShades::contrastRatio(image.pixelColor(x, y), fill));
        }
    }
    EXPECT_GE(best, ColorShades::kReadableContrast);
    EXPECT_LT(ColorShades::luminance(LiveTaggingButtonView::lookFor(goal, false, false, false).title), 0.2);
}
