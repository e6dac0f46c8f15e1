/*
 * Records timeline edits on the window's undo manager, then undoes and redoes them through the key
 * targets and checks the rows and action names that result. Edits go through userStep, which makes
 * each one a separate undo step; rows assigned directly only set the scene.
 */
#include "WindowTestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(MainWindowUndo, UndoAndRedoWithNothingRecordedDoNothing) {
    WiredWindow wired;
    wired.window.keyTargets().globalUndo();
    wired.window.keyTargets().globalRedo();
    EXPECT_FALSE(wired.undo().canUndo());
    EXPECT_FALSE(wired.undo().canRedo());
}

TEST(MainWindowUndo, RowRenameAlternatesUnderOneName) {
    WiredWindow wired;
    wired.timeline->rows = {"A", "Other"};
    // The callback is called by hand in place of a rename in the timeline. The rows still hold "A"
    // at this point, and handling the callback changes them.
    wired.userStep([&] { wired.timeline->onRowRenamed("A", "B"); });
    EXPECT_EQ(wired.timeline->rows, (QStringList{"B", "Other"}));

    // Even steps undo and odd steps redo. After an undo the name is read from the redo side, where
    // the step now lies, and after a redo from the undo side.
    const QStringList expected[] = {{"A", "Other"}, {"B", "Other"}, {"A", "Other"}, {"B", "Other"}};
    for (int step = 0; step < 4; ++step) {
        if (step % 2 == 0) {
            wired.window.keyTargets().globalUndo();
            EXPECT_EQ(wired.undo().redoActionName(), "Rename Row");
        } else {
            wired.window.keyTargets().globalRedo();
            EXPECT_EQ(wired.undo().undoActionName(), "Rename Row");
        }
        EXPECT_EQ(wired.timeline->rows, expected[step]) << "step " << step;
    }
}

// Undo of "Add Row" finds the added row by its label: after the rows were reordered the added row
// is no longer the last one, and the last one must survive.
TEST(MainWindowUndo, AddRowUndoRemovesTheAddedRowByLabel) {
    WiredWindow wired;
    wired.timeline->rows = {"Attack", "Defence"};
    wired.userStep([&] { wired.timeline->addNewRow(); });
    ASSERT_EQ(wired.timeline->rows, (QStringList{"Attack", "Defence", "Row 3"}));
    wired.timeline->setRowOrder({"Row 3", "Attack", "Defence"}); // dragged to the top

    wired.window.keyTargets().globalUndo();
    EXPECT_EQ(wired.timeline->rows, (QStringList{"Attack", "Defence"}));
    EXPECT_EQ(wired.undo().redoActionName(), "Add Row");

    // Redo brings the same row back, and a further undo removes that row again.
    wired.window.keyTargets().globalRedo();
    // The row comes back at the end, not at the top where it had been dragged before the undo.
    EXPECT_EQ(wired.timeline->rows, (QStringList{"Attack", "Defence", "Row 3"}));
    wired.timeline->setRowOrder({"Attack", "Row 3", "Defence"});
    wired.window.keyTargets().globalUndo();
    EXPECT_EQ(wired.timeline->rows, (QStringList{"Attack", "Defence"}));
}

TEST(MainWindowUndo, AddRowUndoWithTheRowAlreadyGoneChangesNothing) {
    WiredWindow wired;
    wired.userStep([&] { wired.timeline->addNewRow(); });
    // Replaces the rows without recording a step, so the undo still belongs to the added row. Its
    // label is gone, and removing by position would take "Kept" instead.
    wired.timeline->rows = {"Kept"};
    wired.window.keyTargets().globalUndo();
    EXPECT_EQ(wired.timeline->rows, QStringList{"Kept"});
}

TEST(MainWindowUndo, RowOrderUndoAndRedoAlternate) {
    WiredWindow wired;
    const QStringList before{"A", "B", "C"};
    const QStringList after{"C", "A", "B"};
    // Unlike a rename, the rows are already in the new order when the callback comes. It passes
    // both orders, which gives undo and redo the one each has to restore.
    wired.timeline->rows = after;
    wired.userStep([&] { wired.timeline->onRowOrderChanged(before, after); });
    wired.window.keyTargets().globalUndo();
    EXPECT_EQ(wired.timeline->rows, before);
    wired.window.keyTargets().globalRedo();
    EXPECT_EQ(wired.timeline->rows, after);
    EXPECT_EQ(wired.undo().undoActionName(), "Reorder Rows");
}

TEST(MainWindowUndo, NewEditAfterUndoDropsTheRedo) {
    WiredWindow wired;
    for (int i = 0; i < 3; ++i)
        wired.userStep([&] { wired.timeline->addNewRow(); });
    // Three undos leave no rows and one redo brings back "Row 1", with two steps still to redo.
    // The rename must drop those two.
    for (int i = 0; i < 3; ++i)
        wired.window.keyTargets().globalUndo();
    wired.window.keyTargets().globalRedo();
    EXPECT_TRUE(wired.undo().canRedo());
    wired.userStep([&] { wired.timeline->onRowRenamed("Row 1", "Press"); });
    EXPECT_FALSE(wired.undo().canRedo());
    EXPECT_EQ(wired.timeline->rows, QStringList{"Press"});
}

// The commands act on the window's own undo manager, whatever else has undo steps.
TEST(MainWindowUndo, CommandsUseOnlyTheWindowsUndoManager) {
    WiredWindow wired;
    Platform::UndoManager other;
    // With grouping by event off, the group is opened and closed by hand, so the step is complete
    // before the window's undo runs.
    other.setGroupsByEvent(false);
    bool otherUndone = false;
    other.beginUndoGrouping();
    other.registerUndo(&other, [&] { otherUndone = true; });
    other.endUndoGrouping();
    // The window has nothing of its own to undo here, so a command that fell back to another
    // manager would set the flag.
    wired.window.keyTargets().globalUndo();
    EXPECT_FALSE(otherUndone);
    EXPECT_TRUE(other.canUndo());
}

} // namespace
