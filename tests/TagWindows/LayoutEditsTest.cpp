// The layout edits that build mode makes and undoes: deleting buttons leaves no dangling link and a
// current hotkey map, and undoing it brings both back; copies keep exclusive links two-sided.
#include "TagWindows/LayoutEdits.h"

#include <gtest/gtest.h>

namespace {

using LayoutIds = std::vector<QUuid>;

// Two rows, A and B above C and D, with C at one end of every link: A activates and requires it, D
// deactivates it, and B is exclusive with it. Deleting C therefore touches each kind of link list
// at once.
struct LayoutScene {
    CustomTagWindow window = CustomTagWindow::make("W", "");
    QUuid a, b, c, d;

    LayoutScene() {
        const auto make = [](const char* label, const char* shortcut) {
            return CustomTagButton::make(label, QString::fromLatin1(shortcut), 1, 1, Qt::blue, true,
                                         CustomTagButtonKind::tag, LabelAssignmentMode::latestEngaged,
                                         TagBehavior::singlePress);
        };
        CustomTagButton ba = make("A", "a"), bb = make("B", "b"), bc = make("C", "c"), bd = make("D", "d");
        a = ba.id;
        b = bb.id;
        c = bc.id;
        d = bd.id;
        window.rows = {{QUuid::createUuid(), "One", {ba, bb}, false},
                       {QUuid::createUuid(), "Two", {bc, bd}, false}};
        window.addLink(a, c, LinkType::activate);
        window.addLink(d, c, LinkType::deactivate);
        window.addLink(c, b, LinkType::exclusive);
        // The requirement is written straight into the button, unlike the three links above, which
        // go through addLink.
        window.mutateButton(a, [&](CustomTagButton& button) { button.requiresButtons = {c}; });
        // The rows were assigned directly, so the window's hotkey map is built here; later checks
        // look keys up in it.
        window.updateKeyboardShortcuts();
    }
    // The id must belong to a button still in the window, because the lookup is dereferenced
    // unchecked. Tests for a deleted button ask window.button instead.
    const CustomTagButton& at(const QUuid& id) const { return *window.button(id); }
};

} // namespace

TEST(LayoutEdits, DeletingRemovesLinksToTheButtonAndUndoingRestoresThem) {
    LayoutScene w;
    // The deletion record pairs each removed button with the index of its row, here 1 for row Two.
    // It also has to carry enough to rebuild links held by other buttons, since those are stripped
    // from A, B and D.
    const LayoutEdits::Deletion deletion = LayoutEdits::deleteButtons(w.window, {w.c});
    ASSERT_EQ(deletion.buttons.size(), 1u);
    EXPECT_EQ(deletion.buttons[0].second, 1);
    EXPECT_FALSE(w.window.button(w.c));
    EXPECT_TRUE(w.at(w.a).activatesButtons.empty());
    EXPECT_TRUE(w.at(w.a).requiresButtons.empty());
    EXPECT_TRUE(w.at(w.d).deactivatesButtons.empty());
    EXPECT_TRUE(w.at(w.b).exclusiveWith.empty());
    EXPECT_EQ(w.window.globalKeyboardShortcuts.count(QStringLiteral("c")), 0u) << "the hotkey map is rebuilt";

    LayoutEdits::restoreDeletion(w.window, deletion);
    // C stood before D, and only the row index is used to put it back, so the row now reads D, C.
    EXPECT_EQ(w.window.rows[1].buttons.back().id, w.c) << "back at the end of its row";
    EXPECT_EQ(w.at(w.a).activatesButtons, LayoutIds{w.c});
    EXPECT_EQ(w.at(w.a).requiresButtons, LayoutIds{w.c});
    EXPECT_EQ(w.at(w.d).deactivatesButtons, LayoutIds{w.c});
    EXPECT_EQ(w.at(w.b).exclusiveWith, LayoutIds{w.c});
    EXPECT_EQ(w.at(w.c).exclusiveWith, LayoutIds{w.b});
    EXPECT_EQ(w.window.globalKeyboardShortcuts.at(QStringLiteral("c")), w.c);
}

TEST(LayoutEdits, RestoringIntoLostRowsAppendsNumberedRows) {
    LayoutScene w;
    // The ids are passed in reverse on purpose: the record follows the window's order, not the
    // caller's.
    const LayoutEdits::Deletion deletion = LayoutEdits::deleteButtons(w.window, {w.d, w.a});
    ASSERT_EQ(deletion.buttons.size(), 2u);
    EXPECT_EQ(deletion.buttons[0].first.id, w.a) << "in window order";
    // Dropping row Two leaves D's recorded index 1 without a row. Restoring must append one, named
    // by index plus one, while A returns to the row that still exists.
    w.window.rows.resize(1);
    LayoutEdits::restoreDeletion(w.window, deletion);
    ASSERT_EQ(w.window.rows.size(), 2u);
    EXPECT_EQ(w.window.rows[1].name, QStringLiteral("Row 2"));
    EXPECT_EQ(w.window.rows[1].buttons.front().id, w.d);
    EXPECT_TRUE(w.window.button(w.a));

    // An id the window doesn't hold gives an empty record, so a caller can tell that there is
    // nothing to undo.
    EXPECT_TRUE(LayoutEdits::deleteButtons(w.window, {QUuid::createUuid()}).isEmpty());
}

TEST(LayoutEdits, NewButtonsGoToTheFirstRowOrANewOne) {
    LayoutScene w;
    // A paste takes the looks of its source but a new id, and neither hotkey nor links. A dragged
    // copy, tested below, does carry links over.
    const CustomTagButton pasted = LayoutEdits::pastedButton(w.at(w.a), QStringLiteral("A (1)"));
    EXPECT_NE(pasted.id, w.a);
    EXPECT_FALSE(pasted.keyboardShortcut);
    EXPECT_TRUE(pasted.activatesButtons.empty());
    EXPECT_EQ(pasted.color, w.at(w.a).color);
    LayoutEdits::appendButtons(w.window, {pasted});
    EXPECT_EQ(w.window.rows[0].buttons.back().id, pasted.id);

    CustomTagWindow empty = CustomTagWindow::make("E", "");
    LayoutEdits::appendButtons(empty, {pasted});
    ASSERT_EQ(empty.rows.size(), 1u);
    EXPECT_EQ(empty.rows[0].name, QStringLiteral("New Row"));

    // Removing buttons leaves the row structure alone, so a later append finds this row and needs
    // no new one.
    LayoutEdits::removeButtons(empty, {pasted.id});
    EXPECT_EQ(empty.rows.size(), 1u) << "the row stays, empty";
    EXPECT_TRUE(empty.rows[0].buttons.empty());
}

TEST(LayoutEdits, ACopysExclusiveLinksAreMirroredAndUndoingTheCopyRemovesThem) {
    LayoutScene w;
    CustomTagButton original = w.at(w.c);
    original.exclusiveWith.push_back(QUuid::createUuid()); // a partner that no longer exists
    const CustomTagButton copy = LayoutEdits::draggedCopy(original, QStringLiteral("C (1)"), {300, 40});
    EXPECT_EQ(copy.activatesButtons, original.activatesButtons);
    EXPECT_EQ(copy.position, QPointF(300, 40));
    // The copy has to be in the window before its links are mirrored, because mirrorExclusiveLinks
    // gets only ids and looks the buttons up there. It then works both ways: B gains the copy as a
    // partner, and the copy loses the partner that doesn't exist.
    LayoutEdits::appendButtons(w.window, {copy});
    LayoutEdits::mirrorExclusiveLinks(w.window, {copy.id});
    EXPECT_EQ(w.at(copy.id).exclusiveWith, LayoutIds{w.b});
    EXPECT_EQ(w.at(w.b).exclusiveWith, (LayoutIds{w.c, copy.id}));

    // Removing the copy must also clean B's list, or B would keep a one-sided link to a missing
    // button. The link between B and C has to survive this.
    LayoutEdits::removeButtons(w.window, {copy.id});
    EXPECT_EQ(w.at(w.b).exclusiveWith, LayoutIds{w.c});
}

TEST(LayoutEdits, AShortcutIsTakenFromEveryOtherButtonIgnoringCase) {
    LayoutScene w;
    // Now A holds "a" and D holds "A", which count as the same key, so both must give it up.
    w.window.mutateButton(w.d,
                          [](CustomTagButton& button) { button.keyboardShortcut = QStringLiteral("A"); });
    const std::vector<CustomTagButton> before =
        LayoutEdits::takeShortcutFromOthers(w.window, w.b, QStringLiteral("a"));
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[0].id, w.a);
    EXPECT_FALSE(w.at(w.a).keyboardShortcut);
    EXPECT_FALSE(w.at(w.d).keyboardShortcut);
    // Only the other buttons are changed: B keeps "b", and assigning the new key to it is left to
    // the caller.
    EXPECT_EQ(w.at(w.b).keyboardShortcut, QStringLiteral("b"));
}
