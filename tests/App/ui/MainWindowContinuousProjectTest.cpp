/*
 * Runs the command that makes a new project out of chosen videos, with movie files on disk, a save
 * into a temporary directory and scripted dialogs in place of the panels. The NewProject fixture
 * takes over the hook that opens the new document: it first copies the fields the tests compare,
 * then keeps the document itself. A test prepares the dialog answers, calls choose() and waits,
 * because the result arrives through the event loop. The outcomes covered are a finished project,
 * a cancelled save panel, files that are no videos and a save that fails.
 */
#include "App/Footage/ProjectFootageCommands.h"
#include "ProjectWindowTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <optional>
#include <set>

using namespace ProjectWindowTests;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

// A private copy: the project may take the video in and delete the original.
QUrl movie(double seconds, int width, int height) {
    MovieRecipe recipe;
    recipe.durationSeconds = seconds;
    recipe.width = width;
    recipe.height = height;
    recipe.withAudio = false;
    return QUrl::fromLocalFile(MediaFixtures::movableMovie(recipe));
}

// A window whose New Project command opens the new document here instead of in the shell.
struct NewProject : ProjectWindow {
    // The hook captures this fixture, so the fixture has to stay at the address where it was
    // constructed.
    NewProject() {
        window.projectFootage().openNewProjectDocument = [this](std::unique_ptr<ProjectDocument> made) {
            // The project as built, before its first save may take the videos into the package.
            built = Built{made->sourceGroup, made->videoURL, made->videoDurationSeconds,
                          made->moveEligibleSourceKeys, made->fileURL()};
            // Comes after the copy above, since made is null once moved from. The fixture owns the
            // document from here on and the command gets a plain pointer, so a test can still
            // inspect the document after the command has ended.
            opened = std::move(made);
            return opened.get();
        };
        // Given without an extension; waitForSave() looks for "Game.zentu", so the saving side has
        // to add it.
        dialogs->saveLocation = dir.filePath("Game");
    }
    void choose(const QList<QUrl>& videos) {
        QStringList paths;
        for (const QUrl& url : videos)
            paths << url.toLocalFile();
        dialogs->filesToChoose = {paths};
        window.projectFootage().newProjectFromVideos();
    }
    // Returns true for an alert as well as for a written file, so a failed save ends the wait at
    // once instead of running into the timeout. A true result is therefore no proof of success,
    // and callers check the alerts or the document too.
    bool waitForSave() {
        return waitUntil(
            [this] { return QFile::exists(dir.filePath("Game.zentu")) || !dialogs->alerts.empty(); });
    }

    struct Built {
        SourceGroup sourceGroup;
        std::optional<QUrl> videoURL;
        std::optional<double> videoDurationSeconds;
        std::set<QString> moveEligibleSourceKeys;
        std::optional<QString> fileURL;
    };

    // Declared before the document, so it is destroyed after it and the directory outlives the
    // document saved there.
    TestSupport::TempDir dir;
    std::unique_ptr<ProjectDocument> opened;
    // Empty until the hook has run, which tells a project that was never built from one built with
    // empty fields.
    std::optional<Built> built;
};

TEST(NewProjectFromVideos, BuildsAProjectOfTheVideosInTheArrangedOrder) {
    // Three different lengths, so that a swapped order shows up in the durations as well as in the
    // keys.
    const QUrl a = movie(2, 160, 120), b = movie(1, 320, 240), c = movie(3, 240, 180);
    NewProject project;
    // Turns a, b, c into c, a, b. No video keeps its position, so code that ignored the sheet's
    // answer would fail the key comparison.
    project.dialogs->reorder = [](const QList<QUrl>& urls) { return QList<QUrl>{urls[2], urls[0], urls[1]}; };
    project.choose({a, b, c});
    ASSERT_TRUE(project.waitForSave());
    ASSERT_TRUE(project.opened);
    EXPECT_TRUE(project.dialogs->alerts.empty());

    ASSERT_TRUE(project.built);
    const NewProject::Built& made = *project.built;
    EXPECT_EQ(made.sourceGroup.orderedKeys(), (QStringList{key(c), key(a), key(b)}));
    EXPECT_EQ(made.videoURL, c);
    ASSERT_TRUE(made.videoDurationSeconds);
    // c comes first and lasts 3 seconds; the total would be 2 + 1 + 3 = 6. The tolerance allows
    // for a movie file whose length is not exactly the requested one.
    EXPECT_NEAR(*made.videoDurationSeconds, 3, 0.1) << "the first video's length, not the total";
    EXPECT_NEAR(made.sourceGroup.entries[2].duration, 1, 0.1);
    EXPECT_EQ(made.moveEligibleSourceKeys, (std::set<QString>{key(a), key(b), key(c)}));
    EXPECT_EQ(made.fileURL, project.dir.filePath("Game.zentu"));

    ASSERT_EQ(project.dialogs->savePanels.size(), 1u);
    const FootageDialogs::SavePanel& panel = project.dialogs->savePanels[0];
    EXPECT_EQ(panel.title, "New Project from Videos");
    EXPECT_EQ(panel.prompt, "Create Project");
    EXPECT_EQ(panel.nameFieldLabel, "Project Name:");
    EXPECT_EQ(panel.fileType, "zentu");
    EXPECT_EQ(panel.proposedName, QDateTime::currentDateTime().toString("yyyy.MM.dd") + "_project");
    EXPECT_FALSE(project.undo().canUndo());
    EXPECT_TRUE(project.document->sourceGroup.isEmpty()) << "the window the command came from is unchanged";
}

TEST(NewProjectFromVideos, OneVideoOrTheSameFileTwiceGivesOneSource) {
    const QUrl a = movie(2, 160, 120);
    for (const QList<QUrl>& chosen : {QList<QUrl>{a}, QList<QUrl>{a, a}}) {
        NewProject project;
        project.choose(chosen);
        ASSERT_TRUE(project.waitForSave());
        ASSERT_TRUE(project.opened);
        ASSERT_TRUE(project.built);
        EXPECT_EQ(project.built->sourceGroup.orderedKeys(), QStringList{key(a)});
        // The sheet depends on how many files were chosen, not on how many differ: {a, a} shows it
        // once although a single source remains, and {a} skips it.
        EXPECT_EQ(project.dialogs->reorderSheets, chosen.size() > 1 ? 1 : 0);
    }
}

TEST(NewProjectFromVideos, CancellingTheSavePanelCreatesNothing) {
    NewProject project;
    // No save location stands for a cancelled panel.
    project.dialogs->saveLocation.reset();
    project.choose({movie(2, 160, 120)});
    ASSERT_TRUE(waitUntil([&] { return !project.dialogs->savePanels.empty(); }));
    // One more pass of the event loop after the panel was seen, so that a command which carried on
    // regardless has the chance to open a document before the check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(project.opened);
}

// Every chosen file is read as a video before anything is made: a file that is none stops the
// command with its name, and no file is moved.
TEST(NewProjectFromVideos, AFileThatIsNoVideoIsNamedAndNothingIsMadeOrMoved) {
    struct Case {
        const char* what;
        QStringList bad; // written as text or left empty
        bool withVideo;  // a real video chosen beside them
        QString message;
        QStringList named;
    };
    const std::vector<Case> cases = {
        {"a text file named .mp4", {"Notes.mp4"}, false, "“Notes.mp4” is not a video", {"Notes.mp4"}},
        {"a text file beside a video", {"Notes.mp4"}, true, "“Notes.mp4” is not a video", {"Notes.mp4"}},
        {"two files that are no videos",
         {"Notes.mp4", "Empty.mov"},
         true,
         "2 of the chosen files are not videos",
         {"Notes.mp4", "Empty.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewProject project;
        QList<QUrl> chosen;
        // Names ending in mp4 get a line of text and the others an empty file, so both unreadable
        // content and no content are covered.
        for (const QString& name : c.bad)
            chosen << QUrl::fromLocalFile(project.dir.write(
                name, name.endsWith("mp4") ? QByteArray("Team sheet: 4-4-2\n") : QByteArray()));
        const QUrl video = movie(2, 160, 120);
        // The real video goes in front, so the check has to go on past a good first file to find
        // the bad ones.
        if (c.withVideo)
            chosen.insert(0, video);
        project.choose(chosen);
        // Waits for either outcome: if the command wrongly goes on to the save panel, the next
        // assertion fails at once with its message instead of after a timeout.
        ASSERT_TRUE(waitUntil(
            [&] { return !project.dialogs->alerts.empty() || !project.dialogs->savePanels.empty(); }));
        ASSERT_FALSE(project.dialogs->alerts.empty()) << "the project is being made";
        QCoreApplication::processEvents();
        // One bad file is named in the message itself, while two are only counted there: "2 of the
        // chosen files", though three were chosen. The names are then looked for in the
        // informative text.
        EXPECT_EQ(project.dialogs->alerts[0].message, c.message);
        for (const QString& name : c.named)
            EXPECT_TRUE(project.dialogs->alerts[0].informativeText.contains("“" + name + "”"))
                << project.dialogs->alerts[0].informativeText.toStdString();
        EXPECT_TRUE(project.dialogs->savePanels.empty()) << "no name is asked for a project that is not made";
        EXPECT_FALSE(project.opened);
        for (const QUrl& file : chosen)
            EXPECT_TRUE(QFile::exists(file.toLocalFile())) << file.toLocalFile().toStdString();
    }
}

// A save that fails is reported; the new window stays open with its project unsaved.
TEST(NewProjectFromVideos, AFailedSaveIsShown) {
    NewProject project;
    // A regular file stands where the save path needs a directory, so "blocked/Game" cannot be
    // created whatever rights the test runs with.
    project.dir.write("blocked", "a file where the folder should be");
    project.dialogs->saveLocation = project.dir.filePath("blocked/Game");
    project.choose({movie(2, 160, 120)});
    ASSERT_TRUE(waitUntil([&] { return !project.dialogs->alerts.empty(); }));
    EXPECT_EQ(project.dialogs->alerts[0].message, "Couldn't save the new project");
    EXPECT_FALSE(project.dialogs->alerts[0].informativeText.isEmpty());
    ASSERT_TRUE(project.opened);
    EXPECT_TRUE(project.opened->isDocumentEdited());
}

} // namespace
