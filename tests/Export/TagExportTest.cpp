// The movie export of selected tags: refusals and their texts, the mode alert, file names, the
// overwrite question, and the movies themselves (checked with ffprobe and against their source).
#include "Export/ExportTestSupport.h"
#include "Export/TagExportManager.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace ExportTest;

namespace {

// Runs exports of selected tags from the request to the finished movie, with the dialogs answered
// from a script and the results collected by callbacks. A test fills in the answers and paths
// first, then calls exportSelectedTags(), which puts its questions before it returns; the movies
// come later, while waitForReports() waits for them. The tests then compare the dialogs shown, the
// errors and the files in a temporary folder. Every test makes its own harness, so no script or
// report carries over to another.
VideoTag tag(const QString& path, double start, double duration, const QString& title = "Goal") {
    VideoTag t;
    t.id = QUuid::createUuid();
    t.timestamp = start;
    t.duration = duration;
    t.title = title;
    t.videoURL = QUrl::fromLocalFile(path);
    return t;
}

// Holds one export manager with its dialogs and all that it reports. The dialogs must stay
// declared before the manager, since members are initialised in that order and the manager is made
// from them. The callbacks capture this, so a copy of the harness would still report into the
// first one.
struct Harness {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::shared_ptr<TagExportManager> manager = std::make_shared<TagExportManager>(dialogs);
    QStringList errors;
    std::vector<QUrl> movies;
    std::vector<double> progress;

    Harness() {
        manager->onExportError = [this](const QString& message) { errors << message; };
        manager->onExportCompleted = [this](const QUrl& movie) { movies.push_back(movie); };
        manager->onExportProgress = [this](double fraction) { progress.push_back(fraction); };
    }
    // An error and a movie count as one report each, and errors raised before the wait count too.
    // The manager must also be idle, so that checks of the folder don't run while an export is
    // still at work.
    bool waitForReports(std::size_t count) {
        return waitFor(
            [&] { return std::size_t(errors.size()) + movies.size() >= count && !manager->isExporting(); });
    }
};

} // namespace

TEST(TagExport, RefusesNothingSelectedAndMissingVideosWithTheirTexts) {
    const QString movie = source();
    struct Case {
        const char* name;
        std::vector<VideoTag> tags;
        QString expected;
    };
    // A missing video refuses the whole request, even though three tags of the second row could be
    // cut. game1.mp4 is named once for its two tags. With two missing files the names are sorted,
    // so a.mp4 comes before b.mp4 although it was selected later.
    const std::vector<Case> cases{
        {"nothing", {}, "No tags selected for export"},
        {"one missing video",
         {tag(movie, 0, 1), tag("/gone/game1.mp4", 0, 1), tag(movie, 2, 1), tag("/gone/game1.mp4", 5, 1),
          tag(movie, 3, 1)},
         "The video \"game1.mp4\" could not be found, so 2 selected tags cannot be exported.\n\n"
         "Relink the video in the project, then export again."},
        {"two missing videos",
         {tag("/gone/b.mp4", 0, 1), tag("/gone/a.mp4", 0, 1)},
         "2 videos in this selection could not be found, so 2 selected tags cannot be exported.\n\n"
         "Missing: a.mp4, b.mp4. Relink them in the project, then export again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        // In a project of several videos, a missing file is not replaced by the current video, so
        // the refusal is reached.
        h.manager->isMultiSourceTimeline = true;
        h.manager->exportSelectedTags(c.tags);
        // There is no wait here: a refusal is reported before the call returns, and before the
        // mode alert is shown.
        EXPECT_EQ(h.errors, QStringList{c.expected});
        EXPECT_EQ(h.dialogs->count("ask"), 0);
    }
}

TEST(TagExport, AMovedVideoIsTheCurrentOneOnlyInASingleVideoProject) {
    const QString movie = source();
    const VideoTag moved = tag("/gone/old-name.mp4", 1, 1);
    // With a single video, a tag whose file is gone falls back to the current video. With several,
    // the tag might belong to another one, so nothing is returned.
    for (const bool multiSource : {false, true}) {
        Harness h;
        h.manager->setVideoURL(QUrl::fromLocalFile(movie));
        h.manager->isMultiSourceTimeline = multiSource;
        EXPECT_EQ(h.manager->resolvedSourceURL(moved),
                  multiSource ? std::nullopt : std::optional<QUrl>(QUrl::fromLocalFile(movie)));
    }
    // The owner's resolver comes first and is taken without a check.
    Harness h;
    h.manager->sourceURLResolver = [](const QString&) {
        return std::optional<QUrl>(QUrl::fromLocalFile("/x.mp4"));
    };
    EXPECT_EQ(h.manager->resolvedSourceURL(moved), QUrl::fromLocalFile("/x.mp4"));
}

TEST(TagExport, TheModeAlertCountsTheTagsAndCancelDoesNothing) {
    const QString movie = source();
    for (const auto& [tags, text] :
         {std::pair{std::vector<VideoTag>{tag(movie, 0, 1)}, QString("1 tag")},
          std::pair{std::vector<VideoTag>{tag(movie, 0, 1), tag(movie, 1, 1), tag(movie, 2, 1)},
                    QString("3 tags")}}) {
        Harness h;
        // Answers are button indexes in the order listed below: 0 merges all, 1 goes row by row, 2
        // makes a movie per tag and 3 cancels.
        h.dialogs->answers = {3};
        h.manager->exportSelectedTags(tags);
        // The mode alert is the only thing shown, so cancelling ends the request before a panel
        // opens. It is not reported as an error either.
        ASSERT_EQ(h.dialogs->shown.size(), 1u);
        EXPECT_EQ(h.dialogs->shown[0].message, "Export Track");
        EXPECT_EQ(h.dialogs->shown[0].text, text + QString::fromUtf8(" — choose export mode:"));
        EXPECT_EQ(h.dialogs->shown[0].buttons,
                  (QStringList{"Merge All", "Row by Row", "Individual Tags", "Cancel"}));
        EXPECT_TRUE(h.errors.isEmpty());
        EXPECT_FALSE(h.manager->isExporting());
    }
}

// A movie is never written through a link: the save panel says so and stays open, and the name
// chosen next gets the movie; the link's target is left as it was.
TEST(TagExport, MergeAllOntoALinkStaysInThePanel) {
    const QString movie = source(2.0);
    TestSupport::TempDir dir;
    const QString target = dir.write("Keep.mp4", "another program's file");
    const QString link = dir.filePath("Taken.mp4");
    // On Unix, QFile::link() makes a symbolic link, which is what isSymLink() looks for at the
    // end.
    ASSERT_TRUE(QFile::link(target, link));
    const QString output = dir.filePath("Shot.mp4");
    Harness h;
    h.dialogs->answers = {0};
    // The scripted panel offers the link first and, once the panel's refusal has turned it away,
    // goes on to the second path, like a user who picks another name.
    h.dialogs->paths = {link, output};
    h.manager->exportSelectedTags({tag(movie, 0.5, 1.0)});
    ASSERT_TRUE(h.waitForReports(1));
    EXPECT_TRUE(h.errors.isEmpty()) << h.errors.join('\n').toStdString();
    ASSERT_EQ(h.dialogs->shown.size(), 3u); // the mode, the panel, the refusal inside the panel
    EXPECT_EQ(h.dialogs->shown[2].kind, "refused");
    EXPECT_EQ(h.dialogs->shown[2].message, link);
    EXPECT_TRUE(h.dialogs->shown[2].text.contains("link")) << h.dialogs->shown[2].text.toStdString();
    EXPECT_EQ(h.movies, std::vector<QUrl>{QUrl::fromLocalFile(output)});
    // Writing through the link would change the target's contents, and replacing the link would
    // leave a plain file in its place. The checks from here on rule out both.
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "another program's file");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

TEST(TagExport, MergeAllWritesOneMovieOfTheMergedStretches) {
    const QString movie = source(4.0);
    TestSupport::TempDir dir;
    const QString output = dir.write("merged.mp4", "the old movie");
    Harness h;
    h.dialogs->answers = {0};
    // Only the mode and the path are scripted although the output file exists, so a further
    // question would find no answer and get -1.
    h.dialogs->paths = {output};
    // The first two tags cover 0.5 to 1.5 and 1.0 to 2.0, which overlap and become 0.5 to 2.0; the
    // third adds 3.0 to 3.5. That is 1.5 + 0.5 = 2 s, where three separate cuts would give 2.5 s.
    h.manager->exportSelectedTags({tag(movie, 0.5, 1.0), tag(movie, 1.0, 1.0), tag(movie, 3.0, 0.5)});
    // The panel has been shown and answered by the time the call returns; it is the writing of the
    // movie that needs the wait below.
    ASSERT_EQ(h.dialogs->savePanels.size(), 1u);
    EXPECT_EQ(h.dialogs->savePanels[0].title, "Export Selected Tags");
    EXPECT_TRUE(h.dialogs->savePanels[0].proposedName.endsWith("_tags-export.mp4"));
    ASSERT_TRUE(h.waitForReports(1));
    ASSERT_TRUE(h.errors.isEmpty()) << h.errors.join('\n').toStdString();
    ASSERT_EQ(h.movies, std::vector<QUrl>{QUrl::fromLocalFile(output)});

    const auto probed = TestSupport::probeMovie(output);
    ASSERT_TRUE(probed.video() && probed.audio());
    EXPECT_EQ(probed.video()->codecName, "h264");
    EXPECT_EQ(probed.audio()->codecName, "aac");
    EXPECT_EQ(probed.audio()->sampleRate, 44100);
    // The length may be off by one frame of a 30 fps movie either way.
    EXPECT_NEAR(probed.video()->duration, 2.0, 1.0 / 30); // 0.5-2.0 and 3.0-3.5
    EXPECT_LE(probed.largestKeyFrameDistance(), 30);
    EXPECT_TRUE(probed.indexAtFront());
    // The first stretch against its source.
    EXPECT_GE(TestSupport::averagePsnr(output, movie, {"-ss", "0.5", "-t", "1.5"}), 35.0);
    // For an empty list max_element() returns the end iterator, which must not be dereferenced, so
    // the test stops here first.
    ASSERT_FALSE(h.progress.empty());
    EXPECT_LE(*std::max_element(h.progress.begin(), h.progress.end()), 1.0);
    // Nothing but the movie in the folder: the partial file went into its place.
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), QStringList{"merged.mp4"});
}

TEST(TagExport, FolderModesNameTheirMoviesAfterRowsAndTags) {
    const QString movie = source(4.0);
    struct Case {
        int mode;
        std::vector<VideoTag> tags;
        QStringList expected;
    };
    // Row by Row makes one movie per title. "Attack/Left" loses its slash and collides with
    // "AttackLeft", so one of the two gets (2), and a title of spaces becomes "Row". Individual
    // Tags numbers the movies by start time, not by selection: Save at 1 s is 1, and the Goals at
    // 2 s and 3 s are 2 and 3. The expected names stand in the order of the folder listing.
    const std::vector<Case> cases{
        {1,
         {tag(movie, 0, 0.5, "Attack/Left"), tag(movie, 1, 0.5, "  "), tag(movie, 2, 0.5, "D\u00e9fense"),
          tag(movie, 2.5, 0.5, "AttackLeft")},
         {"AttackLeft (2).mp4", "AttackLeft.mp4", "D\u00e9fense.mp4", "Row.mp4"}},
        {2,
         {tag(movie, 3, 0.5, "Goal"), tag(movie, 1, 0.5, "Save"), tag(movie, 2, 0.5, "Goal")},
         {"Goal_2.mp4", "Goal_3.mp4", "Save_1.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestSupport::TempDir dir;
        Harness h;
        h.dialogs->answers = {c.mode};
        h.dialogs->paths = {dir.path()};
        h.manager->exportSelectedTags(c.tags);
        // Entry 0 is the mode alert. at() throws when no folder panel followed, instead of reading
        // past the end.
        EXPECT_EQ(h.dialogs->shown.at(1).message, "Choose Export Directory");
        // Each movie sends a report of its own, so the wait is for as many reports as there are
        // expected files.
        ASSERT_TRUE(h.waitForReports(std::size_t(c.expected.size())));
        EXPECT_TRUE(h.errors.isEmpty()) << h.errors.join('\n').toStdString();
        EXPECT_EQ(TestSupport::folderEntries(dir.path()), c.expected);
        // One progress over all movies, never going back and never past 1.
        EXPECT_TRUE(std::is_sorted(h.progress.begin(), h.progress.end()));
        EXPECT_LE(h.progress.back(), 1.0);
    }
}

TEST(TagExport, ReplacingExistingFilesIsAskedFirst) {
    const QString movie = source(2.0);
    TestSupport::TempDir dir;
    dir.write("Goal_2.mp4", "keep me");
    dir.write("Goal_3.mp4", "keep me too");
    // By start time these are Save at 0 s, Goal at 1 s and Goal at 1.5 s, so the movies would be
    // Save_1, Goal_2 and Goal_3. The last two names are taken, hence "2 files" in the question.
    const std::vector<VideoTag> tags{tag(movie, 1.5, 0.2, "Goal"), tag(movie, 0, 0.2, "Save"),
                                     tag(movie, 1, 0.2, "Goal")};
    Harness h;
    h.dialogs->answers = {2, 1}; // Individual Tags, then Cancel
    h.dialogs->paths = {dir.path()};
    h.manager->exportSelectedTags(tags);
    ASSERT_EQ(h.dialogs->shown.size(), 3u);
    EXPECT_EQ(h.dialogs->shown[2].message, "Replace Existing Files?");
    EXPECT_EQ(h.dialogs->shown[2].text,
              "2 files already exist in the destination folder. Replacing them will "
              "overwrite their current contents.");
    EXPECT_EQ(h.dialogs->shown[2].buttons, (QStringList{"Replace", "Cancel"}));
    // Cancel drops the whole export: Save_1.mp4 is not written either, although nothing stood in
    // its way.
    EXPECT_FALSE(h.manager->isExporting());
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), (QStringList{"Goal_2.mp4", "Goal_3.mp4"}));
    QFile kept(dir.filePath("Goal_2.mp4"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep me");

    TestSupport::TempDir empty;
    Harness quiet;
    // When none of the paths exists, the answer is yes and no question is shown.
    EXPECT_TRUE(quiet.manager->checkOverwrite({empty.filePath("a.mp4")}));
    EXPECT_TRUE(quiet.dialogs->shown.empty());
}

TEST(TagExport, ARowWithNothingToCutFailsAloneAndASecondRequestWaits) {
    const QString movie = source(2.0);
    TestSupport::TempDir dir;
    Harness h;
    h.dialogs->answers = {1, 0};
    h.dialogs->paths = {dir.path()};
    // "Late" lies past the end of the video: nothing of it can be cut.
    h.manager->exportSelectedTags({tag(movie, 0, 1, "Early"), tag(movie, 10, 1, "Late")});
    // The export goes on after the call has returned. The request below depends on that, because
    // it has to meet a running export.
    ASSERT_TRUE(h.manager->isExporting());
    h.manager->exportSelectedTags({tag(movie, 0, 1, "Again")});
    // value() gives an empty string when there is no such entry, so a missing error fails the
    // comparison instead of reading out of range.
    EXPECT_EQ(h.errors.value(0),
              "An export of tags is already running.\n\nWait until it has finished, then export again.");
    // The three reports are the refused second request, which is already in the list, the row
    // "Late" that fails, and the movie of "Early". The failing row does not stop the other one.
    ASSERT_TRUE(h.waitForReports(3));
    EXPECT_EQ(h.errors.value(1), "Failed to create video composition");
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), QStringList{"Early.mp4"});
}

TEST(TagExport, AMovieIsNeverWrittenOverItsSourceOrIntoTheOpenProject) {
    TestSupport::TempDir dir;
    const QString movie = dir.filePath("game.mp4");
    // The export is aimed at a copy in the test's own folder, so the fixture stays as it is and
    // the size check at the end has something to compare with.
    ASSERT_TRUE(QFile::copy(source(2.0), movie));
    const QString project = dir.filePath("Match.zentu");
    QDir().mkpath(project);
    // The first path is the source itself. The second lies in a subfolder that was not created, so
    // the refusal has to cover everything below a protected folder, at whatever depth.
    for (const QString& output : QStringList{movie, project + "/media/out.mp4"}) {
        Harness h;
        h.manager->protectedFolders = {project};
        // Calling performExport() directly passes by the mode alert and the save panel, so the
        // refusal tested is its own and not the panel's.
        h.manager->performExport({tag(movie, 0, 1)}, output);
        ASSERT_EQ(h.errors.size(), 1);
        EXPECT_TRUE(h.errors[0].startsWith("The movie cannot be written there.\n\n"));
    }
    EXPECT_EQ(QFile(movie).size(), QFile(source(2.0)).size());
}
