/*
 * Checks edits to the cells of a report table: binding dimensions, setting value types, naming
 * headers and rewriting stored keys. The template edits leave their base as it was and return a
 * changed copy, or a result that tests false when the edit is refused, so a test can chain one
 * result into the next or start again from the base. Key migration and pruning work differently:
 * they change a table in place.
 */
#include "ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

const ReportDimension cellHome = labelButton(QStringLiteral("Home"));
const ReportDimension cellShots = tagButton(QStringLiteral("Shots"));
const ReportDimension cellGoal = tagButton(QStringLiteral("Goal"));
const ReportDimension cellSaves = tagButton(QStringLiteral("Saves"));

} // namespace

TEST(ReportCellEdits, BindingsGrowPerCellWhicheverWayTheirKeysAreStored) {
    const ReportTable t = table(QStringLiteral("T"), {cellHome, placedTotal()}, {cellShots, cellSaves});
    const ReportTemplate base = report({t});
    const auto once = base.addingCellBinding(t.id(), 0, 0, cellGoal);
    ASSERT_TRUE(once);
    // Starts from the first result, not from the base, so the cell already holds Goal when Assist
    // arrives.
    const auto twice = once->addingCellBinding(t.id(), 0, 0, tagButton(QStringLiteral("Assist")));
    ASSERT_TRUE(twice);
    // The second dimension joins the cell's existing binding; a second entry for the same cell
    // would make this 2.
    ASSERT_EQ(twice->tables[0].cellBindings.size(), 1u);
    EXPECT_EQ(twice->tables[0].cellBindings[0].rowKey, cellHome.identityKey());
    EXPECT_EQ(twice->tables[0].cellBindings[0].dimensions.size(), 2u);
    // Goal is already bound to this cell, and a duplicate is refused rather than ignored.
    EXPECT_FALSE(twice->addingCellBinding(t.id(), 0, 0, cellGoal));

    // Stored with the axes swapped: found for the cell, appended to, and its keys stay as stored.
    ReportTable swapped = t;
    // The column's key sits in the row slot here, so a lookup that compared only row with row and
    // column with column would miss it and add a second binding.
    swapped.cellBindings = {{cellShots.identityKey(), cellHome.identityKey(), {cellGoal}}};
    const auto appended =
        report({swapped}).addingCellBinding(t.id(), 0, 0, tagButton(QStringLiteral("Assist")));
    ASSERT_TRUE(appended);
    EXPECT_EQ(appended->tables[0].cellBindings[0].rowKey, cellShots.identityKey());
    EXPECT_EQ(appended->tables[0].cellBindings[0].dimensions.size(), 2u);

    // The table has two rows and two columns, so column 2 is one past the end and row -1 lies
    // before the start.
    const struct {
        qint64 row;
        qint64 column;
        ReportDimension dimension;
    } refused[] = {
        {1, 0, cellGoal},                                     // a total row
        {0, 0, ReportDimension::custom(QStringLiteral("C"))}, // custom dimensions are not bound here
        {0, 2, cellGoal},
        {-1, 0, cellGoal},
    };
    for (const auto& c : refused) {
        EXPECT_FALSE(base.addingCellBinding(t.id(), c.row, c.column, c.dimension))
            << c.row << "," << c.column;
    }
}

TEST(ReportCellEdits, RemovingBindingsAndOverrides) {
    ReportTable t = table(QStringLiteral("T"), {cellHome}, {cellShots, cellSaves});
    t.cellBindings = {
        {cellHome.identityKey(), cellShots.identityKey(), {cellGoal, tagButton(QStringLiteral("Assist"))}}};
    const ReportTemplate base = report({t});

    // The cell starts with Goal and Assist. Taking Goal leaves one dimension, and taking Assist
    // after it removes the whole binding, so no empty entry stays behind.
    const auto one = base.removingCellBinding(t.id(), 0, 0, cellGoal);
    EXPECT_EQ(one->tables[0].cellBindings[0].dimensions.size(), 1u);
    EXPECT_TRUE(one->removingCellBinding(t.id(), 0, 0, tagButton(QStringLiteral("Assist")))
                    ->tables[0]
                    .cellBindings.empty());
    // Without a dimension the whole binding goes at once, both of its dimensions included.
    EXPECT_TRUE(base.removingCellBinding(t.id(), 0, 0, std::nullopt)->tables[0].cellBindings.empty());
    EXPECT_EQ(base.removingCellBinding(t.id(), 0, 0, cellSaves)->tables[0],
              t);                                                       // not bound: unchanged, accepted
    EXPECT_FALSE(base.removingCellBinding(t.id(), 0, 1, std::nullopt)); // no binding there

    // Overrides: set, changed in place, removed; clearing a cell without one is accepted.
    const auto set = base.settingCellValueType(t.id(), 0, 1, ReportValueType::duration);
    ASSERT_EQ(set->tables[0].cellValueOverrides.size(), 1u);
    // Setting a type again replaces the stored one: still one override, now count instead of
    // duration.
    const auto changed = set->settingCellValueType(t.id(), 0, 1, ReportValueType::count);
    ASSERT_EQ(changed->tables[0].cellValueOverrides.size(), 1u);
    EXPECT_EQ(changed->tables[0].cellValueOverrides[0].valueType, ReportValueType::count);
    EXPECT_TRUE(
        changed->settingCellValueType(t.id(), 0, 1, std::nullopt)->tables[0].cellValueOverrides.empty());
    EXPECT_EQ(base.settingCellValueType(t.id(), 0, 1, std::nullopt)->tables[0], t);
    // The table has a single row, so row 1 is out of range and the edit is refused.
    EXPECT_FALSE(base.settingCellValueType(t.id(), 1, 0, ReportValueType::count));
}

TEST(ReportCellEdits, BoundNamesGoToUnnamedCustomHeaders) {
    ReportDimension named = ReportDimension::custom(QStringLiteral("Mine"));
    const ReportTable t = table(QStringLiteral("T"), {ReportDimension::custom(QString()), named},
                                {ReportDimension::custom(QString())});
    const ReportTemplate base = report({t});
    // Row 0 and column 0 are both unnamed here, yet only one of them takes the bound name.
    const auto first = base.addingCellBinding(t.id(), 0, 0, cellGoal);
    EXPECT_EQ(first->tables[0].rows[0].name, QStringLiteral("Goal")); // the row header first
    EXPECT_EQ(first->tables[0].columns[0].name, QString());
    // Goes back to the base, where column 0 is still unnamed. Row 1 already has a name, which is
    // kept, so Goal goes to the column.
    const auto second = base.addingCellBinding(t.id(), 1, 0, cellGoal);
    EXPECT_EQ(second->tables[0].rows[1].name, QStringLiteral("Mine"));
    EXPECT_EQ(second->tables[0].columns[0].name, QStringLiteral("Goal"));
}

TEST(ReportCellEdits, KeysMigrateAndPrune) {
    // No rows or columns are needed: both operations work on the stored keys alone.
    ReportTable t = table(QStringLiteral("T"), {}, {});
    t.cellBindings = {{QStringLiteral("a"), QStringLiteral("b"), {}},
                      {QStringLiteral("b"), QStringLiteral("c"), {}},
                      {QStringLiteral("c"), QStringLiteral("d"), {}}};
    t.cellValueOverrides = {{QStringLiteral("d"), QStringLiteral("b"), ReportValueType::count}};
    // Migrates a copy, so that the table itself still holds key b for the pruning below.
    ReportTable migrated = t;
    // The key is replaced on whichever side it stands: (a,b), (b,c), (c,d) become (a,x), (x,c),
    // (c,d), and the override (d,b) becomes (d,x).
    migrated.migrateKeys(QStringLiteral("b"), QStringLiteral("x"));
    EXPECT_EQ(migrated.cellBindings[0].colKey, QStringLiteral("x"));
    EXPECT_EQ(migrated.cellBindings[1].rowKey, QStringLiteral("x"));
    EXPECT_EQ(migrated.cellValueOverrides[0].colKey, QStringLiteral("x"));
    // An entry goes if either of its keys is b, which leaves only (c,d) and no override.
    t.pruneBindings(QStringLiteral("b"));
    ASSERT_EQ(t.cellBindings.size(), 1u);
    EXPECT_EQ(t.cellBindings[0].rowKey, QStringLiteral("c"));
    EXPECT_TRUE(t.cellValueOverrides.empty());
}
