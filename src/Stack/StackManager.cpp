// The manager's frame: construction, batching and the change epilogue, the undo convention, look-ups
// and the row operations.
#include "Stack/StackManager.h"

#include "Platform/UndoManager.h"
#include "Shared/StableTextHash.h"
#include "Shared/TextEquality.h"
#include "Stack/StackContentChecks.h"
#include "Stack/StackRowOrdering.h"
#include "Utilities/Diagnostics.h"

#include <QStringList>

#include <execinfo.h>

#include <cstdlib>
#include <set>

namespace {

// Up to four frames of the calling thread's stack, without this function's own.
QString callerFrames() {
    void* addresses[6];
    // Room for six addresses is what lets four remain after the loop below skips the first two: a
    // full trace uses indexes 2 to 5, and a trace of two or fewer gives an empty text.
    const int count = backtrace(addresses, 6);
    char** symbols = backtrace_symbols(addresses, count);
    if (!symbols) {
        return {};
    }
    QStringList frames;
    for (int index = 2; index < count && frames.size() < 4; ++index) {
        frames << QString::fromLocal8Bit(symbols[index]);
    }
    // backtrace_symbols hands over one allocated block that holds the strings too, so only the
    // array is freed, and only after the loop has copied its texts into QStrings.
    std::free(symbols);
    return frames.join(QStringLiteral(" | "));
}

} // namespace

StackManager::StackManager(Stack stack)
    : m_stack(std::move(stack)) {}

StackManager::~StackManager() {
    // The undo manager may be gone before this object; the lock then fails and there are no
    // actions left to remove.
    if (const auto manager = undoManager.lock()) {
        manager->removeAllActions(this);
    }
}

// --- batching and the epilogue ---------------------------------------------------------------------

void StackManager::performBatch(const std::function<void()>& body) {
    ++m_batchDepth;
    // The depth is lowered in a destructor so that a body that throws cannot leave the batch open
    // and hold back every later save. The callbacks can therefore run during unwinding and must
    // not throw.
    struct Close {
        StackManager& manager;
        ~Close() {
            --manager.m_batchDepth;
            manager.flushPendingWork();
        }
    } close{*this};
    body();
}

void StackManager::beginInteractiveEdit() {
    // The flag keeps a repeated begin from raising the depth twice, which a single end could not
    // undo.
    if (m_isInteractiveEditOpen) {
        return;
    }
    m_isInteractiveEditOpen = true;
    ++m_batchDepth;
}

void StackManager::endInteractiveEdit() {
    if (!m_isInteractiveEditOpen) {
        return;
    }
    m_isInteractiveEditOpen = false;
    --m_batchDepth;
    // When the edit ends inside a batch the depth is still above zero, so this does nothing and
    // the close of that batch delivers the pending steps.
    flushPendingWork();
}

void StackManager::flushPendingWork() {
    if (m_batchDepth != 0) {
        return;
    }
    if (m_pendingSave) {
        // Each flag is lowered before its callback runs, so a batch that the callback opens and
        // closes does not deliver the same step a second time. The flag is dropped even when no
        // callback is set.
        m_pendingSave = false;
        if (onDataChanged) {
            onDataChanged();
        }
    }
    if (m_pendingNotify) {
        m_pendingNotify = false;
        if (onStackChanged) {
            onStackChanged(m_stack);
        }
    }
}

// Outside a batch the callbacks run before this returns. Inside one only flags are raised, so
// three edits that save and notify still end in one save and one notify.
void StackManager::runEpilogue(Epilogue epilogue) {
    if (epilogue != Epilogue::notifyOnly) {
        if (m_batchDepth < 1) {
            if (onDataChanged) {
                onDataChanged();
            }
        } else {
            m_pendingSave = true;
        }
    }
    if (epilogue != Epilogue::saveOnly) {
        if (m_batchDepth < 1) {
            if (onStackChanged) {
                onStackChanged(m_stack);
            }
        } else {
            m_pendingNotify = true;
        }
    }
}

// --- undo ------------------------------------------------------------------------------------------

bool StackManager::registersUndo() const {
    return m_undoSuppression == 0 && !undoManager.expired();
}

void StackManager::runWithoutUndo(const std::function<void()>& body) {
    // A counter rather than a flag, so that a nested call does not turn registration back on when
    // it returns.
    ++m_undoSuppression;
    struct Restore {
        int& count;
        ~Restore() { --count; }
    } restore{m_undoSuppression};
    body();
}

// Called after the edit is made. For a rename from A to B, undo calls renameRow with A, whose own
// call to this method returns at the suppression check; the handler then registers the redo, which
// calls renameRow with B.
void StackManager::registerUndoStep(const QString& name, std::function<void()> undo,
                                    std::function<void()> redo) {
    const auto manager = undoManager.lock();
    if (!manager || m_undoSuppression > 0) {
        return;
    }
    // Handlers hold the undo manager as a plain pointer: it only runs its own handlers, and the
    // destructor removes every action that targets this manager, so `this` stays valid in them.
    Platform::UndoManager* undoer = manager.get();
    undoer->registerUndo(this, [this, undoer, name, undo = std::move(undo), redo = std::move(redo)] {
        runWithoutUndo(undo);
        undoer->registerUndo(this, [undoer, name, redo] {
            // Runs without suppression, so the forward operation registers a fresh undo step and
            // the user can go back and forth repeatedly.
            redo();
            undoer->setActionName(name);
        });
        undoer->setActionName(name);
    });
    undoer->setActionName(name);
}

// --- look-ups --------------------------------------------------------------------------------------

std::optional<size_t> StackManager::rowIndex(const QUuid& rowId) const {
    for (size_t index = 0; index < m_stack.rows.size(); ++index) {
        if (m_stack.rows[index].id == rowId) {
            return index;
        }
    }
    return std::nullopt;
}

// Rows may share a name, since renameRow does not compare it with the others; the first match
// wins.
std::optional<size_t> StackManager::rowIndexForName(const QString& name) const {
    for (size_t index = 0; index < m_stack.rows.size(); ++index) {
        if (TextEquality::equal(m_stack.rows[index].name, name)) {
            return index;
        }
    }
    return std::nullopt;
}

// The result is a pair of positions, valid only until rows or items are inserted, removed or
// moved; look it up again after such a change.
std::optional<StackManager::Location> StackManager::locate(const QUuid& itemId) const {
    for (size_t row = 0; row < m_stack.rows.size(); ++row) {
        const std::vector<StackItem>& items = m_stack.rows[row].items;
        for (size_t item = 0; item < items.size(); ++item) {
            if (items[item].id == itemId) {
                return Location{row, item};
            }
        }
    }
    return std::nullopt;
}

bool StackManager::containsItem(const QUuid& itemId) const {
    return locate(itemId).has_value();
}

std::optional<StackItem> StackManager::item(const QUuid& itemId) const {
    if (const std::optional<Location> location = locate(itemId)) {
        return m_stack.rows[location->row].items[location->item];
    }
    return std::nullopt;
}

void StackManager::stampItem(const Location& location) {
    // One reading of the clock serves all three levels, so item, row and stack carry the same
    // time.
    const QDateTime stamp = QDateTime::currentDateTimeUtc();
    m_stack.rows[location.row].items[location.item].modifiedAt = stamp;
    m_stack.rows[location.row].modifiedAt = stamp;
    m_stack.modifiedAt = stamp;
}

void StackManager::updateAnnotations(const QUuid& itemId,
                                     const std::vector<SerializableAnnotation>& annotations) {
    const std::optional<Location> location = locate(itemId);
    if (!location) {
        return;
    }
    StackItem& target = m_stack.rows[location->row].items[location->item];
    target.annotations = annotations;
    // Only the item's time changes here; unlike stampItem, the row and the stack keep theirs.
    target.modifiedAt = QDateTime::currentDateTimeUtc();
    runEpilogue(Epilogue::saveOnly);
}

// --- rows ------------------------------------------------------------------------------------------

StackRow StackManager::rowForName(const QString& name, const std::optional<QUuid>& categoryId,
                                  const std::optional<CodableColor>& frozenTextColor) {
    if (const std::optional<size_t> index = rowIndexForName(name)) {
        // The caller gets a copy, so changing it does not change the stack. For an existing row
        // the category and colour passed in are ignored.
        return m_stack.rows[*index];
    }
    StackRow row = StackRow::make(name, categoryId, frozenTextColor);
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.rows.push_back(row);
    m_stack.modifiedAt = QDateTime::currentDateTimeUtc();
    return row;
}

void StackManager::reorderRows(const QStringList& names) {
    std::vector<StackRow> reordered = StackRowOrdering::ordered(m_stack.rows, names);
    bool changed = false;
    for (size_t index = 0; index < reordered.size(); ++index) {
        // Rows are compared by id, position by position, so an order that is already in place
        // causes no new time, save or report. The ordered list must not be longer than the current
        // one, which is read at the same index.
        changed = changed || reordered[index].id != m_stack.rows[index].id;
    }
    if (!changed) {
        return;
    }
    m_stack.rows = std::move(reordered);
    m_stack.modifiedAt = QDateTime::currentDateTimeUtc();
    runEpilogue(Epilogue::saveAndNotify);
}

void StackManager::renameRow(const QUuid& rowId, const QString& newName) {
    const std::optional<size_t> index = rowIndex(rowId);
    if (!index) {
        return;
    }
    StackRow& row = m_stack.rows[*index];
    // Copied before the overwrite, because the undo step needs the earlier name. The step finds
    // the row by id, so it does not depend on the row's position.
    const QString oldName = row.name;
    row.name = newName;
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.modifiedAt = row.modifiedAt;
    runEpilogue(Epilogue::saveAndNotify);
    registerUndoStep(
        QStringLiteral("Rename Row"), [this, rowId, oldName] { renameRow(rowId, oldName); },
        [this, rowId, newName] { renameRow(rowId, newName); });
}

void StackManager::save() {
    runEpilogue(Epilogue::saveOnly);
}

void StackManager::insertRow(const StackRow& row, qint64 index) {
    if (rowIndex(row.id)) {
        // Names stay out of the log: the row is known by a hash of its name.
        zentuDiagnostic(QStringLiteral("Stack"),
                        QStringLiteral("insertRow refused a duplicate id for row #%1 — caller: %2")
                            .arg(stableTextHashText(row.name), callerFrames()));
        return;
    }
    // Item ids stay unique in the stack, or the next read would drop the row's repeats.
    std::set<QUuid> itemIds;
    // Every item is checked before anything is inserted, so one repeated id or unstorable content
    // refuses the whole row and leaves the stack as it was.
    for (const StackItem& item : row.items) {
        if (!itemIds.insert(item.id).second || containsItem(item.id) ||
            !StackContentChecks::isStorable(item.content)) {
            return;
        }
    }
    // Negative values are raised to 0 before the cast, which would otherwise turn them into huge
    // numbers and put the row last. With four rows, -3 gives 0 and 9 gives 4, the end.
    const size_t position = std::min<size_t>(size_t(std::max<qint64>(index, 0)), m_stack.rows.size());
    m_stack.rows.insert(m_stack.rows.begin() + qsizetype(position), row);
    m_stack.modifiedAt = QDateTime::currentDateTimeUtc();
    runEpilogue(Epilogue::saveAndNotify);
}

void StackManager::removeRow(const QUuid& rowId) {
    const std::optional<size_t> index = rowIndex(rowId);
    if (!index) {
        return;
    }
    // A full copy with its items, taken before the erase, since undo puts this very row back under
    // the same ids.
    const StackRow removed = m_stack.rows[*index];
    m_stack.rows.erase(m_stack.rows.begin() + qsizetype(*index));
    m_stack.modifiedAt = QDateTime::currentDateTimeUtc();
    runEpilogue(Epilogue::saveAndNotify);
    const qint64 oldIndex = qint64(*index);
    registerUndoStep(
        QStringLiteral("Delete Row"), [this, removed, oldIndex] { insertRow(removed, oldIndex); },
        [this, rowId] { removeRow(rowId); });
}

void StackManager::moveRow(qint64 from, qint64 to) {
    const qint64 count = qint64(m_stack.rows.size());
    // `to` may equal the row count, as it names the gap after the last row, while `from` must be
    // an existing row.
    if (from == to || from < 0 || from >= count || to < 0 || to > count) {
        return;
    }
    StackRow row = std::move(m_stack.rows[size_t(from)]);
    m_stack.rows.erase(m_stack.rows.begin() + from);
    // Taking the row out shifts later gaps down by one. In A B C D, moving 0 to gap 3 inserts at
    // index 2 and gives B C A D.
    const qint64 finalIndex = from < to ? to - 1 : to;
    m_stack.rows.insert(m_stack.rows.begin() + finalIndex, std::move(row));
    m_stack.modifiedAt = QDateTime::currentDateTimeUtc();
    runEpilogue(Epilogue::saveAndNotify);
    // Undo has to name a gap as well, counted with the row still in place. Moving D from 3 to gap
    // 1 gives A D B C; undo calls moveRow(1, 4), as gap 3 would leave D before C.
    registerUndoStep(
        QStringLiteral("Move Row"),
        [this, finalIndex, from] { moveRow(finalIndex, from > finalIndex ? from + 1 : from); },
        [this, from, to] { moveRow(from, to); });
}
