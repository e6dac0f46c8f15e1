// The live-review server under the peers a player and a machine under load bring: heads that arrive in
// pieces, many requests for one segment at once, and peers that ask and then do not read the answer.
#include "Recording/LiveReviewServer.h"
#include "Recording/RecordingWriter.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kSegmentBytes = 1024 * 1024;

QByteArray segmentBytes() {
    QByteArray bytes(kSegmentBytes, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
    return bytes;
}

struct PeerFolder {
    TestSupport::TempDir folder;
    std::unique_ptr<LiveReviewServer> server;
    QByteArray token;
    QByteArray segment = segmentBytes();

    explicit PeerFolder(int readTimeoutMs) {
        folder.write(QStringLiteral("index.m3u8"), "#EXTM3U\n");
        folder.write(QStringLiteral("seg0.m4s"), segment);
        server = LiveReviewServer::create(folder.path(), readTimeoutMs);
        if (server)
            token =
                server->playlistUrl().path().split(QLatin1Char('/'), Qt::SkipEmptyParts).value(0).toLatin1();
    }
    QByteArray request(const QByteArray& name) const {
        return "GET /" + token + "/" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
};

// What one peer got: the bytes up to the server's close.
struct PeerReply {
    bool connected = false;
    QByteArray bytes;
    QByteArray status() const { return bytes.left(bytes.indexOf("\r\n")).mid(9); }
    QByteArray body() const {
        const qsizetype end = bytes.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : bytes.mid(end + 4);
    }
};

// Sends `pieces` one after the other, `gapMs` apart, then reads until the server closes.
PeerReply sendInPieces(quint16 port, const std::vector<QByteArray>& pieces, int gapMs) {
    PeerReply reply;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    reply.connected = socket.waitForConnected(5000);
    for (std::size_t i = 0; reply.connected && i < pieces.size(); ++i) {
        if (i > 0)
            QTest::qWait(gapMs);
        socket.write(pieces[i]);
        socket.waitForBytesWritten(5000);
    }
    QElapsedTimer timer;
    timer.start();
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 20000) {
        socket.waitForReadyRead(100);
        reply.bytes += socket.readAll();
    }
    reply.bytes += socket.readAll();
    return reply;
}

// A plain socket to the server with a small receive buffer, so that the server can hand over only
// what the kernels' buffers hold and must keep the rest; reads give up after 10 s of nothing. -1 when
// the connection fails.
int connectWithSmallBuffer(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    const timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, const QByteArray& bytes) {
    return ::send(fd, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

// A peer that asks for a file and does not read the answer until told.
class StalledPeer {
public:
    StalledPeer(quint16 port, const QByteArray& request)
        : m_fd(connectWithSmallBuffer(port)) {
        m_ok = m_fd >= 0 && sendAll(m_fd, request);
    }
    ~StalledPeer() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StalledPeer(const StalledPeer&) = delete;
    StalledPeer& operator=(const StalledPeer&) = delete;
    bool ok() const { return m_ok; }
    // Whether the server has begun to answer.
    bool answered() const {
        char byte = 0;
        return ::recv(m_fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    // Whether the server's close has reached this peer: it comes after any of the answer still unread.
    bool letGo() const {
        pollfd watched{m_fd, POLLRDHUP, 0};
        return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
    }
    // Reads what is there up to the end of the stream (or 10 s of nothing).
    QByteArray readToEnd() {
        QByteArray bytes;
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (count <= 0)
                return bytes;
            bytes.append(buffer, count);
        }
    }

private:
    int m_fd = -1;
    bool m_ok = false;
};

QString diagnosticLog() {
    QFile log(RecordingWriter::diagnosticLogPath());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// What a slow but steady peer got: the head and how much of the body, compared as it came.
struct PacedReply {
    QByteArray head;
    qint64 bodyBytes = 0;
    bool bodyAsExpected = true;
    qint64 readMs = 0; // from the request sent to the server's close
};

// Asks for a file and reads its answer at a steady pace that takes `wholeMs` for all of `expected`,
// until the server closes; the body is compared with `expected` as it arrives, and its bytes so far are
// counted in `progress` when given. Any thread.
PacedReply readPaced(quint16 port, const QByteArray& request, const QByteArray& expected, int wholeMs,
                     std::atomic<qint64>* progress = nullptr) {
    PacedReply reply;
    const int fd = connectWithSmallBuffer(port);
    if (fd < 0 || !sendAll(fd, request)) {
        if (fd >= 0)
            ::close(fd);
        return reply;
    }
    const auto start = std::chrono::steady_clock::now();
    QByteArray bytes;
    char buffer[32 * 1024];
    for (;;) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count <= 0)
            break;
        bytes.append(buffer, count);
        const qsizetype end = reply.head.isEmpty() ? bytes.indexOf("\r\n\r\n") : 0;
        if (reply.head.isEmpty() && end >= 0) {
            reply.head = bytes.left(end);
            bytes.remove(0, end + 4);
        }
        if (!reply.head.isEmpty()) {
            reply.bodyAsExpected =
                reply.bodyAsExpected && bytes == expected.mid(reply.bodyBytes, bytes.size());
            reply.bodyBytes += bytes.size();
            bytes.clear();
            if (progress)
                progress->store(reply.bodyBytes);
        }
        std::this_thread::sleep_until(
            start +
            std::chrono::milliseconds(reply.bodyBytes * wholeMs / std::max<qint64>(1, expected.size())));
    }
    reply.readMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    ::close(fd);
    return reply;
}

} // namespace

TEST(LiveReviewServerPeers, ServesAHeadThatArrivesInPiecesWithinTheTimeOut) {
    // Pieces 150 ms apart, well within the time-out however long a busy machine keeps this thread.
    PeerFolder served(int(TestSupport::stretchedMost(3000)));
    ASSERT_TRUE(served.server);
    const QByteArray whole = served.request("index.m3u8");
    const qsizetype terminator = whole.indexOf("\r\n\r\n");
    struct Case {
        const char* what;
        std::vector<QByteArray> pieces;
    };
    const std::vector<Case> cases = {
        {"inside the token", {whole.left(9), whole.mid(9)}},
        {"inside the blank line that ends it",
         {whole.left(terminator + 2), whole.mid(terminator + 2, 1), whole.mid(terminator + 3)}},
        {"a byte at a time at the start", {whole.left(1), whole.mid(1, 1), whole.mid(2, 1), whole.mid(3)}},
        {"blank lines first, then the request", {"\r\n", "\r\n", whole}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PeerReply reply = sendInPieces(served.server->port(), c.pieces, 150);
        EXPECT_EQ(reply.status(), "200 OK");
        EXPECT_EQ(reply.body(), "#EXTM3U\n");
    }
}

TEST(LiveReviewServerPeers, FiftyRequestsAtOnceAreEachAnsweredWholeOrClosedUnanswered) {
    PeerFolder served(LiveReviewServer::kReadTimeoutMs);
    ASSERT_TRUE(served.server);
    constexpr int kPeers = 50;
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    std::vector<QByteArray> received(kPeers);
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* socket = peers.back().get();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&received, i, socket] {
            received[static_cast<std::size_t>(i)] += socket->readAll();
        });
        QObject::connect(socket, &QTcpSocket::connected, socket,
                         [&served, socket] { socket->write(served.request("seg0.m4s")); });
        socket->connectToHost(QStringLiteral("127.0.0.1"), served.server->port());
    }
    auto allClosed = [&] {
        return std::all_of(peers.begin(), peers.end(), [](const auto& peer) {
            return peer->state() == QAbstractSocket::UnconnectedState;
        });
    };
    ASSERT_TRUE(QTest::qWaitFor(allClosed, 30000));
    int answered = 0;
    for (int i = 0; i < kPeers; ++i) {
        received[static_cast<std::size_t>(i)] += peers[static_cast<std::size_t>(i)]->readAll();
        const QByteArray& bytes = received[static_cast<std::size_t>(i)];
        if (bytes.isEmpty())
            continue; // over the connection cap: closed before a byte was sent
        ++answered;
        PeerReply reply{true, bytes};
        EXPECT_EQ(reply.status(), "200 OK") << "peer " << i;
        EXPECT_TRUE(reply.body() == served.segment)
            << "peer " << i << " got " << reply.body().size() << " bytes";
    }
    EXPECT_GE(answered, LiveReviewServer::kMaxConnections);
    // The server still answers once they are gone.
    EXPECT_EQ(sendInPieces(served.server->port(), {served.request("seg0.m4s")}, 0).body(), served.segment);
}

TEST(LiveReviewServerPeers, APeerThatDoesNotReadItsAnswerIsLetGoAtTheTimeOut) {
    constexpr int kTimeoutMs = 1000;
    PeerFolder served(kTimeoutMs);
    ASSERT_TRUE(served.server);
    // More than the loopback's socket buffers take: the server has to keep part of the answer.
    constexpr qsizetype kLargeBytes = 16 * 1024 * 1024;
    served.folder.write(QStringLiteral("seg1.m4s"), QByteArray(kLargeBytes, 'L'));
    QFile::remove(RecordingWriter::diagnosticLogPath());
    QElapsedTimer askedAt;
    askedAt.start();
    StalledPeer stalled(served.server->port(), served.request("seg1.m4s"));
    ASSERT_TRUE(stalled.ok());
    // It holds up nobody meanwhile.
    EXPECT_EQ(sendInPieces(served.server->port(), {served.request("index.m3u8")}, 0).body(), "#EXTM3U\n");

    // At the time-out, and not before, the server drops what it kept and logs it: the peer reads a
    // cut answer, then the end.
    const QString line =
        QStringLiteral("[Zentu.LiveHLS] review answer cut off: the peer took nothing for 1000 ms");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return diagnosticLog().contains(line); }, 30000))
        << diagnosticLog().toStdString();
    EXPECT_GE(askedAt.elapsed(), kTimeoutMs);
    const QByteArray got = stalled.readToEnd();
    EXPECT_TRUE(got.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(got.contains(QByteArray("\r\nContent-Length: " + QByteArray::number(kLargeBytes) + "\r\n")));
    EXPECT_LT(got.size(), kLargeBytes);
}

// A large file goes out in pieces: a player that reads slowly but steadily gets it whole, however long
// that takes beyond the time-out, while the server holds little of it for each such peer.
TEST(LiveReviewServerPeers, SlowButSteadyReadersGetALargeFileWholeWhileLittleOfItWaits) {
    const int timeoutMs = int(TestSupport::stretchedNow(2000));
    PeerFolder served(timeoutMs);
    ASSERT_TRUE(served.server);
    // Four times the loopback's largest send buffer, read at a pace that takes twice the time-out:
    // most of it comes after the time-out, and every piece well within it.
    constexpr int kLargeBytes = 16 * 1024 * 1024;
    QByteArray large(kLargeBytes, Qt::Uninitialized);
    for (int i = 0; i < kLargeBytes; ++i)
        large[i] = static_cast<char>((i * 13 + i / 65536) & 0xff);
    served.folder.write(QStringLiteral("big.m4s"), large);

    constexpr int kReaders = 4;
    std::vector<PacedReply> replies(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back([&, i] {
            replies[std::size_t(i)] =
                readPaced(served.server->port(), served.request("big.m4s"), large, 2 * timeoutMs);
        });
    for (std::thread& reader : readers)
        reader.join();
    for (const PacedReply& reply : replies) {
        EXPECT_TRUE(reply.head.startsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_TRUE(reply.head.contains(
            QByteArray("\r\nContent-Length: " + QByteArray::number(kLargeBytes) + "\r\n")));
        EXPECT_EQ(reply.bodyBytes, kLargeBytes);
        EXPECT_TRUE(reply.bodyAsExpected);
    }
    EXPECT_GT(served.server->largestQueuedAnswerBytes(), 0);
    EXPECT_LE(served.server->largestQueuedAnswerBytes(), LiveReviewServer::kMaxQueuedBytes);
}

// At the cap of open connections a new peer takes the place of the one that has been quiet the longest,
// so that neither idle local connections nor answers left unread lock the player out, while a peer
// that takes its answer keeps its place; the closings are logged.
TEST(LiveReviewServerPeers, AtTheCapThePeerQuietTheLongestMakesRoomAndThatIsLogged) {
    QFile::remove(RecordingWriter::diagnosticLogPath());
    {
        SCOPED_TRACE("peers that have sent nothing");
        PeerFolder served(120000); // a busy machine's pauses never let a peer go at its time-out here
        ASSERT_TRUE(served.server);
        std::vector<std::unique_ptr<StalledPeer>> idle;
        for (int i = 0; i < LiveReviewServer::kMaxConnections; ++i) {
            idle.push_back(std::make_unique<StalledPeer>(served.server->port(), QByteArray()));
            ASSERT_TRUE(idle.back()->ok());
        }
        EXPECT_EQ(sendInPieces(served.server->port(), {served.request("index.m3u8")}, 0).body(), "#EXTM3U\n");
        EXPECT_TRUE(TestSupport::waitUntil([&] { return idle.front()->letGo(); }, 10000))
            << "the first of them, quiet since it came";
        for (std::size_t i = 1; i < idle.size(); ++i)
            EXPECT_FALSE(idle[i]->letGo()) << "idle peer " << i;
    }
    {
        SCOPED_TRACE("peers being answered, all but one not reading");
        PeerFolder served(120000);
        ASSERT_TRUE(served.server);
        const quint16 port = served.server->port();
        constexpr int kLargeBytes = 16 * 1024 * 1024;
        const QByteArray large(kLargeBytes, 'L');
        served.folder.write(QStringLiteral("seg1.m4s"), large);
        std::vector<std::unique_ptr<StalledPeer>> stalled;
        for (int i = 0; i < LiveReviewServer::kMaxConnections - 1; ++i) {
            stalled.push_back(std::make_unique<StalledPeer>(port, served.request("seg1.m4s")));
            ASSERT_TRUE(stalled.back()->ok());
        }
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] {
                return std::all_of(stalled.begin(), stalled.end(),
                                   [](const auto& peer) { return peer->answered(); });
            },
            60000));
        // The sixteenth reads its answer steadily, over longer than the player's request takes.
        std::atomic<qint64> readerGot = 0;
        PacedReply readerReply;
        std::thread reader([&] {
            readerReply = readPaced(port, served.request("seg1.m4s"), large,
                                    int(TestSupport::stretchedNow(1500)), &readerGot);
        });
        const bool readerStarted = TestSupport::waitUntil([&] { return readerGot > 0; }, 30000);
        const PeerReply player = sendInPieces(port, {served.request("index.m3u8")}, 0);
        reader.join();
        ASSERT_TRUE(readerStarted);
        EXPECT_EQ(player.body(), "#EXTM3U\n");
        EXPECT_EQ(readerReply.bodyBytes, kLargeBytes) << "the peer taking its answer kept its place";
        EXPECT_TRUE(readerReply.bodyAsExpected);
        // The close of a peer let go waits behind the answer it has not read: reading them all to
        // their ends shows the one whose answer was cut, while the others get theirs whole.
        int cut = 0;
        for (const auto& peer : stalled) {
            const QByteArray got = peer->readToEnd();
            const qsizetype headEnd = got.indexOf("\r\n\r\n");
            cut += headEnd < 0 || got.size() - (headEnd + 4) < kLargeBytes ? 1 : 0;
        }
        EXPECT_EQ(cut, 1) << "one place was needed";
    }
    const QString lines = diagnosticLog();
    EXPECT_EQ(lines.count(QStringLiteral("[Zentu.LiveHLS] 16 connections open: 1 peer(s) quiet the longest "
                                         "closed to make room\n")),
              2)
        << lines.toStdString();
}

// At the cap, peers reading their answers slowly but steadily keep their places past their first turns:
// newcomers wait in the system's queue and are answered once readers are done, and nobody's answer is
// cut within its reading turn.
TEST(LiveReviewServerPeers, AtTheCapPeersReadingTheirAnswersKeepTheirPlacesWhileNewcomersWait) {
    QFile::remove(RecordingWriter::diagnosticLogPath());
    PeerFolder served(120000); // a busy machine's pauses never let a peer go at its time-out here
    ASSERT_TRUE(served.server);
    const quint16 port = served.server->port();
    // More than the loopback's buffers hold, read over several first turns, well within a reading turn.
    constexpr int kLargeBytes = 8 * 1024 * 1024;
    constexpr int kReadMs = 1000;
    QByteArray large(kLargeBytes, Qt::Uninitialized);
    for (int i = 0; i < kLargeBytes; ++i)
        large[i] = static_cast<char>((i * 11 + i / 65536) & 0xff);
    served.folder.write(QStringLiteral("big.m4s"), large);

    constexpr int kReaders = LiveReviewServer::kMaxConnections;
    std::array<std::atomic<qint64>, kReaders> progress{};
    std::vector<PacedReply> replies(kReaders);
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i)
        readers.emplace_back([&, i] {
            replies[std::size_t(i)] =
                readPaced(port, served.request("big.m4s"), large, kReadMs, &progress[std::size_t(i)]);
        });
    const bool allReading = TestSupport::waitUntil(
        [&] {
            return std::all_of(progress.begin(), progress.end(), [](const auto& got) { return got > 0; });
        },
        30000);

    constexpr int kNewcomers = 4;
    std::vector<std::unique_ptr<QTcpSocket>> newcomers;
    std::vector<QByteArray> received(kNewcomers);
    for (int i = 0; allReading && i < kNewcomers; ++i) {
        newcomers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* socket = newcomers.back().get();
        QObject::connect(socket, &QTcpSocket::readyRead, socket,
                         [&received, i, socket] { received[std::size_t(i)] += socket->readAll(); });
        QObject::connect(socket, &QTcpSocket::connected, socket,
                         [&served, socket] { socket->write(served.request("seg0.m4s")); });
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    const bool newcomersDone = TestSupport::waitUntil(
        [&] {
            return std::all_of(newcomers.begin(), newcomers.end(), [](const auto& socket) {
                return socket->state() == QAbstractSocket::UnconnectedState;
            });
        },
        60000);
    for (std::thread& reader : readers)
        reader.join();
    ASSERT_TRUE(allReading);
    EXPECT_TRUE(newcomersDone);
    // A starved machine may stretch a reading past its turn; a reader may be let go only then.
    int cut = 0;
    for (int i = 0; i < kReaders; ++i) {
        const PacedReply& reply = replies[std::size_t(i)];
        EXPECT_TRUE(reply.head.startsWith("HTTP/1.1 200 OK\r\n")) << "reader " << i;
        EXPECT_TRUE(reply.bodyAsExpected) << "reader " << i;
        if (reply.bodyBytes == kLargeBytes)
            continue;
        ++cut;
        EXPECT_GE(reply.readMs, LiveReviewServer::kReadingTurnMs)
            << "reader " << i << " was cut off within its reading turn, at " << reply.bodyBytes << " bytes";
    }
    for (int i = 0; i < kNewcomers; ++i) {
        received[std::size_t(i)] += newcomers[std::size_t(i)]->readAll();
        const PeerReply reply{true, received[std::size_t(i)]};
        EXPECT_EQ(reply.status(), "200 OK") << "newcomer " << i;
        EXPECT_TRUE(reply.body() == served.segment)
            << "newcomer " << i << " got " << reply.body().size() << " bytes";
    }
    if (cut == 0) {
        EXPECT_FALSE(diagnosticLog().contains(QStringLiteral("closed to make room")))
            << diagnosticLog().toStdString();
    }
}

namespace {

// How the other peers of the review server behave while the player asks.
enum class Crowd {
    Holding,      // each asks for a large file and never reads a byte of it
    Trickling,    // each reads its large answer a few kilobytes at a time
    Reconnecting, // each asks, reads nothing, and asks again at once whenever the server lets it go
};

// One peer of a crowd, on a thread of its own until `stop`. `settled` counts the peers whose first
// answer has begun or whose first connection the server has closed.
void crowdPeer(quint16 port, const QByteArray& request, Crowd crowd, const std::atomic<bool>& stop,
               std::atomic<int>& settled) {
    bool counted = false;
    while (!stop) {
        const int fd = connectWithSmallBuffer(port);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        bool open = sendAll(fd, request);
        while (open && !stop) {
            // Once its answer has begun, a holding or reconnecting peer only watches for the close.
            const bool reads = !counted || crowd == Crowd::Trickling;
            pollfd watched{fd, short(reads ? POLLIN | POLLRDHUP : POLLRDHUP), 0};
            if (::poll(&watched, 1, 50) <= 0)
                continue;
            if (!counted) {
                counted = true;
                ++settled;
            }
            open = (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) == 0;
            if (open && crowd == Crowd::Trickling) {
                char buffer[4096];
                ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        ::close(fd);
        if (crowd != Crowd::Reconnecting) {
            while (!stop) // let go: it stays away
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

} // namespace

// Other local peers may hold every connection with answers they do not read, read slowly, or come
// back as soon as they are let go: the player's requests are still answered, each whole, while the
// server keeps to its bound of what waits for each connection.
TEST(LiveReviewServerPeers, ThePlayerIsServedWhileACrowdHoldsOrKeepsTakingTheConnections) {
    struct Case {
        const char* what;
        int peers;
        Crowd crowd;
    };
    const std::vector<Case> cases = {
        {"20 peers each holding an unread 20 MB answer", 20, Crowd::Holding},
        {"20 peers reading their 20 MB answers a trickle at a time", 20, Crowd::Trickling},
        {"40 peers that ask again at once whenever they are let go", 40, Crowd::Reconnecting},
    };
    constexpr qsizetype kLargeBytes = 20 * 1024 * 1024;
    constexpr int kPlayerRequests = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeerFolder served(120000); // no peer of the crowd is let go at its time-out here
        ASSERT_TRUE(served.server);
        const quint16 port = served.server->port();
        served.folder.write(QStringLiteral("big.m4s"), QByteArray(kLargeBytes, 'B'));

        std::atomic<bool> stop = false;
        std::atomic<int> settled = 0;
        std::vector<std::thread> crowd;
        for (int i = 0; i < c.peers; ++i)
            crowd.emplace_back(crowdPeer, port, served.request("big.m4s"), c.crowd, std::cref(stop),
                               std::ref(settled));
        const bool inPlace = TestSupport::waitUntil([&] { return settled == c.peers; }, 30000);
        int answered = 0;
        for (int i = 0; inPlace && i < kPlayerRequests; ++i) {
            const bool playlist = i % 2 == 0;
            const PeerReply reply =
                sendInPieces(port, {served.request(playlist ? "index.m3u8" : "seg0.m4s")}, 0);
            if (reply.status() == "200 OK" && reply.body() == (playlist ? "#EXTM3U\n" : served.segment))
                ++answered;
        }
        stop = true;
        for (std::thread& peer : crowd)
            peer.join();
        ASSERT_TRUE(inPlace) << settled << " of " << c.peers << " peers answered or let go";
        EXPECT_EQ(answered, kPlayerRequests);
        EXPECT_LE(served.server->largestQueuedAnswerBytes(), LiveReviewServer::kMaxQueuedBytes);
    }
}
