/*
 * Checks how the report sheet is divided into slots: how many there are for a given area, and what
 * role each one plays. A role depends on the tables' frames and on the one row below and one
 * column to the right of each, which serve as padding. Where the padding of two tables overlaps,
 * one of them has to win.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportGridLayout.h"

#include <gtest/gtest.h>

using namespace ReportTest;
using Role = ReportGridRole;

TEST(ReportGridLayout, TheSheetFillsTheAreaAndReachesPastEveryTable) {
    EXPECT_EQ(ReportGridLayout::slotCounts({400, 300}, nullptr), (ReportSlotCounts{10, 4}));
    // With one row and one column, the frame covers rows 9,000 to 9,001 and columns 10,000 to
    // 10,001. One more of each for the padding gives 9,003 by 10,003.
    const ReportTemplate far = report({table("T", {tagButton("A")}, {placedTotal()}, 9'000, 10'000)});
    // The extent of a table stored far out is arithmetic: no slot is made to find it.
    EXPECT_EQ(ReportGridLayout::slotCounts({400, 300}, &far), (ReportSlotCounts{9'003, 10'003}));
    // A negative or NaN size still yields one slot each way.
    EXPECT_EQ(ReportGridLayout::slotCounts({-5, std::nan("")}, nullptr), (ReportSlotCounts{1, 1}));
}

TEST(ReportGridLayout, RolesAroundOneTable) {
    const ReportTemplate t = report({table("T", {tagButton("R0"), tagButton("R1")},
                                           {tagButton("C0"), tagButton("C1"), tagButton("C2")})});
    const QUuid id = t.tables.front().id();
    // The frame covers rows 0 to 2 and columns 0 to 3. A header role marked false is the empty
    // slot after the last header, its index equal to the header count, as with column index 3 at
    // (0, 4).
    const struct {
        qint64 row;
        qint64 col;
        Role role;
    } cases[] = {
        {0, 0, Role::corner(id)},
        {0, 1, Role::header(ReportAxis::column, id, 0, true)},
        {0, 3, Role::header(ReportAxis::column, id, 2, true)},
        {0, 4, Role::header(ReportAxis::column, id, 3, false)},
        {1, 0, Role::header(ReportAxis::row, id, 0, true)},
        {2, 3, Role::value(id, 1, 2)},
        {1, 4, Role::rowPadding(id, 0)},
        {2, 4, Role::rowPadding(id, 1)},
        {3, 0, Role::header(ReportAxis::row, id, 2, false)},
        {3, 1, Role::columnPadding(id, 0)},
        {3, 3, Role::columnPadding(id, 2)},
        {3, 4, Role::free()},
        {0, 5, Role::free()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportGridLayout::role(c.row, c.col, t), c.role) << c.row << "," << c.col;
    }
}

TEST(ReportGridLayout, TheLeftTableWinsWherePaddingMeets) {
    // A: rows 0-1, columns 0-1. B: rows 0-1, columns 3-4 (one free column between). C: rows 3-4 under A.
    const ReportTemplate t = report({table("A", {tagButton("a")}, {tagButton("x")}, 0, 0),
                                     table("B", {tagButton("b")}, {tagButton("y")}, 0, 3),
                                     table("C", {tagButton("c")}, {tagButton("z")}, 3, 0)});
    const QUuid a = t.tables[0].id();
    const QUuid c = t.tables[2].id();
    EXPECT_EQ(ReportGridLayout::role(1, 2, t), Role::rowPadding(a, 0)); // between A and B: A's padding column
    EXPECT_EQ(ReportGridLayout::role(2, 1, t), Role::columnPadding(a, 0));
    EXPECT_EQ(ReportGridLayout::role(4, 2, t), Role::rowPadding(c, 0));
    EXPECT_EQ(ReportGridLayout::role(2, 2, t), Role::free()); // diagonally below-right of A

    // L's padding column crosses U's padding row at (2, 2): it is L's.
    const ReportTemplate crossing = report({table("U", {tagButton("u")}, {tagButton("v")}, 0, 2),
                                            table("L", {tagButton("l")}, {tagButton("m")}, 2, 0)});
    EXPECT_EQ(ReportGridLayout::role(2, 2, crossing),
              Role::header(ReportAxis::column, crossing.tables[1].id(), 1, false));
}
