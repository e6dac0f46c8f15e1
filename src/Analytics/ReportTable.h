#pragma once

#include "Analytics/ReportAxis.h"
#include "Analytics/ReportCellBinding.h"
#include "Analytics/ReportCellValueOverride.h"
#include "Analytics/ReportDimension.h"
#include "Analytics/SheetRect.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// One pivot table on the report sheet: row dimensions crossed with column dimensions, with cell
// bindings and value-type overrides. Its frame covers a header row and a header column from its
// origin: the corner at (originRow, originCol), value cell (i, j) at (originRow + 1 + i,
// originCol + 1 + j). The operations that change a table in place serve the template's pure edits.
class ReportTable {
public:
    ReportTable(const QUuid& id, QString name, qint64 originRow = 0, qint64 originCol = 0);
    // A table with a new random id.
    static ReportTable make(QString name, qint64 originRow = 0, qint64 originCol = 0);

    // Fixed when the table is made; a copy with a new identity is a new value.
    const QUuid& id() const { return m_id; }

    QString name;
    qint64 originRow = 0;
    qint64 originCol = 0;
    std::vector<ReportDimension> rows;
    std::vector<ReportDimension> columns;
    std::vector<ReportCellBinding> cellBindings;
    std::vector<ReportCellValueOverride> cellValueOverrides;

    std::vector<ReportDimension>& dimensions(ReportAxis axis) {
        return axis == ReportAxis::row ? rows : columns;
    }
    const std::vector<ReportDimension>& dimensions(ReportAxis axis) const {
        return axis == ReportAxis::row ? rows : columns;
    }
    // (originRow, originCol, rows + 1, columns + 1).
    SheetRect frame() const;
    qint64 lastRow() const { return originRow + qint64(rows.size()); }
    qint64 lastColumn() const { return originCol + qint64(columns.size()); }

    // The first binding that names the cell of these two identity keys, in either order; null when
    // there is none. The pointer lives until the table changes.
    const ReportCellBinding* binding(const QString& between, const QString& andKey) const;
    // The first value-type override of that cell, the same way.
    const ReportCellValueOverride* valueOverride(const QString& between, const QString& andKey) const;

    // Whether the table may take the dimension on that axis: at most one total per axis, and any
    // other dimension at most once across both axes (by identity key).
    bool canAdmit(const ReportDimension& dimension, ReportAxis axis) const;
    // Whether the dimension may be bound into a cell with these headers: never under a total header,
    // and never a custom dimension.
    static bool canBind(const ReportDimension& dimension, const ReportDimension& rowDim,
                        const ReportDimension& colDim);

    // Adds the dimension to the cell's binding (making one when needed); false when a dimension of
    // its identity key is bound there already.
    bool addBindingDimension(const ReportDimension& dimension, const QString& rowKey, const QString& colKey);
    // Takes one dimension (every one of its identity key), or with none the whole binding, off the
    // cell; a binding left empty goes.
    void removeBindingDimension(const std::optional<ReportDimension>& dimension, const QString& rowKey,
                                const QString& colKey);
    // Sets, changes or (with none) removes the cell's override; stored keys keep their order.
    void setCellValueType(std::optional<ReportValueType> valueType, const QString& rowKey,
                          const QString& colKey);
    // Re-keys every binding and override from one key to another.
    void migrateKeys(const QString& from, const QString& to);
    // Drops every binding and override that names the key.
    void pruneBindings(const QString& removedKey);
    // Gives a non-empty name to the cell's unnamed custom header, the row header first.
    void donateName(const QString& name, qint64 row, qint64 column);

    // A copy with a new id, new ids for its total and custom dimensions, and its bindings and overrides
    // re-keyed to them.
    ReportTable regeneratingIdentities() const;

    // Throws JsonEncodeError (a colour that is not finite).
    QJsonObject toJson() const;
    // All eight keys are required; origins must lie in 0…ReportLimits::kMaxSheetIndex and the lists
    // within their limits. Throws JsonDecodeError.
    static ReportTable fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const ReportTable& a, const ReportTable& b);

private:
    QUuid m_id;
};
