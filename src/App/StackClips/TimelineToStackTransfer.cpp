// Timeline tags into the current stack (see the header). Main thread only.

#include "App/StackClips/TimelineToStackTransfer.h"

#include "App/MainWindowContext.h"
#include "App/StackUndo.h"
#include "Platform/UndoManager.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"
#include "Track/TrackSelectionManager.h"

#include <algorithm>

TimelineToStackTransfer::TimelineToStackTransfer(MainWindowContext& context)
    : m_context(context) {}

void TimelineToStackTransfer::refuse(const QString& reason) {
    if (onRefuse)
        onRefuse(reason);
}

// Without an installed provider a tag's own timestamp stands as its global start. Both selection
// paths, timeline and drag, hand this function to resolveSelection, so they measure tags the same
// way.
double TimelineToStackTransfer::globalStart(const VideoTag& tag) const {
    return tagGlobalStartProvider ? tagGlobalStartProvider(tag) : tag.timestamp;
}

// The undo half of a transfer. Clips go first, by id, so that the rows created for them can be
// empty by the time they are checked below.
void TimelineToStackTransfer::removeTransfer(StackManager& manager, const TransferRecords& records) {
    for (const TransferredClip& clip : records.clips)
        manager.removeItem(clip.item.id);
    // The records are shared with the redo and must stay unchanged, so the sorting is done on a
    // copy, with the last row first.
    std::vector<TransferredRow> rows = records.rows;
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TransferredRow& a, const TransferredRow& b) { return a.index > b.index; });
    for (const TransferredRow& created : rows) {
        // Read again on each pass, because removing a row changes the list being searched.
        const auto& stackRows = manager.stack().rows;
        const auto found = std::find_if(stackRows.begin(), stackRows.end(),
                                        [&](const StackRow& row) { return row.id == created.row.id; });
        // A created row that still holds something, such as an item added after the transfer, is
        // kept; only an empty one goes.
        if (found != stackRows.end() && found->items.empty())
            manager.removeRow(created.row.id);
    }
}

// The redo half. Rows come back before clips because each clip is inserted by its row's id. Rows
// and clips return as they stood right after the commit, under the same ids.
void TimelineToStackTransfer::restoreTransfer(StackManager& manager, const TransferRecords& records) {
    std::vector<TransferredRow> rows = records.rows;
    // Ascending order makes each recorded index valid when its turn comes: with two rows left and
    // new rows recorded at 2 and 3, the one at 2 must go in first.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TransferredRow& a, const TransferredRow& b) { return a.index < b.index; });
    for (const TransferredRow& created : rows) {
        const auto& stackRows = manager.stack().rows;
        // The undo may have left a created row standing because it was not empty; inserting it
        // again would give two rows with one id.
        const bool present = std::any_of(stackRows.begin(), stackRows.end(),
                                         [&](const StackRow& row) { return row.id == created.row.id; });
        if (!present)
            manager.insertRow(created.row, created.index);
    }
    for (const TransferredClip& clip : records.clips)
        manager.insertItem(clip.item, clip.rowId, clip.index);
}

// Works out what the commit did by comparing the finished stack with the row ids from before it.
// It has to run after the rows are reordered, since the indexes stored here are the ones the redo
// inserts at.
TimelineToStackTransfer::TransferRecords
TimelineToStackTransfer::recordsAfterCommit(const Stack& stack, const std::set<QUuid>& rowsBefore,
                                            const std::vector<QUuid>& addedIds) {
    TransferRecords records;
    for (size_t index = 0; index < stack.rows.size(); ++index) {
        // A row is new when its id was not there before: with A and B before and A, C, B now, C is
        // recorded at index 1.
        if (rowsBefore.count(stack.rows[index].id) == 0) {
            StackRow row = stack.rows[index];
            // The row is stored without its items, because the redo inserts the clips separately
            // and they would otherwise appear twice.
            row.items.clear();
            records.rows.push_back({row, qint64(index)});
        }
    }
    // Clips are recorded in the order they were added, which is also the order the redo inserts
    // them in. An id that is no longer in the stack gets no record.
    for (const QUuid& id : addedIds) {
        for (const StackRow& row : stack.rows) {
            const auto found = std::find_if(row.items.begin(), row.items.end(),
                                            [&](const StackItem& item) { return item.id == id; });
            if (found != row.items.end()) {
                records.clips.push_back({*found, row.id, qint64(found - row.items.begin())});
                break;
            }
        }
    }
    return records;
}

void TimelineToStackTransfer::addSelectedTagToStack() {
    if (presentingProvider && presentingProvider()) {
        refuse(QStringLiteral("Clips cannot be added to the stack while presenting."));
        return;
    }
    // No fallback is passed, so with nothing usable selected the tag being edited may still be
    // taken.
    const TrackStackTransfer::ResolvedSelection selection = resolveCurrentTrackStackTransfer(std::nullopt);
    if (selection.tags.empty()) {
        // The last add cleared the timeline's selection: each press files the tags selected for it.
        const bool hasMoments = m_context.timelinePane() &&
                                !m_context.timelinePane()->selectionManager().getSelectedTags().empty();
        refuse(hasMoments ? QStringLiteral("Only tags with a length can go into a stack.")
                          : QStringLiteral("Select a tag on the timeline first, then press =."));
        return;
    }
    if (!m_context.stackPane() || !m_context.currentStackManager()) {
        refuse(QStringLiteral("There is no stack to add the tag to."));
        return;
    }
    if (commitTrackTransferToStack(selection, std::nullopt, QStringLiteral("Add to Stack")).empty())
        refuse(QStringLiteral("The tag could not be added to the stack."));
}

// An explicit fallback tag wins over the one from editedTagProvider. Without a timeline the result
// is empty, which the caller handles like an empty selection.
TrackStackTransfer::ResolvedSelection
TimelineToStackTransfer::resolveCurrentTrackStackTransfer(const std::optional<VideoTag>& fallbackTag) {
    if (!m_context.timelinePane())
        return {};
    const std::optional<VideoTag> fallback =
        fallbackTag ? fallbackTag : (editedTagProvider ? editedTagProvider() : std::nullopt);
    return TrackStackTransfer::resolveSelection(
        m_context.timelinePane()->selectionManager().getSelectedTags(), fallback,
        m_context.timelinePane()->rowOrder(), [this](const VideoTag& tag) { return globalStart(tag); });
}

// Unlike the timeline path, this takes the row order from the drag itself and passes no fallback,
// so a drag cannot pull in the tag being edited. None means the drag is not one this class can
// take.
std::optional<TrackStackTransfer::ResolvedSelection>
TimelineToStackTransfer::resolveDraggedTrackTags(const QMimeData* data) {
    const std::optional<TrackStackTransfer::DragPayload> payload =
        TrackStackTransfer::decodeDragPayload(data);
    if (!payload || !m_context.tagStore())
        return std::nullopt;
    const std::vector<VideoTag> tags =
        TrackStackTransfer::tagsOfPayload(*payload, m_context.tagStore()->tags());
    TrackStackTransfer::ResolvedSelection resolved = TrackStackTransfer::resolveSelection(
        tags, std::nullopt, payload->trackRowOrder, [this](const VideoTag& tag) { return globalStart(tag); });
    if (resolved.tags.empty())
        return std::nullopt;
    return resolved;
}

bool TimelineToStackTransfer::handleTrackDragUpdate(const QMimeData* data, const QPoint& locationInWindow) {
    if (!m_context.stackPane() || !m_context.currentStackManager())
        return false;
    const std::optional<TrackStackTransfer::ResolvedSelection> resolved = resolveDraggedTrackTags(data);
    if (!resolved)
        return false;
    // The first update starts the pane's drag with the resolved tags; later ones only pass on the
    // new position.
    if (m_context.stackPane()->isExternalTrackDragActive())
        m_context.stackPane()->handleExternalTrackDragMove(locationInWindow);
    else
        m_context.stackPane()->beginExternalTrackDrag(resolved->tags, locationInWindow);
    return true;
}

bool TimelineToStackTransfer::handleTrackDragDrop(const QMimeData* data) {
    const std::optional<TrackStackTransfer::ResolvedSelection> resolved = resolveDraggedTrackTags(data);
    if (!resolved)
        return false;
    // Copied before the commit and before the drag is cleared below. Without a target the drop
    // still succeeds as a plain add, and the undo step is named accordingly.
    const std::optional<StackPane::DropTarget> target =
        m_context.stackPane() ? m_context.stackPane()->currentExternalDropTarget() : std::nullopt;
    const QString actionName = target ? QStringLiteral("Drag to Stack") : QStringLiteral("Add to Stack");
    const std::vector<QUuid> added = commitTrackTransferToStack(*resolved, target, actionName);
    if (m_context.stackPane())
        m_context.stackPane()->clearExternalTrackDrag();
    // A drop that added nothing (its row went away meanwhile) is reported as not taken.
    return !added.empty();
}

// The shared end of the key command and the drop: adds the tags in one batch, records the outcome
// and registers one undo step. The returned ids are those actually added; empty means failure to
// both callers.
std::vector<QUuid>
TimelineToStackTransfer::commitTrackTransferToStack(const TrackStackTransfer::ResolvedSelection& selection,
                                                    const std::optional<StackPane::DropTarget>& preciseTarget,
                                                    const QString& actionName) {
    StackPane* pane = m_context.stackPane();
    if (!pane || !m_context.currentStackManager() || selection.tags.empty())
        return {};
    // An own shared pointer keeps this manager alive to the end, even if the context switches to
    // another one meanwhile.
    const std::shared_ptr<StackManager> manager = m_context.currentStackManager();
    std::set<QUuid> rowsBefore;
    for (const StackRow& row : manager->stack().rows)
        rowsBefore.insert(row.id);

    // The transfer is one step of its own: the manager's registrations ("Add Clip") stay out of it.
    std::vector<QUuid> added;
    // Must be paired with the enabling call after the batch, so no early return may be put between
    // them.
    m_context.globalUndoManager()->disableUndoRegistration();
    manager->performBatch([&] {
        if (!preciseTarget) {
            for (const VideoTag& tag : selection.tags) {
                if (const std::optional<StackItem> item = pane->addTagToStack(tag))
                    added.push_back(item->id);
            }
        } else {
            qint64 index = preciseTarget->index;
            for (const VideoTag& tag : selection.tags) {
                // A row that went away (or a refused item) leaves the stack unchanged: nothing to
                // record, and the next tag keeps the index.
                if (const std::optional<StackItem> item =
                        pane->addTagToStack(tag, preciseTarget->rowId, index)) {
                    added.push_back(item->id);
                    // Moves on only after a successful add, so the clips stay adjacent: dropping
                    // three tags at index 3 with the second refused puts the first at 3 and the
                    // third at 4.
                    ++index;
                }
            }
        }
        manager->reorderRows(selection.trackRowOrder);
        pane->reloadClips();
    });
    m_context.globalUndoManager()->enableUndoRegistration();
    // Leaves before the registration, so a transfer that added nothing makes no undo step and
    // keeps the timeline's editable tag.
    if (added.empty())
        return added;

    const TransferRecords records = recordsAfterCommit(manager->stack(), rowsBefore, added);
    // Registered only now that registration is enabled again. Each closure owns a copy of the
    // records and works on the manager it is handed, with a batch of its own.
    StackUndo::registerOnShownStack(
        m_context, actionName,
        [records](StackManager& target) { target.performBatch([&] { removeTransfer(target, records); }); },
        [records](StackManager& target) { target.performBatch([&] { restoreTransfer(target, records); }); });

    pane->revealEditBar();
    if (m_context.timelinePane())
        m_context.timelinePane()->selectionManager().setEditableTag(std::nullopt);
    m_context.setVideoInputContext(VideoInputContext::stack);
    if (onTransferred)
        onTransferred();
    return added;
}
