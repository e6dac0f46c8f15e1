// Row title slides: a generated stop frame at the start of a row showing a blurred still of the
// row's first item under the row's name. The window keeps the picture in step with the row's first
// other item after every stack change, and the title in step with the row's name.
//
// Main thread only. Frame captures run on a worker and answer on the main thread; every answer
// holds the window weakly and is ignored once the window has gone.

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowController.h"
#include "Controls/ui/StopFrameImageOverlay.h"
#include "Platform/UndoManager.h"
#include "Player/ui/VideoPlayerView.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackManager.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <tuple>

using Platform::MediaTime;

namespace {

constexpr double rowTitleSlideDisplayDuration = 3.0;
constexpr double rowTitleBlurRadius = 20;
constexpr int rowTitleCaptureTimescale = 600;
// A slide whose picture lies this close to its anchor's frame is current (a trim by a frame or
// less does not warrant a new capture). The small slack absorbs the rounding of the subtraction.
constexpr double rowTitleFrameTolerance = 0.01 + 1e-9;

const StackRow* rowTitleRow(const Stack& stack, const QUuid& rowId) {
    for (const StackRow& row : stack.rows) {
        if (row.id == rowId)
            return &row;
    }
    return nullptr;
}

// The row's auto-title slide: its first flagged item; later flagged items do not count.
const StackItem* rowAutoTitleSlide(const StackRow& row) {
    for (const StackItem& item : row.items) {
        if (item.autoTitle)
            return &item;
    }
    return nullptr;
}

} // namespace

std::optional<std::pair<QUrl, double>> MainWindowController::rowFirstFrameSource(const StackItem& item) {
    if (const StackClip* clip = item.content.asClip())
        return std::make_pair(clip->videoURL, clip->trimStart);
    if (const StackStopFrame* frame = item.content.asStopFrame())
        return std::make_pair(frame->videoURL, frame->captureTime);
    return std::nullopt;
}

// --- adding a slide -----------------------------------------------------------------------------------

void MainWindowController::addRowTitleSlide() {
    if (!m_stack)
        return;
    const QSet<QUuid> rows = m_stack->selectedRowIds();
    if (!rows.isEmpty())
        addRowTitleSlide(*rows.begin());
}

void MainWindowController::addRowTitleSlide(const QUuid& rowId) {
    if (!stackManager || !m_stack)
        return;
    const StackRow* row = rowTitleRow(stackManager->stack(), rowId);
    if (!row)
        return;
    if (row->items.empty()) {
        if (systemBeep)
            systemBeep();
        else
            QApplication::beep();
        return;
    }
    // The row's very first item, which may be the row's slide itself.
    if (const std::optional<std::pair<QUrl, double>> source = rowFirstFrameSource(row->items.front()))
        captureRowTitleBackdrop(*row, *source);
}

void MainWindowController::captureRowTitleBackdrop(const StackRow& row,
                                                   const std::pair<QUrl, double>& source) {
    // The row as it is now: its slide (renewed instead of adding another) and its name (the title).
    const StackItem* slide = rowAutoTitleSlide(row);
    const std::optional<QUuid> existingSlide = slide ? std::optional<QUuid>(slide->id) : std::nullopt;
    QPointer<MainWindowController> weakSelf(this);
    FrameCaptureUtility::captureFrame(
        source.first, MediaTime::fromSeconds(source.second, rowTitleCaptureTimescale),
        [weakSelf, row, existingSlide, source](std::optional<QImage> image) {
            if (!weakSelf || !image || image->isNull())
                return;
            const QImage blurred = FrameCaptureUtility::blurImage(*image, rowTitleBlurRadius);
            if (existingSlide)
                weakSelf->replaceAutoTitleBackdrop(*existingSlide, blurred, source);
            else
                weakSelf->insertRowTitleSlide(row, blurred, source);
        });
}

void MainWindowController::insertRowTitleSlide(const StackRow& row, const QImage& blurred,
                                               const std::pair<QUrl, double>& source) {
    if (!stackManager)
        return;
    StackItem slide = StackItem::make(StackItemContent::stopFrame(
        StackStopFrame{source.first, source.second, rowTitleSlideDisplayDuration, QString()}));
    slide.autoTitle = true;
    const std::optional<QString> filename =
        FrameCaptureUtility::saveFrameImage(blurred, slide.id, source.first);
    if (!filename)
        return;
    slide.content = StackItemContent::stopFrame(
        StackStopFrame{source.first, source.second, rowTitleSlideDisplayDuration, *filename});
    stackManager->insertItem(slide, row.id, 0);
    if (!stackManager->item(slide.id))
        return; // the row went away while the frame was captured

    // Undo takes the slide out and redo puts that same item (its id, picture and drawings as they
    // are when undone) back where it stood. The picture file stays: a redo, another stack or
    // another project of the video may still name it.
    const QUuid slideId = slide.id;
    QPointer<MainWindowController> weakSelf(this);
    auto removed = std::make_shared<std::optional<std::tuple<StackItem, QUuid, qint64>>>();
    auto reloadEditor = [weakSelf] {
        if (weakSelf && weakSelf->m_stack)
            weakSelf->m_stack->reloadClips();
    };
    registerStackUndo(
        QStringLiteral("Add Row Title Slide"),
        [slideId, removed, reloadEditor](StackManager& manager) {
            removed->reset();
            for (const StackRow& holder : manager.stack().rows) {
                for (size_t index = 0; index < holder.items.size(); ++index) {
                    if (holder.items[index].id == slideId)
                        *removed = std::make_tuple(holder.items[index], holder.id, qint64(index));
                }
            }
            manager.removeItem(slideId);
            reloadEditor();
        },
        [removed, reloadEditor](StackManager& manager) {
            if (*removed)
                manager.insertItem(std::get<0>(**removed), std::get<1>(**removed), std::get<2>(**removed));
            reloadEditor();
        });

    m_stack->reloadClips();
    m_stack->selectClip(slideId, std::nullopt);
    // The editor's selection report shows the slide; its title is drawn once it is on screen.
    const QString title = row.name;
    QTimer::singleShot(0, this, [weakSelf, slideId, title] {
        if (weakSelf)
            weakSelf->showRowTitleOnNewSlide(slideId, title);
    });
}

void MainWindowController::showRowTitleOnNewSlide(const QUuid& slideId, const QString& title) {
    VideoPlayerView* player = videoPlayerView();
    if (!player)
        return;
    AnnotationOverlayView* drawings = player->annotationOverlay();
    // Pinning the title reports the edit, which stores it in the slide's records.
    if (drawings->stopFrameMode() && drawings->currentStopFrameId == slideId)
        drawings->createAndPinTitleAnnotation(title, false);
}

// --- the picture ------------------------------------------------------------------------------------

void MainWindowController::replaceAutoTitleBackdrop(const QUuid& itemId, const QImage& image,
                                                    const std::pair<QUrl, double>& source) {
    if (!stackManager)
        return;
    const std::optional<StackItem> item = stackManager->item(itemId);
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame)
        return;
    const double displayDuration = frame->displayDuration;
    // For the same video this overwrites the slide's own file; a picture in another video's folder
    // is left where it is.
    const std::optional<QString> filename = FrameCaptureUtility::saveFrameImage(image, itemId, source.first);
    if (!filename)
        return;
    if (m_stack)
        m_stack->invalidateThumbnail(*filename);
    stackManager->updateItemContent(itemId, StackItemContent::stopFrame(StackStopFrame{
                                                source.first, source.second, displayDuration, *filename}));
    // A slide on screen shows its new picture at once.
    VideoPlayerView* player = videoPlayerView();
    if (player && player->annotationOverlay()->stopFrameMode() &&
        player->annotationOverlay()->currentStopFrameId == itemId && !player->stopFrameOverlay()->isHidden())
        player->stopFrameOverlay()->setImage(image);
    if (m_stack)
        m_stack->reloadClips();
}

void MainWindowController::refreshAutoTitleBackdrops() {
    if (!stackManager)
        return;
    struct Renewal {
        QUuid slideId;
        std::pair<QUrl, double> source;
    };
    std::vector<Renewal> renewals;
    for (const StackRow& row : stackManager->stack().rows) {
        const StackItem* slide = rowAutoTitleSlide(row);
        const StackStopFrame* frame = slide ? slide->content.asStopFrame() : nullptr;
        if (!frame)
            continue;
        const auto anchor = std::find_if(row.items.begin(), row.items.end(),
                                         [slide](const StackItem& item) { return item.id != slide->id; });
        if (anchor == row.items.end())
            continue; // nothing else in the row: the slide keeps its picture
        const std::optional<std::pair<QUrl, double>> source = rowFirstFrameSource(*anchor);
        if (!source)
            continue;
        if (source->first.path() == frame->videoURL.path() &&
            std::abs(source->second - frame->captureTime) <= rowTitleFrameTolerance)
            continue;
        if (autoTitleRerenderInFlight.count(slide->id))
            continue; // the next stack change after that capture picks up what changed meanwhile
        renewals.push_back({slide->id, *source});
    }
    QPointer<MainWindowController> weakSelf(this);
    for (const Renewal& renewal : renewals) {
        autoTitleRerenderInFlight.insert(renewal.slideId);
        FrameCaptureUtility::captureFrame(
            renewal.source.first, MediaTime::fromSeconds(renewal.source.second, rowTitleCaptureTimescale),
            [weakSelf, renewal](std::optional<QImage> image) {
                if (!weakSelf)
                    return;
                if (image && !image->isNull()) {
                    weakSelf->replaceAutoTitleBackdrop(
                        renewal.slideId, FrameCaptureUtility::blurImage(*image, rowTitleBlurRadius),
                        renewal.source);
                }
                weakSelf->autoTitleRerenderInFlight.erase(renewal.slideId);
            });
    }
}

// --- the title ----------------------------------------------------------------------------------------

void MainWindowController::retitleAutoSlide(const QUuid& rowId, const QString& name) {
    if (!stackManager)
        return;
    const StackRow* row = rowTitleRow(stackManager->stack(), rowId);
    const StackItem* slide = row ? rowAutoTitleSlide(*row) : nullptr;
    if (!slide)
        return;
    const QUuid slideId = slide->id;
    // Changes the text of the title records the slide has; a slide without one stays as it is.
    stackManager->setTitleCardText(slideId, name);
    VideoPlayerView* player = videoPlayerView();
    const AnnotationOverlayView* drawings = player ? player->annotationOverlay() : nullptr;
    if (drawings && drawings->stopFrameMode() && drawings->currentStopFrameId == slideId)
        rebuildShownSlideDrawings(slideId);
    if (m_stack)
        m_stack->reloadClips();
}

void MainWindowController::rebuildShownSlideDrawings(const QUuid& slideId) {
    VideoPlayerView* player = videoPlayerView();
    const std::optional<StackItem> item = stackManager ? stackManager->item(slideId) : std::nullopt;
    if (!player || !item)
        return;
    AnnotationOverlayView* drawings = player->annotationOverlay();
    for (const AnnotationLayerPtr& layer : drawings->annotationLayers(slideId)) {
        drawings->takePinnedEntry(layer);
        drawings->removeLayer(layer);
    }
    drawings->currentVideoURL = item->content.videoURL();
    drawings->restoreAnnotations(item->annotations, slideId);
}
