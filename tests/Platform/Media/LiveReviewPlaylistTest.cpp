// The live-review playlist as the player reads it: served on the loopback by the live-review writer
// of a running recording, opened from its first segment, its seekable span following the segments
// listed, and seeks inside it landing on the frames ffmpeg decodes there.
#include "MediaTestSupport.h"

#include "Platform/Media/LiveReviewPlaylist.h"
#include "Platform/Media/Player.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/RecordingTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Platform;
using namespace Platform::Media;

namespace {

// A live capture's recording writer feeding its live-review writer, 30 pictures a second.
struct ReviewedCapture {
    TestSupport::TempDir folder;
    RecordingTest::FakeClock clock;
    std::shared_ptr<RecordingWriter> recording;
    std::shared_ptr<LiveHLSWriter> review;
    std::vector<SampleBuffer> pictures = RecordingTest::pictures(30);
    std::vector<SampleBuffer> blocks = RecordingTest::sound(47);
    double video = 1000.0;
    double audio = 1000.0;
    int frame = 0;
    int block = 0;

    ReviewedCapture() {
        RecordingWriter::Options options;
        options.hostClock = clock.function();
        recording = RecordingWriter::create(folder.filePath(QStringLiteral("live.mov")), 320, 240, true,
                                            RecordingWriter::Profile::liveCapture, 600'000, 30, options);
        LiveHLSWriter::Options reviewOptions;
        reviewOptions.root = folder.filePath(QStringLiteral("review"));
        reviewOptions.averageBitRate = 400'000;
        review = LiveHLSWriter::create(320, 240, true, reviewOptions);
        if (recording && review)
            recording->setLiveReviewSink(review);
    }
    ~ReviewedCapture() {
        if (recording)
            recording->setLiveReviewSink(nullptr);
        if (review) {
            std::atomic<bool> done{false};
            review->stop(true, [&] { done = true; });
            EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 30000));
        }
        if (recording)
            RecordingTest::discardAndWait(*recording);
    }
    // Sound and pictures interleaved by time up to `seconds` of recording.
    void feedUntil(double seconds) {
        while (video < 1000.0 + seconds || audio < 1000.0 + seconds) {
            const bool nextIsVideo = video <= audio;
            clock.set(nextIsVideo ? video : audio);
            if (nextIsVideo) {
                RecordingTest::appendWhenReady(*recording, RecordingTest::at(pictures[frame++ % 30], video));
                video = 1000.0 + frame * RecordingTest::kFrame;
            } else {
                RecordingTest::appendWhenReady(*recording, RecordingTest::at(blocks[block++ % 47], audio));
                audio += RecordingTest::kBlock;
            }
            recording->waitUntilIdle();
            EXPECT_TRUE(QTest::qWaitFor([&] { return review->isEncoderReady(); }, 20000));
            review->drainForTesting();
        }
    }
};

bool seekReview(Player& player, MediaTime target) {
    std::optional<bool> finished;
    player.seek(target, MediaTime::zero(), MediaTime::zero(), [&](bool done) { finished = done; });
    return MediaTest::waitUntil([&] { return finished.has_value(); }, 15000) && *finished;
}

} // namespace

TEST(LiveReviewPlaylistText, AddsUpTheListedSegments) {
    struct Case {
        const char* name;
        QByteArray text;
        std::optional<double> seconds;
        bool ended;
    };
    const Case cases[] = {
        {"event, growing",
         "#EXTM3U\n#EXT-X-PLAYLIST-TYPE:EVENT\n#EXTINF:1.00000,\nseg0.m4s\n#EXTINF:0.96667,\nseg1.m4s\n",
         1.96667, false},
        {"finished", "#EXTM3U\n#EXTINF:2,\na.ts\n#EXT-X-ENDLIST\n", 2.0, true},
        {"not a playlist", "<html>", std::nullopt, false},
        {"a list of playlists", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nv.m3u8\n", std::nullopt, false},
        {"bad length", "#EXTM3U\n#EXTINF:nan,\na.ts\n", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto playlist = LiveReviewPlaylist::parse(c.text);
        ASSERT_EQ(playlist.has_value(), c.seconds.has_value());
        if (!playlist)
            continue;
        EXPECT_NEAR(playlist->listedSeconds, *c.seconds, 1e-9);
        EXPECT_EQ(playlist->ended, c.ended);
    }
}

// The player opens the playlist at its first segment, keeps an indefinite duration, follows the
// segments as they are listed, and seeks inside them to ffmpeg's frames; a seek beyond lands on the
// last frame listed.
TEST(LiveReviewPlaylist, PlaysFromTheFirstSegmentAndSeeksInsideTheListedSpan) {
    ReviewedCapture live;
    ASSERT_TRUE(live.recording && live.review);
    live.feedUntil(5.2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live.review->playlistUrl().isEmpty(); }, 30000));
    const QUrl url = live.review->playlistUrl();
    const auto location = MediaLocation::liveReview(url);
    ASSERT_TRUE(location);

    Player player;
    auto item = PlayerItem::create(*location);
    player.replaceCurrentItem(item);
    ASSERT_TRUE(MediaTest::waitUntil([&] { return player.currentFrame() != nullptr; }, 15000));
    EXPECT_FALSE(item->duration().isNumeric());
    EXPECT_TRUE(item->isGrowing());
    const double listed = item->seekableEnd().seconds();
    EXPECT_GE(listed, 3.9);
    EXPECT_NEAR(player.currentTime().seconds(), 0.0, 1e-6);
    // ffmpeg reads the playlist from its first segment, on one decoding thread: frame threads (one
    // per core) hold that many pictures in flight, so the last ones listed would come out only with
    // pictures of segments the paused capture never lists, which a live playlist waits for.
    const QStringList fromFirstSegment{"-live_start_index", "0", "-threads", "1"};
    // The first picture is the first segment's, not one near the live end.
    const auto first = MediaTest::framemd5(url.toString(), fromFirstSegment, {"-frames:v", "1"});
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(MediaTest::shownMd5(player), first.front().md5);

    int moved = 0;
    QObject::connect(item.get(), &PlayerItem::seekableRangeChanged, [&] { ++moved; });
    live.feedUntil(8.2);
    // Segments are listed one at a time as the writer closes them: wait for the span to cover the
    // fed time rather than for the first change.
    ASSERT_TRUE(MediaTest::waitUntil([&] { return item->seekableEnd().seconds() > listed + 1.5; }, 15000));
    EXPECT_GT(moved, 0);

    // FFmpeg's own playlist reader cannot seek in fragmented-MPEG-4 segments: the reference is the
    // playlist decoded from its first segment, each frame at its time (frames start 1/30 s apart).
    const int lastFrame = static_cast<int>((item->seekableEnd().seconds() - 0.5) * 30);
    const auto reference = MediaTest::framemd5(url.toString(), fromFirstSegment,
                                               {"-t", QString::number(lastFrame / 30.0 + 0.2, 'f', 3)});
    auto referenceAt = [&](double seconds) {
        for (const auto& frame : reference)
            if (std::abs(frame.seconds - seconds) < 1e-3)
                return frame.md5;
        return QString();
    };
    for (const int frame : {69, 21, static_cast<int>((listed - 0.2) * 30), lastFrame, 3}) {
        SCOPED_TRACE(frame);
        ASSERT_TRUE(seekReview(player, MediaTime(frame * 20, 600)));
        EXPECT_NEAR(player.currentTime().seconds(), frame / 30.0, 2e-3);
        EXPECT_EQ(MediaTest::shownMd5(player), referenceAt(frame / 30.0));
    }
    const MediaTime end = item->seekableEnd();
    ASSERT_TRUE(seekReview(player, addTimes(end, MediaTime(100, 1))));
    // Half a frame before the listed end: the last listed frame, which needs nothing unlisted.
    EXPECT_NEAR(player.currentTime().seconds(), end.seconds() - 1.0 / 60, 2e-3);
    EXPECT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
}
