// Adding, inserting, removing and moving the items of the active stack.
#include "Stack/StackManager.h"

#include "Stack/StackContentChecks.h"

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
