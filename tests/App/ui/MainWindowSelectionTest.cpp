/*
 * Checks how the window keeps the selections of its timeline, stack and build-mode panes
 * exclusive, and which pane receives the keys. The tests fire the callbacks that the panes would
 * fire, or call the window's selection object directly, and then read the state of the panes. One
 * pane's clear can call back into the window, so a flag marks a clear in progress and stops a
 * second one from starting. Layout dominance sets the input context separately, for each window on
 * its own.
 */
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/Selection/WindowSelection.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Layout/LayoutDominance.h"
#include "Layout/ui/QuadrantLayoutController.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "WindowTestSupport.h"

#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Window = MainWindowController;
using Context = Window::VideoInputContext;

TEST(MainWindowSelection, DominanceSetsTheInputContext) {
    struct Case {
        const char* name;
        QVariantMap userInfo;
        Context start;
        Context expected;
    };
    // The first two cases start in the opposite context, so only a real change passes. The other
    // three must leave the start value alone; the last carries the text "trackDominant" instead of
    // the enum and starts in stack, so reading the text as a dominance would show up as track.
    const Case cases[] = {
        {"stack dominant",
         {{"dominance", QVariant::fromValue(LayoutDominance::stackDominant)}},
         Context::track,
         Context::stack},
        {"track dominant",
         {{"dominance", QVariant::fromValue(LayoutDominance::trackDominant)}},
         Context::stack,
         Context::track},
        {"no user info", {}, Context::stack, Context::stack},
        {"other key", {{"ratio", 0.4}}, Context::track, Context::track},
        {"value of another kind", {{"dominance", "trackDominant"}}, Context::stack, Context::stack},
    };
    for (const Case& c : cases) {
        WiredWindow wired;
        wired.window.setVideoInputContext(c.start);
        wired.window.selection().handleDominanceChange(
            {"QuadrantLayoutDominanceDidChange", nullptr, c.userInfo});
        EXPECT_EQ(wired.window.videoInputContext(), c.expected) << c.name;
    }
}

// Dragging this window's vertical divider past the thresholds moves keys to the pane under the
// player; another window's layout does not.
TEST(MainWindowSelection, DividerDragsMoveTheInputContext) {
    WiredWindow wired;
    wired.window.view()->resize(1200, 800);
    wired.window.view()->show();
    // The drag works on pane widths, and Qt lays out a widget's children when it is shown, so the
    // window is sized and exposed first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(wired.window.view()));
    QuadrantLayoutController* layout = wired.window.quadrantLayoutController();
    layout->handleVerticalDividerDrag(-200); // the stack column becomes the wider
    EXPECT_EQ(layout->dominance(), LayoutDominance::stackDominant);
    EXPECT_EQ(wired.window.videoInputContext(), Context::stack);

    WiredWindow other;
    other.window.view()->resize(1200, 800);
    other.window.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(other.window.view()));
    // The second window passes through stack dominance and ends in track. The first must still be
    // in stack afterwards, so a change leaking from one window to the other would be seen there.
    other.window.quadrantLayoutController()->handleVerticalDividerDrag(-200);
    other.window.quadrantLayoutController()->handleVerticalDividerDrag(400);
    EXPECT_EQ(other.window.videoInputContext(), Context::track);
    EXPECT_EQ(wired.window.videoInputContext(), Context::stack);

    // The first window's own drag back across the threshold does move its context, which shows
    // that it stood still above only because the drags were not its own.
    layout->handleVerticalDividerDrag(400);
    EXPECT_EQ(wired.window.videoInputContext(), Context::track);
}

// Which pane keeps its selection when each pane acts.
TEST(MainWindowSelection, EachSourceClearsTheOtherPanes) {
    struct Case {
        const char* name;
        std::function<void(WiredWindow&)> act;
        // True means that the pane still has its selection after the action; the edited tag is
        // expected to share the timeline's fate.
        bool timelineKept, stackKept, buildKept;
    };
    // The callbacks only report an action and select nothing themselves. In the "build-mode
    // cleared" case the pane's flag therefore stays true: the window clears the other two panes
    // and does not turn back on the one that reported.
    const Case cases[] = {
        {"timeline row label", [](WiredWindow& w) { w.timeline->onRowLabelClicked(); }, true, false, false},
        {"timeline row edit", [](WiredWindow& w) { w.timeline->onRowEditModeStarted(); }, true, false, false},
        {"stack clip", [](WiredWindow& w) { w.stack->onSelectionMade(); }, false, true, false},
        {"build-mode button", [](WiredWindow& w) { w.tagWindow->onBuildModeSelectionMade(); }, false, false,
         true},
        {"build-mode cleared", [](WiredWindow& w) { w.tagWindow->onBuildModeSelectionCleared(); }, false,
         false, true},
        {"tag-mode press", [](WiredWindow& w) { w.tagWindow->onTagModeInteraction(); }, false, false, false},
    };
    for (const Case& c : cases) {
        // Every case gets a new window with all panes selected and a tag being edited, so whatever
        // is gone afterwards was cleared by the one action under test.
        WiredWindow wired;
        wired.timeline->selection.selectRow("Pass");
        wired.window.selection().setEditedTag(VideoTag{});
        wired.stack->selected = {QUuid::createUuid()};
        wired.tagWindow->buildSelection = true;
        c.act(wired);
        EXPECT_EQ(wired.timeline->selection.hasSelection(), c.timelineKept) << c.name;
        EXPECT_EQ(wired.window.selection().editedTag().has_value(), c.timelineKept) << c.name;
        EXPECT_EQ(!wired.stack->selected.isEmpty(), c.stackKept) << c.name;
        EXPECT_EQ(wired.tagWindow->buildSelection, c.buildKept) << c.name;
        // The flag must be down again after each action; left up, it would suppress the clears of
        // the next one.
        EXPECT_FALSE(wired.window.selection().isClearingSelections()) << c.name;
    }
}

// Clearing the stack fires its selection-cleared callback; without the guard, that would clear the
// timeline selection the user has just made.
TEST(MainWindowSelection, StackClearedDuringAClearKeepsTheNewTimelineSelection) {
    WiredWindow wired;
    wired.stack->selected = {QUuid::createUuid()};
    // The row is selected before the click is reported, so the clear runs while the new selection
    // is already in place.
    wired.timeline->selection.selectRow("Pass");
    wired.timeline->onRowLabelClicked();
    EXPECT_TRUE(wired.stack->selected.isEmpty());
    EXPECT_TRUE(wired.timeline->selection.isRowSelected("Pass"));
}

TEST(MainWindowSelection, ClearingTheEditableTagDuringAClearStartsNoOtherClear) {
    WiredWindow wired;
    wired.stack->selected = {QUuid::createUuid()};
    // Raises the flag by hand to imitate a clear in progress. The same callback is sent twice,
    // with the flag up and then down: the stack keeps its selection the first time and loses it
    // the second, so the flag alone makes the difference.
    wired.window.selection().setClearingSelectionsForTesting(true);
    wired.timeline->onTagSelectedForEditing(std::nullopt);
    EXPECT_FALSE(wired.stack->selected.isEmpty());
    wired.window.selection().setClearingSelectionsForTesting(false);
    wired.timeline->onTagSelectedForEditing(std::nullopt);
    EXPECT_TRUE(wired.stack->selected.isEmpty());
}

TEST(MainWindowSelection, StackSelectionClearedLeavesTheStopFrame) {
    WiredWindow wired;
    VideoPlayerView* player = wired.window.videoPlayerView();
    QImage frame(16, 16, QImage::Format_RGB32);
    frame.fill(Qt::red);
    player->stopFrameOverlay()->setImage(frame);
    player->stopFrameOverlay()->show();
    CombinedControlBar* bar = wired.window.controlPanel();
    // Range, row and build selection are all set beforehand, so the checks at the end cannot pass
    // on default values.
    bar->setPlaybackRange(2.0, 4.0);
    wired.timeline->selection.selectRow("Pass");
    wired.tagWindow->buildSelection = true;

    wired.stack->selected = {QUuid::createUuid()};
    wired.stack->clearSelection(); // reports through onSelectionCleared

    // The window is never shown in this test, so isVisible() would be false in any case;
    // isHidden() tells whether the overlay itself was hidden. The image is checked as well, since
    // a hidden overlay could still hold the old frame.
    EXPECT_TRUE(player->stopFrameOverlay()->isHidden());
    EXPECT_TRUE(player->stopFrameOverlay()->image().isNull());
    EXPECT_FALSE(bar->playbackRangeStart());
    EXPECT_FALSE(bar->playbackRangeEnd());
    EXPECT_FALSE(bar->isOutOfRange());
    EXPECT_FALSE(wired.timeline->selection.hasSelection());
    EXPECT_FALSE(wired.tagWindow->buildSelection);
}

TEST(MainWindowSelection, StackSelectionClearedWithTheTrackClosedZeroesTheTimeDisplay) {
    WiredWindow wired;
    CombinedControlBar* bar = wired.window.controlPanel();
    // Starts from a display that is not zero, 65 of 120 seconds, so the zeros below must come from
    // the handler.
    bar->updateTimeDisplay(Platform::MediaTime::fromSeconds(65), Platform::MediaTime::fromSeconds(120));
    wired.timeline->closed = true;
    wired.window.selection().handleStackSelectionCleared();
    EXPECT_EQ(bar->timeLabel()->text(), "00:00 / 00:00");
}

TEST(MainWindowSelection, EscapeClearsOnlyAnExistingTimelineSelection) {
    WiredWindow wired;
    // An edited tag without a selected row does not count as a selection: the call returns false
    // and leaves the tag in place. Once a row is selected, the same call returns true and clears
    // both.
    wired.window.selection().setEditedTag(VideoTag{});
    EXPECT_FALSE(wired.window.keyTargets().clearTrackSelectionByEscape());
    EXPECT_TRUE(wired.window.selection().editedTag().has_value());

    wired.timeline->selection.selectRow("Pass");
    EXPECT_TRUE(wired.window.keyTargets().clearTrackSelectionByEscape());
    EXPECT_FALSE(wired.timeline->selection.hasSelection());
    EXPECT_FALSE(wired.window.selection().editedTag().has_value());
}

} // namespace
