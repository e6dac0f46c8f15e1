/*
 * Builds stream errors and puts them into words for different uses: message() gives the full text
 * with advice, headline() its first paragraph, waitingReason() the shortest useful cause, and
 * diagnosis() a technical line. Each chooses by the error's kind, and an RTSP error by the kind of
 * the RTSPFailure inside it as well. The texts separate their paragraphs with a blank line, and
 * headline() depends on that. isWorthWaitingFor() sorts the same kinds into those that may pass
 * with time and those that will not.
 */
#include "Recording/Stream/StreamError.h"

#include <QUrl>

StreamError StreamError::encrypted(const QString& method) {
    // The members are filled by position, so a change of their order in the struct has to be
    // followed here.
    return {Kind::Encrypted,
            {},
            QStringLiteral("This stream is encrypted (%1), and Zentu does not record encrypted streams.\n\n"
                           "Ask the broadcaster for an address of the stream without encryption.")
                .arg(method),
            {},
            {}};
}

// The cause is kept twice: inside the full text, and alone in `cause`, from where waitingReason()
// can show it without the advice. With no cause given it is empty, and waitingReason() falls back
// to the headline.
StreamError StreamError::hlsNotPlayable(const std::optional<QString>& cause, bool lasting) {
    StreamError error = notPlayable(StreamFailureCopy::hlsMessage(cause));
    error.cause = cause.value_or(QString());
    error.lasting = lasting;
    return error;
}

QString StreamError::description() const {
    switch (kind) {
    case Kind::Rtsp:
        return rtsp.description();
    case Kind::NotPlayable:
    case Kind::Encrypted:
    case Kind::Cancelled:
    case Kind::Other:
        return text;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that checks enum switches can point out a new kind.
    return text;
}

namespace StreamFailureCopy {

namespace {
// Ends with the paragraph break, so the headline of every message that starts with it is "The feed
// could not be opened."
const QString kNotOpened = QStringLiteral("The feed could not be opened.\n\n");
} // namespace

QString rtspMessage(const RTSPFailure& failure, const QString& host) {
    using Kind = RTSPFailure::Kind;
    switch (failure.kind) {
    case Kind::Unreachable:
        // One arg() call fills both places in a single pass, so a percent sequence inside the host
        // is not taken for the place of the detail.
        return QStringLiteral("Zentu could not reach %1.\n\n%2\n\nCheck the address and that this computer "
                              "is on the right "
                              "network.")
            .arg(host, failure.detail);
    case Kind::Status:
        // A 404 has a text of its own, as the server was reached and only the path is missing.
        // Other codes are shown with their detail: 453 with "Not Enough Bandwidth" reads "(453 Not
        // Enough Bandwidth)".
        if (failure.code == 404)
            return QStringLiteral(
                       "Nothing is publishing at that address on %1.\n\nThe server answered, so it is "
                       "reachable, but that path is not live. Links that are generated per recording "
                       "stop working when that recording ends. Check the address, or get a fresh link.")
                .arg(host);
        return QStringLiteral(
                   "%1 turned the connection down (%2 %3).\n\nCheck that the address points at a stream "
                   "this camera is publishing.")
            .arg(host)
            .arg(failure.code)
            .arg(failure.detail);
    case Kind::NoPlayableVideoTrack:
        // An empty detail means that no video was offered at all; otherwise the detail names the
        // video format that was.
        if (failure.detail.isEmpty())
            return QStringLiteral("This feed does not offer a video track to record.");
        return QStringLiteral(
                   "This feed sends %1 video, which Zentu cannot record yet.\n\nSet the camera's stream to "
                   "H.264 and try again.")
            .arg(failure.detail);
    case Kind::TimedOut:
        // The 15 is part of the text and not read from the failure, so a change of the time limit
        // needs a change here too.
        return QStringLiteral(
                   "%1 did not respond within 15 seconds.\n\nCheck that the camera is powered on and that "
                   "this computer is on the same network — arena cameras are usually not reachable from "
                   "outside it.")
            .arg(host);
    case Kind::Unauthorized: // a login was sent and turned down
        return QStringLiteral(
                   "The username or password was rejected by %1.\n\nCheck the login saved with this "
                   "feed, then try again.")
            .arg(host);
    case Kind::AuthenticationRequired: // the camera asked, and no login was given to send
        return QStringLiteral(
                   "%1 requires a username and password.\n\nSave this address as a feed and add the "
                   "camera's login, or put the login in the address itself.")
            .arg(host);
    case Kind::BasicLoginInClear:
        return QStringLiteral("%1 takes its password only in a form that anyone on the network between "
                              "this computer and the camera could read (a Basic login over rtsp://), so "
                              "Zentu did not send it.\n\nSend it only on a network you trust, or use the "
                              "camera's rtsps:// address if it has one.")
            .arg(host);
    case Kind::MalformedResponse:
    case Kind::Disconnected:
    case Kind::UnsupportedAuthentication:
    case Kind::InsecureConnection:
    case Kind::InvalidAddress:
    case Kind::Cancelled:
    case Kind::UnusableLogin:
    case Kind::WebServer:
        return kNotOpened + failure.description();
    }
    return kNotOpened + failure.description();
}

QString message(const StreamError& error, const QUrl& url) {
    // An address without a host part stands in whole for the host: "camera/live", with no scheme,
    // parses as a path alone and is shown as it is.
    const QString host = url.host().isEmpty() ? url.toString() : url.host();
    switch (error.kind) {
    case StreamError::Kind::Rtsp:
        return rtspMessage(error.rtsp, host);
    case StreamError::Kind::NotPlayable:
    case StreamError::Kind::Encrypted:
        return error.text;
    case StreamError::Kind::Cancelled:
    case StreamError::Kind::Other:
        return kNotOpened + error.description();
    }
    return kNotOpened + error.description();
}

QString headline(const StreamError& error, const QUrl& url) {
    // split() returns at least one element even for an empty text, so constFirst() has something
    // to read.
    return message(error, url).split(QStringLiteral("\n\n")).constFirst();
}

QString waitingReason(const StreamError& error, const QUrl& url) {
    // The headline of an HLS failure is the general "The stream could not be opened.", so a known
    // cause says more and is preferred. An RTSP failure gets its headline, such as "Zentu could
    // not reach" and the host.
    return error.kind == StreamError::Kind::NotPlayable && !error.cause.isEmpty() ? error.cause
                                                                                  : headline(error, url);
}

QString hlsMessage(const std::optional<QString>& description) {
    QString text = QStringLiteral("The stream could not be opened.");
    // The cause goes in as the second paragraph, between the general sentence and the advice,
    // which leaves the headline the same with or without it.
    if (description)
        text += QStringLiteral("\n\n") + *description;
    return text +
           QStringLiteral("\n\nCheck that the address points at a live stream (usually an .m3u8 address) and "
                          "that the server is up.");
}

// True when the same address may work later with nothing changed on this side. A rejected login or
// an unsupported format returns false, since waiting alone does not mend it.
bool isWorthWaitingFor(const StreamError& error) {
    using Kind = RTSPFailure::Kind;
    switch (error.kind) {
    case StreamError::Kind::Rtsp:
        switch (error.rtsp.kind) {
        case Kind::Unreachable:
        case Kind::TimedOut:
        case Kind::Disconnected:
            return true;
        case Kind::Status:
            // A path nobody publishes yet (404) may go live, and a server error may clear: 404 and
            // 503 give true, 403 and 453 give false.
            return error.rtsp.code == 404 || error.rtsp.code >= 500;
        // An RTSP kind not listed above, a newly added one included, counts as not worth waiting
        // for.
        default:
            return false;
        }
    case StreamError::Kind::NotPlayable:
        // Whoever builds the error decides this through the `lasting` argument of
        // hlsNotPlayable().
        return !error.lasting;
    case StreamError::Kind::Encrypted: // it will not decrypt itself
    case StreamError::Kind::Cancelled:
    case StreamError::Kind::Other:
        return false;
    }
    return false;
}

QString diagnosis(const StreamError& error) {
    using Kind = RTSPFailure::Kind;
    switch (error.kind) {
    case StreamError::Kind::Rtsp: {
        const RTSPFailure& f = error.rtsp;
        switch (f.kind) {
        case Kind::Unreachable:
            return QStringLiteral("RTSP unreachable: ") + f.detail;
        case Kind::Status:
            return QStringLiteral("RTSP status %1 %2").arg(f.code).arg(f.detail);
        case Kind::MalformedResponse:
            return QStringLiteral("RTSP malformed response: ") + f.detail;
        case Kind::NoPlayableVideoTrack:
            // An empty detail would leave bare brackets, so it reads "no playable video track
            // (none offered)".
            return QStringLiteral("no playable video track (%1)")
                .arg(f.detail.isEmpty() ? QStringLiteral("none offered") : f.detail);
        case Kind::TimedOut:
            return QStringLiteral("RTSP timed out");
        case Kind::Unauthorized:
            return QStringLiteral("RTSP unauthorized");
        case Kind::AuthenticationRequired:
            return QStringLiteral("RTSP authentication required");
        case Kind::Disconnected:
            return QStringLiteral("RTSP disconnected (socket closed under the request)");
        case Kind::UnsupportedAuthentication:
            return QStringLiteral("RTSP unsupported authentication: ") + f.detail;
        case Kind::InsecureConnection:
            return QStringLiteral("RTSP insecure connection: ") + f.detail;
        case Kind::InvalidAddress:
            return QStringLiteral("RTSP invalid address: ") + f.detail;
        case Kind::Cancelled:
            return QStringLiteral("RTSP cancelled");
        case Kind::UnusableLogin:
            return QStringLiteral("RTSP unusable login: ") + f.detail;
        case Kind::BasicLoginInClear:
            return QStringLiteral("RTSP Basic login over plain rtsp:// not allowed for this camera");
        case Kind::WebServer:
            return QStringLiteral("RTSP address answered by a web server (HTTP)");
        }
        // Without this return, a kind outside the enumerators would run on into the NotPlayable
        // case below and be reported as a stream error.
        return f.description();
    }
    case StreamError::Kind::NotPlayable:
    case StreamError::Kind::Encrypted:
        // The text is the full message, blank lines and advice included, so this result can span
        // several lines, unlike the fixed RTSP phrases.
        return QStringLiteral("stream: ") + error.text;
    case StreamError::Kind::Cancelled:
        return QStringLiteral("CancellationError: ") + error.text;
    case StreamError::Kind::Other:
        // The type name is put in front because the text of an error of this kind may not tell
        // where it came from.
        return error.typeName + QStringLiteral(": ") + error.text;
    }
    return error.text;
}

} // namespace StreamFailureCopy
