// Repairs of older projects on open.
#include "ProjectTestSupport.h"

#include "support/TempDir.h"

#include "Utilities/SystemColors.h"

#include <gtest/gtest.h>

using namespace ProjectTests;
using ProjectPackageSupport::keyOf;

namespace {

CustomTagButton button(const QString& label, QColor color, qint64 order) {
    CustomTagButton made =
        CustomTagButton::make(label, std::nullopt, 5, 5, color, true, CustomTagButtonKind::tag,
                              LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    made.order = order;
    return made;
}

VideoTag tagAt(const QString& title, int second, const QString& notes = "Button: x | Lead: 5s, Lag: 5s") {
    VideoTag tag = makeTag(title, QUrl::fromLocalFile("/v.mov"), 1, 2, notes);
    tag.createdAt = QDateTime(QDate(2024, 1, 1), QTime(0, 0, second), Qt::UTC);
    return tag;
}

} // namespace

TEST(ProjectMigrationsTest, RowsAreBuiltFromButtonTagsInCreationOrder) {
    ProjectDocument document;
    document.tagsData.tags = {tagAt("Shot", 3), tagAt("Pass", 1),
                              tagAt("Pass", 5), tagAt("Foul", 0, "typed by hand"),
                              tagAt("", 2),     tagAt("Corner", 4)};
    int changes = 0;
    document.trackRowStore.onChange = [&changes] { ++changes; };
    CustomTagWindow window = CustomTagWindow::make("Match", "");
    window.rows = {{QUuid::createUuid(),
                    "r",
                    {button("Pass", Qt::red, 3), button("Pass", Qt::blue, 9), button("Shot", Qt::green, 4)},
                    false}};
    document.migrateTrackRowsFromTags({window});

    const auto& rows = document.trackRowStore.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "Pass");
    EXPECT_EQ(rows[1].label, "Shot");
    EXPECT_EQ(rows[2].label, "Corner");
    EXPECT_EQ(rows[0].color, (CodableColor{1, 0, 0, 1})) << "the first of two alike buttons";
    EXPECT_EQ(rows[0].order, 3);
    EXPECT_EQ(rows[0].textColor, window.rows[0].buttons[0].buttonStyle.textColor);
    EXPECT_EQ(rows[2].color, CodableColor::fromColor(SystemColors::gray()));
    EXPECT_EQ(rows[2].textColor, (CodableColor{1, 1, 1, 1}));
    EXPECT_EQ(rows[2].order, 1);
    EXPECT_EQ(changes, 1);
}

TEST(ProjectMigrationsTest, StaleReferencesMoveToTheEmbeddedCopy) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    document.setFileURL(dir.filePath("Game.zentu"));
    const QUrl target = QUrl::fromLocalFile(dir.write("Game.zentu/media/game.mov", "copy"));
    const QUrl stale = QUrl::fromLocalFile("/Volumes/Card/game.mov");
    const QUrl other = QUrl::fromLocalFile("/Volumes/Card/other.mov");
    document.tagsData.tags = {makeTag("a", stale), makeTag("b", other), makeTag("c", target)};
    document.stacksData["Game"] =
        stackWith({clipItem(stale), stopFrameItem(stale, "f.png"), clipItem(other)});
    document.stacksData["Broken"] = "x";

    document.normalizeEmbeddedVideoURLs(target);
    EXPECT_EQ(document.tagsData.tags[0].videoURL, target);
    EXPECT_EQ(document.tagsData.tags[1].videoURL, other);
    const Stack stack = Stack::decode(document.stacksData["Game"]);
    EXPECT_EQ(stack.rows[0].items[0].content.videoURL(), target);
    EXPECT_EQ(stack.rows[0].items[1].content.videoURL(), target);
    EXPECT_EQ(stack.rows[0].items[1].content.asStopFrame()->imageFilename, "f.png");
    EXPECT_EQ(stack.rows[0].items[2].content.videoURL(), other);
    EXPECT_EQ(document.stacksData["Broken"], "x");
    EXPECT_FALSE(document.isDocumentEdited()) << "no source entry: nothing registered";
}

TEST(ProjectMigrationsTest, TheSourceEntryIsRekeyedAndRegistered) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    document.setFileURL(dir.filePath("Game.zentu"));
    const QUrl target = QUrl::fromLocalFile(dir.write("Game.zentu/media/game.mov", "copy"));
    document.sourceGroup.append(keyOf(QUrl::fromLocalFile("/Volumes/Card/game.mov")), 90);
    document.normalizeEmbeddedVideoURLs(target);
    EXPECT_EQ(document.sourceGroup.entries[0].sourceKey, keyOf(target));
    EXPECT_EQ(document.sourceGroup.entries[0].duration, 90);
    EXPECT_EQ(document.videoBookmarks.count(keyOf(target)), 1u);
    EXPECT_TRUE(document.isDocumentEdited());
}

TEST(ProjectMigrationsTest, TwoOutsideFilesOfTheSameNameChangeNothing) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    document.setFileURL(dir.filePath("Game.zentu"));
    const QUrl target = QUrl::fromLocalFile(dir.write("Game.zentu/media/game.mov", "copy"));
    const QUrl first = QUrl::fromLocalFile("/A/game.mov");
    document.sourceGroup.append(keyOf(first), 1);
    document.sourceGroup.append(keyOf(QUrl::fromLocalFile("/B/game.mov")), 1);
    document.tagsData.tags = {makeTag("a", first)};
    document.normalizeEmbeddedVideoURLs(target);
    EXPECT_EQ(document.tagsData.tags[0].videoURL, first);
    EXPECT_EQ(document.sourceGroup.entries[0].sourceKey, keyOf(first));
}
