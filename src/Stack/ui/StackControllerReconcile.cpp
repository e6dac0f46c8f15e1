#include "Stack/ui/StackController.h"

#include "Stack/StackClipNumbering.h"
#include "Stack/StackManager.h"
#include "Stack/ui/StackBackdropClipView.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackEditBarView.h"
#include "Stack/ui/StackRowView.h"

#include <QScrollBar>

#include <algorithm>

void StackController::handleStackModelChanged() {
    if (m_isTrimDragging || m_suppressFullReload) {
        return;
    }
    if (m_preferReconcile) {
        reconcileClipViews();
    } else {
        reloadClips();
    }
}

void StackController::performStructuralChange(const std::function<void()>& body) {
    const bool previous = m_preferReconcile;
    m_preferReconcile = true;
    body();
    m_preferReconcile = previous;
}

void StackController::applyTrimMutation(const QUuid& itemId, const std::function<void()>& body) {
    m_suppressFullReload = true;
    body();
    m_suppressFullReload = false;
    refreshClipAfterTrim(itemId);
}

std::vector<QUuid> StackController::shownRowIds() const {
    std::vector<QUuid> ids;
    for (const StackRowView* rowView : m_containerView->orderedRowViews()) {
        ids.push_back(rowView->rowId());
    }
    return ids;
}

void StackController::refreshClipLabel(StackClipView* view, const StackItem& item, qint64 clipNumber) {
    const StackClip* clip = item.content.asClip();
    if (!clip) {
        return;
    }
    QStringList labels;
    for (const AssignedTagLabel& label : effectiveLabels(item)) {
        labels << label.labelNameSnapshot;
    }
    view->updateLabel(int(clipNumber), labels, clip->trimEnd - clip->trimStart, item.note);
}

void StackController::reconcileClipViews() {
    const Stack stack = m_stackManager->stack();
    // Row views are only built by the full rebuild: any change of the rows (added, removed or
    // reordered) needs it, as does an empty stack.
    if (!StackClipLayout::canPatchRows(shownRowIds(), stack)) {
        reloadClips();
        return;
    }

    QSet<QUuid> itemIds;
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            itemIds.insert(item.id);
        }
    }
    for (auto it = m_clipViews.begin(); it != m_clipViews.end();) {
        if (itemIds.contains(it.key())) {
            ++it;
            continue;
        }
        selectedItemIds.remove(it.key());
        it.value()->hide();
        it.value()->deleteLater(); // it may be the view whose event led here
        it = m_clipViews.erase(it);
    }

    // New views start at an estimate of the scale; the relayout below gives the final one.
    const double span = timelineSpan();
    const double seedScale =
        span > 0 ? std::max(visibleWidth(), StackClipLayout::minimumBaseWidth) *
                       std::max(m_zoomController.zoomLevel(), StackClipLayout::minimumZoom) / span
                 : 1;
    for (const StackRow& row : stack.rows) {
        StackRowView* rowView = m_containerView->rowView(row.id);
        if (!rowView) {
            continue;
        }
        QWidget* container = rowView->clipContainer();
        const std::map<QUuid, qint64> numbers = StackClipNumbering::numbers(row.items);
        const QColor color = rowColor(row);
        for (const StackItem& item : row.items) {
            const auto number = numbers.find(item.id);
            StackClipView* view = m_clipViews.value(item.id, nullptr);
            if (!view) {
                view = makeClipView(item, row, number == numbers.end() ? 1 : number->second, seedScale);
                view->setParent(container);
                view->show();
                m_clipViews.insert(item.id, view);
                continue;
            }
            if (view->parentWidget() != container) {
                view->setParent(container);
                view->show();
            }
            view->setClipColor(color);
            if (number != numbers.end()) {
                refreshClipLabel(view, item, number->second);
            }
        }
    }
    if (StackEditBarView* editBar = m_containerView->editBar()) {
        editBar->setExportEnabled(!stack.isEmpty());
    }
    relayoutClips();
    refreshTimelineMetrics();
}

void StackController::refreshClipAfterTrim(const QUuid& itemId) {
    StackClipView* view = m_clipViews.value(itemId, nullptr);
    const std::optional<StackItem> item = m_stackManager->item(itemId);
    if (!view || !item) {
        reloadClips();
        return;
    }
    if (const StackStopFrame* stopFrame = item->content.asStopFrame()) {
        view->trimStart = 0;
        view->trimEnd = stopFrame->displayDuration;
        view->originalTagStart = 0;
        view->originalTagEnd = stopFrame->displayDuration;
    } else if (const StackClip* clip = item->content.asClip()) {
        view->trimStart = clip->trimStart;
        view->trimEnd = clip->trimEnd;
        view->originalTagStart = clip->originalTagStart;
        view->originalTagEnd = clip->originalTagEnd;
        qint64 number = 1;
        for (const StackRow& row : m_stackManager->stack().rows) {
            const auto inRow = std::find_if(row.items.begin(), row.items.end(),
                                            [&](const StackItem& each) { return each.id == itemId; });
            if (inRow != row.items.end()) {
                const std::map<QUuid, qint64> numbers = StackClipNumbering::numbers(row.items);
                const auto found = numbers.find(itemId);
                number = found == numbers.end() ? 1 : found->second;
                break;
            }
        }
        refreshClipLabel(view, *item, number);
    }
    relayoutClips();
    refreshTimelineMetrics();
}
