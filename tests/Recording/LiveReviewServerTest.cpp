// The live-review loopback server against a scripted client: what it serves, what it refuses, and how
// it treats silent, slow, oversized and numerous peers.
#include "Recording/LiveReviewServer.h"

#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Three outcomes can be told apart: a failed connection leaves every field at its default; a close
// before a whole head sets only `closedByServer`; a head that ended sets `answered` and the rest.
// `head` stops short of the blank line, so its last header has no trailing line break, which is
// why the tests match that one with `endsWith` or without "\r\n".
struct ServerAnswer {
    bool answered = false;
    QByteArray status; // "200 OK"
    QByteArray head;
    QByteArray body;
    bool closedByServer = false;
};

// Sends `request` as it is and reads until the server closes the connection.
ServerAnswer askServer(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(5000))
        return {}; // refused: no answer
    socket.write(request);
    // The result is left unchecked: a server that closes early may cut the sending short, and what
    // it sent back is still worth reading.
    socket.waitForBytesWritten(5000);
    QByteArray bytes;
    QElapsedTimer timer;
    timer.start();
    // A wait that ends with nothing read is no end of the answer, so the loop goes by the socket's
    // state. The 10 s limit keeps a server that never closes from hanging the test.
    while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < 10000) {
        socket.waitForReadyRead(200);
        bytes += socket.readAll();
    }
    // If the close was already noticed while the request was being written, the loop above never
    // runs and the whole answer is picked up here.
    bytes += socket.readAll();
    ServerAnswer answer;
    // Set before the head is looked for, so that a close without an answer is reported too. Still
    // being connected here means the 10 s ran out.
    answer.closedByServer = socket.state() != QAbstractSocket::ConnectedState;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return answer;
    answer.answered = true;
    answer.head = bytes.left(end);
    answer.body = bytes.mid(end + 4);
    const QByteArray firstLine = answer.head.left(answer.head.indexOf("\r\n"));
    // "HTTP/1.1 200 OK" has its first space at index 8, so the text from index 9 is "200 OK".
    answer.status = firstLine.mid(firstLine.indexOf(' ') + 1);
    return answer;
}

// The path goes in untouched, with no cleaning or encoding, so doubled slashes, ".." and percent
// signs reach the server exactly as a test wrote them.
QByteArray getRequest(const QByteArray& path, const QByteArray& method = "GET") {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Members are destroyed in reverse order, so the server goes before the folder it serves is
// removed. `server` may be null after construction; each test asserts it before use.
struct ServedFolder {
    TestSupport::TempDir folder;
    TestSupport::TempDir outside;
    std::unique_ptr<LiveReviewServer> server;
    QByteArray token;

    explicit ServedFolder(int readTimeoutMs = LiveReviewServer::kReadTimeoutMs) {
        // The three files have different sizes (8, 300 and 5000 bytes), so a Content-Length also
        // shows which of them was served.
        folder.write(QStringLiteral("index.m3u8"), "#EXTM3U\n");
        folder.write(QStringLiteral("init.mp4"), QByteArray(300, 'i'));
        folder.write(QStringLiteral("seg0.m4s"), QByteArray(5000, 's'));
        // The link's target really exists and has a playlist's name, so a 404 for link.m3u8 comes
        // from refusing the link and not from a missing file.
        const QString secret = outside.write(QStringLiteral("secret.m3u8"), "outside");
        QFile::link(secret, folder.filePath(QStringLiteral("link.m3u8")));
        server = LiveReviewServer::create(folder.path(), readTimeoutMs);
        if (server) {
            const QStringList parts =
                server->playlistUrl().path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
            // "/<token>/index.m3u8" splits into the token and the file name once empty parts are
            // skipped. `value(0)` gives an empty string if there are no parts, where indexing
            // would be out of range.
            token = parts.value(0).toLatin1();
        }
    }
};

} // namespace

TEST(LiveReviewServer, ServesTheFolderOnLoopbackUnderARandomToken) {
    ServedFolder served;
    ASSERT_TRUE(served.server);
    const QUrl url = served.server->playlistUrl();
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(url.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(url.port(), served.server->port());
    EXPECT_EQ(served.token.size(), 32); // 128 bits in hexadecimal
    // A second server on the same folder must get another path: the token belongs to the server,
    // not to the folder.
    auto other = LiveReviewServer::create(served.folder.path());
    ASSERT_TRUE(other);
    EXPECT_NE(other->playlistUrl().path(), url.path());

    const ServerAnswer playlist = askServer(served.server->port(), getRequest(url.path().toLatin1()));
    EXPECT_EQ(playlist.status, "200 OK");
    EXPECT_TRUE(playlist.head.contains("\r\nContent-Type: application/vnd.apple.mpegurl\r\n"));
    EXPECT_TRUE(playlist.head.contains("\r\nContent-Length: 8\r\n"));
    EXPECT_TRUE(playlist.head.contains("\r\nCache-Control: no-cache\r\nConnection: close"));
    EXPECT_EQ(playlist.body, "#EXTM3U\n");
    EXPECT_TRUE(playlist.closedByServer);
}

TEST(LiveReviewServer, AnswersOnlyGetsOfPlainNamesUnderTheToken) {
    ServedFolder served;
    ASSERT_TRUE(served.server);
    const QByteArray t = served.token;
    struct Case {
        QByteArray request;
        QByteArray status;
        QByteArray type;
        int length;
    };
    // The first four rows are served: extra slashes, repeated spaces and leading blank lines are
    // tolerated, and a Range header still gets the whole 5000 bytes. The other fifteen are refused
    // with one and the same empty 404, whatever the reason. "in%64ex" would decode to "index", so
    // its refusal shows that names are not percent-decoded.
    const Case cases[] = {
        {getRequest("/" + t + "/index.m3u8"), "200 OK", "application/vnd.apple.mpegurl", 8},
        {getRequest("//" + t + "//init.mp4/"), "200 OK", "video/mp4", 300},
        {getRequest("/" + t + "/seg0.m4s"), "200 OK", "video/mp4", 5000},
        {"\r\n\r\nGET   /" + t + "/seg0.m4s   HTTP/1.1\r\nRange: bytes=0-9\r\n\r\n", "200 OK", "video/mp4",
         5000},
        {getRequest("/" + t), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t + "/sub/index.m3u8"), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t.toUpper() + "/index.m3u8"), "404 Not Found", "text/plain", 0},
        {getRequest("/00000000000000000000000000000000/index.m3u8"), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t + "/../" + t + "/index.m3u8"), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t + "/seg..0.m4s"), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t + "/%2e%2e%2fsecret.m3u8"), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t + "/in%64ex.m3u8"), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t + "/index.m3u8?x=1"), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t + "/link.m3u8"), "404 Not Found", "text/plain", 0}, // a link out of the folder
        {getRequest("/" + t + "/seg1.m4s"), "404 Not Found", "text/plain", 0},  // not written yet
        {getRequest("/" + t + "/index.m3u8", "HEAD"), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t + "/index.m3u8", "POST"), "404 Not Found", "text/plain", 0},
        {getRequest("/" + t + "/index.m3u8", "get"), "404 Not Found", "text/plain", 0},
        {"GET\r\n\r\n", "404 Not Found", "text/plain", 0},
    };
    for (const Case& c : cases) {
        const ServerAnswer answer = askServer(served.server->port(), c.request);
        SCOPED_TRACE(c.request.toStdString());
        EXPECT_EQ(answer.status, c.status);
        EXPECT_TRUE(answer.head.contains(QByteArray("\r\nContent-Type: " + c.type + "\r\n")));
        EXPECT_TRUE(
            answer.head.contains(QByteArray("\r\nContent-Length: " + QByteArray::number(c.length) + "\r\n")));
        EXPECT_TRUE(answer.head.endsWith("\r\nCache-Control: no-cache\r\nConnection: close"));
        EXPECT_EQ(answer.body.size(), c.length);
        EXPECT_TRUE(answer.closedByServer);
    }
    // Refused request lines are kept for the failure dump, the token itself blanked out.
    const QStringList refused = served.server->refusedRequests();
    // One entry for each 404 row of the table, so a new refused row changes this number. The list
    // stops growing at `kMaxRefusedPaths`, which the table has to stay under for the count to
    // hold. It is an ASSERT because `first()` needs a list that is not empty.
    ASSERT_EQ(refused.size(), 15);
    EXPECT_EQ(refused.first(), QStringLiteral("GET /<token> HTTP/1.1"));
    for (const QString& line : refused)
        EXPECT_FALSE(line.contains(QString::fromLatin1(t))) << line.toStdString();
}

TEST(LiveReviewServer, KeepsTwentyRefusalsAndClosesWhatIsNotARequest) {
    ServedFolder served(500); // blank lines alone never end a head: that peer goes at the time-out
    ASSERT_TRUE(served.server);
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(askServer(served.server->port(), getRequest("/nothing/" + QByteArray::number(i))).status,
                  "404 Not Found");
    const QStringList refused = served.server->refusedRequests();
    ASSERT_EQ(refused.size(), LiveReviewServer::kMaxRefusedPaths);
    // Requests 0 to 21 were refused and twenty are kept. The last being 19, and not 21, shows that
    // the earliest stay and later ones are dropped.
    EXPECT_EQ(refused.last(), QStringLiteral("GET /nothing/19 HTTP/1.1"));

    // Bytes that are not text, and a head of nothing but blank lines, are closed unanswered.
    for (const QByteArray& request :
         {QByteArray("GET /\xff\xfe/x HTTP/1.1\r\n\r\n"), QByteArray("\r\n\r\n")}) {
        const ServerAnswer answer = askServer(served.server->port(), request);
        EXPECT_FALSE(answer.answered);
        // Together with `answered` being false, this tells a real close from `askServer` giving up
        // after its 10 s.
        EXPECT_TRUE(answer.closedByServer);
    }
    // A head over 8 KB is refused without being read further.
    const QByteArray huge = "GET /" + served.token + "/index.m3u8 HTTP/1.1\r\nX-Fill: " +
                            QByteArray(LiveReviewServer::kMaxHeadBytes, 'a') + "\r\n\r\n";
    // The filler alone is as long as the limit, so the request line pushes the head over it
    // whatever the constant is. Token and name are valid, which leaves the size as the only ground
    // for refusal.
    EXPECT_EQ(askServer(served.server->port(), huge).status, "431 Request Header Fields Too Large");
}

TEST(LiveReviewServer, ClosesSilentAndSlowPeersAndCapsConnections) {
    constexpr int kTimeoutMs = 400;
    ServedFolder served(kTimeoutMs);
    ASSERT_TRUE(served.server);
    const quint16 port = served.server->port();

    // A slow peer that never finishes its head is closed when its time is up, unanswered.
    QTcpSocket slow;
    slow.connectToHost(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(slow.waitForConnected(5000));
    slow.write("GET /");
    slow.flush();
    // A quarter of the time-out, 100 ms of 400, so the second piece is sent while the server
    // should still be waiting for the head.
    QTest::qWait(kTimeoutMs / 4);
    slow.write(served.token);
    slow.flush();
    EXPECT_TRUE(
        TestSupport::waitUntil([&] { return slow.state() == QAbstractSocket::UnconnectedState; }, 5000));
    // Nothing was read from this socket before, so any byte the server had sent would still be
    // here.
    EXPECT_TRUE(slow.readAll().isEmpty());

    // 50 silent peers at once: the server keeps 16 and closes the rest at once; the 16 go at the time-out.
    std::vector<std::unique_ptr<QTcpSocket>> peers;
    for (int i = 0; i < 50; ++i) {
        peers.push_back(std::make_unique<QTcpSocket>());
        peers.back()->connectToHost(QStringLiteral("127.0.0.1"), port);
    }
    // `connectToHost` has taken each socket out of the unconnected state, so finding it there
    // again means its connection ended or failed. The first wait asks for at least 50 - 16 = 34,
    // not exactly that, since some of the kept peers may already have reached their time-out when
    // it looks.
    auto closedCount = [&] {
        return std::count_if(peers.begin(), peers.end(), [](const auto& peer) {
            return peer->state() == QAbstractSocket::UnconnectedState;
        });
    };
    // A busy machine stretches how long the server takes to get round them all.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return closedCount() >= 50 - LiveReviewServer::kMaxConnections; }, 5000));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return closedCount() == 50; }, 5000));
    // And it serves again afterwards.
    EXPECT_EQ(askServer(port, getRequest("/" + served.token + "/index.m3u8")).status, "200 OK");

    // Once cancelled, nothing is answered.
    served.server->cancel();
    // Holds whether the connection is refused or accepted and then closed: `askServer` reports
    // both as unanswered.
    EXPECT_FALSE(askServer(port, getRequest("/" + served.token + "/index.m3u8")).answered);
}

// The session folder is held open from the start: a link put in its place later (the folder moved
// away, a link to another folder under its name) leads the server nowhere else.
TEST(LiveReviewServer, AFolderSwappedForALinkLeadsNowhereElse) {
    TestSupport::TempDir base;
    // The results of `mkdir` go unchecked; if a folder is missing, opening the file in it fails
    // the test below.
    QDir(base.path()).mkdir(QStringLiteral("session"));
    QDir(base.path()).mkdir(QStringLiteral("outside"));
    const QString session = base.filePath(QStringLiteral("session"));
    QFile playlist(session + QStringLiteral("/index.m3u8"));
    ASSERT_TRUE(playlist.open(QIODevice::WriteOnly));
    playlist.write("#EXTM3U\n");
    // Closing flushes the buffered text to disk, so the server finds the full file when asked.
    playlist.close();
    QFile secret(base.filePath(QStringLiteral("outside/index.m3u8")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("outside");
    secret.close();
    auto server = LiveReviewServer::create(session);
    ASSERT_TRUE(server);
    // Taken once and used for both requests, so the only thing that differs between them is what
    // the folder's name leads to.
    const QByteArray path = server->playlistUrl().path().toLatin1();
    EXPECT_EQ(askServer(server->port(), getRequest(path)).body, "#EXTM3U\n");

    // The folder has to move first, as a link cannot be made under a name still in use. Both steps
    // are asserted because without the swap the last checks would pass without testing anything.
    ASSERT_TRUE(QDir(base.path()).rename(QStringLiteral("session"), QStringLiteral("moved")));
    ASSERT_TRUE(QFile::link(base.filePath(QStringLiteral("outside")), session));
    const ServerAnswer answer = askServer(server->port(), getRequest(path));
    // Both folders hold an index.m3u8, so a server that looked the path up again would send
    // "outside". A 404 would pass this check and fail the next, which asks for the original
    // playlist.
    EXPECT_NE(answer.body, "outside");
    EXPECT_EQ(answer.body, "#EXTM3U\n") << "the folder itself, where it went";
}
