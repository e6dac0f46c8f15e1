#include "App/StackClips/StopFrameEditing.h"

#include "Annotations/StopFrameAnnotations.h"
#include "Annotations/ui/AnnotationOverlayView.h"
#include "Annotations/ui/CenteredInlineTextView.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/StackUndo.h"
#include "App/WindowPlayhead.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"
#include "Stack/StackSelectionQueries.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

namespace {

// Times built for capturing frames.
MediaTime annotationEditingMediaTime(double seconds) {
    return MediaTime::fromSeconds(seconds, 600);
}

const QString kStopFramesRowName = QStringLiteral("Stop Frames");
constexpr double kInsertedStopFrameDuration = 2.0;
constexpr double kTitleCardBlurRadius = 20;

// The stack manager splits a clip only more than this far inside both of its ends.
constexpr double kSplitEdgeMargin = 0.1;

// The playhead lies on the clip or at one of its ends (where the stop frame goes beside it).
bool playheadReachesClip(const StackClip& clip, double time) {
    return time >= clip.trimStart - kSplitEdgeMargin && time <= clip.trimEnd + kSplitEdgeMargin;
}

} // namespace

StopFrameEditing::StopFrameEditing(MainWindowContext& context)
    : m_context(context) {}

std::optional<StopFrameEditing::ItemPlace> StopFrameEditing::placeOf(const Stack& stack,
                                                                     const QUuid& itemId) {
    for (const StackRow& row : stack.rows) {
        for (size_t index = 0; index < row.items.size(); ++index) {
            if (row.items[index].id == itemId)
                return ItemPlace{row.id, qint64(index)};
        }
    }
    return std::nullopt;
}

// Where a stop frame goes when the clip cannot be split at `splitTime` because the time lies at one
// of its ends: just before the clip at its start, just after it at its end. None when the time lies
// elsewhere or the clip is gone.
std::optional<StopFrameEditing::ItemPlace>
StopFrameEditing::placeBesideClip(const Stack& stack, const QUuid& clipId, double splitTime) {
    for (const StackRow& row : stack.rows) {
        for (size_t index = 0; index < row.items.size(); ++index) {
            const StackClip* clip = row.items[index].content.asClip();
            if (row.items[index].id != clipId || !clip)
                continue;
            if (std::abs(splitTime - clip->trimStart) <= kSplitEdgeMargin)
                return ItemPlace{row.id, qint64(index)};
            if (std::abs(splitTime - clip->trimEnd) <= kSplitEdgeMargin)
                return ItemPlace{row.id, qint64(index) + 1};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void StopFrameEditing::applyUndoEdit(const QPointer<StopFrameEditing>& feature, StackManager& manager,
                                     const std::function<void()>& edit, const std::optional<QUuid>& select) {
    StackPane* pane = feature ? feature->m_context.stackPane() : nullptr;
    const auto batch = [&] { manager.performBatch(edit); };
    if (pane)
        pane->performStructuralChange(batch);
    else
        batch();
    if (pane && select && manager.item(*select))
        pane->selectClip(*select, std::nullopt);
}

void StopFrameEditing::captureEditsBeforeUndo(const QPointer<StopFrameEditing>& feature) {
    if (feature && feature->onSaveShownStopFrameDrawings)
        feature->onSaveShownStopFrameDrawings();
}

bool StopFrameEditing::presenting() const {
    return presentingProvider && presentingProvider();
}

void StopFrameEditing::refuse(const QString& reason) {
    if (onRefuse)
        onRefuse(reason);
}

// --- the playhead commands ----------------------------------------------------------------------------

void StopFrameEditing::addStopFrameAtPlayhead() {
    insertStopFrameAtPlayhead(false);
}

void StopFrameEditing::addTitleCardAtPlayhead() {
    insertStopFrameAtPlayhead(true);
}

void StopFrameEditing::insertStopFrameAtPlayhead(bool titleCard) {
    const QString what = titleCard ? QStringLiteral("title card") : QStringLiteral("stop frame");
    if (presenting()) {
        refuse(QStringLiteral("No %1 can be added while presenting.").arg(what));
        return;
    }
    const std::optional<std::pair<QUrl, double>> playhead = WindowPlayhead::sourceAndLocalTime(m_context);
    if (!playhead) {
        refuse(QStringLiteral("Open a video first: a %1 shows the frame under the playhead.").arg(what));
        return;
    }
    const std::shared_ptr<StackManager>& stackManager = m_context.currentStackManager();
    if (!m_context.stackPane() || !stackManager) {
        refuse(QStringLiteral("There is no stack to put the %1 in.").arg(what));
        return;
    }
    const QUrl source = playhead->first;
    const double local = playhead->second;
    const std::optional<QUuid> clipId = WindowPlayhead::clipId(m_context);
    // A clip of another source is split where the playhead lies on that source's own time line;
    // a clip of the playhead's source is split at the local time.
    std::optional<double> splitTime;
    if (clipId && stackManager) {
        const std::optional<StackItem> item = stackManager->item(*clipId);
        const StackClip* clip = item ? item->content.asClip() : nullptr;
        if (clip && clip->videoURL.path() != source.path())
            splitTime = WindowPlayhead::localTime(m_context, clip->videoURL);
        if (clip && !playheadReachesClip(*clip, splitTime.value_or(local))) {
            refuse(QStringLiteral("The playhead is outside the selected clip: move it into the clip "
                                  "or clear the selection."));
            return;
        }
    }
    // Everything the insertion needs is fixed now: the user may move the playhead, change the
    // selection or close the window before the frame arrives (on the main thread).
    QPointer<StopFrameEditing> weakSelf(this);
    FrameCaptureUtility::captureFrame(
        source, annotationEditingMediaTime(local),
        [weakSelf, titleCard, what, source, local, clipId, splitTime](std::optional<QImage> image) {
            if (!weakSelf)
                return;
            if (!image) {
                weakSelf->refuse(
                    QStringLiteral("The frame under the playhead could not be read for the %1.").arg(what));
                return;
            }
            if (!titleCard) {
                if (!weakSelf->insertStopFrame(*image, local, clipId, source,
                                               QStringLiteral("Insert Stop Frame"), splitTime))
                    weakSelf->refuse(QStringLiteral("The stop frame could not be added here."));
                return;
            }
            const QImage backdrop = FrameCaptureUtility::blurImage(*image, kTitleCardBlurRadius);
            const std::optional<QUuid> inserted = weakSelf->insertStopFrame(
                backdrop, local, clipId, source, QStringLiteral("Insert Title Card"), splitTime);
            if (!inserted) {
                weakSelf->refuse(QStringLiteral("The title card could not be added here."));
                return;
            }
            // The stack editor reports the new selection and the window shows the stop frame; the
            // title is drawn one turn later, and only on that stop frame.
            QTimer::singleShot(0, weakSelf.data(), [weakSelf, itemId = *inserted] {
                VideoPlayerView* player = weakSelf ? weakSelf->m_context.videoPlayerView() : nullptr;
                AnnotationOverlayView* drawings = player ? player->annotationOverlay() : nullptr;
                if (drawings && drawings->stopFrameMode() && drawings->currentStopFrameId == itemId)
                    drawings->createAndPinTitleAnnotation(QStringLiteral("Title"), true);
            });
        });
}

// --- the insertion and its undo -----------------------------------------------------------------------

std::optional<QUuid> StopFrameEditing::insertStopFrame(const QImage& image, double at,
                                                       const std::optional<QUuid>& clipId,
                                                       const std::optional<QUrl>& sourceURL,
                                                       const QString& actionName,
                                                       std::optional<double> splitTime) {
    StackPane* pane = m_context.stackPane();
    const std::shared_ptr<StackManager> manager = m_context.currentStackManager();
    if (!pane || !manager)
        return std::nullopt;
    const std::optional<QUrl> video = sourceURL ? sourceURL : m_context.shownVideoURL();
    if (!video)
        return std::nullopt;
    StackItem stopFrame = StackItem::make(
        StackItemContent::stopFrame(StackStopFrame{*video, at, kInsertedStopFrameDuration, QString()}));
    const std::optional<QString> filename = FrameCaptureUtility::saveFrameImage(image, stopFrame.id, *video);
    if (!filename)
        return std::nullopt;
    stopFrame.content =
        StackItemContent::stopFrame(StackStopFrame{*video, at, kInsertedStopFrameDuration, *filename});

    if (!clipId) {
        pane->performStructuralChange([&] {
            manager->performBatch([&] { manager->appendStandaloneStopFrame(stopFrame, kStopFramesRowName); });
        });
        if (!manager->item(stopFrame.id)) {
            // Refused (an unusable time or video): the fresh picture is nobody's.
            FrameCaptureUtility::deleteFrameImage(*filename, *video);
            return std::nullopt;
        }
        registerStandaloneStopFrameUndo(stopFrame, actionName);
        pane->selectClip(stopFrame.id, std::nullopt);
        return stopFrame.id;
    }

    std::optional<StackManager::SplitPiecesWithStopFrame> pieces;
    pane->performStructuralChange([&] {
        manager->performBatch([&] {
            pieces = manager->splitClipAndInsertStopFrame(*clipId, splitTime.value_or(at), stopFrame);
        });
    });
    if (!pieces) {
        // Nothing to split at the clip's first or last tenth of a second: the stop frame stands just
        // before or just after the clip instead.
        if (const std::optional<ItemPlace> beside =
                placeBesideClip(manager->stack(), *clipId, splitTime.value_or(at))) {
            pane->performStructuralChange([&] {
                manager->performBatch([&] { manager->insertItem(stopFrame, beside->rowId, beside->index); });
            });
            if (manager->item(stopFrame.id)) {
                registerStandaloneStopFrameUndo(stopFrame, actionName);
                pane->selectClip(stopFrame.id, std::nullopt);
                return stopFrame.id;
            }
        }
        // The clip is gone or the item was refused: nothing changed. The picture was written under
        // this new item's id a moment ago, so no other item can name it.
        FrameCaptureUtility::deleteFrameImage(*filename, *video);
        return std::nullopt;
    }
    if (pieces->left.content.isClip() && pieces->right.content.isClip())
        registerSplitStopFrameUndo(pieces->left, pieces->stopFrame, pieces->right, actionName);
    pane->selectClip(pieces->stopFrame.id, std::nullopt);
    return pieces->stopFrame.id;
}

// Undo takes the stop frame out; redo puts the same item back where it stood. Both run with the
// manager's own registrations kept out, so neither leaves a "Delete Item" behind. The picture file
// stays: frames folders are shared by every project of the video, and the redo needs it.
void StopFrameEditing::registerStandaloneStopFrameUndo(const StackItem& stopFrame,
                                                       const QString& actionName) {
    struct Record {
        StackItem item;
        ItemPlace place;
    };
    const std::shared_ptr<StackManager>& stackManager = m_context.currentStackManager();
    const std::shared_ptr<Platform::UndoManager>& undoManager = m_context.globalUndoManager();
    if (!stackManager || !undoManager)
        return;
    const std::optional<ItemPlace> place = placeOf(stackManager->stack(), stopFrame.id);
    if (!place)
        return;
    auto record = std::make_shared<Record>(Record{stopFrame, *place});
    QPointer<StopFrameEditing> weakSelf(this);
    const auto undo = [weakSelf, record](StackManager& manager) {
        captureEditsBeforeUndo(weakSelf);
        const std::optional<StackItem> current = manager.item(record->item.id);
        const std::optional<ItemPlace> place = placeOf(manager.stack(), record->item.id);
        if (!current || !place)
            return;
        record->item = *current;
        record->place = *place;
        applyUndoEdit(
            weakSelf, manager, [&] { manager.removeItem(record->item.id); }, std::nullopt);
    };
    const auto redo = [weakSelf, record](StackManager& manager) {
        applyUndoEdit(
            weakSelf, manager,
            [&] {
                if (StackSelectionQueries::findRow(manager.stack(), record->place.rowId))
                    manager.insertItem(record->item, record->place.rowId, record->place.index);
                else
                    manager.appendStandaloneStopFrame(record->item, kStopFramesRowName);
            },
            record->item.id);
    };
    undoManager->beginUndoGrouping();
    StackUndo::registerOnShownStack(m_context, actionName, undo, redo);
    undoManager->endUndoGrouping();
}

// Undo puts one clip from the left half's start to the right half's end (a new id, the left half's
// note and labels) where the three pieces stood; redo puts back the three pieces themselves, under
// their own ids, in place of that clip. Each undo reuses the same joined clip.
void StopFrameEditing::registerSplitStopFrameUndo(const StackItem& left, const StackItem& stopFrame,
                                                  const StackItem& right, const QString& actionName) {
    const StackClip* leftClip = left.content.asClip();
    const StackClip* rightClip = right.content.asClip();
    const std::shared_ptr<Platform::UndoManager>& undoManager = m_context.globalUndoManager();
    if (!leftClip || !rightClip || !undoManager)
        return;
    StackClip joined = *leftClip;
    joined.trimEnd = rightClip->trimEnd;
    StackItem restore = StackItem::make(StackItemContent::clip(joined));
    restore.note = left.note;
    restore.appliedLabels = left.appliedLabels;
    restore.labelsDetached = left.labelsDetached;

    struct Record {
        StackItem left;
        StackItem stopFrame;
        StackItem right;
        StackItem restore;
    };
    auto record = std::make_shared<Record>(Record{left, stopFrame, right, restore});
    QPointer<StopFrameEditing> weakSelf(this);
    const auto undo = [weakSelf, record](StackManager& manager) {
        captureEditsBeforeUndo(weakSelf);
        const std::optional<ItemPlace> stopPlace = placeOf(manager.stack(), record->stopFrame.id);
        const std::optional<ItemPlace> leftPlace = placeOf(manager.stack(), record->left.id);
        const std::optional<StackItem> leftNow = manager.item(record->left.id);
        const std::optional<StackItem> stopNow = manager.item(record->stopFrame.id);
        const std::optional<StackItem> rightNow = manager.item(record->right.id);
        const bool found =
            stopPlace && leftPlace && leftPlace->rowId == stopPlace->rowId && leftNow && stopNow && rightNow;
        if (found) {
            record->left = *leftNow;
            record->stopFrame = *stopNow;
            record->right = *rightNow;
        }
        applyUndoEdit(
            weakSelf, manager,
            [&] {
                if (!found)
                    return;
                manager.removeItem(record->right.id);
                manager.removeItem(record->stopFrame.id);
                manager.removeItem(record->left.id);
                manager.insertItem(record->restore, leftPlace->rowId, leftPlace->index);
            },
            record->restore.id);
    };
    const auto redo = [weakSelf, record](StackManager& manager) {
        const std::optional<ItemPlace> place = placeOf(manager.stack(), record->restore.id);
        const std::optional<StackItem> restoreNow = manager.item(record->restore.id);
        if (!place || !restoreNow)
            return;
        record->restore = *restoreNow;
        applyUndoEdit(
            weakSelf, manager,
            [&] {
                manager.removeItem(record->restore.id);
                manager.insertItem(record->left, place->rowId, place->index);
                manager.insertItem(record->stopFrame, place->rowId, place->index + 1);
                manager.insertItem(record->right, place->rowId, place->index + 2);
            },
            record->stopFrame.id);
    };
    undoManager->beginUndoGrouping();
    StackUndo::registerOnShownStack(m_context, actionName, undo, redo);
    undoManager->endUndoGrouping();
}

// --- pictures dropped on a stop frame -----------------------------------------------------------------

void StopFrameEditing::setupStopFrameImageDrop() {
    VideoPlayerView* playerView = m_context.videoPlayerView();
    if (!playerView)
        return;
    StopFrameImageOverlay* still = playerView->stopFrameOverlay();
    QPointer<StopFrameEditing> weakSelf(this);
    still->onImageDropped = [weakSelf](const QImage& image, const QString& filename) {
        VideoPlayerView* player = weakSelf ? weakSelf->m_context.videoPlayerView() : nullptr;
        if (!player)
            return;
        AnnotationOverlayView* drawings = player->annotationOverlay();
        // The picture file comes first: a drawing whose file is missing would be lost by the next
        // save and would make the stack refused by every import.
        const QString stored = FrameCaptureUtility::storableImageName(filename);
        if (!drawings->currentVideoURL ||
            !FrameCaptureUtility::saveImageAnnotation(image, stored, *drawings->currentVideoURL)) {
            if (weakSelf->onStackAlert)
                weakSelf->onStackAlert(QStringLiteral("The picture could not be added"),
                                       QStringLiteral("It could not be stored with the stop frame's video."));
            return;
        }
        drawings->addImageAnnotation(image, stored, QRectF(drawings->rect()).center());
    };
    still->onZentuFilesDropped = [weakSelf](const QList<QUrl>& urls) {
        if (weakSelf && weakSelf->onFilesDropped)
            weakSelf->onFilesDropped(urls);
    };
}

// --- drawings on stop frames --------------------------------------------------------------------------

// What the player's drawing overlay reports is stored in the stack item of the stop frame it belongs
// to, through the stack manager.
void StopFrameEditing::installAnnotationOverlayHandlers() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player) {
        return;
    }
    AnnotationOverlayView* drawings = player->annotationOverlay();
    QPointer<StopFrameEditing> weakSelf(this);
    drawings->onStopFrameAnnotationsEdited = [weakSelf] {
        if (weakSelf && weakSelf->onSaveShownStopFrameDrawings) {
            weakSelf->onSaveShownStopFrameDrawings();
        }
    };
    drawings->onHiddenStopFrameAnnotationsEdited = [weakSelf](const QUuid& itemId) {
        if (weakSelf) {
            weakSelf->saveStopFrameAnnotations(itemId);
        }
    };
    drawings->contentFocusProvider = [weakSelf]() -> QWidget* {
        return weakSelf ? weakSelf->m_context.view() : nullptr;
    };
}

void StopFrameEditing::saveStopFrameAnnotations(const QUuid& itemId) {
    VideoPlayerView* player = m_context.videoPlayerView();
    const std::shared_ptr<StackManager>& stackManager = m_context.currentStackManager();
    const bool presentationActive = presentationActiveProvider && presentationActiveProvider();
    if (presentationActive || !player || !stackManager || !stackManager->item(itemId)) {
        return;
    }
    const AnnotationOverlayView* drawings = player->annotationOverlay();
    stackManager->updateAnnotations(itemId, StopFrameAnnotations::snapshot(drawings->annotationLayers(itemId),
                                                                           QSizeF(drawings->size()),
                                                                           drawings->videoRect()));
}

bool StopFrameEditing::keepKeyForDrawingTextEditor() const {
    AnnotationOverlayView* editing = AnnotationOverlayView::textEditingOverlay();
    QWidget* view = m_context.view();
    if (!editing || !view || editing->window() != view->window() ||
        QApplication::activeWindow() != editing->window()) {
        return false;
    }
    editing->restoreTextEditFocusIfNeeded();
    return true;
}
