/*
 * Builds the clip views, places them to scale and routes their mouse callbacks to the click, drag
 * and trim handlers. reloadClips is the full rebuild, with new rows and views; relayoutClips only
 * rescales and moves the views that exist. Both run applyScale, placeClipViews and
 * applyDocumentWidth in this order, since placing needs the scale and the document width needs the
 * placed frames. StackClipLayout does the arithmetic from the stack, the visible width, the zoom
 * and the drag state. A trim holds m_isTrimDragging and an interactive edit open from its first
 * step until handleTrimEnded.
 */
#include "Stack/ui/StackController.h"

#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackClipNumbering.h"
#include "Stack/StackManager.h"
#include "Stack/ui/StackBackdropClipView.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackEditBarView.h"
#include "Stack/ui/StackRowView.h"
#include "Track/ui/TimelineRulerView.h"

#include <QApplication>
#include <QDir>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace {

// Widget geometry is whole pixels: both edges are rounded, so neighbouring boxes never overlap.
QRect layoutClipFrame(const StackClipLayout::Box& box) {
    const int left = int(std::lround(box.x));
    // A box from 10.4 to 30.7 becomes 10 to 31, and a neighbour starting at 30.7 starts at 31 too.
    // A very short clip still gets one pixel.
    const int right = std::max(left + 1, int(std::lround(box.right())));
    return QRect(left, int(StackClipLayout::clipTopInset), right - left, int(StackClipLayout::clipHeight));
}

} // namespace

// Uses the scale stored by the last applyScale, so an x computed before a zoom or a resize no
// longer fits afterwards.
double StackController::xForTime(double seconds) const {
    return seconds * m_pixelsPerSecond;
}

double StackController::stackContentDuration() const {
    return StackClipLayout::contentDuration(m_stackManager->stack());
}

double StackController::totalAllClipsDuration() const {
    return StackClipLayout::totalDuration(m_stackManager->stack());
}

// Depends on m_virtualTimelineDuration, which reloadClips updates. The layout methods take zero or
// less to mean that there is nothing to place.
double StackController::timelineSpan() const {
    return StackClipLayout::timelineSpan(m_virtualTimelineDuration, stackContentDuration());
}

double StackController::visibleWidth() const {
    const QScrollArea* scrollArea = m_containerView->scrollView();
    if (!scrollArea) {
        return 0;
    }
    // A pane laid out before it is first shown has its size but not yet its viewport's: the viewport
    // follows only when the pending resize arrives. The clips take the width the ruler draws with.
    if (scrollArea->testAttribute(Qt::WA_PendingResizeEvent) || !scrollArea->isVisible()) {
        return scrollArea->maximumViewportSize().width();
    }
    return scrollArea->viewport()->width();
}

// Tells the layout which clip is being moved away and where to open a gap. A copy names no moved
// clip, because its original stays in the row.
StackClipLayout::DragState StackController::layoutDragState() const {
    StackClipLayout::DragState drag;
    if (dragItemId && !dragIsCopy) {
        drag.movedItemId = dragItemId;
    }
    // The gap needs this controller's own ghost, which gives its width, and is left out while an
    // external track drag is active.
    if (dragTargetRowId && dragGhostView && !isExternalTrackDragActive) {
        drag.targetRowId = dragTargetRowId;
        drag.targetIndex = dragTargetIndex;
        drag.gapWidth = dragGhostView->width() + StackClipLayout::clipSpacing;
    }
    return drag;
}

// Stores the scale for xForTime and hands the matching zoom to the ruler, so clips and ruler stay
// in step. Run it before the views are placed.
StackClipLayout::Scale StackController::applyScale(double span) {
    const StackClipLayout::Scale scale =
        StackClipLayout::scale(m_stackManager->stack(), visibleWidth(), m_zoomController.zoomLevel(), span);
    m_pixelsPerSecond = scale.pixelsPerSecond;
    if (TimelineRulerView* ruler = m_containerView->timelineRuler()) {
        ruler->zoomLevel = std::max(scale.effectiveZoom, StackClipLayout::minimumZoom);
        ruler->update();
    }
    return scale;
}

// With build set, clips that have no view get one; without it, just the existing views move. The
// drag state is read once, so every row is laid out for the same moment of the drag.
void StackController::placeClipViews(const StackClipLayout::Scale& scale, bool build) {
    const StackClipLayout::DragState drag = layoutDragState();
    for (const StackRow& row : m_stackManager->stack().rows) {
        StackRowView* rowView = m_containerView->rowView(row.id);
        // A new view needs the row's clip container as its parent, so a row without a view is
        // skipped. Moving existing views does not touch the row view.
        if (build && !rowView) {
            continue;
        }
        std::map<QUuid, qint64> numbers;
        if (build) {
            numbers = StackClipNumbering::numbers(row.items);
        }
        const std::vector<StackClipLayout::Box> boxes =
            StackClipLayout::placeRow(row, scale.pixelsPerSecond, scale.minimumClipPixels, drag);
        size_t itemIndex = 0;
        for (const StackClipLayout::Box& box : boxes) {
            // Boxes may skip items but must follow the row's order and carry its ids, as the
            // search only goes forward. With items A, B, C and boxes A, C the index goes from 0 to
            // 2.
            while (row.items[itemIndex].id != box.itemId) {
                ++itemIndex;
            }
            const StackItem& item = row.items[itemIndex];
            StackClipView* view = m_clipViews.value(item.id, nullptr);
            if (!view && build) {
                const auto number = numbers.find(item.id);
                view = makeClipView(item, row, number == numbers.end() ? 1 : number->second,
                                    scale.pixelsPerSecond);
                view->setParent(rowView->clipContainer());
                m_clipViews.insert(item.id, view);
                view->setGeometry(layoutClipFrame(box));
                // Qt hides a widget when its parent changes, so the view has to be shown after it
                // was put into the row.
                view->show();
                continue;
            }
            if (view) {
                view->pixelsPerSecond = scale.pixelsPerSecond;
                view->setGeometry(layoutClipFrame(box));
            }
        }
    }
}

void StackController::applyDocumentWidth(double contentWidth) {
    double maxX = 0;
    for (const StackClipView* view : std::as_const(m_clipViews)) {
        // QRect::right() is the last pixel inside the box, so the edge is one further: left 10 and
        // width 21 give 30, and the edge is 31.
        maxX = std::max(maxX, double(view->geometry().right() + 1));
    }
    const QScrollArea* scrollArea = m_containerView->scrollView();
    const double scrollWidth = scrollArea ? scrollArea->width() : 0;
    // The widest of three wins: the pane itself, so the document always fills it, the last clip
    // plus its margin, and the width of the scaled content.
    m_containerView->setDocumentWidth(
        std::max(scrollWidth, std::max(maxX + StackClipLayout::trailingMargin, contentWidth)));
}

void StackController::removeAllClipViews() {
    // A rebuild may run inside one of the views' own event handlers (the end of a drag or a trim), so
    // nothing is deleted at once. A placed view goes with its row, which the reload that follows
    // deletes later; a deferred delete per view would make the event queue quadratic in the clips.
    for (StackClipView* view : std::as_const(m_clipViews)) {
        if (!view->parentWidget()) {
            view->deleteLater();
        }
    }
    // Emptying the map at once makes placeClipViews build new views, while the old ones may live
    // on until their rows are deleted.
    m_clipViews.clear();
}

// Views are replaced, not updated, so pointers to clip views must not be kept across this call.
// Selection is held by id and is put back by makeClipView.
void StackController::reloadClips() {
    // An edit left open is closed before the rebuild. During a trim it stays open, because
    // handleTrimEnded closes it.
    if (!m_isTrimDragging && m_stackManager->isInteractiveEditOpen()) {
        m_stackManager->endInteractiveEdit();
    }
    removeAllClipViews();
    const Stack& stack = m_stackManager->stack();
    if (StackEditBarView* editBar = m_containerView->editBar()) {
        editBar->setExportEnabled(!stack.isEmpty());
    }

    // Compares the content with its duration at the previous reload, so
    // m_lastReloadContentDuration may be overwritten only after this call.
    const StackClipLayout::VirtualSpanUpdate span =
        StackClipLayout::updateVirtualSpan(stack, m_virtualTimelineDuration, m_lastReloadContentDuration);
    if (span.resetZoom) {
        // Back to zoom 1, or to the minimum where that is higher, and to the start of the
        // timeline. The edit bar is told so that its zoom display follows.
        m_zoomController.setZoomLevel(std::max(m_zoomController.minZoom, 1.0));
        m_zoomController.setScrollOffset(0);
        if (StackEditBarView* editBar = m_containerView->editBar()) {
            editBar->setZoomLevel(m_zoomController.zoomLevel());
        }
    }
    m_virtualTimelineDuration = span.virtualDuration;
    m_lastReloadContentDuration = stackContentDuration();
    // Read after the new virtual duration is stored, as timelineSpan uses it.
    const double duration = timelineSpan();

    QPointer<StackController> self(this);
    m_containerView->reloadRows(
        stack, [self](const StackRow& row) { return self ? self->rowColor(row) : QColor(Qt::blue); },
        [self](const StackRow& row) {
            const QColor fallback = QApplication::palette().color(QPalette::WindowText);
            return self ? self->rowTextColor(row).value_or(fallback) : fallback;
        });
    // The rows are up to date by now, also for an empty stack; without a duration there is no
    // scale to place clips with.
    if (duration <= 0) {
        return;
    }

    for (const StackRow& row : stack.rows) {
        if (StackRowView* rowView = m_containerView->rowView(row.id)) {
            installRowViewCallbacks(rowView);
        }
    }
    if (TimelineRulerView* ruler = m_containerView->timelineRuler()) {
        ruler->duration = Platform::MediaTime::fromSeconds(duration);
        // The ruler gets two different values: its length is the timeline span, its timer shows
        // the total of all clips.
        ruler->updateTimer(totalAllClipsDuration());
        ruler->update();
    }
    const StackClipLayout::Scale scale = applyScale(duration);
    placeClipViews(scale, true);
    applyDocumentWidth(scale.contentWidth);
}

// Enough when the zoom, the width or the drag gap changes. The views stay the same objects, so one
// that is handling a mouse event keeps working. Clips added since the last rebuild get no view
// here.
void StackController::relayoutClips() {
    const double duration = timelineSpan();
    if (duration <= 0 || m_clipViews.isEmpty()) {
        return;
    }
    const StackClipLayout::Scale scale = applyScale(duration);
    placeClipViews(scale, false);
    applyDocumentWidth(scale.contentWidth);
}

// The view is returned without a parent or a position; placeClipViews adds both and enters it in
// the map.
StackClipView* StackController::makeClipView(const StackItem& item, const StackRow& row, qint64 clipNumber,
                                             double pixelsPerSecond) {
    auto* view = new StackClipView(item.id, rowColor(row));
    view->setSelected(selectedItemIds.contains(item.id));
    view->pixelsPerSecond = pixelsPerSecond;
    if (const StackClip* clip = item.content.asClip()) {
        refreshClipLabel(view, item, clipNumber);
        view->trimStart = clip->trimStart;
        view->trimEnd = clip->trimEnd;
        view->originalTagStart = clip->originalTagStart;
        view->originalTagEnd = clip->originalTagEnd;
        // Without a provider the source's duration and earliest start stay empty, meaning unknown
        // rather than zero.
        view->sourceDurationSeconds =
            sourceDurationProvider ? sourceDurationProvider(clip->videoURL) : std::optional<double>();
        view->minTrimStartSeconds =
            sourceFloorProvider ? sourceFloorProvider(clip->videoURL) : std::optional<double>();
    } else if (const StackStopFrame* stopFrame = item.content.asStopFrame()) {
        view->setStopFrame(true);
        view->setClipLabelHidden(true);
        // A stop frame is set up as a clip trimmed from 0 to its display duration, so the same
        // trim handles work on it. handleTrimDragged relies on this zero start.
        view->trimStart = 0;
        view->trimEnd = stopFrame->displayDuration;
        view->originalTagStart = 0;
        view->originalTagEnd = stopFrame->displayDuration;
        showStopFrameThumbnail(view, *stopFrame);
    }
    installClipViewCallbacks(view);
    return view;
}

// Each image is read from disk once and then served from the cache by its filename. A failed read
// is not cached.
void StackController::showStopFrameThumbnail(StackClipView* view, const StackStopFrame& stopFrame) {
    auto cached = thumbnailCache.constFind(stopFrame.imageFilename);
    if (cached == thumbnailCache.cend()) {
        const QString path =
            QDir(FrameCaptureUtility::framesDirectory(stopFrame.videoURL)).filePath(stopFrame.imageFilename);
        QImage image(path);
        if (image.isNull()) {
            return; // the next rebuild tries again
        }
        cached = thumbnailCache.insert(stopFrame.imageFilename, image);
    }
    view->setThumbnail(*cached);
}

// The view keeps these callbacks and can outlive the controller for a while, so each one holds a
// guarded pointer and does nothing once the controller is gone.
void StackController::installClipViewCallbacks(StackClipView* view) {
    QPointer<StackController> self(this);
    QPointer<StackClipView> clicked(view);
    view->onClicked = [self, clicked](const QUuid& id) {
        // The press position is read when the click arrives, and left out if the view no longer
        // exists.
        if (self) {
            self->handleClipClicked(id, clicked ? std::optional<double>(clicked->lastPressFraction())
                                                : std::nullopt);
        }
    };
    view->onShiftClicked = [self](const QUuid& id) {
        if (self) {
            self->handleClipShiftClicked(id);
        }
    };
    QPointer<StackClipView> box(view);
    view->onSecondaryClicked = [self, box](const QUuid& id) {
        if (self && box) {
            self->showContextMenu(id, box);
        }
    };
    view->onTrimDragged = [self](const QUuid& id, std::optional<double> start, std::optional<double> end) {
        if (self) {
            self->handleTrimDragged(id, start, end);
        }
    };
    view->onTrimUndoRegistration = [self](const QUuid& id, double trimStart, double trimEnd) {
        if (self) {
            self->handleTrimUndoRegistration(id, trimStart, trimEnd);
        }
    };
    view->onTrimEnded = [self](const QUuid& id, StackClipView::TrimEdge edge) {
        if (self) {
            self->handleTrimEnded(id, edge == StackClipView::TrimEdge::start);
        }
    };
    // The points are passed on as they come and must be window coordinates, which the drag
    // handlers convert themselves.
    view->onMoveStarted = [self](const QUuid& id, QPointF point) {
        if (self) {
            self->handleDragStart(id, point);
        }
    };
    view->onMoveDragged = [self](const QUuid& id, QPointF point) {
        if (self) {
            self->handleDragMove(id, point);
        }
    };
    view->onMoveEnded = [self](const QUuid& id, QPointF point) {
        if (self) {
            self->handleDragEnd(id, point);
        }
    };
}

// Runs on every step of a trim, while handleTrimEnded ends the edit once, so repeated begins must
// not add up.
void StackController::openInteractiveEdit() {
    m_stackManager->beginInteractiveEdit();
}

void StackController::handleTrimUndoRegistration(const QUuid& itemId, double trimStart, double trimEnd) {
    // Set before the edit opens, so that a reload during the trim does not close it.
    m_isTrimDragging = true;
    openInteractiveEdit();
    if (onTrimUndoRegistration) {
        onTrimUndoRegistration(itemId, trimStart, trimEnd);
    }
}

void StackController::handleTrimDragged(const QUuid& itemId, std::optional<double> start,
                                        std::optional<double> end) {
    m_isTrimDragging = true;
    openInteractiveEdit();
    const std::optional<StackItem> item = m_stackManager->item(itemId);
    if (item && item->content.isStopFrame()) {
        // A stop frame's handles change how long it is shown, never below half a second.
        const double current = item->content.asStopFrame()->displayDuration;
        // Shown for 3 seconds, a start handle at 1 gives 2 seconds, an end handle at 4 gives 4,
        // and one at 0.2 is held at 0.5. The end handle wins if both are given.
        const double duration = end ? *end : start ? current - *start : current;
        m_stackManager->updateStopFrameDuration(itemId, std::max(duration, 0.5));
        return;
    }
    m_stackManager->updateTrim(itemId, start, end);
    // With neither edge given there is no time to seek to, and reading *end below would not be
    // valid.
    if (!start && !end) {
        return;
    }
    // Read again after the update, because the first copy does not follow the stack. The seek goes
    // to the time the handle asked for, with the start edge first.
    const std::optional<StackItem> trimmed = m_stackManager->item(itemId);
    if (trimmed && trimmed->content.isClip() && onTrimSeekRequested) {
        onTrimSeekRequested(start ? *start : *end, trimmed->content.asClip()->videoURL);
    }
}

void StackController::handleTrimEnded(const QUuid& itemId, bool startEdge) {
    // The deferred save and change report fire here, while the flag still keeps the views.
    m_stackManager->endInteractiveEdit();
    m_isTrimDragging = false;
    refreshClipAfterTrim(itemId);
    // Looked up again after the edit has ended, since the item may be gone by then.
    const std::optional<StackItem> item = m_stackManager->item(itemId);
    if (!item) {
        return;
    }
    if (const StackClip* clip = item->content.asClip()) {
        // The selection lands on the edge that was dragged: a clip trimmed to 2 to 7 seconds by
        // its end handle is selected at 7. A stop frame has no such position.
        selectClip(itemId, startEdge ? clip->trimStart : clip->trimEnd);
    } else {
        selectClip(itemId, std::nullopt);
    }
}
