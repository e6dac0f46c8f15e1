// The stack editor's labels, label search, clip menus and row colours. The rules themselves live in
// StackLabelRules; this file feeds them the tag store and the window's buttons and applies them to
// the clip views.
#include "Controls/ui/ItemContextMenu.h"
#include "Controls/ui/MultiSelectLabelPopover.h"
#include "Stack/StackLabelRules.h"
#include "Stack/StackManager.h"
#include "Stack/ui/StackClipView.h"
#include "Stack/ui/StackController.h"
#include "TagWindows/CustomTagTypes.h"
#include "Utilities/SearchMatcher.h"
#include "Utilities/SystemColors.h"

#include <QCursor>
#include <QMenu>

namespace {

// The pointer leads into the stack itself and holds only until the stack changes. Null means no
// row has the item.
const StackItem* labelsFindItem(const Stack& stack, const QUuid& itemId) {
    for (const StackRow& row : stack.rows) {
        for (const StackItem& item : row.items) {
            if (item.id == itemId) {
                return &item;
            }
        }
    }
    return nullptr;
}

} // namespace

// Returns a copy of the tag. Empty for an item that is not a clip, without a tag manager, or when
// no tag has the clip's source id any more.
std::optional<VideoTag> StackController::sourceTag(const StackItem& item) const {
    const StackClip* clip = item.content.asClip();
    if (!clip || !m_tagManager) {
        return std::nullopt;
    }
    for (const VideoTag& tag : m_tagManager->tags()) {
        if (tag.id == clip->sourceTagId) {
            return tag;
        }
    }
    return std::nullopt;
}

// The rules get a pointer to the local copy, or null when the item has no source tag, so they must
// work from the item alone in that case.
std::vector<AssignedTagLabel> StackController::effectiveLabels(const StackItem& item) const {
    const std::optional<VideoTag> tag = sourceTag(item);
    return StackLabelRules::effectiveLabels(item, tag ? &*tag : nullptr);
}

std::vector<QString> StackController::searchableText(const StackItem& item) const {
    const std::optional<VideoTag> tag = sourceTag(item);
    return StackLabelRules::searchableText(item, tag ? &*tag : nullptr);
}

// Sets the dimming of every clip view anew for the given text; an empty query clears it
// everywhere.
void StackController::applyLabelFilter(const QString& text) {
    const SearchMatcher::Query query(text);
    // One index of the tags per keystroke instead of a scan of every tag per item.
    StackLabelRules::TagIndex tags;
    // An empty query matches everything, so the index is left unbuilt and the test below stops
    // before any text is gathered.
    if (!query.isEmpty && m_tagManager) {
        tags = StackLabelRules::indexTags(m_tagManager->tags());
    }
    for (const StackRow& row : m_stackManager->stack().rows) {
        for (const StackItem& item : row.items) {
            StackClipView* view = clipView(item.id);
            if (!view) {
                continue;
            }
            const bool dimmed =
                !query.isEmpty &&
                !SearchMatcher::matches(
                    query, StackLabelRules::searchableText(item, StackLabelRules::sourceTag(item, tags)));
            // Views already in the right state are left alone, so typing on touches just the clips
            // whose match changed.
            if (view->isDimmedBySearch() != dimmed) {
                view->setDimmedBySearch(dimmed);
            }
        }
    }
}

// A click inside a larger selection keeps it, so deleting from the menu can act on all of it. The
// caller owns the returned menu.
std::unique_ptr<QMenu> StackController::makeClipContextMenu(const QUuid& itemId, QWidget* view) {
    if (!selectedItemIds.contains(itemId)) {
        selectClip(itemId); // a secondary click on an unselected clip acts on it alone
    }
    // The menu can outlive both the controller and the clip view, which a rebuild may delete while
    // the menu is open. The handlers therefore check both when an entry is chosen.
    QPointer<StackController> self(this);
    QPointer<QWidget> anchor(view);
    std::function<void()> labelsHandler;
    // Without label buttons the handler stays empty, and the menu is built with no labels action
    // to run.
    if (labelButtonsProvider && !labelButtonsProvider().empty()) {
        labelsHandler = [self, anchor, itemId] {
            if (self && anchor) {
                // The popover opens where the pointer is when the entry is chosen, not where the
                // menu was opened.
                self->showLabelsMenu(itemId, anchor, anchor->mapFromGlobal(QCursor::pos()));
            }
        };
    }
    return ItemContextMenu::forStackClip(
        std::move(labelsHandler), sendToStackMenuProvider ? sendToStackMenuProvider() : nullptr,
        [self] {
            if (self && self->onDeleteSelectionRequested) {
                self->onDeleteSelectionRequested();
            }
        },
        menuCommandRouter);
}

void StackController::showContextMenu(const QUuid& itemId, QWidget* view,
                                      std::optional<QPoint> globalPosition) {
    if (!view) {
        return;
    }
    QMenu* menu = makeClipContextMenu(itemId, view).release();
    // popup() returns while the menu is still open, so a unique_ptr would destroy it at the end of
    // this function. The pointer is released and the menu deletes itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition.value_or(QCursor::pos()));
}

// The point is in the view's own coordinates. False means that nothing was shown: no provider, no
// buttons, no view, or an item that is no longer in the stack.
bool StackController::showLabelsMenu(const QUuid& itemId, QWidget* view, QPoint viewPoint) {
    const StackItem* item = labelsFindItem(m_stackManager->stack(), itemId);
    if (!labelButtonsProvider || !item || !view) {
        return false;
    }
    const std::vector<CustomTagButton> buttons = labelButtonsProvider();
    if (buttons.empty()) {
        return false;
    }
    QSet<QUuid> ticked;
    for (const AssignedTagLabel& label : effectiveLabels(*item)) {
        ticked.insert(label.labelButtonId);
    }
    std::vector<MultiSelectLabelPopover::Label> labels;
    for (const CustomTagButton& button : buttons) {
        labels.push_back({button.id, button.label, button.color});
    }
    // One popover at a time: an older one is released before the new one takes its place.
    if (m_labelPopover) {
        m_labelPopover->deleteLater();
    }
    QPointer<StackController> self(this);
    auto* popover = new MultiSelectLabelPopover(
        std::move(labels), ticked, [self, itemId, buttons](const std::vector<QUuid>& changed) {
            if (!self) {
                return;
            }
            // The popover calls this while it closes: release it once it has returned.
            if (self->m_labelPopover) {
                self->m_labelPopover->deleteLater();
                self->m_labelPopover = nullptr;
            }
            std::vector<CustomTagButton> toggled;
            for (const QUuid& id : changed) {
                const auto button = std::find_if(buttons.begin(), buttons.end(),
                                                 [&id](const CustomTagButton& b) { return b.id == id; });
                if (button != buttons.end()) {
                    toggled.push_back(*button);
                }
            }
            // Closing the popover without a change reports nothing. All toggles of one visit go
            // out in a single call, so the owner can handle them together.
            if (!toggled.empty() && self->onStackItemLabelBatchToggleRequested) {
                self->onStackItemLabelBatchToggleRequested(itemId, toggled);
            }
        });
    // Parenting hands ownership to the controller, so a popover still open goes away with it.
    popover->setParent(this);
    m_labelPopover = popover;
    popover->show(QRect(viewPoint, QSize(0, 0)), view);
    return true;
}

QColor StackController::rowColor(const StackRow& row) const {
    if (!m_tagManager) {
        return SystemColors::gray();
    }
    return StackLabelRules::rowColor(row, m_tagManager->categories());
}

std::optional<QColor> StackController::rowTextColor(const StackRow& row) const {
    // A named local, so that the reference below has something to refer to when there is no tag
    // manager.
    const std::vector<TagCategory> noCategories;
    const std::vector<TagCategory>& categories = m_tagManager ? m_tagManager->categories() : noCategories;
    if (!allTagWindowButtonsProvider) {
        // Null tells the rules that no button list is available, which is not the same as an empty
        // list.
        return StackLabelRules::rowTextColor(row, categories, nullptr);
    }
    const std::vector<CustomTagButton> buttons = allTagWindowButtonsProvider();
    return StackLabelRules::rowTextColor(row, categories, &buttons);
}

// The missing cases are passed the other way round from rowTextColor: no provider becomes an empty
// list, and no tag manager becomes null categories.
std::optional<CodableColor> StackController::resolveFrozenTextColor(const VideoTag& tag) const {
    const std::vector<CustomTagButton> buttons =
        allTagWindowButtonsProvider ? allTagWindowButtonsProvider() : std::vector<CustomTagButton>{};
    return StackLabelRules::resolveFrozenTextColor(tag, m_tagManager ? &m_tagManager->categories() : nullptr,
                                                   buttons);
}
