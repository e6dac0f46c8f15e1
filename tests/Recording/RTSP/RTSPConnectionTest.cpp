// The connection against a scripted server on 127.0.0.1: the requests it writes, the login
// answers, the failures it reports, and the frames it hands on.
#include "Recording/RTSP/RTSPConnection.h"
#include "Recording/Stream/StreamError.h"
#include "support/ChildProcess.h"
#include "support/EventWait.h"

#include "Platform/Log.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// Forwards to the shared wait with a 5 s default limit. The scripted server's sockets live on the
// test's own thread, so they accept, read and answer only while this wait lets Qt events run; a
// blocking sleep in its place would stall the server. Given a condition that is false for good, it
// serves as a fixed pause.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return TestSupport::waitUntil(condition, timeoutMs);
}

// Two tracks, video with control trackID=1 and audio with trackID=2. A start that takes both sends
// two SETUP requests, so a script that is to reach PLAY needs two SETUP replies.
const QByteArray kSDP =
    "v=0\r\ns=Pitch\r\nm=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\na=control:trackID=1\r\n"
    "m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\na=control:trackID=2\r\n";

// Answers each request with the next scripted reply ("{cseq}" stands for the request's CSeq); a
// reply of "" answers nothing.
class ScriptedServer {
public:
    // The script is used up across the server's whole life, not per connection: a client that
    // connects again gets the next unused reply, not the first one.
    explicit ScriptedServer(QList<QByteArray> script)
        : m_script(std::move(script)) {
        // No port is given, so the system picks a free one and address() reads it back. Tests can
        // then run side by side without a clash over a fixed port.
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            // The socket stays a child of m_server, which deletes it, so the raw pointer must not
            // be used past this object's life. A later connection replaces the pointer, and read()
            // and send() then work on the newer one.
            client = m_server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, [this] { read(); });
        });
    }
    QString address(const QString& scheme = "rtsp", const QString& login = {}) const {
        return scheme + "://" + login + "127.0.0.1:" + QString::number(m_server.serverPort()) + "/live";
    }
    // Writes outside the script, to the connection now held. The client must have connected first,
    // since the pointer is null until then.
    void send(const QByteArray& bytes) { client->write(bytes); }

    QStringList requests; // every request head received
    // Every byte received, in order, including what is not a request, such as the client's answer
    // to a request the server sent. Tests search it for text that must, or must not, have gone
    // out.
    QByteArray raw;
    QTcpSocket* client = nullptr;

private:
    // Cuts the received bytes into heads at each blank line and answers them in order.
    // Content-Length is not looked at, so bytes of a body would be taken as the beginning of the
    // next head.
    void read() {
        const QByteArray bytes = client->readAll();
        raw += bytes;
        // One read may bring half a head or several at once. What has no blank line yet stays in
        // the buffer for the next readyRead.
        m_buffer += bytes;
        qsizetype end;
        while ((end = m_buffer.indexOf("\r\n\r\n")) >= 0) {
            const QString head = QString::fromUtf8(m_buffer.left(end));
            // The 4 removes the blank line's own "\r\n\r\n" too; left in place, it would be found
            // again as an empty head.
            m_buffer.remove(0, end + 4);
            requests << head;
            static const QRegularExpression cseqLine(QStringLiteral("CSeq: (\\d+)"));
            const QString cseq = cseqLine.match(head).captured(1);
            // With the script used up, requests are still recorded but no longer answered, so a
            // test can count a request that should not have come.
            if (m_script.isEmpty())
                continue;
            // An empty reply is taken off the script like any other and writes nothing. It stands
            // for exactly one request left without an answer, and the next request gets the reply
            // after it.
            QByteArray reply = m_script.takeFirst();
            // A reply with a number written out, such as "CSeq: 1", has no placeholder and goes
            // out unchanged.
            reply.replace("{cseq}", cseq.toLatin1());
            client->write(reply);
        }
    }

    QTcpServer m_server;
    QList<QByteArray> m_script;
    // The tail of what was received that does not yet hold a whole head.
    QByteArray m_buffer;
};

// Builds a reply for the script: reply("200 OK") gives "RTSP/1.0 200 OK", the CSeq line with its
// placeholder, and a blank line. Each header passed in must end with its own "\r\n", or it runs
// into what follows. Content-Length is added for a body that is not empty and counts its bytes.
QByteArray reply(const QByteArray& status, const QByteArray& headers = {}, const QByteArray& body = {}) {
    QByteArray text = "RTSP/1.0 " + status + "\r\nCSeq: {cseq}\r\n" + headers;
    if (!body.isEmpty())
        text += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return text + "\r\n" + body;
}

const QByteArray kOptions = reply("200 OK", "Public: OPTIONS, DESCRIBE, SETUP, PLAY, get_parameter\r\n");
// Built from kSDP during static initialisation, so it has to stay below kSDP and reply() in this
// file.
const QByteArray kDescribe = reply("200 OK", "Content-Type: application/sdp\r\n", kSDP);

// Holds what a start or describe ends with. The lock covers a completion that comes on another
// thread than the one waiting in done(). Tests read the result without the lock once done() was
// true, which holds as long as the completion is called once.
template <typename T>
struct Outcome {
    std::mutex lock;
    std::optional<RTSPConnection::Result<T>> result;
    void set(RTSPConnection::Result<T> value) {
        std::lock_guard guard(lock);
        result = std::move(value);
    }
    bool done() {
        std::lock_guard guard(lock);
        return result.has_value();
    }
};

// The selection step between DESCRIBE and SETUP: it returns the description's tracks unchanged and
// in their order, so with kSDP the video is set up first and the sound second.
RTSPConnection::Selection everyTrack() {
    return [](const SDPDescription& sdp) -> RTSPConnection::Result<QList<SDPDescription::MediaTrack>> {
        return sdp.tracks;
    };
}

} // namespace

// Goes through a whole session: OPTIONS, a DESCRIBE answered with 401, the same DESCRIBE with a
// login, two SETUPs and PLAY. Then it sends frames mixed with a request from the server, and last
// tears down. Basic is offered ahead of Digest, and Digest must still be chosen. The Content-Base
// in the second DESCRIBE reply becomes the base of the later request addresses.
TEST(RTSPConnection, PlaysADigestProtectedFeedOverInterleavedTCP) {
    ScriptedServer server(
        {kOptions,
         reply("401 Unauthorized", "WWW-Authenticate: Basic realm=\"cam\"\r\n"
                                   "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\", qop=\"auth\"\r\n"),
         reply("200 OK", "Content-Base: rtsp://127.0.0.1/live/\r\n", kSDP),
         reply("200 OK", "Session: abc123 ;timeout=30\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n"),
         reply("200 OK", "Session: abc123\r\nTransport: RTP/AVP/TCP;interleaved=4-5\r\n"),
         reply("200 OK", "RTP-Info: url=rtsp://127.0.0.1/live/trackID=1;rtptime=1000,"
                         "url=trackID=9;rtptime=5\r\n")});
    // The login is given twice, in the address and as credentials, so that the checks below can
    // tell whether the address part leaks into a request line.
    RTSPConnection connection(QUrl(server.address("rtsp", "user:pw@")), RTSPCredentials{"user", "pw"});
    std::mutex frameLock;
    QStringList frames;
    // Set before the start so that no early frame is missed. The lock is there because the test's
    // thread reads the list while frames may still be arriving.
    connection.onPacket = [&](std::uint8_t channel, const QByteArray& payload) {
        std::lock_guard guard(frameLock);
        frames << QStringLiteral("%1:%2").arg(channel).arg(QString::fromLatin1(payload));
    };
    Outcome<QList<RTSPConnection::PlayingTrack>> outcome;
    connection.connectAndPlay(5, everyTrack(), [&](auto result) { outcome.set(std::move(result)); });
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    // The text after the assertion is evaluated only when it fails, and then the result does hold
    // an RTSPFailure, so the std::get in it does not throw.
    ASSERT_TRUE(std::holds_alternative<QList<RTSPConnection::PlayingTrack>>(*outcome.result))
        << std::get<RTSPFailure>(*outcome.result).description().toStdString();
    const auto& tracks = std::get<QList<RTSPConnection::PlayingTrack>>(*outcome.result);
    ASSERT_EQ(tracks.size(), 2);
    EXPECT_EQ(tracks[0].channel, 0);
    EXPECT_EQ(tracks[1].channel, 4); // the server's Transport reply wins
    // RTP-Info is matched to the tracks by address: the first entry names trackID=1 and brings
    // 1000.
    EXPECT_EQ(tracks[0].startRTPTimestamp, 1000u);
    // The second RTP-Info entry names trackID=9, which no track has, so the sound track is left
    // without a start timestamp rather than given the 5.
    EXPECT_FALSE(tracks[1].startRTPTimestamp);

    // One more than the five steps of a start, since the DESCRIBE refused with 401 is sent again
    // with the login.
    ASSERT_EQ(server.requests.size(), 6);
    const QStringList methods{"OPTIONS", "DESCRIBE", "DESCRIBE", "SETUP", "SETUP", "PLAY"};
    for (int i = 0; i < 6; ++i) {
        // Two forms are accepted: the first requests use the address with the server's port, while
        // those after the DESCRIBE reply follow its Content-Base, which has no port.
        EXPECT_TRUE(server.requests[i].startsWith(methods[i] + " rtsp://127.0.0.1:") ||
                    server.requests[i].startsWith(methods[i] + " rtsp://127.0.0.1/"))
            << server.requests[i].toStdString();
        // The numbers run from 1 to 6 without a gap, and the repeated DESCRIBE takes a new one
        // instead of reusing 2.
        EXPECT_TRUE(server.requests[i].contains(QStringLiteral("\r\nCSeq: %1\r\n").arg(i + 1)));
        // The login never travels in the address, and the password never at all.
        EXPECT_FALSE(server.requests[i].contains("user:pw@"));
        // Looks for the password at the end of a quoted header value, the form it would take if it
        // were written into the Authorization header as it is.
        EXPECT_FALSE(server.requests[i].contains("pw\""));
        // The requests at index 0 and 1 go out before the server has asked for a login. From the
        // repeated DESCRIBE at index 2 on, each request carries one without waiting for another
        // 401.
        EXPECT_EQ(server.requests[i].contains("Authorization: Digest"), i >= 2) << i;
    }
    // The count rises with each request that uses the same nonce: index 2 is its first use and
    // index 5, the PLAY, its fourth.
    EXPECT_TRUE(server.requests[2].contains("nc=00000001"));
    EXPECT_TRUE(server.requests[5].contains("nc=00000004"));
    // Track n asks for channels 2n and 2n+1, for RTP and RTCP: 0-1 for the video and 2-3 for the
    // sound.
    EXPECT_TRUE(server.requests[3].contains("Transport: RTP/AVP/TCP;unicast;interleaved=0-1"));
    // The session id comes from the first SETUP reply, "abc123 ;timeout=30", and is sent back
    // without the space and the parameter.
    EXPECT_TRUE(
        server.requests[4].contains("Session: abc123\r\nTransport: RTP/AVP/TCP;unicast;interleaved=2-3"));
    EXPECT_TRUE(server.requests[5].contains("Range: npt=0.000-\r\nSession: abc123"));
    EXPECT_TRUE(server.requests[3].startsWith("SETUP rtsp://127.0.0.1/live/trackID=1 RTSP/1.0"));

    // Frames, a server request and more frames: all handed on in order, the request answered.
    server.send(QByteArray::fromHex("2400000161") +
                "ANNOUNCE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 40\r\n\r\n" +
                QByteArray::fromHex("2401000162") + QByteArray::fromHex("2409000163"));
    // Each frame is a "$" byte, a channel byte, a two-byte length and the payload; here each
    // payload is one letter. The ANNOUNCE stands between the first two frames, so all three arrive
    // only if the parser finds the framing again after a text message.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard guard(frameLock);
        return frames.size() == 3;
    }));
    // Channel 9 belongs to no track, and its frame is handed on all the same: sorting by channel
    // is left to the receiver.
    EXPECT_EQ(frames, (QStringList{"0:a", "1:b", "9:c"}));
    // The answer repeats the server's own CSeq, 40, and not a number from the client's count.
    ASSERT_TRUE(waitFor([&] { return server.raw.contains("RTSP/1.0 501 Not Implemented\r\nCSeq: 40\r\n"); }));

    connection.teardown();
    // Eight heads: the six requests of the start, the 501 answer, which the server's reader also
    // records as a head, and the TEARDOWN at index 7.
    ASSERT_TRUE(waitFor([&] { return server.requests.size() == 8; }));
    EXPECT_TRUE(server.requests[7].startsWith("TEARDOWN rtsp://127.0.0.1/live/ RTSP/1.0"));
    EXPECT_TRUE(server.requests[7].contains("Session: abc123"));
}

// Runs a table of scripts, each against its own server and connection, and checks how the start
// ends and how many requests it took. The cases that expect no failure matter as much: they list
// odd replies that must not stop a feed from playing.
TEST(RTSPConnection, ReportsEachFailureClearly) {
    using Kind = RTSPFailure::Kind;
    const QByteArray digest = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\n";
    const QByteArray basic = "WWW-Authenticate: Basic realm=\"cam\"\r\n";
    // Same realm with a new nonce, marked stale: the login may be right and only the nonce too
    // old, so one more try with n2 is due.
    const QByteArray stale = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n2\", stale=true\r\n";
    struct Case {
        const char* name;
        QList<QByteArray> script;
        std::optional<RTSPCredentials> credentials;
        std::optional<Kind> failure; // none: plays
        // The exact number of heads the server received. It catches a retry too many as well as a
        // start that gives up too late, even where the failure kind is right.
        int requestsSeen;
        // Left empty, the channels are not compared.
        QList<int> channels = {}; // of the tracks played, when it matters
    };
    const RTSPCredentials login{"user", "pw"};
    // Carries no Transport header, so the cases that use it also need a start that succeeds when
    // the server does not confirm the channels.
    const QByteArray setup = reply("200 OK", "Session: s1\r\n");
    const QByteArray play = reply("200 OK");
    // The counts follow from the scripts: a stale nonce that then plays takes 7, three OPTIONS,
    // one DESCRIBE, two SETUPs and one PLAY. The channels asked for are 0-1 and 2-3. Replies of
    // 6-7 and 0-1 do not overlap and are kept, giving 6 and 0. Replies of 2-3 and 3-4 share
    // channel 3, so both tracks go back to 0 and 2.
    const Case cases[] = {
        {"no login for a 401",
         {reply("401 Unauthorized", digest)},
         std::nullopt,
         Kind::AuthenticationRequired,
         1},
        {"empty login for a 401",
         {reply("401 Unauthorized", digest)},
         RTSPCredentials{},
         Kind::AuthenticationRequired,
         1},
        {"no login for a Basic 401",
         {reply("401 Unauthorized", basic)},
         std::nullopt,
         Kind::AuthenticationRequired,
         1},
        {"wrong password",
         {reply("401 Unauthorized", digest), reply("401 Unauthorized", digest)},
         login,
         Kind::Unauthorized,
         2},
        // Whatever a 401 to the login asks for next, the login was turned down.
        {"the login answered with a bare 401",
         {reply("401 Unauthorized", digest), reply("401 Unauthorized")},
         login,
         Kind::Unauthorized,
         2},
        {"the login answered with a Basic challenge",
         {reply("401 Unauthorized", digest), reply("401 Unauthorized", basic)},
         login,
         Kind::Unauthorized,
         2},
        {"stale nonce answered once",
         {reply("401 Unauthorized", digest), reply("401 Unauthorized", stale), kOptions, kDescribe, setup,
          setup, play},
         login,
         std::nullopt,
         7},
        {"stale twice is a wrong password",
         {reply("401 Unauthorized", digest), reply("401 Unauthorized", stale),
          reply("401 Unauthorized", stale)},
         login,
         Kind::Unauthorized,
         3},
        {"unsupported Digest algorithm",
         {reply("401 Unauthorized",
                "WWW-Authenticate: Digest realm=\"c\", nonce=\"n\", algorithm=SHA-256\r\n")},
         login,
         Kind::UnsupportedAuthentication,
         1},
        {"injected realm never sent",
         {reply("401 Unauthorized", "WWW-Authenticate: Digest realm=\"c\x01X-Evil: 1\", nonce=\"n\"\r\n")},
         login,
         Kind::MalformedResponse,
         1},
        {"401 without a challenge", {reply("401 Unauthorized")}, login, Kind::MalformedResponse, 1},
        {"Basic in clear refused", {reply("401 Unauthorized", basic)}, login, Kind::BasicLoginInClear, 1},
        {"Basic in clear allowed for this camera",
         {reply("401 Unauthorized", basic), kOptions, kDescribe, setup, setup, play},
         RTSPCredentials{"user", "pw", true},
         std::nullopt,
         6},
        // The user's own name is told as such, not as something the server sent.
        {"a quote in the user's name",
         {reply("401 Unauthorized", digest)},
         RTSPCredentials{"co\"ach", "pw"},
         Kind::UnusableLogin,
         1},
        {"a colon in a Basic user name",
         {reply("401 Unauthorized", basic)},
         RTSPCredentials{"co:ach", "pw", true},
         Kind::UnusableLogin,
         1},
        {"huge Content-Length",
         {"RTSP/1.0 200 OK\r\nCSeq: 1\r\nContent-Length: 2000000\r\n\r\n"},
         std::nullopt,
         Kind::MalformedResponse,
         1},
        {"DESCRIBE refused", {kOptions, reply("404 Not Found")}, std::nullopt, Kind::Status, 2},
        // Session time-outs the server wrote oddly take the default or are bounded: they play.
        {"session timeout 0",
         {kOptions, kDescribe, reply("200 OK", "Session: s1;timeout=0\r\n"), setup, play},
         std::nullopt,
         std::nullopt,
         5},
        {"session timeout 60s",
         {kOptions, kDescribe, reply("200 OK", "Session: s1;timeout=60s\r\n"), setup, play},
         std::nullopt,
         std::nullopt,
         5},
        {"session timeout 100000",
         {kOptions, kDescribe, reply("200 OK", "Session: s1;timeout=100000\r\n"), setup, play},
         std::nullopt,
         std::nullopt,
         5},
        {"empty session",
         {kOptions, kDescribe, reply("200 OK", "Session: \r\n"), setup, play},
         std::nullopt,
         std::nullopt,
         5},
        // The channels of the Transport replies: a real channel is required; distinct pairs are
        // kept; replies that put two tracks on one pair give way to the channels asked for.
        {"interleaved=1000",
         {kOptions, kDescribe, reply("200 OK", "Session: s1\r\nTransport: RTP/AVP/TCP;interleaved=1000\r\n")},
         std::nullopt,
         Kind::MalformedResponse,
         3},
        {"distinct channels of the server's choice",
         {kOptions, kDescribe, reply("200 OK", "Session: s1\r\nTransport: RTP/AVP/TCP;interleaved=6-7\r\n"),
          reply("200 OK", "Session: s1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n"), play},
         std::nullopt,
         std::nullopt,
         5,
         {6, 0}},
        {"one pair echoed for both tracks",
         {kOptions, kDescribe, reply("200 OK", "Session: s1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n"),
          reply("200 OK", "Session: s1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n"), play},
         std::nullopt,
         std::nullopt,
         5,
         {0, 2}},
        {"RTP on the other track's RTCP channel",
         {kOptions, kDescribe, reply("200 OK", "Session: s1\r\nTransport: RTP/AVP/TCP;interleaved=2-3\r\n"),
          reply("200 OK", "Session: s1\r\nTransport: RTP/AVP/TCP;interleaved=3-4\r\n"), play},
         std::nullopt,
         std::nullopt,
         5,
         {0, 2}},
        {"a clash, then a channel out of range",
         {kOptions, kDescribe, reply("200 OK", "Session: s1\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n"),
          reply("200 OK", "Session: s1\r\nTransport: RTP/AVP/TCP;interleaved=255\r\n")},
         std::nullopt,
         Kind::MalformedResponse,
         4},
        {"no answer", {kOptions, ""}, std::nullopt, Kind::TimedOut, 2},
        {"not RTSP", {"SSH-2.0-OpenSSH\r\n\r\n"}, std::nullopt, Kind::MalformedResponse, 1},
        // A web server on the port, told as one.
        {"a web server's status line",
         {"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
         std::nullopt,
         Kind::WebServer,
         1},
        {"a web server's bare page",
         {"<!DOCTYPE HTML>\n<html><body>Error</body></html>\n"},
         std::nullopt,
         Kind::WebServer,
         1},
        {"a web page for a description",
         {kOptions, reply("200 OK", "Content-Type: text/html\r\n", "<html></html>")},
         std::nullopt,
         Kind::WebServer,
         2},
    };
    for (const Case& c : cases) {
        // A new server for each case, since a script is used up as it is played and the recorded
        // requests are counted from zero.
        ScriptedServer server(c.script);
        RTSPConnection::Options options;
        // Short, so that the case with no answer ends soon; it has to stay well below the 5 s that
        // waitFor allows for the outcome.
        options.requestTimeoutMs = 400;
        RTSPConnection connection(QUrl(server.address()), c.credentials, options);
        Outcome<QList<RTSPConnection::PlayingTrack>> outcome;
        connection.connectAndPlay(5, everyTrack(), [&](auto result) { outcome.set(std::move(result)); });
        ASSERT_TRUE(waitFor([&] { return outcome.done(); })) << c.name;
        if (c.failure) {
            // Has to end the test on a mismatch, because the std::get that follows throws when the
            // result holds tracks instead.
            ASSERT_TRUE(std::holds_alternative<RTSPFailure>(*outcome.result)) << c.name;
            EXPECT_EQ(std::get<RTSPFailure>(*outcome.result).kind, *c.failure)
                << c.name << ": " << std::get<RTSPFailure>(*outcome.result).description().toStdString();
        } else {
            ASSERT_TRUE(std::holds_alternative<QList<RTSPConnection::PlayingTrack>>(*outcome.result))
                << c.name << ": " << std::get<RTSPFailure>(*outcome.result).description().toStdString();
            if (!c.channels.isEmpty()) {
                // Gathered in the order of the tracks, video first, so {6, 0} and {0, 6} are
                // different results.
                QList<int> played;
                for (const auto& track : std::get<QList<RTSPConnection::PlayingTrack>>(*outcome.result))
                    played << track.channel;
                EXPECT_EQ(played, c.channels) << c.name;
            }
        }
        // Needs no wait of its own: the start ends after the last scripted reply or a time-out,
        // and by then the server has recorded the request concerned.
        EXPECT_EQ(server.requests.size(), c.requestsSeen) << c.name;
        // The realm in one case holds a control byte followed by a header name. Digest repeats the
        // realm in its Authorization header, so the text would show up here if the challenge were
        // answered.
        EXPECT_FALSE(server.raw.contains("X-Evil")) << c.name;
        connection.teardown();
    }
}

// Compares whole messages, so any change to the wording has to be made here too. A failed start is
// told through StreamFailureCopy, which names the host; a stream lost after PLAY is told by the
// failure's own description.
TEST(RTSPConnection, EachSituationIsToldInTrueWords) {
    const QByteArray digest = "WWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\"\r\n";
    const QByteArray basic = "WWW-Authenticate: Basic realm=\"cam\"\r\n";
    const QByteArray setup = reply("200 OK", "Session: s1\r\n");
    // The five replies that bring a start to the playing state: OPTIONS, DESCRIBE, two SETUPs and
    // PLAY.
    const QList<QByteArray> plays{kOptions, kDescribe, setup, setup, reply("200 OK")};
    const RTSPCredentials login{"user", "pw"};
    const QString asksForALogin =
        "127.0.0.1 requires a username and password.\n\nSave this address as a feed "
        "and add the camera's login, or put the login in the address itself.";
    const QString refused = "The username or password was rejected by 127.0.0.1.\n\nCheck the login saved "
                            "with this feed, then try "
                            "again.";
    // Expected for both kinds of web text after PLAY. The same bytes as a first answer would be
    // told as a web server instead.
    const QString lostFraming = "The server sent a response Zentu could not read (lost framing).";
    struct Case {
        const char* situation;
        QList<QByteArray> script;
        std::optional<RTSPCredentials> login;
        QByteArray afterPlay; // what the server sends once the stream plays; empty: the start fails
        QString message;      // the start's message, or the lost stream's description
    };
    const Case cases[] = {
        {"Basic asked, no login typed", {reply("401 Unauthorized", basic)}, std::nullopt, {}, asksForALogin},
        {"Digest asked, no login typed",
         {reply("401 Unauthorized", digest)},
         std::nullopt,
         {},
         asksForALogin},
        {"the typed login refused",
         {reply("401 Unauthorized", digest), reply("401 Unauthorized", digest)},
         login,
         {},
         refused},
        {"the typed login refused with a bare 401",
         {reply("401 Unauthorized", digest), reply("401 Unauthorized")},
         login,
         {},
         refused},
        {"the typed login asked for as Basic over rtsp://",
         {reply("401 Unauthorized", basic)},
         login,
         {},
         "127.0.0.1 takes its password only in a form that anyone on the network between this computer and "
         "the camera could read (a Basic login over rtsp://), so Zentu did not send it.\n\nSend it only on a "
         "network you trust, or use the camera's rtsps:// address if it has one."},
        {"a web server answers first",
         {"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"},
         std::nullopt,
         {},
         "The feed could not be opened.\n\n" + RTSPFailure::of(RTSPFailure::Kind::WebServer).description()},
        // After PLAY only the stream's framing can be lost: the server was an RTSP one.
        {"an HTTP status line after PLAY", plays, std::nullopt, "HTTP/1.1 200 OK\r\n\r\n", lostFraming},
        {"a page after PLAY", plays, std::nullopt, "<html><body>gone</body></html>", lostFraming},
    };
    for (const Case& c : cases) {
        ScriptedServer server(c.script);
        RTSPConnection::Options options;
        options.requestTimeoutMs = 2000;
        const QUrl address(server.address());
        RTSPConnection connection(address, c.login, options);
        std::mutex lock;
        std::optional<RTSPFailure> lost;
        // Must be set before the start, since the loss can follow PLAY at once.
        connection.onDisconnect = [&](const RTSPFailure& failure) {
            std::lock_guard guard(lock);
            lost = failure;
        };
        Outcome<QList<RTSPConnection::PlayingTrack>> outcome;
        connection.connectAndPlay(5, everyTrack(), [&](auto result) { outcome.set(std::move(result)); });
        ASSERT_TRUE(waitFor([&] { return outcome.done(); })) << c.situation;
        QString told;
        // An empty afterPlay means that the start itself has to fail; otherwise it has to succeed
        // first, and the loss is brought about afterwards.
        if (c.afterPlay.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<RTSPFailure>(*outcome.result)) << c.situation;
            told = StreamFailureCopy::message(StreamError::fromRtsp(std::get<RTSPFailure>(*outcome.result)),
                                              address);
        } else {
            ASSERT_TRUE(std::holds_alternative<QList<RTSPConnection::PlayingTrack>>(*outcome.result))
                << c.situation;
            server.send(c.afterPlay);
            ASSERT_TRUE(waitFor([&] {
                std::lock_guard guard(lock);
                return lost.has_value();
            })) << c.situation;
            // Read without the lock, which relies on the loss being reported a single time.
            told = lost->description();
        }
        EXPECT_EQ(told, c.message) << c.situation;
        connection.teardown();
    }
}

// A message once begun has the request time-out to arrive whole, counted from its beginning and
// not from its latest byte. If each byte renewed the limit, the trickling cases would keep the
// connection, and the frames behind the message, waiting for minutes.
TEST(RTSPConnection, AMessageThatDoesNotArriveWholeInTimeEndsTheConnection) {
    struct Case {
        const char* name;
        // May be empty, as in the last case, where the head itself trickles.
        QByteArray begun;   // sent once the stream plays
        QByteArray trickle; // then one byte of it at a time until the loss is told
    };
    const Case cases[] = {
        {"a body that never comes",
         "ANNOUNCE rtsp://127.0.0.1/live RTSP/1.0\r\nCSeq: 9\r\nContent-Length: 50\r\n\r\nv=0",
         {}},
        {"a body that trickles", "RTSP/1.0 200 OK\r\nCSeq: 99\r\nContent-Length: 5000\r\n\r\n",
         QByteArray(5000, 'b')},
        {"a head that trickles", {}, "RTSP/1.0 200 OK\r\nCSeq: 99\r\n" + QByteArray(5000, 'h')},
    };
    // The expected text below says 0.6 s, which is this value in seconds; the two have to change
    // together.
    constexpr int kRequestTimeoutMs = 600;
    for (const Case& c : cases) {
        ScriptedServer server({kOptions, kDescribe, reply("200 OK", "Session: s1\r\n"),
                               reply("200 OK", "Session: s1\r\n"), reply("200 OK")});
        RTSPConnection::Options options;
        options.requestTimeoutMs = kRequestTimeoutMs;
        RTSPConnection connection(QUrl(server.address()), std::nullopt, options);
        std::mutex lock;
        std::optional<RTSPFailure> lost;
        // Counts frames handed on; atomic because the handler need not run on the test's thread.
        std::atomic<int> frames = 0;
        connection.onPacket = [&](std::uint8_t, const QByteArray&) { ++frames; };
        connection.onDisconnect = [&](const RTSPFailure& failure) {
            std::lock_guard guard(lock);
            lost = failure;
        };
        const auto isLost = [&] {
            std::lock_guard guard(lock);
            return lost.has_value();
        };
        Outcome<QList<RTSPConnection::PlayingTrack>> outcome;
        connection.connectAndPlay(5, everyTrack(), [&](auto result) { outcome.set(std::move(result)); });
        ASSERT_TRUE(waitFor([&] { return outcome.done(); })) << c.name;
        ASSERT_TRUE(std::holds_alternative<QList<RTSPConnection::PlayingTrack>>(*outcome.result)) << c.name;
        // Started just before the first bytes go out, so the time measured covers the whole wait
        // of the message.
        QElapsedTimer clock;
        clock.start();
        // A frame behind the message waits with it; the lost message ends the connection.
        server.send(c.begun + (c.trickle.isEmpty() ? QByteArray::fromHex("2400000161") : QByteArray()));
        // Not entered when there is nothing to trickle. Otherwise it sends about one byte every 50
        // ms, some 12 in the 600 ms allowed, so the 5000 bytes cannot all arrive before the limit.
        for (qsizetype at = 0; at < c.trickle.size() && !isLost(); ++at) {
            server.send(c.trickle.mid(at, 1));
            // Both the pause between two bytes and the check for the loss: it returns early once
            // the connection has ended.
            waitFor(isLost, 50);
        }
        ASSERT_TRUE(waitFor(isLost, 10000)) << c.name;
        // The loss must not come early either. The 50 ms are slack for timers that fire slightly
        // ahead of their time.
        EXPECT_GE(clock.elapsed(), kRequestTimeoutMs - 50) << c.name << ": the message had its time";
        EXPECT_EQ(lost->kind, RTSPFailure::Kind::MalformedResponse) << c.name;
        EXPECT_EQ(lost->description(), "The server sent a response Zentu could not read (a message that did "
                                       "not arrive whole within 0.6 s).")
            << c.name;
        // In the first case a complete frame follows the 3 bytes of a body announced as 50. It
        // counts as part of that body, 8 bytes of 50, and must not be handed on as a frame.
        EXPECT_EQ(frames, 0) << c.name;
        connection.teardown();
    }
}

// Checks what is turned down before it costs a request: more tracks than there are channels, and
// addresses that cannot be connected to.
TEST(RTSPConnection, RefusesAddressesAndSelectionsItCannotServe) {
    ScriptedServer server({kOptions, kDescribe});
    RTSPConnection connection(QUrl(server.address()), std::nullopt);
    Outcome<QList<RTSPConnection::PlayingTrack>> outcome;
    connection.connectAndPlay(
        5,
        [](const SDPDescription& sdp) -> RTSPConnection::Result<QList<SDPDescription::MediaTrack>> {
            // Each track needs two channels and a channel number is one byte: 128 tracks fill all
            // 256 channels, and 129 would need 258.
            return QList<SDPDescription::MediaTrack>(129, sdp.tracks.first());
        },
        [&](auto result) { outcome.set(std::move(result)); });
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    ASSERT_TRUE(std::holds_alternative<RTSPFailure>(*outcome.result));
    EXPECT_EQ(std::get<RTSPFailure>(*outcome.result).kind, RTSPFailure::Kind::MalformedResponse);
    EXPECT_EQ(server.requests.size(), 2); // no SETUP went out

    // Port 0 cannot be connected to, 70000 is above the highest port, 65535, and http is not a
    // scheme this connection serves. The scripted server plays no part here.
    for (const char* address :
         {"rtsp://127.0.0.1:0/live", "rtsp://127.0.0.1:70000/live", "http://127.0.0.1/live"}) {
        RTSPConnection refused(QUrl(address), std::nullopt);
        Outcome<RTSPConnection::Description> described;
        refused.describe(2, [&](auto result) { described.set(std::move(result)); });
        ASSERT_TRUE(waitFor([&] { return described.done(); })) << address;
        EXPECT_EQ(std::get<RTSPFailure>(*described.result).kind, RTSPFailure::Kind::InvalidAddress)
            << address;
    }
}

// The server speaks no TLS but has its plain replies ready. A client that fell back to plain text
// would therefore get its description, and the test would notice.
TEST(RTSPConnection, RtspsNeverFallsBackToPlainText) {
    ScriptedServer server({kOptions, kDescribe});
    RTSPConnection connection(QUrl(server.address("rtsps")), RTSPCredentials{"user", "pw"});
    Outcome<RTSPConnection::Description> outcome;
    connection.describe(1, [&](auto result) { outcome.set(std::move(result)); });
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    ASSERT_TRUE(std::holds_alternative<RTSPFailure>(*outcome.result));
    const RTSPFailure failure = std::get<RTSPFailure>(*outcome.result);
    // The server never answers the handshake, and how that ends depends on what is noticed first,
    // so each of the three kinds is accepted.
    EXPECT_TRUE(failure.kind == RTSPFailure::Kind::InsecureConnection ||
                failure.kind == RTSPFailure::Kind::Disconnected ||
                failure.kind == RTSPFailure::Kind::TimedOut)
        << failure.description().toStdString();
    // The bytes of a TLS handshake may well have arrived; what must not be there is a request in
    // readable form.
    EXPECT_FALSE(server.raw.contains("OPTIONS"));
}

TEST(RTSPConnection, ALostStreamIsReportedOnceOnTheMainThread) {
    ScriptedServer server({kOptions, kDescribe, reply("200 OK", "Session: s1\r\n"),
                           reply("200 OK", "Session: s1\r\n"), reply("200 OK")});
    RTSPConnection connection(QUrl(server.address()), std::nullopt);
    std::atomic<int> reports = 0;
    std::atomic<bool> onMainThread = false;
    // A plain object shared with the handler. The handler fills it before it raises the atomic
    // counter, and the test reads it after seeing the counter, so the read finds it complete.
    RTSPFailure reported;
    connection.onDisconnect = [&](const RTSPFailure& failure) {
        reported = failure;
        // Compared with the thread of the QCoreApplication, which is what counts as the main
        // thread here.
        onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++reports;
    };
    Outcome<QList<RTSPConnection::PlayingTrack>> outcome;
    connection.connectAndPlay(5, everyTrack(), [&](auto result) { outcome.set(std::move(result)); });
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    ASSERT_TRUE(std::holds_alternative<QList<RTSPConnection::PlayingTrack>>(*outcome.result));
    // The server closes its end without a word, as a camera that drops the connection would.
    server.client->disconnectFromHost();
    ASSERT_TRUE(waitFor([&] { return reports > 0; }));
    // The condition is never true, so this waits the full 200 ms and gives a second report time to
    // show itself before the count is checked.
    waitFor([] { return false; }, 200);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(reported.kind, RTSPFailure::Kind::Disconnected);
}

// TEARDOWN belongs to a session whose PLAY was answered. If teardown() comes while PLAY is still
// open, the pending start must end with a failure and nothing more may be sent.
TEST(RTSPConnection, TeardownEndsOnlyASessionThatPlayed) {
    struct Case {
        const char* name;
        bool playAnswered;
    };
    for (const Case& c : {Case{"set up, PLAY unanswered", false}, Case{"playing", true}}) {
        // In the first case the last reply is empty: the PLAY is received and recorded but stays
        // unanswered.
        ScriptedServer server({kOptions, kDescribe, reply("200 OK", "Session: s1\r\n"),
                               reply("200 OK", "Session: s1\r\n"), c.playAnswered ? reply("200 OK") : ""});
        RTSPConnection connection(QUrl(server.address()), std::nullopt);
        Outcome<QList<RTSPConnection::PlayingTrack>> outcome;
        connection.connectAndPlay(5, everyTrack(), [&](auto result) { outcome.set(std::move(result)); });
        // The fifth request is the PLAY, so from here on the start has got as far as it can
        // without its reply.
        ASSERT_TRUE(waitFor([&] { return server.requests.size() == 5; })) << c.name;
        if (c.playAnswered) {
            // The reply to PLAY has been written but perhaps not yet read by the client; without
            // this wait, teardown() could overtake it and turn this case into the other.
            ASSERT_TRUE(waitFor([&] { return outcome.done(); })) << c.name;
        }
        QElapsedTimer clock;
        clock.start();
        connection.teardown();
        // The second call must have no effect: no further TEARDOWN and no extra delay.
        connection.teardown();
        // Bounds both calls together, so neither may sit waiting for the server, which has no
        // reply left for a TEARDOWN.
        EXPECT_LT(clock.elapsed(), 1000) << c.name;
        // Holds for the unanswered PLAY too: a start that is torn down still calls its completion,
        // or its caller would wait for ever.
        ASSERT_TRUE(waitFor([&] { return outcome.done(); })) << c.name;
        EXPECT_EQ(std::holds_alternative<RTSPFailure>(*outcome.result), !c.playAnswered) << c.name;
        if (c.playAnswered) {
            ASSERT_TRUE(waitFor([&] { return server.requests.size() == 6; })) << c.name;
            EXPECT_TRUE(server.requests[5].startsWith("TEARDOWN ")) << c.name;
        }
        // Leaves time for a late TEARDOWN, which would make 7 requests in the playing case or 6 in
        // the other.
        waitFor([] { return false; }, 300);
        EXPECT_EQ(server.requests.size(), c.playAnswered ? 6 : 5) << c.name << ": one TEARDOWN at most";
    }
}

TEST(RTSPConnection, ALostStreamStopsItsKeepaliveAndIsLogged) {
    std::mutex lineLock;
    QStringList lines;
    // The sink applies to the whole process and refers to this test's local variables, so it must
    // be taken out again before they go.
    Platform::Log::setSink([&](Platform::Log::Level, const QString& line) {
        std::lock_guard guard(lineLock);
        lines << line;
    });
    // A shared_ptr runs its deleter even for a null pointer, which a unique_ptr would not do. So
    // the sink is removed on every way out, a failed ASSERT included. Being declared after the
    // list and its lock, it is destroyed before them; the server and connection below go earlier
    // still and may log until then.
    const std::shared_ptr<void> restoreLog(nullptr, [](void*) { Platform::Log::setSink(nullptr); });
    // A session time-out of 4 s: a keepalive every 2 s.
    ScriptedServer server({kOptions, kDescribe, reply("200 OK", "Session: s1;timeout=4\r\n"),
                           reply("200 OK", "Session: s1;timeout=4\r\n"), reply("200 OK")});
    RTSPConnection connection(QUrl(server.address()), std::nullopt);
    std::atomic<int> reports = 0;
    connection.onDisconnect = [&](const RTSPFailure&) { ++reports; };
    Outcome<QList<RTSPConnection::PlayingTrack>> outcome;
    connection.connectAndPlay(5, everyTrack(), [&](auto result) { outcome.set(std::move(result)); });
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    ASSERT_TRUE(std::holds_alternative<QList<RTSPConnection::PlayingTrack>>(*outcome.result));
    // A message without a status line loses the framing; the socket itself stays open.
    server.send("HELLO\r\n\r\n");
    // Reports are counted without a look at their kind; the reason is checked through the log line
    // below.
    ASSERT_TRUE(waitFor([&] { return reports > 0; }));
    {
        // The sink may still be adding lines from another thread.
        std::lock_guard guard(lineLock);
        EXPECT_TRUE(
            lines.contains("[Zentu.RTSP] disconnected: The server sent a response Zentu could not read "
                           "(no status line)."))
            << lines.join("\n").toStdString();
    }
    // The time-out of 4 s gives a keepalive every 2 s, so 3 s would show at least one that was
    // still running.
    waitFor([] { return false; }, 3000); // more than one keepalive interval
    // The five requests of the start and nothing after them. The socket is still open, so a
    // keepalive sent now would reach the server and be counted.
    EXPECT_EQ(server.requests.size(), 5)
        << "no keepalive after the loss: " << server.requests.last().toStdString();
    connection.teardown();
}

// The agent takes the application's version; where that is empty, 1.0 stands in for it.
TEST(RTSPConnection, TheUserAgentNamesTheProgramsVersion) {
    struct Case {
        QString version;
        const char* agent;
    };
    for (const Case& c : {Case{"2.3.1", "User-Agent: Zentu/2.3.1"}, Case{"", "User-Agent: Zentu/1.0"}}) {
        // Set before the connection is made, since the value is global to the program and read
        // from there.
        QCoreApplication::setApplicationVersion(c.version);
        ScriptedServer server({kOptions, kDescribe});
        RTSPConnection connection(QUrl(server.address()), std::nullopt);
        Outcome<RTSPConnection::Description> outcome;
        connection.describe(5, [&](auto result) { outcome.set(std::move(result)); });
        ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
        ASSERT_EQ(server.requests.size(), 2);
        // Split into lines so that the whole header has to match: a version with something added
        // to it would not pass, as it would in a plain text search.
        EXPECT_TRUE(server.requests[0].split("\r\n").contains(c.agent)) << server.requests[0].toStdString();
        connection.teardown();
    }
    // Puts back an empty version, so that later tests in the same process do not see the one set
    // here.
    QCoreApplication::setApplicationVersion(QString());
}

TEST(RTSPConnection, AWebServerOnThePortIsToldAsOne) {
    // Python's own web server, as a stream's playlists are often served, on the address's port.
    TestSupport::ChildProcess web;
    // Port 0 lets the system choose a free port, which the server then prints. The -u switches off
    // Python's output buffering; without it the line could stay in the pipe's buffer and the wait
    // below would run out.
    ASSERT_TRUE(web.start(QStringLiteral("/usr/bin/python3"),
                          {"-u", "-m", "http.server", "0", "--bind", "127.0.0.1"}))
        << "python3 is missing";
    int port = 0;
    static const QRegularExpression serving(QStringLiteral("port (\\d+)"));
    QByteArray output;
    ASSERT_TRUE(waitFor([&] {
        // Added up over several reads, since the line may come in pieces. As long as nothing
        // matches, the captured text is empty, toInt() gives 0 and the wait goes on.
        output += web.readAllStandardOutput();
        port = serving.match(QString::fromUtf8(output)).captured(1).toInt();
        return port > 0;
    }));
    RTSPConnection connection(QUrl(QStringLiteral("rtsp://127.0.0.1:%1/index.m3u8").arg(port)), std::nullopt);
    Outcome<RTSPConnection::Description> outcome;
    connection.describe(5, [&](auto result) { outcome.set(std::move(result)); });
    ASSERT_TRUE(waitFor([&] { return outcome.done(); }));
    ASSERT_TRUE(std::holds_alternative<RTSPFailure>(*outcome.result));
    const RTSPFailure failure = std::get<RTSPFailure>(*outcome.result);
    // Here the web server's answer is a real one and not a scripted text, so the recognition has
    // to cope with what such a server sends back to an RTSP request.
    EXPECT_EQ(failure.kind, RTSPFailure::Kind::WebServer) << failure.description().toStdString();
    EXPECT_TRUE(failure.description().contains("web server")) << failure.description().toStdString();
    connection.teardown();
    web.kill();
    // After the kill, waits up to 3 s for the process to end, so that it is not still running when
    // its object is destroyed.
    web.waitForFinished(3000);
}
