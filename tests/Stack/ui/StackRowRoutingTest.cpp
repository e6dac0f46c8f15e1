#include "StackControllerFixture.h"

#include "Stack/ui/FlippedFrozenColumn.h"
#include "Stack/ui/StackRowLabelField.h"

#include <QMenu>
#include <QTest>
#include <QTimer>

#include <set>

namespace {

// Clicks on the row labels and the row menu, sent to the frozen column as the user's pointer
// would reach it, and a trim released on a clip's edge.
class StackRowRoutingTest : public StackControllerFixture {
protected:
    void SetUp() override { load(fixtureStack({{5, 5}, {4}, {3, 3}, {}})); }

    QUuid rowId(size_t index) const { return stack().rows[index].id; }
    QPoint labelPoint(size_t index) const { return container->labelView(rowId(index))->geometry().center(); }
    void clickLabel(size_t index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(container->frozenLabelColumn(), Qt::LeftButton, modifiers, labelPoint(index));
    }
    std::set<size_t> selectedRows() const {
        std::set<size_t> rows;
        for (size_t index = 0; index < stack().rows.size(); ++index) {
            if (controller->selectedRowIds.contains(rowId(index)))
                rows.insert(index);
        }
        return rows;
    }
    std::set<size_t> highlightedRows() const {
        std::set<size_t> rows;
        for (size_t index = 0; index < stack().rows.size(); ++index) {
            if (container->highlightedLabelIds().contains(rowId(index)))
                rows.insert(index);
        }
        return rows;
    }
};

TEST_F(StackRowRoutingTest, LabelClicksSelectRowsByModifier) {
    struct Click {
        size_t row;
        Qt::KeyboardModifiers modifiers;
    };
    struct Case {
        const char* name;
        std::vector<Click> clicks;
        std::set<size_t> expected;
    };
    const Case cases[] = {
        {"plain click", {{0, Qt::NoModifier}}, {0}},
        {"plain click on the only selected row clears it", {{0, Qt::NoModifier}, {0, Qt::NoModifier}}, {}},
        {"plain click moves the selection", {{0, Qt::NoModifier}, {2, Qt::NoModifier}}, {2}},
        {"control adds", {{0, Qt::NoModifier}, {2, Qt::ControlModifier}}, {0, 2}},
        {"control removes", {{0, Qt::NoModifier}, {2, Qt::ControlModifier}, {0, Qt::ControlModifier}}, {2}},
        {"shift extends from the anchor", {{0, Qt::NoModifier}, {2, Qt::ShiftModifier}}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller->clearSelection();
        for (const Click& click : c.clicks)
            clickLabel(click.row, click.modifiers);
        EXPECT_EQ(selectedRows(), c.expected);
        EXPECT_EQ(highlightedRows(), c.expected) << "the labels show the row selection";
    }
    // A selected row brings its clips into the selection.
    controller->clearSelection();
    clickLabel(0);
    EXPECT_TRUE(controller->selectedItemIds.contains(item(0, 0).id));
    EXPECT_TRUE(controller->selectedItemIds.contains(item(0, 1).id));
}

TEST_F(StackRowRoutingTest, RightClickSelectsTheRowAndOffersItsMenu) {
    QStringList shown;
    bool titleSlideEnabled = true;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                shown << action->text();
            if (action->text() == QStringLiteral("Add Row Title Slide"))
                titleSlideEnabled = action->isEnabled();
        }
        menu->close();
    });
    QTest::mouseClick(container->frozenLabelColumn(), Qt::RightButton, Qt::NoModifier, labelPoint(3));
    EXPECT_EQ(shown, (QStringList{"Add Row Title Slide", "Rename Row…"}));
    EXPECT_FALSE(titleSlideEnabled) << "an empty row has nothing to show behind a title";
    EXPECT_EQ(selectedRows(), std::set<size_t>{3});

    // On a row with clips the title slide is offered and asks the window for that row.
    std::optional<QUuid> asked;
    controller->onAddRowTitleSlideRequested = [&](const QUuid& row) { asked = row; };
    const std::unique_ptr<QMenu> menu = controller->makeRowMenu(rowId(1));
    QAction* titleSlide = menu->actions().front();
    ASSERT_TRUE(titleSlide->isEnabled());
    titleSlide->trigger();
    EXPECT_EQ(asked, rowId(1));
}

TEST_F(StackRowRoutingTest, AReleasedTrimSelectsItsClipAtTheMovedEdge) {
    std::vector<double> seeks;
    int undoRegistrations = 0;
    controller->onClipSelected = [&](const QUuid&, double, double, double seek) { seeks.push_back(seek); };
    controller->onTrimUndoRegistration = [&](const QUuid&, double, double) { ++undoRegistrations; };
    const QUuid trimmedId = item(0, 0).id;
    StackClipView* box = view(0, 0);
    ASSERT_NE(box, nullptr);
    // Shift on the end edge makes the drag a trim; the box's right edge moves left.
    const QPoint edge(box->width() - 2, box->height() / 2);
    QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, edge);
    for (int dx = 5; dx <= 30; dx += 5) {
        const QPointF at = edge - QPointF(dx, 0);
        QMouseEvent move(QEvent::MouseMove, at, box->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::ShiftModifier);
        QApplication::sendEvent(box, &move);
    }
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, edge - QPoint(30, 0));

    const std::optional<StackItem> trimmed = manager->item(trimmedId);
    ASSERT_TRUE(trimmed);
    const StackClip* clip = trimmed->content.asClip();
    ASSERT_NE(clip, nullptr);
    EXPECT_LT(clip->trimEnd, 15.0) << "the end moved in";
    EXPECT_EQ(undoRegistrations, 1);
    EXPECT_FALSE(controller->isTrimDragging());
    EXPECT_EQ(controller->selectedItemIds, QSet<QUuid>{trimmedId});
    ASSERT_FALSE(seeks.empty());
    EXPECT_DOUBLE_EQ(seeks.back(), clip->trimEnd) << "the player shows the new end";
}

} // namespace
