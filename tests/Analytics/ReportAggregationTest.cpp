#include "ReportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace ReportTest;

namespace {

const QString kShotTitle = QStringLiteral("Shot");
const QString kPassTitle = QStringLiteral("Pass");
const QString kLeftLabel = QStringLiteral("Left");

VideoTag tagWithId(const QString& title, double timestamp, const QString& uuid,
                   std::optional<double> duration = 1) {
    VideoTag made = tag(title, timestamp, duration);
    made.id = QUuid::fromString(uuid);
    return made;
}

} // namespace

// Cells list their tags by time, then by id, whatever order the tags come in; a timestamp that is
// not a number sorts last instead of breaking the order.
TEST(ReportAggregationOrder, TagsAreListedByTimeThenIdAndNaNLast) {
    const std::vector<VideoTag> tags = {
        tagWithId(kShotTitle, 5, QStringLiteral("{00000000-0000-0000-0000-00000000000b}")),
        tagWithId(kShotTitle, std::numeric_limits<double>::quiet_NaN(),
                  QStringLiteral("{00000000-0000-0000-0000-000000000001}")),
        tagWithId(kShotTitle, 5, QStringLiteral("{00000000-0000-0000-0000-00000000000a}")),
        tagWithId(kShotTitle, 1, QStringLiteral("{ffffffff-0000-0000-0000-000000000000}")),
        tagWithId(kShotTitle, std::numeric_limits<double>::quiet_NaN(),
                  QStringLiteral("{00000000-0000-0000-0000-000000000000}")),
        tagWithId(kShotTitle, -std::numeric_limits<double>::infinity(),
                  QStringLiteral("{80000000-0000-0000-0000-000000000000}")),
    };
    const ReportTemplate reportTemplate =
        report({table(QStringLiteral("T"), {tagButton(kShotTitle)}, {placedTotal()})});
    const std::vector<QUuid> expected = {tags[5].id, tags[3].id, tags[2].id,
                                         tags[0].id, tags[4].id, tags[1].id};

    std::vector<VideoTag> shuffled = tags;
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        const ReportGrid grid = gridOf(shuffled, reportTemplate);
        EXPECT_EQ(grid[0][0].tagIds, expected);
        EXPECT_EQ(grid[0][0].value, 6);
    }
}

TEST(ReportAggregationCells, CountsDurationsAndValueTypes) {
    ReportDimension shot = tagButton(kShotTitle);
    shot.aliases = std::vector<QString>{QStringLiteral("Shots")};
    ReportDimension pass = tagButton(kPassTitle);
    pass.valueType = ReportValueType::duration; // a row's type beats its column's
    ReportDimension left = labelButton(kLeftLabel);
    left.valueType = ReportValueType::count;
    ReportDimension right = labelButton(QStringLiteral("Right"));
    ReportTable shape = table(QStringLiteral("T"), {shot, pass}, {left, right});
    // Stored with the keys swapped, and followed by a later override of the same cell.
    shape.cellValueOverrides = {{right.identityKey(), shot.identityKey(), ReportValueType::duration},
                                {shot.identityKey(), right.identityKey(), ReportValueType::count}};
    const std::vector<VideoTag> tags = {
        tag(kShotTitle, 1, 2.5, {kLeftLabel}),
        tag(QStringLiteral("Shots"), 2, std::nullopt, {kLeftLabel, QStringLiteral("Right")}),
        tag(QStringLiteral("shot"), 3, 10, {kLeftLabel}),
        tag(kPassTitle, 4, 4, {kLeftLabel}),
        tag(kPassTitle, 5, std::nullopt, {kLeftLabel}),
    };
    const ReportGrid grid = gridOf(tags, report({shape}));

    const struct {
        size_t row;
        size_t column;
        double value;
        std::vector<QUuid> tagIds;
        ReportValueType valueType;
    } cases[] = {
        {0, 0, 2, {tags[0].id, tags[1].id}, ReportValueType::count},
        {0, 1, 0, {tags[1].id}, ReportValueType::duration}, // the first override; no duration adds 0
        {1, 0, 4, {tags[3].id, tags[4].id}, ReportValueType::duration},
        {1, 1, 0, {}, ReportValueType::duration},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(grid[c.row][c.column], (ReportCell{c.value, c.tagIds, c.valueType}))
            << c.row << "," << c.column;
    }
}

TEST(ReportAggregationTotals, TotalRowsColumnsAndTheGrandTotalSumTheirCells) {
    const ReportDimension a = tagButton(QStringLiteral("A"));
    ReportDimension b = tagButton(QStringLiteral("B"));
    b.aliases = std::vector<QString>{QStringLiteral("A")}; // a tag titled A lies in both rows
    ReportDimension durationTotal = placedTotal();
    durationTotal.valueType = ReportValueType::duration;
    const ReportTable shape =
        table(QStringLiteral("T"), {a, b, placedTotal()}, {labelButton(QStringLiteral("X")), durationTotal});
    const std::vector<VideoTag> tags = {tag(QStringLiteral("A"), 1, 3, {QStringLiteral("X")}),
                                        tag(QStringLiteral("B"), 2, 5, {QStringLiteral("X")}),
                                        tag(QStringLiteral("B"), 3, 7)};
    const ReportGrid grid = gridOf(tags, report({shape}));

    // (Total, X) adds (A, X) and (B, X): the A tag counts twice but is listed once.
    EXPECT_EQ(grid[2][0], (ReportCell{3, {tags[0].id, tags[1].id}, ReportValueType::count}));
    // A duration total over count cells sums each cell's tags' durations.
    EXPECT_EQ(grid[0][1], (ReportCell{3, {tags[0].id}, ReportValueType::duration}));
    EXPECT_EQ(grid[1][1], (ReportCell{8, {tags[0].id, tags[1].id}, ReportValueType::duration}));
    // The grand total covers the non-total cells of the whole table.
    EXPECT_EQ(grid[2][1], (ReportCell{11, {tags[0].id, tags[1].id}, ReportValueType::duration}));
}

TEST(ReportAggregationTotals, TablesOfTotalsAlone) {
    const std::vector<VideoTag> tags = {tag(kShotTitle, 1, 2, {kLeftLabel}), tag(kPassTitle, 2, 3)};
    const ReportDimension left = labelButton(kLeftLabel);

    // A table whose only row is Total: each column shows its own tags; the total column sums the row.
    const ReportGrid onlyTotalRow = gridOf(
        tags,
        report({table(QStringLiteral("T"), {placedTotal()}, {left, tagButton(kPassTitle), placedTotal()})}));
    EXPECT_EQ(onlyTotalRow[0][0].tagIds, std::vector<QUuid>{tags[0].id});
    EXPECT_EQ(onlyTotalRow[0][1].tagIds, std::vector<QUuid>{tags[1].id});
    EXPECT_EQ(onlyTotalRow[0][2], (ReportCell{2, {tags[0].id, tags[1].id}, ReportValueType::count}));

    const ReportGrid totalsOnly =
        gridOf(tags, report({table(QStringLiteral("T"), {placedTotal()}, {placedTotal()})}));
    EXPECT_EQ(totalsOnly, (ReportGrid{{ReportCell{0, {}, ReportValueType::count}}}));
}

TEST(ReportAggregationBindings, BoundCellsAndTotalPills) {
    const ReportDimension custom = ReportDimension::custom(QStringLiteral("Custom"));
    const ReportDimension pass = tagButton(kPassTitle);
    const ReportDimension left = labelButton(kLeftLabel);
    const ReportDimension right = labelButton(QStringLiteral("Right"));
    ReportTable shape = table(QStringLiteral("T"), {pass, custom}, {left, right, placedTotal()});
    ReportTable pills = table(QStringLiteral("P"), {pass, custom, tagButton(kShotTitle)}, {left, right});
    const auto bind = [](ReportTable& t, const ReportDimension& row, const ReportDimension& column,
                         std::vector<ReportDimension> dimensions) {
        t.cellBindings.push_back({row.identityKey(), column.identityKey(), std::move(dimensions)});
    };
    // Tag buttons are alternatives, and the two kinds must both hold.
    bind(shape, custom, left, {tagButton(kShotTitle), tagButton(kPassTitle), left});
    bind(shape, pass, right, {ReportDimension::custom(QStringLiteral("x"))}); // binds nothing
    bind(shape, pass, left, {});                                              // counts as no binding
    bind(pills, pass, right, {placedTotal()});   // a pill in an ordinary row sums its row
    bind(pills, custom, right, {placedTotal()}); // nothing defined in its row: it sums its column
    const std::vector<VideoTag> tags = {
        tag(kShotTitle, 1, 1, {kLeftLabel}), tag(kPassTitle, 2, 1, {kLeftLabel}),
        tag(kShotTitle, 3, 1, {QStringLiteral("Right")}), tag(kPassTitle, 4, 1)};
    const auto grids = ReportAggregationEngine::aggregateAll(tags, report({shape, pills}));

    const ReportGrid& bound = grids.value(shape.id());
    EXPECT_EQ(bound[1][0].tagIds, (std::vector<QUuid>{tags[0].id, tags[1].id}));
    EXPECT_EQ(bound[0][1].tagIds, std::vector<QUuid>());
    EXPECT_EQ(bound[0][0].tagIds, std::vector<QUuid>{tags[1].id});
    EXPECT_EQ(bound[1][2].value, 2); // the custom row's total sums its bound cell

    const ReportGrid& pilled = grids.value(pills.id());
    EXPECT_EQ(pilled[0][1].tagIds, std::vector<QUuid>{tags[1].id});
    EXPECT_EQ(pilled[1][1].tagIds, std::vector<QUuid>{tags[2].id}); // (Shot, Right)

    // With nothing defined along its row or column, a pill waits for the second stage, which adds
    // the first-stage contents of the total cells beside it: here the total row's cell, which itself
    // reads the pill's (empty) first-stage content.
    ReportTable lonely = table(QStringLiteral("L"), {custom, placedTotal()}, {right});
    bind(lonely, custom, right, {placedTotal()});
    EXPECT_EQ(gridOf(tags, report({lonely})),
              (ReportGrid{{ReportCell{1, {tags[2].id}, ReportValueType::count}},
                          {ReportCell{0, {}, ReportValueType::count}}}));
}

TEST(ReportAggregationShapes, EmptyInputsDuplicatesAndTableIds) {
    EXPECT_TRUE(ReportAggregationEngine::aggregateAll({tag(kShotTitle, 1)}, report({})).isEmpty());

    const ReportTable noRows = table(QStringLiteral("A"), {}, {tagButton(kShotTitle)});
    const ReportTable noColumns =
        table(QStringLiteral("B"), {tagButton(kShotTitle), tagButton(kPassTitle), placedTotal()}, {});
    ReportTable sameId(noRows.id(), QStringLiteral("C"), 10, 0);
    sameId.rows = {tagButton(kShotTitle)};
    const auto grids =
        ReportAggregationEngine::aggregateAll({tag(kShotTitle, 1)}, report({noRows, noColumns, sameId}));
    EXPECT_EQ(grids.size(), 2);
    EXPECT_TRUE(grids.value(noRows.id()).empty()); // the first of the two tables wins
    EXPECT_EQ(grids.value(noColumns.id()), ReportGrid(3));

    // No tags: every cell is zero, each with its own value type.
    ReportDimension timed = tagButton(kPassTitle);
    timed.valueType = ReportValueType::duration;
    const ReportGrid empty = gridOf(
        {},
        report({table(QStringLiteral("T"), {tagButton(kShotTitle), timed, placedTotal()}, {placedTotal()})}));
    EXPECT_EQ(empty, (ReportGrid{{ReportCell{0, {}, ReportValueType::count}},
                                 {ReportCell{0, {}, ReportValueType::duration}},
                                 {ReportCell{0, {}, ReportValueType::count}}}));

    // Two tags that share an id: both in the first pass, once in a total, whose recomputed value
    // reads the first of the two for both entries.
    VideoTag first = tag(kShotTitle, 1, 2, {kLeftLabel});
    VideoTag second = tag(kShotTitle, 2, 10, {kLeftLabel});
    second.id = first.id;
    ReportDimension durationTotal = placedTotal();
    durationTotal.valueType = ReportValueType::duration;
    const ReportGrid shared =
        gridOf({second, first}, report({table(QStringLiteral("T"), {tagButton(kShotTitle)},
                                              {labelButton(kLeftLabel), durationTotal})}));
    EXPECT_EQ(shared[0][0].tagIds, (std::vector<QUuid>{first.id, first.id}));
    EXPECT_EQ(shared[0][1], (ReportCell{4, {first.id}, ReportValueType::duration}));
}

TEST(ReportAggregationBindings, MatchingABindingNeedsBothKinds) {
    const ReportCellBinding binding{
        QString(),
        QString(),
        {tagButton(kShotTitle), tagButton(kPassTitle), labelButton(kLeftLabel), placedTotal()}};
    const ReportCellBinding labelsOnly{QString(), QString(), {labelButton(kLeftLabel)}};
    const ReportCellBinding neither{
        QString(), QString(), {placedTotal(), ReportDimension::custom(kShotTitle)}};
    const struct {
        const ReportCellBinding& binding;
        VideoTag tag;
        bool matches;
    } cases[] = {
        {binding, tag(kPassTitle, 0, 1, {kLeftLabel}), true},
        {binding, tag(kPassTitle, 0, 1), false},
        {binding, tag(QStringLiteral("Save"), 0, 1, {kLeftLabel}), false},
        {labelsOnly, tag(QStringLiteral("Save"), 0, 1, {kLeftLabel}), true},
        {neither, tag(kShotTitle, 0, 1, {kLeftLabel}), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReportAggregationEngine::matches(c.binding, c.tag), c.matches) << c.tag.title.toStdString();
    }
}
