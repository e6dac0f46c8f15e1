// A project of several videos in the window: one timeline in composition mode and file by file,
// seeks across seams checked against ffmpeg's concat demuxer, late duration results, rebuilds.
#include "App/Footage/PlayerSeeking.h"
#include "App/Footage/VideoLoading.h"
#include "App/ui/FakeFootageDialogs.h"
#include "App/ui/WindowTestSupport.h"
#include "Document/ProjectDocument.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/MediaTestSupport.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Player/ui/VideoPlayerView.h"
#include "Shared/ProjectPackageSupport.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using Platform::MediaTime;
using ProjectPackageSupport::keyOf;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

// Three silent movies of different sizes and lengths (silent, so ffmpeg's concat places each file
// at the end of the previous one's picture, as the stored durations do).
QList<QUrl> threeMovies() {
    MovieRecipe large;
    // The copies below are taken after these settings, so all three movies are silent and have a
    // key frame every 10 frames. A seek to frame 15 therefore can't just show a key frame; it has
    // to decode forward to the exact picture.
    large.durationSeconds = 1;
    large.keyFrameInterval = 10;
    large.withAudio = false;
    MovieRecipe small = large;
    small.width = 160;
    small.height = 120;
    small.durationSeconds = 1.5;
    MovieRecipe wide = large;
    wide.width = 320;
    wide.height = 180;
    QList<QUrl> urls;
    for (const MovieRecipe& recipe : {large, small, wide})
        urls << QUrl::fromLocalFile(MediaFixtures::movie(recipe));
    return urls;
}

std::vector<MediaTest::ReferenceFrame> concatReference(const QList<QUrl>& urls,
                                                       const TestSupport::TempDir& dir) {
    // The entries name absolute paths and are played in list order, so the order of the URLs is
    // the order of the reference timeline.
    QByteArray list = "ffconcat version 1.0\n";
    for (const QUrl& url : urls)
        list += "file '" + QFile::encodeName(url.toLocalFile()) + "'\n";
    const QString listPath = dir.write("list.txt", list);
    // "-safe 0" makes the demuxer accept absolute paths. "-vsync 0" passes frames on without
    // repeating or dropping any, "-autoscale 0" keeps each file's own picture size so that the
    // hashes are of unscaled frames, and the 1/90000 time base keeps the frame times fine enough
    // to seek by.
    return MediaTest::framemd5(listPath, {"-f", "concat", "-safe", "0"},
                               {"-vsync", "0", "-autoscale", "0", "-enc_time_base:v", "1/90000"});
}

struct FootageWindow {
    FootageWindow() {
        // The provider keeps this object's address, so a FootageWindow must stay where it was
        // constructed. The view has already been loaded by then, in the constructor of `wired`,
        // without a document.
        wired.window.documentProvider = [this] { return &document; };
        wired.window.setFootageDialogs(dialogs);
    }

    VideoPlayerView& player() { return *wired.window.videoPlayerView(); }
    MainWindowController& window() { return wired.window; }

    // Ready means that no canvas is still being worked out and that the player's present item can
    // play. The first condition matters in a rebuild, where a ready item alone doesn't show that
    // the new composition is in place.
    bool waitUntilReady() {
        return QTest::qWaitFor(
            [&] {
                // Fetched again on each poll, because the view can replace its player while this
                // waits.
                auto* p = player().player();
                return !window().footage().isCompositionCanvasPending() && p && p->currentItem() &&
                       p->currentItem()->status() == Platform::Media::PlayerItem::Status::ReadyToPlay;
            },
            15000);
    }

    // The picture shown once the player stands at `seconds` of its item.
    QString shownMd5At(double seconds) {
        // `seconds` is the item's own time: the whole timeline's in a composition, the single
        // file's otherwise. The 1 ms tolerance is far below the 33 ms between frames at 30 a
        // second, so a neighbouring frame can't pass for the wanted one.
        const bool reached = QTest::qWaitFor(
            [&] {
                auto* p = player().player();
                const auto frame = p ? p->currentFrame() : nullptr;
                return frame && frame->decoded && std::abs(frame->time.seconds() - seconds) < 0.001;
            },
            10000);
        // A digest is hexadecimal and can't begin with a bracket, so callers that only need the
        // seek to have landed test for a leading "(".
        if (!reached)
            return QStringLiteral("(the player never reached %1 s)").arg(seconds);
        return MediaTest::frameMd5(player().player()->currentFrame()->decoded.get());
    }

    std::shared_ptr<FakeFootageDialogs> dialogs = std::make_shared<FakeFootageDialogs>();
    WiredWindow wired;
    ProjectDocument document;
};

QUrl movieLasting(double seconds) {
    MovieRecipe recipe;
    recipe.durationSeconds = seconds;
    return QUrl::fromLocalFile(MediaFixtures::movie(recipe));
}

// Replaces the whole group. The two lists must be equally long and not empty, since durations are
// read by the index of the URL and the first URL becomes the project's video. A duration of 0
// means not measured yet.
void setGroup(ProjectDocument& document, const QList<QUrl>& urls, const std::vector<double>& durations) {
    document.sourceGroup = {};
    for (qsizetype i = 0; i < urls.size(); ++i)
        document.sourceGroup.append(keyOf(urls[i]), durations[static_cast<size_t>(i)]);
    document.videoURL = urls.front();
}

} // namespace

TEST(MainWindowFootage, ThreeVideosPlayAsOneCompositionAndSeeksAcrossSeamsShowFfmpegsFrames) {
    const QList<QUrl> urls = threeMovies();
    TestSupport::TempDir dir;
    const auto reference = concatReference(urls, dir);
    // 30 + 45 + 30 frames: 1, 1.5 and 1 seconds at 30 frames a second. If the fixtures changed,
    // the frame numbers used below would no longer sit at the seams.
    ASSERT_EQ(reference.size(), 105u);

    FootageWindow footage;
    // With each length stored, the three files can be laid out as one composition straight away.
    setGroup(footage.document, urls, {1.0, 1.5, 1.0});
    footage.window().footage().loadVideoFile(urls.front(), false);
    ASSERT_TRUE(footage.waitUntilReady());
    EXPECT_TRUE(footage.player().isCompositionLoaded());
    EXPECT_TRUE(footage.wired.timeline->playerReportsGlobalTime);
    EXPECT_DOUBLE_EQ(footage.player().timelineTotalSeconds, 3.5);
    // The item's time is already the time on the whole timeline, so nothing is added to it.
    EXPECT_DOUBLE_EQ(footage.player().cumulativeTimeOffset, 0);
    // One canvas for all three: the largest landscape size that is nearly 16:9.
    EXPECT_EQ(footage.player().player()->currentItem()->presentationSize(), QSize(320, 180));

    // Frames on both sides of each seam, and a few inside.
    for (const size_t i : {0u, 15u, 29u, 30u, 31u, 52u, 74u, 75u, 76u, 104u}) {
        ASSERT_TRUE(footage.window().footage().seekToGlobalContinuous(reference[i].seconds));
        EXPECT_EQ(footage.shownMd5At(reference[i].seconds), reference[i].md5)
            << "frame " << i << " at " << reference[i].seconds;
    }
    EXPECT_GT(footage.wired.timeline->synchronizations, 0) << "finished seeks resynchronise the timeline";

    // Playing runs through a seam by itself.
    footage.window().footage().seekToGlobalContinuous(0.9);
    footage.player().setPlaying(true);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto frame = footage.player().player()->currentFrame();
            return frame && frame->segmentIndex == 1;
        },
        5000));
    footage.player().setPlaying(false);
}

TEST(MainWindowFootage, FileByFileTheWindowSwitchesSourcesAndLandsOnFfmpegsFrames) {
    const QList<QUrl> urls = threeMovies();
    TestSupport::TempDir dir;
    const auto reference = concatReference(urls, dir);
    ASSERT_EQ(reference.size(), 105u);

    // No stored lengths: one file at a time, and the lengths are measured after the load.
    FootageWindow footage;
    setGroup(footage.document, urls, {0, 0, 0});
    footage.window().footage().loadVideoFile(urls.front(), false);
    ASSERT_TRUE(footage.waitUntilReady());
    EXPECT_FALSE(footage.player().isCompositionLoaded());
    EXPECT_FALSE(footage.wired.timeline->playerReportsGlobalTime);
    // Only all three lengths together pass 3.4 (1 + 1.5 + 1 = 3.5); any two of them make 2.5 at
    // most. The seeks below need all of them, to find the file under a global time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return footage.player().timelineTotalSeconds > 3.4; }, 15000));
    EXPECT_NEAR(footage.document.sourceGroup.entries[1].duration, 1.5, 0.01);

    // Where each file begins on the whole timeline: 0, then 1.0, then 1.0 + 1.5 = 2.5.
    const std::vector<double> starts{0, 1.0, 2.5};
    // The steps cross both seams forwards, and the last one jumps from the third file right back
    // to the first.
    for (const size_t i : {29u, 30u, 74u, 75u, 104u, 0u}) {
        const double global = reference[i].seconds;
        const size_t source = global >= 2.5 ? 2 : global >= 1.0 ? 1 : 0;
        ASSERT_TRUE(footage.window().footage().seekToGlobalContinuous(global));
        EXPECT_EQ(footage.window().footage().currentVideoURL(), urls[static_cast<qsizetype>(source)]);
        // The player holds one file only, so it stands at the time inside that file. Frame 75 at
        // 2.5 s belongs to source 2 and is expected at 2.5 - 2.5 = 0; frame 74 at 2.467 s is still
        // source 1, at 1.467 s.
        EXPECT_EQ(footage.shownMd5At(global - starts[source]), reference[i].md5)
            << "frame " << i << " at " << global;
        EXPECT_DOUBLE_EQ(footage.player().cumulativeTimeOffset, starts[source]);
        ASSERT_TRUE(footage.wired.timeline->rulerTime);
        // The ruler is given the global time although the player reports the file's own.
        EXPECT_NEAR(footage.wired.timeline->rulerTime->seconds(), global, 1e-3);
    }

    // The end of one file plays on into the next.
    footage.window().footage().seekToGlobalContinuous(0.8);
    // Waits for the seek to land, so that playback starts 0.2 s before the end of the first file.
    ASSERT_FALSE(footage.shownMd5At(0.8).startsWith('('));
    footage.player().setPlaying(true);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return footage.window().footage().currentVideoURL() == urls[1]; }, 5000));
    // Changing the file and playing it are waited for separately: the new URL alone doesn't show
    // that playback went on.
    EXPECT_TRUE(QTest::qWaitFor([&] { return footage.player().playerState.isPlaying; }, 5000));
    footage.player().setPlaying(false);
    EXPECT_EQ(footage.wired.timeline->currentVideoURL, urls[1]);
}

TEST(MainWindowFootage, ALateDurationIsWrittenOnlyToTheVideoItWasMeasuredFor) {
    const QUrl first = movieLasting(1);
    const QUrl second = movieLasting(2);

    FootageWindow footage;
    // Only the first video is a source, with its length still open. A result for the second must
    // neither fill this entry nor add one.
    footage.document.sourceGroup.append(keyOf(first), 0);
    footage.window().footage().loadVideoFile(first, true);
    footage.window().footage().loadVideoFile(second, true); // before the first duration has arrived
    ASSERT_TRUE(QTest::qWaitFor([&] { return footage.document.sourceGroup.entries[0].duration > 0; }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return footage.wired.timeline->loads.size() >= 3; }, 15000));
    // A wrong late write is something that should not happen, so there is no condition to wait
    // for; the pause gives it time to show.
    QTest::qWait(100);

    EXPECT_NEAR(footage.document.sourceGroup.entries[0].duration, 1.0, 0.05);
    EXPECT_EQ(footage.document.sourceGroup.entries.size(), 1u) << "the second video is no source of it";
    // The timeline shows the second video with its own length only.
    const auto& loads = footage.wired.timeline->loads;
    EXPECT_EQ(loads.back().first, second);
    EXPECT_NEAR(loads.back().second.seconds(), 2.0, 0.05);
    // All loads are checked, not just the last, because a wrong length that was soon corrected
    // would still have been shown. The movies last 1 and 2 seconds, well beyond the 0.05
    // tolerance, so the two lengths can't be confused.
    for (const auto& [url, duration] : loads)
        EXPECT_FALSE(url == second && std::abs(duration.seconds() - 1.0) < 0.05)
            << "the first length on the second video";
    // The project's video is still the first one, and so is its stored length.
    EXPECT_EQ(footage.document.videoURL, first);
    ASSERT_TRUE(footage.document.videoDurationSeconds);
    EXPECT_NEAR(*footage.document.videoDurationSeconds, 1.0, 0.05);
}

// A video loaded again (a recording shown while it grew, then once finished) is measured again, and
// that measurement holds even when the first one answers after it, as it may on a busy machine.
TEST(MainWindowFootage, ALengthMeasuredBeforeTheVideoWasLoadedAgainIsNotTaken) {
    const QUrl recording = movieLasting(2);
    // Both assets are read beforehand, so that the answers below can be given at once and in a
    // chosen order. The 1 second movie plays the part of the recording while it was still short.
    const auto measuredGrowing =
        Platform::Media::MediaAsset::loadSync(Platform::Media::MediaLocation::localFile(movieLasting(1)));
    const auto measuredFinished =
        Platform::Media::MediaAsset::loadSync(Platform::Media::MediaLocation::localFile(recording));

    FootageWindow footage;
    std::vector<std::function<void(const std::shared_ptr<Platform::Media::MediaAsset>&)>> answers;
    // Keeps the answer callbacks instead of calling them, which leaves the order of the results to
    // the test.
    footage.window().footage().durationReader = [&](const QUrl&, auto answer) {
        answers.push_back(std::move(answer));
    };
    footage.window().footage().loadVideoFile(recording, true);
    footage.window().footage().loadVideoFile(recording, true);
    // Both requests are for the same URL, so comparing URLs can't tell the outdated measurement
    // from the valid one; it has to be known which load each belongs to.
    ASSERT_EQ(answers.size(), 2u);
    // The newer request answers first with 2 s and the older one afterwards with 1 s. If the last
    // answer simply won, the stored length would end up as 1.
    answers[1](measuredFinished);
    answers[0](measuredGrowing);

    ASSERT_TRUE(footage.document.videoDurationSeconds);
    EXPECT_NEAR(*footage.document.videoDurationSeconds, 2.0, 0.05);
    ASSERT_FALSE(footage.wired.timeline->loads.empty());
    EXPECT_NEAR(footage.wired.timeline->loads.back().second.seconds(), 2.0, 0.05);
}

TEST(MainWindowFootage, ARebuildCarriesThePlayersTimeOntoTheWholeTimeline) {
    const QList<QUrl> urls = threeMovies();
    FootageWindow footage;
    setGroup(footage.document, urls, {0, 0, 0});
    footage.window().footage().loadVideoFile(urls.front(), false);
    ASSERT_TRUE(footage.waitUntilReady());
    // The lengths now stored in the document are what makes a composition possible in the rebuild
    // below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return footage.player().timelineTotalSeconds > 3.4; }, 15000));

    // 0.5 s into the second file, then the group changes and a composition becomes possible.
    footage.window().footage().seekToGlobalContinuous(1.5);
    ASSERT_FALSE(footage.shownMd5At(0.5).startsWith('('));
    footage.window().footage().rebuildContinuousComposition();
    ASSERT_TRUE(footage.waitUntilReady());
    EXPECT_TRUE(footage.player().isCompositionLoaded());
    // The window's video goes back to the first source, since the composition is no longer tied to
    // the file that was playing.
    EXPECT_EQ(footage.window().footage().currentVideoURL(), urls.front());
    // The player stood at 0.5 s of the second file and must now stand at 1.0 + 0.5 = 1.5 s.
    // Carrying its own time over unchanged would leave it at 0.5 s, inside the first file.
    EXPECT_FALSE(footage.shownMd5At(1.5).startsWith('('))
        << "the player stands 1.5 s into the whole timeline";
    EXPECT_NEAR(footage.player().playerState.duration.seconds(), 3.5, 1e-3);

    // And back: the composition time becomes the time inside the file under it.
    footage.document.sourceGroup.entries[1].sourceKey = QStringLiteral("file:///nowhere/gone.mp4");
    footage.document.sourceGroup.entries[2].sourceKey = QStringLiteral("file:///nowhere/gone-too.mp4");
    footage.window().footage().seekToGlobalContinuous(0.5);
    ASSERT_FALSE(footage.shownMd5At(0.5).startsWith('('));
    footage.window().footage().rebuildContinuousComposition();
    ASSERT_TRUE(footage.waitUntilReady());
    EXPECT_FALSE(footage.player().isCompositionLoaded());
    EXPECT_FALSE(footage.shownMd5At(0.5).startsWith('('));
}

TEST(MainWindowFootage, AMissingMiddleSourceLeavesAnEmptyStretchAndKeepsTheLaterSourceInPlace) {
    QList<QUrl> urls = threeMovies();
    urls[1] = QUrl::fromLocalFile(QStringLiteral("/nowhere/missing.mp4"));
    FootageWindow footage;
    setGroup(footage.document, urls, {1.0, 1.5, 1.0});
    std::optional<Platform::Media::Composition> composition =
        footage.window().footage().buildContinuousComposition(footage.document);
    ASSERT_TRUE(composition);
    // Segments are made for files that exist, so the later checks count them without the missing
    // one.
    ASSERT_EQ(composition->segments().size(), 2u);
    // 1.0 + 1.5 = 2.5: the stored length of the missing file still takes up its place. Closing the
    // gap would put the third source at 1.0 and shift whatever is timed against it.
    EXPECT_EQ(composition->segments()[1].destinationStart, MediaTime::fromSeconds(2.5));
    EXPECT_EQ(composition->segments()[1].sourceRange.duration, MediaTime::fromSeconds(1.0));

    footage.window().footage().loadVideoFile(urls.front(), false);
    ASSERT_TRUE(footage.waitUntilReady());
    EXPECT_TRUE(footage.player().isCompositionLoaded());
    // The gap runs from 1.0 to 2.5 s, so 1.7 s is inside it. A frame from a stretch without a
    // source carries segment index -1.
    ASSERT_TRUE(footage.window().footage().seekToGlobalContinuous(1.7));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto frame = footage.player().player()->currentFrame();
            return frame && frame->segmentIndex == -1;
        },
        10000))
        << "the missing source is an empty stretch";
    // The third source still begins where the stored durations put it.
    ASSERT_TRUE(footage.window().footage().seekToGlobalContinuous(2.6));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto frame = footage.player().player()->currentFrame();
            // 2.6 - 2.5 = 0.1 s into the third file. Its segment index is 1, not 2, as the missing
            // source has no segment.
            return frame && frame->segmentIndex == 1 && std::abs(frame->sourceTime.seconds() - 0.1) < 0.001;
        },
        10000));
}

TEST(MainWindowFootage, AWindowSeekIsHeldToTheMediasLengthAndNeedsAPlayer) {
    FootageWindow footage;
    footage.window().playerSeeking().seekVideoPlayer(MediaTime::fromSeconds(3));
    EXPECT_FALSE(footage.wired.timeline->rulerTime) << "no media: nothing moves";

    MovieRecipe recipe;
    recipe.durationSeconds = 2;
    const QUrl url = QUrl::fromLocalFile(MediaFixtures::movie(recipe));
    footage.window().footage().loadVideoFile(url, true);
    ASSERT_TRUE(footage.waitUntilReady());
    // A seek can only be held to a length that is known, and that length may arrive after the item
    // is ready.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return footage.player().playerState.duration.seconds() > 1.9; }, 15000));
    footage.window().playerSeeking().seekVideoPlayer(MediaTime::fromSeconds(10));
    ASSERT_TRUE(footage.wired.timeline->rulerTime);
    // Compared with the length the player reports rather than with 2 s, because a file's real
    // length can differ slightly from the one asked for.
    EXPECT_EQ(*footage.wired.timeline->rulerTime, footage.player().playerState.duration);
    EXPECT_FALSE(footage.window().footage().seekToGlobalContinuous(1.0))
        << "one video: the plain seek applies";
}

// During a live capture the window's seek asks the live checks first, with the recording's edge (a
// fake here) as the limit: near the edge it stays live and flashes, further back it leaves for review
// at the limited target, a seek while a fresh snapshot is coming retargets it, and once reviewing the
// exact seek runs.
TEST(MainWindowFootage, AWindowSeekDuringALiveCaptureTakesTheLiveChecksFirst) {
    FootageWindow footage;
    MovieRecipe recipe;
    recipe.durationSeconds = 10;
    footage.window().footage().loadVideoFile(QUrl::fromLocalFile(MediaFixtures::movie(recipe)), true);
    ASSERT_TRUE(footage.waitUntilReady());
    VideoPlayerView& view = footage.player();
    double recordingEdge = 6.0;
    // Reads the variable at each call, so changing `recordingEdge` later changes the limit for the
    // seeks that follow.
    footage.window().playerSeeking().recordingLiveEdgeProvider = [&]() -> std::optional<double> {
        return recordingEdge;
    };
    view.enterLiveMode(
        {}, [] { return 12.0; }, [] { return 0.0; }, [] { return LinkStatus::quiet(); });
    int repinned = 0;
    view.onRepinnedToLive = [&] { ++repinned; };
    auto& timeline = *footage.wired.timeline;
    const auto seek = [&](double seconds) {
        footage.window().playerSeeking().seekVideoPlayer(MediaTime::fromSeconds(seconds));
    };

    // 11 s is 1 s short of the 12.0 given to enterLiveMode and counts as near the live edge; 9 s,
    // which is 3 s short, does not. Staying live moves no playhead, so playheadTime is still unset
    // after this seek.
    seek(11.0);
    EXPECT_TRUE(view.isPinnedToLiveEdge);
    EXPECT_EQ(repinned, 1) << "the window's seek flashes the badge even while pinned";
    EXPECT_FALSE(timeline.playheadTime);

    seek(9.0);
    EXPECT_FALSE(view.isPinnedToLiveEdge);
    ASSERT_TRUE(timeline.playheadTime);
    // The target was 9 s, but the recording reaches only 6.0 s.
    EXPECT_EQ(*timeline.playheadTime, MediaTime::fromSeconds(6.0)) << "held to the recording's edge";
    ASSERT_TRUE(view.pendingReadySeek) << "a fresh snapshot is being opened";

    seek(3.0);
    ASSERT_TRUE(view.pendingReadySeek);
    // 3 s lies below the 6.0 limit and is taken as it is. It replaces the waiting 6 s target
    // instead of queueing behind it.
    EXPECT_EQ(*view.pendingReadySeek, MediaTime::fromSeconds(3.0)) << "the coming snapshot is retargeted";
    const auto* before = view.player();
    // The snapshot comes in a new player, so the change of pointer shows that it was opened, and
    // the cleared pending seek that its target was used up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.player() != before && !view.pendingReadySeek; }, 15000));

    // If 0 were taken as a real edge, the seek to 4 s would be held to 0.
    recordingEdge = 0; // not known: no limit
    seek(4.0);
    ASSERT_TRUE(timeline.rulerTime);
    EXPECT_EQ(*timeline.rulerTime, MediaTime::fromSeconds(4.0)) << "reviewing: the exact seek runs";
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(view.player()->currentTime().seconds() - 4.0) < 0.05; },
                                10000));
    // The callbacks refer to local variables that are destroyed before `footage`, so live mode
    // ends while they still exist.
    view.exitLiveMode();
}
