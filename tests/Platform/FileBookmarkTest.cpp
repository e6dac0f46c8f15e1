/*
 * Checks that a bookmark taken from an existing file leads back to it after the disk has changed.
 * The tests work on real files in a temporary folder: they create the bookmark first, then rename,
 * replace or delete the file, and only then resolve. A successful result carries the path found
 * now and a stale flag, so finding a file and finding it unchanged are separate answers.
 */
#include "Platform/FileBookmark.h"

#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Platform;

TEST(FileBookmarkTest, ResolvesTheSameFile) {
    TestSupport::TempDir dir;
    const QString path = dir.write("videos/game.mov", "video");
    const auto bookmark = FileBookmark::create(path);
    ASSERT_TRUE(bookmark);
    const auto resolved = FileBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, path);
    EXPECT_FALSE(resolved->isStale);
    EXPECT_EQ(FileBookmark::recordedPath(*bookmark), path);
}

TEST(FileBookmarkTest, FollowsARenameInItsFolder) {
    TestSupport::TempDir dir;
    const QString path = dir.write("videos/game.mov", "video");
    const auto bookmark = FileBookmark::create(path);
    ASSERT_TRUE(QFile::rename(path, dir.filePath("videos/renamed.mov")));
    const auto resolved = FileBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, dir.filePath("videos/renamed.mov"));
    // Found but stale: the bookmark was made for game.mov, while the file now answers to
    // renamed.mov.
    EXPECT_TRUE(resolved->isStale);
}

TEST(FileBookmarkTest, ReplacedFileResolvesStale) {
    TestSupport::TempDir dir;
    const QString path = dir.write("game.mov", "video");
    const auto bookmark = FileBookmark::create(path);
    // Made while the original still exists, so it cannot reuse the original's inode.
    const QString replacement = dir.write("replacement.tmp", "another file under the same name");
    QFile::remove(path);
    // While nothing is at the path, resolving may fail or name some other path, but it must not
    // report the old one.
    EXPECT_FALSE(FileBookmark::resolve(*bookmark) && FileBookmark::resolve(*bookmark)->path == path);
    ASSERT_TRUE(QFile::rename(replacement, path));
    const auto resolved = FileBookmark::resolve(*bookmark);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, path);
    // A different file under the bookmarked name still resolves, and only this flag tells the
    // caller about the exchange.
    EXPECT_TRUE(resolved->isStale);
}

TEST(FileBookmarkTest, DeletedFileDoesNotResolve) {
    TestSupport::TempDir dir;
    const QString path = dir.write("game.mov", "video");
    const auto bookmark = FileBookmark::create(path);
    QFile::remove(path);
    EXPECT_FALSE(FileBookmark::resolve(*bookmark));
}

TEST(FileBookmarkTest, RefusesWhatIsNotABookmark) {
    TestSupport::TempDir dir;
    EXPECT_FALSE(FileBookmark::create(dir.filePath("missing.mov")));
    EXPECT_FALSE(FileBookmark::create(dir.path())); // a folder
    // Each of these must give an empty result, not an exception, including the entry whose only
    // visible oddity is a relative path.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("not json"), QByteArray("{\"kind\":\"other\"}"),
          QByteArray(R"({"kind":"zentu-file-bookmark","version":1,"path":"relative",)"
                     R"("device":"1","inode":"2"})"),
          QByteArray(100000, 'x')}) {
        EXPECT_FALSE(FileBookmark::resolve(bytes));
    }
}
