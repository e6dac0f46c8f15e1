/*
 * Drives capture, apply and undo of a whole project state through a ProjectWindow, then compares
 * the document, track rows, tags, stacks and the counters kept by the panes. captureProjectState
 * gathers the document and the live window into a ProjectStateSnapshot, applyProjectState writes a
 * snapshot back, and applyProjectStateWithUndo does so as a step that globalUndo and globalRedo
 * can reverse. installActiveStackManager turns the bytes stored under the document's current name
 * into the live StackManager, whose later edits are written back to the document. Every case
 * builds its own ProjectWindow, so no state passes between them.
 */
#include "App/Footage/ProjectStateUndo.h"
#include "ProjectWindowTestSupport.h"

#include <gtest/gtest.h>

using namespace ProjectWindowTests;

namespace {

// Four stored stacks and the stack shown, for the cases below.
std::map<QString, QByteArray> stacksNamed(const QStringList& names) {
    // The row title is derived from the key: "Alpha" gets a row named "Alpha row", so row names
    // alone show which stored stack was decoded. An empty list gives an empty map, and a repeated
    // name would overwrite its earlier entry.
    std::map<QString, QByteArray> stacks;
    for (const QString& name : names)
        stacks[name] = stackWithClips(video("a.mov"), name + QStringLiteral(" row"), {});
    return stacks;
}

// Reads the live manager, not the bytes in the document, and keeps the row order.
QStringList rowNames(const StackManager& manager) {
    QStringList names;
    for (const StackRow& stackRow : manager.stack().rows)
        names << stackRow.name;
    return names;
}

TEST(ProjectState, APlainVideoIsCapturedAsOneSource) {
    struct Case {
        std::optional<double> stored;
        double expected;
    };
    // The document has a video but no source group, so capture has to build the single entry
    // itself. An unknown duration becomes 0.0; the source is not left out.
    for (const Case& c : {Case{600.0, 600.0}, Case{std::nullopt, 0.0}}) {
        ProjectWindow project;
        project.document->videoURL = video("match.mov");
        project.document->videoDurationSeconds = c.stored;
        const ProjectStateSnapshot snapshot =
            project.window.projectState().captureProjectState(*project.document);
        ASSERT_EQ(snapshot.sourceGroup.entries.size(), 1u);
        EXPECT_EQ(snapshot.sourceGroup.entries[0].sourceKey, key(video("match.mov")));
        EXPECT_EQ(snapshot.sourceGroup.entries[0].duration, c.expected);
        EXPECT_TRUE(project.document->sourceGroup.isEmpty()) << "the document's own group stays as it was";
    }
}

// Edits made in the stack pane since the last save are part of the snapshot.
TEST(ProjectState, CaptureStoresTheLiveStackFirst) {
    ProjectWindow project;
    project.document->currentStackName = "Game";
    project.document->stacksData["Game"] = stackWithClips(video("a.mov"), "Saved", {});
    // Row 0 tells the two versions apart: the stored bytes begin with "Saved", the live stack with
    // "Live".
    project.window.stackManager->insertRow(StackRow::make("Live"), 0);

    const ProjectStateSnapshot snapshot =
        project.window.projectState().captureProjectState(*project.document);
    ASSERT_EQ(snapshot.stacks.count("Game"), 1u);
    EXPECT_EQ(Stack::decode(snapshot.stacks.at("Game")).rows.at(0).name, "Live");
    // Capture also changes the document: the live stack's bytes replace the stored "Game", so both
    // maps must match afterwards.
    EXPECT_EQ(snapshot.stacks, project.document->stacksData);
    EXPECT_EQ(snapshot.currentStackName, "Game");
}

TEST(ProjectState, ApplyChoosesTheStackShown) {
    struct Case {
        const char* name;
        QStringList stacks;
        QString wanted;
        QString expected;
        bool installs;
    };
    // In the second case "Zebra" is listed first, but the map sorts its keys, so "Alpha" is
    // chosen. In the third there is nothing to choose from, so the document keeps "Current" and
    // does not take over the wanted "Gone".
    const Case cases[] = {
        {"wanted stack exists", {"A", "B"}, "B", "B", true},
        {"wanted stack missing: first by name", {"Zebra", "Alpha"}, "Gone", "Alpha", true},
        {"no stacks: name and stack kept", {}, "Gone", "Current", false},
    };
    for (const Case& c : cases) {
        ProjectWindow project;
        project.document->currentStackName = "Current";
        // The address identifies the manager: installing a stack puts a new object in the window
        // and does not refill the old one.
        const StackManager* before = project.window.stackManager.get();
        ProjectStateSnapshot snapshot;
        snapshot.stacks = stacksNamed(c.stacks);
        snapshot.currentStackName = c.wanted;
        project.window.projectState().applyProjectState(snapshot, *project.document);

        EXPECT_EQ(project.document->currentStackName, c.expected) << c.name;
        if (c.installs) {
            ASSERT_NE(project.window.stackManager.get(), before) << c.name;
            EXPECT_EQ(rowNames(*project.window.stackManager), QStringList{c.expected + " row"}) << c.name;
            // Exactly one entry: the pane is told once per apply, and it gets the same manager the
            // window holds.
            EXPECT_EQ(project.stack->installedManagers,
                      std::vector<const StackManager*>{project.window.stackManager.get()})
                << c.name;
        } else {
            EXPECT_EQ(project.window.stackManager.get(), before) << c.name;
            EXPECT_TRUE(project.stack->installedManagers.empty()) << c.name;
        }
    }
}

TEST(ProjectState, ApplyUpdatesRowsTagsTimelineAndDocument) {
    ProjectWindow project;
    const TagCategory pass = category("Pass");
    ProjectStateSnapshot snapshot;
    snapshot.sourceGroup.append(key(video("a.mov")), 10);
    snapshot.sourceGroup.append(key(video("b.mov")), 20);
    // The second "Pass", with order 3, is there to be dropped: three rows go in, and "Pass" with
    // order 1 and "Shot" remain.
    snapshot.trackRows = {row("Pass", 1), row("Shot", 2), row("Pass", 3)};
    snapshot.categories = {pass};
    snapshot.tags = {tag(video("b.mov"), 4, "Pass", pass.id)};
    project.window.projectState().applyProjectState(snapshot, *project.document);

    ASSERT_EQ(project.rows.rows().size(), 2u) << "the first row of a label wins";
    EXPECT_EQ(project.rows.rows()[0].order, 1);
    EXPECT_EQ(project.rows.rows()[1].label, "Shot");
    EXPECT_EQ(project.window.tagManager->tags(), snapshot.tags);
    EXPECT_EQ(project.window.tagManager->categories(), snapshot.categories);
    EXPECT_EQ(project.document->sourceGroup, snapshot.sourceGroup);
    EXPECT_EQ(project.timeline->sourceGroup, snapshot.sourceGroup);
    // The counts are exact: one apply costs one timeline refresh and one menu refresh, however
    // many parts of the state changed.
    EXPECT_EQ(project.timeline->scheduledRefreshes, 1);
    EXPECT_EQ(project.stack->menuRefreshes, 1);
    EXPECT_TRUE(project.document->isDocumentEdited());
    EXPECT_TRUE(project.document->isAutosaveScheduled());
}

TEST(ProjectState, UndoAndRedoAlternateBetweenTheTwoStates) {
    ProjectWindow project;
    const TagCategory pass = category("Pass");
    project.document->videoURL = video("a.mov");
    project.document->videoDurationSeconds = 30;
    project.document->stacksData = stacksNamed({"Default"});
    project.window.tagManager->setData({tag(video("a.mov"), 1, "Pass", pass.id)}, {pass});
    project.rows.replaceAll({row("Pass")});
    // Capture stores the live stack under the current name, so the stored stack must become the
    // live one first. Otherwise the snapshot would hold the rows of whatever stack the window had
    // before.
    project.window.installActiveStackManager(*project.document);
    const ProjectStateSnapshot before = project.window.projectState().captureProjectState(*project.document);

    ProjectStateSnapshot after = before;
    after.sourceGroup.append(key(video("b.mov")), 12);
    after.trackRows.push_back(row("Shot", 2)); // rows never share an order
    after.tags.push_back(tag(video("b.mov"), 3, "Shot", pass.id));
    // Takes the tag pushed just above, so it has to follow that line. The extra stack and the new
    // current name make each undo and redo switch the stack shown as well.
    after.stacks["Sent"] = stackWithClips(video("b.mov"), "Shot", {after.tags.back()});
    after.currentStackName = "Sent";
    project.userStep([&] {
        project.window.projectState().applyProjectStateWithUndo(after, "Append Project", *project.document);
    });
    EXPECT_EQ(project.undo().undoActionName(), "Append Project");

    // Steps 0 and 2 undo, steps 1 and 3 redo. The second round shows that a redo leaves a step
    // that can be undone again.
    for (int step = 0; step < 4; ++step) {
        const bool undoing = step % 2 == 0;
        if (undoing)
            project.window.keyTargets().globalUndo();
        else
            project.window.keyTargets().globalRedo();
        const ProjectStateSnapshot now = project.window.projectState().captureProjectState(*project.document);
        const ProjectStateSnapshot& expected = undoing ? before : after;
        EXPECT_EQ(now.sourceGroup, expected.sourceGroup) << "step " << step;
        EXPECT_EQ(now.trackRows, expected.trackRows) << "step " << step;
        EXPECT_EQ(now.tags, expected.tags) << "step " << step;
        EXPECT_EQ(now.categories, expected.categories) << "step " << step;
        // Compared as decoded stacks, so the check rests on their contents and not on the exact
        // bytes a new encoding gives.
        EXPECT_EQ(decoded(now.stacks), decoded(expected.stacks)) << "step " << step;
        EXPECT_EQ(now.currentStackName, expected.currentStackName) << "step " << step;
        EXPECT_EQ(undoing ? project.undo().redoActionName() : project.undo().undoActionName(),
                  "Append Project");
    }
}

TEST(ProjectState, AnUndoAfterTheWindowLostItsDocumentDoesNothing) {
    ProjectWindow project;
    ProjectStateSnapshot after;
    after.trackRows = {row("Pass")};
    project.userStep([&] {
        project.window.projectState().applyProjectStateWithUndo(after, "Send to Stack", *project.document);
    });
    // The registered undo step outlives the document. Running it must leave the applied row in
    // place and register no redo.
    project.document.reset();
    project.window.keyTargets().globalUndo();
    EXPECT_FALSE(project.undo().canRedo());
    EXPECT_EQ(project.rows.rows().size(), 1u);
}

// The installed stack saves itself under the name current when it changes, and the stack pane
// follows its changes.
TEST(ProjectState, TheInstalledStackSavesUnderTheCurrentName) {
    ProjectWindow project;
    project.document->stacksData = stacksNamed({"Default"});
    project.window.installActiveStackManager(*project.document);
    // Renamed after the install on purpose: the save has to look up the name at the moment of the
    // change, not remember the one used when installing.
    project.document->currentStackName = "Renamed";
    project.window.stackManager->insertRow(StackRow::make("New"), 0);

    ASSERT_EQ(project.document->stacksData.count("Renamed"), 1u);
    EXPECT_EQ(Stack::decode(project.document->stacksData.at("Renamed")).rows.at(0).name, "New");
    EXPECT_TRUE(project.document->isDocumentEdited());
    EXPECT_EQ(project.stack->contentChanges, 1);
}

TEST(ProjectState, AStackThatDoesNotDecodeKeepsTheStackShown) {
    ProjectWindow project;
    project.document->stacksData["Default"] = "not a stack";
    // When decoding fails the previous manager object stays in the window, so there is still a
    // stack to show and edit.
    const StackManager* before = project.window.stackManager.get();
    project.window.installActiveStackManager(*project.document);
    EXPECT_EQ(project.window.stackManager.get(), before);
}

} // namespace
