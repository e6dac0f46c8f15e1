// Clip drag and drop: ghosts that follow the pointer, the insertion line at the slot under it, and
// the move or copy reported at the release. The controller never edits the stack here; the owner
// commits the report through the stack manager.
#include "Stack/StackManager.h"
#include "Stack/StackSelectionQueries.h"
#include "Stack/ui/StackBackdropClipView.h"
#include "Stack/ui/StackClipDragGhost.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackController.h"
#include "Stack/ui/StackRowView.h"
#include "Utilities/SystemColors.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScrollArea>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Applied to the dragged clips in the row while they are being moved. A copy leaves them opaque,
// and handleDragEnd puts 1.0 back.
constexpr double clipDragSourceAlpha = 0.3;

// The point must be relative to the window that holds the widget, since the mapping starts from
// widget->window().
QPointF clipDragPointIn(const QWidget* widget, QPointF locationInWindow) {
    return widget->mapFrom(widget->window(), locationInWindow);
}

} // namespace

// The ids come back in stack order, row by row, whatever order they were selected in: with rows
// [A, B] and [C], a selection of C and A gives A, C. Grabbing a clip outside the selection, or the
// only selected one, drags that clip alone.
std::vector<QUuid> StackController::draggedItemsFor(const QUuid& itemId) const {
    if (!selectedItemIds.contains(itemId) || selectedItemIds.size() < 2) {
        return {itemId};
    }
    std::vector<QUuid> items;
    for (const StackRow& row : stackManager().stack().rows) {
        for (const StackItem& item : row.items) {
            if (selectedItemIds.contains(item.id)) {
                items.push_back(item.id);
            }
        }
    }
    return items;
}

// Sets all the state that handleDragMove and handleDragEnd work from. An id without a view changes
// nothing, so no ghost appears.
void StackController::handleDragStart(const QUuid& itemId, QPointF locationInWindow) {
    StackClipView* grabbed = clipView(itemId);
    if (grabbed == nullptr) {
        return;
    }
    dragItemId = itemId;
    // Fixed for the whole drag: Shift released later still copies, Shift pressed later does not.
    dragIsCopy = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
    dragBundleItemIds = draggedItemsFor(itemId);

    QWidget* container = containerView();
    const QSize size = grabbed->size();
    auto* ghost = new StackClipDragGhost(StackClipDragGhost::Kind::primary, grabbed->clipColor(), container);
    const QPointF p = clipDragPointIn(container, locationInWindow);
    // The ghost is centred on the pointer, wherever the clip was grabbed: a pointer at (200, 50)
    // with an 80 by 30 clip gives an origin of (160, 35).
    const QPointF origin(p.x() - size.width() / 2.0, p.y() - size.height() / 2.0);
    ghost->setGeometry(QRect(origin.toPoint(), size));
    // Measured from the ghost's rounded position rather than from half its size, so the first move
    // does not shift it by a rounding pixel.
    dragMouseOffset = p - QPointF(ghost->pos());
    ghost->show();
    ghost->raise();
    dragGhostView = ghost;
    dragBundleGhosts.clear();
    dragBundleGhostOffsets.clear();

    // The other dragged clips line up left and right of the grabbed one, in stack order.
    const auto position = std::find(dragBundleItemIds.begin(), dragBundleItemIds.end(), itemId);
    if (dragBundleItemIds.size() > 1 && position != dragBundleItemIds.end()) {
        const size_t k = size_t(position - dragBundleItemIds.begin());
        // A dragged clip without a view gets no ghost, but still takes up room in the line-up,
        // with the grabbed clip's width.
        const auto widthOf = [&](size_t index) {
            const StackClipView* view = clipView(dragBundleItemIds[index]);
            return (view != nullptr ? view->width() : size.width()) + StackClipView::clipSpacing;
        };
        for (size_t j = 0; j < dragBundleItemIds.size(); ++j) {
            StackClipView* view = clipView(dragBundleItemIds[j]);
            if (j == k || view == nullptr) {
                continue;
            }
            double offset = 0;
            // Sums the widths from the left one of the two clips up to, but not including, the
            // right one, which is the distance between their left edges. With widths 100, 60, 40,
            // spacing s and the middle clip grabbed, the first ghost sits at -(100 + s) and the
            // third at 60 + s.
            for (size_t i = std::min(j, k); i < std::max(j, k); ++i) {
                offset += widthOf(i);
            }
            offset = j > k ? offset : -offset;
            auto* bundleGhost =
                new StackClipDragGhost(StackClipDragGhost::Kind::secondary, view->clipColor(), container);
            // Each ghost keeps its own clip's width but takes the grabbed clip's top and height,
            // so the line-up is level even when the clips come from different rows.
            bundleGhost->setGeometry(int(std::lround(ghost->x() + offset)), ghost->y(), view->width(),
                                     size.height());
            bundleGhost->show();
            bundleGhost->raise();
            // The two lists grow together, as handleDragMove pairs them by index. Clips without a
            // view are missing from both, so these indices do not match dragBundleItemIds.
            dragBundleGhosts.push_back(bundleGhost);
            dragBundleGhostOffsets.push_back(offset);
        }
    }

    if (!dragIsCopy) {
        for (const QUuid& id : dragBundleItemIds) {
            if (StackClipView* view = clipView(id)) {
                view->setAlphaValue(clipDragSourceAlpha);
            }
        }
    }
    // The line has to exist before the target is computed, because updateInsertionIndicator does
    // nothing without one. This way the slot is marked before the first move.
    ensureInsertionIndicator();
    updateDragTarget(locationInWindow);
}

// Moves the ghosts and then looks for the slot again. Without a ghost no drag was started and the
// call is ignored.
void StackController::handleDragMove(const QUuid&, QPointF locationInWindow) {
    if (!dragGhostView) {
        return;
    }
    const QPointF p = clipDragPointIn(containerView(), locationInWindow);
    dragGhostView->move((p - dragMouseOffset).toPoint());
    for (size_t i = 0; i < dragBundleGhosts.size(); ++i) {
        const double offset = i < dragBundleGhostOffsets.size() ? dragBundleGhostOffsets[i] : 0;
        if (dragBundleGhosts[i]) {
            // Placed from the primary ghost's new position, so that one has to move first. The
            // offsets are added afresh each time and rounding errors do not add up.
            dragBundleGhosts[i]->move(int(std::lround(dragGhostView->x() + offset)), dragGhostView->y());
        }
    }
    updateDragTarget(locationInWindow);
}

// A move counts the slots without the grabbed clip, a copy counts every clip, since the original
// stays. Outside the stack area the row is empty and the index 0, so test the row and not the
// index.
void StackController::updateDragTarget(QPointF locationInWindow) {
    const std::optional<ExternalDropTarget> target = computeDropTarget(locationInWindow, !dragIsCopy, true);
    dragTargetRowId = target ? std::optional<QUuid>(target->rowId) : std::nullopt;
    dragTargetIndex = target ? target->index : 0;
    updateInsertionIndicator();
}

// Picks a row from the pointer's height, then a slot from its x, both in document coordinates so
// that scrolling is accounted for. With excludingDraggedItem the index counts the row as if the
// grabbed clip were already taken out.
std::optional<StackController::ExternalDropTarget>
StackController::computeDropTarget(QPointF locationInWindow, bool excludingDraggedItem,
                                   bool useClosestRowFallback) const {
    const Stack& stack = stackManager().stack();
    if (stack.rows.empty()) {
        return std::nullopt;
    }
    const StackContainerView* container = containerView();
    const QWidget* document = container->documentView();
    const QScrollArea* scroll = container->scrollView();
    const QPointF d = document != nullptr ? clipDragPointIn(document, locationInWindow) : QPointF();
    // Tested against the scroll area, not the document, because the document can reach far beyond
    // what is visible.
    if (scroll == nullptr || !QRectF(scroll->rect()).contains(clipDragPointIn(scroll, locationInWindow))) {
        return std::nullopt; // outside the visible stack area
    }

    // The row the pointer's band overlaps most; the first of equal rows wins.
    const double bandHeight = dragGhostView ? dragGhostView->height() : StackClipView::clipHeight;
    const double bandTop = d.y() - bandHeight / 2;
    const double bandBottom = d.y() + bandHeight / 2;
    const auto rowRect = [&](const StackRowView* rowView) {
        const QPointF origin =
            document != nullptr ? rowView->mapTo(document, QPointF(0, 0)) : QPointF(rowView->pos());
        return QRectF(origin, QSizeF(rowView->size()));
    };
    const StackRow* best = nullptr;
    double bestOverlap = 0;
    for (const StackRow& row : stack.rows) {
        if (const StackRowView* rowView = container->rowView(row.id)) {
            const QRectF rect = rowRect(rowView);
            const double overlap =
                std::max(0.0, std::min(rect.bottom(), bandBottom) - std::max(rect.top(), bandTop));
            // A row must really overlap to be chosen. A pointer at y 50 with a 30 high band covers
            // 35 to 65; rows at 0 to 50 and 50 to 100 both overlap by 15, and the upper one stays.
            if (overlap > bestOverlap) {
                bestOverlap = overlap;
                best = &row;
            }
        }
    }
    // Covers a pointer between two rows or below the last one, where the band may touch no row:
    // the row with the nearest centre is taken.
    if (best == nullptr && useClosestRowFallback) {
        double bestDistance = std::numeric_limits<double>::infinity();
        for (const StackRow& row : stack.rows) {
            if (const StackRowView* rowView = container->rowView(row.id)) {
                const double distance = std::abs(rowRect(rowView).center().y() - d.y());
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = &row;
                }
            }
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }

    // The first clip whose middle lies right of the pointer gives the slot.
    qint64 index = qint64(best->items.size());
    std::optional<qint64> grabbedPosition;
    for (size_t position = 0; position < best->items.size(); ++position) {
        const QUuid& id = best->items[position].id;
        if (excludingDraggedItem && dragItemId == id) {
            grabbedPosition = qint64(position);
            continue;
        }
        const StackClipView* view = clipView(id);
        // A clip without a placed view cannot mark a slot, but it still counts, since the index is
        // a position in the row's items.
        if (view == nullptr || view->parentWidget() == nullptr) {
            continue;
        }
        const QRect frame = view->geometry();
        const QPointF middle(frame.x() + frame.width() / 2.0, 0);
        const double x = document != nullptr ? view->parentWidget()->mapTo(document, middle).x() : middle.x();
        if (x > d.x()) {
            index = qint64(position);
            break;
        }
    }
    // Turns the position in the full row into one without the grabbed clip. In A B C D with B
    // grabbed and the pointer between the middles of C and D, D gives 3, and B before it makes
    // that 2: A C, slot, D. A clip dropped where it stood gets its old index back.
    if (grabbedPosition && *grabbedPosition < index) {
        index -= 1;
    }
    return ExternalDropTarget{best->id, index};
}

// Makes the line once per drag; teardownDragOverlay deletes it. It stays hidden until there is a
// target and lets mouse events through, so it never gets between the pointer and the clips.
void StackController::ensureInsertionIndicator() {
    if (insertionIndicator) {
        return;
    }
    auto* line = new QWidget(containerView());
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, SystemColors::accent());
    line->setPalette(palette);
    line->hide();
    insertionIndicator = line;
}

void StackController::updateInsertionIndicator() {
    if (!insertionIndicator) {
        return;
    }
    StackContainerView* container = containerView();
    const StackRowView* rowView = dragTargetRowId ? container->rowView(*dragTargetRowId) : nullptr;
    if (rowView == nullptr) {
        insertionIndicator->hide();
        return;
    }
    const Stack& stack = stackManager().stack();
    const auto row = std::find_if(stack.rows.begin(), stack.rows.end(),
                                  [&](const StackRow& each) { return each.id == *dragTargetRowId; });
    if (row == stack.rows.end()) {
        return;
    }
    // The same list the target index was counted in: without the grabbed clip for a move, complete
    // for a copy.
    std::vector<QUuid> items;
    for (const StackItem& item : row->items) {
        if (dragIsCopy || dragItemId != item.id) {
            items.push_back(item.id);
        }
    }
    // Slot 0 lies one spacing from the row's left edge; a later slot lies one spacing after the
    // clip before it. With A, C, D listed and index 2, the line follows C. An index past the end
    // is capped to the last clip.
    double x = StackClipView::clipSpacing;
    if (dragTargetIndex > 0 && !items.empty()) {
        const size_t before = size_t(std::min<qint64>(dragTargetIndex, qint64(items.size()))) - 1;
        if (const StackClipView* view = clipView(items[before])) {
            x = view->geometry().x() + view->geometry().width() + StackClipView::clipSpacing;
        }
    }
    const QWidget* clipContainer = rowView->clipContainer();
    const double lineX = clipContainer->mapTo(container, QPointF(x, 0)).x();
    const double rowY = rowView->mapTo(container, QPointF(0, 0)).y();
    // The line is two pixels wide and centred on lineX, hence the one pixel to the left.
    insertionIndicator->setGeometry(int(std::lround(lineX - 1)), int(std::lround(rowY + 1)), 2,
                                    StackRowView::kRowHeight - 2);
    insertionIndicator->show();
    insertionIndicator->raise();
}

// Deleting null does nothing, so this also works when no drag was started or the container has
// already deleted its children.
void StackController::teardownDragOverlay() {
    delete dragGhostView.data();
    dragGhostView = nullptr;
    for (const QPointer<QWidget>& ghost : dragBundleGhosts) {
        delete ghost.data();
    }
    dragBundleGhosts.clear();
    dragBundleGhostOffsets.clear();
    delete insertionIndicator.data();
    insertionIndicator = nullptr;
}

qint64 StackController::blockIndexForDrop(const QUuid& rowId, qint64 indexWithoutGrabbed,
                                          const std::vector<QUuid>& draggedItems) const {
    // The target index counts the row without the grabbed clip; the block's index counts it without
    // every dragged clip, so each dragged clip standing before the slot moves the slot left by one.
    const Stack& stack = stackManager().stack();
    const StackRow* row = StackSelectionQueries::findRow(stack, rowId);
    if (!row) {
        return indexWithoutGrabbed;
    }
    qint64 position = 0;
    qint64 blockIndex = 0;
    // Row A B C D E with C grabbed, B dragged along and the slot at 3, after A B D: A and D are
    // counted, B is passed over, and E ends the walk. The block goes in at 2, between D and E.
    for (const StackItem& item : row->items) {
        if (item.id == dragItemId) {
            continue;
        }
        if (position >= indexWithoutGrabbed) {
            break;
        }
        ++position;
        if (std::find(draggedItems.begin(), draggedItems.end(), item.id) == draggedItems.end()) {
            ++blockIndex;
        }
    }
    return blockIndex;
}

// Finds the target once more at the release point, copies the drag state, clears it, and only then
// reports. The callbacks must come last: a reload they set off reads the same fields in
// layoutDragState and would otherwise still lay out a gap.
void StackController::handleDragEnd(const QUuid& itemId, QPointF locationInWindow) {
    updateDragTarget(locationInWindow);
    const std::optional<QUuid> targetRowId = dragTargetRowId;
    const qint64 targetIndex = dragTargetIndex;
    const bool isCopy = dragIsCopy;
    const std::vector<QUuid> dragged = dragBundleItemIds;
    // The block index is counted while the grabbed id is still known.
    const qint64 blockIndex = targetRowId ? blockIndexForDrop(*targetRowId, targetIndex, dragged) : 0;
    teardownDragOverlay();
    dragItemId.reset();
    dragTargetRowId.reset();
    dragTargetIndex = 0;
    dragIsCopy = false;
    dragBundleItemIds.clear();
    for (const QUuid& id : dragged) {
        if (StackClipView* view = clipView(id)) {
            view->setAlphaValue(1.0);
        }
    }

    if (!targetRowId) {
        reloadClips(); // abandoned: nothing changes
        return;
    }
    if (isCopy) {
        // A copy takes nothing out of the row, so it uses the index that counts every clip.
        if (onClipsCopied) {
            onClipsCopied(dragged.empty() ? std::vector<QUuid>{itemId} : dragged, *targetRowId, targetIndex);
        }
    } else if (dragged.size() < 2) {
        if (onClipMoved) {
            onClipMoved(itemId, *targetRowId, targetIndex);
        }
    } else if (onClipsMoved) {
        // Several clips leave the row together, so the owner gets the index that counts none of
        // them.
        onClipsMoved(dragged, *targetRowId, blockIndex);
    }
}
