// The write step (videos placed in "media") and the save pipeline around it.
#include "ProjectTestSupport.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include "Platform/FileOperations.h"
#include "Platform/Log.h"
#include "Shared/StableTextHash.h"

#include <QDir>
#include <QDirIterator>
#include <QThread>

#include <gtest/gtest.h>

using namespace ProjectTests;
using Platform::SaveOperation;
using ProjectPackageSupport::keyOf;

namespace {

// Collects the log lines written while it lives.
class LogCapture {
public:
    LogCapture() {
        // The sink is global and holds a pointer to this object, so only one capture can be active
        // at a time and the object must stay where it is while it lives.
        Platform::Log::setSink([this](Platform::Log::Level, const QString& line) { m_lines << line; });
    }
    // The destructor body runs before m_lines is destroyed, so the sink is gone before the list it
    // writes to.
    ~LogCapture() { Platform::Log::setSink(nullptr); }
    int count(const QString& text) const {
        int found = 0;
        for (const QString& line : m_lines) {
            // Counts lines, not occurrences: a line that has the text twice adds one.
            found += line.contains(text) ? 1 : 0;
        }
        return found;
    }

private:
    QStringList m_lines;
};

// Where a source lands when the project has several. The folder is the hash of the source's key
// before the save, so pass the original URL and not the copy's. For card/a.mov the result is
// media, then the hash of that file's key, then a.mov; two sources with the same file name
// therefore stay apart.
QString mediaPathOf(const QString& package, const QUrl& source) {
    return package + "/media/" + stableTextHashText(keyOf(source)) + "/" +
           QFileInfo(source.toLocalFile()).fileName();
}

} // namespace

TEST(ProjectSaveTest, ASingleVideoIsLinkedIntoThePackageAndTheOriginalKept) {
    TestSupport::TempDir dir;
    const QString original = dir.write("videos/game.mov", QByteArray(100000, 'v'));
    const QUrl video = QUrl::fromLocalFile(original);
    ProjectDocument document;
    document.videoURL = video;
    std::optional<QUrl> windowTold;
    document.onEmbeddedVideoURLChanged = [&](const QUrl& url) { windowTold = url; };
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));

    const QString copy = dir.filePath("Game.zentu/media/game.mov");
    ASSERT_TRUE(QFile::exists(copy));
    // Equal inodes mean that both names lead to the same data. This needs the video and the
    // package on one file system, which holds here because both are in the temporary folder.
    EXPECT_EQ(inodeOf(copy), inodeOf(original)) << "a hard link, not a copy";
    // Two names: the user's file and the one in the package.
    EXPECT_EQ(linkCount(copy), 2u);
    EXPECT_EQ(document.embeddedVideoFilename, "game.mov");
    EXPECT_FALSE(document.videoURLBeforeEmbed) << "consumed by the adoption";
    EXPECT_EQ(document.videoURL, QUrl::fromLocalFile(copy));
    EXPECT_EQ(windowTold, QUrl::fromLocalFile(copy));
    EXPECT_TRUE(QFile::exists(original)) << "not marked movable: the user's file stays";
    EXPECT_EQ(document.videoBookmarks.count(keyOf(QUrl::fromLocalFile(copy))), 1u);
    // Both hold at once: after adopting the copy the document has an autosave pending, yet it does
    // not count as edited.
    EXPECT_TRUE(document.isAutosaveScheduled());
    EXPECT_FALSE(document.isDocumentEdited());

    // Written again while the copy is in place: nothing is linked again.
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu"), SaveOperation::save));
    // The second save must keep the same file. A fresh byte copy would have another inode, even
    // though its content and name would look right.
    EXPECT_EQ(inodeOf(copy), inodeOf(original));
    EXPECT_FALSE(document.videoURLBeforeEmbed);
    EXPECT_EQ(document.embeddedVideoFilename, "game.mov");
}

// The one-video timeline names its video by key; after the first save the key names the copy in the
// package, so tags placed through it (an import) land on the video the window shows.
TEST(ProjectSaveTest, AOneVideoTimelineFollowsItsVideoIntoThePackage) {
    for (const bool movable : {false, true}) {
        SCOPED_TRACE(movable ? "moved in" : "linked in");
        TestSupport::TempDir dir;
        const QUrl video = QUrl::fromLocalFile(dir.write("videos/game.mov", "video"));
        ProjectDocument document;
        document.videoURL = video;
        document.registerVideoSource(video, movable);
        // Seeding happens before the save, so the single entry starts with the original's key and
        // the save has to rename it. Setting videoURL alone would leave the timeline pointing at
        // the old place.
        document.seedSourceGroupIfNeeded(video);
        ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
        const QUrl copy = QUrl::fromLocalFile(dir.filePath("Game.zentu/media/game.mov"));
        ASSERT_EQ(document.videoURL, copy);
        ASSERT_EQ(document.sourceGroup.entries.size(), 1u);
        EXPECT_EQ(document.sourceGroup.entries.front().sourceKey, keyOf(copy));
    }
}

TEST(ProjectSaveTest, AVideoMarkedMovableLeavesItsOldPlace) {
    TestSupport::TempDir dir;
    const QString original = dir.write("videos/game.mov", "video");
    ProjectDocument document;
    document.videoURL = QUrl::fromLocalFile(original);
    document.registerVideoSource(*document.videoURL, true);
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    EXPECT_FALSE(QFile::exists(original));
    EXPECT_EQ(readFile(dir.filePath("Game.zentu/media/game.mov")), "video");
    // One link is left, so the old name is really gone and the package is the file's only holder.
    EXPECT_EQ(linkCount(dir.filePath("Game.zentu/media/game.mov")), 1u);
    // The permission to move is used up by the save; a key left here would still mark a path whose
    // file has already gone.
    EXPECT_TRUE(document.moveEligibleSourceKeys.empty());
}

// A video chosen from inside a project package (another project's, perhaps open in another window)
// is only copied into the new project, even when the user let the videos be moved.
TEST(ProjectSaveTest, AMovableVideoInsideAnotherPackageStaysThere) {
    for (const bool severalSources : {false, true}) {
        SCOPED_TRACE(severalSources ? "several sources" : "one source");
        TestSupport::TempDir dir;
        // Other.zentu is just a folder with a package's name and one media file, with no saved
        // project in it. Its video must be protected without any project data to read.
        const QUrl packaged = QUrl::fromLocalFile(dir.write("Other.zentu/media/0123abcd/game.mov", "video"));
        const QUrl loose = QUrl::fromLocalFile(dir.write("card/b.mov", "b"));
        ProjectDocument document;
        document.videoURL = packaged;
        // The video is marked movable on purpose: lying inside another package has to outweigh the
        // mark.
        document.registerVideoSource(packaged, true);
        if (severalSources) {
            document.sourceGroup.append(keyOf(packaged), 10);
            document.sourceGroup.append(keyOf(loose), 10);
            document.registerVideoSource(loose, true);
        }
        const QString package = dir.filePath("Game.zentu");
        ASSERT_FALSE(saveAndWait(document, package));
        EXPECT_EQ(readFile(packaged.toLocalFile()), "video") << "the other project keeps its video";
        // The layout depends on the number of sources. A single video goes straight into media
        // under its own name, while several sources each get a hash folder.
        const QString copy =
            severalSources ? mediaPathOf(package, packaged) : dir.filePath("Game.zentu/media/game.mov");
        EXPECT_EQ(readFile(copy), "video");
        if (severalSources) {
            EXPECT_FALSE(QFile::exists(loose.toLocalFile())) << "a loose file is still moved";
        }
    }
}

TEST(ProjectSaveTest, ReplacingTheVideoReplacesItsCopy) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    document.videoURL = QUrl::fromLocalFile(dir.write("videos/first.mov", "first"));
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    document.videoURL = QUrl::fromLocalFile(dir.write("videos/second.mov", "second"));
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu"), SaveOperation::save));
    // The listing covers all the files directly in media, so it proves both that second.mov
    // arrived and that first.mov was dropped. No clip names the first video here, which is why it
    // may go.
    EXPECT_EQ(QDir(dir.filePath("Game.zentu/media")).entryList(QDir::Files), QStringList{"second.mov"});
    EXPECT_EQ(document.embeddedVideoFilename, "second.mov");
}

TEST(ProjectSaveTest, MissingVideosAndTheLiveRecordingAreNeverPlaced) {
    TestSupport::TempDir dir;
    ProjectDocument missing;
    missing.videoURL = QUrl::fromLocalFile(dir.filePath("gone.mov"));
    ASSERT_FALSE(saveAndWait(missing, dir.filePath("Missing.zentu")));
    EXPECT_FALSE(missing.embeddedVideoFilename);
    // Not even an empty media folder may appear when there is nothing to place.
    EXPECT_FALSE(QDir(dir.filePath("Missing.zentu/media")).exists());

    ProjectDocument live;
    live.videoURL = QUrl::fromLocalFile(dir.write("recording.mov", "growing"));
    // Unlike the missing video, this file exists and could be linked. Only its being named as the
    // running recording keeps it out of the package.
    live.liveCaptureInProgressURL = live.videoURL;
    ASSERT_FALSE(saveAndWait(live, dir.filePath("Live.zentu")));
    EXPECT_FALSE(live.embeddedVideoFilename);
    EXPECT_FALSE(QDir(dir.filePath("Live.zentu/media")).exists());
}

// The project's video and the clips of its stored stacks follow their sources into the package,
// moved or only copied: from then on they name the copies (the original of a moved one is gone), as
// the window's own models do, so a stack installed anew from the document finds its videos.
TEST(ProjectSaveTest, TheVideoAndTheStoredStacksFollowTheirSourcesIntoThePackage) {
    for (const bool severalSources : {false, true}) {
        for (const bool movable : {true, false}) {
            SCOPED_TRACE(std::string(severalSources ? "two sources" : "one video") +
                         (movable ? ", moved" : ", copied"));
            TestSupport::TempDir dir;
            const QUrl first = QUrl::fromLocalFile(dir.write("card/a.mov", "a"));
            const QUrl second = QUrl::fromLocalFile(dir.write("card/b.mov", "b"));
            ProjectDocument document;
            document.videoURL = first;
            document.registerVideoSource(first, movable);
            std::vector<StackItem> clips{clipItem(first)};
            if (severalSources) {
                document.sourceGroup.append(keyOf(first), 10);
                document.sourceGroup.append(keyOf(second), 20);
                document.registerVideoSource(second, movable);
                clips.push_back(clipItem(second));
            }
            // The stack is stored before the save and its clips name the originals, so the save
            // itself has to rewrite the stored data.
            document.stacksData[document.currentStackName] = stackWith(clips, first);
            const QString package = dir.filePath("Game.zentu");
            ASSERT_FALSE(saveAndWait(document, package));

            const QUrl firstCopy =
                QUrl::fromLocalFile(severalSources ? mediaPathOf(package, first) : package + "/media/a.mov");
            ASSERT_TRUE(QFile::exists(firstCopy.toLocalFile()));
            // A moved original must be gone and a copied one must remain, so the file exists
            // exactly when movable is false.
            EXPECT_EQ(QFile::exists(first.toLocalFile()), !movable);
            EXPECT_EQ(document.videoURL, firstCopy);
            // Decoding the stored form checks what a stack installed from the document would get,
            // not merely a model held in memory.
            const Stack stored = Stack::decode(document.stacksData.at(document.currentStackName));
            ASSERT_EQ(stored.rows.size(), 1u);
            // Stops the test before the indexed reads below if a clip was lost.
            ASSERT_EQ(stored.rows[0].items.size(), clips.size());
            EXPECT_EQ(stored.rows[0].items[0].content.videoURL(), firstCopy);
            if (severalSources) {
                EXPECT_EQ(stored.rows[0].items[1].content.videoURL(),
                          QUrl::fromLocalFile(mediaPathOf(package, second)));
            }
        }
    }
}

TEST(ProjectSaveTest, SeveralSourcesGetHashFoldersAndAreRekeyedAfterTheSave) {
    TestSupport::TempDir dir;
    const QUrl movable = QUrl::fromLocalFile(dir.write("card/a.mov", "a"));
    const QUrl kept = QUrl::fromLocalFile(dir.write("card/b.mov", "b"));
    // This file is never created. Its entry must keep its place and its old key, because there is
    // no copy for it to follow.
    const QUrl missing = QUrl::fromLocalFile(dir.filePath("card/c.mov"));
    ProjectDocument document;
    document.sourceGroup.append(keyOf(movable), 10);
    document.sourceGroup.append(keyOf(kept), 20);
    document.sourceGroup.append(keyOf(missing), 30);
    document.registerVideoSource(movable, true);
    document.registerVideoSource(kept, false);
    std::vector<ProjectDocument::SourceRemap> told;
    document.onEmbeddedSourcesRemapped = [&](const auto& remaps, const SourceGroup&) { told = remaps; };
    const QString package = dir.filePath("Game.zentu");
    ASSERT_FALSE(saveAndWait(document, package));

    // The expected paths come from the original URLs, as the hash folder is made from the key that
    // each source had before the save.
    const QString copyA = mediaPathOf(package, movable);
    const QString copyB = mediaPathOf(package, kept);
    EXPECT_EQ(readFile(copyA), "a");
    EXPECT_EQ(readFile(copyB), "b");
    EXPECT_FALSE(QFile::exists(movable.toLocalFile())) << "moved into the package";
    EXPECT_TRUE(QFile::exists(kept.toLocalFile())) << "only copied";
    // The order is unchanged: the first two keys now name the copies, and the third is still the
    // missing file's own key.
    EXPECT_EQ(
        document.sourceGroup.orderedKeys(),
        (QStringList{keyOf(QUrl::fromLocalFile(copyA)), keyOf(QUrl::fromLocalFile(copyB)), keyOf(missing)}));
    EXPECT_EQ(document.sourceGroup.entries[1].duration, 20);
    EXPECT_EQ(document.embeddedSources.count(keyOf(missing)), 0u);
    // The table is looked up by the copy's key, but the path it gives still contains the hash of
    // the original's key. Hashing the new key would lead to a folder that does not exist.
    EXPECT_EQ(document.embeddedSources.at(keyOf(QUrl::fromLocalFile(copyA))),
              "media/" + stableTextHashText(keyOf(movable)) + "/a.mov");
    // Bookmarks move along with the keys: the old key has none left, and the copy's key has one.
    EXPECT_EQ(document.videoBookmarks.count(keyOf(movable)), 0u);
    EXPECT_EQ(document.videoBookmarks.count(keyOf(QUrl::fromLocalFile(copyB))), 1u);
    EXPECT_TRUE(document.moveEligibleSourceKeys.empty());
    // Two of the three sources were placed, so two remaps are reported; the missing one is not
    // among them.
    ASSERT_EQ(told.size(), 2u);

    // Sources already inside the package are neither re-keyed nor copied again; a removed source
    // loses its entry.
    document.sourceGroup.entries.pop_back();
    // With the last entry popped and the first erased, only b.mov remains, and the missing source
    // is then added again. The next save therefore has one embedded source to keep and the entry
    // of a.mov to drop.
    document.sourceGroup.entries.erase(document.sourceGroup.entries.begin());
    document.sourceGroup.append(keyOf(missing), 30);
    told.clear();
    ASSERT_FALSE(saveAndWait(document, package, SaveOperation::save));
    // The list was cleared before the save, so an empty one means that no source was given a new
    // key.
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(document.embeddedSources.size(), 1u);
    EXPECT_EQ(document.embeddedSources.begin()->second,
              "media/" + stableTextHashText(keyOf(kept)) + "/b.mov");
}

TEST(ProjectSaveTest, AFailedSaveIsRescuedOnceThroughTheSafeWrite) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    document.notifyDataChanged();
    int failures = 1;
    document.onSaveStage = [&failures](Platform::SaveStage stage, const QString&) {
        // The counter is touched only at the beforeSwap stage. It starts at 1, so the first
        // attempt sees 1 and throws, and the rescue sees 0 and goes through.
        if (stage == Platform::SaveStage::beforeSwap && failures-- > 0) {
            throw Platform::DocumentError(Platform::DocumentError::fileWriteFailed, "volume busy");
        }
    };
    std::vector<std::optional<Platform::DocumentError>> raw;
    // The observer is static and refers to a local list, so it has to be reset before the test
    // returns.
    ProjectDocument::observeRawSaveError = [&raw](const auto& error, SaveOperation) { raw.push_back(error); };
    LogCapture log;
    EXPECT_FALSE(saveAndWait(document, dir.filePath("Game.zentu"), SaveOperation::save));
    ProjectDocument::observeRawSaveError = nullptr;
    EXPECT_EQ(log.count("super.save errored, writeSafely rescued it (op 0): volume busy [Zentu.Document 2]"),
              1);
    // The observer sees the first attempt's error although the caller is told that the save
    // succeeded. One entry also shows that the rescue is not reported as a second raw save.
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_TRUE(raw[0]);
    EXPECT_FALSE(document.isDocumentEdited());
    EXPECT_FALSE(document.isSaveInFlight());
}

TEST(ProjectSaveTest, WhenTheRescueFailsTooTheCallerGetsItsErrorAndTheOldPackageStays) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    document.activeReportName = "old";
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    document.activeReportName = "new";
    document.notifyDataChanged();
    int attempt = 0;
    document.onSaveStage = [&attempt](Platform::SaveStage stage, const QString&) {
        // Throws in every attempt, unlike a single busy moment, so the rescue fails as well. The
        // counter gives the two errors different texts, which shows which one reaches the caller.
        if (stage == Platform::SaveStage::membersWritten) {
            ++attempt;
            throw Platform::DocumentError(Platform::DocumentError::fileWriteFailed,
                                          attempt == 1 ? "first failure" : "second failure");
        }
    };
    LogCapture log;
    const auto error = saveAndWait(document, dir.filePath("Game.zentu"), SaveOperation::save);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description(), "second failure");
    EXPECT_EQ(log.count("FAILED (op 0): second failure"), 1);
    // The change was not written, so the mark has to stay; clearing it would let the user close
    // the project and lose the edit.
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_FALSE(document.isSaveInFlight());
    // Read back from disk: neither failed attempt may have altered the package that was there.
    EXPECT_EQ(openedMember(dir.filePath("Game.zentu/active_report.txt")), "old");
}

TEST(ProjectSaveTest, AReadOnlyFolderGivesTheCallerAnErrorAndKeepsThePackage) {
    TestSupport::TempDir dir;
    const QString folder = dir.filePath("locked");
    QDir().mkpath(folder);
    ProjectDocument document;
    document.activeReportName = "old";
    ASSERT_FALSE(saveAndWait(document, folder + "/Game.zentu"));
    document.activeReportName = "new";
    document.notifyDataChanged();
    // Root is not bound by permission bits, so for root the folder is made immutable with chattr.
    // Mode 0555 takes away the right to create or rename entries in the folder, while the package
    // inside keeps its own permissions.
    const bool locked = ::geteuid() != 0 ? ::chmod(QFile::encodeName(folder).constData(), 0555) == 0
                                         : TestSupport::ChildProcess::execute("chattr", {"+i", folder}) == 0;
    // Setting the immutable flag can fail, for instance on a file system that lacks it; the case
    // is then skipped.
    if (!locked) {
        GTEST_SKIP() << "cannot make a folder read-only here";
    }
    const auto error = saveAndWait(document, folder + "/Game.zentu", SaveOperation::save);
    // The lock is undone before any assertion, because a failing ASSERT returns at once and would
    // leave a folder whose content cannot be deleted.
    if (::geteuid() != 0) {
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    } else {
        TestSupport::ChildProcess::execute("chattr", {"-i", folder});
    }
    ASSERT_TRUE(error);
    EXPECT_TRUE(document.isDocumentEdited());
    EXPECT_EQ(openedMember(folder + "/Game.zentu/active_report.txt"), "old");
}

namespace {
// A document whose platform keeps a backup at a fixed place while saving.
class BackupDocument : public ProjectDocument {
public:
    QString backup;
    bool createDuringSave = true;
    // Returns the same path for every save, so the test decides whether something is there before
    // the save starts.
    std::optional<QString> backupFileURL() const override { return backup; }
};
} // namespace

TEST(ProjectSaveTest, OnlyABackupMadeByTheSaveIsSwept) {
    TestSupport::TempDir dir;
    BackupDocument document;
    document.backup = dir.filePath("Backup of Game.zentu");
    document.onSaveStage = [&document](Platform::SaveStage stage, const QString&) {
        // The folder is made while the save is running, so it was absent when the save began and
        // counts as the save's own.
        if (stage == Platform::SaveStage::membersWritten) {
            QDir().mkpath(document.backup);
        }
    };
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));
    EXPECT_FALSE(QFile::exists(document.backup)) << "made by the save";

    document.onSaveStage = nullptr;
    // This time the folder exists before the save and the hook is off. It must survive, since it
    // could be something the user put there.
    QDir().mkpath(document.backup);
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu"), SaveOperation::save));
    EXPECT_TRUE(QFile::exists(document.backup)) << "there before the save";
}

TEST(ProjectSaveTest, TheFirstSaveOfAnUntitledProjectRefreshesTheTitle) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    document.saveLocationProvider = [&](const QString&) -> std::optional<QString> {
        return dir.filePath("Final.zentu");
    };
    QString title;
    document.onWindowTitleChanged = [&title](const QString& text) { title = text; };
    document.saveDocument();
    // saveDocument returns while the write is still running. It takes no completion here, so the
    // test waits for the in-flight flag to drop.
    EXPECT_TRUE(document.isSaveInFlight());
    ASSERT_TRUE(waitUntil([&] { return !document.isSaveInFlight(); }));
    // The title is the file name without its extension: Final.zentu gives Final.
    EXPECT_EQ(title, "Final");
    EXPECT_EQ(document.fileURL(), dir.filePath("Final.zentu"));
}

TEST(ProjectSaveTest, ASelfContainedCopyCarriesTheEmbeddedSources) {
    TestSupport::TempDir dir;
    const QUrl a = QUrl::fromLocalFile(dir.write("card/a.mov", "a"));
    const QUrl b = QUrl::fromLocalFile(dir.write("card/b.mov", "b"));
    ProjectDocument document;
    // The table is filled by hand, from source key to path inside the package. The first two share
    // the folder H1, and the last two name files that do not exist, so they must be left out
    // without failing the copy.
    document.embeddedSources = {
        {keyOf(a), "media/H1/a.mov"},
        {keyOf(b), "media/H1/b.mov"},
        {keyOf(QUrl::fromLocalFile(dir.filePath("card/gone.mov"))), "media/H2/gone.mov"},
        {"file:///flat.mov", "media/flat.mov"}};
    SaveResult result;
    document.writeSelfContainedCopy(dir.filePath("Combined.zentu"), result.completion());
    ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }));
    EXPECT_FALSE(result.error);
    // Only H1 is listed: a missing source leaves neither an empty H2 folder nor a flat.mov behind.
    EXPECT_EQ(QDir(dir.filePath("Combined.zentu/media")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"H1"});
    EXPECT_EQ(readFile(dir.filePath("Combined.zentu/media/H1/a.mov")), "a");
    EXPECT_EQ(readFile(dir.filePath("Combined.zentu/media/H1/b.mov")), "b");
    EXPECT_TRUE(QFile::exists(dir.filePath("Combined.zentu/track.zentu-track")));
    // Writing a copy must not turn the document into that copy: it stays untitled and unedited.
    EXPECT_FALSE(document.fileURL());
    EXPECT_FALSE(document.isDocumentEdited());

    ProjectDocument plain;
    SaveResult plainResult;
    plain.writeSelfContainedCopy(dir.filePath("Plain.zentu"), plainResult.completion());
    ASSERT_TRUE(waitUntil([&] { return plainResult.calls > 0; }));
    EXPECT_FALSE(QFile::exists(dir.filePath("Plain.zentu/media")));
}

// Sources named by a package's tables: only a regular video file, to a plain "media/<folder>/<name>"
// path, is copied; a text file, a link or a path that leaves its folder is left out.
TEST(ProjectSaveTest, ASelfContainedCopyTakesOnlyRegularVideosAtMediaPaths) {
    TestSupport::TempDir dir;
    const QUrl video = QUrl::fromLocalFile(dir.write("card/a.mov", "a"));
    const QUrl text = QUrl::fromLocalFile(dir.write("card/notes.txt", "secret"));
    const QString link = dir.filePath("card/link.mov");
    ASSERT_TRUE(QFile::link(video.toLocalFile(), link));
    ProjectDocument document;
    // Each entry after the first breaks one rule: a text file, a link to a video, a path that
    // climbs out of media, and a path that does not start in media. The last two name real videos,
    // so only their paths can exclude them.
    document.embeddedSources = {{keyOf(video), "media/H1/a.mov"},
                                {keyOf(text), "media/H2/notes.txt"},
                                {keyOf(QUrl::fromLocalFile(link)), "media/H3/link.mov"},
                                {keyOf(QUrl::fromLocalFile(dir.write("card/b.mov", "b"))), "media/../b.mov"},
                                {keyOf(QUrl::fromLocalFile(dir.write("card/c.mov", "c"))), "other/H4/c.mov"}};
    SaveResult result;
    std::vector<double> fractions;
    document.writeSelfContainedCopy(dir.filePath("Copy.zentu"), result.completion(),
                                    [&fractions](double fraction) { fractions.push_back(fraction); });
    ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }));
    EXPECT_FALSE(result.error);
    QStringList files;
    for (QDirIterator it(dir.filePath("Copy.zentu"), QDir::Files | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        files << QDir(dir.filePath("Copy.zentu")).relativeFilePath(it.next());
    EXPECT_TRUE(files.contains("media/H1/a.mov"));
    EXPECT_EQ(files.filter("media/").size(), 1) << files.join(", ").toStdString();
    // The path media/../b.mov would resolve to b.mov at the top of the package, outside the reach
    // of the media count above.
    EXPECT_FALSE(files.contains("b.mov"));
    // Waits instead of checking at once, so the test does not depend on the last progress report
    // arriving before the completion.
    ASSERT_TRUE(waitUntil([&] { return !fractions.empty() && fractions.back() == 1.0; }));
}

// A cancel stops the copy before the package appears, and says it was cancelled.
TEST(ProjectSaveTest, ACancelledSelfContainedCopyWritesNothing) {
    TestSupport::TempDir dir;
    const QUrl video = QUrl::fromLocalFile(dir.write("card/a.mov", "a"));
    ProjectDocument document;
    document.embeddedSources = {{keyOf(video), "media/H1/a.mov"}};
    // The worker waits at its first step until the cancel has been given.
    std::atomic_bool reached = false;
    std::atomic_bool released = false;
    // The function is called on the worker's thread while the test's thread sets the flags, hence
    // the atomics. It holds the worker at the step until released is true, and its 0 then lets the
    // step go on.
    Platform::FileOperations::setFaultInjector([&](Platform::FileOperations::Step, const QString&) {
        reached = true;
        while (!released)
            QThread::msleep(1);
        return 0;
    });
    SaveResult result;
    document.writeSelfContainedCopy(dir.filePath("Copy.zentu"), result.completion());
    // Cancelling before the worker has begun would test another case, so the test first waits
    // until a step is reached.
    ASSERT_TRUE(waitUntil([&] { return reached.load(); }));
    document.cancelSelfContainedCopies();
    // Released only after the cancel; the other way round, this tiny copy could finish first and
    // the result would depend on timing.
    released = true;
    ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }));
    // The function refers to local variables, so it is removed before they go out of scope and
    // before the second copy runs.
    Platform::FileOperations::setFaultInjector({});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->code(), Platform::DocumentError::userCancelled);
    EXPECT_FALSE(QFile::exists(dir.filePath("Copy.zentu")));

    // A copy started after the cancel runs normally.
    SaveResult again;
    // The same target is used again, so this also shows that the cancelled copy left nothing that
    // blocks a new one.
    document.writeSelfContainedCopy(dir.filePath("Copy.zentu"), again.completion());
    ASSERT_TRUE(waitUntil([&] { return again.calls > 0; }));
    EXPECT_FALSE(again.error);
    EXPECT_TRUE(QFile::exists(dir.filePath("Copy.zentu/media/H1/a.mov")));
}

TEST(ProjectSaveTest, AnUnreadableSourceFailsTheCopyBeforeAnythingIsWritten) {
    // The test takes away all permission bits of the source, which does not stop root from reading
    // it, so the failure could not be provoked.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads every file";
    }
    TestSupport::TempDir dir;
    const QString locked = dir.write("card/locked.mov", "x");
    ::chmod(QFile::encodeName(locked).constData(), 0);
    ProjectDocument document;
    // Unlike a missing source, which is skipped, a source that exists but cannot be read has to
    // fail the whole copy; otherwise the user would get a package that silently lacks a video.
    document.embeddedSources = {{keyOf(QUrl::fromLocalFile(locked)), "media/H/locked.mov"}};
    SaveResult result;
    document.writeSelfContainedCopy(dir.filePath("Copy.zentu"), result.completion());
    ASSERT_TRUE(waitUntil([&] { return result.calls > 0; }));
    EXPECT_TRUE(result.error);
    // No package may appear at the target, not even one without the video.
    EXPECT_FALSE(QFile::exists(dir.filePath("Copy.zentu")));
}
