#pragma once

#include "Analytics/ReportDimensionDragPayload.h"
#include "Analytics/ReportGridLayout.h"
#include "Analytics/ReportTemplate.h"

#include <optional>

// What a drop on the builder grid would do. Each kind fires one of the grid's callbacks.
struct ReportDropKind {
    enum class Kind {
        addHeader,         // tableId, axis, index (the current count)
        replaceHeader,     // tableId, axis, index
        moveHeader,        // tableId, axis, index (an insertion index); source
        copyHeader,        // the same
        bindCell,          // tableId, row, column
        bindNewColumn,     // tableId, row
        bindNewRow,        // tableId, column
        moveTable,         // tableId, sheetRow, sheetCol
        copyTable,         // the same
        extractToNewTable, // source, sheetRow, sheetCol, copying
        newTable,          // dimension, sheetRow, sheetCol
    };

    Kind kind = Kind::newTable;
    QUuid tableId;
    ReportAxis axis;
    qint64 index = 0;
    qint64 row = 0;
    qint64 column = 0;
    qint64 sheetRow = 0;
    qint64 sheetCol = 0;
    ReportHeaderAddress source;
    bool copying = false;
    ReportDimension dimension;

    friend bool operator==(const ReportDropKind& a, const ReportDropKind& b);
};

// The builder grid's drop rules. Every candidate is tried with the model's own edit on the rendered
// template and offered only when the edit succeeds, so the grid refuses whatever the model refuses.
namespace ReportDropRules {

enum class PayloadClass { table, header, pill };

// A table drag carries movingTableId; a header drag a source axis and index; anything else is a pill.
PayloadClass classify(const ReportDimensionDragPayload& payload);
// A pill of a tag button, label button or total (never a custom one) may be bound into a cell.
bool isBindablePill(const ReportDimensionDragPayload& payload);
// The table a header drag comes from: its own, else the template's first table, else `fallback`.
std::optional<QUuid> sourceTable(const ReportDimensionDragPayload& payload,
                                 const ReportTemplate& reportTemplate, const std::optional<QUuid>& fallback);

// The drop at a slot of role `role` and sheet position (sheetRow, sheetCol). `trailingHalf` tells
// whether the point lies in the right half of a column header or the lower half of a row header
// (the exact middle counts as the first half); `copying` whether Alt or Shift is held.
std::optional<ReportDropKind> destination(const ReportDimensionDragPayload& payload,
                                          const ReportGridRole& role, qint64 sheetRow, qint64 sheetCol,
                                          bool trailingHalf, bool copying,
                                          const ReportTemplate& reportTemplate);

} // namespace ReportDropRules
