/*
 * Checks how the window answers the reports of its stack pane: each test calls the pane's
 * callbacks on a test window and then reads the stack, the undo manager, the pane's recorded state
 * or the player. For row and note edits the test first changes the stack through the manager and
 * only then reports it, so the callback's part is the undo step and what follows from the edit.
 * Clip moves and copies are different: there the callback alone makes the change. Edits that
 * should be undoable run inside userStep, and undo and redo are then called by hand to compare the
 * stack before and after.
 */
#include "App/Commands/WindowCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/Stacks/StackPlayback.h"
#include "Controls/ui/TransientNotice.h"
#include "Player/ui/CombinedControlBar.h"
#include "Player/ui/VideoPlayerView.h"
#include "StackTestWindow.h"

#include <gtest/gtest.h>

using StackTests::stackWithRows;

namespace {

// Starts with three rows of one clip each, so rows[i].items[0] exists for i from 0 to 2 and a test
// can compare a row's clips with a single id.
struct StackRowsWindow : StackTestWindow {
    StackRowsWindow() { showStack("Main", stackWithRows({"One", "Two", "Three"}, 1, clipVideo)); }
    // Looks the row up in the stack as it is now, so after a move the same index can give another
    // row. The index is not checked and must lie inside the stack.
    QUuid rowId(int index) const { return shown().rows[size_t(index)].id; }
};

// The stack editor renames, adds and moves rows through the manager and then reports; each of these
// edits is one undo step that reverses it once, and redo repeats it once.
TEST(StackWiring, RowEditsUndoAndRedoOnce) {
    // The edit holds both halves, the manager's change and the report. The action is the name
    // expected on the undo and the redo side alike, and after lists the row names in order.
    struct Case {
        const char* name;
        std::function<void(StackRowsWindow&)> edit;
        QString action;
        QStringList after;
    };
    const Case cases[] = {
        {"move to the end",
         [](StackRowsWindow& w) {
             // The target counts positions before the row is taken out: in a stack of three, 3
             // means behind the last row, so One ends up after Three.
             w.window.stackManager->moveRow(0, 3);
             w.stack->onRowReordered(0, 3);
         },
         "Move Row",
         {"Two", "Three", "One"}},
        {"move up",
         [](StackRowsWindow& w) {
             w.window.stackManager->moveRow(2, 0);
             w.stack->onRowReordered(2, 0);
         },
         "Move Row",
         {"Three", "One", "Two"}},
        {"rename",
         [](StackRowsWindow& w) {
             // The report carries the old name as well, because by then the manager already holds
             // the new one and undo has to bring "Two" back.
             const QUuid id = w.rowId(1);
             w.window.stackManager->renameRow(id, "Middle");
             w.stack->onRowRenamed(id, "Two", "Middle");
         },
         "Rename Row",
         {"One", "Middle", "Three"}},
        {"add",
         [](StackRowsWindow& w) {
             // Asking for a name that no row has makes the row at the end of the stack; its id
             // goes into the report so that undo can find it.
             const StackRow added = w.window.stackManager->rowForName("New Row");
             w.stack->onRowAdded(added.id, added.name);
         },
         "Add Row",
         {"One", "Two", "Three", "New Row"}},
    };
    for (const Case& c : cases) {
        // A fresh window for each case starts with an empty undo history, which is what lets
        // canUndo() being false after one undo prove that the edit made a single step.
        StackRowsWindow w;
        const QStringList before = w.rowNames();
        w.userStep([&] { c.edit(w); });
        // Names alone could not tell a restored row from a new one with the same name, so the ids
        // are kept here and compared after the redo.
        const std::vector<QUuid> afterIds = [&] {
            std::vector<QUuid> ids;
            for (const StackRow& row : w.shown().rows)
                ids.push_back(row.id);
            return ids;
        }();
        ASSERT_EQ(w.rowNames(), c.after) << c.name;
        EXPECT_EQ(w.undo().undoActionName(), c.action) << c.name;

        w.undo().undo();
        EXPECT_EQ(w.rowNames(), before) << c.name;
        EXPECT_FALSE(w.undo().canUndo()) << c.name << ": one step";
        EXPECT_EQ(w.undo().redoActionName(), c.action) << c.name;

        w.undo().redo();
        EXPECT_EQ(w.rowNames(), c.after) << c.name;
        std::vector<QUuid> redoneIds;
        for (const StackRow& row : w.shown().rows)
            redoneIds.push_back(row.id);
        EXPECT_EQ(redoneIds, afterIds) << c.name << ": the same rows, no extra one";
        EXPECT_FALSE(w.undo().canRedo()) << c.name;

        // A redo has to register its own inverse; without this last undo a redo that worked only
        // once would pass.
        w.undo().undo();
        EXPECT_EQ(w.rowNames(), before) << c.name << ": undo again after redo";
    }
}

TEST(StackWiring, RenameCarriesTheRowsTitleSlide) {
    StackRowsWindow w;
    Stack stack = stackWithRows({"One"}, 1, w.clipVideo);
    StackItem title = StackItem::make(StackItemContent::stopFrame(StackStopFrame{w.clipVideo, 0, 3, {}}));
    // The slide is marked twice, as an automatic title on the item and as a title card on its
    // text. It goes in front of the row's clip and starts with the row's own name.
    title.autoTitle = true;
    SerializableAnnotation text;
    text.isTitleCard = true;
    text.text = "One";
    title.annotations.push_back(text);
    stack.rows[0].items.insert(stack.rows[0].items.begin(), title);
    w.showStack("Main", stack);
    // Fetches the item from the manager at each call, so it shows the stored text after the edit,
    // the undo and the redo. It needs the slide to be in the stack with at least one annotation.
    auto slideText = [&] { return w.window.stackManager->item(title.id)->annotations[0].text.value_or(""); };

    w.userStep([&] {
        w.window.stackManager->renameRow(w.rowId(0), "Attack");
        w.stack->onRowRenamed(w.rowId(0), "One", "Attack");
    });
    EXPECT_EQ(slideText(), "Attack");
    w.undo().undo();
    EXPECT_EQ(w.rowNames(), QStringList{"One"});
    EXPECT_EQ(slideText(), "One");
    EXPECT_EQ(w.undo().redoActionName(), "Rename Row");
    w.undo().redo();
    EXPECT_EQ(w.rowNames(), QStringList{"Attack"});
    EXPECT_EQ(slideText(), "Attack");
}

TEST(StackWiring, NoteEditsUndoAndRedo) {
    StackRowsWindow w;
    const QUuid item = w.shown().rows[0].items[0].id;
    w.userStep([&] {
        w.window.stackManager->setNote(item, QString("Press high"));
        w.stack->onNoteEdited(item, std::nullopt, QString("Press high"));
    });
    EXPECT_EQ(w.undo().undoActionName(), "Edit Note");
    w.undo().undo();
    // The note was absent before the edit, reported as nullopt, so undo must leave no note rather
    // than an empty one.
    EXPECT_FALSE(w.window.stackManager->note(item));
    w.undo().redo();
    EXPECT_EQ(w.window.stackManager->note(item), QString("Press high"));
}

TEST(StackWiring, ModeSwitchSetsAutoAdvanceAndReselectsWithoutSeeking) {
    StackRowsWindow w;
    const QUuid item = w.shown().rows[0].items[0].id;
    w.stack->selected = {item};
    // A value planted to be overwritten: the selection is the same before and after, so only the
    // cleared seek time shows that the clip was selected again, and without a seek.
    w.stack->selectedWithSeek = 3.0;
    w.stack->onModeToggled(true);
    EXPECT_TRUE(w.window.stackPlayback().stackEditMode());
    EXPECT_FALSE(w.window.controlPanel()->autoAdvanceOnBoundary);
    EXPECT_EQ(w.stack->selected, QSet<QUuid>{item});
    EXPECT_FALSE(w.stack->selectedWithSeek);
    w.stack->onModeToggled(false);
    EXPECT_FALSE(w.window.stackPlayback().stackEditMode());
    EXPECT_TRUE(w.window.controlPanel()->autoAdvanceOnBoundary);
}

TEST(StackWiring, SourceDurationAndFloorFollowTheProjectsSources) {
    StackTestWindow w;
    const QUrl first = ProjectWindowTests::video("first.mov");
    const QUrl second = ProjectWindowTests::video("second.mov");
    w.document->sourceGroup.append(ProjectWindowTests::key(first), 60);
    w.document->sourceGroup.append(ProjectWindowTests::key(second), 40);
    struct Case {
        QUrl url;
        std::optional<double> duration;
        std::optional<double> floor;
    };
    // The sources lie end to end, 60 s and then 40 s, and both values are on the asked source's
    // own time. The first starts at 0 and can run to 60 + 40 = 100. The second starts at 60, so 40
    // s remain after its start and the timeline begins at 0 - 60 = -60. A video outside the group
    // has neither value.
    const Case cases[] = {
        {first, 100.0, 0.0},
        {second, 40.0, -60.0},
        {ProjectWindowTests::video("elsewhere.mov"), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.stack->sourceDurationProvider(c.url), c.duration) << c.url.toString().toStdString();
        EXPECT_EQ(w.window.stackManager->sourceFloorProvider(c.url), c.floor)
            << c.url.toString().toStdString();
    }
}

TEST(StackWiring, TitleCardRequestGoesToTheSelectedRow) {
    StackRowsWindow w;
    // Rows without clips replace the usual ones, because the beep of an empty row is the signal
    // this test counts.
    Stack stack = stackWithRows({"One", "Two"}, 0, w.clipVideo);
    w.showStack("Main", stack);
    // A row title slide asked for an empty row beeps; that shows which requests reached one. A
    // title card at the playhead, without a video, beeps too and says why over the player.
    int beeps = 0;
    w.window.windowCommands().systemBeep = [&] { ++beeps; };
    w.stack->onAddTitleCardRequested();
    EXPECT_EQ(beeps, 1) << "no row selected: a title card at the playhead";
    ASSERT_NE(TransientNotice::current(w.window.videoPlayerView()), nullptr);
    EXPECT_EQ(TransientNotice::current(w.window.videoPlayerView())->text(),
              "Open a video first: a title card shows the frame under the playhead.");
    // With a row selected the same request goes to that row instead of the playhead; the row is
    // empty, so the count rises to 2.
    w.stack->rowIds = {w.rowId(1)};
    w.stack->onAddTitleCardRequested();
    EXPECT_EQ(beeps, 2);
    w.stack->onAddRowTitleSlideRequested(w.rowId(0));
    EXPECT_EQ(beeps, 3);
    w.stack->onAddRowTitleSlideRequested(QUuid::createUuid());
    EXPECT_EQ(beeps, 3) << "a row the stack does not hold";
}

TEST(StackWiring, ClipNotesToggleAndStackMenu) {
    StackRowsWindow w;
    // This name has no entry in stacksData, yet the menu must list it among the stored ones.
    w.document->currentStackName = "Unsaved";
    w.document->stacksData["Alpha"] = Stack::make().encode();
    // Setting up the window may already have refreshed the menu, so the test counts from here: two
    // toggles, two more refreshes.
    const int refreshes = w.stack->menuRefreshes;
    w.stack->onToggleClipNotes();
    EXPECT_TRUE(w.shown().showsClipNotes);
    EXPECT_TRUE(w.stack->menuShowsClipNotes);
    EXPECT_EQ(w.stack->menuNames, (QStringList{"Alpha", "Main", "Unsaved"}))
        << "the current name in sorted place";
    EXPECT_EQ(w.stack->menuCurrent, "Unsaved");
    w.stack->onToggleClipNotes();
    EXPECT_FALSE(w.shown().showsClipNotes);
    EXPECT_EQ(w.stack->menuRefreshes, refreshes + 2);
}

TEST(StackWiring, ClipMovesAndCopiesAreOneStepEach) {
    StackRowsWindow w;
    const QUuid moved = w.shown().rows[0].items[0].id;
    w.userStep([&] { w.stack->onClipMoved(moved, w.rowId(1), 0); });
    EXPECT_EQ(w.itemIds("Two").front(), moved);
    EXPECT_EQ(w.undo().undoActionName(), "Move Clip");
    w.undo().undo();
    EXPECT_EQ(w.itemIds("One"), std::vector<QUuid>{moved});

    const QUuid copied = w.shown().rows[2].items[0].id;
    // Row Two has one clip of its own, so inserting two copies at index 1 gives three items, with
    // the copies at 1 and 2.
    w.userStep([&] { w.stack->onClipsCopied({copied, moved}, w.rowId(1), 1); });
    const std::vector<QUuid> two = w.itemIds("Two");
    ASSERT_EQ(two.size(), 3u);
    EXPECT_NE(two[1], copied) << "copies have ids of their own";
    EXPECT_EQ(w.undo().undoActionName(), "Copy Clip");
    w.undo().undo();
    EXPECT_EQ(w.itemIds("Two").size(), 1u);
    w.undo().redo();
    // Redo must bring back the copies made the first time, ids included, and not copy the clips
    // again.
    EXPECT_EQ(w.itemIds("Two"), two);
}

} // namespace
