/*
 * Keeps four selection slots and clears the competing ones whenever one is filled. The toggles
 * work out the new value and hand it to the matching select method, so the clearing rules stay in
 * one place. current() reads the slots back as a single ReportSelection, and prune() has to run
 * against the changed template to drop positions that no longer exist.
 */
#include "Analytics/ReportSelectionState.h"

#include <algorithm>

// Passing nothing empties this slot alone and leaves the other kinds as they were. selectHeader()
// and selectFreeCell() follow the same rule.
void ReportSelectionState::selectCell(const std::optional<ReportSelection::Cell>& cell) {
    m_cell = cell;
    if (cell) {
        m_header.reset();
        m_tableIds.clear();
        m_freeCell.reset();
    }
}

void ReportSelectionState::selectHeader(const std::optional<ReportSelection::Header>& header) {
    m_header = header;
    if (header) {
        m_cell.reset();
        m_tableIds.clear();
        m_freeCell.reset();
    }
}

void ReportSelectionState::selectTables(const std::vector<QUuid>& tableIds, const ReportTemplate* rendered) {
    m_tableIds = rendered ? positionOrdered(tableIds, *rendered) : tableIds;
    // In the builder style an empty list clears everything. In the rendered style it empties just
    // the table list, so a selected cell or header survives.
    if (m_style == Style::builder || !tableIds.empty()) {
        m_cell.reset();
        m_header.reset();
        m_freeCell.reset();
    }
}

void ReportSelectionState::selectFreeCell(const std::optional<ReportSelection::FreeCell>& freeCell) {
    m_freeCell = freeCell;
    if (freeCell) {
        m_cell.reset();
        m_header.reset();
        m_tableIds.clear();
    }
}

void ReportSelectionState::toggleTableMembership(const QUuid& tableId, const ReportTemplate* rendered) {
    // Edits a copy, since selectTables() replaces the stored list and sorts it again when a
    // template is given. Toggling A in the list A, B leaves B; toggling it again adds A at the end
    // before the sort.
    std::vector<QUuid> ids = m_tableIds;
    const auto found = std::find(ids.begin(), ids.end(), tableId);
    if (found != ids.end()) {
        ids.erase(found);
    } else {
        ids.push_back(tableId);
    }
    selectTables(ids, rendered);
}

void ReportSelectionState::toggleHeader(const ReportSelection::Header& header) {
    if (m_header && m_header->tableId == header.tableId && m_header->axis == header.axis &&
        m_header->index == header.index) {
        selectHeader(std::nullopt);
    } else {
        selectHeader(header);
    }
}

void ReportSelectionState::clear() {
    m_cell.reset();
    m_header.reset();
    m_tableIds.clear();
    m_freeCell.reset();
}

std::optional<ReportSelection> ReportSelectionState::current() const {
    if (m_cell) {
        return ReportSelection{*m_cell};
    }
    if (m_header) {
        return ReportSelection{*m_header};
    }
    if (!m_tableIds.empty()) {
        return ReportSelection::tables(m_tableIds);
    }
    if (m_freeCell) {
        return ReportSelection{*m_freeCell};
    }
    return std::nullopt;
}

// Checks bounds without remapping: in a table of 3 rows, row 2 stays selected and row 3 is
// dropped. Indexes are not shifted to follow a line that moved.
void ReportSelectionState::prune(const ReportTemplate& t, const std::optional<ReportSlotCounts>& sheet) {
    std::erase_if(m_tableIds, [&t](const QUuid& id) { return t.table(id) == nullptr; });
    if (m_cell) {
        const ReportTable* table = t.table(m_cell->tableId);
        if (!table || m_cell->row < 0 || size_t(m_cell->row) >= table->rows.size() || m_cell->column < 0 ||
            size_t(m_cell->column) >= table->columns.size()) {
            m_cell.reset();
        }
    }
    if (m_header) {
        const ReportTable* table = t.table(m_header->tableId);
        if (!table || m_header->index < 0 ||
            size_t(m_header->index) >= table->dimensions(m_header->axis).size()) {
            m_header.reset();
        }
    }
    // The sheet's counts are exclusive limits, so with 10 rows the last valid row is 9. Without a
    // sheet the free cell is kept.
    if (m_freeCell && sheet &&
        (m_freeCell->sheetRow >= sheet->rows || m_freeCell->sheetCol >= sheet->columns)) {
        m_freeCell.reset();
    }
}

std::vector<QUuid> ReportSelectionState::positionOrdered(const std::vector<QUuid>& tableIds,
                                                         const ReportTemplate& t) {
    // Ids the template lacks sort after every placed table, in their given order, so the comparison
    // stays a strict weak order.
    struct Keyed {
        QUuid id;
        bool placed;
        qint64 row;
        qint64 col;
    };
    // Each table is looked up once here, not at every comparison of the sort.
    std::vector<Keyed> keyed;
    for (const QUuid& id : tableIds) {
        const ReportTable* table = t.table(id);
        keyed.push_back({id, table != nullptr, table ? table->originRow : 0, table ? table->originCol : 0});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.placed != b.placed) {
            return a.placed;
        }
        // Origins (3,0), (0,5) and (0,1) come out as (0,1), (0,5), (3,0). Two missing ids compare
        // false both ways, which leaves them in the given order.
        return a.placed && std::pair(a.row, a.col) < std::pair(b.row, b.col);
    });
    std::vector<QUuid> ordered;
    for (const Keyed& entry : keyed) {
        ordered.push_back(entry.id);
    }
    return ordered;
}
