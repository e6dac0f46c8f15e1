/*
 * Drives a ReportTableView with mouse events and context menus and checks its layout, sorting,
 * selection and value type popover. The fixture renders two tables from fixed values and collects
 * what the view's callbacks report. Tests address slots by row and column, counted from 0 over the
 * whole sheet, so the headers of Shots lie in row 0 and column 0 and its values begin at (1, 1).
 */
#include "../ReportTestSupport.h"

#include "Analytics/ui/ReportTableView.h"
#include "Analytics/ui/ValueTypePopover.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

// Value and tags are independent: cell(1) shows a count with no tags behind it, which the tests
// use for headers and cells that have nothing to send.
ReportCell cell(double value, std::vector<QUuid> tags = {}) {
    return {value, std::move(tags), ReportValueType::count};
}

// Rendered tables: Shots at (0, 0) with rows Home, Total, Away and columns Goal, Miss, and a second
// table at (0, 4) so that its origin column is wider too.
class RenderedTables : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(900, 500);
        // Owned by its parent window, so the fixture keeps a plain pointer and does not delete it.
        view = new ReportTableView(&window);
        window.show();
        view->onSelectionTagsChanged = [this](const std::vector<QUuid>& ids) { sentTags.push_back(ids); };
        view->onCellClicked = [this](const ReportCell& clicked) { clickedValues.push_back(clicked.value); };
        view->render(reportTemplate, grids, {});
    }
    QPoint center(qint64 row, qint64 col) const { return view->slotRect(row, col).center().toPoint(); }
    // Reads the rows below the header, in the order drawn. Every slot must be covered by a table:
    // column 4 would not do, since it is blank from row 2 on.
    QStringList column(qint64 col) const {
        QStringList texts;
        for (qint64 row = 1; row <= 3; ++row) {
            texts << view->cell(row, col)->text;
        }
        return texts;
    }
    // Compares the full text of top-level actions and does not look into submenus; null if there
    // is no match.
    QAction* menuItem(QMenu& menu, const QString& title) const {
        for (QAction* action : menu.actions()) {
            if (action->text() == title) {
                return action;
            }
        }
        return nullptr;
    }

    // The order of these members matters: id is read from reportTemplate, and grids uses id and
    // the tag ids in its initializer.
    ReportTemplate reportTemplate =
        report({table("Shots", {tagButton("Home"), placedTotal(), tagButton("Away")},
                      {tagButton("Goal"), tagButton("Miss")}),
                table("Other", {tagButton("Home")}, {tagButton("Goal")}, 0, 4)});
    QUuid id = reportTemplate.tables[0].id();
    QUuid home1 = QUuid::createUuid(), home2 = QUuid::createUuid(), away = QUuid::createUuid();
    // One inner list per row, in the report's original order. The middle row is the total, 2 + 3 =
    // 5 and 1 + 1 = 2, written out as plain values. Other has no entry here.
    QHash<QUuid, ReportGrid> grids{{id,
                                    {{cell(2, {home1, home2}), cell(1)},
                                     {cell(5, {home1, home2, away}), cell(2)},
                                     {cell(3, {away}), cell(1)}}}};
    QWidget window;
    ReportTableView* view = nullptr;
    std::vector<std::vector<QUuid>> sentTags;
    std::vector<double> clickedValues;
};

} // namespace

TEST_F(RenderedTables, OriginColumnsAreWiderAndUncoveredPositionsBlank) {
    EXPECT_EQ(view->columnWidth(0), 110);
    EXPECT_EQ(view->columnWidth(1), 80);
    EXPECT_EQ(view->columnWidth(4), 110);
    // Column 0 takes 110 pixels and a gap of 1, columns 1 to 3 take 81 each: 111 + 243 = 354. The
    // 30 is the extra width of the one origin column to the left.
    EXPECT_EQ(view->columnLeft(4), 4 * 81 + 30);
    EXPECT_FALSE(view->cell(2, 4)); // below Other
    EXPECT_EQ(view->slotAt(view->slotRect(1, 4).center()), (ReportSheetView::Slot{1, 4}));
    // Four rows at a pitch of 29, less the gap after the last one: 115 pixels.
    EXPECT_EQ(view->sheetPixelSize(), QSize(int(view->slotRect(3, 5).right()), 4 * 29 - 1));
}

TEST_F(RenderedTables, SortingKeepsTheTotalInPlaceAndTheOutlineFollowsTheRow) {
    // Selected before sorting, so that the outline can be seen to move with the row.
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, center(3, 0)); // the Away row
    std::unique_ptr<QMenu> menu = view->contextMenu(0, 1);                 // Goal
    EXPECT_FALSE(menuItem(*menu, "Restore Original Order")->isEnabled());
    menuItem(*menu, "Sort Descending")->trigger();
    // Home's 2 and Away's 3 change places. The total's 5 would lead a plain descending sort but
    // stays second.
    EXPECT_EQ(column(1), (QStringList{"3", "5", "2"})); // Away, Total, Home
    // An empty value means not sorted by this header, so false has to be told apart from absent.
    EXPECT_EQ(view->cell(0, 1)->sortAscending, std::optional<bool>(false));
    EXPECT_FALSE(view->cell(0, 2)->sortAscending);
    // The selected header is still Away (original index 2), now drawn in the first row.
    EXPECT_EQ(view->selection().header()->index, 2);
    // The rectangle is row 1 from its header across both value cells. The outline reaches 2 pixels
    // further on each side and is clipped to the widget, as it would start at x = -2.
    EXPECT_EQ(view->selectionOutlines().front(),
              view->pixelRect({1, 0, 1, 3})->adjusted(-2, -2, 2, 2).intersected(QRectF(view->rect())));

    // The menu is requested anew after sorting, so that its check marks reflect the current sort.
    menu = view->contextMenu(0, 1);
    EXPECT_TRUE(menuItem(*menu, "Sort Descending")->isChecked());
    menuItem(*menu, "Sort Ascending")->trigger();
    EXPECT_EQ(column(1), (QStringList{"2", "5", "3"}));
    // A sort by a row header reorders the columns instead; a table never has both.
    view->contextMenu(1, 0)->actions().at(5)->trigger(); // "Sort Descending" of Home
    // Home has 2 under Goal and 1 under Miss, so descending order leaves Goal first.
    EXPECT_EQ(view->cell(1, 1)->text, QStringLiteral("2"));
    EXPECT_FALSE(view->cell(0, 1)->sortAscending);
    // Restoring from a column header also removes the sort made through a row header, since the
    // table has just one.
    menuItem(*view->contextMenu(0, 1), "Restore Original Order")->trigger();
    EXPECT_EQ(column(1), (QStringList{"2", "5", "3"}));
    EXPECT_FALSE(view->sorts().sort(id));

    // Removing the sorted header drops the sort at the next render.
    view->setSort(id, {ReportAxis::row, 0, true, reportTemplate.tables[0].columns[0].identityKey()});
    view->render(*reportTemplate.removingDimension(id, ReportAxis::column, 0), grids, {});
    EXPECT_FALSE(view->sorts().sort(id));
}

TEST_F(RenderedTables, HeadersAndTablesSendTheirTagsCellsDoNot) {
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, center(1, 0)); // Home
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, center(1, 0)); // again: deselected
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, center(0, 2)); // Miss: no tags
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, center(0, 0)); // the table
    // Each of the four clicks sends a list: deselecting and choosing a header without tags send an
    // empty one.
    ASSERT_EQ(sentTags.size(), 4u);
    EXPECT_EQ(sentTags[0], (std::vector<QUuid>{home1, home2}));
    EXPECT_TRUE(sentTags[1].empty());
    EXPECT_TRUE(sentTags[2].empty());
    // Tags are gathered row by row and repeats are kept: two from Home, three from the total, one
    // from Away.
    EXPECT_EQ(sentTags[3], (std::vector<QUuid>{home1, home2, home1, home2, away, away}));

    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, center(3, 1)); // Away × Goal
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, center(3, 2)); // no tags behind it
    EXPECT_EQ(sentTags.size(), 4u);
    // Away × Miss has a value of 1 but no tags, so its click is not reported.
    EXPECT_EQ(clickedValues, std::vector<double>{3});

    // Clearing the selection sends an empty list; a second call finds nothing selected and returns
    // false.
    EXPECT_TRUE(view->deleteSelectedCell());
    EXPECT_TRUE(sentTags.back().empty());
    EXPECT_FALSE(view->currentSelection());
    EXPECT_FALSE(view->deleteSelectedCell());
}

TEST_F(RenderedTables, TheCornerChoosesTheReportDefaultAndValueCellsTheirOwn) {
    std::vector<ReportValueType> defaults;
    view->onDefaultValueTypeChanged = [&](ReportValueType type) { defaults.push_back(type); };
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, center(0, 0));
    ValueTypePopover* corner = view->valueTypePopover();
    ASSERT_TRUE(corner);
    ASSERT_EQ(corner->options().size(), 2u);
    EXPECT_TRUE(corner->options()[0].isCurrent);
    EXPECT_FALSE(corner->options()[1].isCurrent);
    // Choosing only reports the type through the callback.
    corner->choose(1);
    EXPECT_EQ(defaults, std::vector<ReportValueType>{ReportValueType::duration});

    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, center(1, 1));
    ASSERT_NE(view->valueTypePopover(), nullptr);
    // One entry more than the corner offers: the last one follows the report's default.
    ASSERT_EQ(view->valueTypePopover()->options().size(), 3u);
    EXPECT_TRUE(view->valueTypePopover()->options()[2].isCurrent); // no override: the default applies
}
