/*
 * Checks how tags are turned into recipes for copies on another row: the rewritten notes, the
 * choice of tags and the name of the undo action. The recipes are plain values, so the tests need
 * no store.
 */
#include "Tagging/TrackRowCopy.h"
#include "Tagging/VideoTag.h"

#include <gtest/gtest.h>

namespace {

VideoTag sourceTag(const QString& title, const QString& notes = {}) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = title;
    tag.notes = notes;
    tag.timestamp = 12.5;
    tag.duration = 3;
    tag.videoURL = QUrl::fromLocalFile("/videos/match.mp4");
    tag.sourceButtonId = QUuid::createUuid();
    tag.appliedLabels = {AssignedTagLabel{}};
    return tag;
}

} // namespace

// The result opens with the target row's "Button:" line. Old button, lead, colour and shortcut
// parts go, while timestamps and the user's own text stay. Kept lines hold on to their
// indentation, and blank lines vanish.
TEST(TrackRowCopyTest, NotesRecipes) {
    struct Case {
        const char* name;
        QString source;
        QString expected;
    };
    const std::vector<Case> cases{
        {"empty", "", "Button: Shot"},
        {"tag-mode segments keep the user's note", "Button: Pass | Lead: 2s | nice ball",
         "Button: Shot\nnice ball"},
        {"tag-mode metadata only", "Button: Pass | Lead: 2s | Color: #ff0000", "Button: Shot"},
        {"tag-mode timestamp stays", "Button: Pass | Timestamp: 00:12 | note",
         "Button: Shot\nTimestamp: 00:12 | note"},
        {"five lines", "Button: Pass\nLead: 2s\n  user line\n\nTimestamp: 00:12",
         "Button: Shot\n  user line\nTimestamp: 00:12"},
        {"indented prefix dropped, lower case kept", "   Color: red\ncolor: red\n\tShortcut: K",
         "Button: Shot\ncolor: red"},
        {"blank line of spaces dropped", "a\n  \t \nb", "Button: Shot\na\nb"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackRowCopy::notes("Shot", sourceTag("Pass", c.source)), c.expected) << c.name;
    }
}

// The second tag already has the title "Shot" and gets no recipe, so the third tag becomes the
// second recipe.
TEST(TrackRowCopyTest, PlanSkipsTagsAlreadyOnTheRowAndKeepsOrder) {
    const QUuid category = QUuid::createUuid();
    const std::vector<VideoTag> tags{sourceTag("Pass", "x"), sourceTag("Shot"), sourceTag("Tackle")};
    const auto recipes = TrackRowCopy::plan(tags, "Shot", category);
    ASSERT_EQ(recipes.size(), 2u);
    // Start, duration and video come from the source tag, while the title and category are those
    // of the target row. The source's id ties the recipe back to its tag.
    EXPECT_EQ(recipes[0], (TrackRowCopy::Recipe{"Shot", 12.5, 3.0, category, "Button: Shot\nx",
                                                tags[0].videoURL, tags[0].id}));
    EXPECT_EQ(recipes[1].sourceId, tags[2].id);

    // A moment stays a moment: its missing duration is not replaced by zero.
    VideoTag moment = sourceTag("Pass");
    moment.duration.reset();
    EXPECT_FALSE(TrackRowCopy::plan({moment}, "Shot", category)[0].duration.has_value());
    EXPECT_TRUE(TrackRowCopy::plan({sourceTag("Shot")}, "Shot", category).empty());
}

TEST(TrackRowCopyTest, ActionNames) {
    EXPECT_EQ(TrackRowCopy::actionName(1), "Copy Tag to Row");
    EXPECT_EQ(TrackRowCopy::actionName(3), "Copy 3 Tags to Row");
}
