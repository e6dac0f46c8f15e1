// Session descriptions as cameras send them, the control addresses SETUP goes to, and the
// hexadecimal configuration values of audio tracks.
#include "Recording/RTSP/SDPDescription.h"
#include "Recording/RTSP/RTSPMessage.h"

#include <gtest/gtest.h>

using Kind = SDPDescription::MediaTrack::Kind;

TEST(SDPDescription, ReadsACameraDescription) {
    // Shaped like the examples of RFC 6184 and RFC 3640, with a sender-clock extension.
    const QString sdp = "v=0\r\n"
                        "o=- 2890844526 2890842807 IN IP4 192.0.2.12\r\n"
                        " s=Front door \r\n"
                        "s=\r\n"
                        "a=control:*\r\n"
                        "m=video 0 RTP/AVP 96\r\n"
                        "a=rtpmap:96 h264/90000\r\n"
                        "a=fmtp:96 profile-level-id=42A01E; packetization-mode=1; "
                        "sprop-parameter-sets=Z0IACpZTBYmI,aMljiA==\r\n"
                        "a=extmap:3/sendonly urn:ietf:params:RTP-HDREXT:NTP-64\r\n"
                        "a=control:trackID=1\r\n"
                        "s=ignored inside a section\r\n"
                        "m=audio 0 RTP/AVP 97\r\n"
                        "a=rtpmap:97 mpeg4-generic/48000/2\r\n"
                        "a=fmtp:97 streamtype=5; mode=AAC-hbr; config=1190; SizeLength=13; IndexLength=3\r\n"
                        "a=control:trackID=2\r\n"
                        "m=audio 0 RTP/AVP 0\r\n"
                        "a=control:trackID=3\r\n"
                        "m=video 0 RTP/AVP 98\r\n"
                        "a=rtpmap:98 H265/90000\r\n";
    const SDPDescription description(sdp);
    EXPECT_EQ(description.sessionName, "Front door");
    EXPECT_EQ(description.sessionControl, "*");
    ASSERT_EQ(description.tracks.size(), 3);

    const SDPDescription::MediaTrack& video = description.tracks[0];
    EXPECT_EQ(video.kind, Kind::Video);
    EXPECT_EQ(video.payloadType, 96);
    EXPECT_EQ(video.encodingName, "H264");
    EXPECT_EQ(video.clockRate, 90000);
    EXPECT_FALSE(video.channels);
    EXPECT_EQ(video.control, "trackID=1");
    EXPECT_EQ(video.formatParameters.value("sprop-parameter-sets"), "Z0IACpZTBYmI,aMljiA==");
    EXPECT_EQ(video.formatParameters.value("packetization-mode"), "1");
    EXPECT_EQ(video.senderClockExtensionID, 3);

    const SDPDescription::MediaTrack& audio = description.tracks[1];
    EXPECT_EQ(audio.kind, Kind::Audio);
    EXPECT_EQ(audio.encodingName, "MPEG4-GENERIC");
    EXPECT_EQ(audio.clockRate, 48000);
    EXPECT_EQ(audio.channels, 2);
    EXPECT_EQ(audio.formatParameters.value("sizelength"), "13");
    EXPECT_FALSE(audio.senderClockExtensionID);

    // The section without rtpmap is no track and passes nothing on.
    EXPECT_EQ(description.tracks[2].encodingName, "H265");
    EXPECT_FALSE(description.tracks[2].control);
    EXPECT_EQ(description.videoTrack(), &description.tracks[0]);
    EXPECT_EQ(description.audioTrack(), &description.tracks[1]);
}

TEST(SDPDescription, LineEndingsAndOddLines) {
    const char* body[] = {"s=Cam",
                          "m=video 0 RTP/AVP",
                          "a=rtpmap:x H264/90000",
                          "a=extmap:0 urn:x:rtp-hdrext:ntp-64",
                          "m=text 0 RTP/AVP x",
                          "a=rtpmap:97 t140/1000/oops",
                          "m=game 0 RTP/AVP 5",
                          "a=control:rtsp://cam/session"};
    for (const char* separator : {"\r\n", "\n", "\r", "\r\n\r\n"}) {
        QStringList lines;
        for (const char* line : body)
            lines << line;
        const SDPDescription description(lines.join(separator));
        EXPECT_EQ(description.sessionName, "Cam") << separator;
        ASSERT_EQ(description.tracks.size(), 2);
        EXPECT_EQ(description.tracks[0].payloadType, 96); // no format on the m line
        EXPECT_FALSE(description.tracks[0].senderClockExtensionID);
        EXPECT_EQ(description.tracks[1].kind, Kind::Text);
        EXPECT_EQ(description.tracks[1].clockRate, 1000);
        EXPECT_FALSE(description.tracks[1].channels);
        // After an unknown kind the parser is at session level again.
        EXPECT_EQ(description.sessionControl, "rtsp://cam/session");
    }
    EXPECT_TRUE(SDPDescription("").tracks.isEmpty());
    EXPECT_FALSE(SDPDescription("").audioTrack());
}

TEST(SDPDescription, ControlAddresses) {
    struct Case {
        const char* control; // nullptr: none
        const char* base;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "rtsp://cam/live", "rtsp://cam/live"},
        {"*", "rtsp://cam/live", "rtsp://cam/live"},
        {"trackID=1", "rtsp://cam/live", "rtsp://cam/live/trackID=1"},
        {"trackID=1", "rtsp://cam/live/", "rtsp://cam/live/trackID=1"},
        {"RTSP://other:8554/a", "rtsp://cam/live", "RTSP://other:8554/a"},
        {"/abs", "rtsp://cam/live/", "rtsp://cam/live//abs"},
    };
    for (const Case& c : cases) {
        SDPDescription::MediaTrack track;
        if (c.control)
            track.control = QString(c.control);
        EXPECT_EQ(track.controlURL(QUrl(c.base)).toString(), QUrl(c.expected).toString()) << c.expected;
    }
}

TEST(SDPDescription, ClockRatesAndTrackCountsAreCheckedBeforeSetUp) {
    struct Case {
        const char* rtpmap;
        bool usable;
    };
    const Case cases[] = {{"96 H264/90000", true},    {"96 H264/0", false},
                          {"96 H264/-8000", false},   {"96 H264/1000000", true},
                          {"96 H264/1000001", false}, {"96 H264/99999999999", false}};
    for (const Case& c : cases) {
        const SDPDescription description(QStringLiteral("m=video 0 RTP/AVP 96\na=rtpmap:%1\n").arg(c.rtpmap));
        ASSERT_EQ(description.tracks.size(), 1);
        const auto problem = RTSPMessage::selectionProblem(description.tracks);
        EXPECT_EQ(!problem.has_value(), c.usable) << c.rtpmap;
        if (problem) {
            EXPECT_EQ(problem->kind, RTSPFailure::Kind::MalformedResponse);
        }
    }
    const QList<SDPDescription::MediaTrack> allowed(RTSPMessage::kMaximumTracks);
    EXPECT_FALSE(RTSPMessage::selectionProblem(allowed));
    const QList<SDPDescription::MediaTrack> tooMany(RTSPMessage::kMaximumTracks + 1);
    EXPECT_TRUE(RTSPMessage::selectionProblem(tooMany));
}

TEST(SDPDescription, HexadecimalValues) {
    EXPECT_EQ(bytesFromHex("0aFF"), QByteArray::fromHex("0aff"));
    EXPECT_EQ(bytesFromHex(""), QByteArray());
    EXPECT_TRUE(bytesFromHex("").has_value());
    for (const char* bad : {"abc", "0g", "0a ff", " 0a", "é0"})
        EXPECT_FALSE(bytesFromHex(QString::fromUtf8(bad))) << bad;
}
