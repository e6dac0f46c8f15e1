/*
 * Drives the report screen through the handlers its grid and table views expose, and checks what
 * each gesture leaves in the edited report, the undo history and the selection. The fixture opens
 * a report and remembers the id of its first table, which most gestures then target. An edit shows
 * up in editableTemplate(), while workingTemplate() is empty again once the edits are undone. Part
 * of the work, such as selecting a new table, happens on a later turn of the event loop, so
 * gestures are followed by settle().
 */
#include "ReportScreenFixture.h"

#include "Controls/ui/NativeColorPicker.h"

#include <QColorDialog>

using namespace ReportScreenTest;
using namespace ReportTest;

namespace {

class ReportEdits : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        open(shotsReport(), true);
        id = view->editableTemplate().tables.front().id();
    }
    // Looks the table up by id on each call, so the result is current after an edit, undo or redo.
    // The table must still be in the report, since the result is dereferenced.
    const ReportTable& shots() const { return *view->editableTemplate().table(id); }
    // Runs a gesture as its own event and lets queued work (drops, selections) run.
    void gesture(const std::function<void()>& run) {
        run();
        settle();
    }
    QUuid id;
};

} // namespace

// The cases share one report and build on each other, so their order matters: the redo at the end
// of each leaves its edit in place for the next. Row 2, for instance, is added, replaced and
// removed, and a later pill drop makes a new row 2 for "Clear Cell" to empty. Likewise two columns
// become three with the dropped total and four with "Notes", which is why the rename addresses
// index 3.
TEST_F(ReportEdits, EveryGestureIsOneUndoStepWithItsName) {
    ReportGridView& g = grid();
    ReportTableView& t = tables();
    const ReportHeaderAddress miss{id, ReportAxis::column, 1};
    const struct {
        QString name;
        std::function<void()> run;
    } cases[] = {
        {"Change Report Default", [&] { g.onDefaultValueTypeChanged(ReportValueType::duration); }},
        {"Change Header Value Type",
         [&] { t.onHeaderValueTypeChanged(id, ReportAxis::row, 0, ReportValueType::count); }},
        {"Change Cell Value Type", [&] { g.onCellValueTypeChanged(id, 0, 1, ReportValueType::duration); }},
        {"Add Report Row", [&] { g.onDimensionDropped(id, labelButton("Bench"), ReportAxis::row, 2); }},
        {"Add Report Column", [&] { g.onDimensionDropped(id, placedTotal(), ReportAxis::column, 2); }},
        {"Replace Report Header",
         [&] { g.onDimensionReplaced(id, ReportAxis::row, 2, labelButton("Wing")); }},
        {"Move Report Header",
         [&] {
             g.onDimensionMoved(miss, {id, ReportAxis::column, 0});
         }},
        {"Remove Report Row", [&] { g.onDimensionRemoved(id, ReportAxis::row, 2); }},
        {"Add Custom Column", [&] { g.onCustomDimensionCreated(id, ReportAxis::column, "Notes"); }},
        {"Rename Report Header", [&] { g.onDimensionRenamed(id, ReportAxis::column, 3, "Remarks"); }},
        {"Match Report Header",
         [&] { g.onDimensionMatched(ReportDimension::Kind::tagButton, "Goal", "Score"); }},
        {"Remove Report Header Match",
         [&] { g.onDimensionUnmatched(ReportDimension::Kind::tagButton, "Goal", "Score"); }},
        {"Add Cell Pill", [&] { g.onCellBindingDropped(id, 0, 3, tagButton("Goal")); }},
        {"Remove Cell Pill", [&] { g.onCellBindingRemoved(id, 0, 3, std::nullopt); }},
        {"Add Cell Pill", [&] { g.onCellBindingToNewRow(id, 0, tagButton("Miss")); }},
        {"Clear Cell", [&] { g.onCellDeleted(id, 2, 0); }},
        {"Rename Table", [&] { g.onTableRenamed(id, "Attempts"); }},
        {"Move Table", [&] { g.onTableMoved(id, 2, 1); }},
        {"Add Table", [&] { g.onNewTableFromPill(tagButton("Goal"), 20, 0); }},
        {"Copy Table", [&] { g.onTableCopied(id, 30, 0); }},
        {"Duplicate Table", [&] { g.onTableDuplicated(id); }},
        {"Move to New Table",
         [&] {
             g.onHeaderExtractedToNewTable({id, ReportAxis::row, 0}, 50, 0, false);
         }},
        {"Delete Tables",
         [&] {
             // The ids are read when the gesture runs, not when the array is built; by then the
             // cases above have added the tables that back() and index 1 refer to.
             g.onTablesDeleted(
                 {view->editableTemplate().tables.back().id(), view->editableTemplate().tables[1].id()});
         }},
    };
    for (const auto& c : cases) {
        const ReportTemplate before = view->editableTemplate();
        gesture(c.run);
        // Without a real change, the undo and redo comparisons below would pass and prove nothing.
        ASSERT_NE(view->editableTemplate(), before) << c.name.toStdString();
        const ReportTemplate after = view->editableTemplate();
        EXPECT_EQ(undo->undoActionName(), c.name);
        // A single undo has to restore the whole report; a gesture recorded as two steps would
        // still differ from the earlier copy here.
        undo->undo();
        EXPECT_EQ(view->editableTemplate(), before) << c.name.toStdString();
        EXPECT_EQ(undo->redoActionName(), c.name);
        undo->redo();
        EXPECT_EQ(view->editableTemplate(), after) << c.name.toStdString();
        EXPECT_EQ(view->editableTemplate().id(), before.id());
    }
    // The open report now has unsaved changes; undoing everything brings back the saved report.
    EXPECT_TRUE(view->reportBarState().hasUnsavedChanges);
    // Winds back through the steps of all the cases, since each one was redone.
    while (undo->canUndo()) {
        undo->undo();
    }
    EXPECT_FALSE(view->workingTemplate());
    EXPECT_FALSE(view->reportBarState().hasUnsavedChanges);
}

TEST_F(ReportEdits, RefusedAndUnchangedEditsLeaveNoStep) {
    gesture([&] { grid().onDefaultValueTypeChanged(ReportValueType::count); });             // already counts
    gesture([&] { grid().onDimensionDropped(id, tagButton("Goal"), ReportAxis::row, 2); }); // held already
    // A fresh random id matches no table in the report, so the rename has no target.
    gesture([&] { grid().onTableRenamed(QUuid::createUuid(), "Nobody"); });
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(view->workingTemplate());
}

TEST_F(ReportEdits, NewTablesAreSelectedAfterTheRedraw) {
    view->addTableToReport();
    EXPECT_TRUE(grid().selection().isEmpty()); // not yet: on a later turn
    settle();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Add Table"));
    EXPECT_EQ(grid().selection().tableIds(), std::vector<QUuid>{view->editableTemplate().tables.back().id()});

    gesture([&] {
        // The target table was just added and has no columns yet, so the requested index 5 lies
        // past its end and the copied header lands at 0.
        grid().onDimensionCopied({id, ReportAxis::column, 0},
                                 {view->editableTemplate().tables.back().id(), ReportAxis::column, 5});
    });
    ASSERT_TRUE(grid().selection().header());
    EXPECT_EQ(grid().selection().header()->index, 0); // clamped to the new last header
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Copy Report Header"));
}

TEST_F(ReportEdits, ADroppedTagPillColoursTheCustomHeadersOfItsCell) {
    gesture([&] { grid().onCellBindingToNewColumn(id, 0, tagButton("Goal")); });
    // This reference points into the report as it is now; the checks after the next gesture go
    // through shots() again instead of reusing it.
    const ReportDimension& newColumn = shots().columns.back();
    EXPECT_EQ(newColumn.kind, ReportDimension::Kind::custom);
    EXPECT_EQ(newColumn.name, QStringLiteral("Goal"));
    ASSERT_TRUE(newColumn.color);
    EXPECT_EQ(newColumn.color->toColor(), QColor(Qt::red));
    EXPECT_FALSE(shots().rows.front().color); // a label header keeps its own look

    // A later drop of another button leaves the colour the first drop gave; a label pill gives none.
    gesture([&] { grid().onCellBindingDropped(id, 1, 2, tagButton("Miss")); });
    EXPECT_EQ(shots().columns.back().color->toColor(), QColor(Qt::red));
    gesture([&] { grid().onCellBindingToNewRow(id, 0, labelButton("Home")); });
    EXPECT_FALSE(shots().rows.back().color);
    // Three undos for the three gestures above: the new row, the drop on the existing cell and the
    // new column.
    undo->undo();
    undo->undo();
    undo->undo();
    EXPECT_EQ(shots().columns.size(), 2u); // one undo took the column, the binding and the colour
}

TEST_F(ReportEdits, LiveColourChangesOfOneHeaderAreOneStepAndThePanelClosesWithTheScreen) {
    QColorDialog* panel = NativeColorPicker::sharedColorPanel();
    tables().onDimensionColorPickRequested(id, ReportAxis::column, 1, view.get());
    settle();
    EXPECT_TRUE(panel->isVisible());
    // Each colour is settled on its own, so the changes arrive as separate events and still have
    // to merge into the step that the request began.
    for (const QColor color : {QColor(10, 20, 30), QColor(40, 50, 60), QColor(70, 80, 90)}) {
        panel->setCurrentColor(color);
        settle();
    }
    EXPECT_EQ(shots().columns[1].color->toColor(), QColor(70, 80, 90));
    // If the three colours had been three steps, this undo would bring back the second colour and
    // leave more to undo.
    undo->undo();
    EXPECT_FALSE(view->workingTemplate());
    EXPECT_FALSE(undo->canUndo());

    // A new request is a new step.
    tables().onDimensionColorPickRequested(id, ReportAxis::column, 1, view.get());
    panel->setCurrentColor(QColor(1, 2, 3));
    settle();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Change Header Color"));
    // Clearing gets a step of its own under another name and does not merge into the colour change
    // before it.
    tables().onDimensionColorCleared(id, ReportAxis::column, 1);
    settle();
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Reset Header Color"));
    EXPECT_FALSE(shots().columns[1].color);
    // The colour panel is shared and outlives the screen, so destroying the view has to close it.
    // The pointer to the panel stays usable afterwards, but grid(), tables() and shots() do not.
    view.reset();
    EXPECT_FALSE(panel->isVisible());
    panel->setCurrentColor(QColor(4, 5, 6)); // nothing is left to hear it
}

TEST_F(ReportEdits, MatchingOffersEachButtonOfTheKindOnceInOrder) {
    state->setSelectedTemplate(tagWindow({button("Zone", CustomTagButtonKind::label, Qt::red, 3),
                                          button("Corner", CustomTagButtonKind::label, Qt::red, 1),
                                          button("Shot", CustomTagButtonKind::tag, Qt::red, 0),
                                          button("Corner", CustomTagButtonKind::label, Qt::blue, 2)}));
    settle();
    // True asks for label buttons and false for tag buttons. "Corner" exists twice among the
    // labels, in red and in blue, but is offered once.
    EXPECT_EQ(grid().matchCandidatesProvider(true), (QStringList{"Corner", "Zone"}));
    EXPECT_EQ(grid().matchCandidatesProvider(false), QStringList{"Shot"});
    state->setSelectedTemplate(std::nullopt);
    EXPECT_TRUE(grid().matchCandidatesProvider(true).isEmpty());
}
