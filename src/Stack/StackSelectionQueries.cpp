#include "Stack/StackSelectionQueries.h"

#include <algorithm>

namespace StackSelectionQueries {

namespace {

std::optional<size_t> positionIn(const std::vector<QUuid>& ids, const QUuid& id) {
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) {
        return std::nullopt;
    }
    return size_t(found - ids.begin());
}

std::vector<QUuid> rowIds(const Stack& stack) {
    std::vector<QUuid> ids;
    ids.reserve(stack.rows.size());
    for (const StackRow& row : stack.rows) {
        ids.push_back(row.id);
    }
    return ids;
}

std::vector<QUuid> slice(const std::vector<QUuid>& ids, size_t a, size_t b) {
    const size_t low = std::min(a, b);
    const size_t high = std::max(a, b);
    return std::vector<QUuid>(ids.begin() + qsizetype(low), ids.begin() + qsizetype(high) + 1);
}

std::optional<QUuid> wrappedNeighbour(const std::vector<QUuid>& ids, size_t index, bool forward) {
    const size_t count = ids.size();
    return ids[forward ? (index + 1) % count : (index + count - 1) % count];
}

std::optional<QUuid> firstOrLast(const std::vector<QUuid>& ids, bool forward) {
    if (ids.empty()) {
        return std::nullopt;
    }
    return forward ? ids.front() : ids.back();
}

} // namespace

std::vector<QUuid> allItemIds(const Stack& stack) {
    std::vector<QUuid> ids;
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            ids.push_back(item.id);
        }
    }
    return ids;
}

const StackRow* findRow(const Stack& stack, const QUuid& rowId) {
    const auto found = std::find_if(stack.rows.begin(), stack.rows.end(),
                                    [&](const StackRow& row) { return row.id == rowId; });
    return found == stack.rows.end() ? nullptr : &*found;
}

std::vector<QUuid> itemIdsOfRow(const Stack& stack, const QUuid& rowId) {
    std::vector<QUuid> ids;
    if (const StackRow* row = findRow(stack, rowId)) {
        for (const StackItem& item : row->items) {
            ids.push_back(item.id);
        }
    }
    return ids;
}

std::optional<std::vector<QUuid>> itemRange(const Stack& stack, const QUuid& anchor, const QUuid& target) {
    const std::vector<QUuid> ids = allItemIds(stack);
    const std::optional<size_t> from = positionIn(ids, anchor);
    const std::optional<size_t> to = positionIn(ids, target);
    if (!from || !to) {
        return std::nullopt;
    }
    return slice(ids, *from, *to);
}

std::optional<std::vector<QUuid>> rowRange(const Stack& stack, const QUuid& anchorRow,
                                           const QUuid& targetRow) {
    const std::vector<QUuid> ids = rowIds(stack);
    const std::optional<size_t> from = positionIn(ids, anchorRow);
    const std::optional<size_t> to = positionIn(ids, targetRow);
    if (!from || !to) {
        return std::nullopt;
    }
    return slice(ids, *from, *to);
}

std::optional<QUuid> adjacentItemId(const Stack& stack, const QUuid& from, bool forward,
                                    const std::optional<QUuid>& withinRowId, ListEnds ends) {
    const bool inRow = withinRowId && findRow(stack, *withinRowId);
    const std::vector<QUuid> ids = inRow ? itemIdsOfRow(stack, *withinRowId) : allItemIds(stack);
    if (ids.size() < 2) {
        return std::nullopt;
    }
    const std::optional<size_t> index = positionIn(ids, from);
    if (!index) {
        return std::nullopt;
    }
    const bool atEnd = forward ? *index + 1 == ids.size() : *index == 0;
    if (atEnd && ends == ListEnds::stop) {
        return std::nullopt;
    }
    return wrappedNeighbour(ids, *index, forward);
}

std::optional<QUuid> navigationTarget(const Stack& stack, const QSet<QUuid>& selectedRowIds,
                                      const QSet<QUuid>& selectedItemIds,
                                      const std::optional<QUuid>& nowPlaying, bool forward) {
    if (selectedRowIds.size() == 1) {
        const std::vector<QUuid> rowItems = itemIdsOfRow(stack, *selectedRowIds.begin());
        if (!rowItems.empty()) {
            const std::optional<size_t> playing =
                nowPlaying ? positionIn(rowItems, *nowPlaying) : std::nullopt;
            return playing ? wrappedNeighbour(rowItems, *playing, forward) : firstOrLast(rowItems, forward);
        }
    } else if (selectedRowIds.size() > 1) {
        std::vector<QUuid> gathered;
        for (const StackRow& row : stack.rows) {
            if (selectedRowIds.contains(row.id)) {
                for (const StackItem& item : row.items) {
                    gathered.push_back(item.id);
                }
            }
        }
        if (!gathered.empty()) {
            return firstOrLast(gathered, forward);
        }
    }
    const std::vector<QUuid> ids = allItemIds(stack);
    if (ids.empty()) {
        return std::nullopt;
    }
    // Any selected item serves as the reference; the set has no order.
    const std::optional<size_t> reference =
        selectedItemIds.isEmpty() ? std::nullopt : positionIn(ids, *selectedItemIds.begin());
    return reference ? wrappedNeighbour(ids, *reference, forward) : firstOrLast(ids, forward);
}

double totalDuration(const Stack& stack, const QSet<QUuid>& itemIds) {
    double total = 0;
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            if (itemIds.contains(item.id)) {
                total += item.content.runningTime();
            }
        }
    }
    return total;
}

std::vector<NamedRowItems> exportItems(const Stack& stack, const QSet<QUuid>& selectedItemIds) {
    std::vector<NamedRowItems> groups;
    for (const StackRow& row : stack.rows) {
        NamedRowItems group{row.name, {}};
        for (const StackItem& item : row.items) {
            if (selectedItemIds.isEmpty() || selectedItemIds.contains(item.id)) {
                group.items.push_back(item);
            }
        }
        if (!group.items.empty()) {
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

std::optional<std::vector<RowItems>> copiedItems(const Stack& stack, const QSet<QUuid>& selectedItemIds) {
    if (selectedItemIds.isEmpty()) {
        return std::nullopt;
    }
    std::vector<RowItems> groups;
    for (const StackRow& row : stack.rows) {
        RowItems group{row.id, {}};
        for (const StackItem& item : row.items) {
            if (selectedItemIds.contains(item.id)) {
                group.items.push_back(item);
            }
        }
        if (!group.items.empty()) {
            groups.push_back(std::move(group));
        }
    }
    if (groups.empty()) {
        return std::nullopt;
    }
    return groups;
}

} // namespace StackSelectionQueries
