/*
 * Follows copy, cut and paste of report parts through the report screen, from a selection in the
 * grid or the rendered tables to the system clipboard and back. A copy puts the shown values there
 * as text and, where the selection holds pills, a report slice beside it; paste reads only the
 * slice. The handlers return whether they took the request, which also covers a refusal with a
 * beep. Each test starts from one table in grid mode with known counts.
 */
#include "ReportScreenFixture.h"

#include "Analytics/ReportSlicePasteboard.h"

#include <QApplication>
#include <QClipboard>

using namespace ReportScreenTest;
using namespace ReportTest;

namespace {

class ReportClipboard : public ScreenFixture {
protected:
    // The base set-up comes first, as the store and the view used below belong to it.
    void SetUp() override {
        ScreenFixture::SetUp();
        std::vector<VideoTag> tags;
        // Three Goal tags labelled Home and one Miss labelled Away give the counts the tests
        // expect: Home 3 and 0, Away 0 and 1.
        for (int i = 0; i < 3; ++i) {
            tags.push_back(tag("Goal", i, 1, {"Home"}));
        }
        tags.push_back(tag("Miss", 5, 1, {"Away"}));
        store.setTags(tags);
        open(shotsReport(), true);
        id = view->editableTemplate().tables.front().id();
    }
    QString clipboardText() const { return QApplication::clipboard()->text(); }
    // Looks the table up on each call, so it shows the current state after an undo or paste. The
    // table must still exist, since the result is used unchecked.
    std::vector<QString> rowNames() const {
        std::vector<QString> names;
        for (const ReportDimension& row : view->editableTemplate().table(id)->rows) {
            names.push_back(row.name);
        }
        return names;
    }
    QUuid id;
};

} // namespace

TEST_F(ReportClipboard, CopyPutsTheSliceBesideTheShownValues) {
    // Row 0 and column 0 are Home and Goal, so the value is 3.
    grid().selectCell(ReportSelection::Cell{id, 0, 0});
    ASSERT_TRUE(view->handleReportCopy());
    EXPECT_EQ(clipboardText(), QStringLiteral("3")); // a cell without pills has no slice, only its value
    EXPECT_FALSE(view->clipboardHoldsReportSlice());

    grid().selectTables({id});
    ASSERT_TRUE(view->handleReportCopy());
    // Tabs part the columns and line breaks the rows, with the table's name in the corner, so the
    // text pastes into a spreadsheet as a grid.
    EXPECT_EQ(clipboardText(), QStringLiteral("Shots\tGoal\tMiss\nHome\t3\t0\nAway\t0\t1"));
    EXPECT_TRUE(ReportSlicePasteboard::read());
    EXPECT_TRUE(view->clipboardHoldsReportSlice());

    // The rendered tables copy too; a free cell or no selection leaves the clipboard alone.
    grid().selectFreeCell(ReportSelection::FreeCell{8, 8});
    EXPECT_FALSE(view->handleReportCopy());
    EXPECT_FALSE(view->handleReportCut());
    view->setGridModeActive(false);
    EXPECT_FALSE(view->handleReportCopy());
    // Column 1 is Miss: its header, then 0 for Home and 1 for Away.
    tables().selectHeader(ReportSelection::Header{id, ReportAxis::column, 1});
    ASSERT_TRUE(view->handleReportCopy());
    EXPECT_EQ(clipboardText(), QStringLiteral("Miss\n0\n1"));
    // Outside grid mode the report can be copied from but not changed, so cut and paste decline
    // even with a header selected and a slice on the clipboard.
    EXPECT_FALSE(view->handleReportCut());
    EXPECT_FALSE(view->handleReportPaste());
}

TEST_F(ReportClipboard, CutRemovesWhatItCopiedAsOneNamedStep) {
    grid().selectHeader(ReportSelection::Header{id, ReportAxis::row, 0});
    ASSERT_TRUE(view->handleReportCut());
    EXPECT_EQ(clipboardText(), QStringLiteral("Home\t3\t0"));
    EXPECT_EQ(rowNames(), std::vector<QString>{"Away"});
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Cut Report Row"));
    settle();
    undo->undo();
    EXPECT_EQ(rowNames(), (std::vector<QString>{"Home", "Away"}));

    // Paste the row back below the selected Away header.
    grid().selectHeader(ReportSelection::Header{id, ReportAxis::row, 1});
    // Returns true although nothing is inserted: a refused paste is still dealt with, and the beep
    // is the only sign of it.
    ASSERT_TRUE(view->handleReportPaste()); // Home is there already: refused with a beep
    EXPECT_EQ(dialogs->beeps, 1);
    grid().selectHeader(ReportSelection::Header{id, ReportAxis::row, 0});
    ASSERT_TRUE(view->handleReportCut());
    settle();
    grid().selectHeader(ReportSelection::Header{id, ReportAxis::row, 0}); // Away, now the only row
    ASSERT_TRUE(view->handleReportPaste());
    // The row goes in behind the selected header: Away is at 0, so Home lands at 1, and the
    // selection moves to it.
    EXPECT_EQ(rowNames(), (std::vector<QString>{"Away", "Home"}));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Paste"));
    ASSERT_TRUE(grid().selection().header());
    EXPECT_EQ(grid().selection().header()->index, 1);

    // A row onto a column header beeps and is handled.
    settle();
    grid().selectHeader(ReportSelection::Header{id, ReportAxis::column, 0});
    EXPECT_TRUE(view->handleReportPaste());
    // The count runs on from the earlier refusal, so one more beep makes 2.
    EXPECT_EQ(dialogs->beeps, 2);
}

TEST_F(ReportClipboard, TablesPasteBelowEverythingAndCutNamesFollowTheCount) {
    grid().selectTables({id});
    ASSERT_TRUE(view->handleReportCopy());
    // A table needs no target, so pasting works with nothing selected.
    grid().selectTables({});
    ASSERT_TRUE(view->handleReportPaste());
    settle();
    ASSERT_TRUE(view->handleReportPaste());
    settle();
    const std::vector<ReportTable>& all = view->editableTemplate().tables;
    ASSERT_EQ(all.size(), 3u);
    // After the second paste only the newest table is selected, not the one pasted before it.
    EXPECT_EQ(grid().selection().tableIds(), std::vector<QUuid>{all[2].id()});

    grid().selectTables({all[1].id(), all[2].id()});
    ASSERT_TRUE(view->handleReportCut());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Cut Tables"));
    settle();
    grid().selectTables({id});
    ASSERT_TRUE(view->handleReportCut());
    // The step name follows the number of tables cut: two gave "Cut Tables", one gives "Cut
    // Table". This cut also takes the last table, and the undo below brings it back.
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Cut Table"));
    undo->undo();
    EXPECT_EQ(view->editableTemplate().tables.size(), 1u);
}

TEST_F(ReportClipboard, OnlyAReportSliceIsPasted) {
    // Tab-separated text looks just like copied report values, but no slice comes with it, so it
    // must not be taken for one.
    QApplication::clipboard()->setText(QStringLiteral("3\t4"));
    EXPECT_FALSE(view->clipboardHoldsReportSlice());
    grid().selectTables({id});
    // Returns false here, unlike the refusals that beep, because there is no slice to act on.
    EXPECT_FALSE(view->handleReportPaste());
    EXPECT_EQ(view->editableTemplate().tables.size(), 1u);
}
