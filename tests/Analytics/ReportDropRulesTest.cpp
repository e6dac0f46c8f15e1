/*
 * Checks what a drag would do when released on a given sheet slot. The drag is a pill, a header
 * taken from a table, or a whole table; the slot's role comes from the grid layout, and the drop
 * rules turn both into one drop, or none. A single table of cases runs through every pairing
 * against the same two-table template. The small helpers build the expected drops, filling in just
 * the fields that the kind of drop needs.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportDropRules.h"

#include <gtest/gtest.h>

using namespace ReportTest;
using Kind = ReportDropKind::Kind;

namespace {

// Fields that are not set here or by the helpers below keep their defaults, so an expected drop
// also says what must stay unset.
ReportDropKind drop(Kind kind, const QUuid& table = {}) {
    ReportDropKind made;
    made.kind = kind;
    made.tableId = table;
    return made;
}
// The index is a position in the table's own header list, and one equal to the list's length means
// append. The source is given for headers that are moved or copied.
ReportDropKind onAxis(Kind kind, const QUuid& table, ReportAxis axis, qint64 index,
                      std::optional<ReportHeaderAddress> source = std::nullopt) {
    ReportDropKind made = drop(kind, table);
    made.axis = axis;
    made.index = index;
    if (source) {
        made.source = *source;
    }
    return made;
}
// Row and column count the table's value cells, not sheet slots: for T, sheet slot (1, 1) is cell
// (0, 0), because row 0 and column 0 hold the headers.
ReportDropKind atCell(Kind kind, const QUuid& table, qint64 row, qint64 column) {
    ReportDropKind made = drop(kind, table);
    made.row = row;
    made.column = column;
    return made;
}
// These are sheet positions, used where a table gets a new origin.
ReportDropKind atSheet(Kind kind, const QUuid& table, qint64 row, qint64 col) {
    ReportDropKind made = drop(kind, table);
    made.sheetRow = row;
    made.sheetCol = col;
    return made;
}

// A pill comes from no table, so its source axis, index and table stay empty, as does the id of a
// dragged table.
ReportDimensionDragPayload pill(const ReportDimension& dimension) {
    return {dimension, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

// T at (0, 0): rows Home and Total, columns Goal and Miss. U at (0, 5): row Away, column Total.
TEST(ReportDropRules, EachPayloadAndSlotResolvesToOneDropOrNone) {
    const ReportTemplate t =
        report({table("T", {tagButton("Home"), placedTotal()}, {tagButton("Goal"), tagButton("Miss")}),
                table("U", {tagButton("Away")}, {placedTotal()}, 0, 5)});
    const QUuid tId = t.tables[0].id();
    const QUuid uId = t.tables[1].id();
    const ReportDimensionDragPayload shot = pill(tagButton("Shot"));
    const ReportDimensionDragPayload miss{tagButton("Miss"), ReportAxis::column, 1, tId, std::nullopt};
    // Without a table id the drop is still expected to name T as the header's source.
    const ReportDimensionDragPayload missWithoutTable{tagButton("Miss"), ReportAxis::column, 1, std::nullopt,
                                                      std::nullopt};
    const ReportDimensionDragPayload tableT{ReportDimension::custom("T"), std::nullopt, std::nullopt,
                                            std::nullopt, tId};
    const ReportDimensionDragPayload tableU{ReportDimension::custom("U"), std::nullopt, std::nullopt,
                                            std::nullopt, uId};
    const ReportHeaderAddress missAddress{tId, ReportAxis::column, 1};

    // The case using this passes copying as true, but the expected drop leaves the flag unset:
    // copying makes no difference to a pill. For a header pulled out to free space it does, hence
    // the two versions of extract.
    ReportDropKind newShotTable = atSheet(Kind::newTable, {}, 5, 5);
    newShotTable.dimension = tagButton("Shot");
    ReportDropKind extract = atSheet(Kind::extractToNewTable, {}, 5, 5);
    extract.source = missAddress;
    ReportDropKind extractCopy = extract;
    extractCopy.copying = true;

    // The trailing half raises the insert index by one. Over U's only column header, the leading
    // half gives index 0 and the trailing half 1. Miss, at index 1, dropped on its own trailing
    // half gives 2, which would leave it in place, so there is no drop.
    const struct {
        const char* what;
        ReportDimensionDragPayload payload;
        qint64 row;
        qint64 col;
        bool trailingHalf;
        bool copying;
        std::optional<ReportDropKind> expected;
    } cases[] = {
        {"pill on the empty column slot appends", shot, 0, 3, false, false,
         onAxis(Kind::addHeader, tId, ReportAxis::column, 2)},
        {"pill on a column header", shot, 0, 1, false, false,
         onAxis(Kind::replaceHeader, tId, ReportAxis::column, 0)},
        {"pill already in the table", pill(tagButton("Goal")), 0, 2, false, false, std::nullopt},
        {"pill on the empty row slot", pill(labelButton("Wide")), 3, 0, false, false,
         onAxis(Kind::addHeader, tId, ReportAxis::row, 2)},
        {"pill on a value cell binds", shot, 1, 1, false, false, atCell(Kind::bindCell, tId, 0, 0)},
        {"pill on a total row replaces the total", shot, 2, 1, false, false,
         onAxis(Kind::replaceHeader, tId, ReportAxis::row, 1)},
        {"custom pill never binds", pill(ReportDimension::custom("X")), 1, 1, false, false, std::nullopt},
        {"pill beside a row", shot, 1, 3, false, false, atCell(Kind::bindNewColumn, tId, 0, 0)},
        {"pill below a column", shot, 3, 1, false, false, atCell(Kind::bindNewRow, tId, 0, 0)},
        {"pill on free space", shot, 5, 5, false, true, newShotTable},
        {"total pill on free space", pill(placedTotal()), 5, 5, false, false, std::nullopt},
        {"pill too close to a table", shot, 3, 3, false, false, std::nullopt},
        {"pill on a corner", shot, 0, 0, false, false, std::nullopt},
        {"header onto the leading half", miss, 0, 1, false, false,
         onAxis(Kind::moveHeader, tId, ReportAxis::column, 0, missAddress)},
        {"header onto its own place", miss, 0, 2, true, false, std::nullopt},
        {"header into another table", miss, 0, 6, false, false,
         onAxis(Kind::moveHeader, uId, ReportAxis::column, 0, missAddress)},
        {"header copied there", miss, 0, 6, true, true,
         onAxis(Kind::copyHeader, uId, ReportAxis::column, 1, missAddress)},
        {"header without its table", missWithoutTable, 0, 1, false, false,
         onAxis(Kind::moveHeader, tId, ReportAxis::column, 0, missAddress)},
        {"header onto a value cell", miss, 1, 1, false, false, std::nullopt},
        {"header onto free space", miss, 5, 5, false, false, extract},
        {"header copied onto free space", miss, 5, 5, false, true, extractCopy},
        {"table over its own value cell", tableT, 1, 1, false, false, atSheet(Kind::moveTable, tId, 1, 1)},
        {"table copied to free space", tableT, 5, 5, false, true, atSheet(Kind::copyTable, tId, 5, 5)},
        {"table onto another table", tableU, 1, 1, false, false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The role must be worked out for the same slot and template that go to the drop rules. A
        // free role alone is not enough: slot (3, 3) is free, but a table there would touch T's
        // corner at (2, 2).
        const ReportGridRole role = ReportGridLayout::role(c.row, c.col, t);
        EXPECT_EQ(ReportDropRules::destination(c.payload, role, c.row, c.col, c.trailingHalf, c.copying, t),
                  c.expected)
            << c.what;
    }
}
