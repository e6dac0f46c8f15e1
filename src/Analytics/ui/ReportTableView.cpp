/*
 * Shows finished report tables on one sheet and turns clicks into selections, sorts and change
 * requests. render stores a template with its computed grids and rebuilds the state that painting
 * and hit testing read: sort permutations, sheet extent and wide columns. placeAt then maps a
 * sheet position to a table part, undoing the sort, so that selections, grid lookups and callbacks
 * all use original indexes. Sorting is handled here by rendering again, while value type and
 * colour changes are only reported through callbacks.
 */
#include "Analytics/ui/ReportTableView.h"

#include "Analytics/ui/ValueTypePopover.h"
#include "Controls/ui/ClosureMenuItem.h"
#include "Utilities/AppColors.h"
#include "Utilities/SystemColors.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>

#include <algorithm>

ReportTableView::ReportTableView(QWidget* parent)
    : ReportSheetView(parent)
    , m_anchor(new QWidget(this)) {
    // The anchor only marks a place for others to attach to and starts out hidden.
    m_anchor->hide();
}

ReportTableView::~ReportTableView() = default;

void ReportTableView::render(const ReportTemplate& reportTemplate, const QHash<QUuid, ReportGrid>& grids,
                             HeaderColor headerColor) {
    // Closes an open rename without committing, since its slot may hold a different cell after the
    // rebuild.
    endInlineRename(false);
    m_renderedTemplate = reportTemplate;
    m_grids = grids;
    m_headerColor = std::move(headerColor);
    // Sort state must match the new template and grids before the next paint or hit test, because
    // placeAt reads the permutations to find each original row and column.
    m_sorts.prune(reportTemplate);
    m_sorts.computePermutations(reportTemplate, grids);
    m_selection.prune(reportTemplate);
    m_extent = reportTemplate.sheetExtent();
    if (m_extent.row < 1 || m_extent.col < 1) {
        m_extent = {};
    }
    m_originColumns.clear();
    for (const ReportTable& table : reportTemplate.tables) {
        m_originColumns.push_back(table.originCol);
    }
    // unique removes only neighbouring duplicates, so the sort must come first, and the column
    // lookups need the order for their binary searches. Tables stacked at one origin column share
    // one wide column: 4, 0, 4 becomes 0, 4.
    std::sort(m_originColumns.begin(), m_originColumns.end());
    m_originColumns.erase(std::unique(m_originColumns.begin(), m_originColumns.end()), m_originColumns.end());
    // Needs the extent and the origin columns, both set above. The update after it covers a change
    // of content that leaves the size as it was.
    updateSheetSize();
    update();
}

void ReportTableView::rerender() {
    if (m_renderedTemplate) {
        // Copies, because render takes references and assigns them to these same members. Nothing
        // happens before the first render. As this is a full render, it also discards an open
        // rename.
        const ReportTemplate reportTemplate = *m_renderedTemplate;
        const QHash<QUuid, ReportGrid> grids = m_grids;
        render(reportTemplate, grids, m_headerColor);
    }
}

double ReportTableView::columnLeft(qint64 column) const {
    // Finds how many wide columns lie strictly left of this one, each adding the extra width of a
    // header column. With origins 0 and 4, column 4 counts 1 and column 5 counts 2, since a
    // column's own width does not move its left edge.
    const auto wider = std::lower_bound(m_originColumns.begin(), m_originColumns.end(), column);
    return double(column) * (minColumnWidth + kSpacing) +
           double(wider - m_originColumns.begin()) * (headerColumnWidth - minColumnWidth);
}

// A column is wide when some table starts there, and that holds over the full height of the sheet,
// also for other tables crossing it.
double ReportTableView::columnWidth(qint64 column) const {
    return std::binary_search(m_originColumns.begin(), m_originColumns.end(), column) ? headerColumnWidth
                                                                                      : minColumnWidth;
}

qint64 ReportTableView::columnNear(double x) const {
    qint64 low = 0;
    qint64 high = std::max(qint64(0), m_extent.col - 1);
    while (low < high) { // the last column starting at or before x
        // Rounds up so that the range shrinks each time. With low 0 and high 1, rounding down
        // would give 0 and `low = middle` would loop for ever. An x left of the sheet yields 0,
        // one beyond it the last column. An empty sheet also yields 0, so callers check the counts
        // first.
        const qint64 middle = low + (high - low + 1) / 2;
        if (columnLeft(middle) <= x) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return low;
}

// Maps a sheet position to a part of a table, none between tables or before the first render.
// Where frames overlap, the earlier table in the template wins. The returned table pointer points
// into m_renderedTemplate, so it must not be kept across a render.
std::optional<ReportTableView::Place> ReportTableView::placeAt(qint64 r, qint64 c) const {
    if (!m_renderedTemplate) {
        return std::nullopt;
    }
    for (const ReportTable& table : m_renderedTemplate->tables) {
        if (r < table.originRow || r > table.lastRow() || c < table.originCol || c > table.lastColumn()) {
            continue;
        }
        Place place;
        place.table = &table;
        if (r == table.originRow && c == table.originCol) {
            place.kind = Place::Kind::corner;
        } else if (r == table.originRow) {
            place.kind = Place::Kind::columnHeader;
            // The - 1 skips the header column, and the sort then maps the shown position to the
            // original one. In a table starting at column 4, sheet column 7 is shown column 2,
            // which may be any original column once sorted.
            place.column = m_sorts.originalColumn(c - table.originCol - 1, table.id());
        } else if (c == table.originCol) {
            place.kind = Place::Kind::rowHeader;
            place.row = m_sorts.originalRow(r - table.originRow - 1, table.id());
        } else {
            place.kind = Place::Kind::value;
            place.row = m_sorts.originalRow(r - table.originRow - 1, table.id());
            place.column = m_sorts.originalColumn(c - table.originCol - 1, table.id());
        }
        return place;
    }
    return std::nullopt;
}

const ReportCell& ReportTableView::computedCell(const QUuid& tableId, qint64 row, qint64 column) const {
    const auto grid = m_grids.constFind(tableId);
    // The negative tests precede the size_t casts, and the column is checked against its own row,
    // so a short or missing row is tolerated. Anything outside the grid reads as the empty cell.
    // The result is a reference into m_grids and ends with the next render.
    if (grid == m_grids.cend() || row < 0 || column < 0 || size_t(row) >= grid->size() ||
        size_t(column) >= (*grid)[size_t(row)].size()) {
        return ReportCell::empty();
    }
    return (*grid)[size_t(row)][size_t(column)];
}

std::optional<QColor> ReportTableView::headerColor(const ReportDimension& dimension) const {
    // Without a colour function no header has a colour, and tag and label headers then show as
    // unresolved.
    return m_headerColor ? m_headerColor(dimension) : std::nullopt;
}

// Builds what one slot shows, anew on each call, from the rendered template and grids. Positions
// outside the tables stay blank. The cells are marked clickable but not draggable, renamable or
// removable, so the base class raises only clicks and context requests for them.
std::optional<ReportCellContainer> ReportTableView::cellAt(qint64 row, qint64 column) const {
    const std::optional<Place> place = placeAt(row, column);
    if (!place) {
        return std::nullopt;
    }
    ReportCellContainer cell;
    cell.clickable = true;
    const ReportTable& table = *place->table;
    switch (place->kind) {
    case Place::Kind::corner:
        cell.fillColor = AppColors::chrome();
        cell.text = table.name;
        cell.semibold = true;
        cell.textColor = SystemColors::secondaryLabel();
        cell.toolTip = table.name + QStringLiteral(" — right-click to set the report default (Count / Time)");
        return cell;
    case Place::Kind::columnHeader:
    case Place::Kind::rowHeader: {
        const ReportAxis axis = place->kind == Place::Kind::rowHeader ? ReportAxis::row : ReportAxis::column;
        const qint64 index = axis == ReportAxis::row ? place->row : place->column;
        // The index is the original one, so a header's text and colour travel with its row or
        // column when the table is sorted.
        const ReportDimension& dimension = table.dimensions(axis)[size_t(index)];
        const std::optional<QColor> color = headerColor(dimension);
        // Total and custom headers count as resolved even without a colour. Any other header
        // without one is dimmed and gets the tooltip.
        const bool resolved = color || dimension.kind == ReportDimension::Kind::total ||
                              dimension.kind == ReportDimension::Kind::custom;
        cell.fillColor = color ? SystemColors::withAlpha(*color, 0.3) : AppColors::chrome();
        cell.text = ReportCellPainting::headerText(dimension);
        cell.semibold = true;
        cell.textColor = resolved ? SystemColors::label() : SystemColors::tertiaryLabel();
        if (!resolved) {
            cell.toolTip = QStringLiteral("No button with this name in the current tag window");
        }
        const std::optional<ReportTableSort> sort = m_sorts.sort(table.id());
        // The mark belongs on the header that was sorted by, which lies on the axis that is not
        // reordered. Rows sorted by column 2 have the row axis as reorderedAxis and 2 as byIndex,
        // so column header 2 shows the arrow.
        if (sort && sort->reorderedAxis != axis && sort->byIndex == index) {
            cell.sortAscending = sort->ascending;
        }
        return cell;
    }
    case Place::Kind::value: {
        const ReportCell& computed = computedCell(table.id(), place->row, place->column);
        cell.fillColor = AppColors::elevated();
        cell.text = computed.valueType.format(computed.value);
        // The colour depends on whether tags back the value, not on the value itself.
        cell.textColor = computed.tagIds.empty() ? SystemColors::tertiaryLabel() : SystemColors::label();
        return cell;
    }
    }
    return std::nullopt;
}

// --- Selection ---------------------------------------------------------------------------------

void ReportTableView::selectionChanged(bool sendTags) {
    update();
    // Tags are gathered only when someone listens.
    if (sendTags && onSelectionTagsChanged) {
        onSelectionTagsChanged(selectionTagIds());
    }
}

void ReportTableView::selectCell(const std::optional<ReportSelection::Cell>& cell) {
    m_selection.selectCell(cell);
    // A cell selection does not report its tags here. A click reports the cell through
    // onCellClicked instead.
    selectionChanged(false);
}

void ReportTableView::selectHeader(const std::optional<ReportSelection::Header>& header) {
    m_selection.selectHeader(header);
    selectionChanged(true);
}

void ReportTableView::selectTables(const std::vector<QUuid>& tableIds) {
    // The selection takes a pointer to the template, null when nothing has been rendered.
    m_selection.selectTables(tableIds, m_renderedTemplate ? &*m_renderedTemplate : nullptr);
    selectionChanged(true);
}

void ReportTableView::toggleTableMembership(const QUuid& tableId) {
    m_selection.toggleTableMembership(tableId, m_renderedTemplate ? &*m_renderedTemplate : nullptr);
    selectionChanged(true);
}

void ReportTableView::toggleHeaderSelection(const QUuid& tableId, ReportAxis axis, qint64 index) {
    m_selection.toggleHeader(ReportSelection::Header{tableId, axis, index});
    selectionChanged(true);
}

// Clears the selection, whatever its kind, and leaves the template and grids untouched. Returns
// false when nothing was selected, so the caller can tell whether anything changed. Listeners get
// an empty tag list.
bool ReportTableView::deleteSelectedCell() {
    if (!m_selection.cell() && !m_selection.header() && m_selection.tableIds().empty()) {
        return false;
    }
    m_selection.clear();
    update();
    if (onSelectionTagsChanged) {
        onSelectionTagsChanged({});
    }
    return true;
}

// Collects tag ids from a selected header's row or column, or else from the selected tables. A
// lone cell selection contributes nothing. Ids are not made unique: a tag counted in two cells
// appears twice, in the order the cells are read.
std::vector<QUuid> ReportTableView::selectionTagIds() const {
    std::vector<QUuid> ids;
    const auto append = [&ids](const ReportCell& cell) {
        ids.insert(ids.end(), cell.tagIds.begin(), cell.tagIds.end());
    };
    if (const auto& header = m_selection.header()) {
        // An unknown table id gives an empty grid, and so an empty result.
        const ReportGrid grid = m_grids.value(header->tableId);
        if (header->axis == ReportAxis::row) {
            if (header->index >= 0 && size_t(header->index) < grid.size()) {
                std::for_each(grid[size_t(header->index)].begin(), grid[size_t(header->index)].end(), append);
            }
        } else {
            for (const std::vector<ReportCell>& row : grid) {
                // Checked for each row, as a row may be shorter than the index.
                if (header->index >= 0 && size_t(header->index) < row.size()) {
                    append(row[size_t(header->index)]);
                }
            }
        }
        return ids;
    }
    for (const QUuid& tableId : m_selection.tableIds()) {
        for (const std::vector<ReportCell>& row : m_grids.value(tableId)) {
            std::for_each(row.begin(), row.end(), append);
        }
    }
    return ids;
}

// Turns the selection into frames on the sheet. Selected indexes are original ones, so they pass
// through visualRow or visualColumn and the outline follows its row or column when a sort moves
// it. A selected table that is no longer in the template is skipped.
std::vector<QRectF> ReportTableView::selectionOutlines() const {
    std::vector<SheetRect> blocks;
    const auto table = [this](const QUuid& id) {
        return m_renderedTemplate ? m_renderedTemplate->table(id) : nullptr;
    };
    if (!m_selection.tableIds().empty()) {
        for (const QUuid& id : m_selection.tableIds()) {
            if (const ReportTable* found = table(id)) {
                blocks.push_back(found->frame());
            }
        }
    } else if (const auto& cell = m_selection.cell()) {
        if (const ReportTable* found = table(cell->tableId)) {
            // The + 1 steps over the header. In a table starting at row 3, an original row now
            // shown as row 2 lies at sheet row 3 + 1 + 2 = 6.
            blocks.push_back({found->originRow + 1 + m_sorts.visualRow(cell->row, found->id()),
                              found->originCol + 1 + m_sorts.visualColumn(cell->column, found->id()), 1, 1});
        }
    } else if (const auto& header = m_selection.header()) {
        if (const ReportTable* found = table(header->tableId)) {
            if (header->axis == ReportAxis::row) {
                // The + 1 in the width takes in the header cell itself, so a table with 5 columns
                // gets an outline 6 slots wide. The column case below does the same with its
                // height.
                blocks.push_back({found->originRow + 1 + m_sorts.visualRow(header->index, found->id()),
                                  found->originCol, 1, qint64(found->columns.size()) + 1});
            } else {
                blocks.push_back({found->originRow,
                                  found->originCol + 1 + m_sorts.visualColumn(header->index, found->id()),
                                  qint64(found->rows.size()) + 1, 1});
            }
        }
    }
    std::vector<QRectF> outlines;
    for (const SheetRect& block : blocks) {
        if (const std::optional<QRectF> rect = pixelRect(block)) {
            outlines.push_back(outlineFrame(*rect));
        }
    }
    return outlines;
}

QRect ReportTableView::occupiedRect() const {
    if (!m_renderedTemplate) {
        return {};
    }
    QRectF united;
    for (const ReportTable& table : m_renderedTemplate->tables) {
        if (const std::optional<QRectF> frame = pixelRect(table.frame())) {
            // The first frame is taken as it is and later ones widen it. The result is one
            // rectangle, so blank space between tables is included, but blank space before the
            // first table is not.
            united = united.isNull() ? *frame : united.united(*frame);
        }
    }
    return united.toAlignedRect();
}

void ReportTableView::paintOverlays(QPainter& painter) {
    paintOutlines(painter, selectionOutlines());
}

// --- Sorting -------------------------------------------------------------------------------------

void ReportTableView::setSort(const QUuid& tableId, const ReportTableSort& sort) {
    m_sorts.setSort(tableId, sort);
    // Storing the sort alone changes nothing on screen. The render recomputes the permutations
    // that placeAt and the outlines use.
    rerender();
}

void ReportTableView::clearSort(const QUuid& tableId) {
    m_sorts.clearSort(tableId);
    // Goes through a full render for the same reason, which brings the original order back.
    rerender();
}

// --- Gestures ------------------------------------------------------------------------------------

void ReportTableView::cellClicked(const Slot& slot, Qt::KeyboardModifiers modifiers) {
    const std::optional<Place> place = placeAt(slot.row, slot.column);
    if (!place) {
        return;
    }
    const QUuid tableId = place->table->id();
    switch (place->kind) {
    case Place::Kind::corner:
        // With Control the table joins or leaves the selection. A plain click on the only selected
        // table clears the selection. A plain click on A while A and B are selected leaves A
        // alone.
        if (modifiers & Qt::ControlModifier) {
            toggleTableMembership(tableId);
        } else if (m_selection.tableIds() == std::vector<QUuid>{tableId}) {
            selectTables({});
        } else {
            selectTables({tableId});
        }
        return;
    case Place::Kind::columnHeader:
        // Stores the original index, not the shown one, so the selection stays on the same column
        // after a sort.
        toggleHeaderSelection(tableId, ReportAxis::column, place->column);
        return;
    case Place::Kind::rowHeader:
        toggleHeaderSelection(tableId, ReportAxis::row, place->row);
        return;
    case Place::Kind::value: {
        selectCell(ReportSelection::Cell{tableId, place->row, place->column});
        // A copy, so the listener's cell stays valid even if it renders new grids while handling
        // the click. A cell without tags is still selected but not reported.
        const ReportCell cell = computedCell(tableId, place->row, place->column);
        if (!cell.tagIds.empty() && onCellClicked) {
            onCellClicked(cell);
        }
        return;
    }
    }
}

QWidget* ReportTableView::anchorOver(const Slot& slot) {
    // The same anchor is reused for each request, so it marks only the latest slot.
    m_anchor->setGeometry(slotRect(slot.row, slot.column).toAlignedRect());
    return m_anchor;
}

void ReportTableView::openPopover(const Slot& slot, ReportValueType resolved, bool overridden,
                                  bool allowsDefault,
                                  std::function<void(std::optional<ReportValueType>)> onCommit) {
    // The member keeps the popover alive after this returns. Opening another one destroys the one
    // before it.
    m_valueTypePopover =
        std::make_unique<ValueTypePopover>(resolved, overridden, allowsDefault, std::move(onCommit));
    m_valueTypePopover->show(slotRect(slot.row, slot.column).toAlignedRect(), this);
}

void ReportTableView::cellContextRequested(const Slot& slot, const QPoint& globalPosition) {
    const std::optional<Place> place = placeAt(slot.row, slot.column);
    if (!place || !m_renderedTemplate) {
        return;
    }
    QPointer<ReportTableView> self(this);
    const QUuid tableId = place->table->id();
    switch (place->kind) {
    case Place::Kind::corner:
        // The corner edits the report default, so "use default" is not allowed. The handler also
        // ignores an empty choice, since it needs a definite type to pass on.
        openPopover(slot, m_renderedTemplate->valueType, true, false,
                    [self](std::optional<ReportValueType> choice) {
                        if (self && choice && self->onDefaultValueTypeChanged) {
                            self->onDefaultValueTypeChanged(*choice);
                        }
                    });
        return;
    case Place::Kind::columnHeader:
    case Place::Kind::rowHeader:
        // The menu lives until the end of this block. exec() returns only once it has closed,
        // while a presenter must finish with the pointer before it returns.
        if (std::unique_ptr<QMenu> menu = contextMenu(slot.row, slot.column)) {
            if (menuPresenter) {
                menuPresenter(menu.get(), globalPosition);
            } else {
                menu->exec(globalPosition);
            }
        }
        return;
    case Place::Kind::value: {
        const ReportTable& table = *place->table;
        // Tells whether an override exists for this row and column, found by identity key. One
        // that happens to equal the default still counts.
        const bool overridden =
            table.valueOverride(table.rows[size_t(place->row)].identityKey(),
                                table.columns[size_t(place->column)].identityKey()) != nullptr;
        const qint64 row = place->row;
        const qint64 column = place->column;
        // The handler captures the id and original indexes rather than `place`, whose table
        // pointer may be stale by the time the user chooses. Here an empty choice is passed on, as
        // it means going back to the default.
        openPopover(slot, computedCell(tableId, row, column).valueType, overridden, true,
                    [self, tableId, row, column](std::optional<ReportValueType> choice) {
                        if (self && self->onCellValueTypeChanged) {
                            self->onCellValueTypeChanged(tableId, row, column, choice);
                        }
                    });
        return;
    }
    }
}

std::unique_ptr<QMenu> ReportTableView::contextMenu(qint64 sheetRow, qint64 sheetCol) {
    const std::optional<Place> place = placeAt(sheetRow, sheetCol);
    // Menus exist for headers only. The corner and the value cells use popovers, opened by
    // cellContextRequested.
    if (!place || (place->kind != Place::Kind::columnHeader && place->kind != Place::Kind::rowHeader)) {
        return nullptr;
    }
    const ReportTable& table = *place->table;
    const QUuid tableId = table.id();
    const ReportAxis axis = place->kind == Place::Kind::rowHeader ? ReportAxis::row : ReportAxis::column;
    const qint64 index = axis == ReportAxis::row ? place->row : place->column;
    const ReportDimension dimension = table.dimensions(axis)[size_t(index)];
    // A header orders the other axis: sorting from a column header reorders the rows by that
    // column's values.
    const ReportAxis sortAxis = axis.other();
    const std::optional<ReportTableSort> sort = m_sorts.sort(tableId);
    // The order ticks belong only to the header the current sort uses. The other headers of a
    // sorted table show both entries unticked.
    const bool holdsSort = sort && sort->reorderedAxis == sortAxis && sort->byIndex == index;
    const Slot slot{sheetRow, sheetCol};
    QPointer<ReportTableView> self(this);
    // Each action tests the pointer when it runs, so an item picked after the view is gone does
    // nothing.
    const auto guarded = [self](std::function<void(ReportTableView&)> action) {
        return [self, action = std::move(action)] {
            if (self) {
                action(*self);
            }
        };
    };

    auto menu = std::make_unique<QMenu>();
    // Qt may otherwise merge or hide separators. Turning that off keeps each one where it is
    // added.
    menu->setSeparatorsCollapsible(false);
    const std::pair<QString, std::optional<ReportValueType>> choices[] = {
        {QStringLiteral("Count"), ReportValueType::count},
        {QStringLiteral("Time"), ReportValueType::duration},
        {QStringLiteral("Use Default"), std::nullopt}};
    for (const auto& [title, target] : choices) {
        ReportCellPainting::addMenuItem(
            *menu, title, ReportCellPainting::sameValueType(target, dimension.valueType),
            guarded([tableId, axis, index, target = target](ReportTableView& view) {
                if (view.onHeaderValueTypeChanged) {
                    view.onHeaderValueTypeChanged(tableId, axis, index, target);
                }
            }));
    }
    menu->addSeparator();
    // The sort carries the dimension's identity key along with its index, so it records which
    // dimension was meant as well as where it stood.
    const QString key = dimension.identityKey();
    for (const bool ascending : {true, false}) {
        ReportCellPainting::addMenuItem(
            *menu, ascending ? QStringLiteral("Sort Ascending") : QStringLiteral("Sort Descending"),
            holdsSort && sort->ascending == ascending,
            guarded([tableId, sortAxis, index, ascending, key](ReportTableView& view) {
                view.setSort(tableId, {sortAxis, index, ascending, key});
            }));
    }
    // Enabled whenever the table is sorted at all, also when another header holds the sort,
    // because it clears the sort of the whole table.
    ReportCellPainting::addMenuItem(*menu, QStringLiteral("Restore Original Order"), false,
                                    guarded([tableId](ReportTableView& view) { view.clearSort(tableId); }))
        ->setEnabled(sort.has_value());
    menu->addSeparator();
    ReportCellPainting::addMenuItem(*menu, QStringLiteral("Change Color…"), false,
                                    guarded([tableId, axis, index, slot](ReportTableView& view) {
                                        if (view.onDimensionColorPickRequested) {
                                            // The anchor is moved over the header only when the
                                            // item is picked, giving the colour picker a place to
                                            // attach to.
                                            view.onDimensionColorPickRequested(tableId, axis, index,
                                                                               view.anchorOver(slot));
                                        }
                                    }));
    // Only a header with a colour of its own can give it up. A total has no button colour to
    // return to, so its entry just removes the colour, and custom headers get no entry.
    if (dimension.color && dimension.kind != ReportDimension::Kind::custom) {
        ReportCellPainting::addMenuItem(*menu,
                                        dimension.kind == ReportDimension::Kind::total
                                            ? QStringLiteral("Remove Color")
                                            : QStringLiteral("Use Button Color"),
                                        false, guarded([tableId, axis, index](ReportTableView& view) {
                                            if (view.onDimensionColorCleared) {
                                                view.onDimensionColorCleared(tableId, axis, index);
                                            }
                                        }));
    }
    return menu;
}
