#include "App/StackControllerPane.h"
#include "Stack/StackManager.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackController.h"
#include "Stack/ui/StackEditBarView.h"
#include "Stack/ui/StackEmptyStateView.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

StackItem paneClip(double start, double end) {
    return StackItem::make(
        StackItemContent::clip({QUuid::createUuid(), QUrl::fromLocalFile(QStringLiteral("/videos/game.mov")),
                                start, end, start, end}));
}

// A stack of rows given by name and items.
Stack paneStack(const std::vector<std::pair<QString, std::vector<StackItem>>>& rows) {
    Stack stack = Stack::make();
    for (const auto& [rowName, items] : rows) {
        StackRow row = StackRow::make(rowName);
        row.items = items;
        stack.rows.push_back(row);
    }
    return stack;
}

class StackPaneTest : public ::testing::Test {
protected:
    StackPaneTest() {
        pane.onSelectionMade = [this] { ++selectionsMade; };
        pane.onSelectionCleared = [this] { ++selectionsCleared; };
    }

    StackContainerView* container = new StackContainerView; // the pane deletes it, never placed
    StackControllerPane pane{container, nullptr};
    int selectionsMade = 0;
    int selectionsCleared = 0;
};

} // namespace

TEST_F(StackPaneTest, WithoutAStackThePaneAnswersEmpty) {
    EXPECT_EQ(pane.containerView(), container);
    EXPECT_EQ(pane.controller(), nullptr);
    EXPECT_TRUE(pane.selectedItemIds().isEmpty());
    EXPECT_EQ(pane.exportItemCount(), 0);
    EXPECT_FALSE(pane.isTrimDragging());
    pane.selectClip(QUuid::createUuid(), std::nullopt);
    pane.navigateClips(true);
    EXPECT_TRUE(pane.selectedItemIds().isEmpty());
}

TEST_F(StackPaneTest, ReplacingTheManagerBuildsAFreshEditorOverTheSameContainer) {
    const StackItem a = paneClip(0, 4);
    auto first = std::make_shared<StackManager>(paneStack({{"Goals", {a}}}));
    pane.stackManagerReplaced(first);
    ASSERT_NE(pane.controller(), nullptr);
    EXPECT_EQ(&pane.controller()->stackManager(), first.get());
    pane.selectClip(a.id, std::nullopt);
    EXPECT_EQ(pane.selectedItemIds(), QSet<QUuid>{a.id});
    EXPECT_EQ(selectionsMade, 1);

    // The window lets go of the old manager; the pane keeps nothing of it.
    std::weak_ptr<StackManager> oldManager = first;
    first.reset();
    const StackItem b = paneClip(2, 3);
    auto second = std::make_shared<StackManager>(paneStack({{"Saves", {b}}, {"Fouls", {}}}));
    pane.stackManagerReplaced(second);
    EXPECT_TRUE(oldManager.expired());
    ASSERT_NE(pane.controller(), nullptr);
    EXPECT_EQ(&pane.controller()->stackManager(), second.get());
    EXPECT_EQ(pane.containerView(), container);
    EXPECT_TRUE(pane.selectedItemIds().isEmpty()) << "the selection is not carried to another stack";

    // The window's callbacks, set once, reach the new editor.
    pane.selectClip(b.id, std::nullopt);
    EXPECT_EQ(selectionsMade, 2);
    pane.clearSelection();
    EXPECT_EQ(selectionsCleared, 1);
}

TEST_F(StackPaneTest, ClosingHidesTheEditBarAndShowsTheEmptyState) {
    int emptyStatesShown = 0;
    pane.onEmptyStateShown = [&] { ++emptyStatesShown; };
    pane.stackManagerReplaced(std::make_shared<StackManager>(paneStack({{"Goals", {paneClip(0, 4)}}})));
    EXPECT_EQ(emptyStatesShown, 1) << "the window chooses the empty state's mode afresh";
    pane.showEmptyState();
    EXPECT_TRUE(pane.isShowingEmptyState());
    EXPECT_TRUE(container->editBar()->isHidden());
    pane.restoreContent();
    EXPECT_FALSE(container->editBar()->isHidden());
}

TEST_F(StackPaneTest, PlaybackNeighboursStopAtTheEndsWhileTheEditorWraps) {
    const StackItem a = paneClip(0, 4);
    const StackItem b = paneClip(5, 6);
    auto manager = std::make_shared<StackManager>(paneStack({{"Goals", {a, b}}}));
    pane.stackManagerReplaced(manager);
    const QUuid row = manager->stack().rows.front().id;
    EXPECT_EQ(pane.adjacentClipId(a.id, true, std::nullopt), b.id);
    EXPECT_EQ(pane.adjacentClipId(b.id, true, std::nullopt), std::nullopt);
    EXPECT_EQ(pane.adjacentClipId(a.id, false, row), std::nullopt);
    EXPECT_EQ(pane.controller()->adjacentClipId(b.id, true, std::nullopt), a.id);
}

TEST_F(StackPaneTest, ExportCountAndStopFrameFollowTheSelection) {
    const StackItem a = paneClip(0, 4);
    const StackItem still = StackItem::make(StackItemContent::stopFrame(
        {QUrl::fromLocalFile(QStringLiteral("/videos/game.mov")), 1, 3, "f.png"}));
    auto manager = std::make_shared<StackManager>(
        paneStack({{"Goals", {a}}, {"Saves", {still, paneClip(8, 9), paneClip(9, 10)}}}));
    pane.stackManagerReplaced(manager);
    EXPECT_EQ(pane.exportItemCount(), 4);
    pane.selectClip(still.id, std::nullopt);
    EXPECT_TRUE(pane.selectedItemIsStopFrame());
    EXPECT_EQ(pane.exportItemCount(), 1);
    pane.navigateClips(false);
    EXPECT_EQ(pane.selectedItemIds(), QSet<QUuid>{a.id});
    EXPECT_FALSE(pane.selectedItemIsStopFrame());
}

TEST_F(StackPaneTest, BlockMovesAndRowSelectionsPassBetweenEditorAndWindow) {
    const StackItem a = paneClip(0, 4);
    const StackItem b = paneClip(4, 8);
    auto manager = std::make_shared<StackManager>(paneStack({{"Goals", {a, b}}, {"Saves", {}}}));
    pane.stackManagerReplaced(manager);
    std::vector<QUuid> movedIds;
    pane.onClipsMoved = [&](const std::vector<QUuid>& itemIds, const QUuid&, qint64) { movedIds = itemIds; };
    ASSERT_TRUE(pane.controller()->onClipsMoved);
    pane.controller()->onClipsMoved({a.id, b.id}, manager->stack().rows[1].id, 0);
    EXPECT_EQ(movedIds, (std::vector<QUuid>{a.id, b.id}));

    const QUuid goals = manager->stack().rows[0].id;
    pane.selectRow(goals);
    EXPECT_EQ(pane.selectedRowIds(), QSet<QUuid>{goals});
    EXPECT_EQ(pane.selectedItemIds(), (QSet<QUuid>{a.id, b.id}));
}
