#pragma once

#include "Stack/StackTypes.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

// Read-only questions the stack editor's selection asks of a stack: item order, ranges, neighbours,
// the target of clip navigation, durations and the row-grouped lists handed to export and to the
// clip clipboard. Stack order is the order of the rows, then of each row's items; lookups by id take
// the first match in that order. Plain functions over a Stack value, no state.
namespace StackSelectionQueries {

// Every item id of the stack, in stack order.
std::vector<QUuid> allItemIds(const Stack& stack);
// The first row with this id, or null.
const StackRow* findRow(const Stack& stack, const QUuid& rowId);
// The ids of the first row with this id, in row order; empty when no row has it.
std::vector<QUuid> itemIdsOfRow(const Stack& stack, const QUuid& rowId);

// The ids from `anchor` to `target` (both included, either direction) in stack order; none when
// either is not in the stack.
std::optional<std::vector<QUuid>> itemRange(const Stack& stack, const QUuid& anchor, const QUuid& target);
// The rows from `anchorRow` to `targetRow` in stack order; none when either is not in the stack.
std::optional<std::vector<QUuid>> rowRange(const Stack& stack, const QUuid& anchorRow,
                                           const QUuid& targetRow);

enum class ListEnds { wrap, stop };

// The neighbour of `from` among the items of the row `withinRowId` (the whole stack when none is
// given or no row has that id). The ends wrap, or with `stop` give none; none with fewer than two
// items or when `from` is not among them.
std::optional<QUuid> adjacentItemId(const Stack& stack, const QUuid& from, bool forward,
                                    const std::optional<QUuid>& withinRowId, ListEnds ends = ListEnds::wrap);

// Where the next or previous clip command goes from this selection: inside the one selected row
// (from the playing item, wrapping), to the first or last item of several selected rows, or across
// the whole stack from a selected item (wrapping). None for a stack without items.
std::optional<QUuid> navigationTarget(const Stack& stack, const QSet<QUuid>& selectedRowIds,
                                      const QSet<QUuid>& selectedItemIds,
                                      const std::optional<QUuid>& nowPlaying, bool forward);

// The summed running time of the items with these ids; ids not in the stack add nothing.
double totalDuration(const Stack& stack, const QSet<QUuid>& itemIds);

struct NamedRowItems {
    QString rowName;
    std::vector<StackItem> items;
};
struct RowItems {
    QUuid rowId;
    std::vector<StackItem> items;
};

// Per row in stack order: all its items when nothing is selected, else its selected items; rows
// left without items are left out, rows of one name are never merged.
std::vector<NamedRowItems> exportItems(const Stack& stack, const QSet<QUuid>& selectedItemIds);
// Per row in stack order, its selected items; none when nothing selected is in the stack.
std::optional<std::vector<RowItems>> copiedItems(const Stack& stack, const QSet<QUuid>& selectedItemIds);

} // namespace StackSelectionQueries
