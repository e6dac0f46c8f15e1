/*
 * Checks the path from timeline tags to clips in the shown stack, by drag and by key command. A
 * test adds tags, packs their ids and row names into drag data or selects them on the timeline,
 * and runs the transfer inside userStep, so that one gesture can be checked as one undo step.
 * Results are read back from the shown stack, the undo manager, the window's input context and
 * what the stack pane recorded. Refused transfers must leave both the stack and the undo history
 * as they were.
 */
#include "App/Commands/WindowCommands.h"
#include "App/Presentation/WindowPresentation.h"
#include "App/Selection/WindowSelection.h"
#include "App/StackClips/TimelineToStackTransfer.h"
#include "Controls/ui/TransientNotice.h"
#include "Player/ui/VideoPlayerView.h"
#include "StackTestWindow.h"

#include <gtest/gtest.h>

using StackTests::stackWithRows;

namespace {

TEST(StackTransfer, AddToStackFilesTagsByRowAndUndoesAndRedoesAsOneStep) {
    StackTestWindow w;
    w.timeline->rows = {"Shot", "Pass"};
    // The tags are added and dragged out of time order (10, 5, 3), and the first one dragged
    // belongs to the second row. Neither the order in a row nor the order of the rows can
    // therefore come from the drag's own order.
    const VideoTag latePass = w.addTag("Pass", 10);
    const VideoTag shot = w.addTag("Shot", 5);
    const VideoTag earlyPass = w.addTag("Pass", 3);
    // Gives the transfer an edited tag to let go of; without it the check for no edited tag below
    // would prove nothing.
    w.window.selection().setEditedTag(shot);
    // Dropped where no row marks a place: the tags take their default rows, as with the command.
    const auto drag = w.dragOf({latePass.id, shot.id, earlyPass.id}, {"Shot", "Pass"});

    w.userStep([&] { w.window.stackTransfer().handleTrackDragDrop(drag.get()); });

    ASSERT_EQ(w.rowNames(), (QStringList{"Shot", "Pass"})) << "timeline row order";
    const std::vector<QUuid> shotClips = w.itemIds("Shot");
    const std::vector<QUuid> passClips = w.itemIds("Pass");
    ASSERT_EQ(shotClips.size(), 1u);
    ASSERT_EQ(passClips.size(), 2u);
    // The asserts above guarantee a second row with two clips, so this indexing stays in range.
    // The tag at 3 s must come before the one at 10 s.
    EXPECT_EQ(w.shown().rows[1].items[0].content.asClip()->sourceTagId, earlyPass.id)
        << "time order in a row";
    EXPECT_EQ(w.undo().undoActionName(), "Add to Stack");
    EXPECT_EQ(w.window.videoInputContext(), VideoInputContext::stack);
    EXPECT_FALSE(w.window.selection().editedTag());
    EXPECT_TRUE(w.stack->editBarRevealed);

    w.undo().undo();
    EXPECT_TRUE(w.shown().rows.empty()) << "the clips and the rows the transfer made are gone";
    EXPECT_FALSE(w.undo().canUndo()) << "the manager's own Add Clip steps stayed out";
    EXPECT_EQ(w.undo().redoActionName(), "Add to Stack");

    w.undo().redo();
    EXPECT_EQ(w.rowNames(), (QStringList{"Shot", "Pass"}));
    // Comparing ids, not counts, shows that redo restores the same items; clips made anew from the
    // tags would have other ids.
    EXPECT_EQ(w.itemIds("Shot"), shotClips) << "the same clips come back, once";
    EXPECT_EQ(w.itemIds("Pass"), passClips);
    EXPECT_EQ(w.undo().undoActionName(), "Add to Stack");

    // A second undo proves that the redo left a complete step behind, which again removes the
    // clips together with their rows.
    w.undo().undo();
    EXPECT_TRUE(w.shown().rows.empty());
}

TEST(StackTransfer, RowsThatExistedKeepTheirClipsOnUndo) {
    StackTestWindow w;
    // The target row exists before the transfer, so undo has to take out the new clip alone and
    // leave the row with its first clip.
    w.showStack("Main", stackWithRows({"Pass"}, 1, w.clipVideo));
    const QUuid existing = w.itemIds("Pass").front();
    const VideoTag pass = w.addTag("Pass", 20);
    const auto drag = w.dragOf({pass.id}, {"Pass"});

    w.userStep([&] { w.window.stackTransfer().handleTrackDragDrop(drag.get()); });
    ASSERT_EQ(w.itemIds("Pass").size(), 2u);
    w.undo().undo();
    EXPECT_EQ(w.itemIds("Pass"), std::vector<QUuid>{existing});
}

TEST(StackTransfer, DropOnARowInsertsTheTagsInOrderAtThePointer) {
    StackTestWindow w;
    w.showStack("Main", stackWithRows({"R"}, 3, w.clipVideo));
    const std::vector<QUuid> before = w.itemIds("R");
    // This tag is 6 s long, and the expected virtual duration follows from it: 6 / 0.15 = 40.
    const VideoTag first = w.addTag("R", 1, 6);
    const VideoTag second = w.addTag("R", 8);
    const VideoTag third = w.addTag("R", 12);
    // Index 2 in a row of three clips puts the tags at 2, 3 and 4, and the old third clip moves on
    // to 5.
    w.stack->dropTarget = StackPane::DropTarget{w.shown().rows[0].id, 2};
    const auto drag = w.dragOf({first.id, second.id, third.id}, {"R"});

    bool taken = false;
    w.userStep([&] { taken = w.window.stackTransfer().handleTrackDragDrop(drag.get()); });

    EXPECT_TRUE(taken);
    const std::vector<QUuid> after = w.itemIds("R");
    ASSERT_EQ(after.size(), 6u);
    const std::vector<QUuid> tagIds{first.id, second.id, third.id};
    for (size_t offset = 0; offset < 3; ++offset) {
        const StackItem& item = w.shown().rows[0].items[2 + offset];
        EXPECT_EQ(item.content.asClip()->sourceTagId, tagIds[offset]) << offset;
        EXPECT_TRUE(item.labelsDetached);
    }
    EXPECT_DOUBLE_EQ(w.stack->virtualDuration, 40) << "a fresh stack: the first tag spans 15 %";
    EXPECT_EQ(w.stack->dragClears, 1);
    EXPECT_EQ(w.undo().undoActionName(), "Drag to Stack");

    w.undo().undo();
    // The whole id list is compared, so the old clips must also return to their places, not merely
    // survive.
    EXPECT_EQ(w.itemIds("R"), before);
    w.undo().redo();
    EXPECT_EQ(w.itemIds("R"), after);
}

TEST(StackTransfer, DropsThatAddNothingAreRefusedAndLeaveNoStep) {
    struct Case {
        const char* name;
        bool unknownRow;
        bool unknownTags;
    };
    const Case cases[] = {
        {"the row under the pointer went away", true, false},
        {"the drag names no tag of this window", false, true},
    };
    for (const Case& c : cases) {
        StackTestWindow w;
        w.showStack("Main", stackWithRows({"R"}, 1, w.clipVideo));
        const VideoTag tag = w.addTag("R", 1);
        // A random id matches no row of the stack, as if the row had gone during the drag. The
        // other case keeps a valid row, so there the unknown tag is the sole reason to refuse.
        w.stack->dropTarget =
            StackPane::DropTarget{c.unknownRow ? QUuid::createUuid() : w.shown().rows[0].id, 0};
        const auto drag = w.dragOf({c.unknownTags ? QUuid::createUuid() : tag.id}, {"R"});

        // Starts as the opposite of the expected result, so the check fails if the call never
        // assigns it.
        bool taken = true;
        w.userStep([&] { taken = w.window.stackTransfer().handleTrackDragDrop(drag.get()); });

        EXPECT_FALSE(taken) << c.name;
        EXPECT_EQ(w.itemIds("R").size(), 1u) << c.name;
        EXPECT_FALSE(w.undo().canUndo()) << c.name;
        // A successful add switches the input to the stack; a refused one must leave the video
        // commands with the track.
        EXPECT_EQ(w.window.videoInputContext(), VideoInputContext::track) << c.name;
    }
}

TEST(StackTransfer, DropWithoutAPlaceUsesTheDefaultRows) {
    StackTestWindow w;
    const VideoTag tag = w.addTag("Corner", 4);
    const auto drag = w.dragOf({tag.id}, {"Corner"});
    // No drop target is set, so the drop is accepted but takes the default rows. The step is then
    // named "Add to Stack", not "Drag to Stack" as for a drop at a place.
    w.userStep([&] { EXPECT_TRUE(w.window.stackTransfer().handleTrackDragDrop(drag.get())); });
    EXPECT_EQ(w.rowNames(), QStringList{"Corner"});
    EXPECT_EQ(w.undo().undoActionName(), "Add to Stack");
}

TEST(StackTransfer, DragOverTheStackBeginsThenMovesOnlyWithUsableTags) {
    StackTestWindow w;
    const VideoTag tag = w.addTag("Pass", 4);
    const VideoTag instant = w.addTag("Pass", 6, 0);

    // One tag has zero length and the other id belongs to no tag, so nothing in this drag could
    // become a clip.
    const auto refused = w.dragOf({instant.id, QUuid::createUuid()}, {"Pass"});
    EXPECT_FALSE(w.window.stackTransfer().handleTrackDragUpdate(refused.get(), {5, 5}));
    EXPECT_FALSE(w.stack->externalDrag);
    QMimeData foreign;
    foreign.setText("not a transfer");
    EXPECT_FALSE(w.window.stackTransfer().handleTrackDragUpdate(&foreign, {5, 5}));

    // A mixed drag is accepted for its one usable tag; the tag without length is left out instead
    // of spoiling the whole drag.
    const auto usable = w.dragOf({tag.id, instant.id}, {"Pass"});
    EXPECT_TRUE(w.window.stackTransfer().handleTrackDragUpdate(usable.get(), {5, 5}));
    ASSERT_EQ(w.stack->draggedTags.size(), 1u) << "only tags with a length";
    EXPECT_TRUE(w.window.stackTransfer().handleTrackDragUpdate(usable.get(), {9, 7}));
    EXPECT_EQ(w.stack->externalDrag, QPoint(9, 7));
    EXPECT_EQ(w.stack->draggedTags.size(), 1u) << "the later update moved the drag";

    // Leaving the pane has to clear the drag position, or the stack would go on showing a drag
    // that is no longer over it.
    w.stack->onTrackDragExited();
    EXPECT_FALSE(w.stack->externalDrag);
}

// A press that adds nothing is never silent: the window beeps and says why over the player.
TEST(StackTransfer, TheCommandAddsNothingWhileBlockedOrWithoutTagsAndSaysWhy) {
    struct Case {
        const char* name;
        bool presenting;
        bool pending;
        bool selected;
        double duration;
        QString says;
    };
    // Both presentation cases have a selected tag with a length, so nothing but the presentation
    // state can block them. The pending state alone must block as well, before presenting becomes
    // active.
    const Case cases[] = {
        {"presentation mode", true, false, true, 2, "Clips cannot be added to the stack while presenting."},
        {"presentation about to start", false, true, true, 2,
         "Clips cannot be added to the stack while presenting."},
        {"nothing selected or edited", false, false, false, 2,
         "Select a tag on the timeline first, then press =."},
        {"a moment without length", false, false, true, 0, "Only tags with a length can go into a stack."},
    };
    for (const Case& c : cases) {
        StackTestWindow w;
        int beeps = 0;
        // Replaces the beep with a counter, so the test can require exactly one for a refused
        // press.
        w.window.windowCommands().systemBeep = [&beeps] { ++beeps; };
        const VideoTag tag = w.addTag("Pass", 4, c.duration);
        if (c.selected)
            w.timeline->selection.selectTagsByIds({tag.id});
        // The state is set directly, so the command sees a presentation without one having to be
        // started.
        w.window.presentation().stateForTesting().active = c.presenting;
        w.window.presentation().stateForTesting().pendingEnter = c.pending;
        w.userStep([&] { w.window.keyTargets().addSelectedTagToStack(); });
        EXPECT_TRUE(w.shown().rows.empty()) << c.name;
        EXPECT_FALSE(w.undo().canUndo()) << c.name;
        EXPECT_EQ(beeps, 1) << c.name;
        const TransientNotice* notice = TransientNotice::current(w.window.videoPlayerView());
        // Stops here when there is no notice, since the next line reads its text through the
        // pointer.
        ASSERT_NE(notice, nullptr) << c.name;
        EXPECT_EQ(notice->text(), c.says) << c.name;
    }
}

// Each press files the tags selected for it: the add clears the timeline's selection, so a second
// press right after adds nothing and says so instead of passing in silence.
TEST(StackTransfer, ASecondPressAfterAnAddIsHeard) {
    StackTestWindow w;
    int beeps = 0;
    w.window.windowCommands().systemBeep = [&beeps] { ++beeps; };
    const VideoTag tag = w.addTag("Pass", 4);
    w.timeline->selection.selectTagsByIds({tag.id});
    w.userStep([&] { w.window.keyTargets().addSelectedTagToStack(); });
    // The first press must really file the tag; otherwise the refusal of the second would not show
    // that the selection was cleared.
    ASSERT_EQ(w.itemIds("Pass").size(), 1u);
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(TransientNotice::current(w.window.videoPlayerView()), nullptr);
    w.userStep([&] { w.window.keyTargets().addSelectedTagToStack(); });
    EXPECT_EQ(w.itemIds("Pass").size(), 1u);
    EXPECT_EQ(beeps, 1);
    ASSERT_NE(TransientNotice::current(w.window.videoPlayerView()), nullptr);
}

} // namespace
