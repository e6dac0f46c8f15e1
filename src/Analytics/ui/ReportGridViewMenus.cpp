// The builder grid's context menus, built when the user right-clicks a cell.
#include "Analytics/ui/ReportGridView.h"

#include "Controls/ui/ClosureMenuItem.h"

#include <QMenu>
#include <QPointer>

namespace {

// A handler that runs only while the grid exists.
std::function<void()> guarded(QPointer<ReportGridView> grid, std::function<void(ReportGridView&)> action) {
    // The QPointer turns null when the grid is destroyed, and it is tested each time the handler
    // runs. An item triggered after the grid has gone therefore does nothing, where a captured
    // reference would dangle.
    return [grid, action = std::move(action)] {
        if (grid) {
            action(*grid);
        }
    };
}

// "Count", "Time" and "Use Default" of a header, the current one ticked.
void addHeaderValueTypes(QMenu& menu, QPointer<ReportGridView> grid, const QUuid& tableId, ReportAxis axis,
                         qint64 index, std::optional<ReportValueType> current) {
    // nullopt stands for "Use Default". A header with no value type of its own passes nullopt as
    // `current`, so it is that entry, not "Count" or "Time", that matches.
    const std::pair<QString, std::optional<ReportValueType>> choices[] = {
        {QStringLiteral("Count"), ReportValueType::count},
        {QStringLiteral("Time"), ReportValueType::duration},
        {QStringLiteral("Use Default"), std::nullopt}};
    for (const auto& [title, target] : choices) {
        // `target = target` gives the handler its own copy. The loop's names refer into `choices`,
        // a local array that is gone by the time a menu item can be picked.
        ReportCellPainting::addMenuItem(
            menu, title, ReportCellPainting::sameValueType(target, current),
            guarded(grid, [tableId, axis, index, target = target](ReportGridView& g) {
                if (g.onHeaderValueTypeChanged) {
                    g.onHeaderValueTypeChanged(tableId, axis, index, target);
                }
            }));
    }
}

} // namespace

// There is one anchor widget for the whole grid, moved on each call. Whoever receives it must
// expect the next call to move it elsewhere. The rectangle is rounded outwards to whole pixels so
// that it covers a slot of fractional width.
QWidget* ReportGridView::anchorOver(const Slot& slot) {
    m_anchor->setGeometry(slotRect(slot.row, slot.column).toAlignedRect());
    return m_anchor;
}

// Owns the menu until it returns. exec() blocks until the menu closes, so the menu outlives the
// user's choice. A presenter gets a bare pointer that is valid only during its call, so it must
// not keep it.
void ReportGridView::presentMenu(std::unique_ptr<QMenu> menu, const QPoint& globalPosition) {
    if (menuPresenter) {
        menuPresenter(menu.get(), globalPosition);
        return;
    }
    menu->exec(globalPosition);
}

// The menu is tried first, and a null menu is the signal to fall back. A value cell with a binding
// gets its menu, while one without a binding gets the popover. Other roles without a menu do
// nothing.
void ReportGridView::cellContextRequested(const Slot& slot, const QPoint& globalPosition) {
    if (std::unique_ptr<QMenu> menu = contextMenu(slot.row, slot.column)) {
        presentMenu(std::move(menu), globalPosition);
        return;
    }
    const ReportGridRole role = roleAt(slot.row, slot.column);
    if (role.kind == ReportGridRole::Kind::value) {
        openCellPopover(slot, role);
    }
}

// Only builds the menu and hands it to the caller. A null result means there is nothing to offer
// at this position. The handlers capture ids, indexes and names by value, not the `table` pointer,
// so they do not depend on that table object still being there when an item is picked.
std::unique_ptr<QMenu> ReportGridView::contextMenu(qint64 sheetRow, qint64 sheetCol) {
    const ReportGridRole role = roleAt(sheetRow, sheetCol);
    const ReportTable* table = renderedTable(role.tableId);
    if (!table) {
        return nullptr;
    }
    QPointer<ReportGridView> self(this);
    const Slot slot{sheetRow, sheetCol};
    const QUuid tableId = role.tableId;
    auto menu = std::make_unique<QMenu>();

    if (role.kind == ReportGridRole::Kind::corner) {
        const ReportValueType current = m_renderedTemplate->valueType;
        // These two set the default of the whole report, though they hang on one table's corner:
        // the callback receives a type and no table id. As the default itself has nothing to fall
        // back on, there is no "Use Default" entry here.
        for (const ReportValueType type : {ReportValueType::count, ReportValueType::duration}) {
            ReportCellPainting::addMenuItem(
                *menu, type == ReportValueType::count ? QStringLiteral("Count") : QStringLiteral("Time"),
                current == type, guarded(self, [type](ReportGridView& g) {
                    if (g.onDefaultValueTypeChanged) {
                        g.onDefaultValueTypeChanged(type);
                    }
                }));
        }
        menu->addSeparator();
        // Rename goes by sheet position, the same entry point a double click uses, so both ways of
        // renaming behave alike.
        ReportCellPainting::addMenuItem(
            *menu, QStringLiteral("Rename Table…"), false,
            guarded(self, [slot](ReportGridView& g) { g.cellRenameRequested(slot); }));
        ReportCellPainting::addMenuItem(*menu, QStringLiteral("Duplicate Table"), false,
                                        guarded(self, [tableId](ReportGridView& g) {
                                            if (g.onTableDuplicated) {
                                                g.onTableDuplicated(tableId);
                                            }
                                        }));
        ReportCellPainting::addMenuItem(*menu, QStringLiteral("Delete Table"), false,
                                        guarded(self, [tableId](ReportGridView& g) {
                                            // The table leaves the selection before the owner is
                                            // told, so the selection no longer names it when
                                            // onTablesDeleted runs. Other selected tables stay:
                                            // with A, B and C selected, deleting B leaves A and C.
                                            // Only the table under the menu is deleted, even if
                                            // several are selected.
                                            std::vector<QUuid> ids = g.m_selection.tableIds();
                                            std::erase(ids, tableId);
                                            g.m_selection.selectTables(ids, nullptr);
                                            g.update();
                                            if (g.onTablesDeleted) {
                                                g.onTablesDeleted({tableId});
                                            }
                                        }));
        return menu;
    }

    if (role.isHeader()) {
        const ReportAxis axis = role.headerAxis();
        const std::vector<ReportDimension>& dimensions = table->dimensions(axis);
        // The negative test must come before the size_t cast, which would turn -1 into a huge
        // number. With 3 dimensions, the indexes 0 to 2 pass. An unoccupied header slot has no
        // dimension to act on and gets no menu.
        if (!role.occupied || role.index < 0 || size_t(role.index) >= dimensions.size()) {
            return nullptr;
        }
        const ReportDimension dimension = dimensions[size_t(role.index)];
        const qint64 index = role.index;
        addHeaderValueTypes(*menu, self, tableId, axis, index, dimension.valueType);
        menu->addSeparator();
        const auto kind = dimension.kind;
        // Matching concerns only headers that stand for a tag or label button. Total and custom
        // headers skip this whole section, its closing separator included.
        if (kind == ReportDimension::Kind::tagButton || kind == ReportDimension::Kind::labelButton) {
            // A header counts as matched when a colour can be found for it. The submenu is offered
            // only to unmatched headers, but the "Remove Match" items below appear for either.
            const bool matched = headerColor(dimension).has_value();
            if (!matched) {
                QMenu* submenu = menu->addMenu(QStringLiteral("Match to Button"));
                // The provider's argument is true for label buttons and false for tag buttons.
                // Without a provider the list is empty, and the submenu ends up with its disabled
                // line.
                const QStringList candidates =
                    matchCandidatesProvider
                        ? matchCandidatesProvider(kind == ReportDimension::Kind::labelButton)
                        : QStringList();
                const std::vector<QString> known = dimension.allNames();
                for (const QString& candidate : candidates) {
                    // Names the header already answers to are left out. If it knows A and B and
                    // the candidates are B and C, only C is offered.
                    if (std::find(known.begin(), known.end(), candidate) != known.end()) {
                        continue;
                    }
                    ReportCellPainting::addMenuItem(
                        *submenu, candidate, false,
                        guarded(self, [kind, name = dimension.name, candidate](ReportGridView& g) {
                            // The callback gets kind and name, not table and index, so the match
                            // is reported for the dimension as such and not for one place in one
                            // table.
                            if (g.onDimensionMatched) {
                                g.onDimensionMatched(kind, name, candidate);
                            }
                        }));
                }
                // Tested after the loop, so it covers both an empty candidate list and one whose
                // names were all skipped. The disabled line keeps the submenu from opening blank.
                if (submenu->actions().isEmpty()) {
                    submenu->addAction(QStringLiteral("No Buttons in This Tag Window"))->setEnabled(false);
                }
            }
            // Unset aliases become an empty list, which adds no items. The loop keeps the
            // temporary vector alive until it ends.
            for (const QString& alias : dimension.aliases.value_or(std::vector<QString>{})) {
                ReportCellPainting::addMenuItem(
                    *menu, QStringLiteral("Remove Match “") + alias + QStringLiteral("”"), false,
                    guarded(self, [kind, name = dimension.name, alias](ReportGridView& g) {
                        if (g.onDimensionUnmatched) {
                            g.onDimensionUnmatched(kind, name, alias);
                        }
                    }));
            }
            menu->addSeparator();
        }
        // A total header can be neither renamed here nor removed at the end of the menu, but it
        // does take a colour.
        if (kind != ReportDimension::Kind::total) {
            ReportCellPainting::addMenuItem(
                *menu, QStringLiteral("Rename…"), false,
                guarded(self, [slot](ReportGridView& g) { g.cellRenameRequested(slot); }));
        }
        ReportCellPainting::addMenuItem(*menu, QStringLiteral("Change Color…"), false,
                                        guarded(self, [slot, tableId, axis, index](ReportGridView& g) {
                                            // The anchor is placed when the item is picked, not
                                            // when the menu is built, and only if someone handles
                                            // the request. The slot says where the picker goes,
                                            // while axis and index say which dimension it changes.
                                            if (g.onDimensionColorPickRequested) {
                                                g.onDimensionColorPickRequested(tableId, axis, index,
                                                                                g.anchorOver(slot));
                                            }
                                        }));
        // Offered only when the header carries a colour of its own. A total has no button whose
        // colour could return, hence the different title. A custom header gets no such item.
        if (dimension.color && kind != ReportDimension::Kind::custom) {
            ReportCellPainting::addMenuItem(*menu,
                                            kind == ReportDimension::Kind::total
                                                ? QStringLiteral("Remove Color")
                                                : QStringLiteral("Use Button Color"),
                                            false, guarded(self, [tableId, axis, index](ReportGridView& g) {
                                                if (g.onDimensionColorCleared) {
                                                    g.onDimensionColorCleared(tableId, axis, index);
                                                }
                                            }));
        }
        if (kind != ReportDimension::Kind::total) {
            menu->addSeparator();
            ReportCellPainting::addMenuItem(*menu, QStringLiteral("Remove"), false,
                                            guarded(self, [tableId, axis, index](ReportGridView& g) {
                                                if (g.onDimensionRemoved) {
                                                    g.onDimensionRemoved(tableId, axis, index);
                                                }
                                            }));
        }
        return menu;
    }

    if (role.kind == ReportGridRole::Kind::value) {
        const ValueCellKind kind = valueCellKind(*table, role.index, role.column);
        // Returning null for an unbound cell is what makes cellContextRequested open the popover
        // instead.
        if (!kind.binding) {
            return nullptr;
        }
        // Overrides are looked up by the identity keys of the row and column, not by position. The
        // role's index and column must lie within the table's rows and columns, since they index
        // both lists directly.
        const ReportCellValueOverride* valueOverride = table->valueOverride(
            table->rows[size_t(role.index)].identityKey(), table->columns[size_t(role.column)].identityKey());
        // No override becomes nullopt, which matches "Use Default". An override equal to the
        // default still counts as an override and ticks its own type.
        const std::optional<ReportValueType> current =
            valueOverride ? std::optional(valueOverride->valueType) : std::nullopt;
        const qint64 row = role.index;
        const qint64 column = role.column;
        const std::pair<QString, std::optional<ReportValueType>> choices[] = {
            {QStringLiteral("Count"), ReportValueType::count},
            {QStringLiteral("Time"), ReportValueType::duration},
            {QStringLiteral("Use Default"), std::nullopt}};
        for (const auto& [title, target] : choices) {
            ReportCellPainting::addMenuItem(
                *menu, title, ReportCellPainting::sameValueType(target, current),
                guarded(self, [tableId, row, column, target = target](ReportGridView& g) {
                    if (g.onCellValueTypeChanged) {
                        g.onCellValueTypeChanged(tableId, row, column, target);
                    }
                }));
        }
        menu->addSeparator();
        // One item for each dimension bound to the cell. The handler keeps a copy of the
        // dimension, as the loop's reference ends with this call.
        for (const ReportDimension& dimension : kind.binding->dimensions) {
            ReportCellPainting::addMenuItem(
                *menu, QStringLiteral("Remove ") + dimension.name, false,
                guarded(self, [tableId, row, column, dimension](ReportGridView& g) {
                    if (g.onCellBindingRemoved) {
                        g.onCellBindingRemoved(tableId, row, column, dimension);
                    }
                }));
        }
        menu->addSeparator();
        ReportCellPainting::addMenuItem(*menu, QStringLiteral("Clear Cell"), false,
                                        guarded(self, [tableId, row, column](ReportGridView& g) {
                                            if (g.onCellBindingRemoved) {
                                                // The same callback serves both removals: a
                                                // dimension takes out that one, nullopt clears the
                                                // whole binding.
                                                g.onCellBindingRemoved(tableId, row, column, std::nullopt);
                                            }
                                        }));
        return menu;
    }
    return nullptr;
}
