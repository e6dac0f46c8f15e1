/*
 * Drives ReportPastePlan::plan with copied slices and whole tables, and checks the edited report
 * and the selection it proposes. The fixture supplies a target report with one table and sources
 * of copied headers from another report. A paste takes the payload, the current selection, the
 * report and an optional growth target, and an empty result means the paste is refused. The plan
 * is returned as an edited copy, so the fixture's report can serve one paste after another.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportGridLayout.h"
#include "Analytics/ReportPastePlan.h"

#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

// The id is read from the report's first table, so the report must stay declared before it.
// GoogleTest builds a new fixture for each test.
struct PasteFixture : ::testing::Test {
    // T at (0, 0): rows A, B, C; column Goal.
    ReportTemplate t =
        report({table("T", {tagButton("A"), tagButton("B"), tagButton("C")}, {tagButton("Goal")})});
    QUuid id = t.tables.front().id();

    // A copied row header and a copied column header from another report.
    ReportSlicePayload row() const {
        // The row is named Copied because T has no such row; a name T already holds would be
        // refused as a duplicate.
        const ReportTemplate source = report({table("S", {tagButton("Copied")}, {tagButton("Goal")})});
        return *source.slicePayload(source.tables.front().id(), ReportAxis::row, 0);
    }
    ReportSlicePayload column() const {
        const ReportTemplate source = report({table("S", {tagButton("A")}, {tagButton("Wide")})});
        return *source.slicePayload(source.tables.front().id(), ReportAxis::column, 0);
    }
    // Offers a place to grow only where the layout reports a header slot that is still unoccupied,
    // as the table's id and the axis to extend. Filled headers and other cells give nothing.
    ReportPastePlan::GrowthTarget growth(qint64 row, qint64 col) const {
        const ReportGridRole role = ReportGridLayout::role(row, col, t);
        if (role.isHeader() && !role.occupied) {
            return std::pair(role.tableId, role.headerAxis());
        }
        return std::nullopt;
    }
};

// The id must belong to a table of this report, since the lookup is dereferenced directly.
std::vector<QString> rowNames(const ReportTemplate& t, const QUuid& id) {
    std::vector<QString> names;
    for (const ReportDimension& d : t.table(id)->rows) {
        names.push_back(d.name);
    }
    return names;
}

} // namespace

// Indexes count rows from 0 without the header line. The cell at row 1 belongs to B, so the copy
// lands at 2 and pushes C to 3. With T's three rows below its header line, sheet row 4 is the
// first free row slot.
TEST_F(PasteFixture, RowsGoAfterTheSelectionOrAtTheEndOrIntoANewTable) {
    const struct {
        const char* what;
        std::optional<ReportSelection> selection;
        std::vector<QString> rows;
        std::optional<qint64> selectedRow;
    } cases[] = {
        {"after the cell's row", ReportSelection::cell(id, 1, 0), {"A", "B", "Copied", "C"}, 2},
        {"after the selected row",
         ReportSelection::header(id, ReportAxis::row, 2),
         {"A", "B", "C", "Copied"},
         3},
        {"at the end of a selected table", ReportSelection::tables({id}), {"A", "B", "C", "Copied"}, 3},
        {"into the empty row slot", ReportSelection::freeCell(4, 0), {"A", "B", "C", "Copied"}, 3},
    };
    for (const auto& c : cases) {
        const ReportSelection selection = *c.selection;
        // The growth target is computed for (4, 0), so another free-cell case would need its own
        // coordinates here.
        const auto target = selection.kind() == ReportSelection::Kind::freeCell ? growth(4, 0) : std::nullopt;
        const std::optional<ReportPastePlan::Outcome> outcome =
            ReportPastePlan::plan(row(), selection, t, target);
        ASSERT_TRUE(outcome) << c.what;
        EXPECT_EQ(rowNames(outcome->edited, id), c.rows) << c.what;
        ASSERT_TRUE(outcome->selection) << c.what;
        // std::get throws if the new selection is not a header, which fails the test as well.
        const auto& header = std::get<ReportSelection::Header>(outcome->selection->value);
        EXPECT_EQ(header.index, *c.selectedRow) << c.what;
        EXPECT_EQ(header.axis, ReportAxis::row) << c.what;
    }

    // Free space takes the row as a new table there, selected.
    const std::optional<ReportPastePlan::Outcome> newTable =
        ReportPastePlan::plan(row(), ReportSelection::freeCell(0, 4), t, growth(0, 4));
    ASSERT_TRUE(newTable);
    // Must be fatal, because the lines below index the second table.
    ASSERT_EQ(newTable->edited.tables.size(), 2u);
    EXPECT_EQ(newTable->edited.tables[1].originRow, 0);
    EXPECT_EQ(newTable->edited.tables[1].originCol, 4);
    EXPECT_EQ(std::get<ReportSelection::Tables>(newTable->selection->value).tableIds,
              std::vector<QUuid>{newTable->edited.tables[1].id()});
}

TEST_F(PasteFixture, WhatCannotGoWhereTheSelectionPointsIsRefused) {
    // Built by hand: one cell at offset 0, bound to Shot and with no second value.
    ReportSlicePayload cell;
    cell.kind = ReportSlicePayload::Kind::cell;
    cell.cells = std::map<qint64, ReportSlicePayload::SliceCell>{{0, {{tagButton("Shot")}, std::nullopt}}};
    const struct {
        const char* what;
        ReportSlicePayload payload;
        std::optional<ReportSelection> selection;
    } cases[] = {
        {"a row on a column header", row(), ReportSelection::header(id, ReportAxis::column, 0)},
        {"a column on a row header", column(), ReportSelection::header(id, ReportAxis::row, 0)},
        {"a row with no selection", row(), std::nullopt},
        {"a row with an empty table list", row(), ReportSelection::tables({})},
        {"a cell with no cell selected", cell, ReportSelection::header(id, ReportAxis::row, 0)},
        {"a row the table holds already", *t.slicePayload(id, ReportAxis::row, 0),
         ReportSelection::cell(id, 0, 0)},
    };
    // No growth target is passed, so the payload and selection alone decide. The last case copies
    // T's own row A back into T, where its key is already taken.
    for (const auto& c : cases) {
        EXPECT_FALSE(ReportPastePlan::plan(c.payload, c.selection, t, std::nullopt)) << c.what;
    }
}

// The expected row comes from the report before the paste, as the next origin moves once a table
// is added.
TEST_F(PasteFixture, TablesGoBelowEverythingUnlessAFreeCellIsSelected) {
    const ReportSlicePayload tables = *t.tablesPayload({id});
    const std::optional<ReportPastePlan::Outcome> first =
        ReportPastePlan::plan(tables, std::nullopt, t, std::nullopt);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->edited.tables.size(), 2u);
    EXPECT_EQ(first->edited.tables[1].originRow, t.nextTableOrigin().row);
    EXPECT_EQ(std::get<ReportSelection::Tables>(first->selection->value).tableIds,
              std::vector<QUuid>{first->edited.tables[1].id()});
    // Pasting it again into the result adds a third table, which is the one selected.
    const std::optional<ReportPastePlan::Outcome> second =
        ReportPastePlan::plan(tables, first->selection, first->edited, std::nullopt);
    ASSERT_TRUE(second);
    ASSERT_EQ(second->edited.tables.size(), 3u);
    EXPECT_EQ(std::get<ReportSelection::Tables>(second->selection->value).tableIds,
              std::vector<QUuid>{second->edited.tables[2].id()});

    // Starts again from the untouched report, so the pasted table is the second one.
    const std::optional<ReportPastePlan::Outcome> atCell =
        ReportPastePlan::plan(tables, ReportSelection::freeCell(0, 8), t, std::nullopt);
    ASSERT_TRUE(atCell);
    EXPECT_EQ(atCell->edited.tables[1].originCol, 8);
}
