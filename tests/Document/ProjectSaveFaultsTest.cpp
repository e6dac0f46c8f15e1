// Saves that must never lose what the user had: change marks, adopted videos, sources inside the
// package, Save As over another project, interrupted swaps and crafted source tables.
#include "ProjectTestSupport.h"

#include "support/TempDir.h"

#include "Platform/FileOperations.h"
#include "Platform/PackageSafeWrite.h"

#include <QDir>
#include <QDirIterator>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ProjectTests;
using Platform::SaveOperation;
using ProjectPackageSupport::keyOf;

namespace {

// Every file below `folder` whose bytes are `bytes`.
QStringList filesHolding(const QString& folder, const QByteArray& bytes) {
    QStringList found;
    // Hidden and system entries are walked too, so a leftover dot file inside a package counts as
    // a find. The callers rely on that when they assert that some bytes occur exactly once or not
    // at all.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The whole content has to match; a larger file that merely contains the bytes is not
        // counted.
        if (readFile(path) == bytes) {
            found << path;
        }
    }
    return found;
}

} // namespace

TEST(ProjectSaveFaultsTest, AnEditMadeDuringAnAutosaveStaysUnsavedUntilItIsWritten) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    ProjectDocument document;
    ASSERT_FALSE(saveAndWait(document, package));
    ASSERT_FALSE(document.isDocumentEdited());

    document.tagsData.tags.push_back(makeTag("First", QUrl::fromLocalFile("/v.mov")));
    document.updateChangeCount(Platform::Document::ChangeKind::done);
    SaveResult autosaved;
    // The handler reports the result through autosaveCompleted before it counts the call, so once
    // autosaved.calls is above zero the document has already dealt with its change marks.
    document.autosave([&](const std::optional<Platform::DocumentError>& error) {
        document.autosaveCompleted(!error);
        autosaved.completion()(error);
    });
    // An edit while the autosave writes, then a copy written elsewhere: the edit is in no package
    // at the document's own location.
    document.tagsData.tags.push_back(makeTag("Second", QUrl::fromLocalFile("/v.mov")));
    document.updateChangeCount(Platform::Document::ChangeKind::done);
    SaveResult copied;
    // saveTo writes a copy elsewhere. That copy holds both tags, but its success must not clear
    // the edited mark, because the package at the document's own location still lacks the second
    // one.
    document.save(dir.filePath("Copy.zentu"), ProjectDocument::typeName(), SaveOperation::saveTo,
                  copied.completion());
    ASSERT_TRUE(waitUntil([&] { return autosaved.calls > 0 && copied.calls > 0; }));
    ASSERT_FALSE(autosaved.error);
    ASSERT_FALSE(copied.error);
    // One tag on disk shows that the autosave took its contents before the second push_back.
    // Without this check the edited mark below could be right for the wrong reason.
    EXPECT_EQ(openPackage(package)->tagsData.tags.size(), 1u);
    EXPECT_TRUE(document.isDocumentEdited()) << "the second edit was never saved here";
}

TEST(ProjectSaveFaultsTest, AVideoChosenDuringASaveIsKept) {
    TestSupport::TempDir dir;
    const QUrl first = QUrl::fromLocalFile(dir.write("videos/first.mov", "first"));
    const QUrl chosen = QUrl::fromLocalFile(dir.write("videos/chosen.mov", "chosen"));
    ProjectDocument document;
    document.videoURL = first;
    SaveResult saved;
    document.save(dir.filePath("Game.zentu"), ProjectDocument::typeName(), SaveOperation::saveAs,
                  saved.completion());
    // The running save works with the first video and adopts the package copy when it ends.
    // Adoption has to notice that videoURL has changed meanwhile, or it would overwrite the user's
    // new choice.
    document.videoURL = chosen; // picked while the package is written
    ASSERT_TRUE(waitUntil([&] { return saved.calls > 0; }));
    ASSERT_FALSE(saved.error);
    EXPECT_EQ(document.videoURL, chosen);
}

TEST(ProjectSaveFaultsTest, ASourceInsideThePackageButOutsideMediaSurvivesTheNextSaves) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    const QUrl outside = QUrl::fromLocalFile(dir.write("card/a.mov", "a"));
    ProjectDocument document;
    document.sourceGroup.append(keyOf(outside), 10);
    ASSERT_FALSE(saveAndWait(document, package));
    // The user put the second angle inside the package folder.
    const QUrl inside = QUrl::fromLocalFile(dir.write("Game.zentu/angles/b.mov", "only copy"));
    document.sourceGroup.append(keyOf(inside), 10);
    // Two rounds are needed: the first save must carry the file into the newly written package,
    // and the second starts from that result. A key left pointing at a place that the first save
    // replaced would show up only in round two.
    for (int save = 0; save < 2; ++save) {
        ASSERT_FALSE(saveAndWait(document, package, SaveOperation::save));
        // The key is read from the entry again in each round, since a save may rename the source's
        // key.
        const std::optional<QUrl> resolved = document.resolvedURL(document.sourceGroup.entries[1].sourceKey);
        ASSERT_TRUE(resolved) << save;
        EXPECT_EQ(readFile(resolved->toLocalFile()), "only copy");
    }
    // Exactly one match means that the file was neither lost nor duplicated, for instance once
    // under angles and once under media.
    EXPECT_EQ(filesHolding(package, "only copy").size(), 1);
}

TEST(ProjectSaveFaultsTest, SaveAsOverAnotherProjectNeverTakesInItsMedia) {
    TestSupport::TempDir dir;
    const QString other = dir.filePath("Other.zentu");
    {
        ProjectDocument theirs;
        // Both projects use the file name game.mov, so both videos belong at media/game.mov. Only
        // the bytes can tell whether the save kept the file it found there or placed its own.
        theirs.videoURL = QUrl::fromLocalFile(dir.write("theirs/game.mov", "their video"));
        ASSERT_FALSE(saveAndWait(theirs, other));
        theirs.videoURL.reset();
    }
    ProjectDocument ours;
    ours.videoURL = QUrl::fromLocalFile(dir.write("ours/game.mov", "our video"));
    ASSERT_FALSE(saveAndWait(ours, dir.filePath("Ours.zentu")));
    ASSERT_FALSE(saveAndWait(ours, other, SaveOperation::saveAs));

    EXPECT_EQ(readFile(other + "/media/game.mov"), "our video");
    ASSERT_TRUE(ours.videoURL);
    EXPECT_EQ(readFile(ours.videoURL->toLocalFile()), "our video");
    EXPECT_TRUE(filesHolding(other, "their video").isEmpty());
}

TEST(ProjectSaveFaultsTest, OpeningAfterASwapStoppedBetweenTheFallbacksRenamesFindsTheNewestVersion) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    {
        ProjectDocument old;
        old.activeReportName = "old";
        ASSERT_FALSE(saveAndWait(old, package));
    }
    // The interrupted save runs in a child process, so that it can really die halfway. The child
    // leaves through _exit, which skips destructors and exit handlers inherited from the parent.
    // Its exit code tells the outcome: 0 for dying at the planned step, 2 for an exception, 3 for
    // a write that ran to its end.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PlannableDocument next;
        next.activeReportName = "new";
        next.setFileURL(package);
        Platform::PackageWritePlan plan =
            next.prepareWrite(package, ProjectDocument::typeName(), SaveOperation::save, package);
        Platform::FileOperations::setFaultInjector(
            [package](Platform::FileOperations::Step step, const QString& path) {
                // Refusing the exchange forces the fallback, which swaps the packages with two
                // renames and so has a moment when nothing stands at the package path.
                if (step == Platform::FileOperations::Step::exchange) {
                    return EINVAL; // this file system cannot exchange
                }
                if (step == Platform::FileOperations::Step::rename && path == package) {
                    ::_exit(0); // the process dies between the two renames
                }
                return 0;
            });
        try {
            Platform::writePackageSafely(package, plan);
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The precondition of the rest: the old package has been moved away and the new one is not yet
    // in place. If the path still existed, opening it would prove nothing about recovery.
    ASSERT_FALSE(QFile::exists(package));

    std::unique_ptr<ProjectDocument> reopened;
    ASSERT_NO_THROW(reopened = openPackage(package));
    EXPECT_EQ(reopened->activeReportName, "new");
    ASSERT_FALSE(saveAndWait(*reopened, package, SaveOperation::save));
    // After recovery and one more save the folder lists the package alone, hidden entries
    // included, so nothing from the interrupted swap is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Game.zentu"});
}

TEST(ProjectSaveFaultsTest, ACraftedSourceTableCarriesNothingButVideosIntoThePackage) {
    TestSupport::TempDir dir;
    const QString secret = dir.write("home/.ssh/id_ed25519", "PRIVATE KEY");
    const QString linkedVideo = dir.filePath("home/clip.mov");
    // The link has a video's name but leads to the key file, so a check of the file extension
    // alone would let it through. The plain path to the key covers the case without a video
    // extension.
    ASSERT_TRUE(QFile::link(secret, linkedVideo));
    const QUrl video = QUrl::fromLocalFile(dir.write("card/game.mov", "video"));
    ProjectDocument document;
    document.sourceGroup.append(keyOf(video), 10);
    document.sourceGroup.append(keyOf(QUrl::fromLocalFile(secret)), 10);
    document.sourceGroup.append(keyOf(QUrl::fromLocalFile(linkedVideo)), 10);
    const QString package = dir.filePath("Game.zentu");
    ASSERT_FALSE(saveAndWait(document, package));
    // The second save starts from a package that already exists, so the rule is also checked for
    // what is carried over from one save to the next.
    ASSERT_FALSE(saveAndWait(document, package, SaveOperation::save));

    EXPECT_EQ(filesHolding(package, "video").size(), 1);
    EXPECT_TRUE(filesHolding(package, "PRIVATE KEY").isEmpty());
    EXPECT_EQ(readFile(secret), "PRIVATE KEY");
}

TEST(ProjectSaveFaultsTest, AReplacedVideoThatAClipStillNamesStaysInThePackage) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Game.zentu");
    ProjectDocument document;
    document.videoURL = QUrl::fromLocalFile(dir.write("videos/first.mov", "first"));
    ASSERT_FALSE(saveAndWait(document, package));
    ASSERT_EQ(document.videoURL, QUrl::fromLocalFile(package + "/media/first.mov"));
    // The clip names the copy inside the package, not the original in videos. This reference is
    // what keeps media/first.mov when the project's video changes; with no clip naming it, the
    // replaced copy is dropped.
    document.stacksData["Game"] = stackWith({clipItem(*document.videoURL)});
    document.videoURL = QUrl::fromLocalFile(dir.write("videos/second.mov", "second"));
    ASSERT_FALSE(saveAndWait(document, package, SaveOperation::save));
    EXPECT_EQ(readFile(package + "/media/first.mov"), "first") << "a clip still plays it";
    EXPECT_EQ(readFile(package + "/media/second.mov"), "second");
}
