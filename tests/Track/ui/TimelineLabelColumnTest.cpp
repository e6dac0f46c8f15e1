/*
 * Checks how the timeline's label column handles clicks, label menus, row drags and inline
 * renames. The tests start from the same five rows, act on the column or on the view's own
 * handlers, and read the result from the view, its selection manager or callbacks they install
 * beforehand. Rows are 24 px high, so a y position divided by 24 gives the row. Selection and row
 * order carry over between the steps of a test, so reordering steps changes what later ones
 * expect.
 */
#include "TimelineViewFixture.h"

#include "Track/TrackRowStore.h"

#include <QLineEdit>
#include <QMenu>

namespace {

class TimelineLabelColumnTest : public TimelineViewFixture {
protected:
    // Six tags make five rows, since both B tags share one. The later B tag is loaded first, so a
    // seek to 12 proves that the earliest time is looked up, not the first tag loaded.
    TimelineLabelColumnTest() {
        // Rows A…E (legacy discovery sorts them by label); row B's earliest tag is at 12 s.
        load({buttonTag("A", 5), buttonTag("B", 30), buttonTag("B", 12), buttonTag("C", 40),
              buttonTag("D", 50), buttonTag("E", 60)});
    }

    void clickLabel(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(view.labelColumn(), Qt::LeftButton, modifiers, QPoint(40, 24 * row + 12));
    }

    QSet<QString> selectedRows() const { return view.selectionManager()->getSelectedRowLabels(); }

    // Calls the drag handlers directly, in the order start, move, end. The drag starts at the
    // centre of a row, but toY is a raw position and may lie on a row boundary or outside the
    // rows.
    void dragLabel(int fromRow, double toY) {
        view.handleFrozenColumnDragStart(QPointF(40, 24 * fromRow + 12));
        view.handleFrozenColumnDragMove(QPointF(40, toY));
        view.handleFrozenColumnDragEnd(QPointF(40, toY));
    }
};

TEST_F(TimelineLabelColumnTest, LabelClicksSelectRows) {
    int labelClicks = 0;
    view.onRowLabelClicked = [&] { ++labelClicks; };
    clickLabel(1);
    EXPECT_EQ(selectedRows(), QSet<QString>{"B"});
    ASSERT_EQ(seeks.size(), 1u);
    EXPECT_DOUBLE_EQ(seeks[0], 12); // the row's earliest tag
    EXPECT_TRUE(view.rows()[1]->isRowSelected());
    clickLabel(1); // the only selected row: deselected, no seek
    EXPECT_TRUE(selectedRows().isEmpty());
    EXPECT_EQ(seeks.size(), 1u);
    // Shift extends from the anchor, which stays.
    clickLabel(1);
    clickLabel(4, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (QSet<QString>{"B", "C", "D", "E"}));
    // The range is measured again from anchor B (row 1), so a click on row 2 shrinks it to rows 1
    // and 2.
    clickLabel(2, Qt::ShiftModifier);
    EXPECT_EQ(selectedRows(), (QSet<QString>{"B", "C"}));
    // Ctrl toggles single rows.
    clickLabel(4, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (QSet<QString>{"B", "C", "E"}));
    clickLabel(2, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (QSet<QString>{"B", "E"}));
    EXPECT_EQ(labelClicks, 7);
}

TEST_F(TimelineLabelColumnTest, LabelMenuNamesItsTargets) {
    clickLabel(0);
    clickLabel(2, Qt::ShiftModifier); // A, B, C selected
    // The caller owns the menu that makeRowLabelMenu returns, so this helper deletes it once the
    // texts are copied.
    auto titles = [](QMenu* menu) {
        QStringList result;
        for (QAction* action : menu->actions()) {
            result << action->text();
        }
        delete menu;
        return result;
    };
    // Row 1 belongs to the selection, so the menu addresses all three selected rows and offers no
    // rename. Row 4 lies outside it and gets a menu for itself alone; row 9 does not exist.
    EXPECT_EQ(titles(view.makeRowLabelMenu(1)), QStringList{"Recolor 3 Rows…"});
    EXPECT_EQ(titles(view.makeRowLabelMenu(4)), (QStringList{"Recolor Row…", "Rename Row…"}));
    EXPECT_EQ(view.makeRowLabelMenu(9), nullptr);
    QStringList recoloured;
    view.onRowRecolorRequested = [&](const QStringList& labels, QWidget*) { recoloured = labels; };
    QMenu* menu = view.makeRowLabelMenu(1);
    menu->actions().front()->trigger();
    // The selection is an unordered set, yet the labels arrive in row order.
    EXPECT_EQ(recoloured, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(selectedRows().size(), 3); // the menu does not change the selection
    delete menu;
}

TEST_F(TimelineLabelColumnTest, DraggingALabelReordersTheRows) {
    std::vector<std::pair<QStringList, QStringList>> changes;
    view.onRowOrderChanged = [&](const QStringList& before, const QStringList& after) {
        changes.emplace_back(before, after);
    };
    const TagWindowTrackRow* rowC = view.rows()[2];
    struct Case {
        double releaseY;
        QStringList order;
    };
    // An insertion index counts the gaps between rows before the dragged row is taken out, so for
    // row 2 both gap 2 (48 / 24) and gap 3 (72 / 24) mean no move. The moving case comes last
    // because every case drags whatever is at row 2, which must still be C.
    const Case cases[] = {
        {48, {"A", "B", "C", "D", "E"}}, // insertion index 2: stays
        {72, {"A", "B", "C", "D", "E"}}, // index 3: stays
        {2, {"C", "A", "B", "D", "E"}},  // index 0
    };
    for (const Case& c : cases) {
        dragLabel(2, c.releaseY);
        EXPECT_EQ(rowLabels(), c.order) << c.releaseY;
        EXPECT_EQ(view.trackDragGhost(), nullptr);
        EXPECT_EQ(view.trackInsertionLine(), nullptr);
    }
    // The two drags that left C in place reported no change.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, (QStringList{"C", "A", "B", "D", "E"}));
    EXPECT_EQ(view.rows()[0], rowC); // the row view moved, not rebuilt
    EXPECT_EQ(view.customRowOrder, std::optional<QStringList>(rowLabels()));
    dragLabel(0, 500); // far below the last row: to the end
    EXPECT_EQ(rowLabels(), (QStringList{"A", "B", "D", "E", "C"}));
    // A press below the last label drags nothing.
    dragLabel(7, 0);
    // The second change is C's move to the end. The last press, at y = 180, is below the 120 px
    // that five rows fill.
    EXPECT_EQ(changes.size(), 2u);
    EXPECT_EQ(MultiRowTrackView::trackInsertionIndex(-50, 5), 0);
    EXPECT_EQ(MultiRowTrackView::trackInsertionIndex(1000, 5), 5);
}

TEST_F(TimelineLabelColumnTest, MouseDragOfALabelAndItsCancel) {
    QWidget* column = view.labelColumn();
    QTest::mousePress(column, Qt::LeftButton, {}, QPoint(40, 12));
    // Built by hand so that the event carries the left button as held; sendEvent delivers it at
    // once, so the ghost can be checked on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 30), column->mapToGlobal(QPointF(40, 30)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(column, &move);
    EXPECT_NE(view.trackDragGhost(), nullptr);
    EXPECT_NE(view.trackInsertionLine(), nullptr);
    QTest::mousePress(column, Qt::RightButton, {}, QPoint(40, 30)); // another button cancels
    EXPECT_EQ(view.trackDragGhost(), nullptr);
    // Without the cancel, this release in row 4 (y 96 to 120) would have moved A.
    QTest::mouseRelease(column, Qt::LeftButton, {}, QPoint(40, 100));
    EXPECT_EQ(rowLabels(), (QStringList{"A", "B", "C", "D", "E"}));
}

TEST_F(TimelineLabelColumnTest, InlineRenameChecksEveryKnownName) {
    TrackRowStore stored;
    stored.ensureRow("Hidden Row", CodableColor{}, CodableColor{}, 1);
    view.trackRowStore = &stored;
    std::vector<std::pair<QString, QString>> renames;
    int editStarts = 0;
    view.onRowRenamed = [&](const QString& from, const QString& to) { renames.emplace_back(from, to); };
    view.onRowEditModeStarted = [&] { ++editStarts; };
    struct Case {
        QString typed;
        std::optional<QString> renamedTo;
    };
    const Case cases[] = {
        {"  Assist  ", QString("Assist")}, // trimmed
        {"   ", std::nullopt},             // blank
        {"c", std::nullopt},               // another row, other case
        {"b", std::nullopt},               // its own name, other case
        {"B", std::nullopt},               // unchanged
        {"hidden row", std::nullopt},      // a stored row the timeline does not show
    };
    for (const Case& c : cases) {
        renames.clear();
        view.beginInlineRename(1);
        QLineEdit* field = view.renameField();
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), "B");
        field->setText(c.typed);
        QTest::keyClick(field, Qt::Key_Return);
        // Runs the event loop until the field is gone, so the next case opens a new one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return view.renameField() == nullptr; }, 1000));
        if (c.renamedTo) {
            ASSERT_EQ(renames.size(), 1u) << c.typed.toStdString();
            EXPECT_EQ(renames[0], std::make_pair(QString("B"), *c.renamedTo));
        } else {
            EXPECT_TRUE(renames.empty()) << c.typed.toStdString();
        }
        EXPECT_EQ(view.labelViews()[1]->text(), "B"); // the owner's refresh brings a new name
    }
    // Refused names count too: every one of the six cases opened an editor.
    EXPECT_EQ(editStarts, 6);
    // Escape keeps the name and reports nothing.
    view.beginInlineRename(1);
    view.renameField()->setText("Other");
    QTest::keyClick(view.renameField(), Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.renameField() == nullptr; }, 1000));
    EXPECT_TRUE(renames.empty());
    // The store is local to this test and is destroyed before the fixture's view, which must not
    // keep pointing to it.
    view.trackRowStore = nullptr;
}

TEST_F(TimelineLabelColumnTest, RenameStartsWithTheRowDeselected) {
    clickLabel(1);
    ASSERT_TRUE(view.selectionManager()->isRowSelected("B"));
    view.beginInlineRename(1);
    // Both the selection manager and the row's own flag have to be cleared.
    EXPECT_FALSE(view.selectionManager()->hasSelection());
    EXPECT_FALSE(view.rows()[1]->isRowSelected());
    view.beginInlineRename(99); // out of range: nothing
}

} // namespace
