// Row title slides: a generated stop frame at the start of a row showing a blurred still of the
// row's first item under the row's name. The window keeps the picture in step with the row's first
// other item after every stack change, and the title in step with the row's name.
//
// Main thread only. Frame captures run on a worker and answer on the main thread; every answer
// holds the window weakly and is ignored once the window has gone.

#include "App/StackClips/RowTitleSlides.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/StackUndo.h"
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
#include <tuple>

using Platform::MediaTime;

RowTitleSlides::RowTitleSlides(MainWindowContext& context)
    : m_context(context) {}

StackManager* RowTitleSlides::manager() const {
    return m_context.currentStackManager().get();
}

StackPane* RowTitleSlides::pane() const {
    return m_context.stackPane();
}

const StackItem* RowTitleSlides::autoTitleSlide(const StackRow& row) {
    for (const StackItem& item : row.items) {
        if (item.autoTitle)
            return &item;
    }
    return nullptr;
}

std::optional<std::pair<QUrl, double>> RowTitleSlides::rowFirstFrameSource(const StackItem& item) {
    if (const StackClip* clip = item.content.asClip())
        return std::make_pair(clip->videoURL, clip->trimStart);
    if (const StackStopFrame* frame = item.content.asStopFrame())
        return std::make_pair(frame->videoURL, frame->captureTime);
    return std::nullopt;
}

// --- adding a slide -----------------------------------------------------------------------------------

void RowTitleSlides::addRowTitleSlide() {
    if (!pane())
        return;
    const QSet<QUuid> rows = pane()->selectedRowIds();
    if (!rows.isEmpty())
        addRowTitleSlide(*rows.begin());
}

void RowTitleSlides::addRowTitleSlide(const QUuid& rowId) {
    if (!manager() || !pane())
        return;
    const StackRow* row = StackSelectionQueries::findRow(manager()->stack(), rowId);
    if (!row)
        return;
    if (row->items.empty()) {
        if (onBeep)
            onBeep();
        else
            QApplication::beep();
        return;
    }
    // The row's very first item, which may be the row's slide itself.
    if (const std::optional<std::pair<QUrl, double>> source = rowFirstFrameSource(row->items.front()))
        captureRowTitleBackdrop(*row, *source);
}

void RowTitleSlides::captureRowTitleBackdrop(const StackRow& row, const std::pair<QUrl, double>& source) {
    // The row as it is now: its slide (renewed instead of adding another) and its name (the title).
    const StackItem* slide = autoTitleSlide(row);
    const std::optional<QUuid> existingSlide = slide ? std::optional<QUuid>(slide->id) : std::nullopt;
    QPointer<RowTitleSlides> weakSelf(this);
    FrameCaptureUtility::captureFrame(
        source.first, MediaTime::fromSeconds(source.second, kCaptureTimescale),
        [weakSelf, row, existingSlide, source](std::optional<QImage> image) {
            if (!weakSelf || !image || image->isNull())
                return;
            const QImage blurred = FrameCaptureUtility::blurImage(*image, kBlurRadius);
            if (existingSlide)
                weakSelf->replaceAutoTitleBackdrop(*existingSlide, blurred, source);
            else
                weakSelf->insertRowTitleSlide(row, blurred, source);
        });
}

void RowTitleSlides::insertRowTitleSlide(const StackRow& row, const QImage& blurred,
                                         const std::pair<QUrl, double>& source) {
    if (!manager())
        return;
    StackItem slide = StackItem::make(StackItemContent::stopFrame(
        StackStopFrame{source.first, source.second, kSlideDisplayDuration, QString()}));
    slide.autoTitle = true;
    const std::optional<QString> filename =
        FrameCaptureUtility::saveFrameImage(blurred, slide.id, source.first);
    if (!filename)
        return;
    slide.content = StackItemContent::stopFrame(
        StackStopFrame{source.first, source.second, kSlideDisplayDuration, *filename});
    manager()->insertItem(slide, row.id, 0);
    if (!manager()->item(slide.id))
        return; // the row went away while the frame was captured

    // Undo takes the slide out and redo puts that same item (its id, picture and drawings as they
    // are when undone) back where it stood. The picture file stays: a redo, another stack or
    // another project of the video may still name it.
    const QUuid slideId = slide.id;
    QPointer<RowTitleSlides> weakSelf(this);
    auto removed = std::make_shared<std::optional<std::tuple<StackItem, QUuid, qint64>>>();
    auto reloadEditor = [weakSelf] {
        if (weakSelf && weakSelf->pane())
            weakSelf->pane()->reloadClips();
    };
    StackUndo::registerOnShownStack(
        m_context, QStringLiteral("Add Row Title Slide"),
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

    pane()->reloadClips();
    pane()->selectClip(slideId, std::nullopt);
    // The editor's selection report shows the slide; its title is drawn once it is on screen.
    const QString title = row.name;
    QTimer::singleShot(0, this, [weakSelf, slideId, title] {
        if (weakSelf)
            weakSelf->showRowTitleOnNewSlide(slideId, title);
    });
}

void RowTitleSlides::showRowTitleOnNewSlide(const QUuid& slideId, const QString& title) {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player)
        return;
    AnnotationOverlayView* drawings = player->annotationOverlay();
    // Pinning the title reports the edit, which stores it in the slide's records.
    if (drawings->stopFrameMode() && drawings->currentStopFrameId == slideId)
        drawings->createAndPinTitleAnnotation(title, false);
}

// --- the picture ------------------------------------------------------------------------------------

void RowTitleSlides::replaceAutoTitleBackdrop(const QUuid& itemId, const QImage& image,
                                              const std::pair<QUrl, double>& source) {
    if (!manager())
        return;
    const std::optional<StackItem> item = manager()->item(itemId);
    const StackStopFrame* frame = item ? item->content.asStopFrame() : nullptr;
    if (!frame)
        return;
    const double displayDuration = frame->displayDuration;
    // For the same video this overwrites the slide's own file; a picture in another video's folder
    // is left where it is.
    const std::optional<QString> filename = FrameCaptureUtility::saveFrameImage(image, itemId, source.first);
    if (!filename)
        return;
    if (pane())
        pane()->invalidateThumbnail(*filename);
    manager()->updateItemContent(itemId, StackItemContent::stopFrame(StackStopFrame{
                                             source.first, source.second, displayDuration, *filename}));
    // A slide on screen shows its new picture at once.
    VideoPlayerView* player = m_context.videoPlayerView();
    if (player && player->annotationOverlay()->stopFrameMode() &&
        player->annotationOverlay()->currentStopFrameId == itemId && !player->stopFrameOverlay()->isHidden())
        player->stopFrameOverlay()->setImage(image);
    if (pane())
        pane()->reloadClips();
}

void RowTitleSlides::refreshAutoTitleBackdrops() {
    if (!manager())
        return;
    struct Renewal {
        QUuid slideId;
        std::pair<QUrl, double> source;
    };
    std::vector<Renewal> renewals;
    for (const StackRow& row : manager()->stack().rows) {
        const StackItem* slide = autoTitleSlide(row);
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
            std::abs(source->second - frame->captureTime) <= kFrameTolerance)
            continue;
        if (m_rerendersInFlight.count(slide->id))
            continue; // the next stack change after that capture picks up what changed meanwhile
        renewals.push_back({slide->id, *source});
    }
    QPointer<RowTitleSlides> weakSelf(this);
    for (const Renewal& renewal : renewals) {
        m_rerendersInFlight.insert(renewal.slideId);
        FrameCaptureUtility::captureFrame(
            renewal.source.first, MediaTime::fromSeconds(renewal.source.second, kCaptureTimescale),
            [weakSelf, renewal](std::optional<QImage> image) {
                if (!weakSelf)
                    return;
                if (image && !image->isNull()) {
                    weakSelf->replaceAutoTitleBackdrop(
                        renewal.slideId, FrameCaptureUtility::blurImage(*image, kBlurRadius), renewal.source);
                }
                weakSelf->m_rerendersInFlight.erase(renewal.slideId);
            });
    }
}

// --- the title ----------------------------------------------------------------------------------------

void RowTitleSlides::retitleAutoSlide(const QUuid& rowId, const QString& name) {
    if (!manager())
        return;
    const StackRow* row = StackSelectionQueries::findRow(manager()->stack(), rowId);
    const StackItem* slide = row ? autoTitleSlide(*row) : nullptr;
    if (!slide)
        return;
    const QUuid slideId = slide->id;
    // Changes the text of the title records the slide has; a slide without one stays as it is.
    manager()->setTitleCardText(slideId, name);
    VideoPlayerView* player = m_context.videoPlayerView();
    const AnnotationOverlayView* drawings = player ? player->annotationOverlay() : nullptr;
    if (drawings && drawings->stopFrameMode() && drawings->currentStopFrameId == slideId)
        rebuildShownSlideDrawings(slideId);
    if (pane())
        pane()->reloadClips();
}

void RowTitleSlides::rebuildShownSlideDrawings(const QUuid& slideId) {
    VideoPlayerView* player = m_context.videoPlayerView();
    const std::optional<StackItem> item = manager() ? manager()->item(slideId) : std::nullopt;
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
