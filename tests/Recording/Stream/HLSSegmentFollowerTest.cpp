#include "Recording/Stream/HLSSegmentFollower.h"
#include "LiveEdge.h"
#include "LiveHlsEncoder.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <set>
#include <thread>

using Platform::MediaTime;
using Platform::Media::SampleBuffer;
using Platform::Media::StreamAddressRules;
using Platform::Media::HostClock::nowSeconds;
using namespace StreamTest;

namespace {

StreamAddressRules localRules() {
    StreamAddressRules rules;
    rules.allowsLocalAddresses = true;
    return rules;
}

struct Following {
    Samples samples;
    std::atomic<int> ends{0};
    std::atomic<HLSSegmentFollower::End> end{HLSSegmentFollower::End::Finished};
    std::shared_ptr<HLSSegmentFollower> follower;
    double firstArrival = 0;             // host-clock seconds when the first picture was handed on
    std::vector<double> pictureArrivals; // host-clock seconds each picture was handed on

    // Once stopped, no callback reaches this any more, though the follower's thread may still end.
    ~Following() { follower->stop(); }

    explicit Following(const QUrl& playlist, int pollMs = 2000) {
        follower = HLSSegmentFollower::create(playlist, localRules());
        follower->setPollIntervalMs(pollMs);
        follower->onVideoSample = [this](const SampleBuffer& s) {
            std::lock_guard lock(samples.mutex);
            if (samples.video.empty())
                firstArrival = nowSeconds();
            pictureArrivals.push_back(nowSeconds());
            samples.video.push_back(s);
        };
        follower->onAudioSample = [this](const SampleBuffer& s) {
            std::lock_guard lock(samples.mutex);
            samples.audio.push_back(s);
        };
        follower->onEnd = [this](HLSSegmentFollower::End e) {
            end = e;
            ++ends;
        };
    }
};

// Largest step between consecutive picture times, and whether they only grow.
std::pair<double, bool> pictureSpacing(const std::vector<SampleBuffer>& video) {
    double largest = 0;
    bool growing = true;
    for (std::size_t i = 1; i < video.size(); ++i) {
        const double step = (video[i].presentationTime() - video[i - 1].presentationTime()).seconds();
        largest = std::max(largest, step);
        growing = growing && step > 0;
    }
    return {largest, growing};
}

// Writes a live list (no end) of `count` segments (of half a second unless told) numbered from
// `first`, each the one file seg0.ts asked for as seg0.ts?n=<number>, so that the server's log tells
// which were fetched.
void writeLiveList(const QString& path, std::int64_t first, int count, double seconds = 0.5) {
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:%1\n#EXT-X-MEDIA-SEQUENCE:%2\n")
                       .arg(int(std::ceil(seconds)))
                       .arg(first);
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("#EXTINF:%1,\nseg0.ts?n=%2\n").arg(seconds).arg(first + i);
    writeText(path, text);
}

} // namespace

TEST(HLSSegmentFollowerParts, CacheExtensionAndRetiming) {
    struct Case {
        const char* url;
        const char* extension;
    };
    const Case cases[] = {
        {"http://h/a/seg1.ts", "ts"},       {"http://h/a/seg1.m4s", "m4s"},
        {"http://h/a/seg1", "ts"},          {"http://h/a/seg1.", "ts"},
        {"http://h/a/x.verylongext", "ts"}, {"http://h/a/x.mp4?y=../../etc", "mp4"},
        {"http://h/a/x.t%2Fs", "ts"},       {"http://h/a.dir/seg", "ts"},
        {"http://h/a/x.aac", "aac"},        {"http://h/a/x.a-b", "ts"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HLSSegmentFollower::cacheExtension(QUrl(c.url)), QString(c.extension)) << c.url;

    const auto block = Platform::Media::AudioBlock::zeroed(4096);
    const auto sound = SampleBuffer::audio(Platform::Media::AudioStreamDescription::int16(48000, 2), block,
                                           1024, MediaTime(480, 48000));
    const auto moved = HLSSegmentFollower::shiftTiming(sound, MediaTime::fromSeconds(2.5, 90000));
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(moved->presentationTime().seconds(), 2.51);
    EXPECT_EQ(moved->numSamples(), 1024);
    EXPECT_EQ(moved->sampleDuration(), MediaTime(1, 48000));
    EXPECT_EQ(sound.presentationTime(), MediaTime(480, 48000)) << "the original is not changed";
    EXPECT_FALSE(HLSSegmentFollower::shiftTiming(SampleBuffer(), MediaTime(1, 1)));
}

// Whether a stream's segments carry sound is told by a segment the server still has: a live list
// that stood still (or a cache's) lists segments the encoder has deleted since, oldest first. Only
// where none of the newest comes, or they have no sound, is the stream recorded silent.
TEST(HLSSegmentFollowerParts, SegmentsCarryAudioAsksASegmentTheServerStillHas) {
    struct Case {
        const char* name;
        bool withAudio;
        QStringList deleted;
        bool carriesAudio;
    };
    const Case cases[] = {
        {"every segment there", true, {}, true},
        {"the oldest ones deleted", true, {"seg0.ts", "seg1.ts", "seg2.ts"}, true},
        {"the newest one gone too", true, {"seg0.ts", "seg5.ts"}, true},
        {"none of the newest three there", true, {"seg3.ts", "seg4.ts", "seg5.ts"}, false},
        {"a silent stream", false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        makeHls(folder.path(), 3.0,
                {"-hls_list_size", "0", "-hls_segment_filename", folder.path() + "/seg%d.ts"}, c.withAudio);
        ASSERT_TRUE(QFileInfo::exists(folder.filePath("seg5.ts")));
        for (const QString& name : c.deleted)
            ASSERT_TRUE(QFile::remove(folder.filePath(name)));
        Server server(folder.path());
        const QUrl playlist = server.url("/index.m3u8");
        const auto text = HLSSegmentFollower::fetchPlaylistText(playlist, localRules(), [] { return false; });
        ASSERT_TRUE(text);
        EXPECT_EQ(HLSSegmentFollower::segmentsCarryAudio(*text, playlist, localRules(), [] { return false; }),
                  c.carriesAudio)
            << server.requests().toStdString();
    }
}

// Ended streams of every kind ffmpeg writes are read whole, in order, on the host clock and paced
// to real time, and then end the following.
TEST(HLSSegmentFollower, ReadsEndedStreamsOfEveryKind) {
    struct Case {
        const char* name;
        QStringList options;
    };
    const std::vector<Case> cases = {
        {"ts segments", {"-hls_playlist_type", "vod"}},
        {"fmp4 with init section", {"-hls_playlist_type", "vod", "-hls_segment_type", "fmp4"}},
        {"byte ranges of one file", {"-hls_playlist_type", "vod", "-hls_flags", "single_file"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        makeHls(folder.path(), 1.5, c.options);
        Server server(folder.path());
        Following run(server.url("/index.m3u8"));
        const QString cache = run.follower->cacheFolder();
        ASSERT_TRUE(QFileInfo(cache).isDir());
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        EXPECT_FALSE(QFileInfo(cache).permissions() & others) << "only the user may read the cache";
        run.follower->start();
        ASSERT_TRUE(waitUntil([&] { return run.ends.load() > 0; }, 15000));
        const double took = nowSeconds() - run.firstArrival;
        EXPECT_EQ(run.end.load(), HLSSegmentFollower::End::Finished);
        EXPECT_EQ(run.follower->segmentsLost(), 0);

        std::lock_guard lock(run.samples.mutex);
        const auto& video = run.samples.video;
        ASSERT_GE(video.size(), 43u);
        EXPECT_LE(video.size(), 46u);
        // The follower's thread may lose its core between stamping a picture and handing it on.
        EXPECT_NEAR(video.front().presentationTime().seconds(), run.firstArrival,
                    TestSupport::stretchedNow(0.1))
            << "the first picture is stamped with the host clock as it is handed on";
        const auto [largestStep, growing] = pictureSpacing(video);
        EXPECT_TRUE(growing);
        EXPECT_LT(largestStep, 0.1) << "segments join without a hole";
        EXPECT_GT(took, 1.2) << "paced to real time: 1.5 s of pictures take at least that long";
        ASSERT_FALSE(run.samples.audio.empty());
        std::int64_t frames = 0;
        for (std::size_t i = 0; i < run.samples.audio.size(); ++i) {
            const auto& a = run.samples.audio[i];
            frames += a.numSamples();
            if (i > 0) {
                const auto& b = run.samples.audio[i - 1];
                EXPECT_GE(a.presentationTime(), b.presentationTime() + b.duration())
                    << "sound never overlaps";
            }
        }
        EXPECT_NEAR(double(frames), 72000.0, 3000.0);
        run.follower->stop();
        EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(cache); }, 3000)) << "cache folder deleted";
    }
}

TEST(HLSSegmentFollower, LostSegmentsAreCountedOnceAndLeaveNoHole) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 2.0,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    QFile::remove(folder.filePath("seg1.ts"));
    folder.write("seg2.ts", QByteArray(20000, 'z'));
    Server server(folder.path());
    LogLines log;
    Following run(server.url("/index.m3u8"));
    run.follower->start();
    ASSERT_TRUE(waitUntil([&] { return run.ends.load() > 0; }, 10000));
    EXPECT_EQ(run.follower->segmentsLost(), 2);
    EXPECT_DOUBLE_EQ(run.follower->mediaLostSeconds(), 1.0);
    // Each under its cause: the server had no seg1 (404), seg2 held nothing to record.
    const HLSSegmentFollower::Losses losses = run.follower->losses();
    EXPECT_EQ(losses.serverFailed.segments, 1);
    EXPECT_DOUBLE_EQ(losses.serverFailed.seconds, 0.5);
    EXPECT_EQ(losses.empty.segments, 1);
    EXPECT_DOUBLE_EQ(losses.empty.seconds, 0.5);
    EXPECT_EQ(losses.tooSlow.segments, 0);
    EXPECT_TRUE(
        log.all().contains("[Zentu.Stream] segment 1 could not be fetched — 0.5s of game is not in the "
                           "recording"))
        << log.all().toStdString();
    EXPECT_TRUE(
        log.all().contains("[Zentu.Stream] segment 2 arrived but read as nothing — 0.5s of game is not "
                           "in the recording"));
    EXPECT_EQ(server.requests().count("GET /seg1.ts"), 1) << "never retried";
    std::lock_guard lock(run.samples.mutex);
    EXPECT_NEAR(double(run.samples.video.size()), 30.0, 2.0);
    EXPECT_LT(pictureSpacing(run.samples.video).first, 0.1)
        << "the next segment starts where the lost one would";
}

// One segment listed with a duration the list cannot mean (1e308 seconds; or 600, allowed by a
// target of 300, for half a second of pictures): it is read at its own length, the ones after it go
// on where it ends (the timeline stays sound, nothing waits for the 600 s to pass), nothing counts
// as lost, and the list is told as faulty, once.
TEST(HLSSegmentFollower, AnAbsurdDurationIsTheListsFaultAndTheTimelineGoesOn) {
    struct Case {
        const char* target;
        const char* listed;
        const char* told;
    };
    const Case cases[] = {
        {"1", "1e308",
         "the playlist lists segment 1 as 1e308 s long (target 1 s) — a fault of the stream "
         "itself, not of the link"},
        {"300", "600",
         "the playlist lists segment 1 as 600 s long (target 300 s) — a fault of the stream "
         "itself, not of the link"},
    };
    TestSupport::TempDir folder;
    makeHls(folder.path(), 2.0,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    Server server(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        folder.write("faulty.m3u8",
                     QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:%1\n#EXT-X-MEDIA-SEQUENCE:0\n"
                                    "#EXTINF:0.5,\nseg0.ts\n#EXTINF:%2,\nseg1.ts\n#EXTINF:0.5,\n"
                                    "seg2.ts\n#EXTINF:0.5,\nseg3.ts\n#EXT-X-ENDLIST\n")
                         .arg(c.target, c.listed)
                         .toUtf8());
        LogLines log;
        Following run(server.url("/faulty.m3u8"), 250);
        run.follower->start();
        ASSERT_TRUE(waitUntil([&] { return run.ends.load() > 0; }, 15000)) << log.all().toStdString();
        EXPECT_EQ(run.follower->segmentsLost(), 0) << log.all().toStdString();
        EXPECT_EQ(run.follower->mediaLostSeconds(), 0.0);
        EXPECT_EQ(run.follower->faultySegments(), 1);
        EXPECT_TRUE(run.follower->faultyListAt().has_value());
        EXPECT_EQ(log.all().count(c.told), 1) << log.all().toStdString();
        std::lock_guard lock(run.samples.mutex);
        EXPECT_NEAR(double(run.samples.video.size()), 60.0, 2.0) << "every segment read";
        const auto [largestStep, growing] = pictureSpacing(run.samples.video);
        EXPECT_TRUE(growing);
        EXPECT_LT(largestStep, 0.1) << "no hole, no leap";
        for (const SampleBuffer& picture : run.samples.video)
            ASSERT_TRUE(picture.presentationTime().isNumeric());
    }
}

// A stop that cuts a segment off, after its first pictures or while it downloads: what was read of
// it is no measure of its listed length, and neither the list nor the link is blamed for it.
TEST(HLSSegmentFollower, ASegmentCutOffByTheStopBlamesNothing) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 8.0, {"-hls_playlist_type", "vod", "-hls_time", "4"});
    const struct {
        const char* name;
        bool whileDownloading;
    } cases[] = {{"while its pictures are handed on", false}, {"while it downloads", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server server(folder.path());
        if (c.whileDownloading) {
            // Some 30 s for the first segment, far within its time limit of 16 s once begun.
            Platform::Media::StreamDownload::Request throttle;
            throttle.url = server.url("/_/throttle/5000/120");
            throttle.rules = localRules();
            ASSERT_TRUE(Platform::Media::StreamDownload().fetch(throttle).ok());
        }
        LogLines log;
        Following run(server.url("/index.m3u8"));
        const QString cache = run.follower->cacheFolder();
        run.follower->start();
        if (c.whileDownloading)
            ASSERT_TRUE(waitUntil([&] { return server.requests().contains("GET /index0.ts -"); }, 10000));
        else
            ASSERT_TRUE(waitUntil([&] { return run.samples.videoCount() > 0; }, 10000));
        run.follower->stop();
        ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(cache); }, 10000)) << "the pass has ended";
        ASSERT_LT(run.samples.videoCount(), 100u) << "the stop came within the first segment's 120 pictures";
        EXPECT_FALSE(log.all().contains("a fault of the stream itself")) << log.all().toStdString();
        EXPECT_FALSE(log.all().contains("is not in the recording")) << log.all().toStdString();
        EXPECT_EQ(run.follower->faultySegments(), 0);
        EXPECT_EQ(run.follower->segmentsLost(), 0);
        EXPECT_EQ(run.follower->mediaLostSeconds(), 0.0);
    }
}

// The capture behind a follower may go once stop() has returned: a question about how far the
// recording reaches, under way as the stop comes, has been answered by then, and none is asked
// afterwards. (A follower going on after another asks it before it reads anything.)
TEST(HLSSegmentFollower, AStoppedFollowerAsksNothingMoreOfTheCapture) {
    const QUrl playlist(QStringLiteral("http://127.0.0.1:9/live.m3u8"));
    auto follower = HLSSegmentFollower::create(playlist, localRules());
    follower->setPollIntervalMs(100);
    std::atomic<int> asked = 0;
    std::atomic<bool> answering = false;
    follower->recordedUntilProvider = [&]() -> std::optional<double> {
        answering = true;
        if (++asked == 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        answering = false;
        return std::nullopt; // not known yet: asked again at the next reading
    };
    HLSSegmentFollower::Held earlier;
    earlier.playlistUrl = playlist;
    earlier.continuation = HLSSegmentFollower::Continuation{10, nowSeconds()};
    follower->continueAfter(earlier);
    follower->start();
    ASSERT_TRUE(waitUntil([&] { return answering.load(); }, 10000));
    follower->stop();
    EXPECT_FALSE(answering) << "stop() returned while the capture was still being asked";
    const int askedAtStop = asked;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(asked, askedAtStop) << "asked again after the stop";
}

// Live lists written by hand: the newest segment first, expired numbers counted, a restarted
// numbering followed from its first segment, a huge jump taken as a new numbering.
TEST(HLSSegmentFollower, FollowsLiveNumbering) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 0.5,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    Server server(folder.path());
    auto list = [&](std::int64_t first, int count) {
        writeLiveList(folder.filePath("live.m3u8"), first, count);
    };
    // Taken whole (its first bytes alone may be asked for too), without a range.
    auto fetched = [&](std::int64_t n) {
        return server.requests().contains(QStringLiteral("?n=%1 -\n").arg(n));
    };

    LogLines log;
    list(100, 5);
    Following run(server.url("/live.m3u8"), 150);
    run.follower->start();
    ASSERT_TRUE(waitUntil([&] { return fetched(104); }, 5000));
    for (int n = 100; n < 104; ++n)
        EXPECT_FALSE(fetched(n)) << n;

    list(108, 3);
    ASSERT_TRUE(waitUntil([&] { return fetched(110); }, 8000));
    EXPECT_TRUE(fetched(108) && fetched(109));
    EXPECT_EQ(run.follower->segmentsLost(), 3);
    EXPECT_DOUBLE_EQ(run.follower->mediaLostSeconds(), 1.5);
    EXPECT_TRUE(log.all().contains("3 segment(s) expired before they could be fetched (105...107) — the link "
                                   "cannot carry this stream"));

    list(5, 3);
    ASSERT_TRUE(waitUntil([&] { return fetched(7); }, 8000));
    EXPECT_TRUE(fetched(5) && fetched(6)) << "a restarted numbering's segments are all new footage";

    list(5000000000LL, 2);
    ASSERT_TRUE(waitUntil([&] { return fetched(5000000001LL); }, 8000));
    EXPECT_EQ(run.follower->segmentsLost(), 3) << "a jump of billions is not lost footage";
    EXPECT_EQ(run.ends.load(), 0);
    run.follower->stop();
    run.follower->stop();
}

// A server that leaves the follower's requests unanswered until the segments after the last one it
// took have left the list: it goes on where the list leaves it two seconds to fetch the segment it
// takes (the oldest of half a second would leave the list half a second on, and on a busy machine
// one in two after it would too), and what it passes over for that is lost with the outage. The
// oldest of a list of longer segments stays that long already. A link that lost them goes on at the
// oldest (FollowsLiveNumbering).
TEST(HLSSegmentFollower, AfterTheServersOutageAShortListIsTakenUpAMarginFromItsStart) {
    struct Row {
        const char* name;
        double seconds;
        int passedOver;
    };
    const Row rows[] = {{"half-second segments", 0.5, 3}, {"two-second segments", 2.0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir folder;
        makeHls(folder.path(), 0.5,
                {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
        Server server(folder.path());
        const auto fetched = [&](std::int64_t n) {
            return server.requests().contains(QStringLiteral("?n=%1 -\n").arg(n));
        };
        LogLines log;
        writeLiveList(folder.filePath("live.m3u8"), 100, 6, row.seconds);
        Following run(server.url("/live.m3u8"), 150);
        run.follower->start();
        ASSERT_TRUE(waitUntil([&] { return fetched(105); }, 10000));

        // The next reading is left unanswered; meanwhile the list moves on past all it listed.
        ASSERT_TRUE(StreamTest::waitUntil(
            [&] {
                Platform::Media::StreamDownload::Request request;
                request.url = server.url("/_/hang/3");
                request.rules = localRules();
                return Platform::Media::StreamDownload().fetch(request).ok();
            },
            1000));
        writeLiveList(folder.filePath("live.m3u8"), 112, 6, row.seconds);
        const std::int64_t takenUp = 112 + row.passedOver;
        ASSERT_TRUE(waitUntil([&] { return fetched(takenUp); }, 30000)) << log.all().toStdString();
        for (std::int64_t n = 106; n < takenUp; ++n)
            EXPECT_FALSE(fetched(n)) << n;
        EXPECT_EQ(run.follower->segmentsLost(), 6 + row.passedOver);
        EXPECT_DOUBLE_EQ(run.follower->mediaLostSeconds(), (6 + row.passedOver) * row.seconds);
        EXPECT_TRUE(log.all().contains("6 segment(s) expired before they could be fetched (106...111) — the "
                                       "server did not answer for them"))
            << log.all().toStdString();
        run.follower->stop();
    }
}

// A list that lists many segments the follower has not taken yet (they came at once): the recording
// trails the live edge by their length, and says so, until it has taken them; a list it keeps up
// with, but for the one segment a reading is behind, leaves it at the live edge.
TEST(HLSSegmentFollower, ARecordingThatCatchesUpTellsHowFarItTrails) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 0.5,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    Server server(folder.path());
    writeLiveList(folder.filePath("live.m3u8"), 100, 2);
    Following run(server.url("/live.m3u8"), 150);
    run.follower->start();
    ASSERT_TRUE(waitUntil([&] { return run.samples.videoCount() >= 15; }, 10000)) << "segment 101 read";
    EXPECT_DOUBLE_EQ(run.follower->trailSeconds(), 0.0);
    writeLiveList(folder.filePath("live.m3u8"), 100, 20); // 102...119 at once
    EXPECT_TRUE(waitUntil([&] { return run.follower->trailSeconds() > 4.0; }, 5000))
        << "the recording trails by what is listed and not taken yet";
    EXPECT_TRUE(waitUntil([&] { return run.follower->trailSeconds() < 0.6; }, 30000))
        << "and is at the live edge once it has taken it: " << run.follower->trailSeconds() << " s";
    EXPECT_TRUE(waitUntil([&] { return run.samples.videoCount() >= 15u * 19; }, 10000))
        << "all of it recorded";
}

// A stream whose clock jumps 7.5 s between two numbers paused only where its list stood still about
// as long: its next segment then goes that far on. Where the list moved on, the jump is the stream's
// own (footage it skipped) and the segment follows the one before. A follower held up as the segment
// before the jump is listed reads it late, and is judged by the reading before, which did not list
// it; a follower held up while the list moved on is not taken for a pause.
TEST(HLSSegmentFollower, AClockThatJumpsIsAPauseOnlyWhereTheListStoodStill) {
    struct Row {
        const char* name;
        double heldUpSeconds; // the follower is held this long from just before 103 is listed
        double stillSeconds;  // from 103's listing to 104's
        double paused;
    };
    const Row rows[] = {
        {"the list moves on as the clock jumps", 0, 0.5, 0},
        {"the list stands still as long as the clock jumps", 0, 7.5, 7.5},
        {"the list stands still and the follower reads it 3 s late", 3, 7.5, 7.5},
        {"the list moves on while the follower is held up for 3 s", 3, 0.5, 0},
    };
    TestSupport::TempDir folder;
    makeHls(folder.path(), 12.0,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"}, false);
    ASSERT_TRUE(QFileInfo::exists(folder.filePath("seg20.ts")));
    Server server(folder.path());
    // Numbers 100...103 are the first two seconds; 104 and 105 are 9.5 s on, in the same file's clock.
    const auto list = [&](std::int64_t newest) {
        QString text = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:100\n");
        for (std::int64_t n = 100; n <= newest; ++n)
            text += QStringLiteral("#EXTINF:0.5,\nseg%1.ts\n").arg(n < 104 ? n - 100 : n - 104 + 19);
        writeText(folder.filePath("live.m3u8"), text);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogLines log;
        list(102);
        std::mutex mutex;
        std::vector<SampleBuffer> video;
        std::atomic<double> holdUntil = 0;
        std::atomic<bool> holding = false;
        auto follower = HLSSegmentFollower::create(server.url("/live.m3u8"), localRules());
        follower->setPollIntervalMs(150);
        follower->onVideoSample = [&](const SampleBuffer& picture) {
            while (nowSeconds() < holdUntil.load()) {
                holding = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::lock_guard lock(mutex);
            video.push_back(picture);
        };
        struct StopOnLeaving {
            std::shared_ptr<HLSSegmentFollower> follower;
            ~StopOnLeaving() { follower->stop(); }
        } stopOnLeaving{follower};
        const auto count = [&] {
            std::lock_guard lock(mutex);
            return video.size();
        };
        if (row.heldUpSeconds > 0)
            holdUntil = nowSeconds() + 60; // from 102's first picture; shortened once it holds
        follower->start();
        if (row.heldUpSeconds > 0) {
            ASSERT_TRUE(waitUntil([&] { return holding.load(); }, 10000));
            holdUntil = nowSeconds() + row.heldUpSeconds;
        } else {
            ASSERT_TRUE(waitUntil([&] { return count() >= 15; }, 10000)) << "segment 102 read";
        }
        list(103);
        std::this_thread::sleep_for(std::chrono::duration<double>(row.stillSeconds));
        list(104);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        list(105);
        ASSERT_TRUE(waitUntil([&] { return count() >= 60; }, 30000)) << log.all().toStdString();
        follower->stop();

        std::lock_guard lock(mutex);
        std::size_t jump = 1;
        while (jump < video.size() && video[jump].imageBuffer()->best_effort_timestamp -
                                              video[jump - 1].imageBuffer()->best_effort_timestamp <
                                          90000)
            ++jump;
        ASSERT_LT(jump, video.size()) << "the clock's jump reached the recording";
        const double step = (video[jump].presentationTime() - video[jump - 1].presentationTime()).seconds();
        EXPECT_NEAR(step, row.paused + 1.0 / 30, 0.5) << log.all().toStdString();
        EXPECT_NEAR(follower->pausedSeconds(), row.paused, 0.5);
        EXPECT_EQ(log.all().contains("sent nothing new for 7.5 s while its clock ran on"), row.paused > 0)
            << log.all().toStdString();
        EXPECT_EQ(follower->segmentsLost(), 0);
    }
}

// A live server deletes a segment once it has left its list, so a follower that asks for a listed
// segment just after it left finds it gone: its own lateness, told with what expired after it, not the
// server's failure, and no margin after an outage is passed over for it. A segment missing while the
// list still lists it is the server's. The lists are answered in turn, one a reading.
TEST(HLSSegmentFollower, ASegmentThatLeftTheListBeforeItWasFetchedIsNotTheServers) {
    struct Row {
        const char* name;
        std::int64_t lastFirst, lastNewest; // the list read after 107 was not found
        const char* told;
        int serverFailed;
        int lost;
    };
    const Row rows[] = {
        {"gone from the list read after it", 110, 115, "segment 107 left the list before it could be fetched",
         0, 3},
        {"still listed after it", 102, 108, "segment 107 could not be fetched", 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir folder;
        makeHls(folder.path(), 8.0,
                {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"}, false);
        ASSERT_TRUE(QFileInfo::exists(folder.filePath("seg15.ts")));
        QFile::remove(folder.filePath("seg7.ts"));
        const auto list = [&](int turn, std::int64_t first, std::int64_t newest) {
            QString text =
                QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:%1\n").arg(first);
            for (std::int64_t n = first; n <= newest; ++n)
                text += QStringLiteral("#EXTINF:0.5,\nseg%1.ts\n").arg(n - 100);
            writeText(folder.filePath(QStringLiteral("live.m3u8.%1").arg(turn)), text);
        };
        list(1, 100, 105);
        list(2, 100, 106);
        list(3, 101, 107);
        list(4, row.lastFirst, row.lastNewest);
        writeText(folder.filePath("live.m3u8"), QString());
        Server server(folder.path());
        Platform::Media::StreamDownload::Request inTurn;
        inTurn.url = server.url("/_/in-turn/live.m3u8");
        inTurn.rules = localRules();
        ASSERT_TRUE(Platform::Media::StreamDownload().fetch(inTurn).ok());
        LogLines log;
        Following run(server.url("/live.m3u8"), 150);
        run.follower->start();
        const QString newest = QStringLiteral("GET /seg%1.ts").arg(row.lastNewest - 100);
        ASSERT_TRUE(waitUntil([&] { return server.requests().contains(newest); }, 20000))
            << log.all().toStdString() << server.requests().toStdString();
        ASSERT_TRUE(waitUntil([&] { return log.all().contains(row.told); }, 5000)) << log.all().toStdString();
        run.follower->stop();
        const HLSSegmentFollower::Losses losses = run.follower->losses();
        EXPECT_EQ(losses.serverFailed.segments, row.serverFailed) << log.all().toStdString();
        EXPECT_EQ(run.follower->segmentsLost(), row.lost) << log.all().toStdString();
        if (row.lost > 1) {
            EXPECT_TRUE(
                log.all().contains("2 segment(s) expired before they could be fetched (108...109) — the "
                                   "link cannot carry this stream"))
                << log.all().toStdString();
        }
        EXPECT_FALSE(log.all().contains("passed over after the outage")) << log.all().toStdString();
    }
}

// Segments read after their time (the list's next ones came late) are handed on faster than they
// play, to catch up, but never all at once: picture after picture no sooner than half its length,
// which a writer that keeps up with the stream takes whole.
TEST(HLSSegmentFollower, LatePicturesCatchUpAtMostTwiceTheirRate) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 0.5,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    Server server(folder.path());
    auto list = [&](std::int64_t first, int count) {
        writeLiveList(folder.filePath("live.m3u8"), first, count);
    };
    list(100, 2);
    Following run(server.url("/live.m3u8"));
    run.follower->start();
    ASSERT_TRUE(waitUntil([&] { return run.samples.videoCount() >= 15; }, 10000)) << "segment 101 read";
    const double firstArrival = [&] {
        std::lock_guard lock(run.samples.mutex);
        return run.firstArrival;
    }();
    // Four more segments listed once their first is 1.5 s late: 60 pictures all due by now.
    ASSERT_TRUE(waitUntil([&] { return nowSeconds() > firstArrival + 2.0; }, 10000));
    list(100, 6);
    ASSERT_TRUE(waitUntil([&] { return run.samples.videoCount() >= 75; }, 20000));
    run.follower->stop();

    std::lock_guard lock(run.samples.mutex);
    EXPECT_TRUE(pictureSpacing(run.samples.video).second);
    const double pictureSeconds = run.samples.video[20].duration().seconds();
    ASSERT_GT(pictureSeconds, 0.0);
    for (std::size_t i = 16; i < run.pictureArrivals.size(); ++i)
        ASSERT_GE(run.pictureArrivals[i] - run.pictureArrivals[i - 1],
                  pictureSeconds / HLSSegmentFollower::kCatchUpRate - 0.001)
            << "picture " << i << " of " << run.pictureArrivals.size();
}

// Live lists answered in turn, as two servers out of step answer, or an encoder restarted under the
// same segment names: an answer older than one already read (its newest segment taken, every number
// as it stood, the same bytes there) is passed over, and a stream restarted (new addresses, a new
// break or a new clock at its low numbers, or other footage under the same names) is followed from
// the first segment it lists, after what the list before it listed and was not taken yet. Each
// segment is taken once, in order, none is missed, and the recording holds the restarted encoder's
// footage (a black picture; the first encoder's is the test card) from its first segment on. What
// the old list listed and the server no longer has is lost to the restart, not to the link.
TEST(HLSSegmentFollower, PassesOverOlderListsAndFollowsRestarts) {
    struct Answer {
        std::int64_t first;
        int count;
        const char* prefix = "";                 // the segments' files: <prefix>seg<number>.ts
        std::optional<std::int64_t> breakBefore; // #EXT-X-DISCONTINUITY before that number
        std::optional<int> clockAt;              // #EXT-X-PROGRAM-DATE-TIME, number 0 at 12:00:<clockAt>
    };
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        QStringList taken; // "+": a segment of the restarted encoder; "!": asked for, gone from the server
        int pollMs = 50;   // between the reading passes
        // The first answer (from 1) the restarted encoder wrote: the segments it lists hold its
        // footage from then on, under whatever names they have.
        std::optional<std::size_t> restartedAt;
        bool event = false;         // #EXT-X-PLAYLIST-TYPE:EVENT
        bool ignoresRanges = false; // the server answers every request with the whole file
        // The capture reconnects: once the first follower has taken its first `takenBefore`
        // segments, another follower (given what the first one held) reads these answers in turn.
        std::vector<Answer> afterReconnect = {};
        std::size_t takenBefore = 0;
    };
    const std::vector<Case> cases = {
        {"stale every other read",
         {{100, 6}, {97, 6}, {101, 6}, {98, 6}, {102, 6}, {99, 6}, {103, 6}},
         {"105", "106", "107", "108"}},
        {"stale right after a list of several new segments: they are taken all the same",
         {{100, 6}, {101, 8}, {98, 6}, {98, 6}},
         {"105", "106", "107", "108"}},
        {"stale, its newest segment the one taken last",
         {{100, 6}, {103, 6}, {101, 6}, {101, 6}},
         {"105", "106", "107", "108"}},
        {"stale twice running: read again at once, not a reading later",
         {{100, 6}, {97, 6}, {97, 6}, {101, 6}},
         {"105", "106"},
         600000},
        {"stale once, from before the newest list's first segment",
         {{100, 3}, {101, 3}, {102, 3}, {98, 3}, {103, 3}},
         {"102", "103", "104", "105"}},
        {"stale in an event list", {{0, 8}, {0, 6}, {0, 9}}, {"7", "8"}, 50, {}, true},
        {"a break in the live list, stale answers around it",
         {{100, 6}, {101, 6, "", 106}, {98, 6}, {102, 6, "", 106}, {99, 6, "", 106}, {103, 6, "", 106}},
         {"105", "106", "107", "108"}},
        {"restarted encoder: new addresses at low numbers",
         {{100, 6}, {101, 6}, {0, 3, "r"}, {1, 3, "r"}},
         {"105", "106", "+r0", "+r1", "+r2", "+r3"},
         50,
         3},
        {"restarted with the same addresses and a break",
         {{0, 6}, {1, 6}, {0, 2, "", 0}, {0, 3, "", 0}},
         {"5", "6", "+0", "+1", "+2"},
         50,
         3},
        {"restarted with the same addresses and its clock starting again",
         {{0, 6, "", {}, 0}, {1, 6, "", {}, 0}, {0, 2, "", {}, 30}, {0, 3, "", {}, 30}},
         {"5", "6", "+0", "+1", "+2"},
         50,
         3},
        {"restarted under the same names, durations and no clock, in a sliding list; the old list's last "
         "segment not taken yet",
         {{0, 6}, {1, 7}, {0, 1}, {0, 2}, {0, 3}},
         {"5", "6", "7", "+0", "+1", "+2"},
         50,
         3},
        {"restarted under the same names in a sliding list; the old list's last segment gone by then",
         {{0, 6}, {1, 7}, {0, 1}, {0, 2}},
         {"5", "6", "!7", "+0", "+1"},
         50,
         3},
        {"restarted under the same names in an event list",
         {{0, 6}, {0, 7}, {0, 8}, {0, 1}, {0, 2}},
         {"5", "6", "7", "+0", "+1"},
         50,
         4,
         true},
        // A server that ignores Range sends the first bytes in its whole answer all the same.
        {"restarted under the same names in a sliding list, Range ignored",
         {{0, 6}, {1, 7}, {0, 1}, {0, 2}, {0, 3}},
         {"5", "6", "7", "+0", "+1", "+2"},
         50,
         3,
         false,
         true},
        {"restarted under the same names in an event list, Range ignored",
         {{0, 6}, {0, 7}, {0, 8}, {0, 1}, {0, 2}},
         {"5", "6", "7", "+0", "+1"},
         50,
         4,
         true,
         true},
        // A reconnect goes on after the newest segment recorded, unless the segments it recorded hold
        // other footage now: a stream restarted under the same names, all of whose list is new.
        {"a reconnect to the same stream goes on after what was recorded",
         {{0, 6}, {1, 7}},
         {"5", "6", "7", "8", "9", "10"},
         50,
         {},
         false,
         false,
         {{3, 8}},
         3},
        {"a reconnect to a stream restarted under the same names, sliding, Range ignored",
         {{0, 6}, {1, 7}},
         {"5", "6", "7", "+0", "+1", "+2", "+3", "+4", "+5", "+6", "+7"},
         50,
         1,
         false,
         true,
         {{0, 8}},
         3},
        {"a reconnect to a stream restarted under the same names, an event list, Range ignored",
         {{0, 6}, {0, 7}, {0, 8}},
         {"5", "6", "7", "+0", "+1", "+2", "+3", "+4", "+5", "+6", "+7", "+8"},
         50,
         1,
         true,
         true,
         {{0, 9}},
         3},
    };
    // Each number's footage is the encoder's half second under that number, on its own clock, as a
    // live encoder's is; the restarted encoder's clock starts again.
    TestSupport::TempDir folder;
    const QString firstEncoder = folder.filePath("first");
    QDir().mkpath(firstEncoder);
    makeHls(firstEncoder, 56,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", firstEncoder + "/seg%d.ts"});
    const QString restartedEncoder = folder.filePath("restarted");
    QDir().mkpath(restartedEncoder);
    // Its clock is its own, ten minutes on: a list of it that reaches behind every number listed
    // before tells the restart by its clock. (One that numbered and timed its footage as the first
    // one did, read a moment after the first one's list moved on, would be its older list in every
    // respect: what such a list holds could not have been made since.)
    makeHls(restartedEncoder, 6,
            {"-hls_playlist_type", "vod", "-output_ts_offset", "600", "-hls_segment_filename",
             restartedEncoder + "/seg%d.ts"},
            true, QStringLiteral("color=c=black:size=160x120:rate=30"));
    Server server(folder.path());
    const auto listText = [](const Case& c, const Answer& a) {
        QString text =
            QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:%1\n").arg(a.first);
        if (c.event)
            text += QStringLiteral("#EXT-X-PLAYLIST-TYPE:EVENT\n");
        for (std::int64_t n = a.first; n < a.first + a.count; ++n) {
            if (a.breakBefore == n)
                text += QStringLiteral("#EXT-X-DISCONTINUITY\n");
            if (a.clockAt)
                text += QStringLiteral("#EXT-X-PROGRAM-DATE-TIME:2024-05-04T12:%1:%2.%3Z\n")
                            .arg((*a.clockAt + n / 2) / 60, 2, 10, QChar('0'))
                            .arg((*a.clockAt + n / 2) % 60, 2, 10, QChar('0'))
                            .arg(n % 2 ? 500 : 0, 3, 10, QChar('0'));
            text += QStringLiteral("#EXTINF:0.5,\n%1seg%2.ts\n").arg(a.prefix).arg(n);
        }
        return text;
    };
    // The segment files of a case: the first encoder's, and the restarted encoder's from the first
    // answer that lists them as its own (rewritten then, when the first encoder wrote them before).
    const auto writeSegments = [&](const std::vector<Answer>& answers, std::optional<std::size_t> restartedAt,
                                   const QString& dir) {
        std::set<QString> rewritten;
        for (std::size_t a = 0; a < answers.size(); ++a) {
            const bool restarted = restartedAt && a + 1 >= *restartedAt;
            for (std::int64_t n = answers[a].first; n < answers[a].first + answers[a].count; ++n) {
                const QString footage =
                    QStringLiteral("%1/seg%2.ts").arg(restarted ? restartedEncoder : firstEncoder).arg(n);
                const QString file = QStringLiteral("%1/%2seg%3.ts").arg(dir, answers[a].prefix).arg(n);
                if (!QFileInfo::exists(file)) {
                    ASSERT_TRUE(QFile::copy(footage, file));
                } else if (restarted && rewritten.insert(file).second) {
                    ASSERT_TRUE(QFile::copy(footage, QStringLiteral("%1.from-%2").arg(file).arg(a + 1)));
                }
                if (restarted)
                    rewritten.insert(file);
            }
        }
    };
    // Whether a picture is the restarted encoder's black one: its luma (the first plane of the
    // decoder's planar pictures) is dark throughout.
    const auto restartedFootage = [](const SampleBuffer& picture) {
        const AVFrame* frame = picture.imageBuffer().get();
        if (!frame || !frame->data[0] || frame->width < 1 || frame->height < 1)
            return false;
        std::int64_t sum = 0;
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                sum += frame->data[0][std::ptrdiff_t(y) * frame->linesize[0] + x];
        return sum < 48LL * frame->width * frame->height;
    };
    static const QRegularExpression segmentRequest(
        QStringLiteral("GET /case\\d+/([a-z]*)seg(\\d+)\\.ts (\\S+)\\n"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString dir = folder.filePath(QStringLiteral("case%1").arg(i));
        QDir().mkpath(dir);
        const QString name = QStringLiteral("case%1.m3u8").arg(i);
        const bool reconnects = !c.afterReconnect.empty();
        // The answers read in turn from now on.
        const auto answerInTurn = [&](const std::vector<Answer>& answers,
                                      std::optional<std::size_t> restartedAt) {
            for (std::size_t a = 0; a < answers.size(); ++a)
                writeText(QStringLiteral("%1/%2.%3").arg(dir, name).arg(a + 1), listText(c, answers[a]));
            for (std::size_t a = answers.size();
                 QFile::remove(QStringLiteral("%1/%2.%3").arg(dir, name).arg(a + 1));)
                ++a; // the answers of the follower before
            writeSegments(answers, restartedAt, dir);
            Platform::Media::StreamDownload::Request inTurn;
            inTurn.url = server.url("/_/in-turn/" + name);
            inTurn.rules = localRules();
            return Platform::Media::StreamDownload().fetch(inTurn).ok();
        };
        ASSERT_TRUE(answerInTurn(c.answers, reconnects ? std::nullopt : c.restartedAt));
        for (const QString& gone : c.taken.filter(QStringLiteral("!")))
            ASSERT_TRUE(QFile::remove(QStringLiteral("%1/seg%2.ts").arg(dir, gone.mid(1))));
        Platform::Media::StreamDownload::Request ranges;
        ranges.url = server.url(c.ignoresRanges ? "/_/ignore-ranges" : "/_/ignore-ranges/off");
        ranges.rules = localRules();
        ASSERT_TRUE(Platform::Media::StreamDownload().fetch(ranges).ok());
        const qsizetype logStart = server.requests().size();
        const auto requested = [&] { return server.requests().mid(logStart); };
        const QString listRequest = QStringLiteral("GET /case%1/%2").arg(i).arg(name);
        // The segments taken whole, and the first bytes asked for alone (in the requests `log`).
        const auto segmentsAskedFor = [&](bool whole, const QString& log) {
            QStringList asked;
            for (auto match = segmentRequest.globalMatch(log); match.hasNext();) {
                const auto request = match.next();
                if ((request.captured(3) == u'-') == whole)
                    asked << request.captured(1) + request.captured(2);
            }
            return asked;
        };

        LogLines log;
        const QUrl playlist = server.url(QStringLiteral("/case%1/%2").arg(i).arg(name));
        Following run(playlist, c.pollMs);
        run.follower->setPaced(false);
        run.follower->start();
        // Once `answers` have been read, and read again after the `count`th segment expected was asked
        // for, nothing more is to be taken.
        const auto takenUpTo = [&](int answers, std::size_t count) {
            return waitUntil(
                [&] {
                    const QString all = requested();
                    const qsizetype lastTaken = all.lastIndexOf(QStringLiteral(".ts -\n"));
                    return all.count(listRequest) > answers &&
                           std::size_t(segmentsAskedFor(true, all).size()) >= count && lastTaken >= 0 &&
                           all.indexOf(listRequest, lastTaken) >= 0;
                },
                20000);
        };
        std::unique_ptr<Following> replacing;
        if (reconnects) {
            ASSERT_TRUE(takenUpTo(int(c.answers.size()), c.takenBefore))
                << requested().toStdString() << log.all().toStdString();
            run.follower->stop();
            const HLSSegmentFollower::Held held = run.follower->held();
            replacing = std::make_unique<Following>(playlist, c.pollMs);
            replacing->follower->setPaced(false);
            replacing->follower->continueAfter(held);
            ASSERT_TRUE(answerInTurn(c.afterReconnect, c.restartedAt));
            replacing->follower->start();
        }
        const int answers = int(c.answers.size() + c.afterReconnect.size()) + (reconnects ? 1 : 0);
        EXPECT_TRUE(takenUpTo(answers, c.taken.size()))
            << requested().toStdString() << log.all().toStdString();
        const auto followers = [&] {
            std::vector<HLSSegmentFollower*> all{run.follower.get()};
            if (replacing)
                all.push_back(replacing->follower.get());
            return all;
        };
        QStringList expected = c.taken;
        expected.replaceInStrings(QRegularExpression(QStringLiteral("[+!]")), QString());
        EXPECT_EQ(segmentsAskedFor(true, requested()).join(u' ').toStdString(),
                  expected.join(u' ').toStdString())
            << requested().toStdString() << log.all().toStdString();
        HLSSegmentFollower::Restarts restarts;
        for (HLSSegmentFollower* follower : followers()) {
            EXPECT_EQ(follower->segmentsLost(), 0);
            restarts += follower->restarts();
        }
        const int gone = int(c.taken.filter(QStringLiteral("!")).size());
        EXPECT_EQ(restarts.followed, c.restartedAt ? 1 : 0) << log.all().toStdString();
        EXPECT_EQ(restarts.segmentsLost, gone);
        EXPECT_DOUBLE_EQ(restarts.secondsLost, 0.5 * gone);
        EXPECT_EQ(
            log.all().count("listed before the stream restarted, could not be fetched — 0.5s of game is "
                            "not in the recording"),
            gone)
            << log.all().toStdString();
        // The first bytes of a segment are asked for at most once a list read, never more of them.
        EXPECT_LE(segmentsAskedFor(false, requested()).size(), requested().count(listRequest));
        EXPECT_FALSE(requested().contains(QRegularExpression(
            QStringLiteral("bytes=0-(?!%1\\n)").arg(HLSSegmentFollower::kLeadingBytes - 1))))
            << requested().toStdString();
        for (HLSSegmentFollower* follower : followers())
            follower->stop();
        std::vector<SampleBuffer> video;
        for (Following* following : {&run, replacing.get()}) {
            if (!following)
                continue;
            std::lock_guard lock(following->samples.mutex);
            video.insert(video.end(), following->samples.video.begin(), following->samples.video.end());
        }
        EXPECT_NEAR(double(video.size()), 15.0 * double(c.taken.size() - gone), 2.0);
        EXPECT_TRUE(pictureSpacing(video).second);
        // The first encoder's pictures, then the restarted encoder's, each as many as it was taken for.
        const auto firstRestarted = std::find_if(video.begin(), video.end(), restartedFootage);
        EXPECT_TRUE(std::all_of(firstRestarted, video.end(), restartedFootage))
            << "the first encoder's pictures after the restarted encoder's";
        EXPECT_NEAR(double(video.end() - firstRestarted),
                    15.0 * double(c.taken.filter(QStringLiteral("+")).size()), 2.0)
            << "of the restarted encoder's footage";
    }
}

// A live stream by ffmpeg that deletes its old segments, and an outage of 20 seconds: the follower
// resumes, and the footage it lost is the outage less what the playlist still listed afterwards,
// within a segment. (A busy machine may lose a segment before the outage too: that is not counted.)
TEST(HLSSegmentFollower, ResumesAfterAnOutageAndCountsTheLostSeconds) {
    constexpr double kOutageSeconds = 20.0;
    constexpr int kListedSegments = 6; // of half a second each
    TestSupport::TempDir folder;
    Server server(folder.path());
    TestSupport::ChildProcess encoder;
    encoder.start("ffmpeg", {"-hide_banner",
                             "-loglevel",
                             "error",
                             "-re",
                             "-f",
                             "lavfi",
                             "-i",
                             "testsrc=size=160x120:rate=30",
                             "-t",
                             "60",
                             "-c:v",
                             "libx264",
                             "-preset",
                             "ultrafast",
                             "-g",
                             "15",
                             "-pix_fmt",
                             "yuv420p",
                             "-f",
                             "hls",
                             "-hls_time",
                             "0.5",
                             "-hls_list_size",
                             QString::number(kListedSegments),
                             "-hls_flags",
                             "delete_segments",
                             folder.filePath("index.m3u8")});
    ASSERT_TRUE(encoder.started());
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(folder.filePath("index.m3u8")); }, 8000));

    Following run(server.url("/index.m3u8"), 250);
    run.follower->start();
    ASSERT_TRUE(waitUntil([&] { return run.samples.videoCount() > 30; }, 6000));
    const double lostBefore = run.follower->mediaLostSeconds();
    EXPECT_LE(lostBefore, 2.0) << "a busy machine loses a segment now and then, not the stream";

    ASSERT_TRUE(StreamTest::waitUntil(
        [&] {
            Platform::Media::StreamDownload::Request request;
            request.url = server.url("/_/outage/" + QString::number(kOutageSeconds));
            request.rules = localRules();
            return Platform::Media::StreamDownload().fetch(request).ok();
        },
        1000));
    const double outageEnd = nowSeconds() + kOutageSeconds;
    ASSERT_TRUE(waitUntil([&] { return nowSeconds() > outageEnd; }, 25000));
    const std::size_t before = run.samples.videoCount();
    ASSERT_TRUE(waitUntil([&] { return run.samples.videoCount() > before; }, 15000)) << "resumed";
    // A busy machine resumes a little after the server does, and the footage listed then is newer.
    const double resumedLate = std::max(0.0, nowSeconds() - outageEnd);
    ASSERT_TRUE(waitUntil([&] { return run.samples.videoCount() > before + 30; }, 15000)) << "resumed";
    const double listed = kListedSegments * 0.5;
    const double lost = run.follower->mediaLostSeconds() - lostBefore;
    EXPECT_GE(lost, kOutageSeconds - listed - 0.5) << "outage less the listed seconds, less one segment";
    EXPECT_LE(lost, kOutageSeconds + resumedLate + 0.5);
    EXPECT_GT(run.follower->lastByteAt().value_or(0), outageEnd);
    run.follower->stop();
    encoder.kill();
    encoder.waitForFinished();
}

// Segments that come slower than the game, but each within its time limit, keep the source told as
// receiving; segments that trickle in a few bytes a second, never to arrive, do not: the capture's
// watchdog, which holds its verdict while the source received something in the last 6 s, then acts
// on the missing pictures as it does on an outage.
TEST(HLSSegmentFollower, BytesCountAsProgressOnlyWhileTheyCanBringTheirSegment) {
    constexpr double kWatchdogHoldSeconds = 6.0;
    constexpr double kGameSeconds = 30.0;
    TestSupport::TempDir folder;
    makeHls(folder.path(), kGameSeconds,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    qint64 streamBytes = 0;
    for (const QFileInfo& segment : QDir(folder.path()).entryInfoList({"seg*.ts"}, QDir::Files))
        streamBytes += segment.size();
    const double gameRate = double(streamBytes) / kGameSeconds; // bytes a second

    struct Case {
        const char* name;
        int bytesPerSecond;
        bool received;
    };
    const Case cases[] = {
        {"slower than the game", int(gameRate * 0.6), true},
        {"a trickle", 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server server(folder.path());
        Following run(server.url("/index.m3u8"), 250);
        run.follower->start();
        ASSERT_TRUE(waitUntil([&] { return run.samples.videoCount() > 20; }, 10000));
        Platform::Media::StreamDownload::Request throttle;
        throttle.url = server.url(QStringLiteral("/_/throttle/%1/60").arg(c.bytesPerSecond));
        throttle.rules = localRules();
        ASSERT_TRUE(Platform::Media::StreamDownload().fetch(throttle).ok());
        const std::size_t picturesBefore = run.samples.videoCount();

        double stalest = 0; // the oldest the source's last progress gets, over 12 s
        const double until = nowSeconds() + 12.0;
        while (nowSeconds() < until) {
            stalest = std::max(stalest, nowSeconds() - run.follower->lastByteAt().value_or(0.0));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (c.received) {
            EXPECT_LT(stalest, kWatchdogHoldSeconds);
            EXPECT_GT(run.samples.videoCount(), picturesBefore + 60) << "the slow segments make pictures";
        } else {
            EXPECT_GT(stalest, kWatchdogHoldSeconds);
        }
    }
}

// Live streams by ffmpeg on game day: older answers whose segments' first bytes the server sends
// slowly, a list that stands still while the capture reconnects (once, or twice) and then moves on,
// a link slower than the stream, an encoder that pauses with its clock running, a reconnect that
// first reads an older list, a stream restarted while the capture reconnects. The recording holds
// every picture of the game at most once, in order (the encoder's own clock, which runs on across its
// segments, tells each picture), and the footage it lacks is what the follower told as lost, to the
// segment, what it told the stream paused for, or what the black the capture wrote while the list
// stood still stands for. The game keeps its own times in the recording (the distance from a
// picture's time to the encoder's stays as it was, but for what was lost, and but across a restart),
// and at the end the recording is at the live edge the server lists.
namespace GameDay {

constexpr std::int64_t kPictureTicks = 3000; // 30 pictures a second on the 90 kHz clock
struct Case {
    const char* name;
    QStringList trouble;   // the server's scripts, once the recording runs
    int listSize;          // of half-second segments
    int reconnects = 0;    // followers that replace the one before while the list stands still
    double mostLost = 1.0; // a busy machine may lose a segment on its own
    bool losesSome = false;
    // The watchdog's black: from a reconnect until a picture comes, the capture writes black on
    // the clock from its last picture (and then takes no picture of a time it holds already).
    bool black = false;
    int stalls = 1; // the trouble comes this many times, each once the game flows again
    // How long after its start a follower that replaces another learns how far the recording
    // reaches (the capture hands that over once the new source has started; a busy machine is late).
    double extentLateSeconds = 0;
    // Scripts run just before the followers that replace the one before start (a CDN edge that
    // answers the reconnect with an older list).
    QStringList atReconnect = {};
    // The encoder starts again with other pictures, numbering its segments anew, just before the
    // reconnect: the followers after it find a restarted stream.
    bool restartsAtReconnect = false;
    // The encoder starts again so, as it is followed, once the game flows again after the stalls.
    bool restartsAfterwards = false;
    bool event = false; // an event list in place of a sliding one
    // The stream stood still this long with its clock running (its encoder or uplink paused): the
    // recording lacks that time, and the follower tells it, but nothing is lost or black.
    double paused = 0;
    // The trouble leaves the list unreadable (every request answered with an error): the reconnect
    // comes once the follower has asked for it since.
    bool listFails = false;
    // The follower is held up this long as the trouble begins (a starved machine): it reads the list
    // that long late, and catches up after.
    double heldUpSeconds = 0;
    // The encoder's clock stood still this long while its input stalled (its time stamps go on where
    // they stopped): the footage after it comes that much later than its clock says, and the
    // recording places it when it came, once; nothing of the game is missing for it.
    double stoodStill = 0;
    // The encoder runs this long before the follower starts, its list read meanwhile (so that a CDN
    // edge can answer with a list from before the recording began).
    double followsAfterSeconds = 0;
    // Scripts run at the first stall before the trouble, and at the second stall's reconnect in place
    // of atReconnect (a second CDN edge that froze at the first stall answers the second reconnect).
    QStringList atFirstStall = {};
    QStringList atSecondReconnect = {};
    // What is lost is the server's (older lists answered meanwhile), never the link's.
    bool lostToServer = false;
    // The pictures recorded before the trouble comes.
    std::size_t picturesBefore = 30;
};

// The movie as the capture's writer keeps it: a picture that comes while the black is written ends
// the black there, and neither it nor a later one of a time the movie holds already is written.
struct Movie {
    std::mutex mutex;
    std::vector<SampleBuffer> video;
    std::optional<double> lastAt;     // the time of the last picture written
    double lastWrittenAt = 0;         // when it was written
    bool black = false;               // an outage fill runs
    double blackEnd = -1e300;         // how far the last outage fill reached
    std::optional<double> blackFrom;  // the last picture before an outage fill that ended
    std::vector<double> blackSeconds; // each outage, from its last picture to the next written
    std::optional<double> recordedUntilLocked() const {
        if (!lastAt)
            return std::nullopt;
        return black ? *lastAt + (nowSeconds() - lastWrittenAt) : std::max(*lastAt, blackEnd);
    }
    std::optional<double> recordedUntil() {
        std::lock_guard lock(mutex);
        return recordedUntilLocked();
    }
    void write(const SampleBuffer& picture) {
        std::lock_guard lock(mutex);
        if (black) {
            blackEnd = *recordedUntilLocked();
            blackFrom = lastAt;
            black = false;
        }
        const double at = picture.presentationTime().seconds();
        const auto until = recordedUntilLocked();
        if (until && at <= *until)
            return;
        if (blackFrom)
            blackSeconds.push_back(at - *std::exchange(blackFrom, std::nullopt));
        lastAt = at;
        lastWrittenAt = nowSeconds();
        video.push_back(picture);
    }
    void beginBlack() {
        std::lock_guard lock(mutex);
        black = lastAt.has_value();
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return video.size();
    }
    // The end of the newest picture written, on the encoder's own clock.
    std::optional<double> newestOwnEnd() {
        std::lock_guard lock(mutex);
        if (video.empty())
            return std::nullopt;
        return double(video.back().imageBuffer()->best_effort_timestamp + kPictureTicks) / 90000.0;
    }
};

// One row: the stream, the trouble, the followers in turn and what the recording holds at the end.
void recordEverySecondOnce(const Case& c) {
    TestSupport::TempDir folder;
    auto encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 240, c.listSize, c.event);
    ASSERT_TRUE(encoder->started());
    ASSERT_TRUE(waitUntil([&] { return encoder->hasPlaylist(); }, 15000));
    Server server(folder.path());
    const QUrl playlist = server.url("/index.m3u8");
    LogLines log;
    Movie movie;
    std::vector<std::shared_ptr<HLSSegmentFollower>> followers;
    // No callback reaches `movie` once its row is left, however it is left.
    struct StopAll {
        std::vector<std::shared_ptr<HLSSegmentFollower>>& followers;
        ~StopAll() {
            for (const auto& follower : followers)
                follower->stop();
        }
    } stopAll{followers};
    std::atomic<double> holdUntil = 0;
    std::atomic<bool> holding = false;
    const auto follow = [&](std::optional<HLSSegmentFollower::Held> after) {
        auto follower = HLSSegmentFollower::create(playlist, localRules());
        follower->setPollIntervalMs(500);
        follower->onVideoSample = [&movie, &holdUntil, &holding](const SampleBuffer& picture) {
            if (nowSeconds() < holdUntil.load()) {
                holding = true;
                std::this_thread::sleep_for(std::chrono::duration<double>(holdUntil.load() - nowSeconds()));
            }
            movie.write(picture);
        };
        if (c.black) {
            const double answersFrom = after ? nowSeconds() + c.extentLateSeconds : 0.0;
            follower->recordedUntilProvider = [&movie, answersFrom]() -> std::optional<double> {
                if (nowSeconds() < answersFrom)
                    return std::nullopt;
                return movie.recordedUntil();
            };
        }
        if (after)
            follower->continueAfter(*after);
        follower->start();
        followers.push_back(follower);
    };
    // The server's log has a read of the list after the request `request` and after `from`.
    const auto listReadAfter = [&](const QString& request, qsizetype from) {
        const QString all = server.requests();
        const qsizetype at = all.indexOf(request, from);
        return at >= 0 && all.indexOf(QStringLiteral("GET /index.m3u8 "), at + 1) >= 0;
    };
    const auto runScript = [&](const QString& script) {
        Platform::Media::StreamDownload::Request request;
        request.url = server.url("/_/" + script);
        request.rules = localRules();
        return Platform::Media::StreamDownload().fetch(request).ok();
    };
    if (c.followsAfterSeconds > 0) {
        // Read a few times a second meanwhile, as other viewers do: the server knows the lists of then.
        for (const double until = nowSeconds() + c.followsAfterSeconds; nowSeconds() < until;) {
            Platform::Media::StreamDownload::Request read;
            read.url = playlist;
            read.rules = localRules();
            Platform::Media::StreamDownload().fetch(read);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }
    follow(std::nullopt);
    ASSERT_TRUE(
        waitUntil([&] { return movie.count() > c.picturesBefore; }, 15000 + 100 * int(c.picturesBefore)))
        << log.all().toStdString();
    for (int stall = 0; stall < c.stalls; ++stall) {
        if (stall > 0) {
            // The game flows again before the next stall.
            const std::size_t flowing = movie.count();
            ASSERT_TRUE(waitUntil([&] { return movie.count() > flowing + 150; }, 40000))
                << log.all().toStdString();
        }
        if (c.heldUpSeconds > 0 && stall == 0) {
            // The follower is held in the middle of its work; the trouble begins a second into it,
            // after the encoder listed a segment the follower has not read.
            holdUntil = nowSeconds() + c.heldUpSeconds;
            ASSERT_TRUE(waitUntil([&] { return holding.load(); }, 15000));
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        const qsizetype troubleFrom = server.requests().size();
        if (stall == 0) {
            for (const QString& script : c.atFirstStall)
                ASSERT_TRUE(runScript(script)) << script.toStdString();
        }
        for (const QString& script : c.trouble)
            ASSERT_TRUE(runScript(script)) << script.toStdString();
        if (c.reconnects == 0) {
            // The encoder starts again with other pictures, numbering its segments anew, as the
            // follower follows.
            if (c.restartsAtReconnect) {
                encoder.reset();
                encoder =
                    std::make_unique<LiveHlsEncoder>(folder.path(), 240, c.listSize, c.event,
                                                     QStringLiteral("color=c=black:size=160x120:rate=30"));
                ASSERT_TRUE(encoder->started());
            }
            continue;
        }
        if (c.listFails) {
            // The follower has met the failing list.
            ASSERT_TRUE(
                waitUntil([&] { return listReadAfter(QStringLiteral("GET /_/"), troubleFrom); }, 15000))
                << server.requests().toStdString();
        } else {
            // The list as it stands still; its newest segment taken whole (a reading came after it).
            Platform::Media::StreamDownload::Request read;
            read.url = playlist;
            read.rules = localRules();
            const auto stuck = HLSPlaylist::parseSegments(
                QString::fromUtf8(Platform::Media::StreamDownload().fetch(read).body), playlist);
            ASSERT_FALSE(stuck.empty());
            const QString newest = QStringLiteral("GET ") + stuck.back().url.path() + u' ';
            // The follower's own reading after it, not this one.
            const qsizetype afterThisRead =
                server.requests().lastIndexOf(QStringLiteral("GET /index.m3u8 ")) + 1;
            ASSERT_TRUE(waitUntil(
                [&] {
                    const QString all = server.requests();
                    const qsizetype taken = all.indexOf(newest);
                    return taken >= 0 && all.indexOf(QStringLiteral("GET /index.m3u8 "),
                                                     std::max(taken + 1, afterThisRead)) >= 0;
                },
                15000))
                << server.requests().toStdString();
        }
        if (c.restartsAtReconnect) {
            encoder.reset();
            encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 240, c.listSize, c.event,
                                                       QStringLiteral("color=c=black:size=160x120:rate=30"));
            ASSERT_TRUE(encoder->started());
        }
        for (const QString& script :
             stall > 0 && !c.atSecondReconnect.isEmpty() ? c.atSecondReconnect : c.atReconnect)
            ASSERT_TRUE(runScript(script)) << script.toStdString();
        if (c.black)
            movie.beginBlack();
        for (int i = 0; i < c.reconnects; ++i) {
            followers.back()->stop();
            const qsizetype from = server.requests().size();
            follow(followers.back()->held());
            ASSERT_TRUE(waitUntil(
                [&] { return server.requests().indexOf(QStringLiteral("GET /index.m3u8 "), from) >= 0; },
                15000));
        }
    }
    if (c.restartsAfterwards) {
        const std::size_t flowing = movie.count();
        ASSERT_TRUE(waitUntil([&] { return movie.count() > flowing + 150; }, 40000))
            << log.all().toStdString();
        encoder.reset();
        encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 240, c.listSize, c.event,
                                                   QStringLiteral("color=c=black:size=160x120:rate=30"));
        ASSERT_TRUE(encoder->started());
    }
    // On until well after the trouble: 15 s of game more.
    const std::size_t before = movie.count();
    ASSERT_TRUE(waitUntil([&] { return movie.count() > before + 450; }, 60000 + int(1000 * c.stoodStill)))
        << log.all().toStdString();
    // At the live edge: the newest picture recorded is of the newest segment the server lists, but
    // for the time a reading and a download of it take.
    std::optional<double> listedEnd;
    std::optional<double> recordedEnd;
    EXPECT_TRUE(waitUntil(
        [&] {
            listedEnd = newestListedEnd(playlist);
            recordedEnd = movie.newestOwnEnd();
            return listedEnd && recordedEnd && *listedEnd - *recordedEnd < 3.0;
        },
        30000))
        << "the recording trails the live edge: it ends at " << recordedEnd.value_or(-1) << " s, the list at "
        << listedEnd.value_or(-1) << " s\n"
        << log.all().toStdString();
    followers.back()->stop();

    double lost = 0;
    int lostSegments = 0;
    double paused = 0;
    for (const auto& follower : followers) {
        lost += follower->mediaLostSeconds();
        lostSegments += follower->segmentsLost();
        paused += follower->pausedSeconds();
    }
    std::lock_guard lock(movie.mutex);
    const auto& video = movie.video;
    const bool restarts = c.restartsAtReconnect || c.restartsAfterwards;
    double gaps = 0;
    int clocksRestarted = 0;
    // A picture's time on the host clock less the encoder's own time of it.
    const auto offsetOf = [](const SampleBuffer& picture) {
        return picture.presentationTime().seconds() -
               double(picture.imageBuffer()->best_effort_timestamp) / 90000.0;
    };
    // The restarted encoder's pictures are black: its luma (the decoder's first plane) is dark.
    const auto restarted = [](const SampleBuffer& picture) {
        const AVFrame* frame = picture.imageBuffer().get();
        std::int64_t sum = 0;
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                sum += frame->data[0][std::ptrdiff_t(y) * frame->linesize[0] + x];
        return sum < 48LL * frame->width * frame->height;
    };
    double lowestOffset = offsetOf(video.front());
    double highestOffset = lowestOffset;
    // Where the encoder's clock stood still, the pictures after it come that much later than their
    // clock says: the largest step of the offset, once, at the stand-still.
    double stoodStillStep = 0;
    std::size_t stoodStillAt = 0;
    if (c.stoodStill > 0)
        for (std::size_t i = 1; i < video.size(); ++i)
            if (offsetOf(video[i]) - offsetOf(video[i - 1]) > stoodStillStep) {
                stoodStillStep = offsetOf(video[i]) - offsetOf(video[i - 1]);
                stoodStillAt = i;
            }
    EXPECT_NEAR(stoodStillStep, c.stoodStill, 2.5) << "the footage after the stand-still is not placed "
                                                      "when it came\n"
                                                   << log.all().toStdString();
    for (std::size_t i = 1; i < video.size(); ++i) {
        const std::int64_t step =
            video[i].imageBuffer()->best_effort_timestamp - video[i - 1].imageBuffer()->best_effort_timestamp;
        // The restarted encoder's clock starts again, once, anywhere: its game keeps its own times
        // from there, and none of the first encoder's comes after it.
        if (restarts && restarted(video[i]) != restarted(video[i - 1])) {
            ASSERT_TRUE(restarted(video[i])) << "the first encoder's pictures again after the restart";
            ++clocksRestarted;
            lowestOffset = highestOffset = offsetOf(video[i]);
            continue;
        }
        ASSERT_GT(step, 0) << "picture " << i << " of " << video.size() << " shown again\n"
                           << log.all().toStdString();
        gaps += double(step - kPictureTicks) / 90000.0;
        if (i == stoodStillAt && stoodStillAt > 0) {
            lowestOffset = highestOffset = offsetOf(video[i]);
            continue;
        }
        lowestOffset = std::min(lowestOffset, offsetOf(video[i]));
        highestOffset = std::max(highestOffset, offsetOf(video[i]));
    }
    double black = 0;
    for (double seconds : movie.blackSeconds)
        black += seconds - double(kPictureTicks) / 90000.0;
    EXPECT_EQ(movie.blackSeconds.size(), std::size_t(c.black ? c.stalls : 0));
    // The black lasts as long as the stream stood still (or failed), but for a reading and a download
    // after it: once the stream moves, the recording goes on.
    static const QRegularExpression lasting(
        QStringLiteral("^(stuck|pause|halt|kept|older-frozen/\\d+|failing/\\d+)/(\\d+)"));
    std::optional<double> longestSpell;
    for (const QString& script : c.trouble + c.atReconnect + c.atSecondReconnect)
        if (const auto spell = lasting.match(script); spell.hasMatch())
            longestSpell = std::max(longestSpell.value_or(0.0), spell.captured(2).toDouble());
    for (double seconds : movie.blackSeconds) {
        if (longestSpell) {
            EXPECT_LT(seconds, *longestSpell + 6.0)
                << "the recording stayed black after the stream moved on\n"
                << log.all().toStdString();
        }
    }
    if (restarts) {
        // Across the restart the black stands for the first encoder's end and the second's start.
        EXPECT_EQ(clocksRestarted, 1) << log.all().toStdString();
        // Followed as it is followed, the restarted stream is recorded from its start (its clock
        // starts at 1.4 s, as ffmpeg's does), not from where its numbers pass the first one's.
        if (c.reconnects == 0 || c.restartsAfterwards) {
            const auto first = std::find_if(video.begin(), video.end(), restarted);
            ASSERT_NE(first, video.end());
            EXPECT_LT(double((*first).imageBuffer()->best_effort_timestamp) / 90000.0, 3.0)
                << "the restarted stream's first seconds are not recorded\n"
                << log.all().toStdString();
        }
    } else {
        EXPECT_NEAR(gaps + stoodStillStep, lost + black + paused, 0.25)
            << lostSegments << " segment(s) told lost, " << black << " s black, " << paused << " s paused\n"
            << log.all().toStdString();
    }
    EXPECT_NEAR(paused, c.paused, 1.0) << log.all().toStdString();
    EXPECT_LE(lost, c.mostLost) << log.all().toStdString();
    if (c.lostToServer) {
        double link = 0;
        for (const auto& follower : followers)
            link += follower->losses().tooSlow.seconds;
        EXPECT_EQ(link, 0.0) << "footage an older list kept out is told as the link's\n"
                             << log.all().toStdString();
    }
    if (c.losesSome) {
        EXPECT_GT(lostSegments, 0) << log.all().toStdString();
    }
    // A segment lost leaves no hole: the pictures after it come that much earlier.
    EXPECT_LE(highestOffset - lowestOffset, lost + 0.25) << "the game's times moved in the recording";
    // What a list that stood still while the encoder went on listed meanwhile the black holds.
    if (c.black && !c.trouble.filter(QStringLiteral("stuck/")).isEmpty() && !restarts) {
        EXPECT_TRUE(log.all().contains("passed over — the recording already holds their"))
            << log.all().toStdString();
    }
    // Footage the stream never sent is not told as the recording's lag: a starved machine may trail
    // by a second or two after the pause (and as long as it was held up), never by the pause.
    if (c.paused > 0 || c.stoodStill > 0) {
        static const QRegularExpression behindLine(QStringLiteral("recording is (\\d+)s behind the game"));
        const QString lines = log.all();
        for (auto told = behindLine.globalMatch(lines); told.hasNext();)
            EXPECT_LT(told.next().captured(1).toDouble(), (c.paused + c.stoodStill) / 2 + c.heldUpSeconds)
                << lines.toStdString();
    }
}

} // namespace GameDay

TEST(HLSSegmentFollower, RecordsEverySecondOnceOrTellsItLost) {
    const GameDay::Case cases[] = {
        {"older answers whose first bytes come slowly", {"stale-every-other/2", "slow-ranges/1000/600"}, 12},
        // Without black (the source failed, no watchdog): what came while the list stood still is
        // recorded at its own times and caught up on.
        {"a list that stands still for 4 s, reconnected once", {"stuck/4"}, 24, 1},
        {"a list that stands still for 5 s, reconnected twice", {"stuck/5"}, 24, 2},
        // 12 s at half the rate bring 6 s of them; a busy machine that comes out of it at the edge of
        // its 3 s list may lose up to a list's length more while it catches up.
        {"a link at half the stream's rate", {"throttle/16000/12"}, 6, 0, 12.0 + 3.0, true},
        // The encoder stops for a while and goes on with its clock run on: what it sends then is
        // recorded when it comes, as far after the last picture as its clock says.
        {.name = "an encoder that pauses for 8 s", .trouble = {"pause/8"}, .listSize = 20, .paused = 8.0},
        // A follower that reads late saw the segment before the pause come late: the list left room
        // for the pause all the same.
        {.name = "an encoder that pauses for 8 s as the follower is held up for 3 s",
         .trouble = {"pause/8"},
         .listSize = 20,
         .paused = 8.0,
         .heldUpSeconds = 3.0},
    };
    for (const GameDay::Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDay::recordEverySecondOnce(c);
    }
}

// A list of 20 that stands still beyond the watchdog: what the stream sent meanwhile, listed still
// or gone from the list, the black stands for; the recording goes on at the live edge.
TEST(HLSSegmentFollower, ALongStallIsBlackAndTheRecordingGoesOnAtTheLiveEdge) {
    const GameDay::Case cases[] = {
        {"a list of 20 that stands still beyond the watchdog", {"stuck/14"}, 20, 1, 1.0, false, true},
        {"a list of 20 that stands still beyond the watchdog, twice",
         {"stuck/14"},
         20,
         1,
         1.0,
         false,
         true,
         2},
        {"a list of 20 that stands still nearly as long as it lists", {"stuck/9"}, 20, 1, 1.0, false, true},
        // The list moves on, its oldest segments gone, before the follower learns what the black holds.
        {"a list of 6 that stands still beyond its length, the recording's reach told late",
         {"stuck/8"},
         6,
         1,
         1.0,
         false,
         true,
         1,
         8.0},
    };
    for (const GameDay::Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDay::recordEverySecondOnce(c);
    }
}

// Where the stream itself did something while the capture reconnected, the pictures' own clock tells
// what is new and where it goes: an encoder that paused beyond the watchdog with its clock running
// (the black stands for the pause, and the recording goes on with what it sends when it comes), a
// reconnect whose first readings are answered with an older list (nothing of it is new: the list
// lists more than the black holds, which would be recorded again), a stream restarted meanwhile (its
// clock starts again: the recording goes on at its live edge).
TEST(HLSSegmentFollower, AfterAReconnectTheStreamsOwnClockTellsWhatIsNew) {
    const GameDay::Case cases[] = {
        {.name = "an encoder that pauses beyond the watchdog",
         .trouble = {"pause/30"},
         .listSize = 20,
         .reconnects = 1,
         .black = true},
        {.name = "an older list at the reconnect, a list of 10",
         .trouble = {"stuck/5"},
         .listSize = 10,
         .reconnects = 1,
         .black = true,
         .atReconnect = {"older/3/25"}},
        {.name = "an older list at the reconnect, a list of 20",
         .trouble = {"stuck/8"},
         .listSize = 20,
         .reconnects = 1,
         .black = true,
         .atReconnect = {"older/3/25"}},
        {.name = "an older list at the reconnect, a list of 30",
         .trouble = {"stuck/8"},
         .listSize = 30,
         .reconnects = 1,
         .black = true,
         .atReconnect = {"older/3/25"}},
        {.name = "a stream restarted while the list stands still, Range ignored",
         .trouble = {"stuck/14", "ignore-ranges"},
         .listSize = 20,
         .reconnects = 1,
         .black = true,
         .restartsAtReconnect = true},
        {.name = "a stream restarted during a spell of 503 answers, an event list",
         .trouble = {"failing/503/20"},
         .listSize = 20,
         .reconnects = 1,
         .black = true,
         .restartsAtReconnect = true,
         .event = true,
         .listFails = true},
    };
    for (const GameDay::Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDay::recordEverySecondOnce(c);
    }
}

// A CDN edge answers with an older list that reaches further back than the follower read, or than a
// follower that replaces another was handed: at a second seam soon after the first, for longer than
// the list is long, before the recording began. The segments' own footage tells it from a restart:
// nothing is recorded twice or out of order, the recording is back at the live edge once a current
// list comes, and what the older lists kept out is the server's, never the link's. Beside them, older
// answers by one and by three segments every other read.
TEST(HLSSegmentFollower, AnOlderListIsPassedOverHoweverFarBackItReaches) {
    const GameDay::Case cases[] = {
        {.name = "an older list at a second seam soon after the first, a list of 20",
         .trouble = {"stuck/8"},
         .listSize = 20,
         .reconnects = 1,
         .black = true,
         .stalls = 2,
         .atFirstStall = {"keep"},
         .atSecondReconnect = {"kept/13"}},
        {.name = "an older list at a second seam soon after the first, a list of 4",
         .trouble = {"stuck/8"},
         .listSize = 4,
         .reconnects = 1,
         .black = true,
         .stalls = 2,
         .atSecondReconnect = {"older/28/10"}},
        {.name = "an edge stale by more than a list's length for 26 s, a list of 4",
         .trouble = {"older-frozen/8/26"},
         .listSize = 4,
         .reconnects = 1,
         .black = true},
        {.name = "a follower a few seconds old given a list older than its first, a list of 8",
         .trouble = {"older/16/6"},
         .listSize = 8,
         // What expired in the spell (6 s less the list's 4) and the margin taken after it.
         .mostLost = 5.0,
         .followsAfterSeconds = 10,
         .lostToServer = true},
        {"older answers by one segment every other read", {"stale-every-other/0.5"}, 12},
        {"older answers by three segments every other read", {"stale-every-other/1.5"}, 12},
    };
    for (const GameDay::Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDay::recordEverySecondOnce(c);
    }
}

// An encoder whose input stalls and whose clock stops with it (its time stamps go on where they
// stopped): the list gains nothing for a while, then goes on. What it sends then follows the last
// picture by its clock but comes long after it: it is recorded when it came, after the black, and
// followed at its own pace from there.
TEST(HLSSegmentFollower, AStreamWhoseClockStoodStillIsRecordedWhenItComes) {
    for (const int seconds : {20, 30, 60}) {
        const std::string name = "an encoder whose clock stands still for " + std::to_string(seconds) + " s";
        SCOPED_TRACE(name);
        GameDay::recordEverySecondOnce({.name = name.c_str(),
                                        .trouble = {QStringLiteral("halt/%1").arg(seconds)},
                                        .listSize = 20,
                                        .reconnects = 1,
                                        .black = true,
                                        .stoodStill = double(seconds)});
    }
}

// An encoder restarted under the same segment names, its numbering below the old one's, on a server
// that answers a ranged request with 404 and a plain one with the whole segment: its footage tells
// the restart all the same, at once, on a sliding and on an event list, after a reconnect and
// without one. Beside them, the same restart where Range is answered, and where it is ignored.
TEST(HLSSegmentFollower, ARestartIsToldByItsFootageWhateverTheServerDoesWithRanges) {
    const GameDay::Case cases[] = {
        {.name = "restarted as it is followed after a reconnect, Range answered 404",
         .trouble = {"stuck/8", "refuse-ranges"},
         .listSize = 20,
         .reconnects = 1,
         .black = true,
         .restartsAfterwards = true},
        {.name = "restarted as it is followed after a reconnect, Range answered 404, an event list",
         .trouble = {"stuck/8", "refuse-ranges"},
         .listSize = 20,
         .reconnects = 1,
         .black = true,
         .restartsAfterwards = true,
         .event = true},
        {.name = "restarted as it is followed, Range answered 404",
         .trouble = {"refuse-ranges"},
         .listSize = 20,
         .restartsAtReconnect = true,
         .picturesBefore = 450},
        {.name = "restarted as it is followed, Range answered 404, an event list",
         .trouble = {"refuse-ranges"},
         .listSize = 20,
         .restartsAtReconnect = true,
         .event = true,
         .picturesBefore = 450},
        {.name = "restarted as it is followed",
         .trouble = {},
         .listSize = 20,
         .restartsAtReconnect = true,
         .picturesBefore = 450},
        {.name = "restarted as it is followed, Range ignored",
         .trouble = {"ignore-ranges"},
         .listSize = 20,
         .restartsAtReconnect = true,
         .picturesBefore = 450},
    };
    for (const GameDay::Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameDay::recordEverySecondOnce(c);
    }
}
