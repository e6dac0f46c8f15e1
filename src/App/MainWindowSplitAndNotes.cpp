// Split at the playhead, the clip and tag note editors, and the window's drawing clipboard.

#include "Annotations/AnnotationLayer.h"
#include "Annotations/LayerGeometry.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowController.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/StackManager.h"
#include "Tagging/TagManager.h"

#include <QPointer>

#include <algorithm>

namespace {

const QString kSplitClipActionName = QStringLiteral("Split Clip");
const QString kEditTagNoteActionName = QStringLiteral("Edit Note");
// Each paste lands this far from the copied drawing on both axes.
constexpr double kSplitAndNotesPasteOffset = 10;

bool splitAndNotesSameFile(const QUrl& a, const QUrl& b) {
    return a.isLocalFile() && b.isLocalFile() ? a.toLocalFile() == b.toLocalFile() : a == b;
}

// Where an item stands: its row and its index there.
std::optional<std::pair<QUuid, qint64>> splitAndNotesLocate(const Stack& stack, const QUuid& itemId) {
    for (const StackRow& row : stack.rows) {
        for (size_t index = 0; index < row.items.size(); ++index) {
            if (row.items[index].id == itemId)
                return std::make_pair(row.id, qint64(index));
        }
    }
    return std::nullopt;
}

// The item that undoing a split puts back: the left piece's clip stretched to the right piece's end,
// with the left piece's note and labels. Made once, so that every undo restores the same id.
StackItem splitAndNotesMergeItem(const StackItem& left, const StackItem& right) {
    StackClip joined = *left.content.asClip();
    joined.trimEnd = right.content.asClip()->trimEnd;
    StackItem merged = StackItem::make(StackItemContent::clip(joined));
    merged.note = left.note;
    merged.appliedLabels = left.appliedLabels;
    merged.labelsDetached = left.labelsDetached;
    return merged;
}

// A clipboard copy of a drawing: the whole layer (style, dash pattern, keys, aspect ratio), except
// that a copied title is an ordinary text drawing, so a stop frame keeps a single title.
std::shared_ptr<AnnotationLayer> splitAndNotesClipboardCopy(const AnnotationLayer& layer) {
    std::shared_ptr<AnnotationLayer> copy = copyOfAnnotationLayer(layer);
    if (copy)
        copy->setValue(AnnotationKeys::isTitleCard, QVariant());
    return copy;
}

} // namespace

// --- split -----------------------------------------------------------------------------------------

void MainWindowController::splitClipAtPlayhead() {
    if (isPresentationModeEnabled() || !m_stack || !stackManager)
        return;
    // The target is the one selected clip; with none selected, the clip under the playhead. With
    // several selected there is no one clip to cut.
    std::vector<QUuid> selectedClips;
    for (const QUuid& id : m_stack->selectedItemIds()) {
        const std::optional<StackItem> selected = stackManager->item(id);
        if (selected && selected->content.asClip())
            selectedClips.push_back(id);
    }
    if (selectedClips.size() > 1)
        return;
    const std::optional<QUuid> clipId = selectedClips.empty() ? clipIdAtPlayhead() : selectedClips.front();
    const std::optional<std::pair<QUrl, double>> playhead = playheadSourceAndLocalTime();
    if (!clipId || !playhead)
        return;
    const std::optional<StackItem> item = stackManager->item(*clipId);
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip)
        return;
    // The cut is made on the clip's own video: a clip of another source measures the playhead from
    // the start of that source on the joined timeline.
    std::optional<double> splitTime = playhead->second;
    if (!splitAndNotesSameFile(clip->videoURL, playhead->first))
        splitTime = playheadLocalTime(clip->videoURL);
    if (!splitTime)
        return;

    std::optional<StackManager::SplitPieces> pieces;
    m_stack->performStructuralChange(
        [&] { stackManager->performBatch([&] { pieces = stackManager->splitClip(*clipId, *splitTime); }); });
    if (!pieces)
        return;
    if (m_globalUndoManager && pieces->left.content.asClip() && pieces->right.content.asClip()) {
        // Undo and redo swap the same items in and out, so every step restores the same ids.
        const StackManager::SplitPieces halves = *pieces;
        const StackItem merged = splitAndNotesMergeItem(halves.left, halves.right);
        QPointer<MainWindowController> weakSelf(this);
        m_globalUndoManager->beginUndoGrouping();
        registerStackUndo(
            kSplitClipActionName,
            [weakSelf, halves, merged](StackManager& manager) {
                const std::optional<std::pair<QUuid, qint64>> place =
                    splitAndNotesLocate(manager.stack(), halves.left.id);
                if (!weakSelf || !weakSelf->m_stack || !place || !manager.item(halves.right.id))
                    return;
                weakSelf->m_stack->performStructuralChange([&] {
                    manager.performBatch([&] {
                        manager.removeItem(halves.right.id);
                        manager.removeItem(halves.left.id);
                        manager.insertItem(merged, place->first, place->second);
                    });
                });
                weakSelf->m_stack->selectClip(merged.id, std::nullopt);
            },
            [weakSelf, halves, merged](StackManager& manager) {
                const std::optional<std::pair<QUuid, qint64>> place =
                    splitAndNotesLocate(manager.stack(), merged.id);
                if (!weakSelf || !weakSelf->m_stack || !place)
                    return;
                weakSelf->m_stack->performStructuralChange([&] {
                    manager.performBatch([&] {
                        manager.removeItem(merged.id);
                        manager.insertItem(halves.left, place->first, place->second);
                        manager.insertItem(halves.right, place->first, place->second + 1);
                    });
                });
            });
        m_globalUndoManager->endUndoGrouping();
    }
    m_stack->selectClip(pieces->right.id, std::nullopt);
}

// --- notes -----------------------------------------------------------------------------------------

void MainWindowController::editStackClipNote() {
    if (!m_stack || !stackManager)
        return;
    const QSet<QUuid> selected = m_stack->selectedItemIds();
    if (selected.size() == 1)
        m_stack->beginNoteEdit(*selected.begin());
}

void MainWindowController::editTrackTagNote() {
    const std::optional<VideoTag> chosen = tagForBoundaryEdit();
    if (!chosen || !m_timeline)
        return;
    // The remembered tag may be an older copy: the editor starts from the stored notes.
    VideoTag tag = *chosen;
    if (tagManager) {
        for (const VideoTag& stored : tagManager->tags()) {
            if (stored.id == tag.id)
                tag = stored;
        }
    }
    const QString caption =
        tag.title.isEmpty() ? QStringLiteral("Tag note") : QStringLiteral("Note · ") + tag.title;
    const QString userNotesBefore = tag.userNotes();
    const std::optional<QString> initialText =
        userNotesBefore.isEmpty() ? std::nullopt : std::optional<QString>(userNotesBefore);
    QPointer<MainWindowController> weakSelf(this);
    const QUuid tagId = tag.id;
    m_timeline->beginNoteEdit(tag, caption, initialText,
                              [weakSelf, tagId, userNotesBefore](const QString& text) {
                                  const QString entered = text.trimmed();
                                  if (weakSelf && entered != userNotesBefore)
                                      weakSelf->performTrackTagNoteEdit(tagId, entered);
                              });
}

void MainWindowController::performTrackTagNoteEdit(const QUuid& tagId, const QString& note) {
    if (!tagManager)
        return;
    const std::vector<VideoTag>& tags = tagManager->tags();
    const auto found =
        std::find_if(tags.begin(), tags.end(), [&](const VideoTag& tag) { return tag.id == tagId; });
    if (found == tags.end())
        return;
    const QString notes = found->notesReplacingUserNotes(note);
    tagManager->updateTag(tagId, std::nullopt, notes);
    // The store registered the step on its undo manager; it is this window's when it has one.
    if (m_globalUndoManager && tagManager->undoManagerProvider.lock() == m_globalUndoManager)
        m_globalUndoManager->setActionName(kEditTagNoteActionName);
    if (m_timeline)
        m_timeline->applyLabelSearchFilter();
}

// --- the drawing clipboard -------------------------------------------------------------------------

bool MainWindowController::copySelectedAnnotation() {
    VideoPlayerView* player = videoPlayerView();
    const AnnotationLayerPtr selected =
        player ? player->annotationOverlay()->selectedAnnotationLayer() : nullptr;
    if (!selected)
        return false; // the clipboard keeps what it holds
    m_annotationClipboard = splitAndNotesClipboardCopy(*selected);
    return m_annotationClipboard != nullptr;
}

bool MainWindowController::pasteAnnotation() {
    VideoPlayerView* player = videoPlayerView();
    if (!m_annotationClipboard || !player)
        return false;
    // A fresh copy each time: the clipboard's own copy never moves, so every paste lands at the same
    // place beside the copied drawing.
    const std::shared_ptr<AnnotationLayer> copy = splitAndNotesClipboardCopy(*m_annotationClipboard);
    if (!copy)
        return false;
    setLayerPosition(*copy,
                     layerPosition(*copy) + QPointF(kSplitAndNotesPasteOffset, kSplitAndNotesPasteOffset));
    player->annotationOverlay()->insertAnnotationLayer(copy);
    return true;
}
