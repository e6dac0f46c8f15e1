/*
 * Tests sorting of report tables as a mapping between visual and original indices, leaving the
 * template itself unchanged. The first part checks the bare permutation of values. The second sets
 * a sort on a table, computes permutations from a grid of values and asks for indices in both
 * directions, then checks that prune() drops a sort whose header no longer matches.
 */
#include "ReportTestSupport.h"

#include "Analytics/ReportSortPermutation.h"
#include "Analytics/ReportTableSorts.h"

#include <gtest/gtest.h>

using namespace ReportTest;

TEST(ReportSortPermutation, SortsAroundPinnedEntriesAndKeepsTiesInOrder) {
    const struct {
        std::vector<double> values;
        // May be shorter than values: with an empty list no entry is pinned.
        std::vector<bool> pinned;
        bool ascending;
        // Entry i is the original index shown at place i. In the first case 14 is pinned at 2, and
        // the others sort as 5, 5, 9 from indices 0, 3, 1 into places 0, 1, 3, giving 0, 3, 2, 1.
        // Descending keeps equal values in original order too, so it is not the ascending result
        // reversed.
        std::vector<qint64> expected;
    } cases[] = {
        {{5, 9, 14, 5}, {false, false, true, false}, true, {0, 3, 2, 1}},
        {{5, 9, 14, 5}, {false, false, true, false}, false, {1, 0, 2, 3}},
        {{3, 3, 1}, {}, false, {0, 1, 2}},
        {{3, 3, 1}, {}, true, {2, 0, 1}},
        {{4, 1}, {true, true}, true, {0, 1}},
        {{}, {}, true, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportSortPermutation::permutation(c.values, c.pinned, c.ascending), c.expected);
    }
}

namespace {

// Rows Home, Total, Away crossing the columns Goal and Miss.
struct SortedTable : ::testing::Test {
    ReportTemplate reportTemplate =
        report({table(QStringLiteral("Shots"), {tagButton("Home"), placedTotal(), tagButton("Away")},
                      {tagButton("Goal"), tagButton("Miss")})});
    // Declared after reportTemplate because members are initialised in declaration order and this
    // one reads the template.
    QUuid id = reportTemplate.tables.front().id();

    // The outer list holds rows and the inner one columns, in the original order of the table.
    QHash<QUuid, ReportGrid> grids(std::vector<std::vector<double>> values) const {
        ReportGrid grid;
        for (const auto& row : values) {
            std::vector<ReportCell> cells;
            for (double value : row) {
                cells.push_back({value, {}, ReportValueType::count});
            }
            grid.push_back(cells);
        }
        return {{id, grid}};
    }
    // The axis names what gets reordered, the rows, while the index picks the column whose values
    // decide. The identity key lets prune() notice that another header now sits at that index.
    ReportTableSort byColumn(qint64 column, bool ascending) const {
        return {ReportAxis::row, column, ascending,
                reportTemplate.tables.front().columns[size_t(column)].identityKey()};
    }
};

} // namespace

TEST_F(SortedTable, ReordersRowsWithTheTotalPinnedAndMapsIndicesBothWays) {
    ReportTableSorts sorts;
    sorts.setSort(id, byColumn(1, false));
    // Column 1 gives 2, 9, 7. The total has the highest value but stays at place 1, so Away and
    // Home swap around it and the permutation is 2, 1, 0.
    sorts.computePermutations(reportTemplate, grids({{1, 2}, {9, 9}, {3, 7}}));
    EXPECT_EQ(sorts.originalRow(0, id), 2); // Away (7) first
    EXPECT_EQ(sorts.originalRow(1, id), 1); // the total stays
    EXPECT_EQ(sorts.originalRow(2, id), 0);
    // The inverse question: original row 2 is shown at place 0.
    EXPECT_EQ(sorts.visualRow(2, id), 0);
    EXPECT_EQ(sorts.originalColumn(1, id), 1); // the other axis is untouched
    EXPECT_EQ(sorts.visualRow(7, id), 7);      // not in the permutation

    // Without a grid, or sorting by a column beyond it, every value is 0: the original order.
    sorts.setSort(id, byColumn(1, true));
    sorts.computePermutations(reportTemplate, {});
    // Computing again must replace the earlier 2, 1, 0, and with all values equal the ties fall
    // back to the original order.
    EXPECT_EQ(sorts.originalRow(0, id), 0);
    EXPECT_EQ(sorts.originalRow(2, id), 2);
}

TEST_F(SortedTable, ASortGoesWhenItsHeaderIsMovedReplacedRenamedOrRemoved) {
    const ReportHeaderAddress goal{id, ReportAxis::column, 0};
    const struct {
        const char* edit;
        // An edit gives an empty optional when refused, so the loop asserts that it succeeded
        // before using the result.
        std::optional<ReportTemplate> edited;
        bool kept;
    } cases[] = {
        {"same layout", reportTemplate, true},
        {"moved", reportTemplate.movingDimension(goal, {id, ReportAxis::column, 2}), false},
        {"replaced", reportTemplate.replacingDimension(id, ReportAxis::column, 0, tagButton("Post")), false},
        {"renamed", reportTemplate.renamingDimension(id, ReportAxis::column, 0, QStringLiteral("Goals")),
         false},
        {"removed", reportTemplate.removingDimension(id, ReportAxis::column, 0), false},
        {"table gone", reportTemplate.removingTables({id}), false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(c.edited) << c.edit;
        ReportTableSorts sorts;
        sorts.setSort(id, byColumn(0, true));
        // The sort was set on Goal at index 0. After the move Miss is at that index, and after the
        // rename the key differs, so in both cases the sort is dropped and does not follow the
        // header.
        sorts.prune(*c.edited);
        EXPECT_EQ(sorts.sort(id).has_value(), c.kept) << c.edit;
    }
}
