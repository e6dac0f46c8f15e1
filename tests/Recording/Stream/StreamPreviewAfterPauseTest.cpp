// A live capture's preview after its encoder paused: the list stands still, then goes on with what
// the encoder writes from the end of the pause, its time stamps on by the pause (the encoder's clock
// ran on). Once it moves again the preview plays at the live edge as smoothly as it did before the
// pause, whether the watchdog reconnected meanwhile or not; an encoder restarted in the pause (its
// clock starts again) is played on alike. The capture's own stream source (ffmpeg's live stream,
// served on 127.0.0.1 by the stream test server), its preview's own count of dropped pictures.
#include "LiveHlsEncoder.h"
#include "Platform/Media/Player.h"
#include "Recording/LiveCapture.h"
#include "StreamTestServer.h"
#include "StreamTestSupport.h"
#include "WatchedCapture.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QFile>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>

namespace PreviewAfterPause {

using Platform::Media::Player;
using Platform::Media::HostClock::nowSeconds;
using StallTest::WatchedCapture;
using StreamTest::LiveHlsEncoder;
using StreamTest::LogLines;
using StreamTest::Server;

// The pictures the capture's preview presented and dropped, summed over its players (a reconnect
// makes another): each one counted from where it was first seen. Main thread.
class PreviewCount {
public:
    explicit PreviewCount(LiveCapture& capture)
        : m_capture(capture) {}
    // Reads the player in use; call it often (a player that goes takes its last counts with it).
    void look() {
        LiveCaptureSource* source = m_capture.capture();
        Player* player = source ? source->displayLayer().player.data() : nullptr;
        if (m_player && m_player.data() == player) {
            m_last = player->statistics();
            return;
        }
        // Another player, or none: what the one before did up to its last reading is kept.
        m_presented += m_last.framesPresented - m_first.framesPresented;
        m_dropped += m_last.framesDropped - m_first.framesDropped;
        m_player = player;
        m_first = m_last = player ? player->statistics() : Player::Statistics{};
    }
    std::int64_t presented() const { return m_presented + m_last.framesPresented - m_first.framesPresented; }
    std::int64_t dropped() const { return m_dropped + m_last.framesDropped - m_first.framesDropped; }

private:
    LiveCapture& m_capture;
    QPointer<Player> m_player;
    Player::Statistics m_first;
    Player::Statistics m_last;
    std::int64_t m_presented = 0;
    std::int64_t m_dropped = 0;
};

int listedSegments(const QString& folder) {
    QFile list(folder + QStringLiteral("/index.m3u8"));
    return list.open(QIODevice::ReadOnly) ? int(list.readAll().count("#EXTINF")) : 0;
}

struct Row {
    const char* name;
    int pauseSeconds;
    bool reconnects;          // the pause outlasts the watchdog, which reconnects
    bool restarts = false;    // the encoder starts again in the pause, its clock from the start
    bool clockStands = false; // the encoder's clock stops with it: its time stamps go on where they stopped
};

// From a little after the preview's picture moves again (the first second or two may hold a picture
// while the preview makes room behind the live edge), every picture of the stream is played.
constexpr double kSettleSeconds = 2.5;
constexpr double kWatchedSeconds = 15.0;
constexpr double kFrameRate = 30.0;
// A smooth preview on a busy machine may now and then be late for a picture; the fault passed over
// nearly half of them or more, to the end.
constexpr std::int64_t kMostPassedOver = 10;

void playOnAfterThePause(const Row& row) {
    TestSupport::TempDir folder;
    // Longer than every wait of the row on a starved machine together.
    auto encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 300, 20);
    ASSERT_TRUE(encoder->started());
    // The preview starts a few segments from the end of the list, as on any stream that has run for a
    // while (the first list of a stream just started names one or two).
    ASSERT_TRUE(TestSupport::waitUntil([&] { return listedSegments(folder.path()) >= 6; }, 30000));
    Server server(folder.path());
    LogLines log;
    WatchedCapture watched;
    LiveCapture& capture = *watched.capture;
    ASSERT_TRUE(watched.start(server.url("/index.m3u8")))
        << watched.errors.join(u'|').toStdString() << log.all().toStdString();
    PreviewCount beforeThePause(capture);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            beforeThePause.look();
            return beforeThePause.presented() > 5 * kFrameRate;
        },
        30000))
        << log.all().toStdString();

    ASSERT_TRUE(StallTest::runScript(
        server,
        QString(QLatin1String(row.clockStands ? "/_/halt/%1" : "/_/pause/%1")).arg(row.pauseSeconds)));
    const double resumesAt = nowSeconds() + row.pauseSeconds;
    if (row.restarts) {
        encoder.reset();
        encoder = std::make_unique<LiveHlsEncoder>(folder.path(), 300, 20, false,
                                                   QStringLiteral("testsrc2=size=160x120:rate=30"));
        ASSERT_TRUE(encoder->started());
    }
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return nowSeconds() > resumesAt; }, row.pauseSeconds * 1000 + 60000));

    // The picture moves again.
    PreviewCount afterThePause(capture);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            afterThePause.look();
            return afterThePause.presented() > 0;
        },
        60000))
        << "the preview stands still after the pause\n"
        << log.all().toStdString();
    const double movesAt = nowSeconds();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return nowSeconds() > movesAt + kSettleSeconds; }, 60000));
    PreviewCount watchedPictures(capture);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            watchedPictures.look();
            return nowSeconds() > movesAt + kSettleSeconds + kWatchedSeconds;
        },
        int(kWatchedSeconds * 1000) + 60000));
    watchedPictures.look();
    const double drift = capture.capture() ? capture.capture()->pictureDriftSeconds() : 1e9;
    ASSERT_TRUE(watched.stop());
    EXPECT_EQ(log.all().contains("stream reconnected"), row.reconnects) << log.all().toStdString();

    EXPECT_LE(watchedPictures.dropped(), kMostPassedOver)
        << watchedPictures.presented() << " pictures shown in " << kWatchedSeconds << " s\n"
        << log.all().toStdString();
    EXPECT_GE(watchedPictures.presented(), std::int64_t(kFrameRate * kWatchedSeconds * 2 / 3))
        << "the preview hardly moves\n"
        << log.all().toStdString();
    // At the live edge, as the capture measures it (Go to Live would have nothing to close).
    EXPECT_LT(drift, 3.0) << log.all().toStdString();
}

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class PausedEncoder : public ::testing::TestWithParam<Row> {};

// An encoder that pauses with its clock running: for 8 s, which the watchdog waits out, and for 30 s,
// after which it has reconnected (the new preview opens on the list that stands still); and one
// restarted while it paused, whose clock starts again. Beside them, an encoder whose clock stood still
// while it paused, for 8 s and for 30 s.
TEST_P(PausedEncoder, ThePreviewPlaysOnSmoothlyAtTheLiveEdge) {
    playOnAfterThePause(GetParam());
}

INSTANTIATE_TEST_SUITE_P(StreamPreviewAfterPause, PausedEncoder,
                         ::testing::Values(Row{"PauseOf8sWithinTheWatchdogsWait", 8, false},
                                           Row{"PauseOf30sTheWatchdogReconnects", 30, true},
                                           Row{"RestartedInAPauseOf8sItsClockStartsAgain", 8, false, true},
                                           Row{"ItsClockStoodStillFor8s", 8, false, false, true},
                                           Row{"ItsClockStoodStillFor30sTheWatchdogReconnects", 30, true,
                                               false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace PreviewAfterPause
