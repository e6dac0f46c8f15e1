// The box menu, the label popover and the note card.
#include "Controls/ui/ItemContextMenu.h"
#include "Controls/ui/MultiSelectLabelPopover.h"
#include "Controls/ui/TextCardPopover.h"
#include "Track/TrackSelectionManager.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/TagWindowTrackRow.h"

#include <QMenu>
#include <QTimer>
#include <algorithm>

// Finds the tag box under a point and opens the popups that hang on one. A right click goes
// through makeTagContextMenu, which asks tagAtContentPoint for the box and may replace the
// selection before it builds the menu. The menu's labels entry leads on to showLabelsMenu, with
// the tag and rectangle found at the click. beginNoteEdit starts from a tag's id instead and looks
// for its box itself. Both popups are placed against m_content, so their rectangles must be in
// content coordinates.
std::optional<MultiRowTrackView::TagAtPoint> MultiRowTrackView::tagAtContentPoint(QPointF point) const {
    const auto row = TimelineGeometry::rowAt(point.y(), int(m_rows.size()));
    if (!row || point.x() < 0 || point.x() >= m_content->width()) {
        return std::nullopt;
    }
    const TagWindowTrackRow* target = m_rows[size_t(*row)];
    const double top = TimelineGeometry::rowTop(*row);
    const QPointF local(point.x(), point.y() - top);
    const auto& boxes = target->instanceViews();
    // Walks from the last box to the first, so the later one wins where two overlap. Taking the
    // smaller size keeps j valid in both lists: with 3 boxes and 2 instances, only 1 and 0 are
    // tried.
    for (size_t j = std::min(boxes.size(), target->buttonInstances().size()); j-- > 0;) {
        if (boxes[j].frame.contains(local) && !boxes[j].isDimmedBySearch) {
            // Frames are relative to their row, so the row's top is added back: a box at y 4 in a
            // row at 60 is returned at 64.
            return TagAtPoint{target->buttonInstances()[j], boxes[j].frame.translated(0, top)};
        }
    }
    return std::nullopt;
}

std::unique_ptr<QMenu> MultiRowTrackView::makeTagContextMenu(QPointF viewPoint) {
    const auto found = tagAtContentPoint(contentPoint(viewPoint));
    if (!found) {
        return nullptr;
    }
    // A click on a tag that is already selected keeps the whole selection, which the delete entry
    // then asks to remove. A click on another tag drops the old selection first.
    if (!m_selectionManager->isTagSelected(found->tag)) {
        clearAllSelections();
        m_selectedTag = found->tag;
        if (onTagSelectedForEditing) {
            onTagSelectedForEditing(found->tag);
        }
    }
    QPointer<MultiRowTrackView> self(this);
    std::function<void()> labelsHandler;
    // Without label buttons the handler stays an empty function, and that is what the menu is
    // built with.
    if (labelButtonsProvider && !labelButtonsProvider().empty()) {
        const VideoTag tag = found->tag;
        const QRectF anchor = found->rectInContent;
        labelsHandler = [self, tag, anchor] {
            if (self) {
                self->showLabelsMenu(tag, anchor);
            }
        };
    }
    return ItemContextMenu::forTrackTag(
        labelsHandler, sendToStackMenuProvider ? sendToStackMenuProvider() : nullptr,
        [self] {
            if (self && self->onDeleteSelectionRequested) {
                self->onDeleteSelectionRequested();
            }
        },
        menuCommandRouter);
}

void MultiRowTrackView::handleRightClick(QPointF viewPoint, QPoint globalPosition) {
    std::unique_ptr<QMenu> menu = makeTagContextMenu(viewPoint);
    if (!menu) {
        return;
    }
    // popup() returns while the menu is still open, so the unique_ptr must give it up here;
    // WA_DeleteOnClose then frees it.
    QMenu* shown = menu.release();
    shown->setAttribute(Qt::WA_DeleteOnClose);
    shown->popup(globalPosition);
}

bool MultiRowTrackView::showLabelsMenu(const VideoTag& tag, const QRectF& anchor) {
    const std::vector<CustomTagButton> buttons =
        labelButtonsProvider ? labelButtonsProvider() : std::vector<CustomTagButton>{};
    if (buttons.empty()) {
        return false;
    }
    // The ticks come from the tag as it was passed in; the popover reports only the ids whose
    // state changed.
    QSet<QUuid> ticked;
    for (const AssignedTagLabel& label : tag.appliedLabels) {
        ticked.insert(label.labelButtonId);
    }
    std::vector<MultiSelectLabelPopover::Label> labels;
    for (const CustomTagButton& button : buttons) {
        labels.push_back({button.id, button.label, button.color});
    }
    QPointer<MultiRowTrackView> self(this);
    m_labelPopover = std::make_unique<MultiSelectLabelPopover>(
        std::move(labels), ticked, [self, tag, buttons](const std::vector<QUuid>& changed) {
            if (!self) {
                return;
            }
            // The popover calls this while closing: release it once it has returned.
            if (self->m_labelPopover) {
                QTimer::singleShot(0, self, [popover = self->m_labelPopover.release()] { delete popover; });
            }
            std::vector<CustomTagButton> toggled;
            for (const QUuid& id : changed) {
                // Looks the ids up in the buttons copied when the popover opened, keeping the
                // order of the changed ids. An id without a button is dropped, and if none is left
                // no toggle is requested.
                for (const CustomTagButton& button : buttons) {
                    if (button.id == id) {
                        toggled.push_back(button);
                        break;
                    }
                }
            }
            if (!toggled.empty() && self->onTagLabelBatchToggleRequested) {
                self->onTagLabelBatchToggleRequested(tag, toggled);
            }
        });
    m_labelPopover->show(anchor.toAlignedRect(), m_content);
    return true;
}

bool MultiRowTrackView::beginNoteEdit(const VideoTag& tag, const QString& caption,
                                      const std::optional<QString>& text,
                                      std::function<void(const QString&)> onCommit) {
    std::optional<QRectF> anchor;
    // Stops at the first row that has a frame for the tag. If no row has one, there is nothing to
    // anchor to and the result is false.
    for (size_t i = 0; i < m_rows.size() && !anchor; ++i) {
        if (const auto frame = m_rows[i]->tagFrame(tag.id)) {
            anchor = frame->translated(0, TimelineGeometry::rowTop(int(i)));
        }
    }
    if (!anchor) {
        return false;
    }
    TextCardPopover::Request request;
    request.caption = caption;
    request.text = text;
    request.placeholder = QStringLiteral("What matters about this tag");
    request.hint = QStringLiteral("Return saves · Esc cancels");
    request.textSize = 14;
    request.commitsOnDismiss = true;
    request.width = TextCardPopover::kCardWidth;
    request.relativeTo = anchor->toAlignedRect();
    // A missing text reaches onCommit as an empty QString, so the caller can't tell the two apart.
    TextCardPopover::shared().show(m_content, request, [onCommit](std::optional<QString> committed) {
        if (onCommit) {
            onCommit(committed.value_or(QString()));
        }
    });
    return true;
}
