#include "ReportTestSupport.h"

#include "Analytics/ReportLimits.h"

#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

// A table with `rows` and `columns` tag-button dimensions at an origin.
ReportTable sized(qint64 rows, qint64 columns, qint64 originRow, qint64 originCol,
                  const QString& name = QStringLiteral("T")) {
    ReportTable made = ReportTable::make(name, originRow, originCol);
    for (qint64 i = 0; i < rows; ++i) {
        made.rows.push_back(tagButton(QStringLiteral("R%1").arg(i)));
    }
    for (qint64 i = 0; i < columns; ++i) {
        made.columns.push_back(labelButton(QStringLiteral("C%1").arg(i)));
    }
    return made;
}

SheetPoint originOf(const ReportTemplate& reportTemplate, const QUuid& tableId) {
    const ReportTable* found = reportTemplate.table(tableId);
    return found ? SheetPoint{found->originRow, found->originCol} : SheetPoint{-1, -1};
}

} // namespace

TEST(ReportSheet, ExtentNextOriginAndNewTables) {
    const ReportTemplate empty = report({});
    EXPECT_EQ(empty.sheetExtent(), (SheetPoint{0, 0}));
    EXPECT_EQ(empty.nextTableOrigin(), (SheetPoint{0, 0}));
    const ReportTemplate first = empty.addingTable().value();
    ASSERT_EQ(first.tables.size(), 1u);
    EXPECT_EQ(first.tables[0].name, QStringLiteral("Table 1"));
    EXPECT_EQ(first.tables[0].frame(), (SheetRect{0, 0, 1, 1}));

    const ReportTemplate one = report({sized(2, 3, 0, 0)});
    EXPECT_EQ(one.sheetExtent(), (SheetPoint{3, 4}));
    EXPECT_EQ(one.nextTableOrigin(), (SheetPoint{4, 0}));

    ReportTemplate named =
        report({sized(0, 0, 0, 0, QStringLiteral("Table 1")), sized(0, 0, 2, 0, QStringLiteral("Table 3"))});
    EXPECT_EQ(named.uniqueTableName(), QStringLiteral("Table 4"));
    EXPECT_EQ(named.uniqueTableName(QStringLiteral("Goals")), QStringLiteral("Goals"));
    named.tables[0].name = QStringLiteral("Goals");
    named.tables[1].name = QStringLiteral("Goals 2");
    EXPECT_EQ(named.uniqueTableName(QStringLiteral("Goals")), QStringLiteral("Goals 3"));
}

// Add Table places below everything only while the new table stays within the stored limits.
TEST(ReportSheet, AddingATableKeepsWithinTheLimits) {
    std::vector<ReportTable> full;
    for (qsizetype i = 0; i < ReportLimits::kMaxTables; ++i) {
        full.push_back(sized(0, 0, 2 * qint64(i), 0));
    }
    const struct {
        const char* what;
        ReportTemplate reportTemplate;
        bool added;
    } cases[] = {
        {"next origin at the last sheet row", report({sized(0, 0, ReportLimits::kMaxSheetIndex - 2, 0)}),
         true},
        {"next origin past the last sheet row", report({sized(0, 0, ReportLimits::kMaxSheetIndex - 1, 0)}),
         false},
        {"as many tables as a report holds", report(full), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<ReportTemplate> added = c.reportTemplate.addingTable();
        EXPECT_EQ(added.has_value(), c.added);
        if (added) {
            EXPECT_EQ(added->tables.back().originRow, ReportLimits::kMaxSheetIndex);
            EXPECT_TRUE(added->fitsStoredLimits());
        }
    }
}

// One free row or column between frames, corners included, and origins within the sheet.
TEST(ReportSheet, GapRule) {
    const struct {
        qint64 row;
        qint64 col;
        bool valid;
    } beside2x3[] = {{0, 5, true}, {4, 0, true}, {4, 4, true}, {0, 4, false}, {3, 0, false}, {3, 4, false}};
    for (const auto& c : beside2x3) {
        EXPECT_EQ(report({sized(2, 3, 0, 0), corner(c.row, c.col)}).gapValid(), c.valid)
            << c.row << "," << c.col;
    }
    const struct {
        ReportTable second;
        bool valid;
    } corners[] = {
        {corner(0, 2), true},
        {corner(0, 1), false},
        {corner(1, 1), false}, // meeting at a corner
        {corner(2, 2), true},
        {corner(-1, 5), false},
        {corner(ReportLimits::kMaxSheetIndex, 5), true},
        {corner(5, ReportLimits::kMaxSheetIndex + 1), false},
    };
    for (const auto& c : corners) {
        EXPECT_EQ(report({corner(0, 0), c.second}).gapValid(), c.valid)
            << c.second.originRow << "," << c.second.originCol;
    }
    EXPECT_TRUE(report({}).gapValid());
}

TEST(ReportSheet, GrowingATableMovesItsNeighboursOrRefuses) {
    const ReportTable upper = sized(1, 1, 0, 0);
    const ReportTable lower = sized(1, 1, 3, 0);
    const ReportTable right = sized(1, 1, 2, 4); // starts beside the upper table, below its last row
    const ReportTemplate stacked = report({upper, lower, right});
    const auto addRow = [&](const ReportTemplate& reportTemplate) {
        return reportTemplate.addingDimension(tagButton(QStringLiteral("New")), upper.id(), ReportAxis::row,
                                              1);
    };
    const std::optional<ReportTemplate> grown = addRow(stacked);
    ASSERT_TRUE(grown);
    EXPECT_EQ(originOf(*grown, lower.id()), (SheetPoint{4, 0}));
    EXPECT_EQ(originOf(*grown, right.id()), (SheetPoint{3, 4}));

    // Neither the pushed nor the plain layout fits (two other tables already meet): refused.
    EXPECT_FALSE(addRow(report({upper, corner(8, 0), corner(8, 1)})));

    EXPECT_FALSE(stacked.modifying(QUuid::createUuid(), [](ReportTable&) { return true; }));
    EXPECT_FALSE(stacked.modifying(upper.id(), [](ReportTable&) { return false; }));
    // Losing a row would pull `low` up against `tall`, which starts beside the edited table: the
    // plain edit fits, so the neighbours stay where they were.
    const ReportTable edited = sized(2, 1, 0, 0);
    const ReportTable tall = sized(4, 0, 0, 3);
    const ReportTable low = sized(1, 3, 6, 0);
    const auto kept = report({edited, tall, low}).removingDimension(edited.id(), ReportAxis::row, 0);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->tables[0].rows.size(), 1u);
    EXPECT_EQ(originOf(*kept, low.id()), (SheetPoint{6, 0}));

    // Shrinking pulls the tables to the right back by one column.
    const ReportTemplate side = report({sized(1, 2, 0, 0), sized(1, 1, 0, 4)});
    const auto shrunk = side.removingDimension(side.tables[0].id(), ReportAxis::column, 0);
    ASSERT_TRUE(shrunk);
    EXPECT_EQ(originOf(*shrunk, side.tables[1].id()), (SheetPoint{0, 3}));
}

TEST(ReportSheet, WholeTableEdits) {
    ReportTable goals = sized(1, 1, 0, 0, QStringLiteral("Goals"));
    const ReportDimension custom = ReportDimension::custom(QStringLiteral("Set pieces"));
    goals.columns.push_back(custom);
    goals.cellBindings.push_back(
        {goals.rows[0].identityKey(), custom.identityKey(), {tagButton(QStringLiteral("Shot"))}});
    goals.cellValueOverrides.push_back(
        {custom.identityKey(), goals.rows[0].identityKey(), ReportValueType::duration});
    const ReportTemplate base = report({goals});

    // From a dimension: named uniquely, a total column with its own id; a negative place or a clash refused.
    const auto added = base.addingTable(tagButton(QStringLiteral("Goals")), 0, 6);
    ASSERT_TRUE(added);
    const ReportTable& fromDimension = added->tables[1];
    EXPECT_EQ(fromDimension.name, QStringLiteral("Goals 2"));
    ASSERT_EQ(fromDimension.columns.size(), 1u);
    EXPECT_EQ(fromDimension.columns[0].kind, ReportDimension::Kind::total);
    EXPECT_TRUE(fromDimension.columns[0].id);
    EXPECT_FALSE(base.addingTable(tagButton(QStringLiteral("X")), -1, 6));
    EXPECT_FALSE(base.addingTable(tagButton(QStringLiteral("X")), 0, 3));

    // Duplicating: new identities in the copy only, below everything, named from the source.
    const auto duplicated = base.duplicatingTable(goals.id());
    ASSERT_TRUE(duplicated);
    const ReportTable& copy = duplicated->tables[1];
    EXPECT_NE(copy.id(), goals.id());
    EXPECT_EQ(copy.name, QStringLiteral("Goals 2"));
    EXPECT_EQ(copy.frame(), (SheetRect{3, 0, 2, 3}));
    EXPECT_NE(copy.columns[1].id, custom.id);
    EXPECT_EQ(copy.cellBindings[0].colKey, copy.columns[1].identityKey());
    EXPECT_EQ(copy.cellValueOverrides[0].rowKey, copy.columns[1].identityKey());
    EXPECT_EQ(duplicated->tables[0], goals);
    EXPECT_EQ(duplicated->duplicatingTable(goals.id())->tables[2].name, QStringLiteral("Goals 3"));

    // Moving: refused onto itself, off the sheet, or too close to another table.
    const ReportTemplate pair = report({goals, sized(0, 0, 0, 6)});
    EXPECT_FALSE(pair.movingTable(goals.id(), 0, 0));
    EXPECT_FALSE(pair.movingTable(goals.id(), -1, 0));
    EXPECT_FALSE(pair.movingTable(goals.id(), 0, 3));
    EXPECT_EQ(originOf(*pair.movingTable(goals.id(), 5, 1), goals.id()), (SheetPoint{5, 1}));

    // Renaming: not to nothing or the same name; another table's name is allowed.
    EXPECT_FALSE(pair.renamingTable(goals.id(), QString()));
    EXPECT_FALSE(pair.renamingTable(goals.id(), QStringLiteral("Goals")));
    EXPECT_EQ(pair.renamingTable(goals.id(), QStringLiteral("T"))->tables[0].name, QStringLiteral("T"));
}

TEST(ReportSheet, RemovingTablesClosesTheGapWhenItFits) {
    const ReportTable top = sized(2, 1, 0, 0);
    const ReportTable below = sized(1, 1, 4, 0);
    const ReportTable beside = sized(3, 1, 0, 3);
    const auto removed = report({top, below, beside}).removingTable(top.id());
    ASSERT_TRUE(removed);
    EXPECT_EQ(originOf(*removed, below.id()), (SheetPoint{0, 0}));
    EXPECT_EQ(originOf(*removed, beside.id()), (SheetPoint{0, 3}));

    // Moving up would bring the wide table onto the corner at (0, 4): only the table goes.
    const ReportTable wide = sized(1, 4, 4, 0);
    const auto kept = report({top, wide, corner(0, 4)}).removingTable(top.id());
    ASSERT_TRUE(kept);
    EXPECT_EQ(originOf(*kept, wide.id()), (SheetPoint{4, 0}));

    const ReportTemplate two = report({top, below});
    EXPECT_EQ(two.removingTables({QUuid::createUuid(), below.id()})->tables.size(), 1u);
    EXPECT_FALSE(two.removingTables({QUuid::createUuid()}));
    EXPECT_FALSE(two.removingTables({}));
}
