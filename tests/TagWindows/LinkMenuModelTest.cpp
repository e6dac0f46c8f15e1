// The editor's two link menus: the face that sums up the links, the remove items, and per link type
// the buttons a new link can go to.
#include "TagWindows/LinkMenuModel.h"

#include <gtest/gtest.h>

namespace {

// One row of three unlinked buttons; each test adds the links it needs before asking for a menu.
// The ids are kept because menu actions name buttons by id, not by label.
struct LinkMenuScene {
    CustomTagWindow window = CustomTagWindow::make("W", "");
    QUuid a, attack, defence;

    LinkMenuScene() {
        const auto make = [](const char* label) {
            return CustomTagButton::make(label, std::nullopt, 1, 1, Qt::blue, true, CustomTagButtonKind::tag,
                                         LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
        };
        CustomTagButton first = make("A"), second = make("Attack"), third = make("Defence");
        a = first.id;
        attack = second.id;
        defence = third.id;
        window.rows = {{QUuid::createUuid(), "Row", {first, second, third}, false}};
    }
    // Prepares the input for one button's menu. The button is left out of the candidates, so it
    // can't be offered a link to itself, but the link lookup gets the full list because incoming
    // links are found by searching the other buttons.
    LinkPopupModel menu(const QUuid& id, bool outgoing) const {
        const std::vector<CustomTagButton> all = window.allButtons();
        const CustomTagButton& button = *window.button(id);
        std::vector<CustomTagButton> others;
        for (const CustomTagButton& each : all) {
            if (each.id != id) {
                others.push_back(each);
            }
        }
        const std::vector<LinkEntry> links =
            outgoing ? LinkMenuModel::outgoingLinks(button, all) : LinkMenuModel::incomingLinks(button, all);
        return LinkMenuModel::buildLinkPopup(links, others, outgoing, id);
    }
};

// Keeps the menu's order, so comparing whole lists checks order and completeness as well as the
// titles.
QStringList itemTitles(const std::vector<LinkPopupModel::Item>& items) {
    QStringList list;
    for (const auto& item : items) {
        list << item.title;
    }
    return list;
}

} // namespace

TEST(LinkMenuModel, AButtonWithoutLinksOffersEveryOtherButton) {
    LinkMenuScene three;
    const LinkPopupModel menu = three.menu(three.a, true);
    EXPECT_EQ(menu.face, QStringLiteral("none"));
    EXPECT_TRUE(menu.removeItems.empty());
    // Stops the test if there is no add section, since the lines below index straight into
    // addMenus.
    ASSERT_TRUE(menu.hasAddSection);
    EXPECT_EQ(menu.addMenus[0].title, QString::fromUtf8("Add Activate\u2026"));
    EXPECT_EQ(itemTitles(menu.addMenus[2].items), (QStringList{"Attack", "Defence"}));
    // With no candidates there is nothing to add, and the flag has to say so, because a submenu
    // without items would be useless.
    EXPECT_FALSE(LinkMenuModel::buildLinkPopup({}, {}, true, three.a).hasAddSection)
        << "a window of one button: only its face";
}

TEST(LinkMenuModel, FacesAndRemoveItemsNameTheLinks) {
    LinkMenuScene three;
    three.window.addLink(three.a, three.attack, LinkType::activate);
    three.window.addLink(three.a, three.defence, LinkType::deactivate);
    const LinkPopupModel influences = three.menu(three.a, true);
    // The face lists each link as a symbol for its type followed by the other button's label,
    // activate before deactivate. The remove items keep the same order, so removeItems[0] is the
    // link to Attack.
    EXPECT_EQ(influences.face, QString::fromUtf8("\u25B6 Attack, \u25A0 Defence"));
    EXPECT_EQ(itemTitles(influences.removeItems),
              (QStringList{QString::fromUtf8("  \u2715 Remove: \u25B6 Attack \u2014 Activate"),
                           QString::fromUtf8("  \u2715 Remove: \u25A0 Defence \u2014 Deactivate")}));
    EXPECT_EQ(influences.removeItems[0].action.targetId, three.attack);
    EXPECT_FALSE(influences.removeItems[0].action.isAdd);
    EXPECT_EQ(itemTitles(influences.addMenus[0].items), QStringList{"Defence"})
        << "Attack is activated already";
    // A button is hidden only from the add menu of the type it is already linked with. Attack is
    // activated but not deactivated, so the second menu still offers it, just as the first still
    // offers Defence.
    EXPECT_EQ(itemTitles(influences.addMenus[1].items), QStringList{"Attack"});

    // This is the same link seen from its far end. The action keeps the link's own direction, with
    // A as source, whichever button's menu is open; swapping the ends would aim the removal at a
    // link that doesn't exist.
    const LinkPopupModel influencedBy = three.menu(three.attack, false);
    EXPECT_EQ(influencedBy.face, QString::fromUtf8("\u25B6 A"));
    EXPECT_EQ(influencedBy.removeItems[0].action.sourceId, three.a)
        << "an incoming link goes from the other button";
}

TEST(LinkMenuModel, ExclusiveLinksAreListedAsOutgoingOnBothSides) {
    LinkMenuScene three;
    three.window.addLink(three.a, three.attack, LinkType::exclusive);
    // An exclusive link has no direction and is stored on both buttons, so each one lists it as
    // outgoing. Leaving it out of the incoming menu keeps it from showing twice for the same
    // button.
    EXPECT_EQ(three.menu(three.a, true).face, QString::fromUtf8("\u21C4 Attack"));
    EXPECT_EQ(three.menu(three.attack, true).face, QString::fromUtf8("\u21C4 A"));
    EXPECT_EQ(three.menu(three.attack, false).face, QStringLiteral("none"));
    // The add items are filtered by the links of this menu alone. The incoming list is empty, so A
    // is still among the choices here.
    EXPECT_EQ(itemTitles(three.menu(three.attack, false).addMenus[2].items), (QStringList{"A", "Defence"}));
}
