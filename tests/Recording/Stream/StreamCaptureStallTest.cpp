// A live capture of a stream whose list stands still longer than the capture's watchdog waits: the
// watchdog records black and reconnects, and once the list moves the capture is back at the live
// edge, the recording and the preview both, with the game at its own times in the movie, so that a
// tag pressed on the preview lands on the footage it was pressed on; the saved capture tells the
// stretch it lacks once, as the black it is. The capture's own stream source (ffmpeg's live stream,
// served on 127.0.0.1 by the stream test server), watched on its way to the movie.
#include "LiveEdge.h"
#include "LiveHlsEncoder.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/StreamDownloader.h"
#include "Platform/Media/VideoFrame.h"
#include "Recording/LiveCapture.h"
#include "Recording/LiveCaptureNetworkSources.h"
#include "Recording/RecordingWriter.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "WatchedCapture.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

using namespace StreamTest;
using Platform::Media::HostClock::nowSeconds;

namespace StallTest {

// How far the preview of the newest connection has moved its pictures' times from the stream's own,
// as its reader logs each jump of the stream's time it took out ("went back 30.5 s (track 0)"): the
// preview plays on where an encoder's time went back, so its pictures no longer carry the encoder's.
double previewTimeShiftSeconds(const QString& log, int videoTrack = 0) {
    const qsizetype connected = log.lastIndexOf(QStringLiteral("connected: "));
    static const QRegularExpression jump(
        QStringLiteral("the stream's time (went back|leapt) ([0-9.]+) s \\(track (\\d+)\\) — played on"));
    double shift = 0;
    for (auto found = jump.globalMatch(log.mid(std::max<qsizetype>(connected, 0))); found.hasNext();) {
        const QRegularExpressionMatch match = found.next();
        if (match.captured(3).toInt() == videoTrack)
            shift += match.captured(1) == QStringLiteral("went back") ? match.captured(2).toDouble()
                                                                      : -match.captured(2).toDouble();
    }
    return shift;
}

// One capture through trouble the watchdog reconnects after: the stream, its trouble, and what the
// movie and the saved capture hold at the end.
struct Row {
    const char* name;
    int listSize; // half-second segments
    // The server's scripts at each stall. "stuck" holds the list still for troubleSeconds from the
    // recording's last picture of it: that is what the watchdog waits out, and a follower a segment
    // or two behind when the server froze the list still takes them.
    QStringList trouble;
    int troubleSeconds = 20; // how long the stream stands still (or fails)
    int stalls = 1;          // the trouble comes this many times, each once the game flows again
    bool restarts = false;   // the encoder starts again (black pictures, numbered anew) meanwhile
    bool event = false;      // an event list in place of a sliding one
    bool withSound = true;   // without: the capture pulls the preview's pictures (frame pull)
    // Go to Live is pressed while the stream stands still: it tells how long it has sent nothing new.
    bool pressesGoToLive = false;
    // The trouble outlasts the watchdog, which reconnects; shorter, the source records on.
    bool reconnects = true;
};

void reconnectAndCheck(const Row& row) {
    TestSupport::TempDir folder;
    // Longer than every wait of the row on a starved machine together.
    auto encoder =
        std::make_unique<LiveHlsEncoder>(folder.path(), 300, row.listSize, row.event,
                                         QStringLiteral("testsrc=size=160x120:rate=30"), row.withSound);
    ASSERT_TRUE(encoder->started());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder->hasPlaylist(); }, 15000));
    Server server(folder.path());
    const QUrl playlist = server.url("/index.m3u8");
    LogLines log;
    WatchedCapture watched;
    LiveCapture& capture = *watched.capture;
    const std::shared_ptr<Pictures>& pictures = watched.pictures;
    ASSERT_TRUE(watched.start(playlist))
        << watched.errors.join(u'|').toStdString() << log.all().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures->count() > 90; }, 30000))
        << log.all().toStdString();

    for (int stall = 0; stall < row.stalls; ++stall) {
        const qsizetype reconnectsBefore = log.all().count("stream reconnected");
        const auto stoodStill = std::chrono::steady_clock::now();
        const bool holdsStill = row.trouble.contains(QStringLiteral("stuck"));
        for (const QString& script : row.trouble) {
            // Held until let go below; the server's own limit only ends a row that failed meanwhile.
            const QString sent = script == QStringLiteral("stuck") ? QStringLiteral("stuck/300") : script;
            ASSERT_TRUE(runScript(server, "/_/" + sent)) << sent.toStdString();
        }
        auto movesAt = stoodStill + std::chrono::seconds(row.troubleSeconds);
        // A still list moves on once the recording has had nothing new for the row's seconds, from
        // its last picture before the watchdog's reconnect.
        bool letGo = !holdsStill;
        const auto moveOnWhenDue = [&] {
            if (letGo)
                return;
            if (log.all().count("stream reconnected") == reconnectsBefore) {
                std::lock_guard lock(pictures->mutex);
                const double stillFor = nowSeconds() - pictures->all.back().handedAt;
                movesAt = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(row.troubleSeconds - stillFor));
            }
            if (std::chrono::steady_clock::now() < movesAt)
                return;
            letGo = true;
            EXPECT_TRUE(runScript(server, QStringLiteral("/_/stuck/0"))) << "the still list let go";
        };
        moveOnWhenDue();
        // The encoder starts again meanwhile, numbering its segments anew.
        if (row.restarts) {
            encoder.reset();
            encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 300, row.listSize, row.event,
                                                       QStringLiteral("color=c=black:size=160x120:rate=30"),
                                                       row.withSound);
            ASSERT_TRUE(encoder->started());
        }
        if (row.reconnects) {
            ASSERT_TRUE(TestSupport::waitUntil(
                [&] {
                    moveOnWhenDue();
                    return log.all().count("stream reconnected") > reconnectsBefore;
                },
                60000))
                << "the watchdog reconnects\n"
                << log.all().toStdString();
        }
        if (row.pressesGoToLive && std::chrono::steady_clock::now() < movesAt - std::chrono::seconds(4)) {
            // Pressed until the reconnected preview has shown the list standing still: the answer tells
            // how long the stream has sent nothing new, since before the reconnect.
            // What the answer said and when (the answer may come after this row: shared, not borrowed).
            struct Answer {
                std::optional<QString> why;
                double stillFor = 0;
            };
            const auto answer = std::make_shared<Answer>();
            ASSERT_TRUE(TestSupport::waitUntil(
                [&] {
                    if (!answer->why && capture.capture())
                        capture.capture()->snapPictureToLiveEdge([answer, stoodStill](double, bool landed,
                                                                                      const QString& text) {
                            if (landed || text.isEmpty() || answer->why)
                                return;
                            answer->why = text;
                            answer->stillFor =
                                std::chrono::duration<double>(std::chrono::steady_clock::now() - stoodStill)
                                    .count();
                        });
                    TestSupport::spin(1000);
                    moveOnWhenDue();
                    return answer->why.has_value() || std::chrono::steady_clock::now() > movesAt;
                },
                60000));
            ASSERT_TRUE(answer->why.has_value()) << "Go to Live is answered as the stream stands still\n"
                                                 << log.all().toStdString();
            static const QRegularExpression seconds(QStringLiteral("sent nothing new for (\\d+) s"));
            const auto told = seconds.match(*answer->why);
            ASSERT_TRUE(told.hasMatch()) << answer->why->toStdString();
            EXPECT_GE(told.captured(1).toDouble(), answer->stillFor - 4.0) << answer->why->toStdString();
        }
        // The list moves on, and the game flows for a while.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                moveOnWhenDue();
                return std::chrono::steady_clock::now() > movesAt + std::chrono::seconds(12);
            },
            60000));
    }
    // The recording is at the live edge the server lists, but for a reading and a download.
    std::optional<double> listedEnd;
    Pictures::Picture newest;
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            listedEnd = newestListedEnd(playlist);
            std::lock_guard lock(pictures->mutex);
            newest = pictures->all.back();
            return listedEnd && *listedEnd - double(newest.own) / 90000.0 < 3.5;
        },
        30000))
        << "the recording trails the live edge: it ends at " << double(newest.own) / 90000.0
        << " s, the list at " << listedEnd.value_or(-1) << " s\n"
        << log.all().toStdString();
    // A tag pressed now lands at the movie's live edge: the newest picture it was handed holds the
    // footage the preview shows, but for their small distances from the live edge. (The source is
    // asked for each time: a capture whose watchdog still reconnects makes another.)
    const auto drift = [&] { return capture.capture() ? capture.capture()->pictureDriftSeconds() : 1e9; };
    ASSERT_TRUE(TestSupport::waitUntil([&] { return drift() < 3.0; }, 20000))
        << "the preview is " << drift() << " s behind\n"
        << log.all().toStdString();
    ASSERT_NE(capture.capture(), nullptr);
    Platform::Media::Player* preview = capture.capture()->displayLayer().player;
    ASSERT_NE(preview, nullptr);
    const auto shown = preview->currentFrame();
    ASSERT_TRUE(shown && shown->decoded);
    const double seenOnThePreview =
        double(shown->decoded->best_effort_timestamp) / 90000.0 - previewTimeShiftSeconds(log.all());
    {
        std::lock_guard lock(pictures->mutex);
        newest = pictures->all.back();
    }
    EXPECT_NEAR(double(newest.own) / 90000.0, seenOnThePreview, 4.0)
        << "a tag pressed on the preview lands that far from the footage it was pressed on\n"
        << log.all().toStdString();

    ASSERT_TRUE(watched.stop());
    if (!row.reconnects) {
        EXPECT_FALSE(log.all().contains("stream reconnect")) << log.all().toStdString();
        // The stream paused: the recording lacks nothing it could have had, and is not told short.
        EXPECT_FALSE(log.all().contains("of game short")) << log.all().toStdString();
    }

    // Once each, in order, at its own time: the distance from a picture's time to the encoder's
    // stays as it was (for each encoder). (The movie takes no picture of a time it holds already.)
    std::lock_guard lock(pictures->mutex);
    double latest = -1e300;
    std::int64_t lastOwn = -1;
    double lowestOffset = 1e300, highestOffset = -1e300;
    bool restarted = false;
    for (const Pictures::Picture& picture : pictures->all) {
        if (picture.at <= latest)
            continue;
        latest = picture.at;
        if (row.restarts && picture.dark != restarted) {
            ASSERT_FALSE(restarted) << "the first encoder's pictures again after the restart";
            restarted = true;
            lastOwn = -1;
            lowestOffset = 1e300;
            highestOffset = -1e300;
        }
        ASSERT_GT(picture.own, lastOwn) << "a picture recorded again\n" << log.all().toStdString();
        lastOwn = picture.own;
        const double offset = picture.at - double(picture.own) / 90000.0;
        lowestOffset = std::min(lowestOffset, offset);
        highestOffset = std::max(highestOffset, offset);
    }
    EXPECT_EQ(restarted, row.restarts);
    EXPECT_LT(highestOffset - lowestOffset, 1.0) << "the game's times moved in the recording\n"
                                                 << log.all().toStdString();
    // What the movie lacks is told once, as the black it is.
    QString gaps;
    for (std::size_t i = 1; i < pictures->all.size(); ++i)
        if (pictures->all[i].at - pictures->all[i - 1].at > 0.5)
            gaps += QStringLiteral("gap %1 s at picture %2 (own %3 s)\n")
                        .arg(pictures->all[i].at - pictures->all[i - 1].at)
                        .arg(i)
                        .arg(double(pictures->all[i].own) / 90000.0);
    const QStringList told = watched.toldLacking();
    ASSERT_EQ(told.size(), 1) << watched.notices.join(u'|').toStdString();
    EXPECT_TRUE(told.front().contains(row.stalls == 1 ? QStringLiteral("The stream sent no picture once")
                                                      : QStringLiteral("The stream sent no picture 2 times")))
        << told.front().toStdString() << "\n"
        << gaps.toStdString() << writerOutages().toStdString() << log.all().toStdString();
    EXPECT_FALSE(told.front().contains(QStringLiteral("could not carry"))) << told.front().toStdString();
}

TEST(StreamCaptureStall, AfterTheWatchdogsReconnectTheCaptureIsBackAtTheLiveEdge) {
    const Row rows[] = {
        {"a list of 20 that stands still beyond the watchdog", 20, {"stuck"}},
        {"a list of 20 that stands still beyond the watchdog, twice", 20, {"stuck"}, 20, 2},
        {"a list of 44 that stands still nearly as long as it lists", 44, {"stuck"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reconnectAndCheck(row);
    }
}

// The stream itself does something while the capture reconnects: its encoder pauses with its clock
// running, a CDN edge answers the reconnect with an older list, it restarts, its server fails for a
// spell. The pictures' own clock tells what is new and where it goes.
TEST(StreamCaptureStall, AfterAReconnectTheStreamsOwnClockTellsWhatIsNew) {
    const Row rows[] = {
        {.name = "an encoder that pauses for 8 s, within the watchdog's wait",
         .listSize = 20,
         .trouble = {"pause/8"},
         .troubleSeconds = 8,
         .reconnects = false},
        {.name = "an encoder that pauses beyond the watchdog",
         .listSize = 20,
         .trouble = {"pause/30"},
         .troubleSeconds = 30,
         .pressesGoToLive = true},
        {.name = "an older list answered to the reconnect",
         .listSize = 20,
         .trouble = {"stuck", "older/3/40"}},
        {.name = "a stream restarted while its list stands still, Range ignored",
         .listSize = 20,
         .trouble = {"stuck", "ignore-ranges"},
         .restarts = true},
        {.name = "a stream restarted during a spell of 503 answers, an event list",
         .listSize = 20,
         .trouble = {"failing/503/26"},
         .troubleSeconds = 26,
         .restarts = true,
         .event = true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reconnectAndCheck(row);
    }
}

// A stream without sound, whose pictures the capture takes from its preview: its list stands still
// beyond the watchdog, the reconnect's preview plays the list as it stood, and none of those pictures
// is recorded again; Go to Live pressed meanwhile says how long the stream has sent nothing new.
TEST(StreamCaptureStall, ASilentStreamsStillListIsRecordedOnce) {
    // An event list: the segments of the list as it stood stay on the server, as a CDN keeps those it
    // lists, so that the reconnect's preview plays them.
    reconnectAndCheck({.name = "a silent stream whose list stands still for 40 s",
                       .listSize = 12,
                       .trouble = {"stuck"},
                       .troubleSeconds = 40,
                       .event = true,
                       .withSound = false,
                       .pressesGoToLive = true});
}

// An encoder restarted under the same segment names (its list looks like an older one of the first
// encoder's, its segments hold other footage), on a server that answers every ranged request with the
// whole file: the capture tells the two apart by the first bytes of a segment all the same, follows
// the restarted stream at once, and records its footage from its start, with no outage and no
// reconnect; a sliding list and an event list. (The time the encoder was away is not in the movie:
// the restarted stream's pictures follow the first one's, as segments after a lost one do.)
TEST(StreamCaptureStall, AStreamRestartedUnderTheSameNamesIsFollowedOnAServerThatIgnoresRange) {
    struct Row {
        const char* name;
        bool event;
    };
    for (const Row& row : {Row{"a sliding list", false}, Row{"an event list", true}}) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir folder;
        auto encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 300, 20, row.event);
        ASSERT_TRUE(encoder->started());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder->hasPlaylist(); }, 15000));
        Server server(folder.path());
        ASSERT_TRUE(runScript(server, QStringLiteral("/_/ignore-ranges")));
        LogLines log;
        WatchedCapture watched;
        ASSERT_TRUE(watched.start(server.url("/index.m3u8")))
            << watched.errors.join(u'|').toStdString() << log.all().toStdString();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return watched.pictures->count() > 90; }, 30000))
            << log.all().toStdString();

        // The encoder starts again with other pictures, numbering its segments from 0 as before.
        encoder.reset();
        const std::size_t beforeRestart = watched.pictures->count();
        encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 300, 20, row.event,
                                                   QStringLiteral("testsrc2=size=160x120:rate=30"));
        ASSERT_TRUE(encoder->started());
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return watched.pictures->count() > beforeRestart + 300; }, 40000))
            << "the restarted stream is recorded\n"
            << log.all().toStdString();
        ASSERT_TRUE(watched.stop());
        EXPECT_TRUE(log.all().contains("restarted")) << log.all().toStdString();
        EXPECT_FALSE(log.all().contains("stream reconnect")) << log.all().toStdString();

        // The restarted encoder's clock starts again: once, where the first one's pictures end, with
        // hardly a gap in the movie; in order on either side.
        std::lock_guard lock(watched.pictures->mutex);
        const auto& all = watched.pictures->all;
        int clocksStarted = 0;
        for (std::size_t i = 1; i < all.size(); ++i) {
            if (all[i].own > all[i - 1].own)
                continue;
            ++clocksStarted;
            EXPECT_LT(all[i].at - all[i - 1].at, 3.0) << "the restart left the movie without pictures";
        }
        EXPECT_EQ(clocksStarted, 1);
        for (const QString& told : watched.toldLacking())
            EXPECT_FALSE(told.contains(QStringLiteral("sent no picture"))) << told.toStdString();
    }
}

} // namespace StallTest

namespace StallTest {

// A server that, for a spell, reads every request and never answers it, its connections held open,
// then answers again (a stalled edge, an overloaded origin): every request the capture gives up
// closes its connection, so none holds a place a later one needs; the capture records again soon
// after the server answers, the game at its own times from then on, and what the movie lacks is told
// once, never as the link's. Spells of a few list readings, of more than Qt's six connections to a
// host, and of more than the watchdog waits, whose reconnect is left unanswered too.
TEST(StreamCaptureStall, AServerThatLeavesRequestsUnansweredForASpellIsHeardOnceItAnswers) {
    struct Row {
        const char* name;
        int spellSeconds;
        bool event = false;
    };
    const Row rows[] = {
        {"5 s, a sliding list", 5},
        {"10 s, a sliding list", 10},
        {"10 s, an event list", 10, true},
        {"30 s, a sliding list: the watchdog's reconnect is left unanswered too", 30},
        {"30 s, an event list: the watchdog's reconnect is left unanswered too", 30, true},
    };
    // The longest a request of the capture waits for a server that does not answer (the reconnect's
    // open), a reading and the next open, with room for a starved machine.
    static constexpr double kHeardWithinSeconds = 30.0;
    // Each row on its own: one that fails leaves the others to run.
    const auto run = [](const Row& row) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir folder;
        // Three seconds of half-second segments: a sliding list loses what a spell keeps from it.
        LiveHlsEncoder encoder(folder.path(), 300, 6, row.event);
        ASSERT_TRUE(encoder.started());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder.hasPlaylist(); }, 15000));
        Server server(folder.path());
        LogLines log;
        WatchedCapture watched;
        const std::shared_ptr<Pictures>& pictures = watched.pictures;
        ASSERT_TRUE(watched.start(server.url("/index.m3u8")))
            << watched.errors.join(u'|').toStdString() << log.all().toStdString();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures->count() > 90; }, 30000))
            << log.all().toStdString();

        const qsizetype spellLog = server.requests().size();
        ASSERT_TRUE(runScript(server, QStringLiteral("/_/hang/%1").arg(row.spellSeconds)));
        const double answersAt = nowSeconds() + row.spellSeconds;
        ASSERT_TRUE(TestSupport::waitUntil([&] { return nowSeconds() > answersAt; },
                                           row.spellSeconds * 1000 + 60000));
        const int heldInTheSpell = server.connections(spellLog).mostHeld;
        EXPECT_GT(heldInTheSpell, 0) << "the server left no request unanswered";
        // The game time the preview shows (that of the source in use: a reconnect makes another).
        const auto shownOnThePreview = [&]() -> std::optional<double> {
            LiveCaptureSource* source = watched.capture->capture();
            Platform::Media::Player* preview = source ? source->displayLayer().player : nullptr;
            const auto shown = preview ? preview->currentFrame() : nullptr;
            if (!shown || !shown->decoded)
                return std::nullopt;
            return double(shown->decoded->best_effort_timestamp) / 90000.0;
        };
        const std::optional<double> shownAtTheReturn = shownOnThePreview();

        // Recording again soon after the server answers.
        const auto firstHandedAfter = [&](double since) -> std::optional<double> {
            std::lock_guard lock(pictures->mutex);
            const auto first =
                std::find_if(pictures->all.begin(), pictures->all.end(),
                             [&](const Pictures::Picture& picture) { return picture.handedAt > since; });
            return first == pictures->all.end() ? std::nullopt : std::optional(first->handedAt);
        };
        ASSERT_TRUE(TestSupport::waitUntil([&] { return firstHandedAfter(answersAt).has_value(); },
                                           int(kHeardWithinSeconds * 1000) + 60000))
            << "nothing recorded once the server answers again; it holds " << server.connections().held
            << " connections with a request given up\n"
            << log.all().toStdString();
        const double heardAt = *firstHandedAfter(answersAt);
        EXPECT_LT(heardAt - answersAt, kHeardWithinSeconds) << log.all().toStdString();
        // The preview's reader is heard again too: it plays on.
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] {
                const std::optional<double> shown = shownOnThePreview();
                return shown && (!shownAtTheReturn || *shown > *shownAtTheReturn + 2.0);
            },
            int(kHeardWithinSeconds * 1000) + 30000))
            << "the preview stands still\n"
            << log.all().toStdString();
        // Every request the server left unanswered was given up, and its connection closed.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return server.connections().held == 0; }, 60000))
            << server.connections().held << " connections still held by requests given up (of "
            << heldInTheSpell << " at most)\n"
            << log.all().toStdString();
        // The game flows for a while.
        const double flowsFrom = nowSeconds();
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                std::lock_guard lock(pictures->mutex);
                return std::count_if(pictures->all.begin(), pictures->all.end(),
                                     [&](const Pictures::Picture& picture) {
                                         return picture.handedAt > flowsFrom;
                                     }) > 300;
            },
            60000))
            << log.all().toStdString();
        ASSERT_TRUE(watched.stop());

        // From the server's return on, every picture once, in order, at its own time.
        {
            std::lock_guard lock(pictures->mutex);
            double latest = -1e300;
            std::int64_t lastOwn = -1;
            double lowestOffset = 1e300, highestOffset = -1e300;
            for (const Pictures::Picture& picture : pictures->all) {
                if (picture.handedAt < heardAt || picture.at <= latest)
                    continue;
                latest = picture.at;
                ASSERT_GT(picture.own, lastOwn) << "a picture recorded again";
                lastOwn = picture.own;
                const double offset = picture.at - double(picture.own) / 90000.0;
                lowestOffset = std::min(lowestOffset, offset);
                highestOffset = std::max(highestOffset, offset);
            }
            EXPECT_LT(highestOffset - lowestOffset, 1.0) << "the game's times moved in the recording\n"
                                                         << log.all().toStdString();
        }
        // What the movie lacks is told once: the server's segments, or the black the watchdog wrote
        // while none came; never as a link too slow for the stream. An event list keeps every
        // segment, so a short spell loses nothing of it.
        const QStringList told = watched.toldLacking();
        ASSERT_LE(told.size(), 1) << watched.notices.join(u'|').toStdString();
        if (!row.event || row.spellSeconds > 12) {
            ASSERT_EQ(told.size(), 1) << "the footage the spell kept out is not told";
        }
        for (const QString& text : told) {
            EXPECT_TRUE(text.contains(QStringLiteral("The stream's server failed to send")) ||
                        text.contains(QStringLiteral("The stream sent no picture once")))
                << text.toStdString();
            EXPECT_FALSE(text.contains(QStringLiteral("could not carry"))) << text.toStdString();
        }
    };
    for (const Row& row : rows)
        run(row);
}

} // namespace StallTest
