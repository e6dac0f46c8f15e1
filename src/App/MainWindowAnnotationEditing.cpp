// Stop frames and title cards put into the stack at the playhead, and the playhead resolved to a
// source video, a time in it and the stack clip the playhead commands act on.

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Input/ui/TransportCommands.h"
#include "Platform/Media/Player.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/JsonCoding.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

using Platform::MediaTime;

namespace {

// Times built for resolving the playhead and for capturing frames.
MediaTime annotationEditingMediaTime(double seconds) {
    return MediaTime::fromSeconds(seconds, 600);
}

const QString kStopFramesRowName = QStringLiteral("Stop Frames");
constexpr double kInsertedStopFrameDuration = 2.0;
constexpr double kTitleCardBlurRadius = 20;

struct StopFrameItemPlace {
    QUuid rowId;
    qint64 index = 0;
};

std::optional<StopFrameItemPlace> stopFramePlaceOf(const Stack& stack, const QUuid& itemId) {
    for (const StackRow& row : stack.rows) {
        for (size_t index = 0; index < row.items.size(); ++index) {
            if (row.items[index].id == itemId)
                return StopFrameItemPlace{row.id, qint64(index)};
        }
    }
    return std::nullopt;
}

// The stack manager splits a clip only more than this far inside both of its ends.
constexpr double kSplitEdgeMargin = 0.1;

// Where a stop frame goes when the clip cannot be split at `splitTime` because the time lies at one
// of its ends: just before the clip at its start, just after it at its end. None when the time lies
// elsewhere or the clip is gone.
std::optional<StopFrameItemPlace> placeBesideClip(const Stack& stack, const QUuid& clipId, double splitTime) {
    for (const StackRow& row : stack.rows) {
        for (size_t index = 0; index < row.items.size(); ++index) {
            const StackClip* clip = row.items[index].content.asClip();
            if (row.items[index].id != clipId || !clip)
                continue;
            if (std::abs(splitTime - clip->trimStart) <= kSplitEdgeMargin)
                return StopFrameItemPlace{row.id, qint64(index)};
            if (std::abs(splitTime - clip->trimEnd) <= kSplitEdgeMargin)
                return StopFrameItemPlace{row.id, qint64(index) + 1};
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The playhead lies on the clip or at one of its ends (where the stop frame goes beside it).
bool playheadReachesClip(const StackClip& clip, double time) {
    return time >= clip.trimStart - kSplitEdgeMargin && time <= clip.trimEnd + kSplitEdgeMargin;
}

bool stopFrameRowExists(const Stack& stack, const QUuid& rowId) {
    return std::any_of(stack.rows.begin(), stack.rows.end(),
                       [&](const StackRow& row) { return row.id == rowId; });
}

// An undo or redo step's stack edit: one batch, inside the editor's structural change so that the
// editor reconciles its clip views, then the given item selected without a seek.
void applyStopFrameUndoEdit(const QPointer<MainWindowController>& window, StackManager& manager,
                            const std::function<void()>& edit, const std::optional<QUuid>& select) {
    StackPane* pane = window ? window->stackPane() : nullptr;
    const auto batch = [&] { manager.performBatch(edit); };
    if (pane)
        pane->performStructuralChange(batch);
    else
        batch();
    if (pane && select && manager.item(*select))
        pane->selectClip(*select, std::nullopt);
}

// What an undo takes out of the stack is kept as it stands then (drawings, notes and labels made
// since included), so that the redo puts back exactly those items under the same ids.
void captureStopFrameEditsBeforeUndo(const QPointer<MainWindowController>& window) {
    if (window)
        window->saveCurrentStopFrameAnnotations(false);
}

} // namespace

// --- the playhead -------------------------------------------------------------------------------------

std::optional<double> MainWindowController::playheadGlobalSeconds() const {
    const VideoPlayerView* player = m_playerView;
    if (!player)
        return std::nullopt;
    if (player->liveEdgeProvider && player->isPinnedToLiveEdge)
        return annotationEditingMediaTime(player->liveEdgeProvider()).seconds();
    if (!player->player())
        return std::nullopt;
    // A source of a joined project loaded on its own plays in its own time: its offset on the
    // joined timeline is added back (it is 0 while the whole composition plays).
    return player->player()->currentTime().seconds() + player->cumulativeTimeOffset;
}

std::optional<std::pair<QUrl, double>> MainWindowController::playheadSourceAndLocalTime() const {
    const std::optional<double> global = playheadGlobalSeconds();
    if (!global)
        return std::nullopt;
    if (const std::optional<SourceSeams::ResolvedSource> resolved =
            m_playerView->resolveSource(annotationEditingMediaTime(*global)))
        return std::make_pair(resolved->url, resolved->local.seconds());
    // Not resolved on the composition: the file the player holds, in its own time. That is the
    // window's video, unless a stack item of another video had its own file loaded.
    const double local = *global - m_playerView->cumulativeTimeOffset;
    if (const std::optional<QUrl>& loaded = m_playerView->currentVideoURL())
        return std::make_pair(*loaded, local);
    if (currentVideoURL)
        return std::make_pair(*currentVideoURL, local);
    return std::nullopt;
}

std::optional<double> MainWindowController::playheadLocalTime(const QUrl& source) const {
    const std::optional<double> global = playheadGlobalSeconds();
    if (!global)
        return std::nullopt;
    if (const ProjectDocument* doc = currentDocument()) {
        if (const std::optional<double> offset =
                doc->sourceGroup.cumulativeOffset(JsonCoding::urlString(source)))
            return *global - *offset;
    }
    return global;
}

std::optional<QUuid> MainWindowController::clipIdAtPlayhead() const {
    if (!m_stack || !stackManager)
        return std::nullopt;
    const QSet<QUuid> selected = m_stack->selectedItemIds();
    if (!selected.isEmpty()) {
        const std::optional<StackItem> item = stackManager->item(*selected.begin());
        if (item && item->content.isClip())
            return item->id;
    }
    const std::optional<std::pair<QUrl, double>> playhead = playheadSourceAndLocalTime();
    if (!playhead)
        return std::nullopt;
    const auto& [source, local] = *playhead;
    for (const StackRow& row : stackManager->stack().rows) {
        for (const StackItem& item : row.items) {
            const StackClip* clip = item.content.asClip();
            // Start inclusive, end exclusive: a clip that begins where another ends takes the playhead.
            if (clip && clip->videoURL.path() == source.path() && clip->trimStart <= local &&
                local < clip->trimEnd)
                return item.id;
        }
    }
    return std::nullopt;
}

// --- the playhead commands ----------------------------------------------------------------------------

void MainWindowController::addStopFrameAtPlayhead() {
    insertStopFrameAtPlayhead(false);
}

void MainWindowController::addTitleCardAtPlayhead() {
    insertStopFrameAtPlayhead(true);
}

void MainWindowController::menuInsertStopFrame() {
    if (m_transport)
        m_transport->menuInsertStopFrame();
}

void MainWindowController::installStopFrameCommands() {
    QPointer<MainWindowController> weakSelf(this);
    if (m_transport) {
        m_transport->addStopFrameAtPlayhead = [weakSelf] {
            if (weakSelf)
                weakSelf->addStopFrameAtPlayhead();
        };
    }
    m_commands->setPerform(QStringLiteral("menuInsertStopFrame"), [weakSelf](const MenuItemRequest&) {
        if (weakSelf)
            weakSelf->menuInsertStopFrame();
    });
}

void MainWindowController::insertStopFrameAtPlayhead(bool titleCard) {
    const QString what = titleCard ? QStringLiteral("title card") : QStringLiteral("stop frame");
    if (isPresentationModeEnabled()) {
        refuseCommand(QStringLiteral("No %1 can be added while presenting.").arg(what));
        return;
    }
    const std::optional<std::pair<QUrl, double>> playhead = playheadSourceAndLocalTime();
    if (!playhead) {
        refuseCommand(
            QStringLiteral("Open a video first: a %1 shows the frame under the playhead.").arg(what));
        return;
    }
    if (!m_stack || !stackManager) {
        refuseCommand(QStringLiteral("There is no stack to put the %1 in.").arg(what));
        return;
    }
    const QUrl source = playhead->first;
    const double local = playhead->second;
    const std::optional<QUuid> clipId = clipIdAtPlayhead();
    // A clip of another source is split where the playhead lies on that source's own time line;
    // a clip of the playhead's source is split at the local time.
    std::optional<double> splitTime;
    if (clipId && stackManager) {
        const std::optional<StackItem> item = stackManager->item(*clipId);
        const StackClip* clip = item ? item->content.asClip() : nullptr;
        if (clip && clip->videoURL.path() != source.path())
            splitTime = playheadLocalTime(clip->videoURL);
        if (clip && !playheadReachesClip(*clip, splitTime.value_or(local))) {
            refuseCommand(QStringLiteral("The playhead is outside the selected clip: move it into the clip "
                                         "or clear the selection."));
            return;
        }
    }
    // Everything the insertion needs is fixed now: the user may move the playhead, change the
    // selection or close the window before the frame arrives (on the main thread).
    QPointer<MainWindowController> weakSelf(this);
    FrameCaptureUtility::captureFrame(
        source, annotationEditingMediaTime(local),
        [weakSelf, titleCard, what, source, local, clipId, splitTime](std::optional<QImage> image) {
            if (!weakSelf)
                return;
            if (!image) {
                weakSelf->refuseCommand(
                    QStringLiteral("The frame under the playhead could not be read for the %1.").arg(what));
                return;
            }
            if (!titleCard) {
                if (!weakSelf->insertStopFrame(*image, local, clipId, source,
                                               QStringLiteral("Insert Stop Frame"), splitTime))
                    weakSelf->refuseCommand(QStringLiteral("The stop frame could not be added here."));
                return;
            }
            const QImage backdrop = FrameCaptureUtility::blurImage(*image, kTitleCardBlurRadius);
            const std::optional<QUuid> inserted = weakSelf->insertStopFrame(
                backdrop, local, clipId, source, QStringLiteral("Insert Title Card"), splitTime);
            if (!inserted) {
                weakSelf->refuseCommand(QStringLiteral("The title card could not be added here."));
                return;
            }
            // The stack editor reports the new selection and the window shows the stop frame; the
            // title is drawn one turn later, and only on that stop frame.
            QTimer::singleShot(0, weakSelf.data(), [weakSelf, itemId = *inserted] {
                VideoPlayerView* player = weakSelf ? weakSelf->videoPlayerView() : nullptr;
                AnnotationOverlayView* drawings = player ? player->annotationOverlay() : nullptr;
                if (drawings && drawings->stopFrameMode() && drawings->currentStopFrameId == itemId)
                    drawings->createAndPinTitleAnnotation(QStringLiteral("Title"), true);
            });
        });
}

// --- the insertion and its undo -----------------------------------------------------------------------

std::optional<QUuid> MainWindowController::insertStopFrame(const QImage& image, double at,
                                                           const std::optional<QUuid>& clipId,
                                                           const std::optional<QUrl>& sourceURL,
                                                           const QString& actionName,
                                                           std::optional<double> splitTime) {
    if (!m_stack || !stackManager)
        return std::nullopt;
    const std::optional<QUrl> video = sourceURL ? sourceURL : currentVideoURL;
    if (!video)
        return std::nullopt;
    StackItem stopFrame = StackItem::make(
        StackItemContent::stopFrame(StackStopFrame{*video, at, kInsertedStopFrameDuration, QString()}));
    const std::optional<QString> filename = FrameCaptureUtility::saveFrameImage(image, stopFrame.id, *video);
    if (!filename)
        return std::nullopt;
    stopFrame.content =
        StackItemContent::stopFrame(StackStopFrame{*video, at, kInsertedStopFrameDuration, *filename});
    const std::shared_ptr<StackManager> manager = stackManager;

    if (!clipId) {
        m_stack->performStructuralChange([&] {
            manager->performBatch([&] { manager->appendStandaloneStopFrame(stopFrame, kStopFramesRowName); });
        });
        if (!manager->item(stopFrame.id)) {
            // Refused (an unusable time or video): the fresh picture is nobody's.
            FrameCaptureUtility::deleteFrameImage(*filename, *video);
            return std::nullopt;
        }
        registerStandaloneStopFrameUndo(stopFrame, actionName);
        m_stack->selectClip(stopFrame.id, std::nullopt);
        return stopFrame.id;
    }

    std::optional<StackManager::SplitPiecesWithStopFrame> pieces;
    m_stack->performStructuralChange([&] {
        manager->performBatch([&] {
            pieces = manager->splitClipAndInsertStopFrame(*clipId, splitTime.value_or(at), stopFrame);
        });
    });
    if (!pieces) {
        // Nothing to split at the clip's first or last tenth of a second: the stop frame stands just
        // before or just after the clip instead.
        if (const std::optional<StopFrameItemPlace> beside =
                placeBesideClip(manager->stack(), *clipId, splitTime.value_or(at))) {
            m_stack->performStructuralChange([&] {
                manager->performBatch([&] { manager->insertItem(stopFrame, beside->rowId, beside->index); });
            });
            if (manager->item(stopFrame.id)) {
                registerStandaloneStopFrameUndo(stopFrame, actionName);
                m_stack->selectClip(stopFrame.id, std::nullopt);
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
    m_stack->selectClip(pieces->stopFrame.id, std::nullopt);
    return pieces->stopFrame.id;
}

// Undo takes the stop frame out; redo puts the same item back where it stood. Both run with the
// manager's own registrations kept out, so neither leaves a "Delete Item" behind. The picture file
// stays: frames folders are shared by every project of the video, and the redo needs it.
void MainWindowController::registerStandaloneStopFrameUndo(const StackItem& stopFrame,
                                                           const QString& actionName) {
    struct Record {
        StackItem item;
        StopFrameItemPlace place;
    };
    const std::optional<StopFrameItemPlace> place = stopFramePlaceOf(stackManager->stack(), stopFrame.id);
    if (!place)
        return;
    auto record = std::make_shared<Record>(Record{stopFrame, *place});
    QPointer<MainWindowController> weakSelf(this);
    const auto undo = [weakSelf, record](StackManager& manager) {
        captureStopFrameEditsBeforeUndo(weakSelf);
        const std::optional<StackItem> current = manager.item(record->item.id);
        const std::optional<StopFrameItemPlace> place = stopFramePlaceOf(manager.stack(), record->item.id);
        if (!current || !place)
            return;
        record->item = *current;
        record->place = *place;
        applyStopFrameUndoEdit(
            weakSelf, manager, [&] { manager.removeItem(record->item.id); }, std::nullopt);
    };
    const auto redo = [weakSelf, record](StackManager& manager) {
        applyStopFrameUndoEdit(
            weakSelf, manager,
            [&] {
                if (stopFrameRowExists(manager.stack(), record->place.rowId))
                    manager.insertItem(record->item, record->place.rowId, record->place.index);
                else
                    manager.appendStandaloneStopFrame(record->item, kStopFramesRowName);
            },
            record->item.id);
    };
    m_globalUndoManager->beginUndoGrouping();
    registerStackUndo(actionName, undo, redo);
    m_globalUndoManager->endUndoGrouping();
}

// Undo puts one clip from the left half's start to the right half's end (a new id, the left half's
// note and labels) where the three pieces stood; redo puts back the three pieces themselves, under
// their own ids, in place of that clip. Each undo reuses the same joined clip.
void MainWindowController::registerSplitStopFrameUndo(const StackItem& left, const StackItem& stopFrame,
                                                      const StackItem& right, const QString& actionName) {
    const StackClip* leftClip = left.content.asClip();
    const StackClip* rightClip = right.content.asClip();
    if (!leftClip || !rightClip)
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
    QPointer<MainWindowController> weakSelf(this);
    const auto undo = [weakSelf, record](StackManager& manager) {
        captureStopFrameEditsBeforeUndo(weakSelf);
        const std::optional<StopFrameItemPlace> stopPlace =
            stopFramePlaceOf(manager.stack(), record->stopFrame.id);
        const std::optional<StopFrameItemPlace> leftPlace =
            stopFramePlaceOf(manager.stack(), record->left.id);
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
        applyStopFrameUndoEdit(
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
        const std::optional<StopFrameItemPlace> place = stopFramePlaceOf(manager.stack(), record->restore.id);
        const std::optional<StackItem> restoreNow = manager.item(record->restore.id);
        if (!place || !restoreNow)
            return;
        record->restore = *restoreNow;
        applyStopFrameUndoEdit(
            weakSelf, manager,
            [&] {
                manager.removeItem(record->restore.id);
                manager.insertItem(record->left, place->rowId, place->index);
                manager.insertItem(record->stopFrame, place->rowId, place->index + 1);
                manager.insertItem(record->right, place->rowId, place->index + 2);
            },
            record->stopFrame.id);
    };
    m_globalUndoManager->beginUndoGrouping();
    registerStackUndo(actionName, undo, redo);
    m_globalUndoManager->endUndoGrouping();
}

// --- pictures dropped on a stop frame -----------------------------------------------------------------

void MainWindowController::setupStopFrameImageDrop() {
    if (!m_playerView)
        return;
    StopFrameImageOverlay* still = m_playerView->stopFrameOverlay();
    QPointer<MainWindowController> weakSelf(this);
    still->onImageDropped = [weakSelf](const QImage& image, const QString& filename) {
        VideoPlayerView* player = weakSelf ? weakSelf->videoPlayerView() : nullptr;
        if (!player)
            return;
        AnnotationOverlayView* drawings = player->annotationOverlay();
        // The picture file comes first: a drawing whose file is missing would be lost by the next
        // save and would make the stack refused by every import.
        const QString stored = FrameCaptureUtility::storableImageName(filename);
        if (!drawings->currentVideoURL ||
            !FrameCaptureUtility::saveImageAnnotation(image, stored, *drawings->currentVideoURL)) {
            weakSelf->showStackAlert(QStringLiteral("The picture could not be added"),
                                     QStringLiteral("It could not be stored with the stop frame's video."));
            return;
        }
        drawings->addImageAnnotation(image, stored, QRectF(drawings->rect()).center());
    };
    still->onZentuFilesDropped = [weakSelf](const QList<QUrl>& urls) {
        if (weakSelf && weakSelf->handleDroppedFiles)
            weakSelf->handleDroppedFiles(urls);
    };
}
