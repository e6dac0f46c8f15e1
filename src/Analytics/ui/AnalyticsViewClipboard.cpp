// Cut, Copy and Paste of the report screen.
#include "Analytics/ui/AnalyticsView.h"

#include "Analytics/ReportClipboardText.h"
#include "Analytics/ReportPastePlan.h"
#include "Analytics/ReportSlicePasteboard.h"
#include "Analytics/ui/ReportGridView.h"
#include "Analytics/ui/ReportTableView.h"

// Moves report content between the selection and the clipboard. Copy reads the selection of
// whichever grid is shown and changes nothing. Cut and paste work only in grid mode: cut runs copy
// first and commits a removal only when copy succeeded, while paste plans the whole edited report
// before it commits. A false result passes the command to the next handler, so true means the
// command was taken, even when a paste could not be placed.
bool AnalyticsView::handleReportCopy() {
    const std::optional<ReportSelection> selection =
        m_isGridModeActive ? m_gridView->currentSelection() : m_tableView->currentSelection();
    if (!selection || selection->kind() == ReportSelection::Kind::freeCell) {
        return false;
    }
    const ReportTemplate& reportTemplate = editableTemplate();
    std::optional<ReportSlicePayload> payload;
    switch (selection->kind()) {
    case ReportSelection::Kind::cell: {
        const auto& cell = std::get<ReportSelection::Cell>(selection->value);
        payload = reportTemplate.cellPayload(cell.tableId, cell.row, cell.column);
        break;
    }
    case ReportSelection::Kind::header: {
        const auto& header = std::get<ReportSelection::Header>(selection->value);
        payload = reportTemplate.slicePayload(header.tableId, header.axis, header.index);
        break;
    }
    case ReportSelection::Kind::tables:
        payload = reportTemplate.tablesPayload(std::get<ReportSelection::Tables>(selection->value).tableIds);
        break;
    case ReportSelection::Kind::freeCell:
        return false;
    }
    // The text comes from freshly aggregated grids, so the clipboard carries the selection as
    // tab-separated text beside the report slice.
    const QString text = ReportClipboardText::tsv(*selection, reportTemplate, aggregated(reportTemplate));
    // Either form alone is enough to write. Copy declines only when there is neither a slice nor
    // any text.
    if (!payload && text.isEmpty()) {
        return false;
    }
    ReportSlicePasteboard::write(payload, text);
    return true;
}

bool AnalyticsView::handleReportCut() {
    if (!m_isGridModeActive) {
        return false;
    }
    // Held as an own copy from before the clipboard write, so the removal below addresses exactly
    // what was selected when the cut began.
    const std::optional<ReportSelection> selection = m_gridView->currentSelection();
    if (!selection || !handleReportCopy()) {
        return false;
    }
    switch (selection->kind()) {
    case ReportSelection::Kind::cell: {
        const auto cell = std::get<ReportSelection::Cell>(selection->value);
        commit(QStringLiteral("Cut Cell"), [cell](const ReportTemplate& t) {
            // No single pill is named here, the same call that Clear Cell makes; only the undo
            // name differs.
            return t.removingCellBinding(cell.tableId, cell.row, cell.column, std::nullopt);
        });
        return true;
    }
    case ReportSelection::Kind::header: {
        const auto header = std::get<ReportSelection::Header>(selection->value);
        commit(header.axis == ReportAxis::row ? QStringLiteral("Cut Report Row")
                                              : QStringLiteral("Cut Report Column"),
               [header](const ReportTemplate& t) {
                   return t.removingDimension(header.tableId, header.axis, header.index);
               });
        return true;
    }
    case ReportSelection::Kind::tables: {
        const std::vector<QUuid> ids = std::get<ReportSelection::Tables>(selection->value).tableIds;
        // The undo name follows the count: one id gives "Cut Table", two give "Cut Tables". Either
        // way all the ids go in a single edit.
        commit(ids.size() > 1 ? QStringLiteral("Cut Tables") : QStringLiteral("Cut Table"),
               [ids](const ReportTemplate& t) { return t.removingTables(ids); });
        return true;
    }
    case ReportSelection::Kind::freeCell:
        return false;
    }
    return false;
}

bool AnalyticsView::handleReportPaste() {
    if (!m_isGridModeActive) {
        return false;
    }
    const std::optional<ReportSlicePayload> payload = ReportSlicePasteboard::read();
    if (!payload) {
        return false;
    }
    const std::optional<ReportSelection> selection = m_gridView->currentSelection();
    ReportPastePlan::GrowthTarget growth;
    // Only a selected free cell supplies a growth target, looked up from its sheet row and column.
    // For other selections, or none, the plan gets the default value.
    if (selection && selection->kind() == ReportSelection::Kind::freeCell) {
        const auto& free = std::get<ReportSelection::FreeCell>(selection->value);
        growth = m_gridView->growthHeaderTarget(free.sheetRow, free.sheetCol);
    }
    const std::optional<ReportPastePlan::Outcome> outcome =
        ReportPastePlan::plan(*payload, selection, editableTemplate(), growth);
    // The clipboard did hold a slice, so the command counts as handled although it has no place to
    // go. The beep tells the user, and the report stays as it was.
    if (!outcome) {
        m_dialogs->beep();
        return true;
    }
    const ReportTemplate edited = outcome->edited;
    // The plan was already made from the editable template, so the transform ignores its argument
    // and returns the finished result. Capturing by reference requires commit to run the transform
    // before it returns.
    commit(QStringLiteral("Paste"), [&edited](const ReportTemplate&) { return edited; });
    if (outcome->selection) {
        m_gridView->showSelection(*outcome->selection);
    }
    return true;
}
