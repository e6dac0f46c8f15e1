// Every gesture of the two grids as one undoable edit of the report.
#include "Analytics/ui/AnalyticsView.h"

#include "Analytics/ui/ReportGridView.h"
#include "Analytics/ui/ReportTableView.h"
#include "Controls/ui/NativeColorPicker.h"
#include "TagWindows/TagWindowState.h"
#include "Utilities/SystemColors.h"

#include <QSet>
#include <QTimer>

namespace {

// Turns the callbacks of the rendered tables and the builder grid into undoable edits. A callback
// wraps its arguments in a transform, which takes the current template and returns a changed one
// or none, and hands it to the workspace through commit or, where a table is created, through
// commitSelectingNewTable. The grid takes over several callbacks from the table view, so
// connectTableCallbacks has to run before connectGridCallbacks. Callbacks hold the screen through
// a QPointer and test it before use, because they may be called after it is gone.
QString axisName(ReportAxis axis, const char* row, const char* column) {
    return QString::fromUtf8(axis == ReportAxis::row ? row : column);
}

} // namespace

// Passes no coalescing key. The colour picker needs one, so it calls the workspace directly
// instead of coming through here.
void AnalyticsView::commit(const QString& actionName, const ReportWorkspace::Transform& transform) {
    m_workspace.commit(actionName, transform);
}

// For edits that create a table. The workspace returns the new table's id, and the grid then
// selects that table; without an id the current selection is left alone.
void AnalyticsView::commitSelectingNewTable(const QString& actionName,
                                            const ReportWorkspace::Transform& transform) {
    const std::optional<QUuid> newTable = m_workspace.commitSelectingNewTable(actionName, transform);
    if (!newTable) {
        return;
    }
    // After the redraw, on a later turn.
    QPointer<AnalyticsView> self(this);
    // The id is copied into the lambda because newTable is gone by the time the timer fires. With
    // the view as the timer's context, Qt drops the call if the view is destroyed first.
    QTimer::singleShot(0, this, [self, id = *newTable] {
        if (self) {
            self->m_gridView->selectTables({id});
        }
    });
}

void AnalyticsView::addTableToReport() {
    commitSelectingNewTable(
        QStringLiteral("Add Table"),
        [](const ReportTemplate& t) -> std::optional<ReportTemplate> { return t.addingTable(); });
}

void AnalyticsView::setDefaultValueType(ReportValueType valueType) {
    commit(QStringLiteral("Change Report Default"),
           [valueType](const ReportTemplate& t) -> std::optional<ReportTemplate> {
               // Picking the value type already in force yields none rather than an identical
               // template.
               if (t.valueType == valueType) {
                   return std::nullopt;
               }
               ReportTemplate changed = t;
               changed.valueType = valueType;
               return changed;
           });
}

// Opens the colour panel for one header. Nothing is committed here: the handler installed below
// commits each colour the panel reports, possibly long after this method has returned.
void AnalyticsView::pickDimensionColor(const QUuid& tableId, ReportAxis axis, qint64 index, QWidget* anchor) {
    const ReportTable* table = editableTemplate().table(tableId);
    // The address may no longer match the report. With three rows, indexes 0 to 2 pass, while -1
    // and 3 return without opening the panel.
    if (!table || index < 0 || size_t(index) >= table->dimensions(axis).size()) {
        return;
    }
    // This reference serves only to find the starting colour. The handler keeps the table id, axis
    // and index instead, since a commit can replace the template that the reference points into.
    const ReportDimension& dimension = table->dimensions(axis)[size_t(index)];
    const QColor initial = dimension.color ? dimension.color->toColor() : SystemColors::accent();
    // Each request starts its own undo step; the colours the panel reports for it then join that step.
    m_workspace.endCoalescing();
    // The coalescing key names one header by table, axis and index. Row 2 and column 2 of the same
    // table therefore get different keys, while successive colours for one header share theirs.
    const QString target = tableId.toString() + u'/' + axis.storedText() + u'/' + QString::number(index);
    QPointer<AnalyticsView> self(this);
    // One picker serves all headers, so this assignment replaces the handler of the previous
    // request. It must come before show, or a reported colour could still go to the earlier
    // header.
    m_colorPicker->onColorSelected = [self, tableId, axis, index, target](const QColor& color,
                                                                          ColorSelectionMode) {
        if (!self) {
            return;
        }
        const CodableColor picked = CodableColor::fromColor(color);
        self->m_workspace.commit(
            QStringLiteral("Change Header Color"),
            [tableId, axis, index, picked](const ReportTemplate& t) {
                return t.settingDimensionColor(tableId, axis, index, picked);
            },
            target);
    };
    m_colorPicker->show(anchor, initial, ColorSelectionMode::fillColor);
}

// Lists the button names offered for matching a header: the label buttons when labelKind is true,
// the buttons of the other kinds when it is false. The names come in the window's button order.
QStringList AnalyticsView::matchableButtonNames(bool labelKind) const {
    std::vector<CustomTagButton> wanted;
    for (const CustomTagButton& button : tagWindowButtons()) {
        if ((button.kind == CustomTagButtonKind::label) == labelKind) {
            wanted.push_back(button);
        }
    }
    QStringList names;
    QSet<QString> seen;
    for (const CustomTagButton& button : orderSorted(wanted)) {
        // Compares labels exactly and keeps the first of equal ones, so Pass, Shot, Pass becomes
        // Pass, Shot. Names differing in letter case both stay.
        if (!seen.contains(button.label)) {
            seen.insert(button.label);
            names << button.label;
        }
    }
    return names;
}

// Gives the colour of a dropped tag button pill to the headers of its cell. It changes the passed
// template in place and is called from inside the transforms that add the pill, so pill and colour
// form one undo step.
void AnalyticsView::donatePillColor(const ReportDimension& dimension, const QUuid& tableId, qint64 row,
                                    qint64 column, ReportTemplate& reportTemplate) const {
    if (dimension.kind != ReportDimension::Kind::tagButton) {
        return;
    }
    const std::optional<QColor> color = buttonColor(dimension);
    if (!color) {
        return;
    }
    for (ReportTable& table : reportTemplate.tables) {
        if (table.id() != tableId) {
            continue;
        }
        // Both indexes are checked before either header is touched, so a cell outside the table
        // changes nothing.
        if (row < 0 || size_t(row) >= table.rows.size() || column < 0 ||
            size_t(column) >= table.columns.size()) {
            return;
        }
        for (ReportDimension* header : {&table.rows[size_t(row)], &table.columns[size_t(column)]}) {
            // Only a custom header without a colour takes the pill's. If the row is custom and
            // uncoloured and the column stands for a tag button, just the row changes; a colour
            // already chosen is never overwritten.
            if (header->kind == ReportDimension::Kind::custom && !header->color) {
                header->color = CodableColor::fromColor(*color);
            }
        }
        return;
    }
}

void AnalyticsView::connectTableCallbacks() {
    QPointer<AnalyticsView> self(this);
    ReportTableView& table = *m_tableView;
    table.onCellClicked = [self](const ReportCell& cell) {
        // The owner's handler is looked up at the time of the click, not when the callbacks are
        // connected, so the owner can set or replace it later. If none is set, the click is
        // ignored.
        if (self && self->onCellClicked) {
            self->onCellClicked(cell);
        }
    };
    table.onSelectionTagsChanged = [self](const std::vector<QUuid>& ids) {
        if (self && self->onSelectionTagsChanged) {
            self->onSelectionTagsChanged(ids);
        }
    };
    table.onDefaultValueTypeChanged = [self](ReportValueType type) {
        if (self) {
            self->setDefaultValueType(type);
        }
    };
    table.onHeaderValueTypeChanged = [self](const QUuid& id, ReportAxis axis, qint64 index,
                                            std::optional<ReportValueType> type) {
        if (self) {
            // Capturing with = copies the id although the parameter is a reference, so the
            // transform does not depend on the caller's arguments staying alive.
            self->commit(QStringLiteral("Change Header Value Type"), [=](const ReportTemplate& t) {
                return t.settingDimensionValueType(id, axis, index, type);
            });
        }
    };
    table.onCellValueTypeChanged = [self](const QUuid& id, qint64 row, qint64 column,
                                          std::optional<ReportValueType> type) {
        if (self) {
            self->commit(QStringLiteral("Change Cell Value Type"), [=](const ReportTemplate& t) {
                return t.settingCellValueType(id, row, column, type);
            });
        }
    };
    table.onDimensionColorPickRequested = [self](const QUuid& id, ReportAxis axis, qint64 index,
                                                 QWidget* anchor) {
        if (self) {
            self->pickDimensionColor(id, axis, index, anchor);
        }
    };
    table.onDimensionColorCleared = [self](const QUuid& id, ReportAxis axis, qint64 index) {
        if (self) {
            self->commit(QStringLiteral("Reset Header Color"), [=](const ReportTemplate& t) {
                // Resetting uses the same call as picking, with none as the colour. A later pick
                // for this header then starts from the system accent colour.
                return t.settingDimensionColor(id, axis, index, std::nullopt);
            });
        }
    };
}

void AnalyticsView::connectGridCallbacks() {
    QPointer<AnalyticsView> self(this);
    ReportGridView& grid = *m_gridView;
    // A handler that commits one edit while the screen exists.
    const auto edit = [self](const QString& name, ReportWorkspace::Transform transform) {
        if (self) {
            self->commit(name, transform);
        }
    };
    // The counterpart for gestures that produce a table, so that the new table ends up selected.
    const auto editNewTable = [self](const QString& name, ReportWorkspace::Transform transform) {
        if (self) {
            self->commitSelectingNewTable(name, transform);
        }
    };
    // These assignments copy the handlers, so both grids commit the same edits under the same undo
    // names. Changing one of the table view's callbacks afterwards would not reach the grid.
    grid.onCellClicked = m_tableView->onCellClicked;
    grid.onDefaultValueTypeChanged = m_tableView->onDefaultValueTypeChanged;
    grid.onHeaderValueTypeChanged = m_tableView->onHeaderValueTypeChanged;
    grid.onCellValueTypeChanged = m_tableView->onCellValueTypeChanged;
    grid.onDimensionColorPickRequested = m_tableView->onDimensionColorPickRequested;
    grid.onDimensionColorCleared = m_tableView->onDimensionColorCleared;
    grid.onDimensionDropped = [edit](const QUuid& id, const ReportDimension& dimension, ReportAxis axis,
                                     qint64 at) {
        edit(axisName(axis, "Add Report Row", "Add Report Column"),
             [=](const ReportTemplate& t) { return t.addingDimension(dimension, id, axis, at); });
    };
    grid.onDimensionReplaced = [edit](const QUuid& id, ReportAxis axis, qint64 at,
                                      const ReportDimension& dimension) {
        edit(QStringLiteral("Replace Report Header"),
             [=](const ReportTemplate& t) { return t.replacingDimension(id, axis, at, dimension); });
    };
    grid.onDimensionMoved = [edit](const ReportHeaderAddress& from, const ReportHeaderAddress& to) {
        edit(QStringLiteral("Move Report Header"),
             [=](const ReportTemplate& t) { return t.movingDimension(from, to); });
    };
    grid.onDimensionCopied = [self](const ReportHeaderAddress& from, const ReportHeaderAddress& to) {
        if (!self) {
            return;
        }
        // Filled in by the transform and read after the commit, which works only because commit
        // runs the transform before returning. It stays empty when the copy fails, and then the
        // selection is not touched.
        std::optional<ReportSelection> shown;
        self->commit(QStringLiteral("Copy Report Header"),
                     [&](const ReportTemplate& t) -> std::optional<ReportTemplate> {
                         std::optional<ReportTemplate> copied = t.copyingDimension(from, to);
                         // The position has to be worked out on the copied template, whose target
                         // axis already includes the new header.
                         const ReportTable* table = copied ? copied->table(to.tableId) : nullptr;
                         if (!table) {
                             return std::nullopt;
                         }
                         // The copy lands at the insertion index, or last when that lies past the end.
                         const qint64 last = qint64(table->dimensions(to.axis).size()) - 1;
                         // With four headers after the copy, last is 3: an insertion index of 6
                         // selects header 3, and an index of 1 selects header 1.
                         shown = ReportSelection::header(to.tableId, to.axis,
                                                         std::clamp(to.index, qint64(0), last));
                         return copied;
                     });
        if (shown) {
            // Waits for a later turn, as commitSelectingNewTable does, so that the grid has been
            // redrawn with the copied header before it is asked to select it.
            QTimer::singleShot(0, self, [self, selection = *shown] {
                if (self) {
                    self->m_gridView->showSelection(selection);
                }
            });
        }
    };
    grid.onDimensionRemoved = [edit](const QUuid& id, ReportAxis axis, qint64 at) {
        edit(axisName(axis, "Remove Report Row", "Remove Report Column"),
             [=](const ReportTemplate& t) { return t.removingDimension(id, axis, at); });
    };
    grid.onCustomDimensionCreated = [edit](const QUuid& id, ReportAxis axis, const QString& name) {
        edit(axisName(axis, "Add Custom Row", "Add Custom Column"),
             [=](const ReportTemplate& t) { return t.addingCustomDimension(id, axis, name); });
    };
    grid.onDimensionRenamed = [edit](const QUuid& id, ReportAxis axis, qint64 at, const QString& name) {
        edit(QStringLiteral("Rename Report Header"),
             [=](const ReportTemplate& t) { return t.renamingDimension(id, axis, at, name); });
    };
    // The names are gathered at each request, so they follow the window's current buttons. Once
    // the screen is gone the list is empty.
    grid.matchCandidatesProvider = [self](bool labelKind) {
        return self ? self->matchableButtonNames(labelKind) : QStringList();
    };
    // No table or index is passed: an alias goes by the dimension's kind and name, not by the
    // position of the header where the gesture was made.
    grid.onDimensionMatched = [edit](ReportDimension::Kind kind, const QString& name, const QString& alias) {
        edit(QStringLiteral("Match Report Header"),
             [=](const ReportTemplate& t) { return t.addingAlias(kind, name, alias); });
    };
    grid.onDimensionUnmatched = [edit](ReportDimension::Kind kind, const QString& name,
                                       const QString& alias) {
        edit(QStringLiteral("Remove Report Header Match"),
             [=](const ReportTemplate& t) { return t.removingAlias(kind, name, alias); });
    };
    grid.onCellBindingDropped = [self, edit](const QUuid& id, qint64 row, qint64 column,
                                             const ReportDimension& dimension) {
        edit(QStringLiteral("Add Cell Pill"), [=](const ReportTemplate& t) {
            std::optional<ReportTemplate> bound = t.addingCellBinding(id, row, column, dimension);
            // The screen is needed only to look up the button's colour. Without it the pill is
            // still bound, just with no colour handed on.
            if (bound && self) {
                self->donatePillColor(dimension, id, row, column, *bound);
            }
            return bound;
        });
    };
    // The dimension is optional: a value names one pill of the cell, and none is what Cut Cell and
    // Clear Cell pass.
    grid.onCellBindingRemoved = [edit](const QUuid& id, qint64 row, qint64 column,
                                       const std::optional<ReportDimension>& dimension) {
        edit(QStringLiteral("Remove Cell Pill"),
             [=](const ReportTemplate& t) { return t.removingCellBinding(id, row, column, dimension); });
    };
    grid.onCellBindingToNewColumn = [self, edit](const QUuid& id, qint64 row,
                                                 const ReportDimension& dimension) {
        edit(QStringLiteral("Add Cell Pill"), [=](const ReportTemplate& t) -> std::optional<ReportTemplate> {
            // The row is given and the column left open, which asks for a new column to hold the
            // pill.
            std::optional<ReportTemplate> bound =
                t.addingCounterpartBinding(id, row, std::nullopt, dimension);
            const ReportTable* table = bound ? bound->table(id) : nullptr;
            // Covers both a refused binding and a table id the result does not contain. Returning
            // none here also keeps the column count below from being read through a null pointer.
            if (!table) {
                return std::nullopt;
            }
            if (self) {
                // The column is counted after the binding, and the new one is taken to be last: a
                // table that had three columns now has four, so the pill's cell is in column 3.
                self->donatePillColor(dimension, id, row, qint64(table->columns.size()) - 1, *bound);
            }
            return bound;
        });
    };
    // Mirrors the new-column case with the axes swapped: the column is given, the row left open,
    // and the colour goes to the cell in the last row. With two rows before the drop, that is row
    // 2.
    grid.onCellBindingToNewRow = [self, edit](const QUuid& id, qint64 column,
                                              const ReportDimension& dimension) {
        edit(QStringLiteral("Add Cell Pill"), [=](const ReportTemplate& t) -> std::optional<ReportTemplate> {
            std::optional<ReportTemplate> bound =
                t.addingCounterpartBinding(id, std::nullopt, column, dimension);
            const ReportTable* table = bound ? bound->table(id) : nullptr;
            if (!table) {
                return std::nullopt;
            }
            if (self) {
                self->donatePillColor(dimension, id, qint64(table->rows.size()) - 1, column, *bound);
            }
            return bound;
        });
    };
    // A move creates no table, so it uses the plain edit, while the copy below goes through the
    // one that selects its result.
    grid.onTableMoved = [edit](const QUuid& id, qint64 row, qint64 col) {
        edit(QStringLiteral("Move Table"),
             [=](const ReportTemplate& t) { return t.movingTable(id, row, col); });
    };
    grid.onTableCopied = [editNewTable](const QUuid& id, qint64 row, qint64 col) {
        editNewTable(QStringLiteral("Copy Table"),
                     [=](const ReportTemplate& t) { return t.copyingTable(id, row, col); });
    };
    grid.onHeaderExtractedToNewTable = [editNewTable](const ReportHeaderAddress& from, qint64 row, qint64 col,
                                                      bool copying) {
        // One gesture serves both cases: the copying flag picks the undo name here and is passed
        // on to the transform, so the name always matches the kind of edit requested.
        editNewTable(copying ? QStringLiteral("Copy to New Table") : QStringLiteral("Move to New Table"),
                     [=](const ReportTemplate& t) {
                         return t.extractingDimensionToNewTable(from, row, col, copying);
                     });
    };
    // Shares its undo name with the Add Table command, but starts the table from the dropped
    // dimension at the given sheet position.
    grid.onNewTableFromPill = [editNewTable](const ReportDimension& dimension, qint64 row, qint64 col) {
        editNewTable(QStringLiteral("Add Table"),
                     [=](const ReportTemplate& t) { return t.addingTable(dimension, row, col); });
    };
    grid.onTableDuplicated = [editNewTable](const QUuid& id) {
        editNewTable(QStringLiteral("Duplicate Table"),
                     [=](const ReportTemplate& t) { return t.duplicatingTable(id); });
    };
    grid.onTableRenamed = [edit](const QUuid& id, const QString& name) {
        edit(QStringLiteral("Rename Table"),
             [=](const ReportTemplate& t) { return t.renamingTable(id, name); });
    };
    grid.onTablesDeleted = [edit](const std::vector<QUuid>& ids) {
        // One id gives "Delete Table" and two give "Delete Tables". All the ids go into one
        // transform, so a single undo step covers the whole deletion.
        edit(ids.size() < 2 ? QStringLiteral("Delete Table") : QStringLiteral("Delete Tables"),
             [=](const ReportTemplate& t) { return t.removingTables(ids); });
    };
    grid.onCellDeleted = [edit](const QUuid& id, qint64 row, qint64 column) {
        edit(QStringLiteral("Clear Cell"),
             [=](const ReportTemplate& t) { return t.removingCellBinding(id, row, column, std::nullopt); });
    };
    // The slot check is put off to a later turn, when the grid's drag handler has returned. The
    // screen is tested twice because it can go away between the end of the drag and that turn.
    grid.onDragActivityEnded = [self] {
        if (self) {
            QTimer::singleShot(0, self, [self] {
                if (self) {
                    self->checkGridSlotCounts();
                }
            });
        }
    };
}
