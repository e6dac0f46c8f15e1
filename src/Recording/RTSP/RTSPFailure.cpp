/*
 * Turns a failure into the sentence a user reads. The kind picks the wording; detail, and for a
 * refused status also code, are pasted in unchanged, so whoever builds the failure must word
 * detail to fit the sentence around it.
 */
#include "Recording/RTSP/RTSPFailure.h"

QString RTSPFailure::description() const {
    switch (kind) {
    case Kind::Unreachable:
        return "Could not reach the camera or server (" + detail + ").";
    case Kind::Status:
        // Code 404 with detail "Not Found" reads "(404 Not Found)".
        return "The server refused the connection (" + QString::number(code) + " " + detail + ").";
    case Kind::MalformedResponse:
        return "The server sent a response Zentu could not read (" + detail + ").";
    case Kind::NoPlayableVideoTrack:
        // An empty detail means that no video track was offered at all; otherwise it names the
        // encoding, so "H265" gives "This feed carries H265 video, …".
        if (detail.isEmpty())
            return QStringLiteral("This feed does not offer a video track.");
        return "This feed carries " + detail +
               " video, which Zentu cannot record yet. It needs an H.264 feed.";
    case Kind::TimedOut:
        return QStringLiteral("The camera or server did not respond in time.");
    case Kind::Unauthorized:
        return QStringLiteral("The username or password was rejected.");
    case Kind::AuthenticationRequired:
        return QStringLiteral("This feed needs a username and password.");
    case Kind::Disconnected:
        return QStringLiteral("The connection to the feed was lost.");
    case Kind::UnsupportedAuthentication:
        return "The feed asks for a login method Zentu does not support (Digest " + detail + ").";
    case Kind::InsecureConnection:
        return "The feed's secure connection could not be verified, so Zentu did not connect (" + detail +
               ").";
    case Kind::Cancelled:
        return QStringLiteral("The connection to the feed was cancelled.");
    case Kind::InvalidAddress:
        return "This feed address cannot be used (" + detail + ").";
    case Kind::UnusableLogin:
        return "The user name cannot be sent to the camera: it contains " + detail +
               ", which a login cannot carry. Check the user name typed or saved for this feed.";
    case Kind::BasicLoginInClear:
        return QStringLiteral(
            "This camera takes its password only in a form that anyone on the network could "
            "read (a Basic login over rtsp://), so Zentu did not send it.");
    }
    // Reached only if kind holds a value outside the enumeration. The switch has no default, which
    // lets a compiler warn when a new kind is left without a text.
    return {};
}
