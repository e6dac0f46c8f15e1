#pragma once

#include "Analytics/ReportCell.h"
#include "Analytics/ReportTemplate.h"

#include <QHash>
#include <QUuid>

#include <vector>

struct VideoTag;

// A table's computed cells: one row per row dimension, one cell per column dimension.
using ReportGrid = std::vector<std::vector<ReportCell>>;

// Turns tags into the numbers of a report. Pure: every call starts from its arguments alone, keeps
// nothing and touches no shared state, so calls may run on any thread.
class ReportAggregationEngine {
public:
    ReportAggregationEngine() = delete;

    // The grid of every table of the template, by table id (the first of two tables with one id
    // wins). Tags may come in any order; each cell lists its tags by time, then by id. Cells of total
    // rows, total columns and total pills hold sums of the other cells.
    static QHash<QUuid, ReportGrid> aggregateAll(const std::vector<VideoTag>& tags,
                                                 const ReportTemplate& reportTemplate);

    // Whether a tag falls under a cell binding: it must match one of the binding's tag buttons when
    // there are any, and one of its label buttons when there are any; totals and custom dimensions
    // are ignored, so a binding of neither kind takes no tag.
    static bool matches(const ReportCellBinding& binding, const VideoTag& tag);
};
