/*
 * Checks on real temporary folders that a package is replaced as a whole or not at all, and that
 * the file helpers copy, delete and compare as a save needs. Each save takes a plan with the
 * member files, media placements, removals and an optional stage callback, and reports one outcome
 * per placement. A refused or missing media file is only reported, while a failed write throws
 * DocumentError and must leave the old package readable with nothing beside it.
 */
#include "Platform/PackageSafeWrite.h"
#include "Platform/DocumentError.h"
#include "Platform/FileOperations.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

// Builds the smallest plan the tests need: one track file whose bytes tell which save produced the
// package.
PackageWritePlan planWith(const QByteArray& track) {
    PackageWritePlan plan;
    plan.members = FileTree::directory();
    plan.members.addChild("track.zentu-track", FileTree::file(track));
    return plan;
}

// Gives empty bytes when the file cannot be opened, so a lost package fails the comparison with
// "old" or "new".
QByteArray readTrack(const QString& package) {
    QFile file(package + "/track.zentu-track");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// stat follows symbolic links, so equal inodes alone would also fit a symlink; the tests check the
// link count too.
ino_t inodeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_ino;
}

nlink_t linkCount(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_nlink;
}

} // namespace

TEST(PackageSafeWriteTest, FirstWriteAndReplacementLeaveOnlyThePackage) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    writePackageSafely(package, planWith("one"));
    EXPECT_EQ(readTrack(package), "one");
    writePackageSafely(package, planWith("two"));
    EXPECT_EQ(readTrack(package), "two");
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), QStringList{"Game.zentu"});
}

TEST(PackageSafeWriteTest, MediaAreCarriedOverByHardLinkAndPlacedOnce) {
    TestSupport::TempDir dir;
    const QString video = dir.write("videos/game.mov", QByteArray(4096, 'v'));
    const QString package = dir.filePath("Game.zentu");

    PackageWritePlan first = planWith("one");
    // The second source does not exist. The save still goes through, and the outcomes come back in
    // the order of the placements.
    first.placements = {{video, "media/game.mov"}, {dir.filePath("videos/missing.mov"), "media/missing.mov"}};
    const PackageWriteReport report = writePackageSafely(package, first);
    ASSERT_EQ(report.placements.size(), 2u);
    EXPECT_EQ(report.placements[0], PlacementOutcome::placed);
    EXPECT_EQ(report.placements[1], PlacementOutcome::missingSource);
    EXPECT_EQ(inodeOf(package + "/media/game.mov"), inodeOf(video));
    EXPECT_EQ(linkCount(video), 2u);

    PackageWritePlan second = planWith("two");
    // The package being replaced is also the one its media are carried from, so the placement
    // below finds game.mov already there and must not link it again.
    second.carriedFrom = package;
    second.placements = {{video, "media/game.mov"}};
    const PackageWriteReport again = writePackageSafely(package, second);
    EXPECT_EQ(again.placements[0], PlacementOutcome::alreadyPresent);
    EXPECT_EQ(inodeOf(package + "/media/game.mov"), inodeOf(video));
    EXPECT_EQ(linkCount(video), 2u); // the old package's link is gone with it
}

TEST(PackageSafeWriteTest, RemovalsAndPlacementsStayInsideMedia) {
    TestSupport::TempDir dir;
    const QString video = dir.write("videos/game.mov", "v");
    const QString victim = dir.write("victim.txt", "keep me");
    const QString package = dir.filePath("Game.zentu");
    PackageWritePlan plan = planWith("one");
    // The first path climbs out at once. The second starts with media/ but resolves beside the
    // package, so checking the prefix is not enough. The third stays in the package but outside
    // media.
    plan.placements = {
        {video, "../escaped.mov"}, {video, "media/../../escaped.mov"}, {video, "stacks/x.mov"}};
    plan.removals = {"../victim.txt", "media/../../victim.txt"};
    const PackageWriteReport report = writePackageSafely(package, plan);
    for (PlacementOutcome outcome : report.placements) {
        EXPECT_EQ(outcome, PlacementOutcome::refused);
    }
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_FALSE(QFile::exists(dir.filePath("escaped.mov")));
}

TEST(PackageSafeWriteTest, AFailureBeforeTheSwapKeepsTheOldPackage) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    writePackageSafely(package, planWith("old"));
    // Each of these stages comes before the swap, so every round starts from the same "old"
    // package and must end with it.
    for (SaveStage failingStage : {SaveStage::writingMember, SaveStage::membersWritten,
                                   SaveStage::mediaPlaced, SaveStage::beforeSwap}) {
        PackageWritePlan plan = planWith("new");
        // Throwing from the callback stands in for a disk failure at that stage. If the writer
        // never reported the stage, nothing would throw and the test would fail.
        plan.onStage = [failingStage](SaveStage stage, const QString&) {
            if (stage == failingStage) {
                throw DocumentError(DocumentError::fileWriteFailed, "injected");
            }
        };
        EXPECT_THROW(writePackageSafely(package, plan), DocumentError);
        EXPECT_EQ(readTrack(package), "old");
        EXPECT_EQ(TestSupport::folderEntries(dir.path()), QStringList{"Game.zentu"});
    }
}

// Makes a folder unwritable: by permissions, or for root (who ignores them) by the immutable flag.
bool lockFolder(const QString& folder, bool locked) {
    if (::geteuid() != 0) {
        return ::chmod(QFile::encodeName(folder).constData(), locked ? 0555 : 0755) == 0;
    }
    // chattr fails where the flag is unsupported or not permitted; the result is then false and
    // the test is skipped.
    return TestSupport::ChildProcess::execute("chattr", {locked ? "+i" : "-i", folder}) == 0;
}

TEST(PackageSafeWriteTest, AReadOnlyFolderFailsAndChangesNothing) {
    TestSupport::TempDir dir;
    const QString folder = dir.filePath("locked");
    const QString package = folder + "/Game.zentu";
    QDir().mkpath(folder);
    // The old package has to be in place before the folder is locked.
    writePackageSafely(package, planWith("old"));
    if (!lockFolder(folder, true)) {
        GTEST_SKIP() << "cannot make a folder read-only here";
    }
    EXPECT_THROW(writePackageSafely(package, planWith("new")), DocumentError);
    // EXPECT_THROW carries on after a failure, so the folder is unlocked either way and its
    // contents can be deleted again.
    lockFolder(folder, false);
    EXPECT_EQ(readTrack(package), "old");
    EXPECT_EQ(TestSupport::folderEntries(folder), QStringList{"Game.zentu"});
}

TEST(PackageSafeWriteTest, AnUnwritableDestinationFailsAndChangesNothing) {
    TestSupport::TempDir dir;
    const QString blocker = dir.write("not-a-folder", "plain file");
    // The parent is a plain file, so no folder can be made under it, whatever the permissions or
    // user.
    EXPECT_THROW(writePackageSafely(blocker + "/Game.zentu", planWith("new")), DocumentError);
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "plain file");
}

TEST(PackageSafeWriteTest, LeftoversOfACrashedWriteAreClearedFirst) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    // A half-written track under the hidden working name beside the package. It must neither block
    // the new save, nor end up in it, nor stay behind.
    dir.write(".Game.zentu.saving/track.zentu-track", "half");
    writePackageSafely(package, planWith("new"));
    EXPECT_EQ(readTrack(package), "new");
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), QStringList{"Game.zentu"});
}

TEST(FileOperationsTest, StreamCopyCopiesAndCancels) {
    TestSupport::TempDir dir;
    // 3 MiB plus 7 bytes is no multiple of an even block size, so a copy in blocks ends on a short
    // one.
    QByteArray bytes(3 * 1024 * 1024 + 7, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        // As 31 is odd, all 256 byte values occur before the pattern repeats. The largest product
        // is about 97.5 million, which fits an int.
        bytes[i] = char(i * 31);
    }
    const QString source = dir.write("source.bin", bytes);
    qint64 lastProgress = 0;
    FileOperations::CopyControl control;
    control.onProgress = [&](qint64 done, qint64) { lastProgress = done; };
    FileOperations::streamCopy(source, dir.filePath("copy.bin"), control);
    QFile copy(dir.filePath("copy.bin"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);
    EXPECT_EQ(lastProgress, bytes.size());

    // Set before the copy starts, so it has to stop without leaving a partial file. The control
    // holds only a pointer, so the flag must outlive the call.
    std::atomic_bool cancelled{true};
    FileOperations::CopyControl stopping;
    stopping.cancelled = &cancelled;
    EXPECT_THROW(FileOperations::streamCopy(source, dir.filePath("cancelled.bin"), stopping), DocumentError);
    EXPECT_FALSE(QFile::exists(dir.filePath("cancelled.bin")));
    EXPECT_THROW(FileOperations::streamCopy(source, dir.filePath("copy.bin")), DocumentError); // exists
}

TEST(FileOperationsTest, RemoveTreeDoesNotFollowLinks) {
    TestSupport::TempDir dir;
    const QString kept = dir.write("outside/keep.txt", "keep");
    dir.write("tree/a/b.txt", "b");
    // The link leads to a folder outside the tree. Deleting through it would take keep.txt along;
    // only the link itself may go.
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("tree/a/link")));
    EXPECT_TRUE(FileOperations::removeTree(dir.filePath("tree")));
    EXPECT_TRUE(QFile::exists(kept));
}

TEST(FileOperationsTest, SameFileKnowsTwoNamesOfOneFile) {
    TestSupport::TempDir dir;
    const QString movie = dir.write("Games/Game.mov", "movie");
    const QString copy = dir.write("Games/Copy.mov", "movie");
    // link() does not create folders, so media has to exist before the hard link is made.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Game.zentu/media")));
    const QString linked = dir.filePath("Game.zentu/media/Game.mov");
    ASSERT_EQ(::link(QFile::encodeName(movie).constData(), QFile::encodeName(linked).constData()), 0);
    ASSERT_TRUE(QFile::link(movie, dir.filePath("Games/Shortcut.mov")));
    struct Case {
        const char* what;
        QString other;
        bool same;
    };
    // Identity is what counts, not path or content: the hard link has another path but is the same
    // file, while the copy has equal bytes and is not. An empty path matches nothing.
    const Case cases[] = {
        {"the path itself", movie, true},
        {"the path spelt another way", dir.filePath("Games/./Game.mov"), true},
        {"a hard link in a package", linked, true},
        {"a symbolic link to it", dir.filePath("Games/Shortcut.mov"), true},
        {"a copy with the same bytes", copy, false},
        {"a file that is not there", dir.filePath("Games/Gone.mov"), false},
        {"nothing", QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileOperations::sameFile(movie, c.other), c.same) << c.what;
    // With no file there is no inode to compare, so equal paths must decide.
    EXPECT_TRUE(FileOperations::sameFile(dir.filePath("Gone.mov"), dir.filePath("Gone.mov")))
        << "one path is one file, there or not";
}
