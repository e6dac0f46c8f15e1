#pragma once

#include "Analytics/ReportAxis.h"
#include "Analytics/ReportDimension.h"

#include <QByteArray>
#include <QUuid>

#include <optional>

// What a drag inside the report screen carries: a palette pill (the dimension alone), a header (with
// its axis, index and table) or a whole table (`movingTableId`, with a custom dimension named after
// the table).
struct ReportDimensionDragPayload {
    ReportDimension dimension;
    std::optional<ReportAxis> sourceAxis;
    std::optional<qint64> sourceIndex;
    std::optional<QUuid> sourceTableId;
    std::optional<QUuid> movingTableId;

    // Compact JSON; absent fields leave their keys out. Throws JsonEncodeError.
    QByteArray encode() const;
    // Reads a record that may come from another process: at most ReportLimits::kMaxPayloadBytes,
    // canonical UUIDs, an index within 0…ReportLimits::kMaxSheetIndex. Throws JsonDecodeError.
    static ReportDimensionDragPayload decode(const QByteArray& bytes);

    friend bool operator==(const ReportDimensionDragPayload&, const ReportDimensionDragPayload&) = default;
};
