// How a stack movie is laid out: clips cut across a project's sources, note spans and their numbers,
// stop frames as short movies, the file names of the modes, and sources that cannot be read.
#include "Export/StackExportComposition.h"
#include "Export/ExportFileNames.h"
#include "Export/ExportTestSupport.h"
#include "Export/StackExportError.h"
#include "Export/StackExportManager.h"
#include "Export/StopFrameVideo.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace ExportTest;
using StackExportComposition::ClipSegment;

namespace {

// Checks how stack items become a movie: trims cut across sources laid end to end, notes placed on
// the time line of the result, stills turned into short movies, and row names turned into file
// names. The cutting and naming tests compare plain values, while the build tests run on generated
// movies and pass a temporary folder that receives the still movies. Failures come as
// StackExportError exceptions, and the tests then also check that no file was left behind.
const QUrl kA = QUrl::fromLocalFile("/videos/A.mp4");
const QUrl kB = QUrl::fromLocalFile("/videos/B.mp4");

// Wraps a stack item without a composited picture; a test that wants a still to appear sets
// compositedImage afterwards. The row name is what a note's span later carries as rowName.
StackExportItem exportItem(StackItem item, const QString& row = "Attack") {
    return StackExportItem{std::move(item), std::nullopt, row};
}

} // namespace

TEST(StackExportComposition, ClipsAreCutAcrossTheProjectsSources) {
    // The numbers are lengths in seconds. Laid end to end, A covers 0 to 100 and B covers 100 to
    // 150.
    const std::vector<StackExportSource> twoSources{{kA, 100}, {kB, 50}};
    struct Case {
        const char* name;
        std::vector<StackExportSource> sources;
        QUrl url;
        double start;
        double end;
        std::vector<ClipSegment> expected;
    };
    // Start and end are seconds within the named file and may run past either end of it. From A,
    // 95 to 105 is the last 5 s of A and the first 5 s of B. From B, -3 to 4 is joined time 97 to
    // 104, hence A 97 to 100 and B 0 to 4. The 0.005 s of A left after 99.995 is too short to
    // keep. A file outside the list is cut as asked.
    const std::vector<Case> cases{
        {"one source: the start raised to 0", {{kA, 100}}, kA, -2, 5, {{kA, 0, 5}}},
        {"over the end of A into B", twoSources, kA, 95, 105, {{kA, 95, 100}, {kB, 0, 5}}},
        {"a sliver of A is dropped", twoSources, kA, 99.995, 105, {{kB, 0, 5}}},
        {"a negative start reaches back into A", twoSources, kB, -3, 4, {{kA, 97, 100}, {kB, 0, 4}}},
        {"a file of no source",
         twoSources,
         QUrl::fromLocalFile("/other/C.mp4"),
         3,
         4,
         {{QUrl::fromLocalFile("/other/C.mp4"), 3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<ClipSegment> got =
            StackExportComposition::clipSegments(c.sources, c.url, c.start, c.end);
        // The loop below uses one index for both lists, so the test has to stop here when their
        // lengths differ.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].url, c.expected[i].url);
            EXPECT_NEAR(got[i].start, c.expected[i].start, 1e-9);
            EXPECT_NEAR(got[i].end, c.expected[i].end, 1e-9);
        }
    }
}

TEST(StackExportComposition, NotesAreNumberedInPlayOrderAndSpanTheirStretches) {
    const QString movie = source(4.0);
    // The clips last 1, 1, 0.5 and 0.5 s, 3 s in all. An empty note and one of spaces make no span
    // and take no number, but their clips still take up time: "Second" is number 2 and starts at 1
    // + 1 + 0.5 = 2.5 s.
    std::vector<StackExportItem> items{
        exportItem(clipItem(movie, 0, 1, QString(" First "))),
        exportItem(clipItem(movie, 1, 2, QString(""))),
        exportItem(clipItem(movie, 2, 2.5, QString("  "))),
        exportItem(clipItem(movie, 3, 3.5, QString("Second")), "Defence"),
    };
    TestSupport::TempDir stills;
    const auto built = StackExportComposition::build(items, {}, true, stills.path(), nullptr);
    ASSERT_EQ(built.noteSpans.size(), 2u);
    // The spaces around the note are trimmed before it is stored in the span.
    EXPECT_EQ(built.noteSpans[0].note.text, "First");
    EXPECT_EQ(built.noteSpans[0].note.number, 1);
    EXPECT_EQ(built.noteSpans[0].note.rowName, "Attack");
    EXPECT_NEAR(built.noteSpans[0].range.start.seconds(), 0, 1e-9);
    EXPECT_NEAR(built.noteSpans[0].range.duration.seconds(), 1, 1e-9);
    EXPECT_EQ(built.noteSpans[1].note.text, "Second");
    EXPECT_EQ(built.noteSpans[1].note.number, 2);
    EXPECT_NEAR(built.noteSpans[1].range.start.seconds(), 2.5, 1e-9);
    EXPECT_NEAR(built.composition.duration().seconds(), 3.0, 1e-9);
    EXPECT_EQ(built.composition.renderSize(), QSize(320, 240));

    // The third argument turns the notes on or off; with false the same items give no spans.
    const auto withoutNotes = StackExportComposition::build(items, {}, false, stills.path(), nullptr);
    EXPECT_TRUE(withoutNotes.noteSpans.empty());
}

TEST(StackExportComposition, AStopFrameMovesTheNextClipAndAnEmptyOneAddsNothing) {
    const QString movie = source(4.0);
    QImage still(320, 240, QImage::Format_RGB32);
    still.fill(Qt::red);
    StackExportItem shown = exportItem(stopFrameItem(movie, 2.0));
    shown.compositedImage = still;
    // This stop frame has a picture but lasts 0 s, and noPicture below lasts 2 s but has no
    // picture. A stop frame needs both, so neither of them adds a segment.
    StackExportItem noTime = exportItem(stopFrameItem(movie, 0));
    noTime.compositedImage = still;
    StackExportItem noPicture = exportItem(stopFrameItem(movie, 2.0));
    std::vector<StackExportItem> items{exportItem(clipItem(movie, 0, 1)), shown, noTime, noPicture,
                                       exportItem(clipItem(movie, 1, 2))};
    TestSupport::TempDir stills;
    const auto built = StackExportComposition::build(items, {}, false, stills.path(), nullptr);
    const auto& segments = built.composition.segments();
    // What remains is clip, still, clip. The still starts where the first clip ends, at 1 s, and
    // its 2 s push the last clip to 3 s.
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_NEAR(segments[1].destinationStart.seconds(), 1.0, 1e-9);
    EXPECT_NEAR(segments[1].sourceRange.duration.seconds(), 2.0, 1e-9);
    // The still has no sound, so its segment carries the no-track marker and that stretch of the
    // movie is silent.
    EXPECT_EQ(segments[1].audioTrackId, Platform::Media::CompositionSegment::kNoTrack);
    EXPECT_NEAR(segments[2].destinationStart.seconds(), 3.0, 1e-9);
    EXPECT_EQ(TestSupport::folderEntries(stills.path()).size(), 1u); // one still movie, none for the others
}

TEST(StackExportComposition, MissingOrUnreadableSourcesAreReportedBeforeAnythingIsWritten) {
    TestSupport::TempDir dir;
    const QString notAVideo = dir.write("notes.mp4", "this is no movie");
    QImage still(64, 48, QImage::Format_RGB32);
    StackExportItem stop = exportItem(stopFrameItem(source(), 1.0));
    stop.compositedImage = still;
    // The stop frame stands first on purpose of order: a build that wrote stills as it went would
    // leave a file before it met the bad clips. game1.mp4 is used by two clips but counts once,
    // and notes.mp4 exists without being a movie, which makes 2 videos.
    std::vector<StackExportItem> items{
        stop, exportItem(clipItem("/gone/game1.mp4", 0, 1)), exportItem(clipItem(notAVideo, 0, 1)),
        exportItem(clipItem(source(), 0, 1)), exportItem(clipItem("/gone/game1.mp4", 2, 3))};
    TestSupport::TempDir stills;
    try {
        StackExportComposition::build(items, {}, false, stills.path(), nullptr);
        // Reached only when build() returns without throwing; without it the test would pass with
        // no error checked.
        FAIL() << "no error";
    } catch (const StackExportError& error) {
        EXPECT_EQ(error.errorCase(), StackExportError::Case::sourceUnavailable);
        EXPECT_EQ(error.description(),
                  "2 videos of this stack could not be found or read, so it cannot be exported");
        EXPECT_EQ(error.failureReason(),
                  QString("Missing: game1.mp4, notes.mp4. Relink them in the project, then export again."));
    }
    EXPECT_TRUE(TestSupport::folderEntries(stills.path()).isEmpty());
}

TEST(StopFrameVideo, ShowsTheStillForItsWholeFramesAtEvenSize) {
    struct Case {
        QSize still;
        double seconds;
        QSize expectedSize;
        int expectedFrames;
    };
    // A still is shown at 30 frames a second and a started frame counts as a whole one: 2.0 s
    // gives 60 frames, while 2.01 s is 60.3 and gives 61. Odd sides lose one pixel, so 321 x 241
    // becomes 320 x 240.
    const std::vector<Case> cases{{QSize(320, 240), 2.0, QSize(320, 240), 60},
                                  {QSize(321, 241), 2.01, QSize(320, 240), 61}};
    for (const Case& c : cases) {
        EXPECT_EQ(StopFrameVideo::frameCount(c.seconds), c.expectedFrames);
        QImage still(c.still, QImage::Format_RGB32);
        still.fill(Qt::darkGreen);
        TestSupport::TempDir dir;
        const QString path = dir.write("stopframe.mp4", "an older file is replaced");
        StopFrameVideo::generate(still, c.seconds, path);
        const auto movie = TestSupport::probeMovie(path);
        ASSERT_TRUE(movie.video());
        EXPECT_EQ(QSize(movie.video()->width, movie.video()->height), c.expectedSize);
        EXPECT_EQ(int(movie.frameTimes.size()), c.expectedFrames);
        // At 30 frames a second, this limit means a key frame at least once every second.
        EXPECT_LE(movie.largestKeyFrameDistance(), 30);
        EXPECT_FALSE(movie.audio());
    }
    TestSupport::TempDir dir;
    // Rounding a 1 x 1 still down to even sides leaves nothing, and 0 s holds no frame. Both must
    // throw and leave no file at the path.
    for (const auto& [size, seconds] : {std::pair{QSize(1, 1), 1.0}, std::pair{QSize(64, 48), 0.0}}) {
        QImage tiny(size, QImage::Format_RGB32);
        EXPECT_THROW(StopFrameVideo::generate(tiny, seconds, dir.filePath("tiny.mp4")), StackExportError);
        EXPECT_FALSE(QFile::exists(dir.filePath("tiny.mp4")));
    }
}

TEST(StackExportNames, RowNamesBecomeSafeDistinctStems) {
    // A character that is dropped leaves its neighbours alone, so "a / b # c" keeps the spaces on
    // both sides of the slash and ends up with two in a row. Spaces at the ends go, while accented
    // letters, digits, hyphens and underscores stay. When nothing is left, the name becomes "Row".
    const std::vector<std::pair<QString, QString>> cleaned{
        {"Set Pieces!", "Set Pieces"}, {"!!!", "Row"},
        {"a / b # c", "a  b  c"},      {"  Défense  ", "Défense"},
        {"Attack/Left", "AttackLeft"}, {"x-y_z 1", "x-y_z 1"},
    };
    for (const auto& [name, stem] : cleaned)
        EXPECT_EQ(StackExportManager::sanitizeFilename(name), stem) << name.toStdString();
    // Stems are compared without regard to case, so "set pieces" is the third of its kind and gets
    // (3), but it keeps its own spelling.
    EXPECT_EQ(ExportFileNames::uniqueStems({"Set Pieces", "Set Pieces", "set pieces", "Other"}, "Row", 4),
              (QStringList{"Set Pieces", "Set Pieces (2)", "set pieces (3)", "Other"}));
}
