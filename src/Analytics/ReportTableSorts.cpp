#include "Analytics/ReportTableSorts.h"

#include "Analytics/ReportSortPermutation.h"

#include <numeric>

namespace {

std::vector<qint64> identity(size_t count) {
    std::vector<qint64> list(count);
    std::iota(list.begin(), list.end(), qint64(0));
    return list;
}

// Position p of `order` holds original index order[p]; the inverse answers where an index is shown.
std::vector<qint64> inverse(const std::vector<qint64>& order) {
    std::vector<qint64> positions(order.size(), -1);
    for (size_t p = order.size(); p-- > 0;) {
        const qint64 original = order[p];
        if (original >= 0 && size_t(original) < positions.size()) {
            positions[size_t(original)] = qint64(p);
        }
    }
    return positions;
}

double cellValue(const ReportGrid& grid, qint64 row, qint64 column) {
    if (row < 0 || column < 0 || size_t(row) >= grid.size() || size_t(column) >= grid[size_t(row)].size()) {
        return ReportCell::empty().value;
    }
    return grid[size_t(row)][size_t(column)].value;
}

} // namespace

void ReportTableSorts::setSort(const QUuid& tableId, const ReportTableSort& sort) {
    m_sorts.insert(tableId, sort);
}

void ReportTableSorts::clearSort(const QUuid& tableId) {
    m_sorts.remove(tableId);
    m_orders.remove(tableId);
}

std::optional<ReportTableSort> ReportTableSorts::sort(const QUuid& tableId) const {
    const auto found = m_sorts.constFind(tableId);
    if (found == m_sorts.cend()) {
        return std::nullopt;
    }
    return found.value();
}

void ReportTableSorts::prune(const ReportTemplate& reportTemplate) {
    for (auto it = m_sorts.begin(); it != m_sorts.end();) {
        const ReportTable* table = reportTemplate.table(it.key());
        bool keep = false;
        if (table) {
            const std::vector<ReportDimension>& headers = table->dimensions(it->reorderedAxis.other());
            keep = it->byIndex >= 0 && size_t(it->byIndex) < headers.size() &&
                   headers[size_t(it->byIndex)].identityKey() == it->byIdentityKey;
        }
        it = keep ? std::next(it) : m_sorts.erase(it);
    }
}

void ReportTableSorts::computePermutations(const ReportTemplate& reportTemplate,
                                           const QHash<QUuid, ReportGrid>& grids) {
    m_orders.clear();
    for (auto it = m_sorts.cbegin(); it != m_sorts.cend(); ++it) {
        const ReportTable* table = reportTemplate.table(it.key());
        if (!table) {
            continue;
        }
        const ReportGrid grid = grids.value(it.key());
        Order order{identity(table->rows.size()), identity(table->columns.size()), {}, {}};
        const bool byRows = it->reorderedAxis == ReportAxis::row;
        const std::vector<ReportDimension>& reordered = table->dimensions(it->reorderedAxis);
        std::vector<double> values;
        std::vector<bool> pinned;
        for (size_t i = 0; i < reordered.size(); ++i) {
            values.push_back(byRows ? cellValue(grid, qint64(i), it->byIndex)
                                    : cellValue(grid, it->byIndex, qint64(i)));
            pinned.push_back(reordered[i].kind == ReportDimension::Kind::total);
        }
        (byRows ? order.rows : order.columns) =
            ReportSortPermutation::permutation(values, pinned, it->ascending);
        order.rowPositions = inverse(order.rows);
        order.columnPositions = inverse(order.columns);
        m_orders.insert(it.key(), std::move(order));
    }
}

qint64 ReportTableSorts::lookUp(const std::vector<qint64>& list, qint64 index) {
    if (index < 0 || size_t(index) >= list.size() || list[size_t(index)] < 0) {
        return index;
    }
    return list[size_t(index)];
}

qint64 ReportTableSorts::originalRow(qint64 visual, const QUuid& tableId) const {
    const auto found = m_orders.constFind(tableId);
    return found == m_orders.cend() ? visual : lookUp(found->rows, visual);
}

qint64 ReportTableSorts::originalColumn(qint64 visual, const QUuid& tableId) const {
    const auto found = m_orders.constFind(tableId);
    return found == m_orders.cend() ? visual : lookUp(found->columns, visual);
}

qint64 ReportTableSorts::visualRow(qint64 original, const QUuid& tableId) const {
    const auto found = m_orders.constFind(tableId);
    return found == m_orders.cend() ? original : lookUp(found->rowPositions, original);
}

qint64 ReportTableSorts::visualColumn(qint64 original, const QUuid& tableId) const {
    const auto found = m_orders.constFind(tableId);
    return found == m_orders.cend() ? original : lookUp(found->columnPositions, original);
}
