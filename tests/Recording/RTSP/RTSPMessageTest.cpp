// The text of requests and responses: what a request looks like on the wire, which values never
// reach it, and how the bytes of a connection split into responses, server requests and frames.
#include "Recording/RTSP/RTSPMessage.h"
#include "Recording/RTSP/RTSPStreamParser.h"

#include <gtest/gtest.h>

namespace {

struct ParsedStream {
    QStringList
        events; // "frame <channel> <payload hex>", "response <code> <cseq> <body>", "request <method>"
    std::optional<QString> error;
};

ParsedStream parseInReads(const QList<QByteArray>& reads) {
    ParsedStream parsed;
    RTSPStreamParser parser;
    parser.onFrame = [&](std::uint8_t channel, const QByteArray& payload) {
        parsed.events << QStringLiteral("frame %1 %2").arg(channel).arg(QString::fromLatin1(payload.toHex()));
    };
    parser.onResponse = [&](const RTSPResponse& response, std::optional<int> cseq) {
        parsed.events << QStringLiteral("response %1 %2 %3")
                             .arg(response.statusCode)
                             .arg(cseq ? QString::number(*cseq) : "-")
                             .arg(QString::fromUtf8(response.body));
    };
    parser.onServerRequest = [&](const RTSPServerRequest& request) {
        parsed.events << "request " + request.method;
    };
    for (const QByteArray& read : reads) {
        parsed.error = parser.append(read);
        if (parsed.error)
            break;
    }
    return parsed;
}

} // namespace

TEST(RTSPMessage, HeadsSplitIntoStatusReasonAndHeaders) {
    const auto head = RTSPMessage::parseHead("RTSP/1.0 401  Unauthorized  here\r\nCSeq: 3\n"
                                             "WWW-Authenticate:\tBasic realm=\"a:b\" \r\nno colon line\r\n");
    EXPECT_EQ(head.statusCode, 401);
    EXPECT_EQ(head.reason, "Unauthorized  here");
    ASSERT_EQ(head.headers.size(), 2);
    EXPECT_EQ(head.headers[1].first, "WWW-Authenticate");
    EXPECT_EQ(head.headers[1].second, "Basic realm=\"a:b\"");
    EXPECT_FALSE(RTSPMessage::parseHead("RTSP/1.0 OK").statusCode);
    EXPECT_FALSE(RTSPMessage::parseHead("RTSP/1.0 +200 OK").statusCode);
    EXPECT_EQ(RTSPMessage::parseHead("RTSP/1.0 200").reason, "");
}

TEST(RTSPMessage, ContentLengthLimits) {
    struct Case {
        const char* value;
        std::optional<qsizetype> length;
    };
    const Case cases[] = {{"0", 0},
                          {" 12\t", 12},
                          {"1048576", 1048576},
                          {"1048577", std::nullopt},
                          {"-1", std::nullopt},
                          {"99999999999999999999999", std::nullopt},
                          {"abc", 0},
                          {"", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RTSPMessage::contentLength({{"content-LENGTH", c.value}}), c.length) << c.value;
    EXPECT_EQ(RTSPMessage::contentLength({}), 0);
}

TEST(RTSPMessage, RequestsAreSortedAndRefuseUnsafeValues) {
    const auto request = RTSPMessage::buildRequest(
        "SETUP", QUrl("rtsp://cam/live/trackID=1"), 3, "1.2",
        {{"Transport", "RTP/AVP/TCP;unicast;interleaved=0-1"}, {"Session", "12345678"}});
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, "SETUP rtsp://cam/live/trackID=1 RTSP/1.0\r\nCSeq: 3\r\nUser-Agent: Zentu/1.2\r\n"
                        "Session: 12345678\r\nTransport: RTP/AVP/TCP;unicast;interleaved=0-1\r\n\r\n");

    struct Case {
        const char* method;
        const char* name;
        const char* value;
    };
    const Case refused[] = {{"PLAY", "Session", "abc\r\nX-Injected: 1"},
                            {"PLAY", "Session", "abc\n"},
                            {"PLAY", "Session", "a\x7f"},
                            {"PLAY", "Bad Name", "1"},
                            {"PLAY", "Bad:Name", "1"},
                            {"PL AY", "Session", "1"},
                            {"PLAY\r\n", "Session", "1"}};
    for (const Case& c : refused)
        EXPECT_FALSE(RTSPMessage::buildRequest(c.method, QUrl("rtsp://cam/"), 1, "1", {{c.name, c.value}}))
            << c.method << " " << c.name << ": " << c.value;
}

TEST(RTSPMessage, AddressesForTheWireAndForLogs) {
    struct Case {
        const char* address;
        const char* wire; // nullptr: refused
        const char* logged;
    };
    const Case cases[] = {
        {"rtsp://cam:8554/live", "rtsp://cam:8554/live", "rtsp://cam:8554/live"},
        {"rtsp://admin:s3cret@cam/live?token=abc", "rtsp://cam/live?token=abc",
         "rtsp://cam/live?<query hidden>"},
        {"rtsp://admin@cam/live", "rtsp://cam/live", "rtsp://cam/live"},
        {"rtsps://a%40b:p%3Aw@cam/x", "rtsps://cam/x", "rtsps://cam/x"},
    };
    for (const Case& c : cases) {
        const QUrl url(c.address);
        const auto wire = RTSPMessage::wireURL(url);
        ASSERT_EQ(wire.has_value(), c.wire != nullptr) << c.address;
        if (wire) {
            EXPECT_EQ(wire->toString(), c.wire);
            EXPECT_FALSE(wire->toString().contains("s3cret"));
        }
        EXPECT_EQ(RTSPMessage::loggable(url), c.logged);
    }

    struct AddressCase {
        const char* address;
        bool usable;
        int port;
    };
    const AddressCase addresses[] = {{"rtsp://cam/live", true, 554},        {"rtsp://cam:1/live", true, 1},
                                     {"rtsps://cam:65535/", true, 65535},   {"rtsp://cam:0/live", false, 554},
                                     {"rtsp://cam:65536/live", false, 554}, {"http://cam/live", false, 554},
                                     {"rtsp:///live", false, 554},          {"rtsp://cam:-1/x", false, 554}};
    for (const AddressCase& c : addresses) {
        EXPECT_EQ(!RTSPMessage::addressProblem(QUrl(c.address)).has_value(), c.usable) << c.address;
        if (c.usable) {
            EXPECT_EQ(RTSPMessage::port(QUrl(c.address)), c.port) << c.address;
        }
    }
}

TEST(RTSPMessage, SessionHeadersTakeTheDefaultForAnUnreadableTimeout) {
    struct Case {
        const char* value;
        const char* identifier; // nullptr: refused; empty: the header is ignored
        double timeout;
        double keepalive;
    };
    const Case cases[] = {
        {"12345678", "12345678", 60, 15},
        {" 12345678 ;timeout=30", "12345678", 30, 15},
        {"abc;timeout=20", "abc", 20, 10},
        {";;abc;timeout=20;timeout=3.5", "abc", 3.5, 2},
        {"abc;foo=bar", "abc", 60, 15},
        // Not a number: the default.
        {"abc;timeout=60s", "abc", 60, 15},
        {"abc;timeout=", "abc", 60, 15},
        {"abc;timeout=nan", "abc", 60, 15},
        {"abc;timeout=inf", "abc", 60, 15},
        // Any number: the keepalive interval bounds it.
        {"abc;timeout=0", "abc", 0, 2},
        {"abc;timeout=-5", "abc", -5, 2},
        {"abc;timeout=100000", "abc", 100000, 15},
        {"abc;timeout=1e300", "abc", 1e300, 15},
        // No identifier: ignored as a missing header would be.
        {"", "", 60, 15},
        {";;;", "", 60, 15},
        // An identifier that would break the requests it is echoed in.
        {"ab\"c", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = RTSPMessage::parseSessionHeader(c.value);
        ASSERT_EQ(std::holds_alternative<RTSPMessage::SessionHeader>(parsed), c.identifier != nullptr)
            << c.value;
        if (c.identifier) {
            const auto& header = std::get<RTSPMessage::SessionHeader>(parsed);
            EXPECT_EQ(header.identifier, c.identifier) << c.value;
            EXPECT_EQ(header.timeoutSeconds, c.timeout) << c.value;
            EXPECT_EQ(RTSPMessage::keepaliveIntervalSeconds(header.timeoutSeconds), c.keepalive) << c.value;
        } else {
            EXPECT_EQ(std::get<RTSPFailure>(parsed).kind, RTSPFailure::Kind::MalformedResponse);
        }
    }
}

TEST(RTSPMessage, TransportRepliesNameOneRealChannel) {
    struct Case {
        std::optional<QString> transport;
        std::optional<int> channel; // -1: refused
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"RTP/AVP/TCP;unicast", std::nullopt},
        {"RTP/AVP/TCP;unicast;interleaved=4-5", 4},
        {"RTP/AVP/TCP;unicast;interleaved=6;ssrc=1", 6},
        {"RTP/AVP/TCP;unicast;Interleaved = 254-255", 254},
        {"RTP/AVP/TCP;unicast;interleaved=1000", -1},
        {"RTP/AVP/TCP;unicast;interleaved=1000-1001", -1},
        {"RTP/AVP/TCP;unicast;interleaved=255", -1},
        {"RTP/AVP/TCP;unicast;interleaved=-1", -1},
        {"RTP/AVP/TCP;unicast;interleaved=x", -1},
    };
    for (const Case& c : cases) {
        const auto channel = RTSPMessage::interleavedChannel(c.transport);
        const QString shown = c.transport.value_or("(none)");
        if (c.channel == -1) {
            ASSERT_TRUE(std::holds_alternative<RTSPFailure>(channel)) << shown.toStdString();
            EXPECT_EQ(std::get<RTSPFailure>(channel).kind, RTSPFailure::Kind::MalformedResponse);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::optional<std::uint8_t>>(channel)) << shown.toStdString();
            const auto named = std::get<std::optional<std::uint8_t>>(channel);
            EXPECT_EQ(named ? std::optional<int>(*named) : std::nullopt, c.channel) << shown.toStdString();
        }
    }
}

TEST(RTSPMessage, EachTrackKeepsAChannelPairOfItsOwn) {
    using Replies = QList<std::optional<std::uint8_t>>;
    struct Case {
        const char* name;
        Replies replied;
        QList<std::uint8_t> channels;
        std::optional<QPair<int, int>> clash;
    };
    const Case cases[] = {
        {"no tracks", {}, {}, std::nullopt},
        {"replies name none: the channels asked for", {std::nullopt, std::nullopt}, {0, 2}, std::nullopt},
        {"the channels asked for, echoed", {0, 2}, {0, 2}, std::nullopt},
        {"other distinct channels are kept", {4, 0}, {4, 0}, std::nullopt},
        {"the top of the range", {252, 254}, {252, 254}, std::nullopt},
        {"one pair for both: the channels asked for", {0, 0}, {0, 2}, QPair<int, int>(0, 0)},
        {"RTP on the other track's RTCP", {2, 3}, {0, 2}, QPair<int, int>(2, 3)},
        {"an echo meeting a track whose reply named none", {std::nullopt, 0}, {0, 2}, QPair<int, int>(0, 0)},
        {"one pair for three tracks", {10, 10, 10}, {0, 2, 4}, QPair<int, int>(10, 10)},
    };
    for (const Case& c : cases) {
        const RTSPMessage::TrackChannels channels = RTSPMessage::trackChannels(c.replied);
        EXPECT_EQ(channels.channels, c.channels) << c.name;
        EXPECT_EQ(channels.clash, c.clash) << c.name;
    }
}

TEST(RTSPMessage, RTPInfoMatchesTrackControls) {
    const auto entries = RTSPMessage::parseRTPInfo(
        "url=rtsp://cam/live/trackID=1;seq=1;rtptime=4294967295, url=trackID=2/;rtptime=17,url=x;rtptime=-1");
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].rtpTime, 4294967295u);
    EXPECT_EQ(RTSPMessage::matchRTPInfo(entries, "rtsp://cam/live/trackID=1/"), 4294967295u);
    EXPECT_EQ(RTSPMessage::matchRTPInfo(entries, "rtsp://cam/live/trackID=2"), 17u);
    EXPECT_FALSE(RTSPMessage::matchRTPInfo(entries, "rtsp://cam/live/trackID=3"));
    EXPECT_TRUE(RTSPMessage::parseRTPInfo(std::nullopt).isEmpty());

    // An rtptime of 2^32 or more keeps its low 32 bits; one that is no unsigned 64-bit number is
    // not read.
    struct Case {
        const char* rtptime;
        std::optional<std::uint32_t> kept;
    };
    const Case cases[] = {
        {"4294967296", 0u},
        {"4294967297", 1u},
        {"18446744073709551615", 4294967295u},
        {"18446744073709551616", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"5x", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = RTSPMessage::parseRTPInfo(QStringLiteral("url=trackID=1;rtptime=") + c.rtptime);
        EXPECT_EQ(read.isEmpty() ? std::nullopt : std::optional<std::uint32_t>(read[0].rtpTime), c.kept)
            << c.rtptime;
    }
}

TEST(RTSPStreamParser, SplitsResponsesAndFramesInStreamOrder) {
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QStringList events;
    };
    const QByteArray response = "RTSP/1.0 200 OK\r\nCSeq: 2\r\ncontent-length: 3\r\n\r\nsdp";
    const QByteArray frame = QByteArray::fromHex("2401000380aabb");
    const Case cases[] = {
        {"response and frames in one read",
         {frame + response + QByteArray::fromHex("24000000")},
         {"frame 1 80aabb", "response 200 2 sdp", "frame 0 "}},
        {"frame split across reads", {frame.left(2), frame.mid(2, 3), frame.mid(5)}, {"frame 1 80aabb"}},
        {"body arrives later",
         {response.left(response.size() - 2), response.right(2)},
         {"response 200 2 sdp"}},
        {"response without CSeq", {"RTSP/1.0 200 OK\r\n\r\n"}, {"response 200 - "}},
        {"server requests are handed on, body skipped",
         {"ANNOUNCE rtsp://cam/ RTSP/1.0\r\nCSeq: 9\r\nContent-Length: 4\r\n\r\nv=0\n" + frame},
         {"request ANNOUNCE", "frame 1 80aabb"}},
    };
    for (const Case& c : cases) {
        const ParsedStream parsed = parseInReads(c.reads);
        EXPECT_FALSE(parsed.error) << c.name;
        EXPECT_EQ(parsed.events, c.events) << c.name;
    }
}

TEST(RTSPStreamParser, FramingErrorsStopTheStream) {
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        std::optional<QString> error;
    };
    const QByteArray response = "RTSP/1.0 200 OK\r\nCSeq: 2\r\n\r\n";
    const QByteArray frame = QByteArray::fromHex("24000000");
    const Case cases[] = {
        {"65536 bytes without a head end wait", {QByteArray(65536, 'x')}, std::nullopt},
        {"one more is lost framing", {QByteArray(65537, 'x')}, "lost framing"},
        {"one more in a later read", {QByteArray(65536, 'x'), "x"}, "lost framing"},
        {"head not UTF-8", {"RTSP/1.0 200 \xff\xfe\r\n\r\n"}, "non-UTF8 headers"},
        {"no status line", {"HELLO\r\n\r\n"}, "no status line"},
        {"negative Content-Length", {"RTSP/1.0 200 OK\r\nContent-Length: -5\r\n\r\n"}, "bad Content-Length"},
        {"Content-Length above 1 MB",
         {"RTSP/1.0 200 OK\r\nContent-Length: 1048577\r\n\r\n"},
         "bad Content-Length"},
        // Only the first answer can tell a web server on the port; later the same bytes are a
        // stream that lost its framing.
        {"a web server's status line first", {"HTTP/1.1 400 Bad Request\r\n\r\n"}, "web server"},
        {"a bare page first", {"<html>"}, "web server"},
        {"a status line after a response", {response, "HTTP/1.1 200 OK\r\n\r\n"}, "lost framing"},
        {"a page after a frame", {frame, "<html>"}, "lost framing"},
        {"a page right after a response, in its read", {response + "<html>"}, "lost framing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseInReads(c.reads).error, c.error) << c.name;

    // After an error nothing more is handed on.
    RTSPStreamParser parser;
    int frames = 0;
    parser.onFrame = [&](std::uint8_t, const QByteArray&) { ++frames; };
    EXPECT_TRUE(parser.append("HELLO\r\n\r\n"));
    EXPECT_TRUE(parser.append(QByteArray::fromHex("24000000")));
    EXPECT_EQ(frames, 0);
}

TEST(RTSPStreamParser, KeepsItsBufferBounded) {
    RTSPStreamParser parser;
    int frames = 0;
    parser.onFrame = [&](std::uint8_t, const QByteArray&) { ++frames; };
    const QByteArray frame =
        QByteArray::fromHex("2400") + QByteArray::fromHex("1000") + QByteArray(0x1000, 'p');
    QByteArray stream;
    for (int i = 0; i < 200; ++i)
        stream += frame;
    // Reads that cut frames anywhere: the buffer never holds much more than one partial frame.
    qsizetype largestBuffer = 0;
    for (qsizetype at = 0; at < stream.size(); at += 1000) {
        ASSERT_FALSE(parser.append(stream.mid(at, 1000)).has_value());
        largestBuffer = std::max(largestBuffer, parser.bufferedBytes());
    }
    EXPECT_EQ(frames, 200);
    EXPECT_EQ(parser.bufferedBytes(), 0);
    EXPECT_LT(largestBuffer, frame.size());
}

TEST(RTSPStreamParser, ReadsAHeadOnceWhileItsBodyTrickles) {
    // A head of some 50 KB (under the 64 KB limit) with a 20,000-byte body, behind 160 KB of frames
    // (so the buffer is compacted while the body is still coming), and a frame after it.
    QByteArray head = "RTSP/1.0 200 OK\r\nCSeq: 7\r\n";
    for (int i = 0; head.size() < 50000; ++i)
        head += "X-Padding-" + QByteArray::number(i) + ": " + QByteArray(40, 'p') + "\r\n";
    head += "Content-Length: 20000\r\n\r\n";
    const QByteArray body = QByteArray(19999, 'b') + "!";
    QByteArray frames;
    for (int i = 0; i < 40; ++i)
        frames += QByteArray::fromHex("24020fa0") + QByteArray(4000, 'f');
    const QByteArray trailingFrame = QByteArray::fromHex("2403000161");
    struct Case {
        const char* name;
        int headPiece; // bytes per read
        int bodyPiece;
    };
    const Case cases[] = {
        {"head whole, body in 10-byte reads", 0, 10},
        {"head in 7-byte reads, body whole", 7, 0},
        {"both in 64-byte reads", 64, 64},
    };
    for (const Case& c : cases) {
        RTSPStreamParser parser;
        int framesSeen = 0;
        QStringList responses;
        QByteArray bodyRead;
        parser.onFrame = [&](std::uint8_t channel, const QByteArray& payload) {
            ++framesSeen;
            if (channel == 3)
                responses << "frame after: " + QString::fromLatin1(payload);
        };
        parser.onResponse = [&](const RTSPResponse& response, std::optional<int> cseq) {
            responses << QStringLiteral("response %1 %2").arg(response.statusCode).arg(cseq.value_or(-1));
            bodyRead = response.body;
        };
        const auto feed = [&](const QByteArray& bytes, int piece) {
            const int step = piece > 0 ? piece : int(bytes.size());
            for (qsizetype at = 0; at < bytes.size(); at += step) {
                ASSERT_FALSE(parser.append(bytes.mid(at, step))) << c.name;
                EXPECT_TRUE(parser.isInsideMessage()) << c.name;
            }
        };
        // The frames and the head (or its first bytes) in one read: the frames are dropped from the
        // buffer while the message is still arriving.
        const qsizetype firstHeadBytes = c.headPiece > 0 ? 100 : head.size();
        ASSERT_FALSE(parser.append(frames + head.left(firstHeadBytes))) << c.name;
        EXPECT_EQ(framesSeen, 40) << c.name;
        EXPECT_EQ(parser.bufferedBytes(), firstHeadBytes) << c.name;
        EXPECT_TRUE(parser.isInsideMessage()) << c.name;
        feed(head.mid(firstHeadBytes), c.headPiece);
        EXPECT_EQ(parser.headsRead(), 1u) << c.name;
        feed(body.left(body.size() - 1), c.bodyPiece);
        ASSERT_FALSE(parser.append(body.right(1) + trailingFrame)) << c.name;

        EXPECT_EQ(responses, (QStringList{"response 200 7", "frame after: a"})) << c.name;
        EXPECT_EQ(bodyRead, body) << c.name;
        EXPECT_EQ(framesSeen, 41) << c.name;
        EXPECT_FALSE(parser.isInsideMessage()) << c.name;
        EXPECT_EQ(parser.bufferedBytes(), 0) << c.name;
        // The head was read once, and each byte of it searched about once (a read may look again at
        // the three bytes before it, where the end of a head could begin): no read starts over.
        EXPECT_EQ(parser.headsRead(), 1u) << c.name;
        EXPECT_EQ(parser.messagesRead(), 1u) << c.name;
        EXPECT_LE(parser.bytesSearched(), head.size() + 3 * (head.size() / std::max(c.headPiece, 1) + 1))
            << c.name;
    }
}

TEST(RTSPMessage, ServerRequestsGetAnAnswer) {
    EXPECT_EQ(RTSPMessage::replyToServerRequest({"GET_PARAMETER", {{"CSeq", "7"}}}),
              "RTSP/1.0 200 OK\r\nCSeq: 7\r\n\r\n");
    EXPECT_EQ(RTSPMessage::replyToServerRequest({"ANNOUNCE", {{"cseq", " 8 "}}}),
              "RTSP/1.0 501 Not Implemented\r\nCSeq: 8\r\n\r\n");
    EXPECT_EQ(RTSPMessage::replyToServerRequest({"SET_PARAMETER", {{"CSeq", "8\r\nX: y"}}}),
              "RTSP/1.0 501 Not Implemented\r\n\r\n");
}
