/*
 * Maps the builder grid's geometry: how many slots the sheet has, and what each slot means for the
 * tables on it. role computes its answer afresh from the template's tables, first inside their
 * frames and then right beside them, and its indices are what the drop rules hand to the
 * template's edits.
 */
#include "Analytics/ReportGridLayout.h"

#include <algorithm>
#include <cmath>

namespace ReportGridLayout {

ReportSlotCounts slotCounts(const QSizeF& availableSize, const ReportTemplate* reportTemplate) {
    const SheetPoint extent = reportTemplate ? reportTemplate->sheetExtent() : SheetPoint{};
    const auto fitting = [](double length, double slot) {
        // Each slot takes its size plus the spacing, so a width of 810 fits 810 / 81 = 10 columns.
        const double count = std::floor(length / (slot + kSpacing));
        // The cap is applied while the count is still a double, because converting an out-of-range
        // double to an integer is undefined.
        return std::isfinite(count) && count > 0 ? qint64(std::min(count, 1e9)) : qint64(0);
    };
    return {std::max(extent.row + 1, fitting(availableSize.height(), kSlotHeight)),
            std::max(extent.col + 1, fitting(availableSize.width(), kSlotWidth))};
}

ReportGridRole role(qint64 r, qint64 c, const ReportTemplate& reportTemplate) {
    for (const ReportTable& table : reportTemplate.tables) {
        if (r < table.originRow || r > table.lastRow() || c < table.originCol || c > table.lastColumn()) {
            continue;
        }
        if (r == table.originRow && c == table.originCol) {
            return ReportGridRole::corner(table.id());
        }
        if (r == table.originRow) {
            // The corner takes the first slot, hence the - 1: with originCol 3, sheet column 5 is
            // column header 1.
            return ReportGridRole::header(ReportAxis::column, table.id(), c - table.originCol - 1, true);
        }
        if (c == table.originCol) {
            return ReportGridRole::header(ReportAxis::row, table.id(), r - table.originRow - 1, true);
        }
        return ReportGridRole::value(table.id(), r - table.originRow - 1, c - table.originCol - 1);
    }
    const ReportTable* left = nullptr;
    const ReportTable* upper = nullptr;
    for (const ReportTable& table : reportTemplate.tables) {
        // The strict comparison keeps the earlier table when two end at the same column.
        if (r >= table.originRow && r <= table.lastRow() && table.lastColumn() < c &&
            (!left || table.lastColumn() > left->lastColumn())) {
            left = &table;
        }
        if (c >= table.originCol && c <= table.lastColumn() && table.lastRow() < r &&
            (!upper || table.lastRow() > upper->lastRow())) {
            upper = &table;
        }
    }
    // Only the slot directly after the frame counts; with a wider gap the table above is tried.
    if (left && c - left->lastColumn() == 1) {
        if (r == left->originRow) {
            return ReportGridRole::header(ReportAxis::column, left->id(), c - left->originCol - 1, false);
        }
        return ReportGridRole::rowPadding(left->id(), r - left->originRow - 1);
    }
    if (upper && r - upper->lastRow() == 1) {
        if (c == upper->originCol) {
            return ReportGridRole::header(ReportAxis::row, upper->id(), r - upper->originRow - 1, false);
        }
        return ReportGridRole::columnPadding(upper->id(), c - upper->originCol - 1);
    }
    return ReportGridRole::free();
}

} // namespace ReportGridLayout
