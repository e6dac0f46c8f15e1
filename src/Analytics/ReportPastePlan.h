#pragma once

#include "Analytics/ReportSelection.h"
#include "Analytics/ReportSlicePayload.h"
#include "Analytics/ReportTemplate.h"

#include <optional>
#include <utility>

// Where a pasted slice goes, decided from the slice's kind and the builder grid's selection.
namespace ReportPastePlan {

// The template after the paste and what to select afterwards.
struct Outcome {
    ReportTemplate edited;
    std::optional<ReportSelection> selection;
};

// The empty header slot a selected free cell sits in: that table and axis (the grid's answer).
using GrowthTarget = std::optional<std::pair<QUuid, ReportAxis>>;

// Rows and columns go after the selected cell or header (or at the end of a selected table, or of
// the table whose empty header slot is selected), else into a new table at a selected free cell;
// tables go to a selected free cell or else below everything; a cell goes only onto a selected cell.
// Nothing when the slice cannot go there (the caller beeps).
std::optional<Outcome> plan(const ReportSlicePayload& payload,
                            const std::optional<ReportSelection>& selection,
                            const ReportTemplate& reportTemplate, const GrowthTarget& growthTarget);

} // namespace ReportPastePlan
