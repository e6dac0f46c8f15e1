/*
 * Pins the wording and the retry decision that each kind of stream failure yields. Errors are
 * built in place, so no server or camera takes part. The first test sends a table of errors
 * through the four functions that turn an error into a full message, its first line, a
 * wait-or-give-up answer and a diagnosis. The second covers an address without a host, the HLS
 * text with and without a detail, and the short reason given while a check is repeated. Texts are
 * mostly compared whole, so a change of wording has to be made here too.
 */
#include "Recording/Stream/StreamError.h"

#include <gtest/gtest.h>

#include <QUrl>

using namespace StreamFailureCopy;
using RtspKind = RTSPFailure::Kind;

namespace {
// The address carries a login, a port and a path, yet the expected texts name only cam.local: the
// exact comparison fails if a message prints more of the address.
const QUrl kCamera(QStringLiteral("rtsp://admin:pw@cam.local:554/live"));

// Only a status row needs a code; the other kinds leave it at 0, and an empty detail is itself a
// case, as in the "no video track" row.
StreamError rtsp(RtspKind kind, const QString& detail = {}, int code = 0) {
    return StreamError::fromRtsp(RTSPFailure{kind, detail, code});
}
} // namespace

TEST(StreamFailureCopy, TextsWaitingAndDiagnosis) {
    // The headline has no field of its own, because the loop derives it from the message.
    struct Case {
        const char* name;
        StreamError error;
        QString message;
        bool worthWaiting;
        QString diagnosis;
    };
    // The status rows differ by code: 404 has its own message that drops the server's phrase,
    // though the diagnosis keeps it, while 503 and 403 share a message and differ in whether
    // waiting helps. Rows whose expected text calls hlsMessage or encrypted check that this text
    // passes through unchanged, not how it is worded.
    const std::vector<Case> cases = {
        {"unreachable", rtsp(RtspKind::Unreachable, "Connection refused"),
         "Zentu could not reach cam.local.\n\nConnection refused\n\nCheck the address and that this computer "
         "is "
         "on the "
         "right network.",
         true, "RTSP unreachable: Connection refused"},
        {"404 whatever its phrase", rtsp(RtspKind::Status, "Gone Fishing", 404),
         "Nothing is publishing at that address on cam.local.\n\nThe server answered, so it is reachable, "
         "but that "
         "path is not live. Links that are generated per recording stop working when that recording ends. "
         "Check the "
         "address, or get a fresh link.",
         true, "RTSP status 404 Gone Fishing"},
        {"503", rtsp(RtspKind::Status, "Service Unavailable", 503),
         "cam.local turned the connection down (503 Service Unavailable).\n\nCheck that the address points "
         "at a "
         "stream this camera is publishing.",
         true, "RTSP status 503 Service Unavailable"},
        {"403", rtsp(RtspKind::Status, "Forbidden", 403),
         "cam.local turned the connection down (403 Forbidden).\n\nCheck that the address points at a stream "
         "this "
         "camera is publishing.",
         false, "RTSP status 403 Forbidden"},
        {"malformed", rtsp(RtspKind::MalformedResponse, "no CSeq"),
         "The feed could not be opened.\n\n" +
             RTSPFailure{RtspKind::MalformedResponse, "no CSeq", 0}.description(),
         false, "RTSP malformed response: no CSeq"},
        {"no video track", rtsp(RtspKind::NoPlayableVideoTrack),
         "This feed does not offer a video track to record.", false,
         "no playable video track (none offered)"},
        {"other codec", rtsp(RtspKind::NoPlayableVideoTrack, "H265"),
         "This feed sends H265 video, which Zentu cannot record yet.\n\nSet the camera's stream to H.264 and "
         "try "
         "again.",
         false, "no playable video track (H265)"},
        {"timed out", rtsp(RtspKind::TimedOut),
         "cam.local did not respond within 15 seconds.\n\nCheck that the camera is powered on and that this "
         "computer is on the same network — arena cameras are usually not reachable from outside it.",
         true, "RTSP timed out"},
        {"unauthorized", rtsp(RtspKind::Unauthorized),
         "The username or password was rejected by cam.local.\n\nCheck the login saved with this feed, then "
         "try again.",
         false, "RTSP unauthorized"},
        {"login needed", rtsp(RtspKind::AuthenticationRequired),
         "cam.local requires a username and password.\n\nSave this address as a feed and add the camera's "
         "login, or put the login in the address itself.",
         false, "RTSP authentication required"},
        {"disconnected", rtsp(RtspKind::Disconnected),
         "The feed could not be opened.\n\nThe connection to the feed was lost.", true,
         "RTSP disconnected (socket closed under the request)"},
        {"not playable", StreamError::notPlayable("Just this."), "Just this.", true, "stream: Just this."},
        {"hls, not yet", StreamError::hlsNotPlayable(QString("No segments yet.")),
         hlsMessage(QString("No segments yet.")), true, "stream: " + hlsMessage(QString("No segments yet."))},
        {"hls, for good", StreamError::hlsNotPlayable(QString("Too large."), true),
         hlsMessage(QString("Too large.")), false, "stream: " + hlsMessage(QString("Too large."))},
        {"encrypted", StreamError::encrypted("AES-128"), StreamError::encrypted("AES-128").text, false,
         "stream: " + StreamError::encrypted("AES-128").text},
        {"other", StreamError::other("IOError", "Disk gone."), "The feed could not be opened.\n\nDisk gone.",
         false, "IOError: Disk gone."},
        {"cancelled", StreamError::cancelled(), "The feed could not be opened.\n\nThe check was cancelled.",
         false, "CancellationError: The check was cancelled."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(message(c.error, kCamera), c.message) << c.name;
        // The headline is what precedes the first blank line; a message without one, such as "Just
        // this.", is its own headline.
        EXPECT_EQ(headline(c.error, kCamera), c.message.split("\n\n").first()) << c.name;
        // The answer comes from the error alone: the two HLS rows differ in it through the flag
        // given to hlsNotPlayable.
        EXPECT_EQ(isWorthWaitingFor(c.error), c.worthWaiting) << c.name;
        EXPECT_EQ(diagnosis(c.error), c.diagnosis) << c.name;
    }
}

TEST(StreamFailureCopy, HostFallbackAndHlsText) {
    // A relative URL has an empty host, so the address itself stands in the sentence where the
    // host would be.
    EXPECT_EQ(headline(rtsp(RtspKind::TimedOut), QUrl("just/a/path")),
              "just/a/path did not respond within 15 seconds.");
    EXPECT_EQ(hlsMessage(std::nullopt),
              "The stream could not be opened.\n\nCheck that the address points at a live "
              "stream (usually an .m3u8 address) and that the server is up.");
    // The detail becomes a paragraph between the opening and the advice, which both stay as they
    // are without one.
    EXPECT_EQ(
        hlsMessage(QString("It said 404.")),
        "The stream could not be opened.\n\nIt said 404.\n\nCheck that the address points at a live stream "
        "(usually an .m3u8 address) and that the server is up.");
    EXPECT_TRUE(
        StreamError::encrypted("SAMPLE-AES").text.startsWith("This stream is encrypted (SAMPLE-AES)"));

    // While a check is tried again, its reason is what it found, where it found something.
    EXPECT_EQ(waitingReason(StreamError::hlsNotPlayable(QString("It said 404.")), kCamera), "It said 404.");
    // With no detail to give, the reason falls back to the first paragraph of the HLS text.
    EXPECT_EQ(waitingReason(StreamError::hlsNotPlayable(std::nullopt), kCamera),
              "The stream could not be opened.");
    // An RTSP timeout gives its headline alone, without the advice that follows it in the full
    // message.
    EXPECT_EQ(waitingReason(rtsp(RtspKind::TimedOut), kCamera),
              "cam.local did not respond within 15 seconds.");
}
