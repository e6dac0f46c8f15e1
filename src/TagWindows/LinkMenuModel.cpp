/*
 * Builds the texts and commands of the link menus from the buttons' stored id lists. outgoingLinks
 * and incomingLinks turn those lists into entries seen from one button, and buildLinkPopup turns
 * such entries into a face, remove items and add menus. Nothing here changes a button: each item
 * only carries a LinkPopupAction that says which link to add or remove. The functions keep no
 * state, so a model describes the links as they were when it was built.
 */
#include "TagWindows/LinkMenuModel.h"

#include <QSet>
#include <QStringList>

#include <algorithm>

namespace LinkMenuModel {
namespace {

// Position in this table is also position in LinkPopupModel::addMenus, so reordering it reorders
// the menus.
constexpr LinkType kLinkMenuTypes[] = {LinkType::activate, LinkType::deactivate, LinkType::exclusive};

// The result points into `all` and is valid only while that vector is unchanged; null means that
// no button has the id.
const CustomTagButton* findLinkedButton(const std::vector<CustomTagButton>& all, const QUuid& id) {
    const auto found =
        std::find_if(all.begin(), all.end(), [&](const CustomTagButton& b) { return b.id == id; });
    return found == all.end() ? nullptr : &*found;
}

bool listHoldsId(const std::vector<QUuid>& list, const QUuid& id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

QString linkEntryText(const LinkEntry& entry) {
    return glyph(entry.type) + QLatin1Char(' ') + entry.otherLabel;
}

// The source is the button that holds the link. In the outgoing menu that is the edited button; in
// the incoming one it is the other button, so the same choice swaps the two ids.
LinkPopupAction linkPopupActionFor(LinkType type, bool isAdd, bool isOutgoing, const QUuid& buttonId,
                                   const QUuid& other) {
    return isOutgoing ? LinkPopupAction{buttonId, other, type, isAdd}
                      : LinkPopupAction{other, buttonId, type, isAdd};
}

} // namespace

QString glyph(LinkType type) {
    switch (type) {
    case LinkType::activate:
        return QString(QChar(0x25B6));
    case LinkType::deactivate:
        return QString(QChar(0x25A0));
    case LinkType::exclusive:
        // Leaves the switch for the shared return below, which gives every path a value.
        break;
    }
    return QString(QChar(0x21C4));
}

QString name(LinkType type) {
    switch (type) {
    case LinkType::activate:
        return QStringLiteral("Activate");
    case LinkType::deactivate:
        return QStringLiteral("Deactivate");
    case LinkType::exclusive:
        break;
    }
    return QStringLiteral("Exclusive");
}

std::vector<LinkEntry> outgoingLinks(const CustomTagButton& button, const std::vector<CustomTagButton>& all) {
    std::vector<LinkEntry> entries;
    const std::pair<const std::vector<QUuid>*, LinkType> lists[] = {
        {&button.activatesButtons, LinkType::activate},
        {&button.deactivatesButtons, LinkType::deactivate},
        {&button.exclusiveWith, LinkType::exclusive}};
    for (const auto& [list, type] : lists) {
        for (const QUuid& id : *list) {
            // Stored lists can name ids that are not in `all`; without a button there is no label
            // to show, so the id yields no entry.
            if (const CustomTagButton* other = findLinkedButton(all, id)) {
                entries.push_back({id, other->label, type});
            }
        }
    }
    return entries;
}

std::vector<LinkEntry> incomingLinks(const CustomTagButton& button, const std::vector<CustomTagButton>& all) {
    std::vector<LinkEntry> entries;
    for (const CustomTagButton& other : all) {
        // A link from the button to itself is left to outgoingLinks, which does not filter it.
        if (other.id == button.id) {
            continue;
        }
        if (listHoldsId(other.activatesButtons, button.id)) {
            entries.push_back({other.id, other.label, LinkType::activate});
        }
        // Tested independently of the activate list, so a button that holds both links gives two
        // entries. Exclusive links are not looked up here because outgoingLinks already shows
        // them.
        if (listHoldsId(other.deactivatesButtons, button.id)) {
            entries.push_back({other.id, other.label, LinkType::deactivate});
        }
    }
    return entries;
}

// `links` decides the face and the remove items, `availableTargets` the add menus; `isOutgoing`
// affects only the direction of the actions, so it must match the way the links were gathered.
LinkPopupModel buildLinkPopup(const std::vector<LinkEntry>& links,
                              const std::vector<CustomTagButton>& availableTargets, bool isOutgoing,
                              const QUuid& buttonId) {
    LinkPopupModel model;
    QSet<QUuid> linked;
    if (links.empty()) {
        model.face = QStringLiteral("none");
    } else {
        QStringList faces;
        for (const LinkEntry& entry : links) {
            faces << linkEntryText(entry);
            // Two leading spaces, the cross, and an em dash before the type's name.
            model.removeItems.push_back(
                {QStringLiteral("  ") + QChar(0x2715) + QStringLiteral(" Remove: ") + linkEntryText(entry) +
                     QStringLiteral(" ") + QChar(0x2014) + QStringLiteral(" ") + name(entry.type),
                 linkPopupActionFor(entry.type, false, isOutgoing, buttonId, entry.otherButtonId)});
            // Collects ids regardless of type, to tell below whether some target has no link at
            // all.
            linked.insert(entry.otherButtonId);
        }
        model.face = faces.join(QStringLiteral(", "));
        model.faceLines = faces;
    }
    const bool anyUnlinked =
        std::any_of(availableTargets.begin(), availableTargets.end(),
                    [&](const CustomTagButton& target) { return !linked.contains(target.id); });
    // Stops only when there are neither links nor targets. If every target is linked already the
    // section stays, because a target linked by one type can still be offered for another.
    if (!anyUnlinked && links.empty()) {
        return model;
    }
    model.hasAddSection = true;
    for (size_t index = 0; index < 3; ++index) {
        const LinkType type = kLinkMenuTypes[index];
        LinkPopupModel::AddMenu& menu = model.addMenus[index];
        menu.title = QStringLiteral("Add ") + name(type) + QChar(0x2026);
        for (const CustomTagButton& target : availableTargets) {
            // Filters by button and type together: a target with an activate link is missing from
            // "Add Activate…" but still listed under the other two, unless linked there too. A
            // menu keeps its title even when no item is left.
            const bool alreadyOfType = std::any_of(links.begin(), links.end(), [&](const LinkEntry& entry) {
                return entry.otherButtonId == target.id && entry.type == type;
            });
            if (!alreadyOfType) {
                menu.items.push_back(
                    {target.label, linkPopupActionFor(type, true, isOutgoing, buttonId, target.id)});
            }
        }
    }
    return model;
}

} // namespace LinkMenuModel
