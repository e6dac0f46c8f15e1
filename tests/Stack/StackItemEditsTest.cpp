#include "StackManagerFixture.h"

#include <limits>

namespace {
const CodableColor kBlue{0, 0, 1, 1};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
} // namespace

TEST_F(StackManagerTest, AddClipMakesTheRowAndTheClipInOneStep) {
    const QUuid tag = QUuid::createUuid();
    const QUuid category = QUuid::createUuid();
    AssignedTagLabel label{QUuid::createUuid(), QUuid::createUuid(), "Left", oldDate()};
    std::optional<StackItem> added;
    step([&] {
        added = manager->addClipFromTag(tag, video(), 2, 7, "Pass", category, kBlue, {label}, "Note");
    });
    ASSERT_TRUE(added);
    ASSERT_EQ(rowNames(), QStringList({"Pass"}));
    EXPECT_EQ(row(0).sourceCategoryId, category);
    EXPECT_EQ(row(0).frozenTextColor, kBlue);
    EXPECT_EQ(row(0).items, std::vector<StackItem>{*added});
    const StackClip* clip = added->content.asClip();
    EXPECT_EQ(*clip, (StackClip{tag, video(), 2, 7, 2, 7}));
    EXPECT_TRUE(added->labelsDetached);
    EXPECT_EQ(added->appliedLabels, std::vector<AssignedTagLabel>{label});
    EXPECT_EQ(added->note, "Note");
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_EQ(undo->undoActionName(), "Add Clip");

    // Into an existing row of that name, whose category and colour stay.
    manager->addClipFromTag(tag, video(), 9, 11, "Pass", QUuid::createUuid(), std::nullopt, {}, std::nullopt);
    EXPECT_EQ(row(0).items.size(), 2u);
    EXPECT_EQ(row(0).sourceCategoryId, category);
    EXPECT_EQ(row(0).frozenTextColor, kBlue);
}

TEST_F(StackManagerTest, RedoOfAddClipBringsBackTheSameItem) {
    resetWithRows({"Pass"}, 1);
    std::optional<StackItem> added;
    step([&] {
        added = manager->addClipFromTag(QUuid::createUuid(), video(), 1, 2, "Pass", QUuid(), std::nullopt, {},
                                        {});
    });
    undo->undo();
    EXPECT_EQ(row(0).items.size(), 1u);
    EXPECT_FALSE(manager->item(added->id));
    EXPECT_EQ(undo->redoActionName(), "Add Clip");
    undo->redo();
    ASSERT_EQ(row(0).items.size(), 2u);
    EXPECT_EQ(row(0).items[1], *added);
    undo->undo();
    undo->redo();
    EXPECT_EQ(row(0).items.size(), 2u);
    EXPECT_EQ(row(0).items[1].id, added->id);
}

TEST_F(StackManagerTest, ValuesThatCannotBeStoredAreRefused) {
    resetWithRows({"A"}, 1);
    const QUuid rowId = row(0).id;
    const QUrl web("https://example.com/v.mp4");
    EXPECT_FALSE(manager->addClipFromTag(QUuid(), video(), kNaN, 2, "A", QUuid(), {}, {}, {}));
    EXPECT_FALSE(manager->addClipFromTag(QUuid(), video(), 0, kInfinity, "A", QUuid(), {}, {}, {}));
    EXPECT_FALSE(manager->addClipFromTag(QUuid(), web, 0, 2, "A", QUuid(), {}, {}, {}));
    manager->insertItem(stopFrame(kNaN), rowId, 0);
    manager->insertItem(clip(0, 1, QUuid(), web), rowId, 0);
    manager->appendStandaloneStopFrame(stopFrame(kInfinity), "Stop Frames");
    const QUuid id = row(0).items[0].id;
    manager->updateItemContent(id, StackItemContent::stopFrame({video(), kNaN, 2, {}}));
    manager->updateTrim(id, kNaN, std::nullopt);
    manager->updateTrim(id, std::nullopt, kInfinity);
    EXPECT_FALSE(manager->splitClip(id, kNaN));
    EXPECT_EQ(rowNames(), QStringList({"A"}));
    EXPECT_EQ(row(0).items.size(), 1u);
    EXPECT_EQ(*row(0).items[0].content.asClip(),
              (StackClip{row(0).items[0].content.asClip()->sourceTagId, video(), 0, 5, 0, 5}));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, StandaloneStopFramesGoToTheirNamedRow) {
    resetWithRows({"A"});
    const StackItem frame = stopFrame();
    manager->appendStandaloneStopFrame(frame, "Stop Frames");
    ASSERT_EQ(rowNames(), QStringList({"A", "Stop Frames"}));
    EXPECT_FALSE(row(1).sourceCategoryId);
    EXPECT_FALSE(row(1).frozenTextColor);
    EXPECT_EQ(row(1).items, std::vector<StackItem>{frame});
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, InsertItemRefusesIdsAlreadyInTheStackAndAppendsPastTheEnd) {
    resetWithRows({"A", "B"}, 2);
    manager->insertItem(row(0).items[0], row(1).id, 0);
    EXPECT_EQ(row(1).items.size(), 2u);
    EXPECT_TRUE(events.isEmpty());
    manager->insertItem(clip(50, 51), QUuid::createUuid(), 0);
    EXPECT_TRUE(events.isEmpty());
    const StackItem added = clip(50, 51);
    manager->insertItem(added, row(1).id, 40);
    EXPECT_EQ(row(1).items.back(), added);
    EXPECT_EQ(events, QStringList({"data", "stack"}));
}

TEST_F(StackManagerTest, DeleteItemUndoesToTheSameRowIdAndIndex) {
    resetWithRows({"A", "B"}, 3);
    const StackItem removed = row(1).items[1];
    step([&] { manager->removeItem(removed.id); });
    EXPECT_EQ(row(1).items.size(), 2u);
    EXPECT_EQ(undo->undoActionName(), "Delete Item");

    // Row A goes meanwhile: row B now stands at index 0, and the undo still finds it by id.
    manager->undoManager.reset();
    manager->removeRow(row(0).id);
    manager->undoManager = undo;
    undo->undo();
    ASSERT_EQ(rowNames(), QStringList({"B"}));
    ASSERT_EQ(row(0).items.size(), 3u);
    EXPECT_EQ(row(0).items[1], removed);
    undo->redo();
    EXPECT_EQ(row(0).items.size(), 2u);
    EXPECT_FALSE(manager->item(removed.id));
}

TEST_F(StackManagerTest, DeleteItemUndoFallsBackToTheRowAtTheOldIndex) {
    resetWithRows({"A", "B"}, 2);
    const StackItem removed = row(0).items[0];
    step([&] { manager->removeItem(removed.id); });
    manager->undoManager.reset();
    manager->removeRow(row(0).id);
    manager->undoManager = undo;
    undo->undo();
    EXPECT_EQ(rowNames(), QStringList({"B"}));
    EXPECT_EQ(row(0).items[0], removed);

    // The only item of a row leaves the row in place, empty.
    resetWithRows({"C"}, 1);
    manager->removeItem(row(0).items[0].id);
    EXPECT_EQ(rowNames(), QStringList({"C"}));
    EXPECT_TRUE(row(0).items.empty());
}

TEST_F(StackManagerTest, MoveItemCountsTheTargetWithoutTheItem) {
    const struct {
        qint64 index;
        std::vector<int> order;
    } cases[] = {{2, {1, 2, 0}}, {3, {1, 2, 0}}, {0, {0, 1, 2}}, {1, {1, 0, 2}}};
    for (const auto& test : cases) {
        resetWithRows({"A"}, 3);
        const std::vector<QUuid> before = itemIds(0);
        step([&] { manager->moveItem(before[0], row(0).id, test.index); });
        std::vector<QUuid> expected;
        for (const int index : test.order) {
            expected.push_back(before[size_t(index)]);
        }
        EXPECT_EQ(itemIds(0), expected) << test.index;
        EXPECT_EQ(events, QStringList({"data", "stack"}));
        EXPECT_EQ(undo->undoActionName(), "Move Item");
        undo->undo();
        EXPECT_EQ(itemIds(0), before);
        EXPECT_FALSE(undo->canUndo()) << "one step, one undo";
        undo->redo();
        EXPECT_EQ(itemIds(0), expected);
        undo->removeAllActions();
    }
}

TEST_F(StackManagerTest, MoveItemAcrossRowsAndToNowhere) {
    resetWithRows({"A", "B"}, 1);
    ageDates();
    const QUuid moved = row(0).items[0].id;
    step([&] { manager->moveItem(moved, row(1).id, 0); });
    EXPECT_TRUE(row(0).items.empty());
    EXPECT_EQ(itemIds(1).front(), moved);
    EXPECT_GT(row(0).modifiedAt, oldDate());
    EXPECT_GT(row(1).modifiedAt, oldDate());
    EXPECT_GT(row(1).items[0].modifiedAt, oldDate());
    EXPECT_EQ(row(1).items[1].modifiedAt, oldDate());
    undo->undo();
    EXPECT_EQ(itemIds(0), std::vector<QUuid>{moved});

    events.clear();
    undo->removeAllActions();
    manager->moveItem(moved, QUuid::createUuid(), 0);
    EXPECT_EQ(itemIds(0), std::vector<QUuid>{moved});
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, MoveItemsInsertsTheBlockAtAnIndexWithoutAnyOfThem) {
    // Rows A and B of four clips each: a0..a3 are 0..3, b0..b3 are 4..7.
    const struct {
        const char* name;
        std::vector<int> moved;
        size_t targetRow;
        qint64 index;
        std::vector<int> rowA;
        std::vector<int> rowB;
    } cases[] = {
        {"two apart, to the end of their row", {0, 2}, 0, 2, {1, 3, 0, 2}, {4, 5, 6, 7}},
        {"two apart, to the front of their row", {1, 3}, 0, 0, {1, 3, 0, 2}, {4, 5, 6, 7}},
        {"between the rest", {0, 3}, 0, 1, {1, 0, 3, 2}, {4, 5, 6, 7}},
        {"from both rows into B", {1, 5}, 1, 1, {0, 2, 3}, {4, 1, 5, 6, 7}},
        {"past the end is the end", {0, 1}, 1, 99, {2, 3}, {4, 5, 6, 7, 0, 1}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        resetWithRows({"A", "B"}, 4);
        std::vector<QUuid> all = itemIds(0);
        const std::vector<QUuid> rowB = itemIds(1);
        all.insert(all.end(), rowB.begin(), rowB.end());
        const auto ids = [&](const std::vector<int>& numbers) {
            std::vector<QUuid> result;
            for (const int number : numbers) {
                result.push_back(all[size_t(number)]);
            }
            return result;
        };
        const std::vector<QUuid> beforeA = itemIds(0);
        step([&] { EXPECT_TRUE(manager->moveItems(ids(test.moved), row(test.targetRow).id, test.index)); });
        EXPECT_EQ(itemIds(0), ids(test.rowA));
        EXPECT_EQ(itemIds(1), ids(test.rowB));
        EXPECT_EQ(events, QStringList({"data", "stack"}));
        EXPECT_EQ(undo->undoActionName(), "Move Item");
        undo->undo();
        EXPECT_EQ(itemIds(0), beforeA);
        EXPECT_EQ(itemIds(1), rowB);
        EXPECT_FALSE(undo->canUndo()) << "one step, one undo";
        undo->redo();
        EXPECT_EQ(itemIds(0), ids(test.rowA));
        EXPECT_EQ(itemIds(1), ids(test.rowB));
        undo->removeAllActions();
    }
}

TEST_F(StackManagerTest, MoveItemsIntoAVanishedRowChangesNothing) {
    resetWithRows({"A"}, 2);
    const std::vector<QUuid> before = itemIds(0);
    EXPECT_FALSE(manager->moveItems(before, QUuid::createUuid(), 0));
    EXPECT_FALSE(manager->moveItems({QUuid::createUuid()}, row(0).id, 0));
    EXPECT_EQ(itemIds(0), before);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, ABatchOfRemovalsAndInsertsSavesOnceAndUndoesEachRemoval) {
    resetWithRows({"A"}, 3);
    const std::vector<QUuid> before = itemIds(0);
    step([&] {
        manager->performBatch([&] {
            manager->removeItem(before[0]);
            manager->removeItem(before[2]);
            manager->insertItem(clip(90, 95), row(0).id, 0);
        });
    });
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_EQ(row(0).items.size(), 2u);
    undo->undo();
    const std::vector<QUuid> restored = itemIds(0);
    EXPECT_EQ(restored.size(), 4u); // both removals undone, the building-block insert is not
    EXPECT_EQ(restored[0], before[0]);
}
