#include "Platform/UndoManager.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <vector>

using Platform::UndoManager;

namespace {

// A counter edited through the undo manager the way model classes do it: each change registers
// its inverse, so undo and redo keep alternating.
struct Counter {
    UndoManager& undo;
    int value = 0;

    void set(int newValue, const QString& name = QStringLiteral("Set Value")) {
        const int old = value;
        value = newValue;
        undo.registerUndo(this, [this, old, name] { set(old, name); });
        undo.setActionName(name);
    }
};

void processEvents() {
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

TEST(UndoManager, UndoAndRedoAlternateWithoutLimit) {
    UndoManager undo;
    Counter counter{undo};
    counter.set(5, "Add Tag");
    processEvents();
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(undo.canUndo());
        EXPECT_EQ(undo.undoActionName(), "Add Tag");
        undo.undo();
        EXPECT_EQ(counter.value, 0);
        ASSERT_TRUE(undo.canRedo());
        EXPECT_EQ(undo.redoActionName(), "Add Tag");
        undo.redo();
        EXPECT_EQ(counter.value, 5);
    }
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, RegistrationsOfOneEventPassFormOneGroupClosedOnTheNextPass) {
    UndoManager undo;
    Counter a{undo};
    Counter b{undo};
    a.set(1);
    b.set(2, "Move Tag");
    EXPECT_EQ(undo.groupingLevel(), 1);
    processEvents();
    EXPECT_EQ(undo.groupingLevel(), 0);
    b.set(3, "Resize Tag"); // a later pass: a group of its own
    processEvents();

    undo.undo();
    EXPECT_EQ(b.value, 2);
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(undo.undoActionName(), "Move Tag"); // the last name set in the group wins
    undo.undo();
    EXPECT_EQ(a.value, 0);
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

// A step of several edits, each naming what it registers (an "Add Category" then an "Add Tag"), is
// named by its last edit. Undone, its handlers run backwards and the first edit's name would be set
// last: the step keeps its one name on the redo stack, and back on the undo stack, for good.
TEST(UndoManager, AStepOfSeveralEditsKeepsItsNameThroughUndoAndRedo) {
    UndoManager undo;
    Counter category{undo};
    Counter tag{undo};
    category.set(1, "Add Category");
    tag.set(1, "Add Tag");
    processEvents();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Add Tag");
        undo.undo();
        EXPECT_EQ(category.value + tag.value, 0);
        EXPECT_EQ(undo.redoMenuItemTitle(), "Redo Add Tag");
        undo.redo();
        EXPECT_EQ(category.value + tag.value, 2);
    }
    // A step that was never named takes the names its handlers set, as before.
    undo.removeAllActions();
    undo.registerUndo(&tag, [&] { tag.set(5, "Restore Tag"); });
    processEvents();
    EXPECT_EQ(undo.undoActionName(), QString());
    undo.undo();
    EXPECT_EQ(undo.redoActionName(), "Restore Tag");
}

TEST(UndoManager, UndoClosesTheOpenEventGroupFirst) {
    UndoManager undo;
    Counter counter{undo};
    counter.set(7);
    undo.undo(); // no event-loop pass in between
    EXPECT_EQ(counter.value, 0);
    EXPECT_TRUE(undo.canRedo());
}

TEST(UndoManager, ActionsOfAGroupRunInReverseOrder) {
    UndoManager undo;
    std::vector<int> order;
    undo.beginUndoGrouping();
    for (int i = 0; i < 3; ++i)
        undo.registerUndo(&order, [&order, i] { order.push_back(i); });
    undo.endUndoGrouping();
    processEvents();
    undo.undo();
    EXPECT_EQ(order, (std::vector<int>{2, 1, 0}));
}

TEST(UndoManager, NestedExplicitGroupsJoinTheOuterGroup) {
    UndoManager undo;
    undo.setGroupsByEvent(false);
    Counter counter{undo};
    undo.beginUndoGrouping();
    counter.set(1);
    undo.beginUndoGrouping();
    counter.set(2);
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 1);
    counter.set(3, "Paste Clips");
    undo.endUndoGrouping();
    EXPECT_EQ(undo.undoActionName(), "Paste Clips");
    undo.undo();
    EXPECT_EQ(counter.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, RegistrationOutsideUndoClearsRedoButRedoKeepsIt) {
    UndoManager undo;
    Counter counter{undo};
    counter.set(1);
    processEvents();
    counter.set(2);
    processEvents();
    undo.undo();
    undo.undo();
    ASSERT_TRUE(undo.canRedo());
    undo.redo(); // registers on the undo stack while the second redo stays
    EXPECT_EQ(counter.value, 1);
    EXPECT_TRUE(undo.canRedo());
    counter.set(9); // a fresh edit clears redo
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, EmptyGroupsVanish) {
    UndoManager undo;
    undo.beginUndoGrouping();
    undo.setActionName("Nothing");
    undo.endUndoGrouping();
    processEvents();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
}

TEST(UndoManager, LevelsOfUndoDropTheOldestGroups) {
    UndoManager undo;
    undo.setLevelsOfUndo(3);
    Counter counter{undo};
    for (int i = 1; i <= 5; ++i) {
        counter.set(i);
        processEvents();
    }
    int undos = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++undos;
    }
    EXPECT_EQ(undos, 3);
    EXPECT_EQ(counter.value, 2);
}

TEST(UndoManager, RemoveAllActionsForATargetKeepsOthers) {
    UndoManager undo;
    Counter a{undo};
    Counter b{undo};
    a.set(1, "A");
    processEvents();
    b.set(2, "B");
    a.set(3, "B");
    processEvents();
    undo.removeAllActions(&a);
    EXPECT_EQ(undo.undoActionName(), "B");
    undo.undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_EQ(a.value, 3);
    EXPECT_FALSE(undo.canUndo()); // the first group held only a's action and vanished

    b.set(5);
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
}

TEST(UndoManager, DisabledRegistrationIsIgnored) {
    UndoManager undo;
    Counter counter{undo};
    undo.disableUndoRegistration();
    counter.set(4);
    EXPECT_FALSE(undo.isUndoRegistrationEnabled());
    undo.enableUndoRegistration();
    processEvents();
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, RemoveAllActionsReenablesRegistration) {
    UndoManager undo;
    Counter counter{undo};
    undo.disableUndoRegistration();
    undo.disableUndoRegistration();
    undo.removeAllActions();
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
    counter.set(1);
    processEvents();
    EXPECT_TRUE(undo.canUndo());
    undo.enableUndoRegistration(); // a late balancing call leaves it enabled
    EXPECT_TRUE(undo.isUndoRegistrationEnabled());
}

TEST(UndoManager, ReportsUndoingAndRedoingAndChanges) {
    UndoManager undo;
    int changes = 0;
    undo.onChange = [&changes] { ++changes; };
    bool sawUndoing = false;
    bool sawRedoing = false;
    std::function<void()> edit = [&] {
        sawUndoing |= undo.isUndoing();
        sawRedoing |= undo.isRedoing();
        undo.registerUndo(&undo, edit);
    };
    undo.registerUndo(&undo, edit);
    undo.setActionName("Edit Labels");
    processEvents();
    undo.undo();
    undo.redo();
    EXPECT_TRUE(sawUndoing);
    EXPECT_TRUE(sawRedoing);
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.isRedoing());
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Edit Labels");
    EXPECT_GE(changes, 3);
}
