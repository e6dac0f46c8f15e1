// The edits of one value cell: its binding and its value-type override.
#include "Analytics/ReportTemplate.h"

namespace {

// The sizes are cast to qint64 so the comparison stays signed. Callers convert to size_t only
// after this check, because a negative index would turn into a huge one. With 3 rows, 0 to 2 pass
// while -1 and 3 fail.
bool cellInTable(const ReportTable& table, qint64 row, qint64 column) {
    return row >= 0 && row < qint64(table.rows.size()) && column >= 0 &&
           column < qint64(table.columns.size());
}

} // namespace

std::optional<ReportTemplate> ReportTemplate::settingCellValueType(const QUuid& tableId, qint64 row,
                                                                   qint64 column,
                                                                   std::optional<ReportValueType> to) const {
    return modifying(tableId, [&](ReportTable& table) {
        if (!cellInTable(table, row, column)) {
            return false;
        }
        // The override is filed under the identity keys of the two headers, not under their
        // positions, so it does not depend on where the headers stand in their lists.
        table.setCellValueType(to, table.rows[size_t(row)].identityKey(),
                               table.columns[size_t(column)].identityKey());
        return true;
    });
}

std::optional<ReportTemplate> ReportTemplate::addingCellBinding(const QUuid& tableId, qint64 row,
                                                                qint64 column,
                                                                const ReportDimension& dimension) const {
    return modifying(tableId, [&](ReportTable& table) {
        if (!cellInTable(table, row, column)) {
            return false;
        }
        const ReportDimension& rowDim = table.rows[size_t(row)];
        const ReportDimension& colDim = table.columns[size_t(column)];
        // The order matters: when canBind() says no, the || skips addBindingDimension() and the
        // table is not touched. A refusal by either one makes modifying() return std::nullopt.
        if (!ReportTable::canBind(dimension, rowDim, colDim) ||
            !table.addBindingDimension(dimension, rowDim.identityKey(), colDim.identityKey())) {
            return false;
        }
        // A total never passes its name on to the headers; other kinds offer theirs through
        // donateName() once the binding is in place.
        if (dimension.kind != ReportDimension::Kind::total) {
            table.donateName(dimension.name, row, column);
        }
        return true;
    });
}

std::optional<ReportTemplate>
ReportTemplate::removingCellBinding(const QUuid& tableId, qint64 row, qint64 column,
                                    const std::optional<ReportDimension>& dimension) const {
    return modifying(tableId, [&](ReportTable& table) {
        if (!cellInTable(table, row, column)) {
            return false;
        }
        const QString rowKey = table.rows[size_t(row)].identityKey();
        const QString colKey = table.columns[size_t(column)].identityKey();
        // A cell without a binding has nothing to remove, so the caller gets std::nullopt instead
        // of an unchanged copy.
        if (!table.binding(rowKey, colKey)) {
            return false;
        }
        table.removeBindingDimension(dimension, rowKey, colKey);
        return true;
    });
}
