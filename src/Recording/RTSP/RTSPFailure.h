#pragma once

#include <QString>

// The error of every RTSP client operation, with the text a user sees.
struct RTSPFailure {
    enum class Kind {
        Unreachable,          // detail: the platform's description
        Status,               // code, detail: the reason phrase
        MalformedResponse,    // detail: what was wrong
        NoPlayableVideoTrack, // detail: the encoding name, or empty
        TimedOut,
        Unauthorized,
        AuthenticationRequired,
        Disconnected,
        UnsupportedAuthentication, // detail: the Digest algorithm the server asked for
        InsecureConnection,        // detail: why the TLS peer was not trusted
        InvalidAddress,            // detail: what is wrong with the address
        Cancelled,                 // the start was stopped before it finished
        UnusableLogin,             // detail: what in the user's own name cannot be sent
        // The camera asks for a Basic login over plain rtsp://, which would carry the password
        // readable, and the user has not allowed that for this camera.
        BasicLoginInClear,
    };

    Kind kind = Kind::Disconnected;
    QString detail;
    int code = 0;

    static RTSPFailure malformed(const QString& what) { return {Kind::MalformedResponse, what, 0}; }
    static RTSPFailure of(Kind kind, const QString& detail = {}) { return {kind, detail, 0}; }

    QString description() const;
};
