/*
 * Drives a report workspace through commits, report switches and undo or redo, and checks what the
 * working copy holds after each. The fixture wires the workspace to an undo manager and records
 * edits and changes of the active report through its callbacks. Undo groups close when the event
 * loop runs, so a test lets events pass between edits that should be undone separately.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportWorkspace.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

struct WorkspaceFixture : ::testing::Test {
    // Declared before the workspace and therefore destroyed after it.
    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    std::unique_ptr<ReportWorkspace> workspace = std::make_unique<ReportWorkspace>();
    int edits = 0;
    std::vector<std::pair<std::optional<QString>, std::optional<QString>>> activeChanges;

    void SetUp() override {
        // The workspace gets the undo manager through a function, so a test can take it away or
        // bring it back halfway.
        workspace->undoManagerProvider = [this] { return undo; };
        workspace->onEdited = [this] { ++edits; };
        workspace->onActiveTemplateSet = [this](const auto& from, const auto& to) {
            activeChanges.emplace_back(from, to);
        };
    }
    // Each user edit comes in its own pass of the event loop, which closes its undo group.
    static void nextEvent() { QCoreApplication::processEvents(); }
    bool addTable() {
        const bool changed = workspace->commit(QStringLiteral("Add Table"),
                                               [](const ReportTemplate& t) { return t.addingTable(); });
        // Without this pass, two calls in a row would land in one undo group and a single undo
        // would revert both.
        nextEvent();
        return changed;
    }
};

} // namespace

TEST_F(WorkspaceFixture, AnEditOfTheBlankReportKeepsItsIdAndUndoRedoAlternateUnderOneName) {
    // The blank report already has an id before there is a working copy; the first edit must keep
    // it rather than start another report.
    const QUuid blankId = workspace->blankNewReport().id();
    ASSERT_TRUE(addTable());
    ASSERT_TRUE(workspace->workingTemplate());
    EXPECT_EQ(workspace->workingTemplate()->id(), blankId);
    EXPECT_EQ(workspace->workingTemplate()->name, QStringLiteral("New Report"));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Add Table"));
    EXPECT_EQ(edits, 1);

    // Several rounds, because each undo has to register its redo and each redo its undo again,
    // under the same action name.
    for (int round = 0; round < 3; ++round) {
        undo->undo();
        // Undoing the first edit returns to having no working copy at all, not to one without
        // tables.
        EXPECT_FALSE(workspace->workingTemplate());
        EXPECT_EQ(undo->redoActionName(), QStringLiteral("Add Table"));
        undo->redo();
        ASSERT_TRUE(workspace->workingTemplate());
        EXPECT_EQ(workspace->editableTemplate().tables.size(), 1u);
        EXPECT_EQ(undo->undoActionName(), QStringLiteral("Add Table"));
    }
}

TEST_F(WorkspaceFixture, EditsThatChangeNothingRegisterNothing) {
    // Two ways to change nothing: the edit returns no template, or it returns an equal one.
    // Neither may leave an undo step or report an edit.
    EXPECT_FALSE(workspace->commit("Rename Table", [](const ReportTemplate&) { return std::nullopt; }));
    EXPECT_FALSE(workspace->commit("Change Report Default", [](const ReportTemplate& t) { return t; }));
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(edits, 0);
}

TEST_F(WorkspaceFixture, EachCommitStampsItsTimeAndUndoBringsBackTheSnapshotsTimes) {
    ASSERT_TRUE(addTable());
    const QDateTime first = workspace->workingTemplate()->modifiedAt();
    // More than a full second, so the two times differ even after the fraction is cut off: 10.95
    // becomes 10 and 12.05 becomes 12.
    QThread::msleep(1100); // dates keep whole seconds
    ASSERT_TRUE(addTable());
    EXPECT_GT(workspace->workingTemplate()->modifiedAt(), first);
    undo->undo();
    EXPECT_EQ(workspace->workingTemplate()->modifiedAt(), first);
}

TEST_F(WorkspaceFixture, UndoingASwitchBringsBackThePreviousReportWithItsEdits) {
    ASSERT_TRUE(addTable()); // an unsaved new report
    // Taken before the switch, since it has to hold the unsaved report that the switch is about to
    // drop.
    const ReportWorkspace::Snapshot before = workspace->snapshot();
    const ReportTemplate library = report({corner(0, 0)});
    workspace->setActiveTemplate(library);
    workspace->setWorkingTemplate(std::nullopt);
    // The two setters above change the state without an undo step of their own, so the switch is
    // registered by hand with the earlier snapshot.
    workspace->registerUndo("Switch Report", before);
    nextEvent();
    ASSERT_TRUE(addTable()); // an edit of the library report

    // Takes back only the edit of the library report; the second undo then reverts the switch
    // itself.
    undo->undo();
    EXPECT_EQ(workspace->activeTemplate()->id(), library.id());
    EXPECT_FALSE(workspace->workingTemplate());
    undo->undo();
    EXPECT_FALSE(workspace->activeTemplate());
    ASSERT_TRUE(workspace->workingTemplate());
    EXPECT_EQ(workspace->workingTemplate()->tables.size(), 1u);
    // Undoing the switch is announced too: from the library report, which report() named "Report",
    // to no active report.
    EXPECT_EQ(activeChanges.back(),
              (std::pair<std::optional<QString>, std::optional<QString>>{"Report", std::nullopt}));
}

TEST_F(WorkspaceFixture, LiveChangesOfOneTargetFormOneStep) {
    ASSERT_TRUE(addTable());
    const QUuid id = workspace->editableTemplate().tables.front().id();
    ASSERT_TRUE(workspace->commit("Add Report Row", [id](const ReportTemplate& t) {
        return t.addingDimension(tagButton("Home"), id, ReportAxis::row, 0);
    }));
    nextEvent();
    const ReportTemplate beforeColors = workspace->editableTemplate();
    const auto paint = [&](double red, const QString& key) {
        // Each colour comes in its own event and would make its own undo step. The shared key
        // joins consecutive commits into one, as when a colour is dragged in a picker.
        const bool changed = workspace->commit(
            "Change Header Color",
            [&](const ReportTemplate& t) {
                return t.settingDimensionColor(id, ReportAxis::row, 0, CodableColor{red, 0, 0, 1});
            },
            key);
        nextEvent();
        return changed;
    };
    EXPECT_TRUE(paint(0.2, "target"));
    EXPECT_TRUE(paint(0.4, "target"));
    EXPECT_TRUE(paint(0.6, "target"));
    undo->undo();
    // One undo goes back past 0.6, 0.4 and 0.2 to the state before the first colour.
    EXPECT_EQ(workspace->editableTemplate(), beforeColors);
    undo->redo();
    // Redo brings back the last colour of the step, not the first.
    EXPECT_EQ(workspace->editableTemplate().tables.front().rows.front().color->red, 0.6);

    // After an undo, or another request, the next colour starts a new step.
    workspace->endCoalescing();
    // Same key as before, but coalescing was ended, so 0.8 is a step of its own and undoing it
    // stops at 0.6.
    EXPECT_TRUE(paint(0.8, "target"));
    undo->undo();
    EXPECT_EQ(workspace->editableTemplate().tables.front().rows.front().color->red, 0.6);
}

TEST_F(WorkspaceFixture, WithoutAnUndoManagerEditsStillApplyAndAGoneWorkspaceLeavesNoSteps) {
    // With no provider a commit still changes the report and returns true; it just cannot be
    // undone.
    workspace->undoManagerProvider = nullptr;
    EXPECT_TRUE(addTable());
    EXPECT_FALSE(undo->canUndo());

    workspace->undoManagerProvider = [this] { return undo; };
    EXPECT_TRUE(addTable());
    EXPECT_TRUE(undo->canUndo());
    // Destroying the workspace has to take its steps off the undo manager, which lives on here and
    // could otherwise run a step for an object that is gone.
    workspace.reset();
    EXPECT_FALSE(undo->canUndo());
}
