#pragma once

#include "Analytics/ReportValueType.h"

#include <QUuid>

#include <vector>

// One computed value cell of a report table: the number of its tags or their summed duration in
// seconds, and the tags behind it in chronological order. Made by the aggregation engine.
struct ReportCell {
    double value = 0;
    std::vector<QUuid> tagIds;
    ReportValueType valueType = ReportValueType::count;

    // Value 0, no tags, a count: what the screens show where a grid has no cell.
    static const ReportCell& empty();

    friend bool operator==(const ReportCell&, const ReportCell&) = default;
};
