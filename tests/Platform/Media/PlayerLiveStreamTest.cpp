// A player of a remote live stream whose list stands still for a while (its encoder paused) and then
// goes on: once the pictures come again it plays them all, as it did before the pause, at the live
// edge. The list is served here on 127.0.0.1, from one-second segments ffmpeg made beforehand, one
// more listed every second.
#include "MediaTestSupport.h"

#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/Media/VideoFrame.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;

namespace PlayerLiveStream {

constexpr double kSegmentSeconds = 1.0;
constexpr double kFrameRate = 30.0;

// The run a live encoder wrote: its segments' bytes and durations, and where its pictures' own
// clock starts, in seconds.
struct EncodedRun {
    std::vector<QByteArray> segments;
    std::vector<double> seconds;
    double firstPicture = 0;
};

EncodedRun encodeRun(double seconds) {
    TestSupport::TempDir folder;
    const QString list = folder.filePath(QStringLiteral("run.m3u8"));
    QString output;
    const int code = MediaFixtures::runFfmpeg({"-f",
                                               "lavfi",
                                               "-i",
                                               QStringLiteral("testsrc=size=160x120:rate=%1").arg(kFrameRate),
                                               "-t",
                                               QString::number(seconds),
                                               "-c:v",
                                               "libx264",
                                               "-preset",
                                               "ultrafast",
                                               "-g",
                                               QString::number(kFrameRate * kSegmentSeconds),
                                               "-pix_fmt",
                                               "yuv420p",
                                               "-f",
                                               "hls",
                                               "-hls_time",
                                               QString::number(kSegmentSeconds),
                                               "-hls_playlist_type",
                                               "vod",
                                               "-hls_segment_filename",
                                               folder.filePath(QStringLiteral("run%d.ts")),
                                               list},
                                              &output);
    if (code != 0)
        throw std::runtime_error("ffmpeg failed: " + output.toStdString());
    QFile text(list);
    if (!text.open(QIODevice::ReadOnly))
        throw std::runtime_error("ffmpeg wrote no list");
    EncodedRun run;
    double extinf = 0;
    for (const QByteArray& raw : text.readAll().split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXTINF:")) {
            extinf = line.mid(8, line.indexOf(',') - 8).toDouble();
        } else if (!line.isEmpty() && !line.startsWith('#')) {
            QFile segment(folder.filePath(QString::fromUtf8(line)));
            if (!segment.open(QIODevice::ReadOnly))
                throw std::runtime_error("ffmpeg wrote no segment");
            run.segments.push_back(segment.readAll());
            run.seconds.push_back(extinf);
        }
    }
    if (run.segments.empty())
        throw std::runtime_error("ffmpeg wrote no segment");
    const auto first =
        MediaAsset::loadSync(MediaLocation::localFile(folder.filePath(QStringLiteral("run0.ts"))));
    const auto video = first->firstVideoTrack();
    if (first->status() != MediaAsset::Status::Loaded || !video || !video->timeRange.start.isNumeric())
        throw std::runtime_error("the first segment does not load");
    run.firstPicture = first->originSeconds() + video->timeRange.start.seconds();
    return run;
}

// A live list of the run that slides on by a segment every second, keeping six: from `pauseAt`
// it stands still for `pauseSeconds`, then goes on, numbered on from what it listed. With the
// encoder's clock running, it goes on with what the encoder writes from the end of the pause (the
// pictures' times leap by the pause); with the clock stopped, with the segment after the last one
// listed (their times go on from where they stood).
class PausingLiveList {
public:
    enum class Clock { RunsOn, Stops };
    static constexpr int kListed = 6;

    PausingLiveList(const EncodedRun& run, double pauseAt, double pauseSeconds, Clock clock)
        : m_run(run)
        , m_pauseAt(pauseAt)
        , m_pauseSeconds(pauseSeconds)
        , m_clock(clock) {
        m_since.start();
    }
    double elapsed() const { return double(m_since.nsecsElapsed()) / 1e9; }
    bool standsStill() const { return elapsed() >= m_pauseAt && elapsed() < m_pauseAt + m_pauseSeconds; }
    double resumesAt() const { return m_pauseAt + m_pauseSeconds; }

    QByteArray playlist() const {
        const std::vector<int> listed = segmentsListed();
        const std::size_t first = listed.size() > kListed ? listed.size() - kListed : 0;
        QByteArray text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:" +
                          QByteArray::number(qulonglong(first)) + "\n";
        for (std::size_t i = first; i < listed.size(); ++i)
            text += "#EXTINF:" + QByteArray::number(m_run.seconds[std::size_t(listed[i])], 'f', 6) +
                    ",\nrun" + QByteArray::number(listed[i]) + ".ts\n";
        return text;
    }
    // Where the newest listed segment ends, on the pictures' own clock.
    double newestListedEnd() const {
        const std::vector<int> listed = segmentsListed();
        double end = m_run.firstPicture;
        for (int i = 0; i <= listed.back(); ++i)
            end += m_run.seconds[std::size_t(i)];
        return end;
    }

private:
    // The run's segments the encoder had written `seconds` after the list began (three to begin with,
    // as a stream that has run for a while lists).
    int written(double seconds) const {
        return std::min(int(m_run.segments.size()), 3 + int(std::floor(seconds / kSegmentSeconds)));
    }
    std::vector<int> segmentsListed() const {
        const double now = elapsed();
        const int beforePause = written(std::min(now, m_pauseAt));
        std::vector<int> listed;
        for (int i = 0; i < beforePause; ++i)
            listed.push_back(i);
        if (now < resumesAt())
            return listed;
        const int resumedWith = written(resumesAt());
        const int since = written(now) - resumedWith;
        const int from = m_clock == Clock::RunsOn ? resumedWith : beforePause;
        for (int i = 0; i < since && from + i < int(m_run.segments.size()); ++i)
            listed.push_back(from + i);
        return listed;
    }

    const EncodedRun& m_run;
    double m_pauseAt;
    double m_pauseSeconds;
    Clock m_clock;
    QElapsedTimer m_since;
};

// Serves the list and the run's segments over HTTP/1.1 on 127.0.0.1, on the main thread.
class LiveListServer {
public:
    LiveListServer(const EncodedRun& run, const PausingLiveList& list)
        : m_run(run)
        , m_list(list) {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    m_requests.erase(socket);
                    socket->deleteLater();
                });
            }
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/live.m3u8").arg(m_server.serverPort()));
    }

private:
    void read(QTcpSocket* socket) {
        QByteArray& request = m_requests[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> words = request.split(' ');
        const QByteArray path = words.size() > 1 ? words[1] : QByteArray();
        m_requests.erase(socket);
        std::optional<QByteArray> body;
        if (path == "/live.m3u8") {
            body = m_list.playlist();
        } else if (path.startsWith("/run") && path.endsWith(".ts")) {
            const int index = path.mid(4, path.size() - 7).toInt();
            if (index >= 0 && index < int(m_run.segments.size()))
                body = m_run.segments[std::size_t(index)];
        }
        socket->write("HTTP/1.1 " + QByteArray(body ? "200 OK" : "404 Not Found") +
                      "\r\nContent-Length: " + QByteArray::number(body ? body->size() : 0) +
                      "\r\nConnection: close\r\n\r\n" + body.value_or(QByteArray()));
        socket->disconnectFromHost();
    }

    const EncodedRun& m_run;
    const PausingLiveList& m_list;
    QTcpServer m_server;
    std::map<QTcpSocket*, QByteArray> m_requests;
};

// The picture the player shows, on the pictures' own clock.
std::optional<double> shownStreamTime(const Player& player) {
    const auto frame = player.currentFrame();
    if (!frame || !frame->decoded || frame->decoded->best_effort_timestamp == AV_NOPTS_VALUE ||
        frame->decoded->time_base.num <= 0)
        return std::nullopt;
    return double(frame->decoded->best_effort_timestamp) * av_q2d(frame->decoded->time_base);
}

struct PauseCase {
    const char* name;
    PausingLiveList::Clock clock;
    bool opensWhileStill;
};

void PrintTo(const PauseCase& row, std::ostream* out) {
    *out << row.name;
}

class PausedLiveList : public ::testing::TestWithParam<PauseCase> {};

// The run every case plays, made once per test process.
const EncodedRun& encodedRun() {
    static const EncodedRun run = encodeRun(40.0);
    return run;
}

// The list stands still for five seconds, and goes on with pictures whose own times leap by the pause
// (the encoder's clock ran on) or go on from where they stood (it stopped); the player plays through
// the pause, or is opened while the list stands still (a reconnect's). From two and a half seconds
// after its picture moves again, the player passes over no picture, and plays at the live edge.
TEST_P(PausedLiveList, PlaysEveryPictureAtTheLiveEdgeOnceTheListGoesOn) {
    const EncodedRun& run = encodedRun();
    ASSERT_GE(run.segments.size(), 38u);
    constexpr double kPauseAt = 4.0;
    constexpr double kPauseSeconds = 5.0;
    constexpr double kSettleSeconds = 2.5;
    constexpr double kWatchedSeconds = 6.0;
    // A smooth player on a busy machine may now and then be late for a picture; the fault passed over
    // a third of them or more, to the end.
    constexpr std::int64_t kMostPassedOver = 5;
    const PauseCase& row = GetParam();
    PausingLiveList list(run, kPauseAt, kPauseSeconds, row.clock);
    LiveListServer server(run, list);
    Player player;
    const auto open = [&] {
        player.replaceCurrentItem(PlayerItem::create(*MediaLocation::remoteStream(server.url())));
        player.play();
    };
    if (row.opensWhileStill) {
        ASSERT_TRUE(MediaTest::waitUntil([&] { return list.standsStill(); }, 20000));
        open();
    } else {
        open();
        ASSERT_TRUE(MediaTest::waitUntil([&] { return player.statistics().framesPresented > 60; }, 20000));
    }
    ASSERT_TRUE(MediaTest::waitUntil([&] { return list.elapsed() > list.resumesAt(); }, 30000));

    // The picture moves again; a little later, every picture is counted.
    const std::int64_t presentedAtTheResume = player.statistics().framesPresented;
    ASSERT_TRUE(MediaTest::waitUntil(
        [&] { return player.statistics().framesPresented > presentedAtTheResume; }, 20000))
        << "the picture stands still";
    QElapsedTimer moving;
    moving.start();
    ASSERT_TRUE(
        MediaTest::waitUntil([&] { return moving.elapsed() > qint64(kSettleSeconds * 1000); }, 20000));
    const Player::Statistics from = player.statistics();
    double farthestBehind = 0;
    ASSERT_TRUE(MediaTest::waitUntil(
        [&] {
            if (const auto shown = shownStreamTime(player))
                farthestBehind = std::max(farthestBehind, list.newestListedEnd() - *shown);
            return moving.elapsed() > qint64((kSettleSeconds + kWatchedSeconds) * 1000);
        },
        30000));
    const Player::Statistics to = player.statistics();
    const std::int64_t presented = to.framesPresented - from.framesPresented;
    const std::int64_t dropped = to.framesDropped - from.framesDropped;
    EXPECT_LE(dropped, kMostPassedOver) << presented << " pictures shown in " << kWatchedSeconds << " s";
    EXPECT_GE(presented, std::int64_t(kFrameRate * kWatchedSeconds * 2 / 3)) << "the picture hardly moves";
    // Behind the newest listed moment by what the stream needs (the room the clock keeps, and the
    // newest segment, which is listed once it is all written), not by the pause.
    EXPECT_LT(farthestBehind, 4.5);
}

INSTANTIATE_TEST_SUITE_P(Pauses, PausedLiveList,
                         ::testing::Values(PauseCase{"ClockRunsOn", PausingLiveList::Clock::RunsOn, false},
                                           PauseCase{"ClockStops", PausingLiveList::Clock::Stops, false},
                                           // A reconnect's player.
                                           PauseCase{"ClockRunsOnOpenedWhileTheListStandsStill",
                                                     PausingLiveList::Clock::RunsOn, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace PlayerLiveStream
