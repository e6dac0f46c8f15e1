// Deleting clips or rows, the clip clipboard, moves and copy drags of the shown stack (see the
// header). Main thread only.

#include "App/StackClips/StackClipEditing.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/StackUndo.h"
#include "Platform/UndoManager.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"
#include "Stack/StackSelectionQueries.h"

#include <algorithm>
#include <cmath>

struct StackClipEditing::StackDeletion {
    struct DeletedRow {
        StackRow row;
        qint64 index = 0;
    };
    struct DeletedItem {
        StackItem item;
        QUuid rowId;
        qint64 index = 0;
    };
    // A stop frame between two pieces of one clip, as the stack stood before the deletion.
    struct MergeCandidate {
        QUuid rowId;
        QUuid rightItemId;
    };
    // A join that took place: the two items joined (as they stood then) and the clip that replaced
    // them, kept so that a redo joins into the same clip.
    struct Merge {
        QUuid rowId;
        StackItem left;
        StackItem right;
        StackItem joined;
    };

    bool deletesRows = false;
    std::vector<DeletedRow> rows;
    std::vector<DeletedItem> items;
    std::vector<MergeCandidate> mergeCandidates;
    std::vector<Merge> merges;
    QSet<QUuid> selectionBefore;
    // The joined clip, else the item the selection falls back to; none when nothing stays.
    std::optional<QUuid> selectionAfter;
};

class StackClipEditing::UndoDetach {
public:
    explicit UndoDetach(StackManager& manager)
        : m_manager(manager)
        , m_saved(manager.undoManager) {
        m_manager.undoManager.reset();
    }
    ~UndoDetach() { m_manager.undoManager = m_saved; }
    UndoDetach(const UndoDetach&) = delete;
    UndoDetach& operator=(const UndoDetach&) = delete;

private:
    StackManager& m_manager;
    std::weak_ptr<Platform::UndoManager> m_saved;
};

StackClipEditing::StackClipEditing(MainWindowContext& context)
    : m_context(context) {}

StackClipEditing::~StackClipEditing() = default;

std::optional<qint64> StackClipEditing::indexInRow(const Stack& stack, const QUuid& rowId,
                                                   const QUuid& itemId) {
    const StackRow* row = StackSelectionQueries::findRow(stack, rowId);
    if (!row)
        return std::nullopt;
    for (size_t index = 0; index < row->items.size(); ++index) {
        if (row->items[index].id == itemId)
            return qint64(index);
    }
    return std::nullopt;
}

// The first row, in stack order, holding the item, and the item's index in it.
std::optional<std::pair<QUuid, qint64>> StackClipEditing::locateItem(const Stack& stack,
                                                                     const QUuid& itemId) {
    for (const StackRow& row : stack.rows) {
        for (size_t index = 0; index < row.items.size(); ++index) {
            if (row.items[index].id == itemId)
                return std::make_pair(row.id, qint64(index));
        }
    }
    return std::nullopt;
}

bool StackClipEditing::piecesMeet(const StackItem& left, const StackItem& right) {
    const StackClip* leftClip = left.content.asClip();
    const StackClip* rightClip = right.content.asClip();
    return leftClip && rightClip && leftClip->sourceTagId == rightClip->sourceTagId &&
           std::abs(leftClip->trimEnd - rightClip->trimStart) < kJoinTolerance;
}

// The item selected after the deletion: after the last selected item of the first row that has
// one, else before it; else the first unselected item of the stack.
std::optional<QUuid> StackClipEditing::fallbackSelection(const Stack& stack, const QSet<QUuid>& selected) {
    for (const StackRow& row : stack.rows) {
        const std::vector<StackItem>& items = row.items;
        const auto lastSelected = std::find_if(
            items.rbegin(), items.rend(), [&](const StackItem& item) { return selected.contains(item.id); });
        if (lastSelected == items.rend())
            continue;
        const auto isUnselected = [&](const StackItem& item) { return !selected.contains(item.id); };
        const auto after = std::find_if(lastSelected.base(), items.end(), isUnselected);
        if (after != items.end())
            return after->id;
        const auto before = std::find_if(lastSelected, items.rend(), isUnselected);
        if (before != items.rend())
            return before->id;
    }
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            if (!selected.contains(item.id))
                return item.id;
        }
    }
    return std::nullopt;
}

// What deleting the selection would remove, read from the stack before any change; none when the
// selection names nothing in it.
std::shared_ptr<StackClipEditing::StackDeletion>
StackClipEditing::collectDeletion(const Stack& stack, const QSet<QUuid>& items, const QSet<QUuid>& rows) {
    auto deletion = std::make_shared<StackDeletion>();
    deletion->deletesRows = !rows.isEmpty();
    deletion->selectionBefore = items;
    for (size_t rowIndex = 0; rowIndex < stack.rows.size(); ++rowIndex) {
        const StackRow& row = stack.rows[rowIndex];
        if (deletion->deletesRows) {
            if (rows.contains(row.id))
                deletion->rows.push_back({row, qint64(rowIndex)});
            continue;
        }
        for (size_t index = 0; index < row.items.size(); ++index) {
            const StackItem& item = row.items[index];
            if (!items.contains(item.id))
                continue;
            deletion->items.push_back({item, row.id, qint64(index)});
            const bool between = index >= 1 && index + 1 < row.items.size();
            if (item.content.isStopFrame() && between) {
                const StackItem& left = row.items[index - 1];
                const StackItem& right = row.items[index + 1];
                if (piecesMeet(left, right) && !items.contains(left.id) && !items.contains(right.id))
                    deletion->mergeCandidates.push_back({row.id, right.id});
            }
        }
    }
    if (deletion->rows.empty() && deletion->items.empty())
        return nullptr;
    if (!deletion->deletesRows)
        deletion->selectionAfter = fallbackSelection(stack, items);
    return deletion;
}

// Removes the deleted items (the last first) and joins the pieces they leave side by side: the first
// time through the manager's join, which makes the joined clip; on redo into that same clip.
void StackClipEditing::removeItems(StackManager& manager, StackDeletion& deletion, bool firstTime) {
    for (auto it = deletion.items.rbegin(); it != deletion.items.rend(); ++it)
        manager.removeItem(it->item.id);
    if (firstTime) {
        for (const StackDeletion::MergeCandidate& candidate : deletion.mergeCandidates) {
            const std::optional<qint64> right =
                StackClipEditing::indexInRow(manager.stack(), candidate.rowId, candidate.rightItemId);
            if (!right || *right < 1)
                continue;
            const std::vector<StackItem>& items =
                StackSelectionQueries::findRow(manager.stack(), candidate.rowId)->items;
            const StackItem leftPiece = items[size_t(*right - 1)];
            const StackItem rightPiece = items[size_t(*right)];
            if (std::optional<StackItem> joined = manager.autoMergeAdjacentClips(candidate.rowId, *right))
                deletion.merges.push_back({candidate.rowId, leftPiece, rightPiece, *joined});
        }
        if (!deletion.merges.empty())
            deletion.selectionAfter = deletion.merges.back().joined.id;
        return;
    }
    for (const StackDeletion::Merge& merge : deletion.merges) {
        const std::optional<qint64> left =
            StackClipEditing::indexInRow(manager.stack(), merge.rowId, merge.left.id);
        const std::optional<qint64> right =
            StackClipEditing::indexInRow(manager.stack(), merge.rowId, merge.right.id);
        if (!left || !right || *right != *left + 1)
            continue;
        manager.removeItem(merge.right.id);
        manager.removeItem(merge.left.id);
        manager.insertItem(merge.joined, merge.rowId, *left);
    }
}

// Takes every join back (the latest first), then puts every deleted item back where it stood.
void StackClipEditing::restoreItems(StackManager& manager, const StackDeletion& deletion) {
    for (auto it = deletion.merges.rbegin(); it != deletion.merges.rend(); ++it) {
        const std::optional<qint64> joined =
            StackClipEditing::indexInRow(manager.stack(), it->rowId, it->joined.id);
        if (!joined)
            continue;
        manager.removeItem(it->joined.id);
        manager.insertItem(it->left, it->rowId, *joined);
        manager.insertItem(it->right, it->rowId, *joined + 1);
    }
    for (const StackDeletion::DeletedItem& deleted : deletion.items)
        manager.insertItem(deleted.item, deleted.rowId, deleted.index);
}

void StackClipEditing::removeRows(StackManager& manager, const StackDeletion& deletion) {
    manager.performBatch([&] {
        for (auto it = deletion.rows.rbegin(); it != deletion.rows.rend(); ++it)
            manager.removeRow(it->row.id);
    });
}

// A compound edit of `manager`: one batch, inside the editor's structural change when the window
// shows that manager's stack, so the editor reconciles its clip views instead of reloading them.
void StackClipEditing::structuralEdit(StackClipEditing* feature, StackManager& manager,
                                      const std::function<void()>& body) {
    UndoDetach detached(manager);
    const auto batch = [&] { manager.performBatch(body); };
    StackPane* pane = feature ? feature->m_context.stackPane() : nullptr;
    if (pane && feature->m_context.currentStackManager().get() == &manager)
        pane->performStructuralChange(batch);
    else
        batch();
}

// Registers inside a group of its own, so that the step stands even where no event group is open.
void StackClipEditing::registerGrouped(Platform::UndoManager* undo,
                                       const std::function<void()>& registration) {
    if (!undo)
        return;
    undo->beginUndoGrouping();
    registration();
    undo->endUndoGrouping();
}

// The pane of the window when it shows `manager`'s stack; selections go only there.
StackPane* StackClipEditing::shownPane(StackClipEditing* feature, const StackManager& manager) {
    if (!feature || feature->m_context.currentStackManager().get() != &manager)
        return nullptr;
    return feature->m_context.stackPane();
}

// A copy of an item for a paste or a copy drag: a new item with the source's content, labels, note
// and drawings (never an automatic title). A stop frame's picture is copied to the copy's own file,
// so that a later change of either picture leaves the other alone; when it cannot be copied the
// copy shows the source's file.
StackItem StackClipEditing::copyOf(const StackItem& source) {
    StackItem copy = StackItem::make(source.content);
    copy.appliedLabels = source.appliedLabels;
    copy.labelsDetached = source.labelsDetached;
    copy.note = source.note;
    copy.annotations = source.annotations;
    if (const StackStopFrame* stopFrame = source.content.asStopFrame()) {
        const QString filename = FrameCaptureUtility::frameFilename(copy.id);
        const std::optional<QByteArray> picture =
            FrameCaptureUtility::readFrameFile(stopFrame->videoURL, stopFrame->imageFilename);
        if (picture &&
            FrameCaptureUtility::writeFrameFileIfMissing(stopFrame->videoURL, filename, *picture) !=
                FrameCaptureUtility::WriteResult::failed) {
            StackStopFrame own = *stopFrame;
            own.imageFilename = filename;
            copy.content = StackItemContent::stopFrame(own);
        }
    }
    return copy;
}

bool StackClipEditing::commandApplies(bool needsStackManager) const {
    const bool presenting = presentingProvider && presentingProvider();
    return !presenting && m_context.videoInputContext() == VideoInputContext::stack &&
           m_context.stackPane() && (m_context.currentStackManager() || !needsStackManager);
}

// --- deletion ------------------------------------------------------------------------------------------

bool StackClipEditing::deleteSelectedStackClips() {
    if (!commandApplies(true))
        return false;
    const QSet<QUuid> items = m_context.stackPane()->selectedItemIds();
    const QSet<QUuid> rows = m_context.stackPane()->selectedRowIds();
    if (items.isEmpty() && rows.isEmpty())
        return false;
    // The drawings of a stop frame on screen are stored first, so that its undo brings them back.
    if (onSaveStopFrameDrawings)
        onSaveStopFrameDrawings();
    const std::shared_ptr<StackDeletion> deletion =
        collectDeletion(m_context.currentStackManager()->stack(), items, rows);
    if (!deletion)
        return false;

    if (onLeaveStopFrameDisplay)
        onLeaveStopFrameDisplay(); // the stack changes under it
    m_context.stackPane()->clearSelection();
    StackManager& manager = *m_context.currentStackManager();
    if (deletion->deletesRows) {
        UndoDetach detached(manager);
        removeRows(manager, *deletion);
    } else {
        structuralEdit(this, manager, [&] { removeItems(manager, *deletion, true); });
    }
    registerStackDeletionUndo(deletion);
    if (deletion->selectionAfter && manager.item(*deletion->selectionAfter))
        m_context.stackPane()->selectClip(*deletion->selectionAfter, std::nullopt);
    return true;
}

void StackClipEditing::registerStackDeletionUndo(const std::shared_ptr<StackDeletion>& deletion) {
    QPointer<StackClipEditing> weakSelf(this);
    const auto undo = [weakSelf, deletion](StackManager& manager) {
        if (deletion->deletesRows) {
            {
                UndoDetach detached(manager);
                manager.performBatch([&] {
                    for (const StackDeletion::DeletedRow& deleted : deletion->rows)
                        manager.insertRow(deleted.row, deleted.index);
                });
            }
            // A row selection is exclusive: the last row put back stays selected.
            if (StackPane* pane = shownPane(weakSelf, manager)) {
                for (const StackDeletion::DeletedRow& deleted : deletion->rows)
                    pane->selectRow(deleted.row.id);
            }
            return;
        }
        structuralEdit(weakSelf, manager, [&] { restoreItems(manager, *deletion); });
        if (StackPane* pane = shownPane(weakSelf, manager))
            pane->selectClips(deletion->selectionBefore);
    };
    const auto redo = [weakSelf, deletion](StackManager& manager) {
        StackPane* pane = shownPane(weakSelf, manager);
        if (pane) {
            if (weakSelf->onLeaveStopFrameDisplay)
                weakSelf->onLeaveStopFrameDisplay();
            pane->clearSelection();
        }
        if (deletion->deletesRows) {
            UndoDetach detached(manager);
            removeRows(manager, *deletion);
            return;
        }
        structuralEdit(weakSelf, manager, [&] { removeItems(manager, *deletion, false); });
        if (pane && deletion->selectionAfter && manager.item(*deletion->selectionAfter))
            pane->selectClip(*deletion->selectionAfter, std::nullopt);
    };
    const QString name =
        deletion->deletesRows ? QStringLiteral("Delete Row") : QStringLiteral("Delete Clips");
    registerGrouped(m_context.globalUndoManager().get(),
                    [&] { StackUndo::registerOnShownStack(m_context, name, undo, redo); });
}

// --- clipboard ----------------------------------------------------------------------------------------

bool StackClipEditing::copySelectedStackClips() {
    if (!commandApplies(true))
        return false;
    const std::optional<std::vector<StackSelectionQueries::RowItems>> copied =
        StackSelectionQueries::copiedItems(m_context.currentStackManager()->stack(),
                                           m_context.stackPane()->selectedItemIds());
    if (!copied)
        return false;
    m_stackClipboard.clear();
    for (const StackSelectionQueries::RowItems& row : *copied)
        m_stackClipboard.push_back({row.rowId, row.items});
    return true;
}

bool StackClipEditing::pasteStackClips() {
    if (!commandApplies(true) || m_stackClipboard.empty())
        return false;
    StackManager& manager = *m_context.currentStackManager();
    std::vector<StackInsertedCopy> inserted;
    structuralEdit(this, manager, [&] {
        for (const StackClipboardRow& group : m_stackClipboard) {
            // A row that has gone (another stack is shown, or it was deleted) takes nothing.
            if (!StackSelectionQueries::findRow(manager.stack(), group.rowId))
                continue;
            for (const StackItem& source : group.items) {
                const StackItem copy = copyOf(source);
                const qint64 end =
                    qint64(StackSelectionQueries::findRow(manager.stack(), group.rowId)->items.size());
                manager.insertItem(copy, group.rowId, end);
                if (manager.item(copy.id))
                    inserted.push_back({copy, group.rowId, end});
            }
        }
    });
    if (inserted.empty())
        return false;
    registerStackCopiesUndo(QStringLiteral("Paste Clips"), inserted);
    return true;
}

void StackClipEditing::registerStackCopiesUndo(const QString& actionName,
                                               const std::vector<StackInsertedCopy>& copies) {
    QPointer<StackClipEditing> weakSelf(this);
    const auto remove = [weakSelf, copies](StackManager& manager) {
        structuralEdit(weakSelf, manager, [&] {
            for (const StackInsertedCopy& copy : copies)
                manager.removeItem(copy.item.id);
        });
    };
    const auto insert = [weakSelf, copies](StackManager& manager) {
        structuralEdit(weakSelf, manager, [&] {
            for (const StackInsertedCopy& copy : copies)
                manager.insertItem(copy.item, copy.rowId, copy.index);
        });
    };
    registerGrouped(m_context.globalUndoManager().get(),
                    [&] { StackUndo::registerOnShownStack(m_context, actionName, remove, insert); });
}

// --- drags from the stack editor ----------------------------------------------------------------------

void StackClipEditing::handleStackClipMove(const QUuid& itemId, const QUuid& toRowId, qint64 index) {
    moveStackItems({itemId}, toRowId, index);
    if (m_context.stackPane() && m_context.currentStackManager() &&
        m_context.currentStackManager()->item(itemId))
        m_context.stackPane()->selectClip(itemId, std::nullopt);
}

void StackClipEditing::handleStackClipsMove(const std::vector<QUuid>& itemIds, const QUuid& toRowId,
                                            qint64 index) {
    moveStackItems(itemIds, toRowId, index);
}

void StackClipEditing::moveStackItems(const std::vector<QUuid>& itemIds, const QUuid& toRowId, qint64 index) {
    if (!m_context.currentStackManager() || !m_context.stackPane())
        return;
    StackManager& manager = *m_context.currentStackManager();
    // Where each moved item stood, in stack order: the undo puts them back in that order, after
    // taking them all out, so every earlier item of a row already stands where it stood.
    struct Origin {
        QUuid itemId;
        QUuid rowId;
        qint64 index = 0;
    };
    std::vector<Origin> origins;
    for (const StackRow& row : manager.stack().rows) {
        for (size_t position = 0; position < row.items.size(); ++position) {
            const QUuid& id = row.items[position].id;
            if (std::find(itemIds.begin(), itemIds.end(), id) != itemIds.end())
                origins.push_back({id, row.id, qint64(position)});
        }
    }
    bool moved = false;
    structuralEdit(this, manager, [&] { moved = manager.moveItems(itemIds, toRowId, index); });
    const bool unchanged = std::all_of(origins.begin(), origins.end(), [&](const Origin& origin) {
        const auto now = locateItem(manager.stack(), origin.itemId);
        return now && now->first == origin.rowId && now->second == origin.index;
    });
    if (!moved || unchanged)
        return;

    QPointer<StackClipEditing> weakSelf(this);
    const auto moveBack = [weakSelf, origins](StackManager& target) {
        structuralEdit(weakSelf, target, [&] {
            // An item whose old row has gone stays where it is.
            std::vector<StackItem> taken;
            for (const Origin& origin : origins) {
                std::optional<StackItem> item = target.item(origin.itemId);
                if (!StackSelectionQueries::findRow(target.stack(), origin.rowId))
                    item.reset();
                taken.push_back(item.value_or(StackItem()));
                if (item)
                    target.removeItem(origin.itemId);
            }
            for (size_t position = 0; position < origins.size(); ++position) {
                if (!taken[position].id.isNull())
                    target.insertItem(taken[position], origins[position].rowId, origins[position].index);
            }
        });
        if (StackPane* pane = shownPane(weakSelf, target); pane && origins.size() == 1)
            pane->selectClip(origins.front().itemId, std::nullopt);
    };
    const auto moveAgain = [weakSelf, itemIds, toRowId, index,
                            single = origins.size() == 1](StackManager& target) {
        structuralEdit(weakSelf, target, [&] { target.moveItems(itemIds, toRowId, index); });
        if (StackPane* pane = shownPane(weakSelf, target); pane && single)
            pane->selectClip(itemIds.front(), std::nullopt);
    };
    registerGrouped(m_context.globalUndoManager().get(), [&] {
        StackUndo::registerOnShownStack(m_context, QStringLiteral("Move Clip"), moveBack, moveAgain);
    });
}

void StackClipEditing::handleStackClipsCopyDrag(const std::vector<QUuid>& sourceItemIds, const QUuid& toRowId,
                                                qint64 index) {
    if (!m_context.currentStackManager() || !m_context.stackPane())
        return;
    StackManager& manager = *m_context.currentStackManager();
    // A copy into a row that has gone inserts nothing and leaves no step.
    if (!StackSelectionQueries::findRow(manager.stack(), toRowId))
        return;
    std::vector<StackInsertedCopy> inserted;
    structuralEdit(this, manager, [&] {
        qint64 next = index;
        for (const QUuid& sourceId : sourceItemIds) {
            const std::optional<StackItem> source = manager.item(sourceId);
            if (!source)
                continue; // gone since the drag began: the next copy takes its place
            const StackItem copy = copyOf(*source);
            manager.insertItem(copy, toRowId, next);
            if (manager.item(copy.id))
                inserted.push_back({copy, toRowId, next});
            ++next;
        }
    });
    if (!inserted.empty())
        registerStackCopiesUndo(QStringLiteral("Copy Clip"), inserted);
}
