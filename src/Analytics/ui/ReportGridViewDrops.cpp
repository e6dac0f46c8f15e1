// The builder grid as a drop target and as the source of header and table drags.
#include "Analytics/ui/ReportGridView.h"

#include "Analytics/ReportDimensionPasteboard.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

// Drags that didn't start in this run of the program are refused before their content is read.
// Null data gives nullopt as well.
std::optional<ReportDimensionDragPayload> ReportGridView::payloadOf(const QMimeData* mimeData) const {
    if (!mimeData || !ReportDimensionPasteboard::isFromThisRun(mimeData)) {
        return std::nullopt;
    }
    return ReportDimensionPasteboard::read(mimeData);
}

// Both hovering and dropping are decided here, so with the same point and the same keys the edit
// matches the feedback that was shown. Gives nullopt without a rendered template, outside the
// slots, or when ReportDropRules refuses.
std::optional<ReportDropKind> ReportGridView::dropDestination(const ReportDimensionDragPayload& payload,
                                                              const QPointF& point, bool copying) const {
    if (!m_renderedTemplate) {
        return std::nullopt;
    }
    const std::optional<Slot> slot = slotAt(point);
    if (!slot) {
        return std::nullopt;
    }
    const ReportGridRole role = roleAt(slot->row, slot->column);
    // Tells the rules which side of an occupied header the pointer is on, along the direction its
    // axis runs. For a column header from x 100 to 180 the centre is 140: x 150 is the trailing
    // half, while 140 itself still counts as leading. Other slots leave it false.
    bool trailingHalf = false;
    if (role.isHeader() && role.occupied) {
        const QRectF rect = slotRect(slot->row, slot->column);
        trailingHalf = role.headerAxis() == ReportAxis::column ? point.x() > rect.center().x()
                                                               : point.y() > rect.center().y();
    }
    return ReportDropRules::destination(payload, role, slot->row, slot->column, trailingHalf, copying,
                                        *m_renderedTemplate);
}

namespace {

// Alt (or Shift) makes a copy; so does a drag that offers nothing but copying.
bool isCopying(const QDropEvent& event) {
    // The comparison is exact. The grid's own drags offer both copy and move, so they count as
    // copies only while Alt or Shift is held.
    return event.possibleActions() == Qt::CopyAction ||
           (event.modifiers() & (Qt::AltModifier | Qt::ShiftModifier)) != 0;
}

// This is only what the drag system is told. The edit itself is made through fireDrop, and
// startDrag doesn't use the result of the drag, so a move removes nothing at the source by itself.
Qt::DropAction operationOf(const ReportDropKind& kind) {
    switch (kind.kind) {
    case ReportDropKind::Kind::moveHeader:
    case ReportDropKind::Kind::moveTable:
        return Qt::MoveAction;
    case ReportDropKind::Kind::extractToNewTable:
        return kind.copying ? Qt::CopyAction : Qt::MoveAction;
    default:
        return Qt::CopyAction;
    }
}

} // namespace

// Shared by enter and move events. It either shows feedback and returns the matching action, or
// clears the feedback and returns IgnoreAction, so a refused slot never keeps the marker of the
// slot before it.
Qt::DropAction ReportGridView::handleDragUpdate(const QMimeData* mimeData, const QPointF& point,
                                                bool copying) {
    const std::optional<ReportDimensionDragPayload> payload = payloadOf(mimeData);
    const std::optional<Slot> slot = slotAt(point);
    const std::optional<ReportDropKind> kind =
        payload && slot ? dropDestination(*payload, point, copying) : std::nullopt;
    if (!kind) {
        clearFeedback();
        return Qt::IgnoreAction;
    }
    showFeedback(*kind, *payload, *slot);
    return operationOf(*kind);
}

void ReportGridView::dragEnterEvent(QDragEnterEvent* event) {
    // A foreign drag is turned away before m_isDropTargetActive is set, so nothing has to be
    // undone for it.
    if (!payloadOf(event->mimeData())) {
        event->ignore();
        return;
    }
    m_isDropTargetActive = true;
    const Qt::DropAction action = handleDragUpdate(event->mimeData(), event->position(), isCopying(*event));
    // Refused here perhaps, but the drag may move on to a slot that takes it: keep its moves coming.
    event->setDropAction(action);
    event->accept();
}

void ReportGridView::dragMoveEvent(QDragMoveEvent* event) {
    const Qt::DropAction action = handleDragUpdate(event->mimeData(), event->position(), isCopying(*event));
    // Refuses only this position. m_isDropTargetActive stays set until the drag leaves or drops,
    // since the next slot may accept.
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void ReportGridView::dragLeaveEvent(QDragLeaveEvent* event) {
    event->accept();
    endDropTarget();
}

void ReportGridView::dropEvent(QDropEvent* event) {
    clearFeedback();
    const std::optional<ReportDimensionDragPayload> payload = payloadOf(event->mimeData());
    // The destination is worked out again from the drop event instead of being kept from the last
    // move, because the pointer or the modifier keys may have changed since.
    const std::optional<ReportDropKind> kind =
        payload ? dropDestination(*payload, event->position(), isCopying(*event)) : std::nullopt;
    // No leave event follows a drop, so a refused drop has to end the target state itself.
    if (!kind) {
        event->ignore();
        endDropTarget();
        return;
    }
    event->setDropAction(operationOf(*kind));
    event->accept();
    // The edit runs on a later turn, after the drag machinery is done with this view.
    QPointer<ReportGridView> self(this);
    // The kind and payload are captured by value because the event and its mime data don't last
    // until the timer fires. endDropTarget below therefore runs first, and onDragActivityEnded is
    // called before the edit.
    QTimer::singleShot(0, this, [self, kind = *kind, payload = *payload] {
        if (self) {
            self->fireDrop(kind, payload);
        }
    });
    endDropTarget();
}

// Runs after each leave and each drop, accepted or not. A drag that starts and drops in this grid
// calls onDragActivityEnded here and again at the end of startDrag, so the receiver must cope with
// repeated calls.
void ReportGridView::endDropTarget() {
    m_isDropTargetActive = false;
    clearFeedback();
    if (onDragActivityEnded) {
        onDragActivityEnded();
    }
}

// Translates the decided drop into one callback. The view doesn't change the template itself, and
// a callback that isn't set makes the drop do nothing.
void ReportGridView::fireDrop(const ReportDropKind& kind, const ReportDimensionDragPayload& payload) {
    using Kind = ReportDropKind::Kind;
    const ReportDimension& dimension = payload.dimension;
    switch (kind.kind) {
    case Kind::addHeader:
        if (onDimensionDropped) {
            onDimensionDropped(kind.tableId, dimension, kind.axis, kind.index);
        }
        return;
    case Kind::replaceHeader:
        if (onDimensionReplaced) {
            onDimensionReplaced(kind.tableId, kind.axis, kind.index, dimension);
        }
        return;
    case Kind::moveHeader:
    case Kind::copyHeader: {
        // A header can be moved or copied only if the payload says where it came from. The
        // template is checked again because this runs on a later turn than the drop decision.
        if (!payload.sourceAxis || !payload.sourceIndex || !m_renderedTemplate) {
            return;
        }
        const std::optional<QUuid> source =
            ReportDropRules::sourceTable(payload, *m_renderedTemplate, kind.tableId);
        const ReportHeaderAddress from{*source, *payload.sourceAxis, *payload.sourceIndex};
        // The target index is the insertion position that showInsertionLine marked during the
        // drag.
        const ReportHeaderAddress to{kind.tableId, kind.axis, kind.index};
        const auto& callback = kind.kind == Kind::moveHeader ? onDimensionMoved : onDimensionCopied;
        if (callback) {
            callback(from, to);
        }
        return;
    }
    case Kind::bindCell:
        if (onCellBindingDropped) {
            onCellBindingDropped(kind.tableId, kind.row, kind.column, dimension);
        }
        return;
    // Only the row is passed, as the column doesn't exist yet. The new row case below is the
    // mirror image and passes only the column.
    case Kind::bindNewColumn:
        if (onCellBindingToNewColumn) {
            onCellBindingToNewColumn(kind.tableId, kind.row, dimension);
        }
        return;
    case Kind::bindNewRow:
        if (onCellBindingToNewRow) {
            onCellBindingToNewRow(kind.tableId, kind.column, dimension);
        }
        return;
    case Kind::moveTable:
        if (onTableMoved) {
            onTableMoved(kind.tableId, kind.sheetRow, kind.sheetCol);
        }
        return;
    case Kind::copyTable:
        if (onTableCopied) {
            onTableCopied(kind.tableId, kind.sheetRow, kind.sheetCol);
        }
        return;
    // The header is named by its source address in kind, not by the dimension in the payload, and
    // copying tells the receiver whether the original stays.
    case Kind::extractToNewTable:
        if (onHeaderExtractedToNewTable) {
            onHeaderExtractedToNewTable(kind.source, kind.sheetRow, kind.sheetCol, kind.copying);
        }
        return;
    case Kind::newTable:
        if (onNewTableFromPill) {
            onNewTableFromPill(dimension, kind.sheetRow, kind.sheetCol);
        }
        return;
    }
}

// --- Feedback ------------------------------------------------------------------------------------

void ReportGridView::clearFeedback() {
    // Repaints only if something was showing, so calling this on every refused move costs little.
    if (m_dropFeedback) {
        m_dropFeedback.reset();
        update();
    }
}

void ReportGridView::showFootprint(const std::optional<QRectF>& rect) {
    if (!rect) {
        return; // the feedback stays as it was
    }
    m_feedbackStyle = FeedbackStyle::footprint;
    m_dropFeedback = *rect;
    update();
}

// Converts a header index into pixels. Headers start one slot past the corner: with the origin at
// row 4, column 2, row header 0 is at row 5, column 2, and column header 1 is at row 4, column 4.
std::optional<QRectF> ReportGridView::headerSlotRect(const QUuid& tableId, ReportAxis axis,
                                                     qint64 slotIndex) const {
    const ReportTable* table = renderedTable(tableId);
    if (!table) {
        return std::nullopt;
    }
    const qint64 row = axis == ReportAxis::row ? table->originRow + 1 + slotIndex : table->originRow;
    const qint64 col = axis == ReportAxis::row ? table->originCol : table->originCol + 1 + slotIndex;
    if (row < 0 || col < 0 || row >= m_slotCounts.rows || col >= m_slotCounts.columns) {
        return std::nullopt;
    }
    const ReportGridRole role = roleAt(row, col);
    // The computed slot may lie past this table's header slots, on free space or on another table.
    // Only a slot whose role names the same table, axis and index is accepted.
    if (!role.isHeader() || role.headerAxis() != axis || role.tableId != tableId || role.index != slotIndex) {
        return std::nullopt;
    }
    return slotRect(row, col);
}

// Row padding lies just right of the last column and is counted by row; column padding lies just
// below the last row and is counted by column. With the origin at row 4 and the last column at 5,
// row padding 1 is at row 6, column 6.
std::optional<QRectF> ReportGridView::paddingSlotRect(const QUuid& tableId, ReportGridRole::Kind kind,
                                                      qint64 index) const {
    const ReportTable* table = renderedTable(tableId);
    if (!table) {
        return std::nullopt;
    }
    const bool rowPadding = kind == ReportGridRole::Kind::rowPadding;
    const qint64 row = rowPadding ? table->originRow + 1 + index : table->lastRow() + 1;
    const qint64 col = rowPadding ? table->lastColumn() + 1 : table->originCol + 1 + index;
    if (row >= m_slotCounts.rows || col >= m_slotCounts.columns) {
        return std::nullopt;
    }
    const ReportGridRole role = roleAt(row, col);
    // The position beside the table may have another role or belong to another table, in which
    // case there is nothing to mark.
    if (role.kind != kind || role.tableId != tableId || role.index != index) {
        return std::nullopt;
    }
    return slotRect(row, col);
}

// Marks the gap before the header at insertionIndex. An index equal to the number of headers works
// if an empty header slot follows them to anchor on. Unlike showFootprint, a missing anchor clears
// the earlier feedback.
void ReportGridView::showInsertionLine(const QUuid& tableId, ReportAxis axis, qint64 insertionIndex) {
    const ReportTable* table = renderedTable(tableId);
    const std::optional<QRectF> anchor = table ? headerSlotRect(tableId, axis, insertionIndex) : std::nullopt;
    if (!anchor) {
        clearFeedback();
        return;
    }
    // If the table's frame has no pixel rectangle, the line spans the whole widget instead.
    const QRectF tableRect = pixelRect(table->frame()).value_or(QRectF(rect()));
    m_feedbackStyle = FeedbackStyle::insertionLine;
    if (axis == ReportAxis::row) {
        // The line is 3 pixels thick and centred on the slot's leading edge: with the top at 120
        // it covers 118.5 to 121.5.
        m_dropFeedback = QRectF(tableRect.left(), anchor->top() - 1.5, tableRect.width(), 3);
    } else {
        m_dropFeedback = QRectF(anchor->left() - 1.5, tableRect.top(), 3, tableRect.height());
    }
    update();
}

void ReportGridView::showFeedback(const ReportDropKind& kind, const ReportDimensionDragPayload& payload,
                                  const Slot& slot) {
    using Kind = ReportDropKind::Kind;
    // Previews the outcome of the drop in two styles: an insertion line for moved or copied
    // headers, a footprint for the rest. The table may be null here, so each case that reads it
    // checks first.
    const QRectF underPointer = slotRect(slot.row, slot.column);
    const ReportTable* table = renderedTable(kind.tableId);
    const bool totalPill = payload.dimension.kind == ReportDimension::Kind::total;
    // The strip a new total line would fill, next to the table and including its header slot. With
    // 3 rows and 2 columns the height is 4 and the width 3: a new row is 1 by 3 slots at originRow
    // + 4, a new column 4 by 1 at originCol + 3.
    const auto newLine = [this, table](ReportAxis axis) -> std::optional<QRectF> {
        if (!table) {
            return std::nullopt;
        }
        const qint64 height = qint64(table->rows.size()) + 1;
        const qint64 width = qint64(table->columns.size()) + 1;
        return pixelRect(axis == ReportAxis::row
                             ? SheetRect{table->originRow + height, table->originCol, 1, width}
                             : SheetRect{table->originRow, table->originCol + width, height, 1});
    };
    switch (kind.kind) {
    case Kind::addHeader:
        showFootprint(headerSlotRect(kind.tableId, kind.axis, kind.index));
        return;
    case Kind::replaceHeader: {
        std::optional<QRectF> line;
        // Replacing a total marks its entire line, while replacing another header marks just the
        // slot under the pointer. That slot is also used when the line can't be turned into
        // pixels.
        if (table && kind.index >= 0 && size_t(kind.index) < table->dimensions(kind.axis).size() &&
            table->dimensions(kind.axis)[size_t(kind.index)].kind == ReportDimension::Kind::total) {
            if (const std::optional<SheetRect> sheet = lineSheetRect(kind.tableId, kind.axis, kind.index)) {
                line = pixelRect(*sheet);
            }
        }
        showFootprint(line ? line : underPointer);
        return;
    }
    case Kind::moveHeader:
    case Kind::copyHeader:
        showInsertionLine(kind.tableId, kind.axis, kind.index);
        return;
    case Kind::bindCell:
        showFootprint(underPointer);
        return;
    case Kind::bindNewColumn:
        // A total pill previews a whole new column, other pills only the padding slot beside the
        // target row.
        showFootprint(totalPill ? newLine(ReportAxis::column)
                                : paddingSlotRect(kind.tableId, ReportGridRole::Kind::rowPadding, kind.row));
        return;
    case Kind::bindNewRow:
        showFootprint(totalPill
                          ? newLine(ReportAxis::row)
                          : paddingSlotRect(kind.tableId, ReportGridRole::Kind::columnPadding, kind.column));
        return;
    case Kind::moveTable:
    case Kind::copyTable:
        // The footprint has the table's present size plus one slot each way for the headers: 3
        // rows and 2 columns cover 4 by 3 slots at the target.
        if (table) {
            showFootprint(pixelRect({kind.sheetRow, kind.sheetCol, qint64(table->rows.size()) + 1,
                                     qint64(table->columns.size()) + 1}));
        }
        return;
    case Kind::extractToNewTable:
        // An extracted line takes the crossing headers with it. A row from a table with 2 columns
        // covers 2 by 3 slots: the header row, the row itself, and the extra column for its own
        // header.
        if (const ReportTable* source = renderedTable(kind.source.tableId)) {
            showFootprint(
                pixelRect(kind.source.axis == ReportAxis::row
                              ? SheetRect{kind.sheetRow, kind.sheetCol, 2, qint64(source->columns.size()) + 1}
                              : SheetRect{kind.sheetRow, kind.sheetCol, qint64(source->rows.size()) + 1, 2}));
        }
        return;
    case Kind::newTable:
        // Room for the corner, one row header, one column header and the value where they cross.
        showFootprint(pixelRect({kind.sheetRow, kind.sheetCol, 2, 2}));
        return;
    }
}

// --- Drags from the grid -------------------------------------------------------------------------

void ReportGridView::cellDragRequested(const Slot& slot, const QPoint& pressPosition) {
    const ReportGridRole role = roleAt(slot.row, slot.column);
    const ReportTable* table = renderedTable(role.tableId);
    // The corner stands for the whole table, so it is handled before the header checks. Without a
    // rendered table the footprint stays empty and the ghost shows just the grabbed slot.
    if (role.kind == ReportGridRole::Kind::corner) {
        m_isDraggingHeader = true;
        std::optional<SheetRect> footprint;
        if (table) {
            footprint = table->frame();
        }
        startDrag(ReportDimensionPasteboard::writeTableMove(role.tableId,
                                                            table ? table->name : QStringLiteral("Table")),
                  footprint, slot, pressPosition);
        return;
    }
    // Values, padding and empty header slots start no drag. The early returns come before
    // m_isDraggingHeader is set, because only startDrag clears it again.
    if (!role.isHeader() || !role.occupied || !table) {
        return;
    }
    const std::vector<ReportDimension>& dimensions = table->dimensions(role.headerAxis());
    if (role.index < 0 || size_t(role.index) >= dimensions.size()) {
        return;
    }
    m_isDraggingHeader = true;
    startDrag(ReportDimensionPasteboard::write(dimensions[size_t(role.index)], role.headerAxis(), role.index,
                                               role.tableId),
              lineSheetRect(role.tableId, role.headerAxis(), role.index), slot, pressPosition);
}

void ReportGridView::startDrag(std::unique_ptr<QMimeData> mimeData, const std::optional<SheetRect>& footprint,
                               const Slot& grabbed, const QPoint& pressPosition) {
    auto* drag = new QDrag(this);
    // QDrag takes ownership of the mime data, so the unique_ptr has to let go of it.
    drag->setMimeData(mimeData.release());
    // The ghost shows the whole dragged extent where it lies and follows the pointer from where it was
    // grabbed.
    const QRectF extent =
        (footprint ? pixelRect(*footprint) : std::nullopt).value_or(slotRect(grabbed.row, grabbed.column));
    // Without a visible footprint the extent is the grabbed slot. Rounding outward to whole pixels
    // keeps the edges of the ghost from being cut off.
    const QRect pixels = extent.toAlignedRect();
    drag->setPixmap(grab(pixels));
    // The hot spot is relative to the ghost: a press at (130, 45) on an extent starting at (100,
    // 40) gives (30, 5).
    drag->setHotSpot(pressPosition - pixels.topLeft());
    // The drag runs its own event loop, during which this view may be destroyed. From there on,
    // members are reached only through self.
    QPointer<ReportGridView> self(this);
    // When set, dragRunner takes the place of exec. Qt disposes of a QDrag after exec, so only
    // this branch has to schedule the deletion.
    if (dragRunner) {
        dragRunner(drag);
        drag->deleteLater();
    } else {
        // Only this program reads the private formats, so other programs take nothing from the drag.
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    }
    // Reached however the drag ended, cancelled or dropped, so the flag set by cellDragRequested
    // doesn't outlast the drag.
    if (self) {
        self->m_isDraggingHeader = false;
        if (self->onDragActivityEnded) {
            self->onDragActivityEnded();
        }
    }
}
