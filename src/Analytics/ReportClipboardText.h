#pragma once

#include "Analytics/ReportAggregationEngine.h"
#include "Analytics/ReportSelection.h"

#include <QString>

// The tab-separated text a report copy puts beside its slice, for spreadsheets and text editors.
namespace ReportClipboardText {

// One field made safe for a spreadsheet: tabs and line breaks become spaces, and a field starting
// with "=", "+", "-" or "@" gets a leading apostrophe so that it is never read as a formula.
QString field(const QString& text);

// The shown values of a selection: a cell alone; a row header's name and its values on one line; a
// column header's name and its values one per line; each table as a block (its name and column names,
// then each row's name and values), blocks separated by one empty line. Positions outside the grids
// give empty fields; a free cell, or a header or table the template lacks, gives empty text.
QString tsv(const ReportSelection& selection, const ReportTemplate& reportTemplate,
            const QHash<QUuid, ReportGrid>& grids);

} // namespace ReportClipboardText
