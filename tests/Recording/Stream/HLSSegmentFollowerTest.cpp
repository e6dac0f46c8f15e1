#include "Recording/Stream/HLSSegmentFollower.h"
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

// Writes a live list (no end) of `count` half-second segments numbered from `first`, each the one
// file seg0.ts asked for as seg0.ts?n=<number>, so that the server's log tells which were fetched.
void writeLiveList(const QString& path, std::int64_t first, int count) {
    QString text = QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:%1\n").arg(first);
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("#EXTINF:0.5,\nseg0.ts?n=%1\n").arg(first + i);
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

// A stop that cuts a segment off after its first pictures: what was read of it is no measure of its
// listed length, and neither the list nor the link is blamed for it.
TEST(HLSSegmentFollower, ASegmentCutOffByTheStopBlamesNothing) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 8.0, {"-hls_playlist_type", "vod", "-hls_time", "4"});
    Server server(folder.path());
    LogLines log;
    Following run(server.url("/index.m3u8"));
    const QString cache = run.follower->cacheFolder();
    run.follower->start();
    ASSERT_TRUE(waitUntil([&] { return run.samples.videoCount() > 0; }, 10000));
    run.follower->stop();
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(cache); }, 10000)) << "the pass has ended";
    ASSERT_LT(run.samples.videoCount(), 100u) << "the stop came within the first segment's 120 pictures";
    EXPECT_FALSE(log.all().contains("a fault of the stream itself")) << log.all().toStdString();
    EXPECT_FALSE(log.all().contains("is not in the recording")) << log.all().toStdString();
    EXPECT_EQ(run.follower->faultySegments(), 0);
}

// Live lists written by hand: the newest segment first, expired numbers counted, a restarted
// numbering followed from its newest segment, a huge jump taken as a new numbering.
TEST(HLSSegmentFollower, FollowsLiveNumbering) {
    TestSupport::TempDir folder;
    makeHls(folder.path(), 0.5,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    Server server(folder.path());
    auto list = [&](std::int64_t first, int count) {
        writeLiveList(folder.filePath("live.m3u8"), first, count);
    };
    auto fetched = [&](std::int64_t n) {
        return server.requests().contains(QStringLiteral("?n=%1 ").arg(n));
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
    EXPECT_FALSE(fetched(5) || fetched(6)) << "a restarted numbering is followed from its newest segment";

    list(5000000000LL, 2);
    ASSERT_TRUE(waitUntil([&] { return fetched(5000000001LL); }, 8000));
    EXPECT_EQ(run.follower->segmentsLost(), 3) << "a jump of billions is not lost footage";
    EXPECT_EQ(run.ends.load(), 0);
    run.follower->stop();
    run.follower->stop();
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

// Live lists answered in turn, as two servers out of step answer: an answer older than one already
// read (its newest segment taken, every number as it stood) is passed over, and a stream restarted
// (new addresses, a new break or a new clock at its low numbers) is followed from its newest
// segment. Each segment is taken once, in order, and none is missed.
TEST(HLSSegmentFollower, PassesOverOlderListsAndFollowsRestarts) {
    struct Answer {
        std::int64_t first;
        int count;
        const char* prefix = "";                 // the segments' addresses: seg0.ts?n=<prefix><number>
        std::optional<std::int64_t> breakBefore; // #EXT-X-DISCONTINUITY before that number
        std::optional<int> clockAt;              // #EXT-X-PROGRAM-DATE-TIME, number 0 at 12:00:<clockAt>
    };
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        QStringList taken;
        int pollMs = 50; // between the reading passes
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
        {"restarted encoder: new addresses at low numbers",
         {{100, 6}, {101, 6}, {0, 3, "r"}, {1, 3, "r"}},
         {"105", "106", "r2", "r3"}},
        {"restarted with the same addresses and a break",
         {{0, 6}, {1, 6}, {0, 2, "", 0}, {0, 3, "", 0}},
         {"5", "6", "1", "2"}},
        {"restarted with the same addresses and its clock starting again",
         {{0, 6, "", {}, 0}, {1, 6, "", {}, 0}, {0, 2, "", {}, 30}, {0, 3, "", {}, 30}},
         {"5", "6", "1", "2"}},
        {"a break in the live list, stale answers around it",
         {{100, 6}, {101, 6, "", 106}, {98, 6}, {102, 6, "", 106}, {99, 6, "", 106}, {103, 6, "", 106}},
         {"105", "106", "107", "108"}},
    };
    TestSupport::TempDir folder;
    makeHls(folder.path(), 0.5,
            {"-hls_playlist_type", "vod", "-hls_segment_filename", folder.path() + "/seg%d.ts"});
    Server server(folder.path());
    const auto listText = [](const Answer& a) {
        QString text =
            QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:%1\n").arg(a.first);
        for (std::int64_t n = a.first; n < a.first + a.count; ++n) {
            if (a.breakBefore == n)
                text += QStringLiteral("#EXT-X-DISCONTINUITY\n");
            if (a.clockAt)
                text += QStringLiteral("#EXT-X-PROGRAM-DATE-TIME:2024-05-04T12:%1:%2.%3Z\n")
                            .arg((*a.clockAt + n / 2) / 60, 2, 10, QChar('0'))
                            .arg((*a.clockAt + n / 2) % 60, 2, 10, QChar('0'))
                            .arg(n % 2 ? 500 : 0, 3, 10, QChar('0'));
            text += QStringLiteral("#EXTINF:0.5,\nseg0.ts?n=%1%2\n").arg(a.prefix).arg(n);
        }
        return text;
    };
    static const QRegularExpression segmentRequest(QStringLiteral("GET /seg0\\.ts\\?n=(\\S+) "));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("case%1.m3u8").arg(i);
        for (std::size_t a = 0; a < c.answers.size(); ++a)
            writeText(folder.filePath(QStringLiteral("%1.%2").arg(name).arg(a + 1)), listText(c.answers[a]));
        Platform::Media::StreamDownload::Request inTurn;
        inTurn.url = server.url("/_/in-turn/" + name);
        inTurn.rules = localRules();
        ASSERT_TRUE(Platform::Media::StreamDownload().fetch(inTurn).ok());
        const qsizetype logStart = server.requests().size();
        const auto requested = [&] { return server.requests().mid(logStart); };

        LogLines log;
        Following run(server.url("/" + name), c.pollMs);
        run.follower->setPaced(false);
        run.follower->start();
        // Each answer is read once, and whatever it brought taken before the next read: once the
        // last answer has been read again, every segment the answers listed has been asked for.
        ASSERT_TRUE(
            waitUntil([&] { return requested().count("GET /" + name) > int(c.answers.size()); }, 20000))
            << requested().toStdString();
        QStringList taken;
        for (auto match = segmentRequest.globalMatch(requested()); match.hasNext();)
            taken << match.next().captured(1);
        EXPECT_EQ(taken.join(u' ').toStdString(), c.taken.join(u' ').toStdString())
            << log.all().toStdString();
        EXPECT_EQ(run.follower->segmentsLost(), 0);
        run.follower->stop();
        std::lock_guard lock(run.samples.mutex);
        EXPECT_NEAR(double(run.samples.video.size()), 15.0 * double(c.taken.size()), 2.0);
        EXPECT_TRUE(pictureSpacing(run.samples.video).second);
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
