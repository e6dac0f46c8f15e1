/*
 * Drives switching, creating, renaming, deleting and going back between the stacks of a project
 * window, and checks the outcome in the document, the live stack manager and the stack pane. The
 * document holds each stack as encoded bytes in stacksData under its name, while the window edits
 * the shown one through stackManager, so the tests decode the bytes to see what was really stored.
 * ThreeStacks is the usual starting point; tests that need empty, unreadable or single stacks
 * build a StackTestWindow themselves. A manager or undo step left over from an earlier stack must
 * not touch the stack shown after it.
 */
#include "App/Footage/VideoLoading.h"
#include "App/WindowUndo.h"
#include "StackTestWindow.h"

#include <gtest/gtest.h>

using StackTests::stackWithRows;

namespace {

Stack emptyStack() {
    return Stack::make();
}

// The stack window with stacks A (two rows of clips, shown), B (empty) and C (one clip).
struct ThreeStacks : StackTestWindow {
    ThreeStacks() {
        showStack("A", stackWithRows({"One", "Two"}, 1, clipVideo),
                  {{"B", emptyStack()}, {"C", stackWithRows({"Only"}, 1, clipVideo)}});
        // Without a current video the pane reports noVideo whatever the stacks hold, so the back
        // button test needs this to reach newStackBack.
        window.footage().setCurrentVideoURL(clipVideo);
    }
};

TEST(StackLifecycle, SwitchingStoresTheLeftStackAndShowsTheOther) {
    ThreeStacks w;
    // A is stored with the row name "One" at setup, so reading "Renamed" from its bytes later
    // proves that this edit reached the document.
    w.userStep([&] { w.window.stackManager->renameRow(w.shown().rows[0].id, "Renamed"); });

    w.window.stackLifecycle().switchToStack("C");

    EXPECT_EQ(w.document->currentStackName, "C");
    EXPECT_EQ(w.document->previousStackName, QString("A"));
    EXPECT_EQ(w.rowNames(), QStringList{"Only"});
    EXPECT_EQ(Stack::decode(w.document->stacksData.at("A")).rows[0].name, "Renamed");
    EXPECT_EQ(w.stack->manager, w.window.stackManager) << "the editor was rebuilt over the new stack";
    EXPECT_TRUE(w.stack->emptyState) << "the pane shows its empty state until the editor decides";
    EXPECT_EQ(w.stack->menuNames, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(w.stack->menuCurrent, "C");
    EXPECT_TRUE(w.document->isDocumentEdited());

    // Both calls below must do nothing: C is already current and "Missing" has no entry in
    // stacksData. The counter is read after the real switch so that only refreshes caused by these
    // two calls would show.
    const int refreshes = w.stack->menuRefreshes;
    const StackManager* shown = w.window.stackManager.get();
    w.window.stackLifecycle().switchToStack("C");
    w.window.stackLifecycle().switchToStack("Missing");
    EXPECT_EQ(w.window.stackManager.get(), shown) << "the current or an unknown stack changes nothing";
    EXPECT_EQ(w.stack->menuRefreshes, refreshes);
}

TEST(StackLifecycle, EditsOfTheNewStackAreStoredUnderItsName) {
    ThreeStacks w;
    // The extra shared_ptr keeps A's manager alive once the window has moved to C, so that a late
    // edit can still be made through it.
    const std::shared_ptr<StackManager> left = w.window.stackManager;
    w.window.stackLifecycle().switchToStack("C");
    // No further switch follows, so "Kept" can only be in the stored bytes if the new manager's
    // edit was written through to the document under the name C.
    w.window.stackManager->renameRow(w.shown().rows[0].id, "Kept");
    // Made while C is current: a manager that still wrote to the document could put A's rows under
    // C or change the stored A. The two checks below cover one case each.
    left->renameRow(left->stack().rows[0].id, "Stale");

    EXPECT_EQ(Stack::decode(w.document->stacksData.at("C")).rows[0].name, "Kept")
        << "the left stack's manager no longer writes";
    EXPECT_EQ(Stack::decode(w.document->stacksData.at("A")).rows[0].name, "One");
}

TEST(StackLifecycle, LeavingAnEmptyStackDiscardsIt) {
    // The shown stack is the empty E in each case, and others are the stacks beside it. The
    // remaining names are compared in the iteration order of stacksData.
    struct Case {
        const char* name;
        std::map<QString, Stack> others;
        std::optional<QString> previous;
        std::vector<QString> remaining;
    };
    const QUrl video = ProjectWindowTests::video("match.mov");
    // In the first case C is empty too but survives, because only the stack being left is
    // discarded. Its previous name is E, the very stack that goes, so it must end up unset and not
    // point at a missing entry.
    const Case cases[] = {
        {"three stacks",
         {{"B", stackWithRows({"R"}, 1, video)}, {"C", emptyStack()}},
         QString("E"),
         {"B", "C"}},
        {"two stacks", {{"B", stackWithRows({"R"}, 1, video)}}, std::nullopt, {"B"}},
    };
    for (const Case& c : cases) {
        StackTestWindow w;
        w.showStack("E", emptyStack(), c.others);
        w.document->previousStackName = c.previous;
        w.window.stackLifecycle().switchToStack("B");
        std::vector<QString> names;
        for (const auto& entry : w.document->stacksData)
            names.push_back(entry.first);
        EXPECT_EQ(names, c.remaining) << c.name;
        EXPECT_FALSE(w.document->previousStackName) << c.name;
    }

    StackTestWindow single;
    single.showStack("E", emptyStack());
    single.window.stackLifecycle().switchToStack("E");
    EXPECT_EQ(single.document->stacksData.count("E"), 1u) << "a project's only stack stays";
}

TEST(StackLifecycle, BackTargetAndEmptyStateMode) {
    const QUrl video = ProjectWindowTests::video("match.mov");
    const Stack filled = stackWithRows({"R"}, 1, video);
    // The other stacks are given as raw bytes and not as Stack values, so that a case can hold
    // data that does not decode.
    struct Case {
        const char* name;
        std::map<QString, QByteArray> others;
        std::optional<QString> previous;
        std::optional<QString> target;
    };
    // The target is the previous stack if there is one, else the first other stack by name that
    // has clips, else the first by name. With B empty and C filled the answer is C, but an
    // undecodable B counts as a candidate and wins over C. A previous B is also chosen although it
    // is empty.
    const Case cases[] = {
        {"first other stack with clips",
         {{"B", emptyStack().encode()}, {"C", filled.encode()}},
         {},
         QString("C")},
        {"all empty: the first by name",
         {{"B", emptyStack().encode()}, {"C", emptyStack().encode()}},
         {},
         QString("B")},
        {"undecodable counts", {{"B", "not a stack"}, {"C", filled.encode()}}, {}, QString("B")},
        {"previous stack first",
         {{"B", emptyStack().encode()}, {"C", filled.encode()}},
         QString("B"),
         QString("B")},
        {"no other stack", {}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        StackTestWindow w;
        w.showStack("A", emptyStack());
        for (const auto& [name, data] : c.others)
            w.document->stacksData[name] = data;
        w.document->previousStackName = c.previous;
        EXPECT_EQ(w.window.stackLifecycle().stackBackTarget(), c.target) << c.name;

        // The first refresh runs before a video is set and must give noVideo even where a back
        // target exists. Only the second one, with a video, tells the two empty modes apart by
        // whether there is a target.
        w.window.stackLifecycle().refreshStackEmptyState();
        EXPECT_EQ(w.stack->emptyStateMode, StackPane::EmptyStateMode::noVideo) << c.name;
        w.window.footage().setCurrentVideoURL(video);
        w.window.stackLifecycle().refreshStackEmptyState();
        EXPECT_EQ(w.stack->emptyStateMode,
                  c.target ? StackPane::EmptyStateMode::newStackBack : StackPane::EmptyStateMode::emptyStack)
            << c.name;
    }
}

TEST(StackLifecycle, BackButtonReturnsToTheStackLeft) {
    ThreeStacks w;
    // Leaving A makes it the previous stack and so the back target. B has no clips, which is why
    // the pane offers the way back at all and why B disappears once it is left.
    w.window.stackLifecycle().switchToStack("B");
    EXPECT_EQ(w.stack->emptyStateMode, StackPane::EmptyStateMode::newStackBack);
    w.stack->onBackClicked();
    EXPECT_EQ(w.document->currentStackName, "A");
    EXPECT_EQ(w.document->stacksData.count("B"), 0u) << "the empty stack left behind is discarded";
}

TEST(StackLifecycle, CreateAndRenameReportNamesTheyCannotUse) {
    struct Case {
        const char* name;
        // The command takes the window as an argument because the loop builds a fresh one for each
        // case, so no case sees the names another one added.
        std::function<bool(StackTestWindow&)> command;
        QString alert; // empty: no alert
        QString current;
    };
    const Case cases[] = {
        {"create a taken name", [](StackTestWindow& w) { return w.window.stackLifecycle().createStack("C"); },
         QString::fromUtf8("A stack named \u201CC\u201D already exists."), "A"},
        {"create a name the document refuses",
         [](StackTestWindow& w) { return w.window.stackLifecycle().createStack("a/b"); },
         QString::fromUtf8("The name \u201Ca/b\u201D cannot be used for a stack."), "A"},
        {"create",
         [](StackTestWindow& w) { return w.window.stackLifecycle().createStack("New"); },
         {},
         "New"},
        {"rename to a taken name",
         [](StackTestWindow& w) { return w.window.stackLifecycle().renameCurrentStack("B"); },
         QString::fromUtf8("A stack named \u201CB\u201D already exists."), "A"},
        {"rename to a name the document refuses",
         [](StackTestWindow& w) { return w.window.stackLifecycle().renameCurrentStack("x.zentu-stack"); },
         QString::fromUtf8("The stack cannot be renamed \u201Cx.zentu-stack\u201D."), "A"},
        {"rename to the same name",
         [](StackTestWindow& w) { return w.window.stackLifecycle().renameCurrentStack("A"); },
         {},
         "A"},
        {"rename",
         [](StackTestWindow& w) { return w.window.stackLifecycle().renameCurrentStack("Final"); },
         {},
         "Final"},
    };
    for (const Case& c : cases) {
        ThreeStacks w;
        const bool done = c.command(w);
        // Success is derived from the row: no alert and a current name other than A. Renaming A to
        // "A" therefore expects false without an alert, since nothing changed but nothing was
        // refused either.
        EXPECT_EQ(done, c.alert.isEmpty() && c.current != "A") << c.name;
        if (c.alert.isEmpty()) {
            EXPECT_TRUE(w.dialogs->alerts.empty()) << c.name;
        } else {
            ASSERT_EQ(w.dialogs->alerts.size(), 1u) << c.name;
            EXPECT_EQ(w.dialogs->alerts[0].message, c.alert) << c.name;
        }
        EXPECT_EQ(w.document->currentStackName, c.current) << c.name;
        EXPECT_TRUE(w.stack->menuNames.contains(c.current)) << c.name;
    }
}

TEST(StackLifecycle, CreatingStoresTheShownStackAndShowsAnEmptyOne) {
    ThreeStacks w;
    // The shown stack must keep its last edit when a new one takes its place, just as when
    // switching to an existing stack.
    w.window.stackManager->renameRow(w.shown().rows[0].id, "Latest");
    ASSERT_TRUE(w.window.stackLifecycle().createStack("Fresh"));
    EXPECT_EQ(Stack::decode(w.document->stacksData.at("A")).rows[0].name, "Latest");
    EXPECT_TRUE(w.shown().isEmpty());
    // The new stack has no rows to take a video from, so its URL has to come from the footage's
    // current video, which ThreeStacks set to clipVideo.
    EXPECT_EQ(w.shown().videoURL, w.clipVideo) << "tied to the loaded video";
    EXPECT_EQ(w.stack->menuNames, (QStringList{"A", "B", "C", "Fresh"}));
}

TEST(StackLifecycle, DeleteAsksFirstAndShowsTheNextStack) {
    struct Case {
        const char* name;
        // Index into the alert's buttons: 0 is Delete and 1 is Cancel.
        int answer;
        QString current;
    };
    for (const Case& c : {Case{"confirmed", 0, "B"}, Case{"cancelled", 1, "A"}}) {
        ThreeStacks w;
        // Set before the prompt, because the checks right after the call expect the question to be
        // answered and the deletion finished by then.
        w.dialogs->askAnswer = c.answer;
        w.window.stackLifecycle().promptDeleteCurrentStack();
        ASSERT_EQ(w.dialogs->alerts.size(), 1u) << c.name;
        EXPECT_EQ(w.dialogs->alerts[0].message, QString::fromUtf8("Delete \u201CA\u201D?")) << c.name;
        EXPECT_EQ(w.dialogs->alerts[0].buttons, (QStringList{"Delete", "Cancel"})) << c.name;
        // After a confirmed delete B is shown, the next name after A, even though it is empty and
        // C has a clip.
        EXPECT_EQ(w.document->currentStackName, c.current) << c.name;
        EXPECT_EQ(w.document->stacksData.count("A"), c.answer == 0 ? 0u : 1u) << c.name;
    }

    StackTestWindow single;
    single.showStack("A", stackWithRows({"R"}, 1, single.clipVideo));
    single.window.stackLifecycle().promptDeleteCurrentStack();
    EXPECT_TRUE(single.dialogs->alerts.empty()) << "the last stack is not offered for deletion";
}

TEST(StackLifecycle, ADeletedStackNeverWritesOverTheNextOne) {
    StackTestWindow w;
    w.showStack("A", stackWithRows({"R"}, 1, w.clipVideo));
    // These bytes do not decode, so the document can make B current but the window has no stack to
    // show for it. That is the state in which a leftover manager of A could do damage.
    w.document->stacksData["B"] = "unreadable";
    const std::shared_ptr<StackManager> deleted = w.window.stackManager;

    w.window.stackLifecycle().promptDeleteCurrentStack();
    ASSERT_EQ(w.document->currentStackName, "B");
    EXPECT_FALSE(w.window.stackManager) << "the deleted stack is not shown under the new name";
    EXPECT_TRUE(w.stack->emptyState);
    // B is the current name by now. The late edit must neither replace B's bytes, which would lose
    // data that is merely unreadable here, nor bring the deleted A back.
    deleted->renameRow(deleted->stack().rows[0].id, "Late edit");
    EXPECT_EQ(w.document->stacksData.at("B"), QByteArray("unreadable"));
    EXPECT_EQ(w.document->stacksData.count("A"), 0u);
}

// Undo across a switch: the steps made on stack A go with it, the window's other steps stay.
TEST(StackLifecycle, UndoStepsOfTheLeftStackGoWithIt) {
    ThreeStacks w;
    bool otherUndone = false;
    // Registered first, so it lies beneath the two steps of A on the undo stack and can only come
    // to the top if those are removed.
    w.userStep([&] {
        WindowUndo::registerAlternating<MainWindowController>(
            w.window.globalUndoManager(), w.window, "Other",
            [&](MainWindowController&) { otherUndone = true; }, [](MainWindowController&) {});
    });
    // Each edit is made together with the pane's callback for it inside one userStep. The target 2
    // is a position counted before the row is taken out: moving row 0 of One, Two there gives Two,
    // One.
    w.userStep([&] {
        w.window.stackManager->moveRow(0, 2);
        w.stack->onRowReordered(0, 2);
    });
    w.userStep([&] {
        const StackRow added = w.window.stackManager->rowForName("New Row");
        w.stack->onRowAdded(added.id, added.name);
    });

    w.window.stackLifecycle().switchToStack("C");
    // Taken before the undo, so that a step of A replayed on the wrong stack would show as a
    // difference.
    const QStringList rowsOfC = w.rowNames();
    EXPECT_EQ(w.undo().undoActionName(), "Other");
    w.undo().undo();
    EXPECT_TRUE(otherUndone);
    EXPECT_EQ(w.rowNames(), rowsOfC) << "no step of A acts on C";
    // One undo empties the stack, so A's steps were removed and not just moved below "Other".
    EXPECT_FALSE(w.undo().canUndo());

    // Back on A its stored state is what the user left, and undo starts afresh.
    w.window.stackLifecycle().switchToStack("A");
    // The move and the added row are both still there: dropping the undo steps must not revert the
    // edits they stood for.
    EXPECT_EQ(w.rowNames(), (QStringList{"Two", "One", "New Row"}));
}

} // namespace
