// A server that reads every request and answers none for longer than the capture's watchdog waits,
// then answers again: the watchdog's reconnect begins inside the spell, and every request it makes
// (the list it reads for its rungs, the preview's open, the list and segment it probes for sound) is
// given up once its answer has not begun within the answer limit and asked again, so that the server
// is heard within one answer limit of its return and the game it serves from then on is recorded.
#include "LiveHlsEncoder.h"
#include "Platform/Media/StreamDownloader.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "WatchedCapture.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace StreamTest;
using Platform::Media::HostClock::nowSeconds;

namespace StallTest {
namespace {

// The clock of the server's log: seconds since the epoch.
double epochSeconds() {
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

} // namespace

// A spell of 26 s, of which the watchdog waits out the first dozen or so before it reconnects, the
// encoder also started again meanwhile (its pictures black, numbered anew); and one of 45 s, which
// outlasts the reconnect's first start, so that the watchdog tries again from its wait.
TEST(StreamUnansweredReconnect, AReconnectBegunInAnUnansweredSpellIsHeardWithinAnAnswerLimitOfItsEnd) {
    struct Row {
        const char* name;
        int spellSeconds;
        bool restarts = false;
    };
    const Row rows[] = {
        {"26 s, a sliding list", 26},
        {"26 s, a sliding list, the encoder restarted during the spell", 26, true},
        {"45 s, a sliding list: the reconnect's first start runs out of time", 45},
    };
    // The longest a request of the reconnect waits for its answer to begin: its list's target is not
    // known yet.
    const double answerLimit = Platform::Media::StreamDownload::answerTimeoutMs(std::nullopt) / 1000.0;
    // What a starved two-core machine adds to a wait for the server, and to the reconnect's own work
    // once the server answers (the preview's open and first picture, the probe for sound, the first
    // segment).
    constexpr double kRequestMarginSeconds = 1.5;
    constexpr double kBlackMarginSeconds = 5.0;
    const auto run = [&](const Row& row) {
        SCOPED_TRACE(row.name);
        TestSupport::TempDir folder;
        // Three seconds of half-second segments: what the server lists once it answers is the newest.
        auto encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 300, 6);
        ASSERT_TRUE(encoder->started());
        ASSERT_TRUE(TestSupport::waitUntil([&] { return encoder->hasPlaylist(); }, 15000));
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
        const std::vector<Server::Read> script = server.reads(spellLog);
        ASSERT_FALSE(script.empty());
        // On the server's clock, from the moment it read the script.
        const double answersAt = script.front().at + row.spellSeconds;
        if (row.restarts) {
            encoder.reset();
            encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 300, 6, false,
                                                       QStringLiteral("color=c=black:size=160x120:rate=30"));
            ASSERT_TRUE(encoder->started());
        }
        std::optional<double> reconnectAt; // the server's clock
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                if (log.all().contains(QStringLiteral("recovery stage 1: stream reconnect")))
                    reconnectAt = epochSeconds();
                return reconnectAt.has_value();
            },
            60000))
            << log.all().toStdString();
        // Begun with more than an answer limit of the spell left (it lacks a picture for 12 s, and is
        // looked at every 5 s).
        ASSERT_LT(*reconnectAt, answersAt - answerLimit)
            << "the reconnect began " << *reconnectAt - script.front().at << " s into the spell";

        // Recording again once the server answers, and the game flows for a while.
        const double heardFrom = nowSeconds() + std::max(0.0, answersAt - epochSeconds());
        const auto handedAfter = [&](double since) {
            std::lock_guard lock(pictures->mutex);
            return std::count_if(pictures->all.begin(), pictures->all.end(),
                                 [&](const Pictures::Picture& picture) { return picture.handedAt > since; });
        };
        ASSERT_TRUE(TestSupport::waitUntil([&] { return handedAfter(heardFrom) > 300; }, 120000))
            << log.all().toStdString();
        ASSERT_TRUE(watched.stop());

        // While the server is silent, the reconnect asks it again at least once an answer limit, and
        // the first request it answers is read within one answer limit of its return.
        std::vector<Server::Read> files;
        for (const Server::Read& read : server.reads(spellLog))
            if (!read.path.startsWith(QStringLiteral("/_/")))
                files.push_back(read);
        const auto firstAnswered = std::find_if(
            files.begin(), files.end(), [&](const Server::Read& read) { return read.at >= answersAt; });
        ASSERT_NE(firstAnswered, files.end()) << server.requests().toStdString();
        EXPECT_LT(firstAnswered->at - answersAt, answerLimit + kRequestMarginSeconds)
            << server.requests().mid(spellLog).toStdString() << log.all().toStdString();
        double longestSilence = 0;
        double silentFrom = 0;
        for (auto read = files.begin(); read != firstAnswered; ++read) {
            const auto next = std::next(read);
            if (read->at < *reconnectAt || next->at - read->at <= longestSilence)
                continue;
            longestSilence = next->at - read->at;
            silentFrom = read->at - script.front().at;
        }
        EXPECT_LT(longestSilence, answerLimit + kRequestMarginSeconds)
            << "the reconnect left the server without a request for " << longestSilence << " s from "
            << silentFrom << " s into the spell\n"
            << server.requests().mid(spellLog).toStdString() << log.all().toStdString();

        std::lock_guard lock(pictures->mutex);
        // The movie is black no longer than the spell and an answer limit: the game the server sent
        // from its return on is in it.
        double longestBlack = 0;
        double shownUntil = pictures->all.front().at;
        for (const Pictures::Picture& picture : pictures->all) {
            longestBlack = std::max(longestBlack, picture.at - shownUntil);
            shownUntil = std::max(shownUntil, picture.at);
        }
        EXPECT_LT(longestBlack, row.spellSeconds + answerLimit + kBlackMarginSeconds)
            << writerOutages().toStdString() << log.all().toStdString();
        // From the server's return on, every picture once, in order, at its own time (for each encoder).
        double latest = -1e300;
        std::int64_t lastOwn = -1;
        double lowestOffset = 1e300, highestOffset = -1e300;
        bool restarted = false;
        for (const Pictures::Picture& picture : pictures->all) {
            if (picture.handedAt < heardFrom || picture.at <= latest)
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
        // What the movie lacks is told once, as the server's or as the black; never as the link's.
        const QStringList told = watched.toldLacking();
        ASSERT_EQ(told.size(), 1) << watched.notices.join(u'|').toStdString();
        EXPECT_TRUE(told.front().contains(QStringLiteral("The stream's server failed to send")) ||
                    told.front().contains(QStringLiteral("The stream sent no picture once")))
            << told.front().toStdString();
        EXPECT_FALSE(told.front().contains(QStringLiteral("could not carry"))) << told.front().toStdString();
    };
    for (const Row& row : rows)
        run(row);
}

} // namespace StallTest
