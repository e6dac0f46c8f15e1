#pragma once

#include "TagWindows/CustomTagTypes.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <vector>

// One link as seen from the edited button.
struct LinkEntry {
    QUuid otherButtonId;
    QString otherLabel;
    LinkType type = LinkType::activate;
};

// The command a link menu item carries.
struct LinkPopupAction {
    QUuid sourceId;
    QUuid targetId;
    LinkType type = LinkType::activate;
    bool isAdd = false;
};

// The contents of one of the editor's two link menus ("Influences", "Influenced by"): the face that
// sums up the links, one remove item per link, and per link type the buttons a new link can go to.
struct LinkPopupModel {
    struct Item {
        QString title;
        LinkPopupAction action;
    };
    struct AddMenu {
        QString title; // "Add Activate…"
        std::vector<Item> items;
    };

    QString face;          // "none" without links
    QStringList faceLines; // each link's glyph and button, in the face's order
    std::vector<Item> removeItems;
    // Absent when the window has no other button and no link: the menu holds only its face.
    bool hasAddSection = false;
    std::array<AddMenu, 3> addMenus; // activate, deactivate, exclusive
};

namespace LinkMenuModel {

// "▶", "■", "⇄" and "Activate", "Deactivate", "Exclusive".
QString glyph(LinkType type);
QString name(LinkType type);

// The button's own links (activate, then deactivate, then exclusive), skipping ids that match no
// button. Exclusive links are stored on both sides, so they appear here for both buttons.
std::vector<LinkEntry> outgoingLinks(const CustomTagButton& button, const std::vector<CustomTagButton>& all);
// The activate and deactivate links other buttons hold towards the button.
std::vector<LinkEntry> incomingLinks(const CustomTagButton& button, const std::vector<CustomTagButton>& all);

LinkPopupModel buildLinkPopup(const std::vector<LinkEntry>& links,
                              const std::vector<CustomTagButton>& availableTargets, bool isOutgoing,
                              const QUuid& buttonId);

} // namespace LinkMenuModel
