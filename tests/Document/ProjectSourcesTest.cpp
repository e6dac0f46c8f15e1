// Source references, bookmarks, packaged copies and the remap rule.
#include "ProjectTestSupport.h"

#include "support/TempDir.h"

#include "Platform/FileBookmark.h"
#include "Shared/StableTextHash.h"
#include "Stack/FrameCaptureUtility.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace ProjectTests;
using ProjectPackageSupport::keyOf;

namespace {

// Call it only while a file exists at path: the bookmark is taken straight out of the result, and
// none can be made for a missing file.
QByteArray bookmarkOf(const QString& path) {
    return Platform::FileBookmark::create(path).value();
}

} // namespace

TEST(ProjectSourcesTest, BookmarkFileNamesUseTheStableHash) {
    // With no bytes to fold in, the hash stays at its start value, 5381.
    EXPECT_EQ(ProjectDocument::bookmarkFilename(""), "5381.bookmark");
    // Each byte is folded in as hash * 33 + byte: 5381 * 33 + 97 = 177670, then * 33 + 98 =
    // 5863208, then * 33 + 99 = 193485963. Bookmarks are found by this name, so a changed hash
    // would orphan those already on disk.
    EXPECT_EQ(ProjectDocument::bookmarkFilename("abc"), "193485963.bookmark");
    EXPECT_NE(ProjectDocument::bookmarkFilename("abd"), ProjectDocument::bookmarkFilename("abc"));
    // Hashed over UTF-8 bytes: "é" is two bytes, 0xC3 0xA9.
    EXPECT_EQ(stableTextHash(QString::fromUtf8("\xC3\xA9")), (5381ull * 33 + 0xC3) * 33 + 0xA9);
}

// Each step takes away the route that answered before it, so the next answer can only come from
// the next route. Reordering the steps would let an earlier route hide a later one.
TEST(ProjectSourcesTest, ResolutionRoutesInOrder) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    const QString video = dir.write("videos/game.mov", "v");
    const QString key = keyOf(QUrl::fromLocalFile(video));

    EXPECT_EQ(document.resolvedURL(key), QUrl::fromLocalFile(video)) << "the key's own file";
    // A bookmark wins and follows a rename.
    document.videoBookmarks[key] = bookmarkOf(video);
    // The bookmark was taken before the rename, so it has to identify the file itself and not its
    // path. With the old path gone, the key alone could no longer lead to the video.
    QFile::rename(video, dir.filePath("videos/renamed.mov"));
    EXPECT_EQ(document.resolvedURL(key), QUrl::fromLocalFile(dir.filePath("videos/renamed.mov")));
    // A bookmark to a deleted file yields nothing, and so does the gone key; then the packaged copy.
    QFile::remove(dir.filePath("videos/renamed.mov"));
    EXPECT_FALSE(document.resolvedURL(key));
    // A packaged copy can be looked for only once the document knows its package. The dead
    // bookmark is still stored here, so failing to resolve it must fall through to the copy and
    // not end the search.
    document.setFileURL(dir.filePath("Game.zentu"));
    // The copy's folder is named by the hash of the whole key, while the file keeps the key's own
    // file name. Two sources both called game.mov therefore get separate folders.
    dir.write("Game.zentu/media/" + stableTextHashText(key) + "/game.mov", "copy");
    EXPECT_EQ(document.resolvedURL(key),
              QUrl::fromLocalFile(dir.filePath("Game.zentu/media/" + stableTextHashText(key) + "/game.mov")));
    EXPECT_FALSE(document.resolvedURL("not a url"));
}

// Both files exist and both bookmarks can be made, so acceptance depends only on which package the
// document owns.
TEST(ProjectSourcesTest, BookmarksIntoAnotherPackageAreRefused) {
    TestSupport::TempDir dir;
    const QString inOther = dir.write("Other.zentu/media/game.mov", "v");
    const QString inOwn = dir.write("Own.zentu/media/game.mov", "v");
    ProjectDocument document;
    EXPECT_FALSE(document.resolveSourceBookmark(bookmarkOf(inOwn))) << "an unsaved project owns no package";
    document.setFileURL(dir.filePath("Own.zentu"));
    // The same file was refused two lines earlier; only the document's file URL has changed.
    EXPECT_EQ(document.resolveSourceBookmark(bookmarkOf(inOwn)), QUrl::fromLocalFile(inOwn));
    EXPECT_FALSE(document.resolveSourceBookmark(bookmarkOf(inOther)));
    // Bytes that are no bookmark give an empty result, just as a refused one does, so callers have
    // one case to handle.
    EXPECT_FALSE(document.resolveSourceBookmark("garbage"));
}

// Import only fills gaps: "a" keeps the bytes it has and "b" is added. It also leaves the edited
// flag alone, so bringing in bookmarks does not by itself ask for a save.
TEST(ProjectSourcesTest, ImportKeepsExistingBookmarks) {
    ProjectDocument document;
    document.videoBookmarks["a"] = "old";
    document.importSourceBookmarks({{"a", "new"}, {"b", "b"}});
    EXPECT_EQ(document.videoBookmarks.at("a"), "old");
    EXPECT_EQ(document.videoBookmarks.at("b"), "b");
    EXPECT_FALSE(document.isDocumentEdited());
}

// The source group is walked before the stacks, which puts gone ahead of clipOnly. The duplicates
// are deliberate: gone is in both the group and a stack, and clipOnly is in two clips.
TEST(ProjectSourcesTest, MissingSourcesListEachKeyOnceInOrder) {
    TestSupport::TempDir dir;
    const QUrl present = QUrl::fromLocalFile(dir.write("present.mov", "v"));
    const QUrl gone = QUrl::fromLocalFile(dir.filePath("gone.mov"));
    const QUrl clipOnly = QUrl::fromLocalFile(dir.filePath("clip-only.mov"));
    ProjectDocument document;
    document.sourceGroup.append(keyOf(present), 10);
    document.sourceGroup.append(keyOf(gone), 10);
    document.stacksData["Game"] = stackWith({clipItem(clipOnly), clipItem(clipOnly), clipItem(gone)});
    // Data that cannot be decoded adds no keys and must not stop the walk over the other stacks.
    document.stacksData["Broken"] = "x";
    EXPECT_EQ(document.missingSourceKeys(), (std::vector<QString>{keyOf(gone), keyOf(clipOnly)}));
    // Entry 1 is gone, leaving only present in the group. "Game" has to go too, because its clips
    // still refer to both missing files, whereas "Broken" may stay.
    document.sourceGroup.entries.erase(document.sourceGroup.entries.begin() + 1);
    document.stacksData.erase("Game");
    EXPECT_TRUE(document.missingSourceKeys().empty());
}

// The tags and the project name one video by two URLs with the same file name. While neither file
// exists, that must count as one missing source and not two.
TEST(ProjectSourcesTest, AOneVideoProjectIsMissingItsVideoOnceAndOnlyWhenNoNameOfItResolves) {
    TestSupport::TempDir dir;
    const QUrl original = QUrl::fromLocalFile(dir.filePath("Videos/Good.mp4"));
    const QUrl copy = QUrl::fromLocalFile(dir.filePath("League.zentu/media/Good.mp4"));
    ProjectDocument document;
    document.tagsData.tags = {makeTag("Shot", original), makeTag("Goal", original)};
    document.videoURL = copy;
    // These bytes resolve to nothing, so merely having a bookmark must not make the source count
    // as found.
    document.videoBookmarks[keyOf(copy)] = "stale";
    EXPECT_EQ(document.missingSourceKeys(), (std::vector<QString>{keyOf(original)}))
        << "asked for once, by the name its tags use";

    // No file URL was set on the document, so the copy is reached through videoURL and not through
    // a package lookup. The tags still name the absent original.
    dir.write("League.zentu/media/Good.mp4", "v");
    EXPECT_TRUE(document.missingSourceKeys().empty()) << "the project's copy stands in for the original";
}

// The old video is never written to disk: relocation has to work when the source is already gone,
// so it can rely only on the key and on what the document holds.
TEST(ProjectSourcesTest, RelocateMovesModelsFramesAndBookmarks) {
    TestSupport::TempDir dir;
    const QUrl old = QUrl::fromLocalFile(dir.filePath("old/game.mov"));
    const QUrl replacement = QUrl::fromLocalFile(dir.write("new/match.mov", "v"));
    ProjectDocument document;
    document.tagsData.tags = {makeTag("Pass", old)};
    document.stacksData["Game"] = stackWith({stopFrameItem(old, "f.png")}, old);
    document.sourceGroup.append(keyOf(old), 42);
    document.videoBookmarks[keyOf(old)] = "stale";
    // A stop frame stores just "f.png"; the folder is derived from the video's URL. If the frames
    // did not follow the video, the item would look for its image in the replacement's empty
    // folder.
    QFile frame(FrameCaptureUtility::framesDirectory(old) + "/f.png");
    ASSERT_TRUE(frame.open(QIODevice::WriteOnly));
    frame.write("png");
    frame.close();

    const auto remap = document.relocateSource(keyOf(old), replacement);
    ASSERT_TRUE(remap);
    EXPECT_EQ(remap->old, old);
    EXPECT_EQ(document.tagsData.tags[0].videoURL, replacement);
    // Stacks are held as encoded bytes, so the result shows only after decoding the stored entry
    // again.
    const Stack stack = Stack::decode(document.stacksData["Game"]);
    EXPECT_EQ(stack.rows[0].items[0].content.videoURL(), replacement);
    EXPECT_EQ(stack.videoURL, old) << "the stack's own video is not a reference";
    EXPECT_EQ(document.sourceGroup.entries[0].sourceKey, keyOf(replacement));
    // Only the key of the entry changes; the duration of 42 stays with it, as does its place in
    // the group.
    EXPECT_EQ(document.sourceGroup.entries[0].duration, 42);
    EXPECT_EQ(document.videoBookmarks.count(keyOf(old)), 0u);
    // The stale entry is not carried over to the new key. A bookmark is made from the replacement,
    // which is possible because that file exists.
    EXPECT_EQ(document.videoBookmarks.count(keyOf(replacement)), 1u);
    EXPECT_TRUE(QFile::exists(FrameCaptureUtility::framesDirectory(replacement) + "/f.png"));
    EXPECT_TRUE(document.isDocumentEdited());

    ProjectDocument untouched;
    // An unusable key is turned down before anything is touched, so the edited flag stays clear.
    EXPECT_FALSE(untouched.relocateSource("not a url", replacement));
    EXPECT_FALSE(untouched.isDocumentEdited());
}

// Old and new key are equal here, so dropping the old entry after storing the new one would lose
// the bookmark altogether.
TEST(ProjectSourcesTest, RelocatingToTheSameKeyReplacesOrKeepsItsBookmark) {
    TestSupport::TempDir dir;
    const QString path = dir.write("game.mov", "v");
    const QString key = keyOf(QUrl::fromLocalFile(path));
    ProjectDocument document;
    document.videoBookmarks[key] = "old bytes";
    document.relocateSource(key, QUrl::fromLocalFile(path));
    EXPECT_NE(document.videoBookmarks.at(key), "old bytes");
    QFile::remove(path);
    // The first call replaced the marker bytes, so they are put back before trying again with the
    // file deleted.
    document.videoBookmarks[key] = "old bytes";
    document.relocateSource(key, QUrl::fromLocalFile(path));
    EXPECT_EQ(document.videoBookmarks.at(key), "old bytes") << "no new bookmark could be made";
}

TEST(ProjectSourcesTest, RegisterAndSeed) {
    TestSupport::TempDir dir;
    const QUrl video = QUrl::fromLocalFile(dir.write("game.mov", "v"));
    ProjectDocument document;
    // Registering stores a bookmark but leaves the source group empty; filling the group is left
    // to seedSourceGroupIfNeeded.
    document.registerVideoSource(video, false);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(document.videoBookmarks.count(keyOf(video)), 1u);
    EXPECT_TRUE(document.sourceGroup.entries.empty());

    ProjectDocument known;
    known.videoBookmarks[keyOf(video)] = "x";
    // A key that already has a bookmark does not mark the document edited, yet passing true still
    // records it as eligible for moving.
    known.registerVideoSource(video, true);
    EXPECT_FALSE(known.isDocumentEdited());
    EXPECT_EQ(known.moveEligibleSourceKeys.count(keyOf(video)), 1u);

    ProjectDocument missing;
    // No bookmark can be made for an absent file, so none is stored, but the document still counts
    // as edited.
    missing.registerVideoSource(QUrl::fromLocalFile(dir.filePath("missing.mov")), false);
    EXPECT_TRUE(missing.isDocumentEdited());
    EXPECT_TRUE(missing.videoBookmarks.empty());

    // Seeding acts only on an empty group and enters the video with duration 0. The second call,
    // with another video, therefore adds nothing.
    document.seedSourceGroupIfNeeded(video);
    ASSERT_EQ(document.sourceGroup.entries.size(), 1u);
    EXPECT_EQ(document.sourceGroup.entries[0].duration, 0);
    document.seedSourceGroupIfNeeded(QUrl::fromLocalFile("/other.mov"));
    EXPECT_EQ(document.sourceGroup.entries.size(), 1u);
}

// The places are filled from the lowest rank to the highest: flat media folder, hashed folder,
// recorded path. Each new file must win over those already there, which proves the order without
// deleting any.
TEST(ProjectSourcesTest, EmbeddedCopiesAreFoundInTheirOrderOfPlaces) {
    TestSupport::TempDir dir;
    const QUrl video = QUrl::fromLocalFile("/elsewhere/game.mov");
    const QString key = keyOf(video);
    ProjectDocument document;
    EXPECT_FALSE(document.embeddedMediaURL(key)) << "unsaved";
    document.setFileURL(dir.filePath("Game.zentu"));
    // Recorded paths are relative to the package. The entry alone is not enough; until the file
    // exists the lookup moves on to the other places.
    document.embeddedSources[key] = "media/recorded/game.mov";
    EXPECT_FALSE(document.embeddedMediaURL(key));
    const QString flat = dir.write("Game.zentu/media/game.mov", "flat");
    EXPECT_EQ(document.embeddedMediaURL(key), QUrl::fromLocalFile(flat));
    const QString hashed = dir.write("Game.zentu/media/" + stableTextHashText(key) + "/game.mov", "hashed");
    EXPECT_EQ(document.embeddedMediaURL(key), QUrl::fromLocalFile(hashed));
    const QString recorded = dir.write("Game.zentu/media/recorded/game.mov", "recorded");
    EXPECT_EQ(document.embeddedMediaURL(key), QUrl::fromLocalFile(recorded));
    EXPECT_FALSE(document.embeddedMediaURL("not a url"));
    // This is a valid URL but has no file name, so there is nothing to look for in the media
    // folders.
    EXPECT_FALSE(document.embeddedMediaURL("file:///"));
}

TEST(ProjectSourcesTest, ApplyEmbeddedSourceRemapRekeysToTheCopies) {
    TestSupport::TempDir dir;
    const QUrl first = QUrl::fromLocalFile("/card/a.mov");
    const QUrl second = QUrl::fromLocalFile("/card/b.mov");
    const QUrl third = QUrl::fromLocalFile("/card/c.mov");
    ProjectDocument document;
    document.setFileURL(dir.filePath("Game.zentu"));
    // The folder numbers run against the order of the keys: a.mov comes first by key, but
    // media/1/b.mov comes first by path. This tells apart the two orders checked below.
    const QString copyA = dir.write("Game.zentu/media/2/a.mov", "a");
    const QString copyB = dir.write("Game.zentu/media/1/b.mov", "b");
    // The third copy is listed but never written, so its entry must come through the remap
    // unchanged.
    document.embeddedSources = {
        {keyOf(first), "media/2/a.mov"}, {keyOf(second), "media/1/b.mov"}, {keyOf(third), "media/3/c.mov"}};
    document.tagsData.tags = {makeTag("Pass", first)};
    document.sourceGroup.append(keyOf(first), 5);
    document.sourceGroup.append(keyOf(second), 6);
    document.stacksData["Game"] = stackWith({clipItem(second)});

    EXPECT_EQ(document.applyEmbeddedSourceRemap(), QUrl::fromLocalFile(copyB)) << "the path sorting first";
    EXPECT_EQ(document.tagsData.tags[0].videoURL, QUrl::fromLocalFile(copyA));
    EXPECT_EQ(Stack::decode(document.stacksData["Game"]).rows[0].items[0].content.videoURL(),
              QUrl::fromLocalFile(copyB));
    // The group keeps its own order, a before b, even though the returned URL is chosen by path.
    EXPECT_EQ(document.sourceGroup.orderedKeys(),
              (QStringList{keyOf(QUrl::fromLocalFile(copyA)), keyOf(QUrl::fromLocalFile(copyB))}));
    EXPECT_EQ(document.embeddedSources.count(keyOf(third)), 1u) << "a missing copy keeps its key";
    // Only the key changes to the copy's URL. The relative path stays, so the lookup still finds
    // the same file in the package.
    EXPECT_EQ(document.embeddedSources.at(keyOf(QUrl::fromLocalFile(copyA))), "media/2/a.mov");
    EXPECT_EQ(document.videoBookmarks.count(keyOf(QUrl::fromLocalFile(copyA))), 1u);
    EXPECT_FALSE(document.isDocumentEdited());

    // Already keyed by the copies: nothing changes but the bookmarks are made anew.
    const auto table = document.embeddedSources;
    // Emptying the bookmarks shows that the second pass makes them itself: two, one for each copy
    // that exists and none for c.mov.
    document.videoBookmarks.clear();
    document.applyEmbeddedSourceRemap();
    EXPECT_EQ(document.embeddedSources, table);
    EXPECT_EQ(document.tagsData.tags[0].videoURL, QUrl::fromLocalFile(copyA));
    EXPECT_EQ(document.videoBookmarks.size(), 2u);
}

// A reference moves if it is the old URL, or if it has the same file name and its file is missing.
// So c/game.mov follows, d/game.mov stays because it exists, and e/other.mov stays because its
// name differs, although it is missing too.
TEST(ProjectSourcesTest, RemapRuleRewritesOnlyTheOldAndMissingNamesakes) {
    TestSupport::TempDir dir;
    const QUrl old = QUrl::fromLocalFile(dir.filePath("a/game.mov"));
    const QUrl replacement = QUrl::fromLocalFile(dir.write("b/game.mov", "v"));
    const QUrl missingNamesake = QUrl::fromLocalFile(dir.filePath("c/game.mov"));
    const QUrl presentNamesake = QUrl::fromLocalFile(dir.write("d/game.mov", "v"));
    const QUrl other = QUrl::fromLocalFile(dir.filePath("e/other.mov"));
    ProjectDocument document;
    document.tagsData.tags = {makeTag("1", old), makeTag("2", replacement), makeTag("3", missingNamesake),
                              makeTag("4", presentNamesake), makeTag("5", other)};
    document.stacksData["Untouched"] = stackWith({clipItem(other)});
    document.stacksData["Broken"] = "x";
    // Comparing the exact bytes, not the decoded stack, is what reveals a needless re-encoding.
    const QByteArray untouched = document.stacksData["Untouched"];
    document.relocateSource(keyOf(old), replacement);
    const auto& tags = document.tagsData.tags;
    EXPECT_EQ(tags[0].videoURL, replacement);
    EXPECT_EQ(tags[1].videoURL, replacement);
    EXPECT_EQ(tags[2].videoURL, replacement);
    EXPECT_EQ(tags[3].videoURL, presentNamesake);
    EXPECT_EQ(tags[4].videoURL, other);
    EXPECT_EQ(document.stacksData["Untouched"], untouched)
        << "a stack without affected items is not re-encoded";
    EXPECT_EQ(document.stacksData["Broken"], "x");
}

TEST(ProjectSourcesTest, MigratingFramesNeverReplacesExistingImages) {
    const QUrl from = QUrl::fromLocalFile("/frames/from.mov");
    const QUrl to = QUrl::fromLocalFile("/frames/to.mov");
    // The file closes when the QFile leaves scope, so the bytes are on disk before
    // migrateFrameCache looks for them.
    const auto writeFrame = [](const QUrl& video, const QString& name, const QByteArray& bytes) {
        QFile file(FrameCaptureUtility::framesDirectory(video) + "/" + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    writeFrame(from, "a.png", "from-a");
    writeFrame(from, "b.png", "from-b");
    // b.png exists on both sides with different bytes, so the content shows which one survived.
    writeFrame(to, "b.png", "to-b");
    ProjectDocument document;
    document.migrateFrameCache(from, to);
    EXPECT_EQ(readFile(FrameCaptureUtility::framesDirectory(to) + "/a.png"), "from-a");
    EXPECT_EQ(readFile(FrameCaptureUtility::framesDirectory(to) + "/b.png"), "to-b");
    // Frames are copied, not moved: whatever still refers to the old video keeps its images.
    EXPECT_EQ(readFile(FrameCaptureUtility::framesDirectory(from) + "/a.png"), "from-a");
    document.migrateFrameCache(from, from); // the same folder: nothing to do
}
