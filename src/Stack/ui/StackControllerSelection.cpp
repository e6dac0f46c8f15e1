#include "Stack/ui/StackController.h"

#include "Stack/StackClipLayout.h"
#include "Stack/StackManager.h"
#include "Stack/StackSelectionQueries.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackRowView.h"
#include "Track/ui/TimelineRulerView.h"
#include "Utilities/SystemColors.h"

#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace Queries = StackSelectionQueries;

namespace {

// The rubber band of a rectangle selection: the accent colour at 0.15 with a 1-point border at 0.5.
// It lets every press through to the rows beneath.
class StackSelectionRectView : public QWidget {
public:
    explicit StackSelectionRectView(QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QColor fill = SystemColors::accent();
        QColor border = fill;
        fill.setAlphaF(0.15f);
        border.setAlphaF(0.5f);
        painter.fillRect(rect(), fill);
        painter.setPen(QPen(border, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
};

bool selectionHasCommand(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier);
}

} // namespace

// --- pointer entry points ------------------------------------------------------------------------

void StackController::handleClipClicked(const QUuid& itemId, std::optional<double> fraction) {
    if (selectionHasCommand(QGuiApplication::keyboardModifiers())) {
        toggleClipSelection(itemId);
        return;
    }
    // A click inside a clip enters it where it landed, also in the clip already selected (so the
    // playhead that "]" and Ctrl+] act at can be put where the user sees it).
    selectClip(itemId, fraction ? clipTimeAt(itemId, *fraction) : std::nullopt);
}

std::optional<double> StackController::clipTimeAt(const QUuid& itemId, double fraction) const {
    const std::optional<StackItem> item = m_stackManager ? m_stackManager->item(itemId) : std::nullopt;
    const StackClip* clip = item ? item->content.asClip() : nullptr;
    if (!clip || !(clip->trimEnd > clip->trimStart))
        return std::nullopt;
    return clip->trimStart + std::clamp(fraction, 0.0, 1.0) * (clip->trimEnd - clip->trimStart);
}

void StackController::showPlayhead(const std::optional<QUuid>& itemId, const QUrl& source,
                                   double sourceSeconds) {
    std::optional<double> fraction;
    const std::optional<StackItem> item =
        itemId && m_stackManager ? m_stackManager->item(*itemId) : std::nullopt;
    if (const StackClip* clip = item ? item->content.asClip() : nullptr;
        clip && clip->videoURL.path() == source.path() && clip->trimEnd > clip->trimStart &&
        sourceSeconds >= clip->trimStart - 0.05 && sourceSeconds <= clip->trimEnd + 0.05)
        fraction = (sourceSeconds - clip->trimStart) / (clip->trimEnd - clip->trimStart);
    for (auto it = m_clipViews.cbegin(); it != m_clipViews.cend(); ++it)
        it.value()->setPlayheadFraction(fraction && it.key() == *itemId ? fraction : std::nullopt);
}

void StackController::handleClipShiftClicked(const QUuid& itemId) {
    shiftClickClipSelection(itemId);
}

void StackController::handleRowEmptySpaceClicked() {
    clearSelection();
    m_containerView->clearFrozenLabelHighlights();
}

void StackController::installSelectionCallbacks() {
    QPointer<StackController> self(this);
    m_containerView->onEmptySpaceClicked = [self] {
        if (self)
            self->clearSelection();
    };
    m_containerView->onContainerRectSelectionStarted = [self](QPointF point) {
        if (self)
            self->handleRectSelectionStart(point);
    };
    m_containerView->onContainerRectSelectionDragged = [self](QPointF point) {
        if (self)
            self->handleRectSelectionDrag(point);
    };
    m_containerView->onContainerRectSelectionEnded = [self](QPointF point) {
        if (self)
            self->handleRectSelectionEnd(point);
    };
}

void StackController::routeClipViewSelection(StackClipView& view) {
    QPointer<StackController> self(this);
    QPointer<StackClipView> box(&view);
    view.onClicked = [self, box](const QUuid& itemId) {
        if (self)
            self->handleClipClicked(itemId,
                                    box ? std::optional<double>(box->lastPressFraction()) : std::nullopt);
    };
    view.onShiftClicked = [self](const QUuid& itemId) {
        if (self)
            self->handleClipShiftClicked(itemId);
    };
    view.setSelected(selectedItemIds.contains(view.itemId()));
}

void StackController::routeRowViewSelection(StackRowView& view) {
    QPointer<StackController> self(this);
    view.onEmptySpaceClicked = [self] {
        if (self)
            self->handleRowEmptySpaceClicked();
    };
    view.onRectSelectionStarted = [self](QPointF point) {
        if (self)
            self->handleRectSelectionStart(point);
    };
    view.onRectSelectionDragged = [self](QPointF point) {
        if (self)
            self->handleRectSelectionDrag(point);
    };
    view.onRectSelectionEnded = [self](QPointF point) {
        if (self)
            self->handleRectSelectionEnd(point);
    };
}

// --- shared steps --------------------------------------------------------------------------------

void StackController::setClipViewSelected(const QUuid& itemId, bool selected) {
    if (StackClipView* view = clipView(itemId)) {
        view->setSelected(selected);
    }
}

void StackController::deselectAllClipViews() {
    for (const QUuid& id : std::as_const(selectedItemIds)) {
        setClipViewSelected(id, false);
    }
}

void StackController::notifySelectionChanged() {
    if (onSelectedItemChanged) {
        onSelectedItemChanged(displayedItemId());
    }
}

void StackController::notifySingleItemSelected(const QUuid& itemId) {
    const std::optional<StackItem> item = m_stackManager->item(itemId);
    if (!item) {
        return;
    }
    if (const StackStopFrame* stopFrame = item->content.asStopFrame()) {
        if (onStopFrameSelected) {
            onStopFrameSelected(itemId, stopFrame->imageFilename, stopFrame->videoURL, stopFrame->captureTime,
                                stopFrame->displayDuration);
        }
    } else if (const StackClip* clip = item->content.asClip()) {
        if (onClipSelected) {
            onClipSelected(itemId, clip->trimStart, clip->trimEnd, clip->trimStart);
        }
    }
}

void StackController::updateTimerForSelection() {
    const Stack& stack = m_stackManager->stack();
    setTimerSeconds(selectedItemIds.isEmpty() ? StackClipLayout::totalDuration(stack)
                                              : Queries::totalDuration(stack, selectedItemIds));
}

void StackController::setTimerSeconds(double seconds) {
    TimelineRulerView* ruler = m_containerView->timelineRuler();
    if (ruler && ruler->timerLabel()) {
        ruler->updateTimer(seconds);
    }
}

void StackController::updateRowBackgrounds() {
    for (const StackRow& row : m_stackManager->stack().rows) {
        if (StackRowView* view = m_containerView->rowView(row.id)) {
            view->setRowSelected(selectedRowIds.contains(row.id));
        }
    }
}

// --- item selection ------------------------------------------------------------------------------

void StackController::selectClip(const QUuid& itemId, std::optional<double> seekTo) {
    deselectAllClipViews();
    selectedItemIds = {itemId};
    const bool hadRows = !selectedRowIds.isEmpty();
    selectedRowIds.clear();
    selectionAnchorId = itemId;
    setClipViewSelected(itemId, true);
    if (hadRows) {
        m_containerView->clearFrozenLabelHighlights();
        updateRowBackgrounds();
    }
    setNowPlaying(std::nullopt);
    updateTimerForSelection();
    notifySelectionChanged();

    const std::optional<StackItem> item = m_stackManager->item(itemId);
    if (!item) {
        return;
    }
    if (item->content.isStopFrame()) {
        notifySingleItemSelected(itemId);
    } else if (const StackClip* clip = item->content.asClip(); clip && onClipSelected) {
        onClipSelected(itemId, clip->trimStart, clip->trimEnd, seekTo.value_or(clip->trimStart));
    }
}

void StackController::toggleClipSelection(const QUuid& itemId) {
    const bool hadRows = !selectedRowIds.isEmpty();
    selectedRowIds.clear();
    selectionAnchorId = itemId;
    if (hadRows) {
        m_containerView->clearFrozenLabelHighlights();
        updateRowBackgrounds();
    }
    if (selectedItemIds.remove(itemId)) {
        setClipViewSelected(itemId, false);
        if (selectedItemIds.size() == 1) {
            notifySingleItemSelected(*selectedItemIds.begin());
        } else if (selectedItemIds.isEmpty() && onSelectionCleared) {
            onSelectionCleared();
        }
    } else {
        selectedItemIds.insert(itemId);
        setClipViewSelected(itemId, true); // adding never reports a single item
    }
    updateTimerForSelection();
    notifySelectionChanged();
}

void StackController::shiftClickClipSelection(const QUuid& itemId) {
    const std::optional<std::vector<QUuid>> range =
        selectionAnchorId ? Queries::itemRange(m_stackManager->stack(), *selectionAnchorId, itemId)
                          : std::nullopt;
    if (!range) {
        selectClip(itemId);
        return;
    }
    for (const QUuid& id : *range) {
        if (!selectedItemIds.contains(id)) {
            selectedItemIds.insert(id);
            setClipViewSelected(id, true);
        }
    }
    if (selectedItemIds.size() == 1) {
        notifySingleItemSelected(*selectedItemIds.begin());
    }
    updateTimerForSelection();
    notifySelectionChanged();
}

void StackController::selectClips(const QSet<QUuid>& itemIds) {
    deselectAllClipViews();
    selectedItemIds = itemIds;
    selectedRowIds.clear();
    selectionAnchorId = itemIds.isEmpty() ? std::nullopt : std::optional<QUuid>(*itemIds.begin());
    for (const QUuid& id : itemIds) {
        setClipViewSelected(id, true);
    }
    m_containerView->clearFrozenLabelHighlights();
    updateRowBackgrounds();
    updateTimerForSelection();
    notifySelectionChanged();
    if (itemIds.size() == 1) {
        notifySingleItemSelected(*itemIds.begin());
    } else if (itemIds.isEmpty() && onSelectionCleared) {
        onSelectionCleared();
    }
}

void StackController::clearSelection() {
    deselectAllClipViews();
    selectedItemIds.clear();
    selectedRowIds.clear();
    selectionAnchorId.reset(); // the row anchor stays
    m_containerView->clearFrozenLabelHighlights();
    updateRowBackgrounds();
    setNowPlaying(std::nullopt);
    updateTimerForSelection();
    notifySelectionChanged();
    if (onSelectionCleared) {
        onSelectionCleared();
    }
}

// --- row selection -------------------------------------------------------------------------------

void StackController::addRowItemsToSelection(const QUuid& rowId) {
    for (const QUuid& id : Queries::itemIdsOfRow(m_stackManager->stack(), rowId)) {
        selectedItemIds.insert(id);
        setClipViewSelected(id, true);
    }
}

void StackController::selectRow(const QUuid& rowId) {
    deselectAllClipViews();
    selectedItemIds.clear();
    selectedRowIds = {rowId};
    rowSelectionAnchorId = rowId;
    addRowItemsToSelection(rowId);
    updateTimerForSelection();
    notifySelectionChanged();
    if (onRowSelected) {
        onRowSelected(rowId);
    }
}

void StackController::toggleRowSelection(const QUuid& rowId) {
    rowSelectionAnchorId = rowId;
    if (selectedRowIds.remove(rowId)) {
        // Also the row's items that had been picked one by one.
        for (const QUuid& id : Queries::itemIdsOfRow(m_stackManager->stack(), rowId)) {
            selectedItemIds.remove(id);
            setClipViewSelected(id, false);
        }
        if (selectedItemIds.isEmpty() && onSelectionCleared) {
            onSelectionCleared();
        }
    } else {
        selectedRowIds.insert(rowId);
        addRowItemsToSelection(rowId);
    }
    updateTimerForSelection();
    notifySelectionChanged();
}

void StackController::shiftClickRowSelection(const QUuid& rowId) {
    const Stack& stack = m_stackManager->stack();
    if (!Queries::findRow(stack, rowId)) {
        return;
    }
    // Without an anchor the range is the clicked row alone, and the anchor stays unset.
    const std::optional<std::vector<QUuid>> rows =
        Queries::rowRange(stack, rowSelectionAnchorId.value_or(rowId), rowId);
    if (!rows) {
        selectRow(rowId);
        rowSelectionAnchorId = rowId;
        return;
    }
    deselectAllClipViews();
    selectedItemIds.clear();
    selectedRowIds.clear();
    for (const QUuid& id : *rows) {
        selectedRowIds.insert(id);
        addRowItemsToSelection(id);
    }
    updateTimerForSelection();
    notifySelectionChanged();
    if (!selectedRowIds.isEmpty() && onRowSelected) {
        onRowSelected(rowId);
    }
}

void StackController::restoreRowSelection(const QUuid& rowId) {
    selectedRowIds = {rowId};
    rowSelectionAnchorId = rowId;
    addRowItemsToSelection(rowId);
    m_containerView->setFrozenLabelHighlighted(rowId, true);
    updateRowBackgrounds();
    updateTimerForSelection();
    notifySelectionChanged();
}

// --- now playing and queries ---------------------------------------------------------------------

void StackController::setNowPlaying(const std::optional<QUuid>& itemId) {
    nowPlayingItemId = itemId;
    for (auto it = m_clipViews.cbegin(); it != m_clipViews.cend(); ++it) {
        const bool playing = itemId && it.key() == *itemId;
        if (it.value()->isNowPlaying() != playing) {
            it.value()->setNowPlaying(playing); // only the boxes whose mark changes are restyled
        }
    }
    notifySelectionChanged();
}

std::optional<QUuid> StackController::selectedItemId() const {
    if (selectedItemIds.size() == 1) {
        return *selectedItemIds.begin();
    }
    return std::nullopt;
}

std::optional<QUuid> StackController::displayedItemId() const {
    return nowPlayingItemId ? nowPlayingItemId : selectedItemId();
}

std::optional<QUuid> StackController::adjacentClipId(const QUuid& from, bool forward,
                                                     const std::optional<QUuid>& withinRowId) const {
    return Queries::adjacentItemId(m_stackManager->stack(), from, forward, withinRowId);
}

void StackController::refreshTimelineMetrics() {
    const double content = stackContentDuration();
    const double span =
        m_virtualTimelineDuration > 0 ? std::max(m_virtualTimelineDuration, content) : content;
    if (TimelineRulerView* ruler = m_containerView->timelineRuler()) {
        ruler->duration = Platform::MediaTime::fromSeconds(span, 600);
        ruler->update();
    }
    setTimerSeconds(totalAllClipsDuration());
}

// --- rectangle selection -------------------------------------------------------------------------

void StackController::handleRectSelectionStart(QPointF locationInWindow) {
    rectSelectionStart = containerPointFromWindow(locationInWindow);
    clearSelection();
    // A band left by a start without an end goes with the new one.
    delete rectSelectionView.data();
    auto* band = new StackSelectionRectView(m_containerView);
    band->setGeometry(QRect(rectSelectionStart.toPoint(), QSize(0, 0)));
    band->show();
    band->raise();
    rectSelectionView = band;
}

void StackController::handleRectSelectionDrag(QPointF locationInWindow) {
    if (!rectSelectionView) {
        return;
    }
    const QRectF band = QRectF(rectSelectionStart, containerPointFromWindow(locationInWindow)).normalized();
    rectSelectionView->setGeometry(band.toAlignedRect());

    // The boxes of one row share a parent: its offset in the container is found once per parent.
    QHash<const QWidget*, QPoint> parentOffsets;
    QSet<QUuid> hits;
    for (auto it = m_clipViews.cbegin(); it != m_clipViews.cend(); ++it) {
        StackClipView* view = it.value();
        const QWidget* parent = view->parentWidget();
        auto offset = parentOffsets.constFind(parent);
        if (offset == parentOffsets.cend()) {
            offset = parentOffsets.insert(parent,
                                          parent ? parent->mapTo(m_containerView, QPoint(0, 0)) : QPoint());
        }
        const QRectF frame(view->geometry().translated(*offset));
        const bool hit = frame.intersects(band);
        if (hit) {
            hits.insert(it.key());
        }
        if (view->isSelected() != hit) {
            view->setSelected(hit); // restyle only the boxes whose state changes
        }
    }
    selectedItemIds = std::move(hits);
}

void StackController::handleRectSelectionEnd(QPointF locationInWindow) {
    if (!rectSelectionView) {
        return; // no rectangle under way: nothing to end, nothing to report
    }
    handleRectSelectionDrag(locationInWindow);
    delete rectSelectionView.data();
    rectSelectionView = nullptr;
    notifySelectionChanged();
    if (selectedItemIds.size() == 1) {
        notifySingleItemSelected(*selectedItemIds.begin());
    } else if (selectedItemIds.size() > 1) {
        if (onStackActivated) {
            onStackActivated();
        }
    } else if (onSelectionCleared) {
        onSelectionCleared();
    }
}

QPointF StackController::containerPointFromWindow(QPointF locationInWindow) const {
    return m_containerView->mapFrom(m_containerView->window(), locationInWindow);
}

// --- navigation, export items and clip copy ------------------------------------------------------

void StackController::selectNextClip() {
    navigateClips(true);
}

void StackController::selectPreviousClip() {
    navigateClips(false);
}

void StackController::navigateClips(bool forward) {
    const std::optional<QUuid> target = Queries::navigationTarget(m_stackManager->stack(), selectedRowIds,
                                                                  selectedItemIds, nowPlayingItemId, forward);
    if (target) {
        selectClip(*target);
    }
}

std::vector<StackSelectionQueries::NamedRowItems> StackController::getExportItems() const {
    return Queries::exportItems(m_stackManager->stack(), selectedItemIds);
}

std::optional<std::vector<StackSelectionQueries::RowItems>> StackController::copySelectedClips() const {
    return Queries::copiedItems(m_stackManager->stack(), selectedItemIds);
}
