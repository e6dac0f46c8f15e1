/*
 * Combines the window's project with a second, saved project into a new package and checks the
 * files copied, the questions asked and the state left behind. The `Combine` fixture writes both
 * projects' files into a temporary folder, saves the other project, and scripts the dialogs so
 * that the asynchronous command runs without a user. Tests start the command, wait for the alert,
 * save panel or opened path that marks progress, and then inspect the package on disk. Opening the
 * result is replaced by recording its path.
 */
#include "App/Footage/ProjectFootageCommands.h"
#include "Platform/FileBookmark.h"
#include "ProjectWindowTestSupport.h"
#include "Shared/StableTextHash.h"
#include "support/TempDir.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace ProjectWindowTests;

namespace {

// Every file below `folder`, relative to it, sorted.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    // Hidden and system files are included, so nothing written into a package escapes the checks.
    // Folders are walked into but not listed themselves.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    // The iterator promises no order, so sorting keeps the result stable between file systems.
    files.sort();
    return files;
}

// This window's project has one video; the other project, saved as a package, has a video of the
// same file name in another folder and three sources a crafted package could name: a key ending in
// "..", a bookmark that leads to a text file, and a text file named by its key.
struct Combine : ProjectWindow {
    Combine() {
        // Both videos are called clip.mp4 on purpose: copied into one shared folder, they would
        // collide.
        ownVideo = QUrl::fromLocalFile(dir.write("mine/clip.mp4", "own video"));
        otherVideo = QUrl::fromLocalFile(dir.write("theirs/clip.mp4", "their video"));
        secret = dir.write("private/notes.txt", "secret");
        document->videoURL = ownVideo;
        document->videoDurationSeconds = 4;
        document->registerVideoSource(ownVideo, false);

        ProjectDocument other;
        other.videoURL = otherVideo;
        // The other project gets four timeline sources: its video and the three that must not be
        // copied.
        other.sourceGroup.append(key(otherVideo), 3);
        other.sourceGroup.append(QStringLiteral("file://") + dir.filePath("theirs/.."), 1);
        other.sourceGroup.append(evilKey, 1);
        other.sourceGroup.append(key(QUrl::fromLocalFile(secret)), 1);
        other.registerVideoSource(otherVideo, false);
        // The key names a file that does not exist, while the bookmark stored under it resolves to
        // the text file. The bookmark is made from a file already written above, since the result
        // is dereferenced at once.
        other.videoBookmarks[evilKey] = *Platform::FileBookmark::create(secret);
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // save is reported with EXPECT.
        EXPECT_TRUE(saveAndWait(other, otherPackage));

        window.projectFootage().openProjectPackage = [this](const QString& path) -> std::optional<QString> {
            opened << path;
            return std::nullopt;
        };
        dialogs->filesToChoose = {{otherPackage}};
        // The chosen name has no extension, while the tests look for "Combined.zentu": the command
        // adds the suffix.
        dialogs->saveLocation = dir.filePath("Combined");
    }

    // Has to stay the first member, because `otherPackage` and `combined` call dir.filePath in
    // their initialisers and members are initialised in declaration order.
    TestSupport::TempDir dir;
    QUrl ownVideo;
    QUrl otherVideo;
    QString secret;
    QString evilKey = QStringLiteral("file:///nowhere/evil.mov");
    QString otherPackage = dir.filePath("Other.zentu");
    QString combined = dir.filePath("Combined.zentu");
    QStringList opened;
};

TEST(CombineProjects, CopiesOnlyTheVideosItFindsEachIntoItsOwnFolder) {
    Combine project;
    project.window.projectFootage().combineIntoNewProject();
    // A second alert also ends the wait, so a failed combine shows its message at the check below
    // instead of running into the timeout.
    ASSERT_TRUE(waitUntil([&] { return !project.opened.isEmpty() || project.dialogs->alerts.size() > 1; }));

    ASSERT_EQ(project.dialogs->alerts.size(), 1u)
        << project.dialogs->alerts.back().message.toStdString() << ": "
        << project.dialogs->alerts.back().informativeText.toStdString();
    EXPECT_EQ(project.dialogs->alerts[0].message, "Some videos couldn't be found");
    // The question lists the sources by their last path part alone, one bullet to a line, and the
    // unfound evil.mov is named by its key, not by the file its bookmark leads to.
    EXPECT_TRUE(project.dialogs->alerts[0].informativeText.contains("\n• ..\n• evil.mov\n• notes.txt\n"))
        << project.dialogs->alerts[0].informativeText.toStdString();
    EXPECT_EQ(project.opened, QStringList{project.combined});
    // Two videos of one file name, each in the folder named by its key's hash (the other project's
    // video is found at its copy inside that project's package).
    const QStringList media = filesBelow(project.combined + "/media");
    ASSERT_EQ(media.size(), 2) << media.join(", ").toStdString();
    EXPECT_TRUE(media.contains(stableTextHashText(key(project.ownVideo)) + "/clip.mp4"));
    EXPECT_TRUE(media[0].endsWith("/clip.mp4") && media[1].endsWith("/clip.mp4"));
    // Walks the whole package, not just its media folder, so the text file would be noticed
    // wherever it was copied.
    for (const QString& file : filesBelow(project.combined))
        EXPECT_FALSE(file.endsWith("notes.txt")) << file.toStdString();
    EXPECT_EQ(project.dialogs->lastFraction, 1.0);
    EXPECT_EQ(project.dialogs->progressClosed, 1);

    // The unfound sources stay in the combined timeline; the window's own project is unchanged.
    const auto written = ProjectDocument::readForeignBundle(project.combined);
    // One source from the window's own video plus the other project's four makes five.
    EXPECT_EQ(written->sourceGroup.entries.size(), 5u);
    EXPECT_EQ(written->currentStackName, "Default");
    EXPECT_TRUE(project.document->sourceGroup.isEmpty());
    EXPECT_FALSE(project.undo().canUndo());
}

TEST(CombineProjects, CancelWritesNothing) {
    struct Case {
        const char* name;
        int askAnswer;       // the missing-videos question: 0 continue, 1 cancel
        bool cancelsTheCopy; // the progress panel's Cancel
    };
    // The two cases stop at different stages: the first answers the question with cancel, the
    // second continues and then cancels the running copy.
    for (const Case& c : {Case{"question cancelled", 1, false}, Case{"copy cancelled", 0, true}}) {
        Combine project;
        project.dialogs->askAnswer = c.askAnswer;
        project.window.projectFootage().combineIntoNewProject();
        ASSERT_TRUE(waitUntil([&] { return !project.dialogs->alerts.empty(); })) << c.name;
        if (c.cancelsTheCopy) {
            // The progress panel installs its cancel callback only when it opens, so the test has
            // to wait for it before calling it.
            ASSERT_TRUE(waitUntil([&] { return bool(project.dialogs->cancelProgress); })) << c.name;
            project.dialogs->cancelProgress();
            ASSERT_TRUE(waitUntil([&] { return project.dialogs->progressClosed > 0; })) << c.name;
        }
        // Lets events that are already queued run first, so that a late open or alert would still
        // be caught by the checks that follow.
        QCoreApplication::processEvents();
        EXPECT_FALSE(QFile::exists(project.combined)) << c.name;
        EXPECT_TRUE(project.opened.isEmpty()) << c.name;
        EXPECT_EQ(project.dialogs->alerts.size(), 1u) << c.name << ": only the missing-videos question";
    }
}

TEST(CombineProjects, APackageThatCannotBeReadIsReported) {
    Combine project;
    project.dialogs->filesToChoose = {{project.dir.filePath("Nowhere.zentu")}};
    project.window.projectFootage().combineIntoNewProject();
    ASSERT_TRUE(waitUntil([&] { return !project.dialogs->alerts.empty(); }));
    ASSERT_EQ(project.dialogs->alerts.size(), 1u);
    EXPECT_EQ(project.dialogs->alerts[0].message, "Combine failed");
    // The unreadable package is reported before the user is asked for a place to save, so no save
    // panel has appeared.
    EXPECT_TRUE(project.dialogs->savePanels.empty());
}

TEST(CombineProjects, ProposesTodaysNameForTheCombinedProject) {
    Combine project;
    // Without a location the save panel counts as dismissed, so the test sees the proposed name
    // and no package is combined.
    project.dialogs->saveLocation.reset();
    project.window.projectFootage().combineIntoNewProject();
    ASSERT_TRUE(waitUntil([&] { return !project.dialogs->savePanels.empty(); }));
    ASSERT_EQ(project.dialogs->savePanels.size(), 1u);
    EXPECT_EQ(project.dialogs->savePanels[0].title, "Save Combined Project");
    EXPECT_EQ(project.dialogs->savePanels[0].proposedName,
              QDateTime::currentDateTime().toString("yyyy.MM.dd") + "_project.zentu");
}

} // namespace
