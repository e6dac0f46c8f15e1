#include "Stack/ui/StackController.h"

#include "Platform/UndoManager.h"
#include "Stack/StackManager.h"
#include "Stack/ui/FlippedFrozenColumn.h"
#include "Stack/ui/RowRenameHandler.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackRowLabelField.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct RowEditingFixture : ::testing::Test {
    RowEditingFixture() {
        undo->setGroupsByEvent(false);
        Stack stack = Stack::make();
        for (const char* name : {"Attack", "Defence", "Set Pieces"}) {
            stack.rows.push_back(StackRow::make(QString::fromUtf8(name)));
        }
        manager = std::make_shared<StackManager>(stack);
        manager->undoManager = undo;
        manager->onDataChanged = [this] { ++saves; };
        container.resize(600, 400);
        container.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&container));
        controller = std::make_unique<StackController>(&container, manager, nullptr);
        manager->onStackChanged = [this](const Stack&) {
            controller->handleStackModelChanged();
            showRows();
        };
        showRows();
    }

    // The rows and labels as the clip layout shows them.
    void showRows() { container.reloadRows(manager->stack()); }

    QStringList names() const {
        QStringList result;
        for (const StackRow& row : manager->stack().rows) {
            result << row.name;
        }
        return result;
    }
    FlippedFrozenColumn* column() const { return container.frozenLabelColumn(); }
    // One user step: what the controller's edits register lands in one undo group.
    template <typename Fn>
    void step(Fn&& fn) {
        undo->beginUndoGrouping();
        fn();
        undo->endUndoGrouping();
    }

    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    std::shared_ptr<StackManager> manager;
    StackContainerView container;
    std::unique_ptr<StackController> controller;
    int saves = 0;
};

TEST(StackRowNamingTest, ANewRowTakesTheFirstFreeNumber) {
    struct Case {
        std::vector<const char*> existing;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "New Row"},
        {{"New Row 2"}, "New Row"},
        {{"new row", "NEW ROW"}, "New Row"}, // letter case and spaces count
        {{"New Row", "New Row 2"}, "New Row 3"},
        {{"New Row", "New Row 3"}, "New Row 2"},
        {{"New Row", " New Row 2"}, "New Row 2"},
    };
    for (const Case& c : cases) {
        std::vector<StackRow> rows;
        for (const char* name : c.existing) {
            rows.push_back(StackRow::make(QString::fromUtf8(name)));
        }
        EXPECT_EQ(StackController::newRowName(rows), QString::fromUtf8(c.expected)) << c.expected;
    }
}

TEST(StackRowNamingTest, APointerHeightNamesTheGapNearestToIt) {
    struct Case {
        double y;
        qint64 expected;
    };
    const Case cases[] = {{-40, 0}, {0, 0}, {11.9, 0}, {12, 1}, {35.9, 1}, {36, 2}, {71, 3}, {400, 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(StackController::rowGapIndex(c.y, 3), c.expected) << c.y;
    }
}

TEST_F(RowEditingFixture, DraggingALabelMovesTheRowWithOneUndoStep) {
    std::vector<std::pair<qint64, qint64>> reordered;
    controller->onRowReordered = [&](qint64 from, qint64 to) { reordered.emplace_back(from, to); };
    step([&] {
        QTest::mousePress(column(), Qt::LeftButton, {}, QPoint(40, 10));
        QTest::mouseMove(column(), QPoint(40, 30));
        EXPECT_TRUE(container.rowDragGhost());
        ASSERT_TRUE(container.rowInsertionLine());
        EXPECT_EQ(container.rowInsertionLine()->y(), 23); // the gap between "Attack" and "Defence"
        QTest::mouseMove(column(), QPoint(40, 50));
        QTest::mouseRelease(column(), Qt::LeftButton, {}, QPoint(40, 50));
    });
    EXPECT_EQ(names(), QStringList({"Defence", "Attack", "Set Pieces"}));
    EXPECT_EQ(reordered, (std::vector<std::pair<qint64, qint64>>{{0, 2}}));
    EXPECT_FALSE(container.rowDragGhost());
    EXPECT_FALSE(container.rowInsertionLine());
    EXPECT_FALSE(controller->dragReorderRowId);
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Move Row"));
    undo->undo();
    EXPECT_EQ(names(), QStringList({"Attack", "Defence", "Set Pieces"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(RowEditingFixture, ADropOnItsOwnSlotChangesNothing) {
    int reports = 0;
    controller->onRowReordered = [&](qint64, qint64) { ++reports; };
    // "Defence" (row 1) dropped from the middle of "Attack" to the middle of "Set Pieces".
    for (const int dropY : {13, 30, 59}) {
        QTest::mousePress(column(), Qt::LeftButton, {}, QPoint(40, 36));
        QTest::mouseMove(column(), QPoint(40, 45));
        QTest::mouseRelease(column(), Qt::LeftButton, {}, QPoint(40, dropY));
    }
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(names(), QStringList({"Attack", "Defence", "Set Pieces"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(RowEditingFixture, ACancelledDragForgetsItsRow) {
    int reports = 0;
    controller->onRowReordered = [&](qint64, qint64) { ++reports; };
    QTest::mousePress(column(), Qt::LeftButton, {}, QPoint(40, 10));
    QTest::mouseMove(column(), QPoint(40, 60));
    ASSERT_EQ(controller->dragReorderSourceIndex, 0);
    column()->cancelDrag(); // as a right-button press or the window losing focus does
    EXPECT_FALSE(controller->dragReorderRowId);
    EXPECT_FALSE(controller->dragReorderSourceIndex);
    EXPECT_FALSE(container.rowDragGhost());
    // A stray end afterwards moves nothing.
    controller->handleRowDragEnd(QPointF(40, 70));
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(names(), QStringList({"Attack", "Defence", "Set Pieces"}));
}

TEST_F(RowEditingFixture, ADoubleClickRenamesTheRowInPlace) {
    std::vector<std::string> log;
    controller->onRowEditModeStarted = [&] { log.push_back("edit mode"); };
    controller->onRowRenamed = [&](const QUuid& rowId, const QString& from, const QString& to) {
        // The stack already holds the new name when the window hears of it.
        EXPECT_EQ(manager->stack().rows[1].id, rowId);
        EXPECT_EQ(manager->stack().rows[1].name, to);
        log.push_back(QString(from + " -> " + to).toStdString());
    };
    QTest::mouseDClick(column(), Qt::LeftButton, {}, QPoint(40, 30));
    StackRowLabelField* label = container.labelView(manager->stack().rows[1].id);
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->isEditable());
    label->selectAll();
    step([&] {
        QTest::keyClicks(label, QStringLiteral(" Pressing "));
        QTest::keyClick(label, Qt::Key_Return);
    });
    EXPECT_EQ(log, (std::vector<std::string>{"edit mode", "Defence -> Pressing"}));
    EXPECT_EQ(names(), QStringList({"Attack", "Pressing", "Set Pieces"}));
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Rename Row"));
    undo->undo();
    EXPECT_EQ(names(), QStringList({"Attack", "Defence", "Set Pieces"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(RowEditingFixture, ARenameOntoAnotherRowsNameIsRefusedVisibly) {
    int renamed = 0;
    controller->onRowRenamed = [&](const QUuid&, const QString&, const QString&) { ++renamed; };
    QTest::mouseDClick(column(), Qt::LeftButton, {}, QPoint(40, 30));
    StackRowLabelField* label = container.labelView(manager->stack().rows[1].id);
    ASSERT_TRUE(label && label->isEditable());
    label->selectAll();
    QTest::keyClicks(label, QStringLiteral("attack"));
    QTest::keyClick(label, Qt::Key_Return);
    EXPECT_EQ(renamed, 0);
    EXPECT_EQ(label->text(), QStringLiteral("Defence"));
    EXPECT_EQ(label->borderWidth(), 2);
    EXPECT_FALSE(undo->canUndo());
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->borderWidth() == 0; }, 3000));
}

TEST_F(RowEditingFixture, AddingARowSavesReportsAndStartsItsRename) {
    std::vector<std::pair<QUuid, QString>> added;
    controller->onRowAdded = [&](const QUuid& id, const QString& name) { added.emplace_back(id, name); };
    saves = 0;
    controller->addNewRow();
    showRows();
    EXPECT_EQ(names(), QStringList({"Attack", "Defence", "Set Pieces", "New Row"}));
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].first, manager->stack().rows[3].id);
    EXPECT_EQ(added[0].second, QStringLiteral("New Row"));
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(undo->canUndo()) << "the window registers \"Add Row\"";
    StackRowLabelField* label = container.labelView(added[0].first);
    ASSERT_TRUE(label);
    EXPECT_TRUE(QTest::qWaitFor([&] { return label->isEditable(); }, 2000));
    EXPECT_EQ(label->selectedText(), QStringLiteral("New Row"));
    EXPECT_EQ(controller->renameHandler.currentRowId, added[0].first);

    controller->addNewRow();
    EXPECT_EQ(names().last(), QStringLiteral("New Row 2"));
}

} // namespace
