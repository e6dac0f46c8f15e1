#pragma once

#include "Analytics/ReportAggregationEngine.h"
#include "Analytics/ReportAxis.h"

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// How one rendered table is sorted: the axis whose order changes (rows when the user sorted by a
// column header), the original index and identity key of the header whose values decide, and the
// direction.
struct ReportTableSort {
    ReportAxis reorderedAxis;
    qint64 byIndex = 0;
    bool ascending = true;
    QString byIdentityKey;

    friend bool operator==(const ReportTableSort&, const ReportTableSort&) = default;
};

// The sorts of the rendered tables and the orders derived from them. A sort belongs to the view, is
// never saved and is dropped as soon as its header is removed, moved or replaced. Visual positions
// are what the screen shows; every index exchanged with the rest of the program is original.
class ReportTableSorts {
public:
    // Replaces the table's sort.
    void setSort(const QUuid& tableId, const ReportTableSort& sort);
    void clearSort(const QUuid& tableId);
    std::optional<ReportTableSort> sort(const QUuid& tableId) const;
    bool isEmpty() const { return m_sorts.isEmpty(); }

    // Keeps a sort only while its table exists and the header at its index still has its identity key.
    void prune(const ReportTemplate& reportTemplate);
    // Rebuilds the orders of the sorted tables; totals stay where they are, missing cells count as 0.
    void computePermutations(const ReportTemplate& reportTemplate, const QHash<QUuid, ReportGrid>& grids);

    qint64 originalRow(qint64 visual, const QUuid& tableId) const;
    qint64 originalColumn(qint64 visual, const QUuid& tableId) const;
    qint64 visualRow(qint64 original, const QUuid& tableId) const;
    qint64 visualColumn(qint64 original, const QUuid& tableId) const;

private:
    struct Order {
        std::vector<qint64> rows;
        std::vector<qint64> columns;
        std::vector<qint64> rowPositions;
        std::vector<qint64> columnPositions;
    };
    static qint64 lookUp(const std::vector<qint64>& list, qint64 index);

    QHash<QUuid, ReportTableSort> m_sorts;
    QHash<QUuid, Order> m_orders;
};
