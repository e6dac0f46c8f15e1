/*
 * Exercises a directory tree held in memory: building it, writing it to disk, and reading it back
 * under limits. Reading lists the members first and fetches a file's contents only when asked, so
 * several tests change the disk between those two steps. Links and other special entries must
 * never lead the reader outside the package or make it wait. Failures of a whole read or write
 * arrive as DocumentError, while a single unreadable member just gives no contents.
 */
#include "Platform/FileTree.h"
#include "Platform/DocumentError.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

TEST(FileTreeTest, WritesAndReadsBackATree) {
    TestSupport::TempDir dir;
    FileTree root = FileTree::directory();
    FileTree stacks = FileTree::directory();
    // Filled before it is added to root, so the result does not depend on whether addChild copies
    // its argument.
    stacks.addChild("Game.zentu-stack", FileTree::file("stack bytes"));
    root.addChild("stacks", stacks);
    root.addChild("track.zentu-track", FileTree::file("track"));
    root.addChild("empty", FileTree::directory());
    // A child's name must be a single path component; a refused one returns false and leaves the
    // tree as it was, hence the three children counted below.
    EXPECT_FALSE(root.addChild("../escape", FileTree::file("x")));
    EXPECT_FALSE(root.addChild("a/b", FileTree::file("x")));

    root.write(dir.filePath("package.zentu"));
    const FileTree read = FileTree::read(dir.filePath("package.zentu"));
    ASSERT_TRUE(read.isDirectory());
    EXPECT_EQ(read.children().size(), 3u);
    EXPECT_EQ(read.child("track.zentu-track")->regularFileContents(), QByteArray("track"));
    EXPECT_EQ(read.child("stacks")->child("Game.zentu-stack")->regularFileContents(),
              QByteArray("stack bytes"));
    EXPECT_TRUE(read.child("empty")->isDirectory());
}

TEST(FileTreeTest, ReadingNeverFollowsLinksAndCapsSizes) {
    TestSupport::TempDir dir;
    dir.write("outside/secret.txt", "secret");
    dir.write("package/big.bin", QByteArray(1000, 'b'));
    // Both targets exist, so following either link would succeed and show up as contents or
    // children below.
    ASSERT_TRUE(QFile::link(dir.filePath("outside/secret.txt"), dir.filePath("package/track.zentu-track")));
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("package/stacks")));

    const FileTree read = FileTree::read(dir.filePath("package"));
    EXPECT_EQ(read.child("track.zentu-track")->kind(), FileTree::Kind::other);
    EXPECT_FALSE(read.child("track.zentu-track")->regularFileContents());
    EXPECT_EQ(read.child("stacks")->kind(), FileTree::Kind::other);
    EXPECT_TRUE(read.child("stacks")->children().empty());
    // The limit is inclusive: the 1000-byte file is refused at 999 and read whole at 1000.
    EXPECT_FALSE(read.child("big.bin")->regularFileContents(999));
    EXPECT_EQ(read.child("big.bin")->regularFileContents(1000)->size(), 1000);
}

TEST(FileTreeTest, AFileMemberSwappedForALinkAfterListingIsNotRead) {
    TestSupport::TempDir dir;
    dir.write("outside/secret.txt", "secret");
    dir.write("package/active_stack.txt", "Game");
    const FileTree read = FileTree::read(dir.filePath("package"));
    // The tree already lists this name as a regular file, so the refusal has to come when the
    // contents are fetched.
    QFile::remove(dir.filePath("package/active_stack.txt"));
    ASSERT_TRUE(QFile::link(dir.filePath("outside/secret.txt"), dir.filePath("package/active_stack.txt")));
    EXPECT_FALSE(read.child("active_stack.txt")->regularFileContents());
}

TEST(FileTreeTest, DepthAndEntryLimits) {
    TestSupport::TempDir dir;
    dir.write("p/a/b/c/d.txt", "deep");
    for (int i = 0; i < 20; ++i) {
        dir.write(QString("p/many/%1.txt").arg(i), "x");
    }
    // The limits are depth, then entries. With depth 2, a is level one and b level two: b is still
    // listed, but its child c is not.
    const FileTree shallow = FileTree::read(dir.filePath("p"), {2, 1000});
    EXPECT_TRUE(shallow.child("a")->child("b")->children().empty());
    // Ten entries cannot cover the 20 files in many. The folder may also be missing altogether if
    // the budget runs out before it is reached, so both outcomes pass.
    const FileTree few = FileTree::read(dir.filePath("p"), {8, 10});
    EXPECT_LT(few.child("many") ? few.child("many")->children().size() : 0u, 20u);
}

TEST(FileTreeTest, WriteFailuresAreReported) {
    TestSupport::TempDir dir;
    FileTree root = FileTree::directory();
    root.addChild("a.txt", FileTree::file("a"));
    root.addChild("b.txt", FileTree::file("b"));
    // The missing parent folder is not created on the way; the write fails instead.
    EXPECT_THROW(root.write(dir.filePath("missing-parent/package")), DocumentError);

    try {
        // The callback is given each member's path relative to the package, and what it throws
        // must pass through write with its description intact.
        root.write(dir.filePath("package"), [](const QString& relative) {
            if (relative == "b.txt") {
                throw DocumentError(DocumentError::fileWriteFailed, "disk full");
            }
        });
        FAIL() << "the injected failure did not surface";
    } catch (const DocumentError& error) {
        EXPECT_EQ(error.description(), "disk full");
    }
    EXPECT_THROW(FileTree::read(dir.filePath("nothing-here")), DocumentError);
}

TEST(FileTreeTest, AMemberSwappedForAFifoAfterListingNeverBlocksTheReader) {
    TestSupport::TempDir dir;
    dir.write("package/track.zentu-track", "track");
    const FileTree read = FileTree::read(dir.filePath("package"));
    const QByteArray fifo = QFile::encodeName(dir.filePath("package/track.zentu-track"));
    QFile::remove(dir.filePath("package/track.zentu-track"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);

    // Opening a FIFO for reading normally waits for a writer, and none exists here, so the read
    // runs on its own thread where a hang can be timed.
    auto contents = std::async(std::launch::async,
                               [&] { return read.child("track.zentu-track")->regularFileContents(); });
    const bool finished = contents.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The future's destructor waits for its task, so a reader still stuck would hang the test even
    // after the assertion below had failed.
    if (!finished) {
        // Unblock the stuck open so the test can end.
        const int writer = ::open(fifo.constData(), O_WRONLY);
        ::close(writer);
    }
    ASSERT_TRUE(finished) << "the reader blocked on the FIFO";
    EXPECT_FALSE(contents.get());
}
