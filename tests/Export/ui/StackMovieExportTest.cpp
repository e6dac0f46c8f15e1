// A stack exported as movies: what one movie holds (ffprobe, and its frames against the sources),
// the mark and note bands burnt in, the file names and progress of the modes, and failures.
#include "Export/ExportFailure.h"
#include "Export/ExportTestSupport.h"
#include "Export/ExportWatermark.h"
#include "Export/StackExportManager.h"
#include "Platform/Media/AssetWriter.h"
#include "Platform/UserDefaults.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ExportTest;

namespace {

// Collects what one export reports. movies stays empty until completion, so a finished export can
// be told from one that is still running or has failed. The callbacks hold this, so an ExportRun
// must not be moved once it is built.
struct ExportRun {
    std::shared_ptr<StackExportManager> manager = StackExportManager::make();
    std::optional<std::vector<QUrl>> movies;
    std::vector<QString> errors;
    std::vector<double> progress;

    ExportRun() {
        manager->onExportCompleted = [this](const std::vector<QUrl>& written) { movies = written; };
        manager->onExportError = [this](std::exception_ptr error) {
            // Stored as the text made by exportFailureMessage(), which lets the tests compare
            // wording instead of exception types.
            errors.push_back(exportFailureMessage(error));
        };
        manager->onExportProgress = [this](double fraction) { progress.push_back(fraction); };
    }
    // True means that the export ended, well or badly, so callers check errors afterwards. False
    // means that neither callback came while waiting.
    bool finish() {
        return waitFor([&] { return movies || !errors.empty(); });
    }
};

// Sets the mark for one scope and then removes the key, which returns the setting to its default
// of on. Tests that compare frames with their source need it off, as the mark would change the
// pixels.
struct MarkSetting {
    explicit MarkSetting(bool on) {
        Platform::UserDefaults::standard().set(ExportWatermark::settingKey(), on);
    }
    ~MarkSetting() { Platform::UserDefaults::standard().remove(ExportWatermark::settingKey()); }
};

// Wraps plain items the way the exporter takes them, each with the row's name and no still. A test
// with a stop frame has to set compositedImage itself.
StackExportRowGroup row(const QString& name, std::vector<StackItem> items) {
    StackExportRowGroup group{name, {}};
    for (StackItem& item : items)
        group.items.push_back(StackExportItem{std::move(item), std::nullopt, name});
    return group;
}

// Has the 320 by 240 size expected of the exported frames, so the two can be compared pixel by
// pixel.
QImage solidStill(QColor color) {
    QImage still(320, 240, QImage::Format_RGB32);
    still.fill(color);
    return still;
}

} // namespace

TEST(StackMovieExport, OneMovieOfClipsAcrossSourcesAndAStopFrame) {
    MarkSetting noMark(false);
    const QString a = source(4.0, true);
    const QString b = source(2.0, false);
    TestSupport::TempDir dir;
    const QString output = dir.filePath("stack.mp4");
    ExportRun run;
    // Gives the order and length of the sources. A clip that runs past the end of one continues in
    // the next: 3.0 to 5.0 in the 4 s source becomes 3 to 4 of the first and 0 to 1 of the second.
    run.manager->timelineSources = {{QUrl::fromLocalFile(a), 4.0}, {QUrl::fromLocalFile(b), 2.0}};
    StackExportRowGroup attack =
        row("Attack", {clipItem(a, 3.0, 5.0), stopFrameItem(a, 1.0), clipItem(a, 0.5, 1.5)});
    // Index 1 is the stop frame in the row above; its red still is looked for again at 2.5 s, the
    // middle of the third second.
    attack.items[1].compositedImage = solidStill(Qt::red);
    run.manager->exportSingleVideo({attack}, output);
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(run.errors.empty()) << run.errors.front().toStdString();
    EXPECT_EQ(*run.movies, std::vector<QUrl>{QUrl::fromLocalFile(output)});

    const auto movie = TestSupport::probeMovie(output);
    ASSERT_TRUE(movie.video() && movie.audio());
    EXPECT_EQ(movie.video()->codecName, "h264");
    EXPECT_EQ(movie.video()->pixelFormat, "yuv420p");
    EXPECT_EQ(QSize(movie.video()->width, movie.video()->height), QSize(320, 240));
    EXPECT_EQ(movie.audio()->codecName, "aac");
    EXPECT_EQ(movie.audio()->sampleRate, 44100);
    EXPECT_EQ(movie.audio()->channels, 2);
    // 1 s of A, 1 s of B (the clip ran over A's end), the stop frame, 1 s of A.
    EXPECT_NEAR(movie.video()->duration, 4.0, 1.0 / 30);
    // At most 30 frames from one key frame to the next, so a player that seeks has only a short
    // stretch to decode.
    EXPECT_LE(movie.largestKeyFrameDistance(), 30);
    // With the index ahead of the media data, playback can begin before the whole file has been
    // read.
    EXPECT_TRUE(movie.indexAtFront());
    // The first output second is compared with the source from 3 s on, which checks both the cut
    // and the picture quality.
    EXPECT_GE(TestSupport::averagePsnr(output, a, {"-ss", "3", "-t", "1"}), 35.0);
    // The second source starts at 1 s in the movie, so output time 1.5 shows its frame at 0.5.
    EXPECT_LT(meanDifference(frameAt(output, 1.5), frameAt(b, 0.5)), 4.0);
    EXPECT_LT(meanDifference(frameAt(output, 2.5), solidStill(Qt::red)), 6.0);
    EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
    EXPECT_LE(run.progress.back(), 1.0);
}

TEST(StackMovieExport, TheMarkAndTheNoteBandAreBurntIntoTheirPlaces) {
    const QString a = source(4.0, true);
    TestSupport::TempDir dir;
    struct Case {
        bool mark;
        bool notes;
    };
    // Just one of the two overlays is on in each case, so a changed area can be put down to that
    // overlay.
    for (const Case& c : {Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE(c.mark ? "mark" : "band");
        MarkSetting setting(c.mark);
        const QString output = dir.filePath(c.mark ? "mark.mp4" : "band.mp4");
        ExportRun run;
        run.manager->showsClipNotes = c.notes;
        run.manager->exportSingleVideo({row("Attack", {clipItem(a, 1.0, 2.0, QString("Press high"))})},
                                       output);
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(run.errors.empty()) << run.errors.front().toStdString();
        const QImage exported = frameAt(output, 0.5);
        // The clip starts at 1.0 in the source, so 0.5 in the movie corresponds to 1.5 here.
        const QImage original = frameAt(a, 1.5);
        // The mark sits in the bottom-right corner (margin 0.035 of 240), the band along the bottom.
        const QRect corner(240, 205, 75, 30);
        const QRect top(0, 0, 320, 60);
        const QRect bottom(0, 240 - 12, 320, 12);
        // The top must match the source, otherwise a difference further down could come from the
        // encoding and not from the overlay.
        EXPECT_LT(meanDifference(exported, original, top), 4.0);
        EXPECT_GT(meanDifference(exported, original, c.mark ? corner : bottom), 5.0);
        if (c.mark) {
            // The bottom left stays untouched by the mark, which sets it apart from a band running
            // across the whole width.
            EXPECT_LT(meanDifference(exported, original, QRect(0, 240 - 30, 100, 30)), 4.0);
        }
    }
}

TEST(StackMovieExport, FolderModesNameMoviesAfterRowsAndReportOneProgress) {
    MarkSetting noMark(false);
    const QString a = source(4.0, true);
    // The names test how files are called: the two Set Pieces rows become equal once their
    // punctuation is dropped, so the later one gets (2), and "!!!" has nothing left and becomes
    // Row. The row without items gives no file. There are 3 + 0 + 1 + 1 + 1 = 6 items in all.
    const std::vector<StackExportRowGroup> rows{
        row("Attack", {clipItem(a, 0, 0.5), clipItem(a, 1, 1.5), clipItem(a, 2, 2.5)}), row("Empty", {}),
        row("Set Pieces!", {clipItem(a, 3, 3.5)}), row("Set Pieces?", {clipItem(a, 3, 3.5)}),
        row("!!!", {clipItem(a, 0, 0.5)})};
    struct Case {
        StackExportManager::ExportMode mode;
        QStringList files;
    };
    const std::vector<Case> cases{
        {StackExportManager::ExportMode::rowByRow,
         {"Attack.mp4", "Row.mp4", "Set Pieces (2).mp4", "Set Pieces.mp4"}},
        {StackExportManager::ExportMode::individualClips,
         {"Attack_1.mp4", "Attack_2.mp4", "Attack_3.mp4", "Row_1.mp4", "Set Pieces (2)_1.mp4",
          "Set Pieces_1.mp4"}},
    };
    for (const Case& c : cases) {
        // A fresh folder for each mode, because the whole listing is compared and files from the
        // other mode would show up in it.
        TestSupport::TempDir dir;
        ExportRun run;
        if (c.mode == StackExportManager::ExportMode::rowByRow)
            run.manager->exportRowByRow(rows, dir.path());
        else
            run.manager->exportIndividualClips(rows, dir.path());
        ASSERT_TRUE(run.finish());
        ASSERT_TRUE(run.errors.empty()) << run.errors.front().toStdString();
        EXPECT_EQ(TestSupport::folderEntries(dir.path()), c.files);
        EXPECT_EQ(run.movies->size(), std::size_t(c.files.size()));
        EXPECT_TRUE(std::is_sorted(run.progress.begin(), run.progress.end()));
        EXPECT_LE(run.progress.back(), 1.0);
        if (c.mode == StackExportManager::ExportMode::rowByRow) {
            // The first row moves the progress by one unit of six items; the second starts at 3/6.
            const auto firstRowEnd = std::find_if(run.progress.begin(), run.progress.end(),
                                                  [](double p) { return p >= 3.0 / 6 - 1e-9; });
            // Guards the step back in the next line, which needs an earlier report to look at.
            ASSERT_NE(firstRowEnd, run.progress.begin());
            // The last report before 3/6 may be at most 1/6: while the first row's movie is
            // written it counts as one unit, and only its completion accounts for all three items.
            EXPECT_LE(*(firstRowEnd - 1), 1.0 / 6 + 1e-9);
        }
    }
}

TEST(StackMovieExport, AFailureStopsTheChainAndKeepsWhatWasThere) {
    MarkSetting noMark(false);
    const QString a = source(2.0, true);
    TestSupport::TempDir dir;
    // Occupies the name that the third row would use. The second row fails first, so the third
    // must never get to replace it.
    dir.write("Defence.mp4", "an older movie");
    const std::vector<StackExportRowGroup> rows{row("Attack", {clipItem(a, 0, 0.5)}),
                                                row("Missing", {clipItem("/gone/game1.mp4", 0, 1)}),
                                                row("Defence", {clipItem(a, 1, 1.5)})};
    ExportRun run;
    run.manager->exportRowByRow(rows, dir.path());
    ASSERT_TRUE(run.finish());
    // The completion callback stays silent although the first movie was written; that movie is
    // kept on disk, as the listing below shows.
    EXPECT_FALSE(run.movies);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0],
              "The video \"game1.mp4\" could not be found or read, so this stack cannot be exported."
              "\n\nRelink the video in the project, then export again.");
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), (QStringList{"Attack.mp4", "Defence.mp4"}));

    // A movie that fails while it is written leaves the older file as it was.
    Platform::Media::AssetWriter::setFaultInjector([](auto point, std::int64_t index) {
        // Failing at index 5 and not at the first frame lets the writing get under way before it
        // breaks off.
        return point == Platform::Media::AssetWriter::FaultPoint::videoFrame && index == 5;
    });
    ExportRun failing;
    failing.manager->exportSingleVideo({rows[2]}, dir.filePath("Defence.mp4"));
    ASSERT_TRUE(failing.finish());
    // The injector is static and outlives the run, so it is cleared here or later exports in the
    // same process would fail at that frame too.
    Platform::Media::AssetWriter::setFaultInjector({});
    EXPECT_EQ(failing.errors.size(), 1u);
    QFile older(dir.filePath("Defence.mp4"));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    // Unchanged bytes show that a movie is not written straight into its target. The listing below
    // adds that the broken attempt leaves no partial file behind.
    EXPECT_EQ(older.readAll(), "an older movie");
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), (QStringList{"Attack.mp4", "Defence.mp4"}));
}

TEST(StackMovieExport, NothingToExportOrAForbiddenPlaceIsRefusedAtOnce) {
    const QString a = source(2.0, true);
    TestSupport::TempDir dir;
    // Only a path: the folder is never created, so the refusal has to come from comparing paths
    // and not from what is on disk.
    const QString project = dir.filePath("Match.zentu");
    struct Case {
        const char* name;
        std::vector<StackExportRowGroup> rows;
        QString output;
        QString message;
    };
    const std::vector<Case> cases{
        {"no items", {row("Attack", {}), row("Defence", {})}, dir.filePath("x.mp4"), "No items to export"},
        {"over its own source",
         {row("Attack", {clipItem(a, 0, 1)})},
         a,
         "The movie cannot be written there.\n\nChoose a file that is not one of the videos of the export or "
         "of an open project."},
        {"into the open project",
         {row("Attack", {clipItem(a, 0, 1)})},
         project + "/out.mp4",
         "The movie cannot be written there.\n\nChoose a place outside the open projects."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRun run;
        run.manager->protectedFolders = {project};
        // There is no finish() here on purpose: the checks that follow rely on the error callback
        // having run inside this call.
        run.manager->exportSingleVideo(c.rows, c.output);
        // Reported before the call returns, with nothing started.
        ASSERT_EQ(run.errors.size(), 1u);
        EXPECT_EQ(run.errors[0], c.message);
        EXPECT_FALSE(run.manager->isExporting());
    }
}
