#include "LiveLadder.h"
#include "Platform/Media/SampleBuffer.h"
#include "Recording/Stream/StreamCaptureSession.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "support/ChildProcess.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <mutex>
#include <set>

using namespace StreamTest;

namespace RungChangeTest {

bool startServingMain(StreamCaptureSession& session, const QUrl& url, double timeout) {
    auto started = std::async(std::launch::async, [&] { return session.start(url, timeout); });
    while (started.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QCoreApplication::processEvents();
    return started.get();
}

} // namespace RungChangeTest

using namespace RungChangeTest;

// An outage on the best rung: footage goes missing, the capture drops one rung (the file keeps
// its frame, the badge says which rung is recorded), the lower rung goes on recording with sound;
// once the link has been calm and measured fast enough twice, it climbs back and the note goes.
// The supervision runs on a clock twenty times faster than the wall clock, so its 30 s on a rung
// and its minute between probes pass in seconds; the footage lost is real.
TEST(StreamRungChange, DropsOnAnOutageThenClimbsBackWhenTheLinkIsCalm) {
    TestSupport::TempDir folder;
    LiveLadder ladder(folder.path());
    ASSERT_TRUE(ladder.started());
    Server server(folder.path());
    LogLines log;

    StreamCaptureSession session;
    const double origin = Platform::Media::HostClock::nowSeconds();
    session.setSupervisionClock(
        [origin] { return origin + 20 * (Platform::Media::HostClock::nowSeconds() - origin); });
    session.setSupervisionIntervalMs(250);
    std::atomic<int> pictures{0};
    std::atomic<int> sounds{0};
    std::mutex sizesLock;
    std::set<std::pair<int, int>> sizes;
    std::vector<std::pair<std::int64_t, int>> times; // each picture's own time, and its width
    session.onVideoSample = [&](const Platform::Media::SampleBuffer& sample) {
        ++pictures;
        if (const AVFrame* frame = sample.imageBuffer().get()) {
            std::lock_guard lock(sizesLock);
            sizes.insert({frame->width, frame->height});
            times.emplace_back(frame->best_effort_timestamp, frame->width);
        }
    };
    session.onAudioSample = [&](const Platform::Media::SampleBuffer&) { ++sounds; };
    ASSERT_TRUE(startServingMain(session, server.url("/master.m3u8"), 15.0)) << log.all().toStdString();
    ASSERT_TRUE(session.recordsAudio());
    ASSERT_EQ(session.ladder().size(), 2u);
    ASSERT_EQ(session.ladderIndex(), 1) << "a local link carries the best rung";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures > 30; }, 10000));

    Platform::Media::StreamDownload::Request outage;
    outage.url = server.url("/_/outage/6");
    outage.rules.allowsLocalAddresses = true;
    ASSERT_TRUE(Platform::Media::StreamDownload().fetch(outage).ok());

    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.ladderIndex() == 0; }, 15000))
        << log.all().toStdString();
    EXPECT_TRUE(log.all().contains(QRegularExpression(
        "\\d+s of footage lost — dropping from 160×120 to 80×60. The file keeps its 160x120 frame")))
        << log.all().toStdString();
    EXPECT_EQ(session.outputWidth(), 160);

    // The lower rung records, with sound, once the link is back.
    const int picturesAtDrop = pictures;
    const int soundsAtDrop = sounds;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return pictures > picturesAtDrop + 30 && sounds > soundsAtDrop; }, 15000))
        << log.all().toStdString();
    {
        std::lock_guard lock(sizesLock);
        EXPECT_TRUE(sizes.count({80, 60})) << "the lower rung's own pictures reach the recording";
    }
    EXPECT_GT(session.lostMediaSeconds(), 4.0);
    // The note of the lower rung is trouble: the warning goes up, and the side is checked.
    EXPECT_TRUE(log.all().contains("indicator: warning up (")) << log.all().toStdString();
    EXPECT_TRUE(log.all().contains("which side of the link is slow cannot be decided: no control download is "
                                   "set (the ZentuLinkProbeControlURL setting)"))
        << "without a control address the side stays undecided, and the log says why";

    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.ladderIndex() == 1; }, 25000))
        << log.all().toStdString();
    const QString all = log.all();
    EXPECT_TRUE(all.contains("— clears 160×120, waiting for a second reading before climbing"));
    EXPECT_TRUE(
        all.contains(QRegularExpression("link measured \\d+ KB/s twice with nothing lost — climbing from "
                                        "80×60 to 160×120 — back to the best rung the stream offers")))
        << all.toStdString();
    EXPECT_EQ(all.count("dropping from"), 1) << "one drop for one outage";
    const int picturesAtClimb = pictures;
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures > picturesAtClimb + 30; }, 15000));
    session.stop();
    EXPECT_NE(session.linkStatus().kind(), LinkStatus::Kind::Note) << "back on the best rung: no rung note";
    // Each rung goes on after the last picture of the one before: none of the game twice.
    std::lock_guard lock(sizesLock);
    for (std::size_t i = 1; i < times.size(); ++i)
        ASSERT_GT(times[i].first, times[i - 1].first)
            << "picture " << i << " (" << times[i].second << " wide) of " << times.size()
            << " comes again after picture " << i - 1 << " (" << times[i - 1].second << " wide)\n"
            << log.all().toStdString();
}

// A ladder whose best rung is more than four times the low one per side (96x54 under 640x360), on a
// link too slow for the best rung when the capture starts: it starts on the low rung, the file is
// sized for the best rung from the start, and once the link is fast it climbs there and the best
// rung's pictures reach the recording whole.
TEST(StreamRungChange, StartsOnTheLowRungIntoAFileSizedForTheBest) {
    TestSupport::TempDir folder;
    LiveLadder ladder(folder.path(), {96, 54, 20000}, {640, 360, 400000});
    ASSERT_TRUE(ladder.started());
    Server server(folder.path());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFileInfo::exists(folder.filePath("r1.m3u8")); }, 10000));
    // The best rung's segments come at 20 KB/s for a while: its needed 125 KB/s is not met at the start.
    Platform::Media::StreamDownload::Request slow;
    slow.url = server.url("/_/throttle/20000/12/r1_");
    slow.rules.allowsLocalAddresses = true;
    ASSERT_TRUE(Platform::Media::StreamDownload().fetch(slow).ok());
    LogLines log;

    StreamCaptureSession session;
    const double origin = Platform::Media::HostClock::nowSeconds();
    session.setSupervisionClock(
        [origin] { return origin + 20 * (Platform::Media::HostClock::nowSeconds() - origin); });
    session.setSupervisionIntervalMs(250);
    std::mutex sizesLock;
    std::set<std::pair<int, int>> sizes;
    // Each picture's own time (the rungs are one encoder's: they share it) and its width.
    std::vector<std::pair<std::int64_t, int>> pictures;
    session.onVideoSample = [&](const Platform::Media::SampleBuffer& sample) {
        if (const AVFrame* frame = sample.imageBuffer().get()) {
            std::lock_guard lock(sizesLock);
            sizes.insert({frame->width, frame->height});
            pictures.emplace_back(frame->best_effort_timestamp, frame->width);
        }
    };
    ASSERT_TRUE(startServingMain(session, server.url("/master.m3u8"), 15.0)) << log.all().toStdString();
    ASSERT_TRUE(session.recordsAudio());
    EXPECT_EQ(session.ladderIndex(), 0) << log.all().toStdString();
    EXPECT_EQ(session.outputWidth(), 640);
    EXPECT_EQ(session.outputHeight(), 360);
    EXPECT_TRUE(log.all().contains("recording into a 640x360 file — the rung picked for this offers — while "
                                   "the link carries 96x54"))
        << log.all().toStdString();
    EXPECT_TRUE(log.all().contains("connected: 640x360 (segments, with sound)"));

    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.ladderIndex() == 1; }, 40000))
        << log.all().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            std::lock_guard lock(sizesLock);
            return sizes.count({640, 360}) > 0;
        },
        15000))
        << "the best rung's own pictures reach the recording";
    EXPECT_EQ(session.outputWidth(), 640) << "the file keeps its frame";
    session.stop();
    std::lock_guard lock(sizesLock);
    EXPECT_TRUE(sizes.count({96, 54})) << "the low rung was recorded first";
    // The best rung goes on after the last picture of the low one: none of the game twice.
    for (std::size_t i = 1; i < pictures.size(); ++i)
        ASSERT_GT(pictures[i].first, pictures[i - 1].first)
            << "picture " << i << " (" << pictures[i].second << " wide) of " << pictures.size()
            << " comes again after picture " << i - 1 << " (" << pictures[i - 1].second << " wide)\n"
            << log.all().toStdString();
}

namespace RungChangeTest {

// The pictures a session hands on: each one's time on the host clock, its own time (the rungs are
// one encoder's: they share its clock) and its width (which rung it is).
struct RungPictures {
    struct Picture {
        double at = 0;
        std::int64_t own = 0; // 90 kHz
        int width = 0;
    };
    std::mutex mutex;
    std::vector<Picture> all;
    void watch(StreamCaptureSession& session) {
        session.onVideoSample = [this](const Platform::Media::SampleBuffer& sample) {
            const AVFrame* frame = sample.imageBuffer().get();
            std::lock_guard lock(mutex);
            all.push_back({sample.presentationTime().seconds(), frame->best_effort_timestamp, frame->width});
        };
        session.onAudioSample = [](const Platform::Media::SampleBuffer&) {};
    }
    std::size_t countOf(int width) {
        std::lock_guard lock(mutex);
        return std::size_t(
            std::count_if(all.begin(), all.end(), [&](const Picture& p) { return p.width == width; }));
    }
};

bool runScript(const Server& server, const QString& path) {
    Platform::Media::StreamDownload::Request request;
    request.url = server.url(path);
    request.rules.allowsLocalAddresses = true;
    return Platform::Media::StreamDownload().fetch(request).ok();
}

void superviseFast(StreamCaptureSession& session) {
    const double origin = Platform::Media::HostClock::nowSeconds();
    session.setSupervisionClock(
        [origin] { return origin + 20 * (Platform::Media::HostClock::nowSeconds() - origin); });
    session.setSupervisionIntervalMs(250);
}

} // namespace RungChangeTest

// The best rung's link brings each segment in one and a half times its length: the recording falls
// behind, and the capture drops to the lower rung, whose list still holds the footage the best rung
// did not bring: the lower rung goes on right after the last picture recorded, none of the game left
// out; once the link is fast again it climbs back, and again goes on right after the last picture.
TEST(StreamRungChange, ADropTakesWhatTheLowerRungStillListsAndAClimbLosesNothing) {
    TestSupport::TempDir folder;
    LiveLadder ladder(folder.path(), {80, 60, 20000}, {160, 120, 40000}, 12, 120);
    ASSERT_TRUE(ladder.started());
    Server server(folder.path());
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return QFileInfo::exists(folder.filePath("r1_002.ts")); }, 10000));
    LogLines log;
    StreamCaptureSession session;
    superviseFast(session);
    RungPictures pictures;
    pictures.watch(session);
    ASSERT_TRUE(startServingMain(session, server.url("/master.m3u8"), 15.0)) << log.all().toStdString();
    ASSERT_EQ(session.ladderIndex(), 1) << log.all().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures.countOf(160) > 30; }, 10000));

    const qint64 segmentBytes = QFileInfo(folder.filePath("r1_002.ts")).size();
    ASSERT_GT(segmentBytes, 0);
    ASSERT_TRUE(runScript(server, QStringLiteral("/_/throttle/%1/20/r1_").arg(segmentBytes * 4 / 3)));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.ladderIndex() == 0; }, 30000))
        << log.all().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures.countOf(80) > 30; }, 15000))
        << log.all().toStdString();
    // The link is fast again once the throttle ends: the capture climbs back.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.ladderIndex() == 1; }, 60000))
        << log.all().toStdString();
    const std::size_t atClimb = pictures.countOf(160);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures.countOf(160) > atClimb + 30; }, 15000));
    session.stop();

    std::lock_guard lock(pictures.mutex);
    int changes = 0;
    for (std::size_t i = 1; i < pictures.all.size(); ++i) {
        const auto& before = pictures.all[i - 1];
        const auto& now = pictures.all[i];
        ASSERT_GT(now.own, before.own) << "picture " << i << " (" << now.width << " wide) of the game again\n"
                                       << log.all().toStdString();
        if (now.width == before.width)
            continue;
        ++changes;
        // Right after the last picture of the rung before: a frame later, as within a rung.
        EXPECT_LE(double(now.own - before.own) / 90000.0, 1.0 / 30 + 0.05)
            << "from " << before.width << " to " << now.width << " wide, "
            << double(now.own - before.own) / 90000.0 << " s of the game left out\n"
            << log.all().toStdString();
    }
    EXPECT_EQ(changes, 2) << "one drop, one climb";
}

// What a reconnect handed on serves the follower it was given to, the first: a thousand and more
// segments later (the best rung's numbering raised by that much), a climb back to that rung after a
// drop goes on after the lower rung's last picture, the game at its own times, and records on.
TEST(StreamRungChange, AReconnectsHandOverServesItsOwnFollowerOnly) {
    TestSupport::TempDir folder;
    LiveLadder ladder(folder.path(), {80, 60, 20000}, {160, 120, 40000}, 4, 100);
    ASSERT_TRUE(ladder.started());
    Server server(folder.path());
    LogLines log;
    std::shared_ptr<const LiveCaptureSource::Held> held;
    {
        StreamCaptureSession first;
        RungPictures pictures;
        pictures.watch(first);
        ASSERT_TRUE(startServingMain(first, server.url("/master.m3u8"), 15.0)) << log.all().toStdString();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures.countOf(160) > 30; }, 10000));
        first.stop();
        held = first.held();
        ASSERT_NE(held, nullptr);
    }
    StreamCaptureSession session;
    superviseFast(session);
    RungPictures pictures;
    pictures.watch(session);
    session.continueAfter(held);
    ASSERT_TRUE(startServingMain(session, server.url("/master.m3u8"), 15.0)) << log.all().toStdString();
    ASSERT_EQ(session.ladderIndex(), 1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures.countOf(160) > 30; }, 15000))
        << log.all().toStdString();
    ASSERT_TRUE(runScript(server, QStringLiteral("/_/renumber/1035/r1.m3u8")));
    const std::size_t renumbered = pictures.countOf(160);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures.countOf(160) > renumbered + 30; }, 15000))
        << log.all().toStdString();

    ASSERT_TRUE(runScript(server, QStringLiteral("/_/outage/6")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.ladderIndex() == 0; }, 20000))
        << log.all().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return session.ladderIndex() == 1; }, 40000))
        << log.all().toStdString();
    const std::size_t atClimb = pictures.countOf(160);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures.countOf(160) > atClimb + 60; }, 15000))
        << "the best rung is recorded again\n"
        << log.all().toStdString();
    const double lost = session.failedSeconds();
    session.stop();
    EXPECT_FALSE(log.all().contains("passed over")) << log.all().toStdString();

    // Once each, in order, and the game at its own times but for what the outage cost.
    std::lock_guard lock(pictures.mutex);
    double lowestOffset = 1e300, highestOffset = -1e300;
    for (std::size_t i = 0; i < pictures.all.size(); ++i) {
        if (i > 0) {
            ASSERT_GT(pictures.all[i].own, pictures.all[i - 1].own)
                << "picture " << i << " of the game again";
        }
        const double offset = pictures.all[i].at - double(pictures.all[i].own) / 90000.0;
        lowestOffset = std::min(lowestOffset, offset);
        highestOffset = std::max(highestOffset, offset);
    }
    EXPECT_LT(highestOffset - lowestOffset, lost + 1.0) << "the game's times moved in the recording\n"
                                                        << log.all().toStdString();
}
