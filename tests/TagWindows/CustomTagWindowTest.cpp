// The window operations: links, positions, sizes, the hotkey map and when they stamp modifiedAt.
#include "TagWindows/CustomTagTypes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The hotkey is optional because most tests here deal with links and positions and need none.
CustomTagButton tagButton(const QString& label, std::optional<QString> hotkey = std::nullopt) {
    return CustomTagButton::make(label, std::move(hotkey), 1, 2, Qt::blue, true, CustomTagButtonKind::tag,
                                 LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
}

const QDateTime kOld = QDateTime::fromSecsSinceEpoch(1'000'000, Qt::UTC);

// Three buttons a, b, c in two rows, modifiedAt set far in the past so a stamp is visible.
struct ThreeButtons : ::testing::Test {
    // Runs before each test, so none sees another's changes. The date is set last, after the rows
    // are in place, and the ids are kept because a button's place in the rows is awkward to repeat
    // in every check.
    void SetUp() override {
        window = CustomTagWindow::make("Match", "");
        window.rows = {{QUuid::createUuid(), "One", {tagButton("A"), tagButton("B")}, false},
                       {QUuid::createUuid(), "Two", {tagButton("C")}, false}};
        a = window.rows[0].buttons[0].id;
        b = window.rows[0].buttons[1].id;
        c = window.rows[1].buttons[0].id;
        window.modifiedAt = kOld;
    }
    // Dereferences the lookup without a check, so the id must belong to a button in the window;
    // ids made up by a test must not be passed here.
    const CustomTagButton& at(const QUuid& id) const { return *window.button(id); }
    // Once a change has stamped the window this stays true, so a test that checks a second step
    // first sets modifiedAt back to kOld.
    bool stamped() const { return window.modifiedAt != kOld; }

    CustomTagWindow window;
    QUuid a, b, c;
};

using Ids = std::vector<QUuid>;

} // namespace

TEST_F(ThreeButtons, LinkToItselfChangesNothingNotEvenTheDate) {
    window.addLink(a, a, LinkType::activate);
    window.toggleLink(a, a, LinkType::exclusive);
    EXPECT_TRUE(at(a).activatesButtons.empty());
    EXPECT_TRUE(at(a).exclusiveWith.empty());
    EXPECT_FALSE(stamped());
}

// Each addLink clears what stood between the two buttons in both directions before it writes. The
// deactivate from a to b gives way to b's activate, which gives way to a's activate, so only that
// last one is left.
TEST_F(ThreeButtons, AddLinkLeavesExactlyOneRelationBetweenThePair) {
    window.addLink(a, b, LinkType::deactivate);
    window.addLink(b, a, LinkType::activate);
    window.addLink(a, b, LinkType::activate);
    EXPECT_EQ(at(a).activatesButtons, Ids{b});
    EXPECT_TRUE(at(a).deactivatesButtons.empty());
    EXPECT_TRUE(at(b).activatesButtons.empty()) << "the reverse link goes too";
    EXPECT_TRUE(stamped());

    // An exclusive link is stored on both buttons, so toggling it from c's side must clear a's
    // entry as well.
    window.addLink(a, c, LinkType::exclusive);
    EXPECT_EQ(at(a).exclusiveWith, Ids{c});
    EXPECT_EQ(at(c).exclusiveWith, Ids{a});
    window.toggleLink(c, a, LinkType::exclusive);
    EXPECT_TRUE(at(a).exclusiveWith.empty());
    EXPECT_TRUE(at(c).exclusiveWith.empty());
}

TEST_F(ThreeButtons, ToggleRemovesEveryOccurrenceAndAnUnknownSourceStillLinksTheTarget) {
    // mutateButton can write a list that addLink would not leave behind: b stands in it twice, and
    // one toggle must take out both, so [b, c, b] becomes [c].
    window.mutateButton(a, [&](CustomTagButton& each) { each.activatesButtons = {b, c, b}; });
    window.toggleLink(a, b, LinkType::activate);
    EXPECT_EQ(at(a).activatesButtons, Ids{c});

    const QUuid ghost = QUuid::createUuid();
    window.mutateButton(b, [&](CustomTagButton& each) { each.deactivatesButtons = {ghost}; });
    window.modifiedAt = kOld;
    // No button has the ghost id, yet the target's half is still handled: b loses its deactivate
    // link to the ghost and gets the exclusive one, and the window is stamped.
    window.toggleLink(ghost, b, LinkType::exclusive);
    EXPECT_TRUE(at(b).deactivatesButtons.empty());
    EXPECT_EQ(at(b).exclusiveWith, Ids{ghost});
    EXPECT_TRUE(stamped());
}

// Removing a's links clears its own lists and the mirrored exclusive entry on b. The activate link
// on c belongs to c and stays, and so does a's requiresButtons, which does not count as a link
// here.
TEST_F(ThreeButtons, RemoveAllLinksKeepsOtherButtonsLinksToIt) {
    window.addLink(a, b, LinkType::exclusive);
    window.addLink(a, c, LinkType::deactivate);
    window.addLink(c, a, LinkType::activate); // replaces a's deactivate link to c
    window.mutateButton(a, [](CustomTagButton& each) { each.requiresButtons = {QUuid::createUuid()}; });
    window.removeAllLinks(a);
    EXPECT_TRUE(at(a).exclusiveWith.empty());
    EXPECT_TRUE(at(a).deactivatesButtons.empty());
    EXPECT_EQ(at(a).requiresButtons.size(), 1u);
    EXPECT_TRUE(at(b).exclusiveWith.empty());
    EXPECT_EQ(at(c).activatesButtons, Ids{a});

    window.modifiedAt = kOld;
    window.removeAllLinks(QUuid::createUuid());
    EXPECT_TRUE(stamped()) << "stamped also for an unknown id";
}

TEST_F(ThreeButtons, PositionsSnapToTheGridHalvesAwayFromZero) {
    struct Case {
        bool snap;
        double grid;
        QPointF to;
        QPointF stored;
    };
    const Case cases[] = {
        {true, 10, {14, 25}, {10, 30}},    {true, 10, {14.9, 15}, {10, 20}},
        {true, 10, {-25, 4.99}, {-30, 0}}, {false, 10, {14.9, 15}, {14.9, 15}},
        {true, 0, {14.9, 15}, {14.9, 15}}, {true, -5, {3, 7}, {3, 7}},
        {true, NAN, {3, 7}, {3, 7}},
    };
    for (const Case& each : cases) {
        window.dragDropConfig.snapToGrid = each.snap;
        window.dragDropConfig.gridSize = each.grid;
        window.updateButtonPosition(b, each.to);
        EXPECT_EQ(at(b).position, each.stored) << each.to.x() << "," << each.to.y() << " grid " << each.grid;
    }
    window.updateButtonSize(b, {13, 7});
    EXPECT_EQ(at(b).size, QSizeF(13, 7)) << "sizes are never snapped";

    // An unknown id changes nothing and leaves the date alone here, unlike removeAllLinks, which
    // stamps even then.
    window.modifiedAt = kOld;
    window.updateButtonPosition(QUuid::createUuid(), {1, 1});
    window.updateButtonSize(QUuid::createUuid(), {1, 1});
    EXPECT_FALSE(stamped());
}

// A and C share a hotkey once the case is dropped, and C comes later in window order, so the three
// buttons give two entries. QString() fills the optional instead of clearing it, so B gets an
// entry under the empty key.
TEST_F(ThreeButtons, HotkeyMapIsLowerCasedAndTheLastButtonWins) {
    window.rows[0].buttons[0].keyboardShortcut = "Shift+K";
    window.rows[1].buttons[0].keyboardShortcut = "shift+k";
    window.rows[0].buttons[1].keyboardShortcut = QString();
    window.updateKeyboardShortcuts();
    EXPECT_EQ(window.globalKeyboardShortcuts.size(), 2u);
    EXPECT_EQ(window.globalKeyboardShortcuts.at("shift+k"), c);
    EXPECT_EQ(window.globalKeyboardShortcuts.at(""), b);
    EXPECT_TRUE(stamped());
}

TEST_F(ThreeButtons, UpdateButtonReplacesTheFirstWithTheIdAndRebuildsTheMap) {
    // A copy, so the window's own button stays unchanged until updateButton finds it by id and
    // replaces it. The hotkey \"X\" then appears in the map as \"x\" without a separate rebuild.
    CustomTagButton edited = at(c);
    edited.label = "Changed";
    edited.keyboardShortcut = "X";
    window.updateButton(edited);
    EXPECT_EQ(at(c).label, "Changed");
    EXPECT_EQ(window.globalKeyboardShortcuts.at("x"), c);

    window.modifiedAt = kOld;
    const auto mapBefore = window.globalKeyboardShortcuts;
    // A button whose id is not in the window is not added: its hotkey \"y\" stays out of the map
    // and the date does not move.
    CustomTagButton stranger = tagButton("Stranger", "y");
    window.updateButton(stranger);
    EXPECT_EQ(window.globalKeyboardShortcuts, mapBefore);
    EXPECT_FALSE(stamped());
}
