// Tags dragged in from the timeline: the insertion line at the row slot under the pointer while the
// drag is over the pane, and the clips made from tags, at a chosen slot or in the row named after
// the tag. The window reads the tags from the drag and commits the drop as one undo step.
#include "Stack/StackManager.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackController.h"
#include "Tagging/VideoTag.h"

namespace {

// The share of the timeline a first clip spans when the stack has no extent yet.
constexpr double tagDropFirstClipShare = 0.15;

bool tagDropHasDuration(const VideoTag& tag) {
    return tag.duration && *tag.duration > 0;
}

} // namespace

bool StackController::updateExternalTrackDrag(const std::vector<VideoTag>& tags, QPointF locationInWindow) {
    if (isExternalTrackDragActive) {
        handleExternalTrackDragMove(locationInWindow);
    } else {
        beginExternalTrackDrag(tags, locationInWindow);
    }
    return currentExternalDropTarget().has_value();
}

void StackController::beginExternalTrackDrag(const std::vector<VideoTag>& tags, QPointF locationInWindow) {
    if (tags.empty()) {
        return;
    }
    isExternalTrackDragActive = true;
    dragItemId.reset();
    dragIsCopy = true; // the line counts every clip of the row
    dragBundleItemIds.clear();
    ensureInsertionIndicator();
    handleExternalTrackDragMove(locationInWindow);
}

void StackController::handleExternalTrackDragMove(QPointF locationInWindow) {
    // No closest-row fallback: only a row the 20-point band actually overlaps is a target.
    const std::optional<ExternalDropTarget> target = computeDropTarget(locationInWindow, false, false);
    dragTargetRowId = target ? std::optional<QUuid>(target->rowId) : std::nullopt;
    dragTargetIndex = target ? target->index : 0;
    updateInsertionIndicator();
}

std::optional<StackController::ExternalDropTarget> StackController::currentExternalDropTarget() const {
    if (!isExternalTrackDragActive || !dragTargetRowId) {
        return std::nullopt;
    }
    return ExternalDropTarget{*dragTargetRowId, dragTargetIndex};
}

void StackController::clearExternalTrackDrag() {
    if (!isExternalTrackDragActive) {
        return;
    }
    teardownDragOverlay();
    dragTargetRowId.reset();
    dragTargetIndex = 0;
    isExternalTrackDragActive = false;
}

void StackController::noteFirstTagExtent(const VideoTag& tag) {
    if (m_virtualTimelineDuration == 0) {
        m_virtualTimelineDuration = *tag.duration / tagDropFirstClipShare;
    }
}

std::optional<StackItem> StackController::addTagToStack(const VideoTag& tag) {
    if (!tagDropHasDuration(tag)) {
        return std::nullopt;
    }
    noteFirstTagExtent(tag);
    const QString notes = tag.userNotes();
    const std::optional<StackItem> item = stackManager().addClipFromTag(
        tag.id, tag.videoURL, tag.timestamp, tag.timestamp + *tag.duration, tag.title, tag.categoryId,
        resolveFrozenTextColor(tag), tag.appliedLabels,
        notes.isEmpty() ? std::nullopt : std::optional(notes));
    refreshTimelineMetrics();
    return item;
}

std::optional<StackItem> StackController::addTagToStack(const VideoTag& tag, const QUuid& rowId,
                                                        qint64 index) {
    if (!tagDropHasDuration(tag)) {
        return std::nullopt;
    }
    noteFirstTagExtent(tag);
    const double end = tag.timestamp + *tag.duration;
    StackItem item = StackItem::make(
        StackItemContent::clip({tag.id, tag.videoURL, tag.timestamp, end, tag.timestamp, end}));
    item.appliedLabels = tag.appliedLabels;
    item.labelsDetached = true;
    const QString notes = tag.userNotes();
    if (!notes.isEmpty()) {
        item.note = notes;
    }
    stackManager().insertItem(item, rowId, index);
    refreshTimelineMetrics();
    // A row that vanished during the drag (or a refused item) leaves the stack unchanged: the drop
    // must not count as done, so the owner registers no undo step for it.
    if (!stackManager().item(item.id)) {
        return std::nullopt;
    }
    return item;
}
