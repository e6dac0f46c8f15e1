#include "Track/TagNavigationRule.h"
#include "Track/TagNavigationScope.h"

#include <gtest/gtest.h>

namespace {

VideoTag tag(const QString& title, double start, std::optional<double> duration = std::nullopt,
             bool buttonMade = true) {
    VideoTag t;
    t.id = QUuid::createUuid();
    t.title = title;
    t.timestamp = start;
    t.duration = duration;
    t.notes = buttonMade ? "Button: " + title + " | Lead: 2s" : QString("imported");
    return t;
}

double localTime(const VideoTag& t) {
    return t.timestamp;
}

} // namespace

TEST(TagNavigationScopeTest, ResolveTable) {
    const VideoTag buttonTag = tag("Pass", 1);
    const VideoTag importedTag = tag("Pass", 2, std::nullopt, false);
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    using Scope = TagNavigationScope;
    struct Case {
        const char* name;
        QSet<QUuid> ids;
        QSet<QString> rows;
        std::optional<QString> navigationRow;
        std::optional<VideoTag> editable;
        Scope expected;
    };
    const std::vector<Case> cases{
        {"a selected row", {}, {"Shot"}, "Pass", buttonTag, Scope::selection({}, {"Shot"})},
        {"two tags", {a, b}, {}, std::nullopt, std::nullopt, Scope::selection({a, b}, {})},
        {"one tag and a navigation row", {a}, {}, "Shot", buttonTag, Scope::navigationRow("Shot")},
        {"button-made editable tag", {buttonTag.id}, {}, std::nullopt, buttonTag, Scope::editableRow("Pass")},
        {"imported editable tag", {}, {}, std::nullopt, importedTag, Scope::everything()},
        {"nothing", {}, {}, std::nullopt, std::nullopt, Scope::everything()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Scope::resolve(c.ids, c.rows, c.navigationRow, c.editable), c.expected) << c.name;
    }

    // A walk that landed on the editable tag keeps its scope; another editable tag narrows it.
    EXPECT_EQ(Scope::resolveContinuing({}, {}, std::nullopt, buttonTag, buttonTag.id, Scope::everything()),
              Scope::everything());
    EXPECT_EQ(Scope::resolveContinuing({}, {}, std::nullopt, buttonTag, a, Scope::everything()),
              Scope::editableRow("Pass"));
}

TEST(TagNavigationScopeTest, FilterKeepsButtonTagsOfRows) {
    const std::vector<VideoTag> tags{tag("Pass", 1), tag("Pass", 2, std::nullopt, false), tag("Shot", 3),
                                     tag("Tackle", 4)};
    EXPECT_EQ(TagNavigationScope::editableRow("Pass").filter(tags), std::vector<VideoTag>{tags[0]});
    EXPECT_EQ(TagNavigationScope::selection({tags[3].id}, {"Pass"}).filter(tags),
              (std::vector<VideoTag>{tags[0], tags[3]}));
    EXPECT_EQ(TagNavigationScope::everything().filter(tags), tags);
}

TEST(TagNavigationRuleTest, BoundariesRunRowByRowThenByTime) {
    const VideoTag lateA = tag("A", 50);
    const VideoTag earlyB = tag("B", 5, 0.0);
    const VideoTag unmapped = tag("C", 1);
    const auto list =
        TagNavigationRule::boundaries({unmapped, earlyB, lateA}, {{"A", 0}, {"B", 1}}, localTime);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].tagId, lateA.id);
    EXPECT_EQ(list[1].tagId, earlyB.id);
    EXPECT_TRUE(list[1].isStartTime); // a zero-length tag's start sorts before its end
    EXPECT_FALSE(list[2].isStartTime);
    EXPECT_EQ(list[3].tagId, unmapped.id);
}

TEST(TagNavigationRuleTest, PositionAndSteps) {
    const VideoTag first = tag("A", 10, 5.0);
    const VideoTag second = tag("A", 30);
    const auto list = TagNavigationRule::boundaries({first, second}, {{"A", 0}}, localTime);
    ASSERT_EQ(list.size(), 3u); // start 10, end 15, start 30
    using TagNavigationRule::position;
    using TagNavigationRule::step;
    EXPECT_EQ(position(list, std::nullopt, false, true, 9.98), 0);
    EXPECT_EQ(position(list, std::nullopt, false, true, 9.96), std::nullopt);
    EXPECT_EQ(position(list, std::nullopt, false, true, 12), 0); // a start covers its tag
    EXPECT_EQ(position(list, first.id, true, true, 15), 1);      // the cursor wins

    EXPECT_EQ(step(list, std::nullopt, false, true, 30, true), 0);  // wraps after the last
    EXPECT_EQ(step(list, std::nullopt, false, true, 10, false), 2); // wraps before the first
    EXPECT_EQ(step(list, std::nullopt, false, true, 12, false), 0); // back to the tag's own start
    EXPECT_EQ(step(list, std::nullopt, false, true, 99, true), 0);  // past everything
    EXPECT_EQ(step(list, std::nullopt, false, true, 20, true), 2);
    EXPECT_EQ(step({}, std::nullopt, false, true, 20, true), std::nullopt);
    EXPECT_EQ(TagNavigationRule::indexFromPlayhead({}, 3, false), -1);
}
