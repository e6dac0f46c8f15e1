#pragma once

#include "Analytics/ReportTemplate.h"

#include <QSizeF>
#include <QUuid>

// The size of the builder grid's sheet, in slots.
struct ReportSlotCounts {
    qint64 rows = 0;
    qint64 columns = 0;

    friend bool operator==(const ReportSlotCounts&, const ReportSlotCounts&) = default;
};

// What one slot of the builder grid is: part of a table (its corner, a header, a value cell), an
// empty header slot or padding cell beside a table where the table grows, or free space.
struct ReportGridRole {
    enum class Kind { corner, columnHeader, rowHeader, value, rowPadding, columnPadding, free };

    Kind kind = Kind::free;
    QUuid tableId;
    // The header's slot index (columnHeader, rowHeader), the row (value, rowPadding) or the column
    // (columnPadding).
    qint64 index = 0;
    // The column of a value cell.
    qint64 column = 0;
    // A header slot that shows one of the table's dimensions (false for the empty slot after them).
    bool occupied = false;

    static ReportGridRole corner(const QUuid& tableId) { return {Kind::corner, tableId, 0, 0, false}; }
    static ReportGridRole header(ReportAxis axis, const QUuid& tableId, qint64 slotIndex, bool occupied) {
        return {axis == ReportAxis::row ? Kind::rowHeader : Kind::columnHeader, tableId, slotIndex, 0,
                occupied};
    }
    static ReportGridRole value(const QUuid& tableId, qint64 row, qint64 column) {
        return {Kind::value, tableId, row, column, false};
    }
    static ReportGridRole rowPadding(const QUuid& tableId, qint64 row) {
        return {Kind::rowPadding, tableId, row, 0, false};
    }
    static ReportGridRole columnPadding(const QUuid& tableId, qint64 column) {
        return {Kind::columnPadding, tableId, column, 0, false};
    }
    static ReportGridRole free() { return {}; }

    bool isHeader() const { return kind == Kind::columnHeader || kind == Kind::rowHeader; }
    ReportAxis headerAxis() const { return kind == Kind::rowHeader ? ReportAxis::row : ReportAxis::column; }

    friend bool operator==(const ReportGridRole&, const ReportGridRole&) = default;
};

// The builder grid's sheet: equal slots of 80 × 28 with 1 between them, the tables at their origins.
namespace ReportGridLayout {

inline constexpr double kSlotWidth = 80;
inline constexpr double kSlotHeight = 28;
inline constexpr double kSpacing = 1;

// The sheet for a visible area: every table with its padding row and column, and at least as many
// slots as fit in the area.
ReportSlotCounts slotCounts(const QSizeF& availableSize, const ReportTemplate* reportTemplate);

// The role of one sheet position. The first table (in template order) whose frame holds it decides;
// outside every frame, the nearest table to the left or (else) above whose frame ends right before it
// makes it a padding cell or the empty header slot, the left one winning where both would.
ReportGridRole role(qint64 sheetRow, qint64 sheetCol, const ReportTemplate& reportTemplate);

} // namespace ReportGridLayout
