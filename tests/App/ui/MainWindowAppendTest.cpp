/*
 * Drives adding videos to a project window, from the file panel or as a list of videos opened
 * together, and checks the resulting source group, duration, undo step and alerts. Real movies are
 * generated with chosen lengths, while scripted dialogs supply the files and the arranged order.
 * Measuring finishes on a later turn of the event loop, so a test starts the command, waits for a
 * visible result or the completion callback, and only then looks at the document.
 */
#include "App/Footage/ProjectFootageCommands.h"
#include "App/Footage/VideoLoading.h"
#include "App/MainWindowCommandTable.h"
#include "ProjectWindowTestSupport.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace ProjectWindowTests;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

// A private copy: the project may take the video in and delete the original.
QUrl movie(double seconds, int width = 160) {
    MovieRecipe recipe;
    recipe.durationSeconds = seconds;
    recipe.width = width;
    recipe.height = 120;
    recipe.withAudio = false;
    return QUrl::fromLocalFile(MediaFixtures::movableMovie(recipe));
}

// The durations arrive on a later turn of the event loop: undo steps are grouped by event there, as
// in the program.
struct AppendWindow : ProjectWindow {
    // With grouping by event, changes made during one turn of the event loop become a single undo
    // step, which is what lets a whole append be undone at once.
    AppendWindow() { undo().setGroupsByEvent(true); }
};

QStringList keys(const SourceGroup& group) {
    return group.orderedKeys();
}

TEST(AppendVideos, AppendsInTheArrangedOrderAsOneUndoableStep) {
    // The three lengths differ, so the measured durations reveal which video ended up in which
    // place.
    const QUrl a = movie(2), b = movie(1), c = movie(3);
    AppendWindow project;
    project.document->videoURL = a;
    // The project's own length is given in advance, so it is later expected to be exactly 2, while
    // the appended ones are measured and get a tolerance of 0.1 s.
    project.document->videoDurationSeconds = 2;
    project.dialogs->filesToChoose = {{b.toLocalFile(), c.toLocalFile()}};
    // Swaps the chosen pair: b, c comes back as c, b, so the group must end as a, c, b.
    project.dialogs->reorder = [](const QList<QUrl>& urls) { return QList<QUrl>{urls[1], urls[0]}; };

    project.window.projectFootage().appendVideosToProject();
    ASSERT_TRUE(waitUntil([&] { return project.document->sourceGroup.entries.size() == 3; }));
    EXPECT_EQ(project.dialogs->reorderSheets, 1);
    EXPECT_EQ(keys(project.document->sourceGroup), (QStringList{key(a), key(c), key(b)}));
    EXPECT_EQ(project.document->sourceGroup.entries[0].duration, 2);
    EXPECT_NEAR(project.document->sourceGroup.entries[1].duration, 3, 0.1);
    EXPECT_NEAR(project.document->sourceGroup.entries[2].duration, 1, 0.1);
    // Only the newly appended videos may be moved into the project; the one it already had is not
    // listed.
    EXPECT_EQ(project.document->moveEligibleSourceKeys, (std::set<QString>{key(b), key(c)}));
    EXPECT_EQ(project.undo().undoActionName(), "Append Video");

    // Undo keeps the one-source group the plain video became; redo appends again.
    const SourceGroup appended = project.document->sourceGroup;
    project.window.keyTargets().globalUndo();
    EXPECT_EQ(keys(project.document->sourceGroup), QStringList{key(a)});
    project.window.keyTargets().globalRedo();
    // Compares the whole group, so redo must bring back the durations as well as the order.
    EXPECT_EQ(project.document->sourceGroup, appended);
    EXPECT_EQ(project.document->videoBookmarks.count(key(c)), 1u);
}

// A chosen file that is no video is named, and nothing is appended (nothing would be moved in).
TEST(AppendVideos, AFileThatIsNoVideoAppendsNothing) {
    const QUrl a = movie(2), b = movie(1);
    TestSupport::TempDir dir;
    // The name ends like a movie but the content is plain text, so the extension alone cannot get
    // it accepted. It is chosen together with a real movie, which must then be left out as well.
    const QUrl notes = QUrl::fromLocalFile(dir.write("Notes.mp4", "Team sheet: 4-4-2\n"));
    AppendWindow project;
    project.document->videoURL = a;
    project.document->sourceGroup.append(key(a), 2);
    const SourceGroup before = project.document->sourceGroup;
    project.dialogs->filesToChoose = {{b.toLocalFile(), notes.toLocalFile()}};

    project.window.projectFootage().appendVideosToProject();
    // Waits for either outcome. If the videos were appended by mistake, the undo step ends the
    // wait and the next assertion says so, instead of a bare timeout.
    ASSERT_TRUE(waitUntil([&] { return !project.dialogs->alerts.empty() || project.undo().canUndo(); }));
    // Runs events still pending, so a late append would be seen by the checks below.
    QCoreApplication::processEvents();
    ASSERT_FALSE(project.dialogs->alerts.empty()) << "the videos were appended";
    EXPECT_EQ(project.dialogs->alerts[0].message, "“Notes.mp4” is not a video");
    EXPECT_EQ(project.document->sourceGroup, before);
    EXPECT_TRUE(project.document->moveEligibleSourceKeys.empty());
    EXPECT_FALSE(project.undo().canUndo());
}

TEST(AppendVideos, AVideoAlreadyInTheGroupAddsNothingButAStep) {
    const QUrl a = movie(2), b = movie(1);
    AppendWindow project;
    project.document->videoURL = a;
    project.document->sourceGroup.append(key(a), 2);
    project.document->sourceGroup.append(key(b), 1);
    const SourceGroup before = project.document->sourceGroup;
    bool done = false;
    // Goes past the file panel and hands over the list directly. The group keeps its size here, so
    // the callback is what tells the test that the work is over.
    project.window.projectFootage().appendVideos({a}, *project.document, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(project.document->sourceGroup, before);
    EXPECT_EQ(project.undo().undoActionName(), "Append Video");
}

// A project whose one video was never measured has it measured with the new ones.
TEST(AppendVideos, MeasuresTheProjectsOwnVideoWhenItsLengthIsUnknown) {
    const QUrl a = movie(2), b = movie(1);
    AppendWindow project;
    // Neither the duration nor the source group is set, so the length of a can only come from
    // measuring the file.
    project.document->videoURL = a;
    bool done = false;
    project.window.projectFootage().appendVideos({b}, *project.document, [&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(project.document->videoDurationSeconds);
    EXPECT_NEAR(*project.document->videoDurationSeconds, 2, 0.1);
    ASSERT_EQ(project.document->sourceGroup.entries.size(), 2u);
    // Exact equality, because the entry and the document must hold the same measured value and not
    // two separate readings.
    EXPECT_EQ(project.document->sourceGroup.entries[0].duration, *project.document->videoDurationSeconds);
}

// The menu's footage commands are always enabled and reach the window's project commands.
TEST(AppendVideos, CommandsNeedAProjectWithAVideo) {
    const char* const commands[] = {"appendVideosToProject", "appendProjectToCurrentProject",
                                    "combineIntoNewProject"};
    // With a document the project still has no video, and it must be refused just like a window
    // without a document.
    for (bool hasDocument : {false, true}) {
        for (const char* command : commands) {
            // A fresh window for each combination keeps the alert count at one per command.
            AppendWindow project;
            if (!hasDocument)
                project.document.reset();
            // The command counts as handled even though it ends in an alert.
            ASSERT_TRUE(project.window.commands().perform({QString::fromLatin1(command)})) << command;
            ASSERT_EQ(project.dialogs->alerts.size(), 1u);
            EXPECT_EQ(project.dialogs->alerts[0].message, "No project open");
            EXPECT_EQ(project.dialogs->alerts[0].informativeText,
                      "Open or create a project before adding more video.");
            // The refusal comes before any file panel is shown, so the user does not choose files
            // in vain.
            EXPECT_TRUE(project.dialogs->openPanels.empty());
        }
    }
}

// Opening several videos into a window that shows no video: an empty project takes them as its
// sources; a project that has tags or sources keeps them and has the videos appended, undoably.
TEST(OpenVideosAsTimeline, AnEmptyProjectTakesTheVideosAsItsSources) {
    const QUrl a = movie(2), b = movie(1);
    AppendWindow project;
    project.window.projectFootage().openVideosAsTimeline({a, b});
    ASSERT_TRUE(waitUntil([&] { return project.document->sourceGroup.entries.size() == 2; }));
    // The first video of the list becomes the project's main video, and the player shows it too.
    EXPECT_EQ(project.document->videoURL, a);
    EXPECT_NEAR(project.document->videoDurationSeconds.value_or(0), 2, 0.1);
    EXPECT_TRUE(project.document->moveEligibleSourceKeys.empty());
    EXPECT_EQ(project.window.footage().currentVideoURL(), a);
    // Filling an empty project leaves no undo step and no videos to move in, unlike appending.
    EXPECT_FALSE(project.undo().canUndo());
}

TEST(OpenVideosAsTimeline, AProjectWithTagsHasTheVideosAppended) {
    const QUrl earlier = movie(3), a = movie(2), b = movie(1);
    AppendWindow project;
    const TagCategory pass = category("Pass");
    project.document->sourceGroup.append(key(earlier), 3);
    project.window.tagManager->setData({tag(earlier, 1, "Pass", pass.id)}, {pass});
    // Read back from the manager, so the later comparison is with the tags as it stores them.
    const std::vector<VideoTag> tags = project.window.tagManager->tags();

    project.window.projectFootage().openVideosAsTimeline({a, b});
    ASSERT_TRUE(waitUntil([&] { return project.document->sourceGroup.entries.size() == 3; }));
    EXPECT_EQ(keys(project.document->sourceGroup), (QStringList{key(earlier), key(a), key(b)}));
    EXPECT_EQ(project.window.tagManager->tags(), tags);
    EXPECT_EQ(project.undo().undoActionName(), "Append Video");
    project.window.keyTargets().globalUndo();
    // Undo takes away both new videos in one step and leaves the earlier source.
    EXPECT_EQ(keys(project.document->sourceGroup), QStringList{key(earlier)});
}

TEST(OpenVideosAsTimeline, CancellingTheReorderSheetChangesNothing) {
    AppendWindow project;
    // Without a reorder function the scripted sheet answers as if it had been cancelled.
    project.dialogs->reorder = nullptr;
    project.window.projectFootage().openVideosAsTimeline({movie(2), movie(1)});
    // There is no change to wait for, so pending events are run once to give a wrong one the
    // chance to appear.
    QCoreApplication::processEvents();
    EXPECT_TRUE(project.document->sourceGroup.isEmpty());
    EXPECT_FALSE(project.document->videoURL);
}

} // namespace
