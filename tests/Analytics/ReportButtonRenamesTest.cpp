// A button renamed in build mode goes on counting the tags it made before, under a header of its
// new name or of its old one, as a renamed report header keeps its former name; a name another
// button now bears stays that button's.
#include "ReportTestSupport.h"

#include "Analytics/ReportButtonRenames.h"

#include <gtest/gtest.h>

using namespace ReportTest;

namespace {

CustomTagButton button(const QString& label, CustomTagButtonKind kind = CustomTagButtonKind::tag) {
    return CustomTagButton::make(label, std::nullopt, 0, 5, Qt::blue, true, kind,
                                 LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
}

VideoTag madeBy(const CustomTagButton& source, const QString& title, double at) {
    VideoTag made = tag(title, at, 5);
    made.sourceButtonId = source.id;
    return made;
}

VideoTag labelled(const CustomTagButton& labelButton, const QString& snapshot, double at) {
    VideoTag made = tag(QStringLiteral("Pass"), at, 5);
    made.appliedLabels.push_back({QUuid::createUuid(), labelButton.id, snapshot, {}});
    return made;
}

// The count of the one cell of a table with `row` as its row and a total as its column.
double countUnder(const ReportDimension& row, const std::vector<VideoTag>& tags,
                  const std::vector<CustomTagButton>& buttons) {
    const ReportTemplate report = ReportTest::report({table(QStringLiteral("T"), {row}, {placedTotal()})});
    const ReportTemplate counted = ReportButtonRenames::counting(report, tags, buttons);
    EXPECT_EQ(counted.tables.front().rows.front().identityKey(), row.identityKey());
    return ReportAggregationEngine::aggregateAll(tags, counted)
        .value(report.tables.front().id())
        .at(0)
        .at(0)
        .value;
}

} // namespace

TEST(ReportButtonRenames, ARenamedButtonsTagsCountUnderEitherName) {
    // "Defence" made a tag, was renamed "Defend" in build mode and made another.
    CustomTagButton defend = button(QStringLiteral("Defend"));
    const CustomTagButton attack = button(QStringLiteral("Attack"));
    // "Shot" became "Goal shot", and a new button took the name "Shot".
    const CustomTagButton goalShot = button(QStringLiteral("Goal shot"));
    const CustomTagButton shot = button(QStringLiteral("Shot"));
    // The label "Left" became "Left side".
    const CustomTagButton leftSide = button(QStringLiteral("Left side"), CustomTagButtonKind::label);
    const std::vector<CustomTagButton> buttons = {defend, attack, goalShot, shot, leftSide};
    const std::vector<VideoTag> tags = {
        madeBy(defend, QStringLiteral("Defence"), 1),
        madeBy(defend, QStringLiteral("Defend"), 2),
        madeBy(attack, QStringLiteral("Attack"), 3),
        madeBy(goalShot, QStringLiteral("Shot"), 4),
        madeBy(goalShot, QStringLiteral("Goal shot"), 5),
        madeBy(shot, QStringLiteral("Shot"), 6),
        labelled(leftSide, QStringLiteral("Left"), 7),
        labelled(leftSide, QStringLiteral("Left side"), 8),
        tag(QStringLiteral("Defence"), 9, 5), // typed in, made by no button
    };
    const struct {
        const char* name;
        ReportDimension header;
        double count;
    } cases[] = {
        {"the new name", tagButton(QStringLiteral("Defend")), 3},
        {"the old name", tagButton(QStringLiteral("Defence")), 3},
        {"a button never renamed", tagButton(QStringLiteral("Attack")), 1},
        {"a name another button took: its tags by title", tagButton(QStringLiteral("Shot")), 2},
        {"the renamed one leaves that name to the other", tagButton(QStringLiteral("Goal shot")), 1},
        {"a renamed label", labelButton(QStringLiteral("Left side")), 2},
        {"a label header does not take a tag button's names", labelButton(QStringLiteral("Defend")), 0},
        {"no button of that name, ever", tagButton(QStringLiteral("Corner")), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countUnder(c.header, tags, buttons), c.count) << c.name;
    }

    // A cell bound to the new name counts the old one's tags too.
    ReportTable bound = table(QStringLiteral("B"), {tagButton(QStringLiteral("Attack"))},
                              {tagButton(QStringLiteral("Attack"))});
    bound.cellBindings.push_back(
        {bound.rows[0].identityKey(), bound.columns[0].identityKey(), {tagButton(QStringLiteral("Defend"))}});
    const ReportTemplate report = ReportTest::report({bound});
    const auto grids =
        ReportAggregationEngine::aggregateAll(tags, ReportButtonRenames::counting(report, tags, buttons));
    EXPECT_EQ(grids.value(bound.id()).at(0).at(0).value, 3);

    // Without renamed buttons the report goes to the engine as it is.
    EXPECT_EQ(ReportButtonRenames::counting(report, {madeBy(attack, QStringLiteral("Attack"), 1)}, buttons),
              report);
}
