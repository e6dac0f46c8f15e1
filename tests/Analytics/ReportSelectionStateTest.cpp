/*
 * Covers the state that holds what is selected in a report: tables, a header, a cell or a free
 * cell. Selecting one kind replaces another, toggling the same item twice clears it, and prune()
 * compares the state with a changed template to drop what it no longer contains. The Style given
 * at construction changes how an empty table list is treated.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportSelectionState.h"

#include <gtest/gtest.h>

using namespace ReportTest;
using Style = ReportSelectionState::Style;

TEST(ReportSelectionState, TablesAreKeptInSheetOrderWhateverTheClickOrder) {
    // Top (0, 5), left (4, 0), right (4, 6), and one id the template lacks.
    const ReportTemplate t = report({corner(4, 6), corner(0, 5), corner(4, 0)});
    const QUuid right = t.tables[0].id();
    const QUuid top = t.tables[1].id();
    const QUuid left = t.tables[2].id();
    const QUuid stranger = QUuid::createUuid();
    // Row comes before column, so (0, 5) precedes (4, 0). An id without a table has no position
    // and goes last instead of being dropped.
    EXPECT_EQ(ReportSelectionState::positionOrdered({stranger, right, left, top}, t),
              (std::vector<QUuid>{top, left, right, stranger}));

    ReportSelectionState selection(Style::builder);
    selection.toggleTableMembership(right, &t);
    selection.toggleTableMembership(top, &t);
    // Right was clicked first, yet top leads, since the order comes from the template passed to
    // each toggle.
    EXPECT_EQ(selection.tableIds(), (std::vector<QUuid>{top, right}));
    selection.toggleTableMembership(top, &t);
    selection.toggleTableMembership(right, &t);
    EXPECT_TRUE(selection.isEmpty());
}

TEST(ReportSelectionState, OneKindAtATime) {
    const ReportTemplate t = report({table("T", {tagButton("A")}, {tagButton("B")})});
    const QUuid id = t.tables.front().id();
    // Both styles run the same steps and differ in the one expectation about the cell.
    for (const Style style : {Style::builder, Style::rendered}) {
        ReportSelectionState selection(style);
        selection.selectCell(ReportSelection::Cell{id, 0, 0});
        selection.selectTables({}, &t);
        // The rendered tables keep a cell when an empty table list is stored; the builder grid does not.
        EXPECT_EQ(selection.cell().has_value(), style == Style::rendered);
        selection.selectTables({id}, &t);
        EXPECT_FALSE(selection.cell());
        selection.toggleHeader({id, ReportAxis::row, 0});
        // Toggling a header on replaces the selected table, and toggling the same address again
        // leaves nothing selected.
        EXPECT_TRUE(selection.tableIds().empty());
        EXPECT_EQ(selection.current()->kind(), ReportSelection::Kind::header);
        selection.toggleHeader({id, ReportAxis::row, 0});
        EXPECT_FALSE(selection.current());
    }
}

TEST(ReportSelectionState, ARenderDropsWhatNoLongerFits) {
    const ReportTemplate t = report({table("T", {tagButton("A"), tagButton("B")}, {tagButton("C")})});
    const QUuid id = t.tables.front().id();
    // Row B goes and row A stays, so row index 1 is now out of range while index 0 is still valid.
    const ReportTemplate shrunk = *t.removingDimension(id, ReportAxis::row, 1);

    ReportSelectionState selection(Style::builder);
    selection.selectCell(ReportSelection::Cell{id, 1, 0});
    selection.prune(shrunk);
    EXPECT_FALSE(selection.cell());

    selection.selectHeader(ReportSelection::Header{id, ReportAxis::row, 0});
    selection.prune(shrunk);
    EXPECT_TRUE(selection.header());

    // With 9 row slots the valid rows are 0 to 8, so row 9 is one too far, although column 2 fits
    // within 5.
    selection.selectFreeCell(ReportSelection::FreeCell{9, 2});
    selection.prune(shrunk, ReportSlotCounts{9, 5});
    EXPECT_FALSE(selection.freeCell());

    // Without a template the ids cannot be checked here, so the unknown one is removed by the
    // prune that follows.
    selection.selectTables({id, QUuid::createUuid()}, nullptr);
    selection.prune(shrunk);
    EXPECT_EQ(selection.tableIds(), std::vector<QUuid>{id});
}
