#include "StackManagerFixture.h"

#include "Platform/Log.h"
#include "Shared/StableTextHash.h"

TEST_F(StackManagerTest, AnEditWithNothingWiredOnlyChangesTheStack) {
    StackManager bare(Stack::make());
    bare.rowForName("Pass");
    bare.renameRow(bare.stack().rows[0].id, "Shot");
    EXPECT_EQ(bare.stack().rows[0].name, "Shot");
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, BatchesHoldBackOneSaveAndOneNotify) {
    resetWithRows({"A", "B", "C"});
    manager->performBatch([&] {
        manager->renameRow(row(0).id, "A2");
        manager->moveRow(0, 3);
        manager->performBatch([&] { manager->removeRow(row(0).id); });
        EXPECT_TRUE(events.isEmpty()) << "the inner close flushes nothing";
    });
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_EQ(lastNotified.rows.size(), 2u);

    events.clear();
    manager->performBatch([] {});
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(StackManagerTest, InteractiveEditsHoldOneLevelAndFlushOnce) {
    resetWithRows({"A"});
    manager->beginInteractiveEdit();
    manager->beginInteractiveEdit();
    EXPECT_TRUE(manager->isInteractiveEditOpen());
    manager->renameRow(row(0).id, "B");
    EXPECT_TRUE(events.isEmpty());
    manager->endInteractiveEdit();
    manager->endInteractiveEdit();
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_FALSE(manager->isInteractiveEditOpen());

    // A batch closing inside the interactive edit flushes nothing: the edit still holds its level.
    events.clear();
    manager->beginInteractiveEdit();
    manager->performBatch([&] { manager->renameRow(row(0).id, "C"); });
    EXPECT_TRUE(events.isEmpty());
    manager->endInteractiveEdit();
    EXPECT_EQ(events, QStringList({"data", "stack"}));
}

TEST_F(StackManagerTest, AnnotationsAndAutoTitlesOnlySave) {
    resetWithRows({"A"}, 1);
    const QUuid id = row(0).items[0].id;
    SerializableAnnotation drawing;
    drawing.kind = SerializableAnnotation::Kind::arrow;
    manager->updateAnnotations(id, {drawing});
    EXPECT_EQ(events, QStringList({"data"}));
    manager->performBatch([&] { manager->updateAnnotations(id, {}); });
    EXPECT_EQ(events, QStringList({"data", "data"}));
    EXPECT_TRUE(manager->item(id)->annotations.empty());
    manager->updateAnnotations(QUuid::createUuid(), {drawing});
    EXPECT_EQ(events.size(), 2);
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, RowForNameFindsTheFirstExactNameOrAppendsSilently) {
    resetWithRows({"Pass", "Shot", "Pass"});
    const CodableColor blue{0, 0, 1, 1};
    EXPECT_EQ(manager->rowForName("Pass").id, row(0).id);
    const QUuid category = QUuid::createUuid();
    const StackRow made = manager->rowForName("pass", category, blue);
    EXPECT_EQ(rowNames(), QStringList({"Pass", "Shot", "Pass", "pass"}));
    EXPECT_EQ(made.sourceCategoryId, category);
    EXPECT_EQ(made.frozenTextColor, blue);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, SaveWritesWithoutAChangeReportAndWaitsForTheBatch) {
    manager->rowForName("New Row");
    manager->save();
    EXPECT_EQ(events, QStringList({"data"}));
    events.clear();
    manager->performBatch([&] {
        manager->save();
        EXPECT_TRUE(events.isEmpty());
    });
    EXPECT_EQ(events, QStringList({"data"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, ReorderRowsCallsBackOnlyWhenTheOrderChanges) {
    resetWithRows({"A", "B"});
    ageDates();
    manager->reorderRows({"A", "B"});
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(manager->stack().modifiedAt, oldDate());
    manager->reorderRows({"B", "A"});
    EXPECT_EQ(rowNames(), QStringList({"B", "A"}));
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_GT(manager->stack().modifiedAt, oldDate());
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, RenameRowUndoesAndRedoesEvenToTheSameName) {
    resetWithRows({"A"});
    const QUuid id = row(0).id;
    step([&] { manager->renameRow(id, "A"); });
    EXPECT_EQ(undo->undoActionName(), "Rename Row");
    step([&] { manager->renameRow(id, "Press"); });
    undo->undo();
    EXPECT_EQ(row(0).name, "A");
    EXPECT_EQ(undo->redoActionName(), "Rename Row");
    undo->redo();
    EXPECT_EQ(row(0).name, "Press");
    EXPECT_EQ(undo->undoActionName(), "Rename Row");
    manager->renameRow(QUuid::createUuid(), "X");
    EXPECT_EQ(rowNames(), QStringList({"Press"}));
}

TEST_F(StackManagerTest, InsertRowRefusesRepeatedIdsAndClampsTheIndex) {
    resetWithRows({"Secret plays", "B"});
    const StackRow existing = row(0);
    events.clear();
    QStringList lines;
    Platform::Log::setSink([&lines](Platform::Log::Level, const QString& line) { lines << line; });
    manager->insertRow(existing, 1);
    Platform::Log::setSink(nullptr);
    EXPECT_EQ(rowNames(), QStringList({"Secret plays", "B"}));
    EXPECT_TRUE(events.isEmpty());
    // The diagnostic names the row by a hash of its name, never by the name.
    EXPECT_TRUE(lines.join("\n").contains("insertRow refused a duplicate id for row #" +
                                          stableTextHashText("Secret plays")));
    EXPECT_FALSE(lines.join("\n").contains("Secret"));

    StackRow withRepeatedItem = StackRow::make("R");
    withRepeatedItem.items = {clip(0, 1)};
    withRepeatedItem.items.push_back(withRepeatedItem.items[0]);
    manager->insertRow(withRepeatedItem, 0);
    EXPECT_EQ(rowNames(), QStringList({"Secret plays", "B"}));

    StackRow fresh = StackRow::make("C");
    fresh.createdAt = oldDate();
    manager->insertRow(fresh, 99);
    EXPECT_EQ(rowNames(), QStringList({"Secret plays", "B", "C"}));
    EXPECT_EQ(row(2).createdAt, oldDate());
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, DeleteRowUndoBringsBackTheSameRowAtItsPlace) {
    resetWithRows({"A", "B", "C"}, 2);
    const StackRow removed = row(1);
    step([&] { manager->removeRow(removed.id); });
    EXPECT_EQ(rowNames(), QStringList({"A", "C"}));
    EXPECT_EQ(undo->undoActionName(), "Delete Row");
    undo->undo();
    EXPECT_EQ(rowNames(), QStringList({"A", "B", "C"}));
    EXPECT_EQ(row(1), removed);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_TRUE(undo->canRedo());
    undo->redo();
    EXPECT_EQ(rowNames(), QStringList({"A", "C"}));
    EXPECT_TRUE(undo->canUndo());
    EXPECT_FALSE(undo->canRedo());
}

TEST_F(StackManagerTest, MoveRowCountsGapsAndUndoesExactly) {
    const struct {
        qint64 from;
        qint64 to;
        QStringList moved;
    } cases[] = {
        {0, 3, {"B", "C", "A"}},
        {2, 0, {"C", "A", "B"}},
        {1, 2, {"A", "B", "C"}}, // the same order, still an edit
        {0, 2, {"B", "A", "C"}},
    };
    for (const auto& test : cases) {
        resetWithRows({"A", "B", "C"});
        step([&] { manager->moveRow(test.from, test.to); });
        EXPECT_EQ(rowNames(), test.moved) << test.from << "->" << test.to;
        EXPECT_EQ(events, QStringList({"data", "stack"}));
        EXPECT_EQ(undo->undoActionName(), "Move Row");
        undo->undo();
        EXPECT_EQ(rowNames(), QStringList({"A", "B", "C"})) << test.from << "->" << test.to;
        undo->redo();
        EXPECT_EQ(rowNames(), test.moved);
        undo->removeAllActions();
    }
    for (const auto& [from, to] : {std::pair<qint64, qint64>{1, 1}, {-1, 0}, {3, 0}, {0, 4}, {0, -1}}) {
        events.clear();
        manager->moveRow(from, to);
        EXPECT_TRUE(events.isEmpty()) << from << "->" << to;
    }
}

TEST_F(StackManagerTest, EachEditLeavesOneUndoStepThatUndoesOnce) {
    resetWithRows({"A", "B"}, 1);
    const QUuid rowId = row(0).id;
    int registrations = 0;
    undo->onChange = [&] { ++registrations; };
    step([&] { manager->renameRow(rowId, "Z"); });
    undo->undo();
    EXPECT_EQ(row(0).name, "A");
    EXPECT_FALSE(undo->canUndo()) << "the inner rename registered nothing of its own";
    undo->redo();
    undo->undo();
    EXPECT_EQ(row(0).name, "A");
    EXPECT_FALSE(undo->canUndo());
    EXPECT_GT(registrations, 0);
}

TEST_F(StackManagerTest, AReplacedManagerTakesItsUndoActionsAlong) {
    resetWithRows({"A"});
    step([&] { manager->renameRow(row(0).id, "B"); });
    EXPECT_TRUE(undo->canUndo());
    resetWithRows({"C"});
    EXPECT_FALSE(undo->canUndo());
}
