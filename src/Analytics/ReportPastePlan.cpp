/*
 * Turns a slice and the current selection into an edited copy of the template and the selection to
 * show next. plan() branches on the slice's kind: rows and columns pass through lineSlice(), which
 * picks a table and a position or a free sheet cell, while tables and cells are settled in plan()
 * itself. The template passed in is not changed; its pasting methods return an edited copy or
 * nothing, and a refusal travels up as an empty result.
 */
#include "Analytics/ReportPastePlan.h"

#include <algorithm>
#include <limits>

namespace ReportPastePlan {
namespace {

// Larger than the size of any list, so a position clamped to the list lands at its end.
constexpr qint64 kAppend = std::numeric_limits<qint64>::max();

// An unknown table counts as 0 lines, so a position clamped against it becomes 0.
qint64 countOn(const ReportTemplate& t, const QUuid& tableId, ReportAxis axis) {
    const ReportTable* table = t.table(tableId);
    return table ? qint64(table->dimensions(axis).size()) : 0;
}

// Where `pastingSlice` puts a line asked for at `at`: clamped to the end of the list.
qint64 insertedIndex(const ReportTemplate& t, qint64 at, const QUuid& tableId, ReportAxis axis) {
    return std::min(std::max(at, qint64(0)), countOn(t, tableId, axis));
}

// The landing index is worked out from the template as it was before the paste: appending to a
// table with 3 rows gives index 3, the new last row once a line is added. The paste receives the
// unclamped position.
std::optional<Outcome> intoTable(const ReportSlicePayload& payload, const ReportTemplate& t,
                                 const QUuid& tableId, ReportAxis axis, qint64 at) {
    const qint64 landing = at == kAppend ? countOn(t, tableId, axis) : insertedIndex(t, at, tableId, axis);
    std::optional<ReportTemplate> edited = t.pastingSlice(payload, tableId, at);
    if (!edited) {
        return std::nullopt;
    }
    return Outcome{std::move(*edited), ReportSelection::header(tableId, axis, landing)};
}

std::optional<Outcome> asNewTables(const ReportSlicePayload& payload, const ReportTemplate& t, qint64 row,
                                   qint64 col) {
    std::optional<ReportTemplate> edited = t.pastingSliceAsNewTable(payload, row, col);
    if (!edited) {
        return std::nullopt;
    }
    // A row or column slice counts as one new table. A table slice counts its list first and its
    // single table only when the list is absent.
    size_t pasted = 1;
    if (payload.kind == ReportSlicePayload::Kind::table) {
        pasted = payload.tables ? payload.tables->size() : (payload.table ? 1 : 0);
    }
    std::vector<QUuid> ids;
    const size_t count = edited->tables.size();
    // The new tables are taken to be the last ones in the list: with 5 tables after pasting 2,
    // indexes 3 and 4 are selected. The std::min keeps the unsigned subtraction from wrapping
    // below zero. The ids have to be collected before the edited template is moved into the
    // outcome.
    for (size_t i = count - std::min(pasted, count); i < count; ++i) {
        ids.push_back(edited->tables[i].id());
    }
    return Outcome{std::move(*edited), ReportSelection::tables(std::move(ids))};
}

std::optional<Outcome> lineSlice(const ReportSlicePayload& payload, ReportAxis axis,
                                 const std::optional<ReportSelection>& selection, const ReportTemplate& t,
                                 const GrowthTarget& growthTarget) {
    if (!selection) {
        return std::nullopt;
    }
    switch (selection->kind()) {
    case ReportSelection::Kind::cell: {
        const auto& cell = std::get<ReportSelection::Cell>(selection->value);
        // A cell has a place on both axes, so either kind of line fits. With the cell at row 2,
        // column 0 selected, a row goes in at 3 and a column at 1.
        return intoTable(payload, t, cell.tableId, axis,
                         (axis == ReportAxis::row ? cell.row : cell.column) + 1);
    }
    case ReportSelection::Kind::header: {
        const auto& header = std::get<ReportSelection::Header>(selection->value);
        // A selected row header gives no position among the columns, nor a column header among the
        // rows.
        if (header.axis != axis) {
            return std::nullopt;
        }
        return intoTable(payload, t, header.tableId, axis, header.index + 1);
    }
    case ReportSelection::Kind::tables: {
        const auto& tables = std::get<ReportSelection::Tables>(selection->value);
        if (tables.tableIds.empty()) {
            return std::nullopt;
        }
        // With several tables selected, just the first in the selection's list receives the line.
        return intoTable(payload, t, tables.tableIds.front(), axis, kAppend);
    }
    case ReportSelection::Kind::freeCell: {
        const auto& free = std::get<ReportSelection::FreeCell>(selection->value);
        // The growth target counts only when its axis matches the slice; a column pasted on an
        // empty row slot becomes a new table at that cell.
        if (growthTarget && growthTarget->second == axis) {
            return intoTable(payload, t, growthTarget->first, axis, kAppend);
        }
        return asNewTables(payload, t, free.sheetRow, free.sheetCol);
    }
    }
    return std::nullopt;
}

} // namespace

std::optional<Outcome> plan(const ReportSlicePayload& payload,
                            const std::optional<ReportSelection>& selection, const ReportTemplate& t,
                            const GrowthTarget& growthTarget) {
    switch (payload.kind) {
    case ReportSlicePayload::Kind::row:
        return lineSlice(payload, ReportAxis::row, selection, t, growthTarget);
    case ReportSlicePayload::Kind::column:
        return lineSlice(payload, ReportAxis::column, selection, t, growthTarget);
    case ReportSlicePayload::Kind::table:
        // Any selection other than a free cell, or none, still lets the tables be pasted, at the
        // origin the template proposes.
        if (selection && selection->kind() == ReportSelection::Kind::freeCell) {
            const auto& free = std::get<ReportSelection::FreeCell>(selection->value);
            return asNewTables(payload, t, free.sheetRow, free.sheetCol);
        } else {
            const SheetPoint origin = t.nextTableOrigin();
            return asNewTables(payload, t, origin.row, origin.col);
        }
    case ReportSlicePayload::Kind::cell:
        if (selection && selection->kind() == ReportSelection::Kind::cell) {
            const auto& cell = std::get<ReportSelection::Cell>(selection->value);
            std::optional<ReportTemplate> edited =
                t.pastingCell(payload, cell.tableId, cell.row, cell.column);
            if (!edited) {
                return std::nullopt;
            }
            // The paste addresses the selected cell itself, with no step to the next line, so the
            // same selection is handed back.
            return Outcome{std::move(*edited), selection};
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace ReportPastePlan
