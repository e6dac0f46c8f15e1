// Cutting a clip in two, with or without a stop frame between the pieces, and joining touching
// pieces of one tag again.
#include "Stack/StackManager.h"

#include "Stack/StackContentChecks.h"

#include <cmath>

namespace {

constexpr double kSplitMargin = 0.1;
constexpr double kMergeTolerance = 0.001;

// A piece of `original` with the trim `start`..`end`. It keeps the clip's note and labels, so a
// split and a later merge show what the clip showed.
StackItem pieceOf(const StackItem& original, const StackClip& clip, double start, double end) {
    StackClip span = clip;
    span.trimStart = start;
    span.trimEnd = end;
    StackItem piece = StackItem::make(StackItemContent::clip(span));
    piece.note = original.note;
    piece.appliedLabels = original.appliedLabels;
    piece.labelsDetached = original.labelsDetached;
    return piece;
}

bool hasOwnLabels(const StackItem& item) {
    return item.labelsDetached || !item.appliedLabels.empty();
}

} // namespace

std::optional<StackManager::SplitPieces> StackManager::splitClip(const QUuid& itemId, double splitTime) {
    const std::optional<Location> location = locate(itemId);
    if (!location || !std::isfinite(splitTime)) {
        return std::nullopt;
    }
    StackRow& row = m_stack.rows[location->row];
    const StackItem original = row.items[location->item];
    const StackClip* clip = original.content.asClip();
    if (!clip || !(clip->trimStart + kSplitMargin < splitTime) ||
        !(clip->trimEnd - kSplitMargin > splitTime)) {
        return std::nullopt;
    }
    SplitPieces pieces{pieceOf(original, *clip, clip->trimStart, splitTime),
                       pieceOf(original, *clip, splitTime, clip->trimEnd)};
    const auto at = row.items.begin() + qsizetype(location->item);
    *at = pieces.left;
    row.items.insert(at + 1, pieces.right);
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.modifiedAt = row.modifiedAt;
    runEpilogue(Epilogue::saveAndNotify);
    return pieces;
}

std::optional<StackManager::SplitPiecesWithStopFrame>
StackManager::splitClipAndInsertStopFrame(const QUuid& itemId, double splitTime,
                                          const StackItem& stopFrameItem) {
    const std::optional<Location> location = locate(itemId);
    if (!location || !std::isfinite(splitTime) || !StackContentChecks::isStorable(stopFrameItem.content) ||
        containsItem(stopFrameItem.id)) {
        return std::nullopt;
    }
    StackRow& row = m_stack.rows[location->row];
    const StackItem original = row.items[location->item];
    const StackClip* clip = original.content.asClip();
    if (!clip || !(clip->trimStart + kSplitMargin < splitTime) ||
        !(clip->trimEnd - kSplitMargin > splitTime)) {
        return std::nullopt;
    }
    SplitPiecesWithStopFrame pieces{pieceOf(original, *clip, clip->trimStart, splitTime), stopFrameItem,
                                    pieceOf(original, *clip, splitTime, clip->trimEnd)};
    const auto at = row.items.begin() + qsizetype(location->item);
    *at = pieces.left;
    row.items.insert(at + 1, {pieces.stopFrame, pieces.right});
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.modifiedAt = row.modifiedAt;
    runEpilogue(Epilogue::saveAndNotify);
    return pieces;
}

std::optional<StackItem> StackManager::autoMergeAdjacentClips(const QUuid& rowId, qint64 index) {
    const std::optional<size_t> found = rowIndex(rowId);
    if (!found) {
        return std::nullopt;
    }
    StackRow& row = m_stack.rows[*found];
    if (index < 1 || index >= qint64(row.items.size())) {
        return std::nullopt;
    }
    const StackItem& firstItem = row.items[size_t(index - 1)];
    const StackItem& secondItem = row.items[size_t(index)];
    const StackClip* first = firstItem.content.asClip();
    const StackClip* second = secondItem.content.asClip();
    if (!first || !second || first->sourceTagId != second->sourceTagId ||
        !(std::fabs(first->trimEnd - second->trimStart) < kMergeTolerance)) {
        return std::nullopt;
    }
    StackClip joined = *first;
    joined.trimEnd = second->trimEnd;
    StackItem merged = StackItem::make(StackItemContent::clip(joined));
    merged.note = firstItem.note ? firstItem.note : secondItem.note;
    const StackItem& labelSource = hasOwnLabels(firstItem) ? firstItem : secondItem;
    merged.appliedLabels = labelSource.appliedLabels;
    merged.labelsDetached = labelSource.labelsDetached;

    row.items.erase(row.items.begin() + (index - 1), row.items.begin() + index + 1);
    row.items.insert(row.items.begin() + (index - 1), merged);
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    m_stack.modifiedAt = row.modifiedAt;
    runEpilogue(Epilogue::saveAndNotify);
    return merged;
}
