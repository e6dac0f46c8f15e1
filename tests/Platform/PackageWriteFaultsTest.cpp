// The package writer under injected file-system failures, concurrent writers and interruptions.
#include "Platform/DocumentError.h"
#include "Platform/FileOperations.h"
#include "Platform/PackageSafeWrite.h"

#include "support/FaultInjection.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Platform;
using Step = FileOperations::Step;
using TestSupport::InjectedFault;

namespace {

// A file that cannot be opened reads as empty, so a missing member shows up in the callers as size
// 0 or as unequal content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An old package with a track, a carried video and a carried file in a nested media folder.
struct OldPackage {
    // Declared first because the two paths below are initialised from it, in declaration order.
    TestSupport::TempDir dir;
    QString package = dir.filePath("Game.zentu");
    // Lies outside the package, so it can only get in through a placement. The three videos differ
    // in size (70000, 50000 and 30000 bytes), so a size check also notices a mix-up.
    QString newVideo = dir.write("videos/new.mov", QByteArray(70000, 'n'));

    OldPackage() {
        dir.write("Game.zentu/track.zentu-track", "old");
        dir.write("Game.zentu/media/game.mov", QByteArray(50000, 'g'));
        dir.write("Game.zentu/media/0123abcd/clip.mov", QByteArray(30000, 'c'));
        dir.write("Game.zentu/damaged/track-1", "kept");
    }

    // Describes a save over the same package: the track and a stack are written afresh, the two
    // folders are carried over from the package now at that name, and the new video is placed. It
    // only builds a plan and touches no file, so a test can call it repeatedly.
    PackageWritePlan nextVersion() const {
        PackageWritePlan plan;
        plan.members = FileTree::directory();
        plan.members.addChild("track.zentu-track", FileTree::file("new"));
        FileTree stacks = FileTree::directory();
        stacks.addChild("Game.zentu-stack", FileTree::file("stack"));
        plan.members.addChild("stacks", stacks);
        plan.carriedFrom = package;
        plan.carriedFolders = {"media", "damaged"};
        // The target lies below "media", which is also carried, so the finished folder has to hold
        // both the carried files and the placed one.
        plan.placements = {{newVideo, "media/9876fedc/new.mov"}};
        return plan;
    }

    // The package at its name is one whole version; returns which.
    QByteArray completeVersion() const {
        // The track's text identifies the version. The carried files belong to both versions and
        // are checked either way. A missing package yields an empty track and failed expectations,
        // not an early return.
        const QByteArray track = readFile(package + "/track.zentu-track");
        EXPECT_EQ(readFile(package + "/media/game.mov").size(), 50000);
        EXPECT_EQ(readFile(package + "/media/0123abcd/clip.mov").size(), 30000);
        EXPECT_EQ(readFile(package + "/damaged/track-1"), "kept");
        if (track == "new") {
            EXPECT_EQ(readFile(package + "/stacks/Game.zentu-stack"), "stack");
            EXPECT_EQ(readFile(package + "/media/9876fedc/new.mov").size(), 70000);
        }
        return track;
    }
};

} // namespace

// Runs one undisturbed save to count its injectable steps, then repeats the save on a fresh
// package once per step, failing step 1, then step 2, up to the last. This relies on equal
// packages taking the same number of steps.
TEST(PackageWriteFaultsTest, EveryInjectedFailureLeavesACompleteVersionAndIsReported) {
    int steps = 0;
    {
        OldPackage counting;
        InjectedFault counter;
        writePackageSafely(counting.package, counting.nextVersion());
        steps = counter.count();
    }
    // Keeps the loop from passing emptily: with a count of 0 it would not run at all.
    ASSERT_GT(steps, 15) << "links, copies, writes, flushes and renames are all injectable";

    for (int failAt = 1; failAt <= steps; ++failAt) {
        SCOPED_TRACE(failAt);
        OldPackage old;
        bool reported = false;
        InjectedFault fault(failAt);
        // Only DocumentError counts as a report. Another exception type would leave the test body
        // and fail the test.
        try {
            writePackageSafely(old.package, old.nextVersion());
        } catch (const DocumentError&) {
            reported = true;
        }
        // A fault that never fired would mean this run took fewer steps than the counted one, and
        // its result would prove nothing.
        ASSERT_TRUE(fault.fired());
        // A failed link falls back to a copy, and only that may go unreported.
        EXPECT_TRUE(reported || fault.failedStep() == Step::link) << fault.failedPath().toStdString();
        const QByteArray version = old.completeVersion();
        if (reported) {
            // Only a failed flush of the swap itself leaves the new version in place (complete).
            const bool swapFlush = fault.failedStep() == Step::flush && fault.failedPath() == old.dir.path();
            // For example, a failed rename must leave "old", while a failed flush of the folder
            // that holds the package comes after the swap and so finds "new".
            EXPECT_EQ(version, swapFlush ? "new" : "old") << fault.failedPath().toStdString();
        } else {
            EXPECT_EQ(version, "new");
        }
        // The source video must outlive the save whatever happened, so placing it may not move it
        // away.
        EXPECT_EQ(readFile(old.newVideo).size(), 70000);
    }
}

TEST(PackageWriteFaultsTest, AMediaFileThatCannotBeCarriedFailsTheSave) {
    OldPackage old;
    // Both steps have to fail, since a failed link alone is made good by a copy and the save would
    // succeed. The returned value is the error the step reports, and 0 lets it proceed.
    FileOperations::setFaultInjector([](Step step, const QString& path) {
        return (step == Step::link || step == Step::copy) && path.endsWith("/game.mov") ? EIO : 0;
    });
    EXPECT_THROW(writePackageSafely(old.package, old.nextVersion()), DocumentError);
    // The injector is global and would reach into later saves. EXPECT_THROW lets the test go on
    // after a mismatch, so this line is still reached.
    FileOperations::setFaultInjector({});
    EXPECT_EQ(old.completeVersion(), "old");
    // Nothing else may remain beside the package, neither a lock file nor an unfinished package.
    EXPECT_EQ(TestSupport::folderEntries(old.dir.path()), (QStringList{"Game.zentu", "videos"}));
}

TEST(PackageWriteFaultsTest, AFailedFlushFailsTheSave) {
    OldPackage old;
    // Hits the flush of the nested media folder, which is carried rather than newly written. The
    // save must give up before the swap, so the old version stays.
    FileOperations::setFaultInjector([](Step step, const QString& path) {
        return step == Step::flush && path.endsWith("/0123abcd") ? EIO : 0;
    });
    EXPECT_THROW(writePackageSafely(old.package, old.nextVersion()), DocumentError);
    FileOperations::setFaultInjector({});
    EXPECT_EQ(old.completeVersion(), "old");
}

TEST(PackageWriteFaultsTest, ATwoRenameSwapStoppedHalfWayIsRestoredToTheNewestVersion) {
    OldPackage old;
    // The interruption ends a whole process, so it happens in a child. The injector set there does
    // not exist in the parent, and _exit runs no destructors, so the child's copy of `old` leaves
    // the folder for the parent to examine.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // No exchange on this "file system"; the process dies between the fallback's two renames.
        const QString package = old.package;
        FileOperations::setFaultInjector([package](Step step, const QString& path) {
            if (step == Step::exchange) {
                return EINVAL;
            }
            // The injector runs before the step it is asked about. Exiting at the rename that
            // names the package therefore leaves the old version moved away and the new one not
            // yet in place.
            if (step == Step::rename && path == package) {
                ::_exit(0);
            }
            return 0;
        });
        // The exit code tells the parent what happened: 0 for the intended stop, 2 for an
        // exception, 3 for a save that finished without reaching the stop.
        try {
            writePackageSafely(old.package, old.nextVersion());
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_FALSE(QFile::exists(old.package)) << "stopped between the renames";

    // The next write restores before it clears anything, and loses nothing.
    EXPECT_TRUE(recoverInterruptedSave(old.package));
    // The new version was already complete when the swap began, so recovery puts that one in place
    // and not the old one.
    EXPECT_EQ(old.completeVersion(), "new");
    PackageWritePlan next = old.nextVersion();
    // The video is now inside the recovered package and must arrive by being carried from there.
    // The check for its 70000 bytes below would fail if recovery had lost it.
    next.placements.clear();
    writePackageSafely(old.package, next);
    EXPECT_EQ(old.completeVersion(), "new");
    EXPECT_EQ(TestSupport::folderEntries(old.dir.path()), (QStringList{"Game.zentu", "videos"}));
}

TEST(PackageWriteFaultsTest, TheTwoRenameFallbackSwapsCompletely) {
    OldPackage old;
    // Refuses the exchange with a different error than the test above; this one must lead to the
    // two renames as well.
    FileOperations::setFaultInjector(
        [](Step step, const QString&) { return step == Step::exchange ? ENOSYS : 0; });
    writePackageSafely(old.package, old.nextVersion());
    FileOperations::setFaultInjector({});
    EXPECT_EQ(old.completeVersion(), "new");
    EXPECT_EQ(TestSupport::folderEntries(old.dir.path()), (QStringList{"Game.zentu", "videos"}));
}

// Two threads and a second process save to one name for the same 1.5 seconds, which covers
// exclusion both within a process and between processes.
TEST(PackageWriteFaultsTest, ConcurrentWritersOfOnePackageNeverInterleave) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    // Each writer's version: 40 members all naming the writer.
    const auto versionOf = [](const QByteArray& writer) {
        PackageWritePlan plan;
        plan.members = FileTree::directory();
        FileTree stacks = FileTree::directory();
        for (int i = 0; i < 40; ++i) {
            stacks.addChild(QStringLiteral("S%1.zentu-stack").arg(i), FileTree::file(writer));
        }
        plan.members.addChild("stacks", stacks);
        plan.members.addChild("track.zentu-track", FileTree::file(writer));
        return plan;
    };
    // The track names the writer that came last, and each stack must agree with it. A track "a"
    // beside one stack "b" is a mixture, and a count other than 40 means lost or foreign members.
    // Which writer won does not matter.
    const auto isWhole = [&] {
        const QByteArray writer = readFile(package + "/track.zentu-track");
        const QStringList names = QDir(package + "/stacks").entryList(QDir::Files);
        if (names.size() != 40) {
            return false;
        }
        for (const QString& name : names) {
            if (readFile(package + "/stacks/" + name) != writer) {
                return false;
            }
        }
        return true;
    };
    writePackageSafely(package, versionOf("first"));

    // Another process writes the same package meanwhile (the advisory lock's side).
    const pid_t child = ::fork();
    // The fork comes before the threads start, so the child does not inherit a lock that some
    // other thread held at that moment.
    ASSERT_GE(child, 0);
    if (child == 0) {
        QElapsedTimer timer;
        timer.start();
        int failures = 0;
        while (timer.elapsed() < 1500) {
            try {
                writePackageSafely(package, versionOf("process"));
            } catch (...) {
                ++failures;
            }
        }
        ::_exit(failures == 0 ? 0 : 1);
    }
    // Atomic because both threads count into it.
    std::atomic_int failures{0};
    const auto writeFor = [&](const QByteArray& writer) {
        QElapsedTimer timer;
        timer.start();
        const PackageWritePlan plan = versionOf(writer);
        while (timer.elapsed() < 1500) {
            try {
                writePackageSafely(package, plan);
            } catch (const DocumentError&) {
                ++failures;
            }
        }
    };
    std::thread a(writeFor, QByteArray("a"));
    std::thread b(writeFor, QByteArray("b"));
    a.join();
    b.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process's writes all succeeded";
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(isWhole());
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), QStringList{"Game.zentu"});
}

namespace {

// Starts a writer of the old package's next version in a child process that stops while writing
// its members: it dies at once (`killed`), or waits there until `release` is written to.
struct StoppedWriter {
    pid_t pid = -1;
    // The write end of a pipe, which the caller has to close. The caller also has to wait for
    // `pid`.
    int release = -1;
};

// Uses two pipes: over `ready` the child reports that it has reached its members, and over
// `release` the parent lets it continue. When this returns for a live writer, the writer is known
// to be stopped in the middle of its save.
StoppedWriter startStoppedWriter(const OldPackage& old, bool killed) {
    int ready[2];
    int release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        PackageWritePlan plan = old.nextVersion();
        bool stopped = false;
        plan.onStage = [&](SaveStage stage, const QString&) {
            // Stops at the first member only; later ones pass straight through, or the writer
            // would wait again for a byte nobody sends.
            if (stage != SaveStage::writingMember || stopped) {
                return;
            }
            stopped = true;
            // SIGKILL cannot be caught, so no cleanup code runs and the files stay as they are.
            if (killed) {
                ::kill(::getpid(), SIGKILL);
            }
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);
        };
        try {
            writePackageSafely(old.package, plan);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    if (!killed) {
        char byte = 0;
        // The parent has closed its own write end, so a child that exits early makes this read
        // return 0 instead of blocking forever.
        EXPECT_EQ(::read(ready[0], &byte, 1), 1) << "the writer reached its members";
    }
    ::close(ready[0]);
    return {child, release[1]};
}

} // namespace

// A write killed half-way leaves its lock file and its unfinished package; the next open or save
// of the package clears them and keeps the old version.
TEST(PackageWriteFaultsTest, WhatAKilledWriteLeftIsClearedByTheNextOpenOrSave) {
    struct NextUse {
        const char* name;
        std::function<void(const OldPackage&)> use;
        QByteArray version;
    };
    // Opening returns false because the package never left its name and there is nothing to
    // restore, yet it still clears the leftovers. Saving does the same and then puts its own
    // version in place.
    const std::vector<NextUse> nextUses = {
        {"open", [](const OldPackage& old) { EXPECT_FALSE(recoverInterruptedSave(old.package)); }, "old"},
        {"save", [](const OldPackage& old) { writePackageSafely(old.package, old.nextVersion()); }, "new"},
    };
    for (const auto& [name, use, version] : nextUses) {
        SCOPED_TRACE(name);
        OldPackage old;
        const StoppedWriter writer = startStoppedWriter(old, true);
        int status = 0;
        // Waits until the writer is really gone, because an advisory lock ends with its process
        // while the lock file stays behind.
        ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
        ::close(writer.release);
        ASSERT_TRUE(WIFSIGNALED(status));
        ASSERT_EQ(TestSupport::folderEntries(old.dir.path()),
                  (QStringList{".Game.zentu.lock", ".Game.zentu.saving", "Game.zentu", "videos"}))
            << "what the killed write left";
        use(old);
        EXPECT_EQ(old.completeVersion(), version);
        EXPECT_EQ(TestSupport::folderEntries(old.dir.path()), (QStringList{"Game.zentu", "videos"}));
    }
}

// The same siblings of a write that is still under way in another process are its own: an open
// neither waits for it nor removes them, and the write completes.
TEST(PackageWriteFaultsTest, AnOpenLeavesALiveWritersFilesAlone) {
    OldPackage old;
    const StoppedWriter writer = startStoppedWriter(old, false);
    const QStringList during = TestSupport::folderEntries(old.dir.path());
    ASSERT_EQ(during, (QStringList{".Game.zentu.lock", ".Game.zentu.saving", "Game.zentu", "videos"}));

    // The writer is released only further down, so an open that waited for it would hang here.
    EXPECT_FALSE(recoverInterruptedSave(old.package));
    EXPECT_EQ(TestSupport::folderEntries(old.dir.path()), during);

    char byte = 1;
    // One byte ends the child's blocking read, and its save runs on to the swap.
    ASSERT_EQ(::write(writer.release, &byte, 1), 1);
    ::close(writer.release);
    int status = 0;
    ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other process's write succeeded";
    EXPECT_EQ(old.completeVersion(), "new");
    EXPECT_EQ(TestSupport::folderEntries(old.dir.path()), (QStringList{"Game.zentu", "videos"}));
}
