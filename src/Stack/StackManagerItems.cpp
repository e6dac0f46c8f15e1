// Adding, inserting, removing and moving the items of the active stack.
#include "Stack/StackManager.h"

#include "Stack/StackContentChecks.h"

#include <algorithm>
#include <map>

namespace {

size_t clampedIndex(qint64 index, size_t count) {
    return std::min<size_t>(size_t(std::max<qint64>(index, 0)), count);
}

} // namespace

std::optional<StackItem> StackManager::addClipFromTag(const QUuid& sourceTagId, const QUrl& videoURL,
                                                      double tagStart, double tagEnd, const QString& rowName,
                                                      const QUuid& categoryId,
                                                      const std::optional<CodableColor>& frozenTextColor,
                                                      const std::vector<AssignedTagLabel>& appliedLabels,
                                                      const std::optional<QString>& note) {
    StackItemContent content =
        StackItemContent::clip({sourceTagId, videoURL, tagStart, tagEnd, tagStart, tagEnd});
    if (!StackContentChecks::isStorable(content)) {
        return std::nullopt;
    }
    StackItem item = StackItem::make(std::move(content));
    item.appliedLabels = appliedLabels;
    item.labelsDetached = true;
    item.note = note;
    addClipItem(item, rowName, categoryId, frozenTextColor);
    return item;
}

// The body of "Add Clip", also run by its redo with the item made the first time, so a redo brings
// back the clip the user saw (same id) rather than a look-alike.
void StackManager::addClipItem(const StackItem& item, const QString& rowName,
                               const std::optional<QUuid>& categoryId,
                               const std::optional<CodableColor>& frozenTextColor) {
    if (containsItem(item.id)) {
        return;
    }
    rowForName(rowName, categoryId, frozenTextColor);
    StackRow& row = m_stack.rows[*rowIndexForName(rowName)];
    row.items.push_back(item);
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.modifiedAt = row.modifiedAt;
    runEpilogue(Epilogue::saveAndNotify);
    const QUuid itemId = item.id;
    registerUndoStep(
        QStringLiteral("Add Clip"), [this, itemId] { removeItem(itemId); },
        [this, item, rowName, categoryId, frozenTextColor] {
            addClipItem(item, rowName, categoryId, frozenTextColor);
        });
}

void StackManager::appendStandaloneStopFrame(const StackItem& item, const QString& rowName) {
    if (!StackContentChecks::isStorable(item.content) || containsItem(item.id)) {
        return;
    }
    rowForName(rowName);
    StackRow& row = m_stack.rows[*rowIndexForName(rowName)];
    row.items.push_back(item);
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.modifiedAt = row.modifiedAt;
    runEpilogue(Epilogue::saveAndNotify);
}

void StackManager::insertItem(const StackItem& item, const QUuid& rowId, qint64 index) {
    if (containsItem(item.id) || !StackContentChecks::isStorable(item.content)) {
        return;
    }
    const std::optional<size_t> target = rowIndex(rowId);
    if (!target) {
        return;
    }
    StackRow& row = m_stack.rows[*target];
    row.items.insert(row.items.begin() + qsizetype(clampedIndex(index, row.items.size())), item);
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.modifiedAt = row.modifiedAt;
    runEpilogue(Epilogue::saveAndNotify);
}

void StackManager::removeItem(const QUuid& itemId) {
    const std::optional<Location> location = locate(itemId);
    if (!location) {
        return;
    }
    StackRow& row = m_stack.rows[location->row];
    const StackItem removed = row.items[location->item];
    row.items.erase(row.items.begin() + qsizetype(location->item));
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.modifiedAt = row.modifiedAt;
    runEpilogue(Epilogue::saveAndNotify);

    // The undo finds the row by id; only when that row has gone does it fall back to the row now
    // standing at the old position.
    const QUuid rowId = row.id;
    const size_t rowPosition = location->row;
    const qint64 itemPosition = qint64(location->item);
    registerUndoStep(
        QStringLiteral("Delete Item"),
        [this, removed, rowId, rowPosition, itemPosition] {
            std::optional<size_t> target = rowIndex(rowId);
            if (!target && rowPosition < m_stack.rows.size()) {
                target = rowPosition;
            }
            if (target) {
                insertItem(removed, m_stack.rows[*target].id, itemPosition);
            }
        },
        [this, itemId] { removeItem(itemId); });
}

void StackManager::moveItem(const QUuid& itemId, const QUuid& toRowId, qint64 index) {
    const std::optional<Location> location = locate(itemId);
    if (!location || !rowIndex(toRowId)) {
        return;
    }
    StackRow& source = m_stack.rows[location->row];
    const QUuid oldRowId = source.id;
    const qint64 oldIndex = qint64(location->item);
    StackItem moved = source.items[location->item];
    source.items.erase(source.items.begin() + qsizetype(location->item));
    const QDateTime stamp = QDateTime::currentDateTimeUtc();
    source.modifiedAt = stamp;
    moved.modifiedAt = stamp;

    StackRow& target = m_stack.rows[*rowIndex(toRowId)];
    target.items.insert(target.items.begin() + qsizetype(clampedIndex(index, target.items.size())),
                        std::move(moved));
    target.modifiedAt = stamp;
    m_stack.modifiedAt = stamp;
    runEpilogue(Epilogue::saveAndNotify);
    registerUndoStep(
        QStringLiteral("Move Item"),
        [this, itemId, oldRowId, oldIndex] { moveItem(itemId, oldRowId, oldIndex); },
        [this, itemId, toRowId, index] { moveItem(itemId, toRowId, index); });
}

bool StackManager::moveItems(const std::vector<QUuid>& itemIds, const QUuid& toRowId, qint64 index) {
    if (!rowIndex(toRowId)) {
        return false;
    }
    std::vector<QUuid> moved;
    for (const QUuid& itemId : itemIds) {
        if (locate(itemId) && std::find(moved.begin(), moved.end(), itemId) == moved.end()) {
            moved.push_back(itemId);
        }
    }
    if (moved.empty()) {
        return false;
    }
    // Where each item stood, in stack order, for the undo.
    std::vector<std::pair<QUuid, std::pair<QUuid, qint64>>> origins;
    for (const StackRow& row : m_stack.rows) {
        for (size_t position = 0; position < row.items.size(); ++position) {
            const QUuid& id = row.items[position].id;
            if (std::find(moved.begin(), moved.end(), id) != moved.end()) {
                origins.push_back({id, {row.id, qint64(position)}});
            }
        }
    }

    // Every item comes out first, then the block goes in once: the index counts the row without them.
    const QDateTime stamp = QDateTime::currentDateTimeUtc();
    std::vector<StackItem> block;
    for (const QUuid& itemId : moved) {
        const Location location = *locate(itemId);
        StackRow& source = m_stack.rows[location.row];
        StackItem item = source.items[location.item];
        source.items.erase(source.items.begin() + qsizetype(location.item));
        source.modifiedAt = stamp;
        item.modifiedAt = stamp;
        block.push_back(std::move(item));
    }
    StackRow& target = m_stack.rows[*rowIndex(toRowId)];
    target.items.insert(target.items.begin() + qsizetype(clampedIndex(index, target.items.size())),
                        block.begin(), block.end());
    target.modifiedAt = stamp;
    m_stack.modifiedAt = stamp;
    runEpilogue(Epilogue::saveAndNotify);

    // Undo takes the block out and puts each item back in stack order, so that every earlier item of
    // its old row already stands where it stood.
    registerUndoStep(
        QStringLiteral("Move Item"),
        [this, moved, origins] {
            // An item whose old row has gone stays where it is.
            std::map<QUuid, StackItem> items;
            for (const auto& [itemId, origin] : origins) {
                const std::optional<Location> location = locate(itemId);
                if (location && rowIndex(origin.first)) {
                    StackRow& row = m_stack.rows[location->row];
                    items.emplace(itemId, row.items[location->item]);
                    row.items.erase(row.items.begin() + qsizetype(location->item));
                }
            }
            for (const auto& [itemId, origin] : origins) {
                const auto found = items.find(itemId);
                const std::optional<size_t> rowPosition = rowIndex(origin.first);
                if (found == items.end() || !rowPosition) {
                    continue;
                }
                StackRow& row = m_stack.rows[*rowPosition];
                row.items.insert(row.items.begin() + qsizetype(clampedIndex(origin.second, row.items.size())),
                                 found->second);
            }
            m_stack.modifiedAt = QDateTime::currentDateTimeUtc();
            runEpilogue(Epilogue::saveAndNotify);
        },
        [this, moved, toRowId, index] { moveItems(moved, toRowId, index); });
    return true;
}
