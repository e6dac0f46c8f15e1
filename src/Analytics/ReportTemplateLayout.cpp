// Where tables stand on the sheet, and the edits of whole tables.
#include "Analytics/ReportLimits.h"
#include "Analytics/ReportTemplate.h"

#include <algorithm>

namespace {

// Only the top left corner is bounded, with both ends of the range included; how far the table
// reaches from there is not looked at.
bool originInRange(const ReportTable& table) {
    return table.originRow >= 0 && table.originRow <= ReportLimits::kMaxSheetIndex && table.originCol >= 0 &&
           table.originCol <= ReportLimits::kMaxSheetIndex;
}

// Whether `second`'s frame lies within one cell of `first`'s (sharing a cell with it grown by one).
bool tooClose(const ReportTable& first, const ReportTable& second) {
    // With `first` on rows 0 to 3, a `second` starting at row 4 is too close and one starting at
    // row 5 is not, so one empty row must lie between them. Both axes have to overlap for a hit,
    // which also catches tables that touch only at a corner. The result is the same when the two
    // are swapped.
    return first.originRow - 1 <= second.lastRow() && second.originRow <= first.lastRow() + 1 &&
           first.originCol - 1 <= second.lastColumn() && second.originCol <= first.lastColumn() + 1;
}

bool hasTableNamed(const std::vector<ReportTable>& tables, const QString& name) {
    return std::any_of(tables.begin(), tables.end(),
                       [&name](const ReportTable& table) { return ReportText::same(table.name, name); });
}

} // namespace

SheetPoint ReportTemplate::sheetExtent() const {
    SheetPoint extent;
    for (const ReportTable& table : tables) {
        // lastRow() and lastColumn() are indexes while the extent is a count, hence the + 1: a
        // table ending at row 4 needs 5 rows.
        extent.row = std::max(extent.row, table.lastRow() + 1);
        extent.col = std::max(extent.col, table.lastColumn() + 1);
    }
    return extent;
}

SheetPoint ReportTemplate::nextTableOrigin() const {
    if (tables.empty()) {
        return {};
    }
    // The search starts from a real table, so the empty template has to be handled before front()
    // is called.
    qint64 lowest = tables.front().lastRow();
    for (const ReportTable& table : tables) {
        lowest = std::max(lowest, table.lastRow());
    }
    // If the lowest table ends at row 4, the next one starts at row 6 and row 5 stays empty, the
    // gap that gapValid() demands.
    return {lowest + 2, 0};
}

bool ReportTemplate::gapValid() const {
    if (!std::all_of(tables.begin(), tables.end(), originInRange)) {
        return false;
    }
    for (size_t first = 0; first < tables.size(); ++first) {
        // Each pair is compared once and no table with itself, which would always count as too
        // close.
        for (size_t second = first + 1; second < tables.size(); ++second) {
            if (tooClose(tables[first], tables[second])) {
                return false;
            }
        }
    }
    return true;
}

// Moves the tables that begin past the old bottom or right edge by the change in size. A table
// below moves whatever its columns are, so tables below the frame keep their distances to each
// other. If the frame covered rows 0 to 3 and grew by one, a table at row 5 goes to row 6, while
// one beside the frame at row 2 stays. The result is not checked here and may break the gap rule.
ReportTemplate ReportTemplate::shiftingNeighbors(const QUuid& tableId, const SheetRect& oldFrame,
                                                 qint64 rowDelta, qint64 colDelta) const {
    ReportTemplate shifted = *this;
    if (rowDelta == 0 && colDelta == 0) {
        return shifted;
    }
    const qint64 bottom = oldFrame.row + oldFrame.height - 1;
    const qint64 right = oldFrame.col + oldFrame.width - 1;
    for (ReportTable& table : shifted.tables) {
        if (table.id() == tableId) {
            continue;
        }
        const qint64 row = table.originRow;
        const qint64 col = table.originCol;
        if (rowDelta != 0 && row > bottom) {
            table.originRow = row + rowDelta;
        }
        if (colDelta != 0 && col > right) {
            table.originCol = col + colDelta;
        }
    }
    return shifted;
}

// The common path of the edits within one table. The edit runs on a copy, so returning false, even
// after a partial change, leaves nothing behind. A std::nullopt result means the table is unknown,
// the edit refused, or no valid placement was found.
std::optional<ReportTemplate> ReportTemplate::modifying(const QUuid& tableId,
                                                        const std::function<bool(ReportTable&)>& edit) const {
    const ReportTable* before = table(tableId);
    if (!before) {
        return std::nullopt;
    }
    // The frame has to be taken before the edit, because both the deltas and the choice of
    // neighbours to move refer to the old size.
    const SheetRect oldFrame = before->frame();
    ReportTemplate edited = *this;
    ReportTable& changed = *edited.mutableTable(tableId);
    if (!edit(changed)) {
        return std::nullopt;
    }
    // The frame counts the header row and column as well, hence the - 1. A table with 3 rows has
    // height 4; after a fourth row is added the delta is 4 - 3 = 1.
    const qint64 rowDelta = qint64(changed.rows.size()) - (oldFrame.height - 1);
    const qint64 colDelta = qint64(changed.columns.size()) - (oldFrame.width - 1);
    ReportTemplate shifted = edited.shiftingNeighbors(tableId, oldFrame, rowDelta, colDelta);
    if (shifted.placeable()) {
        return shifted;
    }
    // Shifting can itself cause a collision, for instance when a table is pulled up against one
    // standing beside the edited table. The edit is then still accepted if it fits with every
    // neighbour left in place.
    if (edited.placeable()) {
        return edited;
    }
    return std::nullopt;
}

std::optional<ReportTemplate> ReportTemplate::addingTable() const {
    ReportTemplate added = *this;
    added.tables.push_back(ReportTable::make(uniqueTableName(), nextTableOrigin().row, 0));
    return added.placeable() ? std::optional(std::move(added)) : std::nullopt;
}

std::optional<ReportTemplate> ReportTemplate::addingTable(const ReportDimension& withDimension, qint64 atRow,
                                                          qint64 col) const {
    // Negative positions are refused before a table is built; the upper end is left to
    // placeable().
    if (atRow < 0 || col < 0) {
        return std::nullopt;
    }
    ReportTable table = ReportTable::make(uniqueTableName(withDimension.name), atRow, col);
    table.rows = {withDimension};
    ReportDimension total = ReportDimension::total();
    // The total column gets its own id, as placedCopy() does for totals placed by the header
    // edits.
    total.id = QUuid::createUuid();
    table.columns = {total};
    ReportTemplate added = *this;
    added.tables.push_back(std::move(table));
    return added.placeable() ? std::optional(std::move(added)) : std::nullopt;
}

std::optional<ReportTemplate> ReportTemplate::movingTable(const QUuid& tableId, qint64 toRow,
                                                          qint64 col) const {
    const ReportTable* found = table(tableId);
    // Moving a table to where it already stands is no edit. Other tables never make way for a
    // move: if the target does not fit, the result is std::nullopt.
    if (!found || (found->originRow == toRow && found->originCol == col)) {
        return std::nullopt;
    }
    ReportTemplate moved = *this;
    ReportTable* table = moved.mutableTable(tableId);
    table->originRow = toRow;
    table->originCol = col;
    return moved.placeable() ? std::optional(std::move(moved)) : std::nullopt;
}

std::optional<ReportTemplate> ReportTemplate::duplicatingTable(const QUuid& tableId) const {
    const ReportTable* source = table(tableId);
    if (!source) {
        return std::nullopt;
    }
    ReportTable copy = source->regeneratingIdentities();
    copy.originRow = nextTableOrigin().row;
    copy.originCol = 0;
    // The source itself holds its name, so the copy gets a numbered one, such as "Sales 2" for
    // "Sales".
    copy.name = uniqueTableName(source->name);
    ReportTemplate duplicated = *this;
    duplicated.tables.push_back(std::move(copy));
    return duplicated.placeable() ? std::optional(std::move(duplicated)) : std::nullopt;
}

std::optional<ReportTemplate> ReportTemplate::renamingTable(const QUuid& tableId, const QString& to) const {
    const ReportTable* found = table(tableId);
    if (!found || to.isEmpty() || ReportText::same(found->name, to)) {
        return std::nullopt;
    }
    ReportTemplate renamed = *this;
    renamed.mutableTable(tableId)->name = to;
    // No table changes place or size, so placeable() is not asked.
    return renamed;
}

std::optional<ReportTemplate> ReportTemplate::removingTable(const QUuid& tableId) const {
    const auto found = std::find_if(tables.begin(), tables.end(),
                                    [&tableId](const ReportTable& table) { return table.id() == tableId; });
    if (found == tables.end()) {
        return std::nullopt;
    }
    const qint64 lastRow = found->lastRow();
    // A table with 3 rows at row 0 covers rows 0 to 3, so the shift is 5 and a table at row 5
    // moves to row 0.
    const qint64 shift = qint64(found->rows.size()) + 2; // its height and the gap row under it
    ReportTemplate removed = *this;
    // `found` points into this template's own list, so only its offset is valid for the copy. For
    // the same reason its values stay readable after the erase.
    removed.tables.erase(removed.tables.begin() + (found - tables.begin()));
    ReportTemplate closed = removed;
    for (ReportTable& table : closed.tables) {
        if (table.originRow > lastRow) {
            table.originRow -= shift;
        }
    }
    // Closing the gap can fail: a table in other columns that starts directly under the removed
    // one may end up at row -1. The removal still succeeds then, with the remaining tables left
    // where they were.
    return closed.placeable() ? closed : removed;
}

std::optional<ReportTemplate> ReportTemplate::removingTables(const std::vector<QUuid>& tableIds) const {
    std::optional<ReportTemplate> result;
    for (const QUuid& tableId : tableIds) {
        // Each removal works on the result of the one before, so the shifts add up. Unknown and
        // repeated ids are skipped, and the result is std::nullopt only when no table was removed.
        if (auto next = (result ? *result : *this).removingTable(tableId)) {
            result = std::move(next);
        }
    }
    return result;
}

QString ReportTemplate::uniqueTableName() const {
    // Counting starts after the number of tables, so lower free numbers are not filled: with
    // "Table 2" and "Table 3" present, 3 is tried first and the result is "Table 4".
    qint64 n = qint64(tables.size()) + 1;
    while (hasTableNamed(tables, QStringLiteral("Table ") + QString::number(n))) {
        ++n;
    }
    return QStringLiteral("Table ") + QString::number(n);
}

QString ReportTemplate::uniqueTableName(const QString& from) const {
    if (!hasTableNamed(tables, from)) {
        return from;
    }
    // Numbers are appended to the full given name without reading one already there, so a taken
    // "Sales 2" becomes "Sales 2 2".
    qint64 n = 2;
    while (hasTableNamed(tables, from + u' ' + QString::number(n))) {
        ++n;
    }
    return from + u' ' + QString::number(n);
}
