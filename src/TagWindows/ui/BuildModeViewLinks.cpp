// Button links: the lines on the canvas, link drags, the "Button Links" context menu, deleting
// selected lines with undo, and the editor's "Influences" and "Influenced by" menus.
#include "TagWindows/ui/BuildModeView.h"

#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/EditingPanelView.h"
#include "TagWindows/ui/TagButtonView.h"
#include "Utilities/SystemColors.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QStringList>

#include <algorithm>

namespace {

// The exclusive case leaves the switch and meets the last return, so every path gives a colour.
// linkDragGhostColor() uses the same three colours for a line still being dragged; change both
// together, or a link changes colour when it is dropped.
QColor linkLineColor(LinkType type) {
    switch (type) {
    case LinkType::activate:
        return SystemColors::blue();
    case LinkType::deactivate:
        return SystemColors::red();
    case LinkType::exclusive:
        break;
    }
    return SystemColors::yellow();
}

LinkType linkTypeOfDrag(BuildModeView::LinkDragMode mode) {
    switch (mode) {
    case BuildModeView::LinkDragMode::activate:
        return LinkType::activate;
    case BuildModeView::LinkDragMode::deactivate:
        return LinkType::deactivate;
    case BuildModeView::LinkDragMode::exclusive:
        break;
    }
    return LinkType::exclusive;
}

// Appends only an id that is not listed yet, so restoring a link that was made again in the
// meantime does not enter the target twice.
void appendOnce(std::vector<QUuid>& list, const QUuid& id) {
    if (std::find(list.begin(), list.end(), id) == list.end()) {
        list.push_back(id);
    }
}

// Puts one link back into the button lists. A link from a button to itself, or one whose source or
// target is no longer in the window, is dropped silently. Activate and deactivate links are
// written on the source alone, an exclusive link on both sides: restoring A and B as exclusive
// adds B to A's list and A to B's.
void restoreLink(CustomTagWindow& window, const LinkIdentifier& link) {
    if (link.sourceId == link.targetId || !window.button(link.sourceId) || !window.button(link.targetId)) {
        return;
    }
    window.mutateButton(link.sourceId, [&](CustomTagButton& source) {
        appendOnce(link.type == LinkType::activate     ? source.activatesButtons
                   : link.type == LinkType::deactivate ? source.deactivatesButtons
                                                       : source.exclusiveWith,
                   link.targetId);
    });
    if (link.type == LinkType::exclusive) {
        window.mutateButton(
            link.targetId, [&](CustomTagButton& target) { appendOnce(target.exclusiveWith, link.sourceId); });
    }
    window.modifiedAt = QDateTime::currentDateTimeUtc();
}

QString deleteLinksActionName(size_t count) {
    return count == 1 ? QStringLiteral("Delete Link") : QStringLiteral("Delete Links");
}

} // namespace

// Rebuilds the canvas lines and the hit tester from the stored template and the present places of
// the button views. It has to be called after a change of links, of selected links or of a
// button's place.
void BuildModeView::updateLinkVisualization() {
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!showLinkLines || !selected) {
        m_canvasView->setLinkLines({});
        // The tester goes together with the lines, so a press cannot land on a line that is not
        // drawn.
        m_linkHitTester.reset();
        return;
    }
    // Line ends come from the live views, not from stored frames, so the lines follow a button
    // while it is dragged. A button without a view yields no point.
    std::vector<LinkLine> lines = LinkGeometry::drawnLinks(selected->tagWindow, [this](const QUuid& id) {
        const TagButtonView* view = m_buttonViews.value(id);
        return view ? std::optional<QPointF>(view->frameF().center()) : std::nullopt;
    });
    // Links with at least one end on a button being moved or resized are marked for the canvas.
    // The dragged views are held by QPointer, so one deleted during the drag reads as null and is
    // passed over.
    QSet<QUuid> moving;
    if (m_drag.isActive) {
        for (const QPointer<TagButtonView>& dragged : m_drag.draggedButtonViews) {
            if (dragged) {
                moving.insert(dragged->button().id);
            }
        }
    }
    if (m_resize.view) {
        moving.insert(m_resize.view->button().id);
    }
    QSet<LinkIdentifier> drawn;
    std::vector<FlippedCanvasView::DrawnLine> shown;
    shown.reserve(lines.size());
    for (const LinkLine& line : lines) {
        drawn.insert(line.link);
        shown.push_back({line, linkLineColor(line.link.type), selectedLinks.contains(line.link),
                         moving.contains(line.link.sourceId) || moving.contains(line.link.targetId)});
    }
    m_canvasView->setLinkLines(std::move(shown));
    // The vector is moved from here, so this must stay after the loop that copies its lines.
    // Drawing and hit testing thus work on the same set of lines.
    m_linkHitTester.emplace(std::move(lines));
    // Links that have gone from the template do not linger among the selected ones.
    selectedLinks.intersect(drawn);
    // A drag moves buttons and changes no link: the menus are brought up to date when it ends.
    if (selectedButtonView.get() && !m_drag.isActive) {
        updateLinkFields();
    }
}

// Gives no link as long as there is no tester, which is the state after a redraw with the lines
// off or without a template.
std::optional<LinkIdentifier> BuildModeView::hitTestLinkLine(const QPointF& point) const {
    return m_linkHitTester ? m_linkHitTester->hitTest(point) : std::nullopt;
}

// Follows the pattern of the other link edits: copy the selected template, change the copy, hand
// it to commitLinkOnlyChange(). The stored template is not touched directly.
void BuildModeView::createLink(const QUuid& from, const QUuid& to, LinkDragMode mode) {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!working) {
        return;
    }
    working->tagWindow.addLink(from, to, linkTypeOfDrag(mode));
    commitLinkOnlyChange(std::move(*working));
}

// Stores a change of links only: the views keep their places (one delivery is skipped) and take
// the new link lists.
void BuildModeView::commitLinkOnlyChange(TagWindowTemplate tagTemplate) {
    // Set before storeTemplate(), so that a delivery made during the store already finds the flag.
    m_suppressBindingLayoutUpdate = true;
    // Copied out first, because tagTemplate is moved away on the next line.
    const std::vector<CustomTagButton> buttons = tagTemplate.tagWindow.allButtons();
    storeTemplate(std::move(tagTemplate));
    for (const CustomTagButton& button : buttons) {
        if (TagButtonView* view = m_buttonViews.value(button.id)) {
            // Starts from the view's own button and replaces just the four link lists, so the
            // other values the view holds, such as its colours, are not overwritten.
            CustomTagButton shown = view->button();
            shown.activatesButtons = button.activatesButtons;
            shown.deactivatesButtons = button.deactivatesButtons;
            shown.requiresButtons = button.requiresButtons;
            shown.exclusiveWith = button.exclusiveWith;
            view->updateButton(shown);
        }
    }
    updateLinkVisualization();
}

// The member flips first, because the lambda copies it into the template and the redraw reads the
// member, not the template.
void BuildModeView::toggleLinkVisualization() {
    showLinkLines = !showLinkLines;
    editTemplate(
        [this](TagWindowTemplate& tagTemplate) { tagTemplate.tagWindow.showLinkLines = showLinkLines; });
    updateLinkVisualization();
}

// --- Context menu -----------------------------------------------------------------------------

void BuildModeView::canvasRightMouseDown(QMouseEvent* event) {
    if (isLayoutFrozen) {
        return;
    }
    TagButtonView* view = topmostButtonView(event->position());
    if (!view) {
        return;
    }
    m_rightClickedButtonId = view->button().id;
    CustomTagButton button = view->button();
    // The stored button decides the check marks when there is one; the view's copy is the
    // fallback.
    if (const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate()) {
        if (const CustomTagButton* stored = selected->tagWindow.button(button.id)) {
            button = *stored;
        }
    }
    QMenu* menu = buildLinkContextMenu(button, this);
    // popup() returns while the menu is still open, so the menu has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPosition().toPoint());
}

// Builds one submenu for each link type, with a checkable entry for every other button of the
// window. The menu belongs to parent and is empty when no template is selected. The check marks
// show the lists of the button passed in, as they are at the time of building.
QMenu* BuildModeView::buildLinkContextMenu(const CustomTagButton& button, QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("Button Links"), parent);
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!selected) {
        return menu;
    }
    const std::vector<CustomTagButton> all = selected->tagWindow.allButtons();
    const std::pair<LinkType, const std::vector<QUuid>*> kinds[] = {
        {LinkType::activate, &button.activatesButtons},
        {LinkType::deactivate, &button.deactivatesButtons},
        {LinkType::exclusive, &button.exclusiveWith}};
    QPointer<BuildModeView> self(this);
    for (const auto& [type, list] : kinds) {
        QMenu* submenu = menu->addMenu(LinkMenuModel::name(type));
        for (const CustomTagButton& other : all) {
            if (other.id == button.id) {
                continue;
            }
            QAction* item = submenu->addAction(other.label);
            item->setCheckable(true);
            item->setChecked(std::find(list->begin(), list->end(), other.id) != list->end());
            item->setData(QVariant::fromValue(other.id));
            // A plain copy, because a lambda cannot capture a structured binding before C++20.
            const LinkType itemType = type;
            connect(item, &QAction::triggered, this, [self, item, itemType] {
                if (self && item->data().canConvert<QUuid>()) {
                    self->toggleLink(item->data().value<QUuid>(), itemType);
                }
            });
        }
    }
    menu->addSeparator();
    QAction* removeAll = menu->addAction(QStringLiteral("Remove All Links"));
    connect(removeAll, &QAction::triggered, this, [self] {
        if (self) {
            self->removeAllLinksOfRightClickedButton();
        }
    });
    return menu;
}

void BuildModeView::toggleLink(const QUuid& target, LinkType type) {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!m_rightClickedButtonId || target.isNull() || !working) {
        return;
    }
    working->tagWindow.toggleLink(*m_rightClickedButtonId, target, type);
    commitLinkOnlyChange(std::move(*working));
    // commitLinkOnlyChange() does not reach the editor's menus while the lines are off, since
    // updateLinkVisualization() returns early then. This call covers that case; with the lines on,
    // fillLinkPopup() usually finds an unchanged signature and stops.
    updateLinkFields();
}

void BuildModeView::removeAllLinksOfRightClickedButton() {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!m_rightClickedButtonId || !working) {
        return;
    }
    working->tagWindow.removeAllLinks(*m_rightClickedButtonId);
    commitLinkOnlyChange(std::move(*working));
    updateLinkFields();
}

// --- Deleting selected lines ----------------------------------------------------------------------

void BuildModeView::deleteSelectedLinks() {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!working || selectedLinks.isEmpty()) {
        return;
    }
    const std::vector<LinkIdentifier> links(selectedLinks.cbegin(), selectedLinks.cend());
    for (const LinkIdentifier& link : links) {
        working->tagWindow.removeLink(link.sourceId, link.targetId, link.type);
    }
    selectedLinks.clear();
    commitLinkOnlyChange(std::move(*working));
    registerUndo(deleteLinksActionName(links.size()), [this, links] { restoreDeletedLinks(links); });
}

// Works on the template selected now and not on a saved snapshot, so other edits made since the
// deletion survive. A link that restoreLink() drops still stays in the list handed to redo.
void BuildModeView::restoreDeletedLinks(const std::vector<LinkIdentifier>& links) {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!working) {
        return;
    }
    // Only the deleted links come back: another link between the same two buttons stays as it is.
    for (const LinkIdentifier& link : links) {
        restoreLink(working->tagWindow, link);
    }
    commitLinkOnlyChange(std::move(*working));
    registerUndo(deleteLinksActionName(links.size()), [this, links] { redoDeleteLinks(links); });
}

void BuildModeView::redoDeleteLinks(const std::vector<LinkIdentifier>& links) {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!working) {
        return;
    }
    for (const LinkIdentifier& link : links) {
        working->tagWindow.removeLink(link.sourceId, link.targetId, link.type);
    }
    commitLinkOnlyChange(std::move(*working));
    registerUndo(deleteLinksActionName(links.size()), [this, links] { restoreDeletedLinks(links); });
}

// --- The editor's link menus -------------------------------------------------------------------------

void BuildModeView::updateLinkFields() {
    TagButtonView* edited = selectedButtonView.get();
    const std::optional<TagWindowTemplate>& selected = m_windowState->selectedTemplate();
    if (!edited || !selected) {
        return;
    }
    const std::vector<CustomTagButton> all = selected->tagWindow.allButtons();
    const auto found = std::find_if(all.begin(), all.end(), [&](const CustomTagButton& button) {
        return button.id == edited->button().id;
    });
    if (found == all.end()) {
        return;
    }
    fillLinkPopup(true, *found, all);
    fillLinkPopup(false, *found, all);
}

// Fills "Influences" when isOutgoing is true, otherwise "Influenced by". LinkMenuModel works out
// the entries, and this method turns them into a face and a QMenu. The button itself is left out
// of the targets, so no link to itself is offered.
void BuildModeView::fillLinkPopup(bool isOutgoing, const CustomTagButton& button,
                                  const std::vector<CustomTagButton>& all) {
    std::vector<CustomTagButton> targets;
    for (const CustomTagButton& other : all) {
        if (other.id != button.id) {
            targets.push_back(other);
        }
    }
    const std::vector<LinkEntry> links =
        isOutgoing ? LinkMenuModel::outgoingLinks(button, all) : LinkMenuModel::incomingLinks(button, all);
    const LinkPopupModel model = LinkMenuModel::buildLinkPopup(links, targets, isOutgoing, button.id);

    QPushButton* popup = isOutgoing ? m_editingPanel->influencesPopup() : m_editingPanel->influencedByPopup();
    // The lines are redrawn on every drag step: the menus are remade only when what they show changed.
    QStringList signature{model.face, button.id.toString()};
    for (const LinkPopupModel::Item& item : model.removeItems) {
        signature << item.title << item.action.targetId.toString();
    }
    for (const LinkPopupModel::AddMenu& add : model.addMenus) {
        for (const LinkPopupModel::Item& item : add.items) {
            signature << item.title << item.action.sourceId.toString() << item.action.targetId.toString();
        }
    }
    // The key covers the face, the edited button's id, and the titles and ids of the entries.
    // Whatever else the menu comes to show must go in too, or a change of it would leave the old
    // menu standing.
    const QString key = signature.join(QChar(0x1F));
    if (popup->menu() && popup->property("linkMenuSignature").toString() == key) {
        return;
    }
    popup->setProperty("linkMenuSignature", key);
    // A fresh menu each time: the old one (with its submenus) goes later, as one of its items may be
    // the one firing now.
    if (QMenu* old = popup->menu()) {
        old->deleteLater();
    }
    auto* menu = new QMenu(popup);
    popup->setMenu(menu);
    m_editingPanel->setLinkFace(popup, model.faceLines);
    QPointer<BuildModeView> self(this);
    const auto addItem = [&](QMenu* into, const LinkPopupModel::Item& item) {
        QAction* action = into->addAction(item.title);
        // The action carries its whole LinkPopupAction, since the model is gone by the time an
        // entry is chosen. The captured pointer is the sender itself, so the connection ends when
        // the action is deleted.
        action->setData(QVariant::fromValue(item.action));
        connect(action, &QAction::triggered, this, [self, action] {
            if (self && action->data().canConvert<LinkPopupAction>()) {
                self->performLinkPopupAction(action->data().value<LinkPopupAction>());
            }
        });
    };
    if (!model.removeItems.empty()) {
        menu->addSeparator();
        menu->addAction(QStringLiteral("Current Links"))->setEnabled(false);
        for (const LinkPopupModel::Item& item : model.removeItems) {
            addItem(menu, item);
        }
    }
    if (!model.hasAddSection) {
        return;
    }
    menu->addSeparator();
    for (const LinkPopupModel::AddMenu& add : model.addMenus) {
        QMenu* submenu = menu->addMenu(add.title);
        // A submenu without entries stays listed but cannot be opened.
        submenu->setEnabled(!add.items.empty());
        for (const LinkPopupModel::Item& item : add.items) {
            addItem(submenu, item);
        }
    }
}

// Entries of both pop-ups end here. Source and target come ready in the action, so the direction
// of the menu no longer matters.
void BuildModeView::performLinkPopupAction(const LinkPopupAction& action) {
    std::optional<TagWindowTemplate> working = m_windowState->selectedTemplate();
    if (!working) {
        return;
    }
    if (action.isAdd) {
        working->tagWindow.addLink(action.sourceId, action.targetId, action.type);
    } else {
        working->tagWindow.removeLink(action.sourceId, action.targetId, action.type);
    }
    commitLinkOnlyChange(std::move(*working));
    updateLinkFields();
}
