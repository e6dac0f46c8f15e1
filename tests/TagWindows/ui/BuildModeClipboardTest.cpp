// The Edit commands and keys of the canvas: copy, cut, paste and delete with their undo steps, exact
// frames, links and hotkeys; the Delete key's order (links, then the selection, then the edited
// button); and link lines selected, deleted and restored, and edited from the context menu.
#include "BuildModeFixture.h"

#include "TagWindows/LinkGeometry.h"

#include <QMenu>

using namespace BuildModeTest;

using BuildModeClipboard = BuildCanvas;

namespace {

// The point at the middle of a quadratic Bézier curve: at t = 0.5 the weights are 0.25, 0.5 and
// 0.25. The order of the arguments matters, because the curve from A to B and the one from B to A
// pass through different middles.
QPointF curveMiddle(QPointF from, QPointF to) {
    return 0.25 * from + 0.5 * LinkGeometry::controlPoint(from, to) + 0.25 * to;
}

} // namespace

TEST_F(BuildModeClipboard, PasteLandsBesideWhatIsThereAndNamesStayUnique) {
    load({{"Shot", {100, 40}, {80, 30}}});
    click(centre("Shot"));
    // A button is selected here, yet pasting is refused: what counts is the clipboard and not the
    // selection.
    EXPECT_FALSE(view->validateMenuItem(QStringLiteral("pasteTagSelection"))) << "an empty clipboard";
    EXPECT_TRUE(view->validateMenuItem(QStringLiteral("paste"))) << "the standard action always";
    EXPECT_FALSE(view->validateMenuItem(QString()));
    ASSERT_TRUE(view->performEditAction(QStringLiteral("cutTagSelection")));
    settle();
    EXPECT_TRUE(window().allButtons().empty());
    // Cutting is a copy followed by a delete, so its undo step carries the delete's name.
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete Tags"));

    ASSERT_TRUE(view->validateMenuItem(QStringLiteral("pasteTagSelection")));
    view->performEditAction(QStringLiteral("pasteTagSelection"));
    settle();
    ASSERT_EQ(window().allButtons().size(), 1u);
    const CustomTagButton first = window().allButtons()[0];
    // Pasting shifts the button by 20 on both axes, from 100,40 to 120,60. The label needs no
    // number, because the cut removed the original.
    EXPECT_EQ(first.position, QPointF(120, 60));
    EXPECT_EQ(first.size, QSizeF(80, 30));
    EXPECT_EQ(first.label, QStringLiteral("Shot"));
    EXPECT_EQ(view->selectionManager.selectedButtons(), QSet<QUuid>{first.id});
    EXPECT_EQ(view->buttonView(first.id)->selectionState(), TagButtonView::SelectionState::multiSelected);

    // The search starts again from the copied position plus 20, not from the last paste. One step
    // left is the width of 80 plus a gap of 2, and 120 - 82 = 38.
    view->pasteButtons(); // the same spot is taken now: ring 1 starts 82 to the left
    settle();
    ASSERT_EQ(window().allButtons().size(), 2u);
    EXPECT_EQ(window().allButtons()[1].position, QPointF(38, 60));
    EXPECT_EQ(window().allButtons()[1].label, QStringLiteral("Shot (1)"));

    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Paste Tags"));
    // Takes back the second paste alone. A paste can't be redone afterwards.
    undo->undo();
    settle();
    EXPECT_EQ(window().allButtons().size(), 1u);
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(BuildModeClipboard, ButtonsOfOnePasteSeeEachOthersNamesAndPlaces) {
    // Wall blocks the wished places: a copy of Shot at 120,120 would reach down to 152, while Wall
    // starts at 146 and spans that width. The copies therefore have to search, and the second must
    // also avoid the first.
    load({{"Shot", {100, 100}}, {"shot (1)", {182, 100}}, {"Wall", {102, 146}, {400, 40}}});
    click(centre("Shot"));
    click(centre("shot (1)"), Qt::ControlModifier);
    view->copySelectedButtons();
    ASSERT_EQ(view->clipboardButtons().size(), 2u);
    view->selectionManager.clearSelection();
    view->pasteButtons();
    settle();
    const std::vector<CustomTagButton> all = window().allButtons();
    ASSERT_EQ(all.size(), 5u);
    // Names are compared without regard to case and numbered from the part before the number.
    // "Shot" finds (1) taken by "shot (1)" and becomes (2). The copy of "shot (1)" then finds (1)
    // and (2) taken, the latter by its fellow copy, and becomes (3).
    EXPECT_EQ(all[3].label, QStringLiteral("Shot (2)"));
    EXPECT_EQ(all[4].label, QStringLiteral("shot (3)"));
    // Compares all pairs, so the copies are checked against the old buttons and against each
    // other. Rectangles that merely touch do not count as intersecting.
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t j = i + 1; j < all.size(); ++j) {
            EXPECT_FALSE(
                QRectF(all[i].position, all[i].size).intersects(QRectF(all[j].position, all[j].size)))
                << all[i].label.toStdString() << " / " << all[j].label.toStdString();
        }
    }
}

TEST_F(BuildModeClipboard, DeletingAndUndoingKeepsFramesLinksAndHotkeys) {
    load({{"A", {100, 100}, {80, 32}, QStringLiteral("a")},
          {"B", {300, 100}, {90, 40}, QStringLiteral("b")},
          {"C", {100, 300}, {80, 32}, {}, 1}});
    // B receives links of two kinds, one from its own row and one from the other row, so the
    // cleanup after a delete has to search all rows.
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& tagTemplate) {
        tagTemplate->tagWindow.addLink(id("A"), id("B"), LinkType::activate);
        tagTemplate->tagWindow.addLink(id("C"), id("B"), LinkType::deactivate);
    });
    settle();
    click(centre("B"));
    QTest::keyClick(view, Qt::Key_Backspace);
    settle();
    EXPECT_FALSE(window().button(id("B")));
    EXPECT_TRUE(stored("A").activatesButtons.empty()) << "no link points at a deleted button";
    EXPECT_TRUE(stored("C").deactivatesButtons.empty());
    EXPECT_EQ(window().globalKeyboardShortcuts.count(QStringLiteral("b")), 0u);
    EXPECT_FALSE(view->editingPanel()->isVisible());

    // The undo must bring back more than the button: the links that pointed at it are stored in A
    // and C, and the hotkey in the window's shortcut table.
    undo->undo();
    settle();
    ASSERT_TRUE(window().button(id("B")));
    EXPECT_EQ(frame("B"), QRectF(300, 100, 90, 40));
    EXPECT_EQ(stored("A").activatesButtons, std::vector<QUuid>{id("B")});
    EXPECT_EQ(stored("C").deactivatesButtons, std::vector<QUuid>{id("B")});
    EXPECT_EQ(window().globalKeyboardShortcuts.at(QStringLiteral("b")), id("B"));
    EXPECT_FALSE(undo->canRedo());

    // Only the edited button, nothing in the selection: Delete removes that one ("Delete Tag").
    click(centre("A"));
    // A click makes A both the edited button and part of the selection. Clearing the selection
    // leaves the edited button, which Delete falls back to, and the step is named in the singular.
    view->selectionManager.clearSelection();
    EXPECT_TRUE(view->handleDeleteKey());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete Tag"));
    undo->undo();
    settle();
    EXPECT_EQ(frame("A"), QRectF(100, 100, 80, 32));
    EXPECT_FALSE(view->handleDeleteKey()) << "nothing selected any more";
}

TEST_F(BuildModeClipboard, AButtonFoundInNoRowLeavesNoUndoStep) {
    load({{"A", {100, 100}}, {"B", {300, 100}}});
    click(centre("A"));
    // Removes A from the template without letting the canvas rebuild, so the edited view now
    // stands for a button that no row holds.
    state->modifySelectedTemplate([](std::optional<TagWindowTemplate>& tagTemplate) {
        tagTemplate->tagWindow.rows[0].buttons.erase(tagTemplate->tagWindow.rows[0].buttons.begin());
    });
    view->deleteSelectedButton(); // before the canvas has caught up
    // Nothing was deleted, so there is nothing to undo, but the stale selection is still dropped.
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(view->selectedButtonView);
}

TEST_F(BuildModeClipboard, CanvasKeysCopyAndPaste) {
    load({{"A", {100, 100}}});
    click(centre("A"));
    // Copying works with Shift held as well; the paste below uses the plain shortcut.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(view->clipboardButtons().size(), 1u);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(window().allButtons().size(), 2u);
    view->setLayoutFrozen(true);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(window().allButtons().size(), 2u) << "keys do nothing while frozen";
}

TEST_F(BuildModeClipboard, LinkLinesAreSelectedAndDeletedWithUndoAndRedo) {
    load({{"A", {100, 100}}, {"B", {400, 100}}});
    state->modifySelectedTemplate([&](std::optional<TagWindowTemplate>& tagTemplate) {
        tagTemplate->tagWindow.addLink(id("A"), id("B"), LinkType::activate);
        // Written straight into the button, this adds a link in the opposite direction, so two
        // curves run between the same pair.
        tagTemplate->tagWindow.rows[0].buttons[1].deactivatesButtons = {id("A")};
    });
    settle();
    view->toggleLinkVisualization();
    settle();
    EXPECT_TRUE(window().showLinkLines) << "saved with the template";
    ASSERT_EQ(view->canvasView()->linkLines().size(), 2u);
    // A link is identified by source, target and type, so the two lines between A and B stay
    // distinct.
    const LinkIdentifier activate = LinkIdentifier::make(id("A"), id("B"), LinkType::activate);
    const LinkIdentifier deactivate = LinkIdentifier::make(id("B"), id("A"), LinkType::deactivate);

    click(centre("B"));
    // The modifier adds the link to what is selected. Qt reports the Command key on macOS as the
    // Control modifier.
    click(curveMiddle(centre("A"), centre("B")), Qt::ControlModifier);
    EXPECT_EQ(view->selectedLinks, QSet<LinkIdentifier>{activate});
    EXPECT_TRUE(view->selectionManager.hasSelection()) << "Command keeps the button selection";

    // With links and a button both selected, the first Delete stops after the links. B would go
    // with the next one.
    EXPECT_TRUE(view->handleDeleteKey());
    EXPECT_TRUE(stored("A").activatesButtons.empty());
    EXPECT_TRUE(window().button(id("B"))) << "the first Delete takes only the links";
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Delete Link"));
    settle();
    undo->undo();
    EXPECT_EQ(stored("A").activatesButtons, std::vector<QUuid>{id("B")});
    // The undo restores the one deleted link. B's own link to A was never part of the step.
    EXPECT_EQ(stored("B").deactivatesButtons, std::vector<QUuid>{id("A")}) << "the undo takes no other link";
    EXPECT_EQ(undo->redoActionName(), QStringLiteral("Delete Link"));
    // Deleting a link can be redone, unlike deleting or pasting buttons.
    undo->redo();
    EXPECT_TRUE(stored("A").activatesButtons.empty());
    undo->undo();
    settle();

    // Without a modifier the click replaces the selection, so B is dropped and only the link under
    // the pointer stays selected.
    click(curveMiddle(centre("B"), centre("A")));
    EXPECT_EQ(view->selectedLinks, QSet<LinkIdentifier>{deactivate});
    EXPECT_FALSE(view->selectionManager.hasSelection());

    view->toggleLinkVisualization();
    settle();
    EXPECT_TRUE(view->canvasView()->linkLines().empty());
    // Hidden lines can't be hit either, so a click on the empty canvas does not pick an unseen
    // link.
    EXPECT_FALSE(view->hitTestLinkLine(curveMiddle(centre("A"), centre("B"))));
}

TEST_F(BuildModeClipboard, TheContextMenuTogglesLinks) {
    load({{"A", {100, 100}}, {"B", {400, 100}}});
    mouse(QEvent::MouseButtonPress, centre("A"), {}, Qt::RightButton);
    // The press opens the menu without blocking, so the test can reach it as the active popup and
    // trigger its entries itself.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), QStringLiteral("Button Links"));
    EXPECT_EQ(view->rightClickedButtonId(), id("A"));
    QMenu* exclusive = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Exclusive")) {
            exclusive = action->menu();
        }
    }
    ASSERT_NE(exclusive, nullptr);
    // One entry for two buttons: the menu lists B but not A, the button it was opened on.
    ASSERT_EQ(exclusive->actions().size(), 1);
    EXPECT_FALSE(exclusive->actions()[0]->isChecked());
    exclusive->actions()[0]->trigger();
    menu->close();
    settle();
    // An exclusive link is stored at both ends, while activate and deactivate links sit in their
    // source alone. Removing it must clear both sides too.
    EXPECT_EQ(stored("A").exclusiveWith, std::vector<QUuid>{id("B")});
    EXPECT_EQ(stored("B").exclusiveWith, std::vector<QUuid>{id("A")});
    EXPECT_FALSE(undo->canUndo());

    // Built again from the stored button, because the entries depend on the links it has now. This
    // menu is not shown, and the test deletes it itself.
    QMenu* again = view->buildLinkContextMenu(stored("A"), view);
    bool removed = false;
    for (QAction* action : again->actions()) {
        if (action->text() == QStringLiteral("Remove All Links")) {
            action->trigger();
            removed = true;
        }
    }
    delete again;
    // Fails clearly if no entry has that text, in which case nothing was triggered.
    EXPECT_TRUE(removed);
    EXPECT_TRUE(stored("A").exclusiveWith.empty());
    EXPECT_TRUE(stored("B").exclusiveWith.empty());
}
