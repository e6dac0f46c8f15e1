// What a live stream's recording lacks is told under the one cause the program can know, each second
// once: a link gone (the program's connects never answered) reached no server, a server whose port
// refused connections or reset them failed to send what it listed though the link carried every
// byte, a server that took the requests and held them unanswered failed too, what a slow rung never
// brought before a rung change is the link's, and the black the capture's watchdog writes while
// nothing comes is told as the black it is. The follower (its losses
// by cause, against the game its pictures leave out) and the capture (its badge and what it tells at
// Stop, against the game the movie lacks), on ffmpeg's live stream served by the stream test server.
#include "LiveHlsEncoder.h"
#include "LiveLadder.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/StreamDownloader.h"
#include "Recording/Stream/HLSSegmentFollower.h"
#include "Recording/Stream/StreamCaptureSession.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "WatchedCapture.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

using namespace StreamTest;
using Platform::Media::SampleBuffer;
using Platform::Media::HostClock::nowSeconds;

namespace LossCauseTest {

constexpr std::int64_t kPictureTicks = 3000; // 30 pictures a second on the 90 kHz clock
// Three seconds of half-second segments: a spell longer than that keeps segments from the follower
// until they leave the list.
constexpr int kListSize = 6;

enum class Cause { unreached, server, link };

// The seconds of a follower's (or a capture's) losses under each cause.
struct BySeconds {
    double unreached = 0;
    double server = 0;
    double link = 0;
    double of(Cause cause) const {
        return cause == Cause::unreached ? unreached : cause == Cause::server ? server : link;
    }
    double all() const { return unreached + server + link; }
};

BySeconds secondsOf(const LiveCaptureSource::Unfetched& losses) {
    return {losses.unreached.seconds, losses.serverFailed.seconds + losses.empty.seconds,
            losses.tooSlow.seconds};
}

// The game the pictures leave out, on the encoder's own clock (which runs on across its segments):
// the steps between pictures beyond one picture's length. A picture that comes again is told.
struct Gaps {
    double seconds = 0;
    int repeated = 0;
};
Gaps gapsIn(const std::vector<std::int64_t>& own) {
    Gaps gaps;
    for (std::size_t i = 1; i < own.size(); ++i) {
        const std::int64_t step = own[i] - own[i - 1];
        if (step <= 0)
            ++gaps.repeated;
        else
            gaps.seconds += double(step - kPictureTicks) / 90000.0;
    }
    return gaps;
}

// One spell of trouble on the server's port, and the cause its losses are told under.
struct Row {
    const char* name;
    QString script; // the server's script: its spell lasts `seconds`
    int seconds;
    Cause cause;
    // The log's words for segments that expired while the trouble lasted.
    const char* expiredWords;
};

const char* const kUnreachedWords = "the server could not be reached";
const char* const kServerWords = "the server did not answer for them";

// The follower alone: its losses by cause, and the game its pictures leave out.
void followThrough(const Row& row) {
    TestSupport::TempDir folder;
    LiveHlsEncoder encoder(folder.path(), 240, kListSize);
    ASSERT_TRUE(encoder.started());
    ASSERT_TRUE(waitUntil([&] { return encoder.hasPlaylist(); }, 15000));
    Server server(folder.path());
    LogLines log;
    Platform::Media::StreamAddressRules rules;
    rules.allowsLocalAddresses = true;
    auto follower = HLSSegmentFollower::create(server.url("/index.m3u8"), rules);
    follower->setPollIntervalMs(500);
    std::mutex picturesLock;
    std::vector<std::int64_t> own; // each picture's time on the encoder's clock
    std::vector<double> handedAt;
    follower->onVideoSample = [&](const SampleBuffer& picture) {
        std::lock_guard lock(picturesLock);
        own.push_back(picture.imageBuffer()->best_effort_timestamp);
        handedAt.push_back(nowSeconds());
    };
    struct StopIt {
        std::shared_ptr<HLSSegmentFollower> follower;
        ~StopIt() { follower->stop(); }
    } stopIt{follower};
    const auto handedSince = [&](double since) {
        std::lock_guard lock(picturesLock);
        return std::count_if(handedAt.begin(), handedAt.end(), [&](double at) { return at > since; });
    };
    follower->start();
    ASSERT_TRUE(waitUntil([&] { return handedSince(0) > 60; }, 20000)) << log.all().toStdString();
    const BySeconds before = secondsOf(follower->losses());

    ASSERT_TRUE(StallTest::runScript(server, QStringLiteral("/_/%1/%2").arg(row.script).arg(row.seconds)));
    const double spellEnds = nowSeconds() + row.seconds;
    ASSERT_TRUE(waitUntil([&] { return nowSeconds() > spellEnds; }, row.seconds * 1000 + 30000));
    // Recording again, and on for a while.
    ASSERT_TRUE(waitUntil([&] { return handedSince(spellEnds) > 240; }, 60000))
        << server.requests().right(3000).toStdString() << log.all().toStdString();
    follower->stop();

    const BySeconds lost = secondsOf(follower->losses());
    const BySeconds during{lost.unreached - before.unreached, lost.server - before.server,
                           lost.link - before.link};
    // What the spell kept from the follower beyond what the list still held afterwards.
    EXPECT_GE(during.of(row.cause), row.seconds - 0.5 * kListSize - 1.0)
        << "unreached " << during.unreached << " s, server " << during.server << " s, link " << during.link
        << " s\n"
        << log.all().toStdString();
    // None under another cause (a busy machine may lose a segment on its own, to its link).
    for (const Cause other : {Cause::unreached, Cause::server, Cause::link})
        if (other != row.cause) {
            EXPECT_LE(during.of(other), other == Cause::link ? 0.5 : 0.0)
                << "unreached " << during.unreached << " s, server " << during.server << " s, link "
                << during.link << " s\n"
                << log.all().toStdString();
        }
    EXPECT_TRUE(log.all().contains(QStringLiteral("expired before they could be fetched")) &&
                log.all().contains(QString::fromUtf8(row.expiredWords)))
        << log.all().toStdString();
    // Each second the pictures leave out is told lost once.
    std::lock_guard lock(picturesLock);
    const Gaps gaps = gapsIn(own);
    EXPECT_EQ(gaps.repeated, 0) << "pictures handed on again";
    EXPECT_NEAR(gaps.seconds, lost.all(), 0.3) << "unreached " << lost.unreached << " s, server "
                                               << lost.server << " s, link " << lost.link << " s\n"
                                               << log.all().toStdString();
}

// What the capture tells at Stop: its sentences, and the seconds each tells (the first duration in
// it: "42 s", "1 min 25 s").
struct Told {
    QStringList sentences;
    double seconds = 0;
};
Told toldIn(const QString& notice) {
    Told told;
    static const QRegularExpression duration(QStringLiteral("(?:(\\d+) min )?(\\d+) s\\b"));
    const QString body = notice.section(QStringLiteral("\n\n"), 1);
    for (const QString& sentence : body.split(QStringLiteral(". "))) {
        told.sentences << sentence;
        const QRegularExpressionMatch found = duration.match(sentence);
        if (found.hasMatch())
            told.seconds += found.captured(1).toDouble() * 60 + found.captured(2).toDouble();
    }
    return told;
}

// The words of the Stop notice and of the badge for each cause, and for the watchdog's black.
const QString kNotReachedSentence = QStringLiteral("The stream's server could not be reached");
const QString kServerSentence = QStringLiteral("The stream's server failed to send");
const QString kLinkSentence = QStringLiteral("The link could not carry the stream");
const QString kBlackSentence = QStringLiteral("The stream sent no picture");
QString sentenceOf(Cause cause) {
    return cause == Cause::unreached ? kNotReachedSentence
           : cause == Cause::server  ? kServerSentence
                                     : kLinkSentence;
}
QString badgeOf(Cause cause) {
    return cause == Cause::unreached ? QStringLiteral("STREAM SERVER UNREACHABLE")
           : cause == Cause::server  ? QStringLiteral("STREAM SERVER FAILING")
                                     : QStringLiteral("SLOW LINK");
}

// The capture: the badge while the spell lasts and after, what it tells at Stop, and the game the
// movie lacks. A spell the watchdog waits out (the source still asks) is told under its cause; where
// the watchdog reconnected (always after a spell longer than it waits, `reconnects`), the black it
// wrote while no picture came is told, with what the source lost before under its cause.
void captureThrough(const Row& row, bool reconnects) {
    TestSupport::TempDir folder;
    LiveHlsEncoder encoder(folder.path(), 300, kListSize);
    ASSERT_TRUE(encoder.started());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder.hasPlaylist(); }, 15000));
    Server server(folder.path());
    LogLines log;
    StallTest::WatchedCapture watched;
    const std::shared_ptr<StallTest::Pictures>& pictures = watched.pictures;
    ASSERT_TRUE(watched.start(server.url("/index.m3u8")))
        << watched.errors.join(u'|').toStdString() << log.all().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures->count() > 90; }, 30000))
        << log.all().toStdString();

    // Every warning the badge shows from the spell on, subject and detail.
    std::set<QString> badges;
    const auto watchTheBadge = [&] {
        const LinkStatus status = watched.capture->linkStatus();
        if (status.kind() == LinkStatus::Kind::Warning)
            badges.insert(status.warningNote().subject + QStringLiteral(" • ") + status.warningNote().detail);
        else if (!status.isQuiet())
            badges.insert(status.text());
    };
    const auto handedSince = [&](double since) {
        std::lock_guard lock(pictures->mutex);
        return std::count_if(
            pictures->all.begin(), pictures->all.end(),
            [&](const StallTest::Pictures::Picture& picture) { return picture.handedAt > since; });
    };
    ASSERT_TRUE(StallTest::runScript(server, QStringLiteral("/_/%1/%2").arg(row.script).arg(row.seconds)));
    const double spellEnds = nowSeconds() + row.seconds;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            watchTheBadge();
            return nowSeconds() > spellEnds;
        },
        row.seconds * 1000 + 30000));
    // Recording again, and on until the badge has told what the spell cost (the supervision reads
    // the losses every 5 s) and the game has flowed for a while.
    const double recordingAgainBy = nowSeconds() + 60;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            watchTheBadge();
            return handedSince(spellEnds) > 300 && nowSeconds() > spellEnds + 15;
        },
        60000))
        << server.requests().right(3000).toStdString() << log.all().toStdString();
    EXPECT_LT(nowSeconds(), recordingAgainBy);
    ASSERT_TRUE(watched.stop());

    QString badgeText;
    for (const QString& badge : badges)
        badgeText += badge + u'\n';
    const QStringList notices = watched.toldLacking();
    ASSERT_EQ(notices.size(), 1) << watched.notices.join(u'|').toStdString() << log.all().toStdString();
    const Told told = toldIn(notices.front());
    const QString notice = notices.front();
    const auto context = [&] {
        return QString(notice + u'\n' + badgeText + StallTest::writerOutages() + log.all() + u'\n' +
                       server.requests().right(20000))
            .toStdString();
    };
    const bool black = log.all().contains(QStringLiteral("stream reconnected"));
    if (reconnects) {
        EXPECT_TRUE(black) << context();
    }
    if (black) {
        EXPECT_TRUE(notice.contains(kBlackSentence)) << context();
    } else {
        EXPECT_TRUE(notice.contains(sentenceOf(row.cause))) << context();
        EXPECT_TRUE(std::any_of(badges.begin(), badges.end(), [&](const QString& badge) {
            return badge.startsWith(badgeOf(row.cause));
        })) << context();
    }
    // Never under another cause: not in the notice, not on the badge.
    for (const Cause other : {Cause::unreached, Cause::server, Cause::link}) {
        if (other == row.cause)
            continue;
        EXPECT_FALSE(notice.contains(sentenceOf(other))) << context();
        for (const QString& badge : badges)
            EXPECT_FALSE(badge.startsWith(badgeOf(other))) << context();
    }
    // Each second the movie lacks is told once: what the notice tells adds up to the game the pictures
    // leave out (each sentence rounds to a whole second; the black runs on the host clock).
    std::lock_guard lock(pictures->mutex);
    std::vector<std::int64_t> own;
    double latest = -1e300;
    for (const StallTest::Pictures::Picture& picture : pictures->all) {
        if (picture.at <= latest)
            continue; // the movie takes no picture of a time it holds already
        latest = picture.at;
        own.push_back(picture.own);
    }
    const Gaps gaps = gapsIn(own);
    EXPECT_EQ(gaps.repeated, 0) << "a picture recorded again";
    EXPECT_NEAR(told.seconds, gaps.seconds, 1.5) << context();
}

// The tests below are in the order that spreads them best over the shards the stream tests run in.

// The capture through a link gone (connects never answered) for 10 s, and for 26 s, longer than the
// watchdog waits: then it is the black the watchdog wrote. What it tells on its badge and at Stop.
TEST(StreamLossCause, TheCaptureTellsALinkGoneAsAServerNotReached) {
    const Row rows[] = {
        {"the link gone for 10 s", "unreachable", 10, Cause::unreached, kUnreachedWords},
        {"the link gone for 26 s", "unreachable", 26, Cause::unreached, kUnreachedWords},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        captureThrough(row, row.seconds > 20);
    }
}

// Beside them, a server that takes the requests and leaves them unanswered for 5 and 10 s.
TEST(StreamLossCause, TheCaptureTellsAServerThatLeavesRequestsUnansweredAsTheServers) {
    const Row rows[] = {
        {"requests taken and left unanswered for 5 s", "hang", 5, Cause::server, kServerWords},
        {"requests taken and left unanswered for 10 s", "hang", 10, Cause::server, kServerWords},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        captureThrough(row, false);
    }
}

// A ladder whose best rung's link is too slow for it, twice: the capture drops to the lower rung,
// whose short list no longer holds all that the best rung never brought, and climbs back once the
// link is fast again. What neither rung brought is the link's, told once, as the link's (the stream
// sent pictures all along: no black, no stretch without pictures). The supervision runs on a clock
// twenty times faster than the wall clock, as in the rung-change tests.
TEST(StreamLossCause, WhatASlowRungNeverBroughtIsTheLinksOnce) {
    TestSupport::TempDir folder;
    RungChangeTest::LiveLadder ladder(folder.path(), {80, 60, 20000}, {160, 120, 40000}, 4, 150);
    ASSERT_TRUE(ladder.started());
    Server server(folder.path());
    // The size of a whole segment of the best rung: one its list holds (the encoder deletes the older).
    qint64 segmentBytes = 0;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            QFile list(folder.filePath("r1.m3u8"));
            if (!list.open(QIODevice::ReadOnly))
                return false;
            for (const QByteArray& line : list.readAll().split('\n'))
                if (!line.isEmpty() && !line.startsWith('#')) {
                    segmentBytes = QFileInfo(folder.filePath(QString::fromUtf8(line.trimmed()))).size();
                    break;
                }
            return segmentBytes > 0;
        },
        10000));
    LogLines log;
    StallTest::WatchedCapture watched([](StreamCaptureSession& session) {
        const double origin = nowSeconds();
        session.setSupervisionClock([origin] { return origin + 20 * (nowSeconds() - origin); });
        session.setSupervisionIntervalMs(250);
    });
    const std::shared_ptr<StallTest::Pictures>& pictures = watched.pictures;
    ASSERT_TRUE(watched.start(server.url("/master.m3u8")))
        << watched.errors.join(u'|').toStdString() << log.all().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures->count() > 90; }, 30000))
        << log.all().toStdString();
    const auto logged = [&](const char* words) { return log.all().count(QString::fromUtf8(words)); };
    ASSERT_EQ(logged("dropping from"), 0) << log.all().toStdString();

    for (int spell = 1; spell <= 2; ++spell) {
        SCOPED_TRACE(spell);
        // The best rung's segments come at half the stream's rate for a while.
        ASSERT_TRUE(StallTest::runScript(server, QStringLiteral("/_/throttle/%1/12/r1_").arg(segmentBytes)));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("dropping from") == spell; }, 40000))
            << log.all().toStdString();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("climbing from") == spell; }, 60000))
            << log.all().toStdString();
        const std::size_t atClimb = pictures->count();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return pictures->count() > atClimb + 150; }, 30000))
            << log.all().toStdString();
    }
    ASSERT_TRUE(watched.stop());

    const QStringList notices = watched.toldLacking();
    ASSERT_EQ(notices.size(), 1) << watched.notices.join(u'|').toStdString() << log.all().toStdString();
    const QString notice = notices.front();
    const Told told = toldIn(notice);
    const auto context = [&] {
        return QString(notice + u'\n' + StallTest::writerOutages() + log.all()).toStdString();
    };
    EXPECT_TRUE(notice.contains(kLinkSentence)) << context();
    for (const QString& other : {kBlackSentence, kServerSentence, kNotReachedSentence})
        EXPECT_FALSE(notice.contains(other)) << context();
    std::lock_guard lock(pictures->mutex);
    std::vector<std::int64_t> own;
    double latest = -1e300;
    for (const StallTest::Pictures::Picture& picture : pictures->all) {
        if (picture.at <= latest)
            continue;
        latest = picture.at;
        own.push_back(picture.own);
    }
    const Gaps gaps = gapsIn(own);
    EXPECT_EQ(gaps.repeated, 0) << "a picture recorded again";
    EXPECT_NEAR(told.seconds, gaps.seconds, 1.5) << context();
}

// The server's port refusing connections, and the server resetting each connection at its first byte.
TEST(StreamLossCause, TheCaptureTellsARefusingOrResettingServerAsTheServers) {
    const Row rows[] = {
        {"the server's port refusing connections for 10 s", "refusing", 10, Cause::server, kServerWords},
        {"every connection reset at its first byte for 10 s", "outage", 10, Cause::server, kServerWords},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        captureThrough(row, false);
    }
}

// The follower through a link gone (connects never answered) for 10 s and for 26 s.
TEST(StreamLossCause, TheFollowerTellsALinkGoneAsAServerNotReached) {
    const Row rows[] = {
        {"the link gone for 10 s", "unreachable", 10, Cause::unreached, kUnreachedWords},
        {"the link gone for 26 s", "unreachable", 26, Cause::unreached, kUnreachedWords},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        followThrough(row);
    }
}

// The follower through the server's port refusing connections, the server resetting each connection
// at its first byte, and beside them a server that takes the requests and leaves them unanswered
// for 5 and 10 s.
TEST(StreamLossCause, TheFollowerTellsARefusingResettingOrHoldingServerAsTheServers) {
    const Row rows[] = {
        {"the server's port refusing connections for 10 s", "refusing", 10, Cause::server, kServerWords},
        {"every connection reset at its first byte for 10 s", "outage", 10, Cause::server, kServerWords},
        {"requests taken and left unanswered for 5 s", "hang", 5, Cause::server, kServerWords},
        {"requests taken and left unanswered for 10 s", "hang", 10, Cause::server, kServerWords},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        followThrough(row);
    }
}

} // namespace LossCauseTest
