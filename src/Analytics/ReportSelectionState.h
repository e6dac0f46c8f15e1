#pragma once

#include "Analytics/ReportGridLayout.h"
#include "Analytics/ReportSelection.h"
#include "Analytics/ReportTemplate.h"

#include <optional>
#include <vector>

// The selection of one report view: a value cell, one header line, whole tables, or (builder grid
// only) a free sheet cell. At most one kind is present; storing one kind clears the others, except
// that the rendered tables keep a cell or header when an empty table list is stored. Read in the
// precedence cell, header, tables, free cell. Main thread.
class ReportSelectionState {
public:
    enum class Style { builder, rendered };

    explicit ReportSelectionState(Style style)
        : m_style(style) {}

    const std::optional<ReportSelection::Cell>& cell() const { return m_cell; }
    const std::optional<ReportSelection::Header>& header() const { return m_header; }
    const std::vector<QUuid>& tableIds() const { return m_tableIds; }
    const std::optional<ReportSelection::FreeCell>& freeCell() const { return m_freeCell; }
    bool isEmpty() const { return !m_cell && !m_header && m_tableIds.empty() && !m_freeCell; }

    void selectCell(const std::optional<ReportSelection::Cell>& cell);
    void selectHeader(const std::optional<ReportSelection::Header>& header);
    // Stores the ids in sheet order when a template is given.
    void selectTables(const std::vector<QUuid>& tableIds, const ReportTemplate* rendered);
    void selectFreeCell(const std::optional<ReportSelection::FreeCell>& freeCell);
    // Adds the table, or takes it out when it is selected.
    void toggleTableMembership(const QUuid& tableId, const ReportTemplate* rendered);
    // Selects the header, or clears it when it is the selected one.
    void toggleHeader(const ReportSelection::Header& header);
    void clear();

    std::optional<ReportSelection> current() const;

    // Drops what no longer fits: tables that are gone, a cell or header outside its table, and a free
    // cell outside the sheet (when `sheet` is given).
    void prune(const ReportTemplate& reportTemplate,
               const std::optional<ReportSlotCounts>& sheet = std::nullopt);

    // A stable sort of the ids by their tables' origins, top to bottom and then left to right; ids the
    // template lacks compare equal to every other id.
    static std::vector<QUuid> positionOrdered(const std::vector<QUuid>& tableIds,
                                              const ReportTemplate& reportTemplate);

private:
    Style m_style;
    std::optional<ReportSelection::Cell> m_cell;
    std::optional<ReportSelection::Header> m_header;
    std::vector<QUuid> m_tableIds;
    std::optional<ReportSelection::FreeCell> m_freeCell;
};
