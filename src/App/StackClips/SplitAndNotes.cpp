// Split at the playhead, the clip and tag note editors, and the window's drawing clipboard. Main
// thread only.

#include "App/StackClips/SplitAndNotes.h"

#include "Annotations/AnnotationLayer.h"
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/StackUndo.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"

#include <algorithm>

namespace {

// Each command here reaches the panes, managers and player through the window context, checks that
// what it needs is there, and otherwise returns without changing anything. A split runs as one
// batch inside the editor's structural change, then registers an undo and a redo that exchange the
// two halves for one joined clip. The tag note edit runs in two stages: the editor opens with a
// callback, and the callback hands the entered text to a second method that looks the tag up
// again. Copy and paste share one stored layer, which is duplicated on the way in and again on the
// way out.
const QString kSplitClipActionName = QStringLiteral("Split Clip");
const QString kEditTagNoteActionName = QStringLiteral("Edit Note");

} // namespace

SplitAndNotes::SplitAndNotes(MainWindowContext& context)
    : m_context(context) {}

// Two local files are compared by path, so a differing query or fragment does not separate them.
// If either URL is not a local file, the whole URLs must be equal.
bool SplitAndNotes::sameFile(const QUrl& a, const QUrl& b) {
    return a.isLocalFile() && b.isLocalFile() ? a.toLocalFile() == b.toLocalFile() : a == b;
}

// Rows are searched in stack order and the first match wins. The index is zero-based and signed,
// ready to be passed back to insertItem.
std::optional<std::pair<QUuid, qint64>> SplitAndNotes::locateItem(const Stack& stack, const QUuid& itemId) {
    for (const StackRow& row : stack.rows) {
        for (size_t index = 0; index < row.items.size(); ++index) {
            if (row.items[index].id == itemId)
                return std::make_pair(row.id, qint64(index));
        }
    }
    return std::nullopt;
}

// Both items must hold clips, since their pointers are dereferenced unchecked; the caller tests
// this first. Pieces trimmed 2–5 s and 5–9 s give one clip of 2–9 s.
StackItem SplitAndNotes::mergedItem(const StackItem& left, const StackItem& right) {
    StackClip joined = *left.content.asClip();
    joined.trimEnd = right.content.asClip()->trimEnd;
    StackItem merged = StackItem::make(StackItemContent::clip(joined));
    merged.note = left.note;
    merged.appliedLabels = left.appliedLabels;
    merged.labelsDetached = left.labelsDetached;
    return merged;
}

std::shared_ptr<AnnotationLayer> SplitAndNotes::clipboardCopy(const AnnotationLayer& layer) {
    std::shared_ptr<AnnotationLayer> copy = copyOfAnnotationLayer(layer);
    // Setting an invalid QVariant clears the title mark on the copy only; the source layer is
    // const and keeps its own.
    if (copy)
        copy->setValue(AnnotationKeys::isTitleCard, QVariant());
    return copy;
}

// --- split -----------------------------------------------------------------------------------------

void SplitAndNotes::splitClipAtPlayhead() {
    StackPane* pane = m_context.stackPane();
    const std::shared_ptr<StackManager>& manager = m_context.currentStackManager();
    if ((presentingProvider && presentingProvider()) || !pane || !manager)
        return;
    // The target is the one selected clip; with none selected, the clip under the playhead. With
    // several selected there is no one clip to cut.
    std::vector<QUuid> selectedClips;
    // Selected items that are not clips are skipped, so one clip selected together with a stop
    // frame still counts as a single clip.
    for (const QUuid& id : pane->selectedItemIds()) {
        const std::optional<StackItem> selected = manager->item(id);
        if (selected && selected->content.asClip())
            selectedClips.push_back(id);
    }
    if (selectedClips.size() > 1)
        return;
    std::optional<QUuid> clipId = selectedClips.empty() ? std::nullopt : std::optional(selectedClips.front());
    if (!clipId && clipAtPlayheadProvider)
        clipId = clipAtPlayheadProvider();
    const std::optional<std::pair<QUrl, double>> playhead =
        playheadSourceProvider ? playheadSourceProvider() : std::nullopt;
    if (!clipId || !playhead)
        return;
    const std::optional<StackItem> item = manager->item(*clipId);
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip)
        return;
    // The cut is made on the clip's own video: a clip of another source measures the playhead from
    // the start of that source on the joined timeline.
    std::optional<double> splitTime = playhead->second;
    // The playhead's time belongs to the video it stands on. When a selected clip comes from
    // another video, that number would cut at an unrelated place, so the time is asked for again
    // relative to the clip's own source, and no answer means no split.
    if (!sameFile(clip->videoURL, playhead->first))
        splitTime = playheadLocalTimeProvider ? playheadLocalTimeProvider(clip->videoURL) : std::nullopt;
    if (!splitTime)
        return;

    // Filled from inside the nested callbacks and read straight after them, so both calls have to
    // run their callback before returning. It stays empty when the manager makes no split, and
    // then neither an undo step nor a selection follows.
    std::optional<StackManager::SplitPieces> pieces;
    pane->performStructuralChange(
        [&] { manager->performBatch([&] { pieces = manager->splitClip(*clipId, *splitTime); }); });
    if (!pieces)
        return;
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    if (undo && pieces->left.content.asClip() && pieces->right.content.asClip()) {
        // Undo and redo swap the same items in and out, so every step restores the same ids.
        const StackManager::SplitPieces halves = *pieces;
        const StackItem merged = mergedItem(halves.left, halves.right);
        // The registered step can outlive this object. The QPointer turns null when the object is
        // destroyed, and the step then does nothing.
        QPointer<SplitAndNotes> weakSelf(this);
        undo->beginUndoGrouping();
        StackUndo::registerOnShownStack(
            m_context, kSplitClipActionName,
            [weakSelf, halves, merged](StackManager& manager) {
                // The left half's place is read before anything is removed, because the joined
                // clip goes exactly there. If either half has gone from the stack, the undo leaves
                // the stack as it is.
                const std::optional<std::pair<QUuid, qint64>> place =
                    locateItem(manager.stack(), halves.left.id);
                StackPane* shown = weakSelf ? weakSelf->m_context.stackPane() : nullptr;
                if (!shown || !place || !manager.item(halves.right.id))
                    return;
                shown->performStructuralChange([&] {
                    manager.performBatch([&] {
                        // With the halves at indexes 2 and 3, taking out the right one leaves the
                        // left at 2; once that is out too, the joined clip goes in at 2.
                        manager.removeItem(halves.right.id);
                        manager.removeItem(halves.left.id);
                        manager.insertItem(merged, place->first, place->second);
                    });
                });
                shown->selectClip(merged.id, std::nullopt);
            },
            [weakSelf, halves, merged](StackManager& manager) {
                const std::optional<std::pair<QUuid, qint64>> place = locateItem(manager.stack(), merged.id);
                StackPane* shown = weakSelf ? weakSelf->m_context.stackPane() : nullptr;
                if (!shown || !place)
                    return;
                shown->performStructuralChange([&] {
                    manager.performBatch([&] {
                        manager.removeItem(merged.id);
                        // The joined clip's old index takes the left half and the next one the
                        // right, so a clip at 2 becomes halves at 2 and 3.
                        manager.insertItem(halves.left, place->first, place->second);
                        manager.insertItem(halves.right, place->first, place->second + 1);
                    });
                });
            });
        undo->endUndoGrouping();
    }
    pane->selectClip(pieces->right.id, std::nullopt);
}

// --- notes -----------------------------------------------------------------------------------------

void SplitAndNotes::editStackClipNote() {
    StackPane* pane = m_context.stackPane();
    if (!pane || !m_context.currentStackManager())
        return;
    const QSet<QUuid> selected = pane->selectedItemIds();
    // With no item or several selected there is no single note to edit, so nothing opens.
    if (selected.size() == 1)
        pane->beginNoteEdit(*selected.begin());
}

void SplitAndNotes::editTrackTagNote() {
    const std::optional<VideoTag> chosen = noteTagProvider ? noteTagProvider() : std::nullopt;
    TimelinePane* timeline = m_context.timelinePane();
    if (!chosen || !timeline)
        return;
    // The remembered tag may be an older copy: the editor starts from the stored notes.
    VideoTag tag = *chosen;
    // A tag no longer in the store keeps its remembered copy here, and performTrackTagNoteEdit
    // then ignores the entered text.
    if (const TagManager* store = m_context.tagStore()) {
        for (const VideoTag& stored : store->tags()) {
            if (stored.id == tag.id)
                tag = stored;
        }
    }
    const QString caption =
        tag.title.isEmpty() ? QStringLiteral("Tag note") : QStringLiteral("Note · ") + tag.title;
    const QString userNotesBefore = tag.userNotes();
    const std::optional<QString> initialText =
        userNotesBefore.isEmpty() ? std::nullopt : std::optional<QString>(userNotesBefore);
    QPointer<SplitAndNotes> weakSelf(this);
    // The callback keeps only the id, so the edit is applied to the tag as stored when the text
    // arrives, not to the copy shown in the editor.
    const QUuid tagId = tag.id;
    timeline->beginNoteEdit(tag, caption, initialText,
                            [weakSelf, tagId, userNotesBefore](const QString& text) {
                                // Surrounding white space is dropped before the comparison, so
                                // adding only spaces after a note "abc" changes nothing and leaves
                                // no undo step.
                                const QString entered = text.trimmed();
                                if (weakSelf && entered != userNotesBefore)
                                    weakSelf->performTrackTagNoteEdit(tagId, entered);
                            });
}

void SplitAndNotes::performTrackTagNoteEdit(const QUuid& tagId, const QString& note) {
    TagManager* store = m_context.tagStore();
    if (!store)
        return;
    const std::vector<VideoTag>& tags = store->tags();
    const auto found =
        std::find_if(tags.begin(), tags.end(), [&](const VideoTag& tag) { return tag.id == tagId; });
    if (found == tags.end())
        return;
    // The full notes text is built from the stored tag before updateTag runs, as the iterator
    // points into the store's own list, which an update may change.
    const QString notes = found->notesReplacingUserNotes(note);
    store->updateTag(tagId, std::nullopt, notes);
    // The store registered the step on its undo manager; it is this window's when it has one.
    const std::shared_ptr<Platform::UndoManager>& undo = m_context.globalUndoManager();
    // Naming is limited to the case where both managers are the same object; otherwise the name
    // would land on an unrelated step of this window. The test of undo also keeps two null
    // pointers from counting as a match.
    if (undo && store->undoManagerProvider.lock() == undo)
        undo->setActionName(kEditTagNoteActionName);
    // Runs after the update, so that the filter works on the stored tags with the new note.
    if (TimelinePane* timeline = m_context.timelinePane())
        timeline->applyLabelSearchFilter();
}

// --- the drawing clipboard -------------------------------------------------------------------------

bool SplitAndNotes::copySelectedAnnotation() {
    VideoPlayerView* player = m_context.videoPlayerView();
    const AnnotationLayerPtr selected =
        player ? player->annotationOverlay()->selectedAnnotationLayer() : nullptr;
    if (!selected)
        return false; // the clipboard keeps what it holds
    // The clipboard holds a duplicate, so moving or restyling the selected drawing later does not
    // alter what gets pasted.
    m_drawingClipboard = clipboardCopy(*selected);
    return m_drawingClipboard != nullptr;
}

bool SplitAndNotes::pasteAnnotation() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!m_drawingClipboard || !player)
        return false;
    // A fresh copy each time: the clipboard's own copy never moves, so every paste lands at the same
    // place beside the copied drawing.
    const std::shared_ptr<AnnotationLayer> copy = clipboardCopy(*m_drawingClipboard);
    if (!copy)
        return false;
    // A drawing copied at (40, 60) is pasted at (50, 70), and a second paste lands at (50, 70)
    // again.
    setLayerPosition(*copy, layerPosition(*copy) + QPointF(kPasteOffset, kPasteOffset));
    player->annotationOverlay()->insertAnnotationLayer(copy);
    return true;
}
