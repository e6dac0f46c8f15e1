#pragma once

#include "Recording/RTSP/RTSPHeaders.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>

// The login of a stream. Empty only when both parts are empty.
struct RTSPCredentials {
    QString username;
    QString password;
    // The user allowed this login to go to this camera as a Basic login over plain rtsp://, where
    // the password crosses the network readable. Off, such a camera is refused.
    bool allowsBasicOverPlainRTSP = false;
    bool isEmpty() const { return username.isEmpty() && password.isEmpty(); }
    friend bool operator==(const RTSPCredentials&, const RTSPCredentials&) = default;
};

// Why an Authorization value could not be built.
enum class RTSPAuthProblem {
    None,
    UnsupportedAlgorithm, // a Digest algorithm other than MD5: not a wrong password
    UnsafeUserName,       // the user's own name cannot be carried: a colon (Basic), a quote or a
                          // control character (Digest, where it is echoed inside quotes)
    UnsafeServerValue,    // a value the server sent (realm, nonce, opaque, algorithm) with a line
                          // break, control character or quote
    NoClientNonce,        // the secure random source gave nothing
};

struct RTSPAuthorization {
    QString value; // the Authorization header value, without the name; empty on a problem
    RTSPAuthProblem problem = RTSPAuthProblem::None;
};

// One server challenge from a WWW-Authenticate header (Basic or Digest). Pure values: safe on any
// thread.
class RTSPAuthChallenge {
public:
    enum class Scheme { Basic, Digest };

    Scheme scheme = Scheme::Basic;
    QString realm;
    QString nonce; // Digest only
    std::optional<QString> opaque;
    std::optional<QString> qop;       // the server's raw list
    std::optional<QString> algorithm; // exactly as the server wrote it
    bool stale = false;               // Digest "stale=true": the nonce expired, the login was right

    // The challenge to answer among a response's headers: a Digest one we can hash (MD5) first,
    // then a Basic one, then a Digest one we cannot hash (so the caller can say why); none when no
    // WWW-Authenticate header is readable.
    static std::optional<RTSPAuthChallenge> parse(const RTSPHeaderList& headers);
    // Reads one header value ("Digest realm=…, nonce=…"); none when it is not a usable challenge.
    static std::optional<RTSPAuthChallenge> parseSingle(const QString& value);
    // Splits "a=1, b=\"x,y\"" into lower-case names and unquoted values.
    static QHash<QString, QString> parseParameters(const QString& text);

    // Plain MD5 only: no algorithm named, or "MD5" in any case.
    bool isAlgorithmSupported() const;

    // The Authorization value for one request. Refuses (problem set, value empty) an unsupported
    // algorithm, an empty client nonce and any value that is not safe in a header line.
    RTSPAuthorization authorizationHeader(const QString& username, const QString& password,
                                          const QString& method, const QString& uri, const QString& cnonce,
                                          std::int64_t nonceCount) const;

    // 16 lower-case hexadecimal digits from 8 secure random bytes; empty when the source fails.
    static QString randomCnonce();
};
