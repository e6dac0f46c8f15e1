#pragma once

#include "Analytics/ReportDimension.h"
#include "Analytics/ReportTable.h"

#include <QByteArray>
#include <QJsonObject>

#include <map>
#include <optional>
#include <vector>

// A copied piece of a report: a row or column header with the explicit content of the cells along
// it, one value cell, or whole tables. It carries definitions, never computed values.
struct ReportSlicePayload {
    enum class Kind { row, column, table, cell };

    // The binding dimensions and the override value type of one cell.
    struct SliceCell {
        std::vector<ReportDimension> dimensions;
        std::optional<ReportValueType> valueType;

        friend bool operator==(const SliceCell&, const SliceCell&) = default;
    };

    Kind kind = Kind::cell;
    std::optional<ReportDimension> dimension;
    // Keyed by the position on the other axis (a cell slice uses 0 alone); kept in key order, which is
    // also the order in which a paste applies the entries.
    std::optional<std::map<qint64, SliceCell>> cells;
    std::optional<std::vector<ReportDimension>> counterpartDimensions;
    std::optional<ReportTable> table;
    std::optional<std::vector<ReportTable>> tables;

    static QString kindText(Kind kind);
    static std::optional<Kind> kindFromText(const QString& text);

    // `tables`, else `table` alone, else nothing.
    std::vector<ReportTable> allTables() const;

    // Compact JSON; absent fields leave their keys out. Throws JsonEncodeError.
    QByteArray encode() const;
    // Reads a record that may come from another process: at most ReportLimits::kMaxPayloadBytes,
    // canonical UUIDs, cell keys and table origins within 0…ReportLimits::kMaxSheetIndex, lists within
    // their limits. Throws JsonDecodeError.
    static ReportSlicePayload decode(const QByteArray& bytes);

    friend bool operator==(const ReportSlicePayload&, const ReportSlicePayload&) = default;
};
