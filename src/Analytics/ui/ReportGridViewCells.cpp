// What each slot of the builder grid shows.
#include "Analytics/ui/ReportGridView.h"

#include "Analytics/ui/ValueTypePopover.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QStringList>

namespace {

QColor faintElevated() {
    return SystemColors::withAlpha(AppColors::elevated(), 0.4);
}

// Sets only the fill and the tooltip. Callers that want text, clicking or renaming switch these on
// in the returned copy.
ReportCellContainer plainCell(const QString& toolTip = {}) {
    ReportCellContainer cell;
    cell.fillColor = faintElevated();
    cell.toolTip = toolTip;
    return cell;
}

} // namespace

// An unset m_headerColor and a lookup that finds nothing both give nullopt. dimensionHeaderCell
// reads that as an unmatched header unless the dimension is a total or custom.
std::optional<QColor> ReportGridView::headerColor(const ReportDimension& dimension) const {
    return m_headerColor ? m_headerColor(dimension) : std::nullopt;
}

// Row and column count within the table, not across the sheet. A position with no result gives the
// shared empty cell, so callers can format the answer without a check. The reference may point
// into m_grids, so don't keep it across a change to that map.
const ReportCell& ReportGridView::computedCell(const QUuid& tableId, qint64 row, qint64 column) const {
    const auto grid = m_grids.constFind(tableId);
    // The order matters: the iterator is compared with the end before it is dereferenced, and the
    // row is checked before its own length is used to check the column.
    if (grid == m_grids.cend() || row < 0 || column < 0 || size_t(row) >= grid->size() ||
        size_t(column) >= (*grid)[size_t(row)].size()) {
        return ReportCell::empty();
    }
    return (*grid)[size_t(row)][size_t(column)];
}

// Tells valueCell how a cell came to be defined. Positions outside the table and cells on a total
// line return the default kind, so callers need no range check first.
ReportGridView::ValueCellKind ReportGridView::valueCellKind(const ReportTable& table, qint64 row,
                                                            qint64 column) {
    ValueCellKind kind;
    if (row < 0 || column < 0 || size_t(row) >= table.rows.size() || size_t(column) >= table.columns.size()) {
        return kind;
    }
    const ReportDimension& rowDimension = table.rows[size_t(row)];
    const ReportDimension& columnDimension = table.columns[size_t(column)];
    // One total side is enough to stop here: the cell is neither marked custom nor searched for a
    // binding, even where a total row crosses a custom column.
    if (rowDimension.kind == ReportDimension::Kind::total ||
        columnDimension.kind == ReportDimension::Kind::total) {
        return kind;
    }
    // One custom side is enough too: a tag row crossing a custom column makes a custom cell.
    kind.custom = rowDimension.kind == ReportDimension::Kind::custom ||
                  columnDimension.kind == ReportDimension::Kind::custom;
    // The binding is found by the identity keys of the two dimensions and not by position, so it
    // doesn't depend on where the row and column stand in the table.
    kind.binding = table.binding(rowDimension.identityKey(), columnDimension.identityKey());
    return kind;
}

// Turns a sheet slot into its appearance by asking roleAt what the slot is and passing the role
// on. Gives nullopt while no template is rendered and for slots outside m_slotCounts.
std::optional<ReportCellContainer> ReportGridView::cellAt(qint64 row, qint64 column) const {
    if (!m_renderedTemplate || row < 0 || column < 0 || row >= m_slotCounts.rows ||
        column >= m_slotCounts.columns) {
        return std::nullopt;
    }
    const ReportGridRole role = roleAt(row, column);
    switch (role.kind) {
    case ReportGridRole::Kind::corner:
        return cornerCell(role.tableId);
    case ReportGridRole::Kind::columnHeader:
    case ReportGridRole::Kind::rowHeader: {
        const ReportTable* table = renderedTable(role.tableId);
        const std::vector<ReportDimension>* dimensions =
            table ? &table->dimensions(role.headerAxis()) : nullptr;
        // The occupied flag alone isn't trusted to index the list. If the table is gone or the
        // index doesn't fit, the slot is drawn as an empty header slot.
        if (role.occupied && dimensions && role.index >= 0 && size_t(role.index) < dimensions->size()) {
            return dimensionHeaderCell((*dimensions)[size_t(role.index)]);
        }
        return emptyHeaderSlotCell(role);
    }
    case ReportGridRole::Kind::value: {
        const ReportTable* table = renderedTable(role.tableId);
        if (!table) {
            return plainCell();
        }
        // In a value role, index is the row within the table and column the column within it.
        return valueCell(*table, role.index, role.column);
    }
    case ReportGridRole::Kind::rowPadding:
    case ReportGridRole::Kind::columnPadding: {
        ReportCellContainer cell = plainCell(QStringLiteral("Drop a tag or label pill here to add a cell"));
        cell.clickable = true;
        return cell;
    }
    case ReportGridRole::Kind::free: {
        ReportCellContainer cell = plainCell();
        cell.clickable = true;
        return cell;
    }
    }
    // Each case above returns, so only a kind without a case gets here.
    return std::nullopt;
}

// When the table can't be found the corner has no text, but its tooltip still starts with the word
// Table, and the cell stays clickable, draggable and renamable.
ReportCellContainer ReportGridView::cornerCell(const QUuid& tableId) const {
    const ReportTable* table = renderedTable(tableId);
    ReportCellContainer cell;
    cell.fillColor = AppColors::chrome();
    cell.text = table ? table->name : QString();
    cell.semibold = true;
    cell.textColor = SystemColors::secondaryLabel();
    cell.toolTip = (table ? table->name : QStringLiteral("Table")) +
                   QStringLiteral(" — click to select (Ctrl-click to select several tables), drag to move, "
                                  "double-click to rename. Right-click for more.");
    cell.clickable = true;
    cell.draggable = true;
    cell.renamable = true;
    return cell;
}

ReportCellContainer ReportGridView::emptyHeaderSlotCell(const ReportGridRole& role) const {
    const ReportTable* table = renderedTable(role.tableId);
    const qint64 populated = table ? qint64(table->dimensions(role.headerAxis()).size()) : 0;
    ReportCellContainer cell = plainCell(
        role.headerAxis() == ReportAxis::row
            ? QStringLiteral("Double-click to name a custom row, or drop a tag/label pill here")
            : QStringLiteral("Double-click to name a custom column, or drop a tag/label pill here"));
    // Only the first free slot shows the plus sign. With three dimensions at indexes 0 to 2, slot
    // 3 shows it and slot 4 stays blank; without a table the count is 0, so slot 0 shows it.
    cell.text = role.index == populated ? QStringLiteral("+") : QString();
    cell.textColor = SystemColors::quaternaryLabel();
    cell.clickable = true;
    cell.renamable = canNameEmptySlot(role);
    return cell;
}

ReportCellContainer ReportGridView::dimensionHeaderCell(const ReportDimension& dimension) const {
    const std::optional<QColor> color = headerColor(dimension);
    // Totals and custom dimensions count as matched even without a colour, so they are not dimmed
    // and don't get the hint about a missing button.
    const bool matched = color || dimension.kind == ReportDimension::Kind::total ||
                         dimension.kind == ReportDimension::Kind::custom;
    ReportCellContainer cell;
    cell.fillColor = color ? SystemColors::withAlpha(*color, 0.3) : AppColors::chrome();
    cell.text = ReportCellPainting::headerText(dimension);
    cell.semibold = true;
    cell.textColor = matched ? SystemColors::label() : SystemColors::tertiaryLabel();
    // The hint wins over the alias list: an unmatched dimension that has aliases shows only the
    // hint.
    if (!matched) {
        cell.toolTip = QStringLiteral("No button with this name in the current tag window — right-click to "
                                      "match it to one");
    } else if (dimension.aliases && !dimension.aliases->empty()) {
        cell.toolTip =
            QStringLiteral("Also counts: ") +
            QStringList(dimension.aliases->begin(), dimension.aliases->end()).join(QStringLiteral(", "));
    }
    cell.clickable = true;
    cell.draggable = true;
    // A total can be dragged and removed like other headers, but not renamed.
    cell.renamable = dimension.kind != ReportDimension::Kind::total;
    cell.removable = true;
    return cell;
}

ReportCellContainer ReportGridView::valueCell(const ReportTable& table, qint64 row, qint64 column) const {
    const ValueCellKind kind = valueCellKind(table, row, column);
    ReportCellContainer cell;
    cell.fillColor = AppColors::elevated();
    cell.clickable = true;
    // This returns before the computed result is looked up, so an undefined custom cell shows the
    // plus sign whatever m_grids holds for its position.
    if (kind.undefinedCustom()) {
        cell.text = QStringLiteral("+");
        cell.textColor = SystemColors::tertiaryLabel();
        cell.toolTip = QStringLiteral("Drop tag or label pills here to define this cell");
        return cell;
    }
    const ReportCell& computed = computedCell(table.id(), row, column);
    cell.text = computed.valueType.format(computed.value);
    // Dimming depends on whether tags contributed, not on the value: a result of zero that has tag
    // ids keeps the normal label colour.
    cell.textColor = computed.tagIds.empty() ? SystemColors::tertiaryLabel() : SystemColors::label();
    // A bound cell names its pills in the tooltip: dimensions A and B read "A + B". Cells without
    // a binding get no tooltip.
    if (kind.binding) {
        QStringList names;
        for (const ReportDimension& dimension : kind.binding->dimensions) {
            names << dimension.name;
        }
        cell.toolTip = names.join(QStringLiteral(" + "));
    }
    return cell;
}

void ReportGridView::openCellPopover(const Slot& slot, const ReportGridRole& role) {
    const ReportTable* table = renderedTable(role.tableId);
    // The indexes come from the role and are used directly on the table's vectors below, so a role
    // that doesn't fit the rendered table opens nothing.
    if (!table || role.index < 0 || role.column < 0 || size_t(role.index) >= table->rows.size() ||
        size_t(role.column) >= table->columns.size()) {
        return;
    }
    const ReportCell& cell = computedCell(role.tableId, role.index, role.column);
    // The popover is told separately whether this cell has its own value type, because the type in
    // the computed cell doesn't show where it came from.
    const bool overridden =
        table->valueOverride(table->rows[size_t(role.index)].identityKey(),
                             table->columns[size_t(role.column)].identityKey()) != nullptr;
    // The popover's callback runs after this call has returned. QPointer turns null if the view is
    // destroyed first, and the table id and position are copied because role is only a reference
    // to the caller's object.
    QPointer<ReportGridView> self(this);
    const QUuid tableId = role.tableId;
    const qint64 row = role.index;
    const qint64 column = role.column;
    // The member keeps the popover alive after this function returns, and opening another one
    // replaces it. The choice is passed on as it comes, including an empty one.
    m_valueTypePopover = std::make_unique<ValueTypePopover>(
        cell.valueType, overridden, true,
        [self, tableId, row, column](std::optional<ReportValueType> choice) {
            if (self && self->onCellValueTypeChanged) {
                self->onCellValueTypeChanged(tableId, row, column, choice);
            }
        });
    m_valueTypePopover->show(slotRect(slot.row, slot.column).toAlignedRect(), this);
}
