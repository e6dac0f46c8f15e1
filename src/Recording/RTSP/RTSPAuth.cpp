/*
 * Reads the server's login challenges and builds the matching Authorization value for a request.
 * parse() picks one challenge out of the response headers using parseSingle(), which relies on
 * parseParameters() for the quoted list. The chosen challenge then supplies realm, nonce and
 * options to authorizationHeader(), together with a nonce from randomCnonce() and a request count
 * given by the caller. Nothing is remembered between calls, so the caller keeps the count.
 */
#include "Recording/RTSP/RTSPAuth.h"

#include "Platform/Crypto.h"

#include <QStringList>

namespace {

QString md5Hex(const QString& text) {
    return QString::fromLatin1(Platform::Crypto::md5(text.toUtf8()).toHex());
}

} // namespace

// An MD5 Digest ends the search wherever it stands in the list, while the other two kinds are kept
// as fallbacks, the first of each winning. For Basic followed by an MD5 Digest the result is the
// Digest.
std::optional<RTSPAuthChallenge> RTSPAuthChallenge::parse(const RTSPHeaderList& headers) {
    std::optional<RTSPAuthChallenge> firstBasic;
    std::optional<RTSPAuthChallenge> firstUnsupportedDigest;
    for (const auto& [name, value] : headers) {
        if (name.toLower() != "www-authenticate")
            continue;
        std::optional<RTSPAuthChallenge> challenge = parseSingle(value);
        if (!challenge)
            continue;
        if (challenge->scheme == Scheme::Digest) {
            if (challenge->isAlgorithmSupported())
                return challenge;
            if (!firstUnsupportedDigest)
                firstUnsupportedDigest = challenge;
        } else if (!firstBasic) {
            firstBasic = challenge;
        }
    }
    return firstBasic ? firstBasic : firstUnsupportedDigest;
}

std::optional<RTSPAuthChallenge> RTSPAuthChallenge::parseSingle(const QString& value) {
    const QString trimmed = RTSPHeaders::trimmedBlanks(value);
    // The scheme ends at the first blank, so a header holding a bare scheme word without
    // parameters is not accepted as a challenge.
    const qsizetype space = trimmed.indexOf(' ');
    if (space < 0)
        return std::nullopt;
    const QString scheme = trimmed.left(space).toLower();
    const QHash<QString, QString> parameters = parseParameters(trimmed.mid(space + 1));
    RTSPAuthChallenge challenge;
    challenge.realm = parameters.value("realm");
    if (scheme == "digest") {
        if (!parameters.contains("realm") || !parameters.contains("nonce"))
            return std::nullopt;
        challenge.scheme = Scheme::Digest;
        challenge.nonce = parameters.value("nonce");
        if (parameters.contains("opaque"))
            challenge.opaque = parameters.value("opaque");
        if (parameters.contains("qop"))
            challenge.qop = parameters.value("qop");
        if (parameters.contains("algorithm"))
            challenge.algorithm = parameters.value("algorithm");
        challenge.stale = parameters.value("stale").compare("true", Qt::CaseInsensitive) == 0;
        return challenge;
    }
    if (scheme == "basic") {
        challenge.scheme = Scheme::Basic;
        return challenge;
    }
    return std::nullopt;
}

// Commas separate parameters only outside quotes: qop="auth,auth-int",stale=true gives two pieces,
// not three. The quotes stay in the piece until its value is unwrapped below.
QHash<QString, QString> RTSPAuthChallenge::parseParameters(const QString& text) {
    QStringList pieces;
    QString current;
    bool insideQuotes = false;
    for (const QChar character : text) {
        if (character == '"') {
            insideQuotes = !insideQuotes;
            current += character;
        } else if (character == ',' && !insideQuotes) {
            pieces << current;
            current.clear();
        } else {
            current += character;
        }
    }
    pieces << current;

    QHash<QString, QString> parameters;
    for (const QString& piece : pieces) {
        // Splitting at the first equals sign keeps later ones, such as padding in a nonce, inside
        // the value. A piece with no name or nothing after the sign is skipped, yet opaque="" is
        // kept as an empty value and will be echoed.
        const qsizetype equals = piece.indexOf('=');
        if (equals <= 0 || equals == piece.size() - 1)
            continue;
        const QString name = RTSPHeaders::trimmedBlanks(piece.left(equals)).toLower();
        QString value = RTSPHeaders::trimmedBlanks(piece.mid(equals + 1));
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        // A repeated name keeps its last value, because insert() replaces the earlier one.
        parameters.insert(name, value);
    }
    return parameters;
}

bool RTSPAuthChallenge::isAlgorithmSupported() const {
    return scheme == Scheme::Basic || !algorithm || algorithm->compare("MD5", Qt::CaseInsensitive) == 0;
}

RTSPAuthorization RTSPAuthChallenge::authorizationHeader(const QString& username, const QString& password,
                                                         const QString& method, const QString& uri,
                                                         const QString& cnonce,
                                                         std::int64_t nonceCount) const {
    if (scheme == Scheme::Basic) {
        // Both parts travel encoded; a colon in the user name would move the split on the server.
        if (username.contains(':'))
            return {{}, RTSPAuthProblem::UnsafeUserName};
        return {"Basic " + QString::fromLatin1((username + ":" + password).toUtf8().toBase64()),
                RTSPAuthProblem::None};
    }
    if (!isAlgorithmSupported())
        return {{}, RTSPAuthProblem::UnsupportedAlgorithm};
    // The password is only hashed; everything else is echoed inside quotes.
    if (!RTSPHeaders::isSafeValue(username))
        return {{}, RTSPAuthProblem::UnsafeUserName};
    // These strings go between quotes in the header line, or into the hashed text, so one unsafe
    // value refuses the whole answer before any hashing.
    for (const QString* echoed : {&realm, &nonce, &method, &uri, &cnonce}) {
        if (!RTSPHeaders::isSafeValue(*echoed))
            return {{}, RTSPAuthProblem::UnsafeServerValue};
    }
    if ((opaque && !RTSPHeaders::isSafeValue(*opaque)) ||
        (algorithm && !RTSPHeaders::isSafeValue(*algorithm)))
        return {{}, RTSPAuthProblem::UnsafeServerValue};

    // The server's list must contain the exact word auth to select the form with count and client
    // nonce. Otherwise the hash covers just the two inner digests and the server nonce, and an
    // empty client nonce is acceptable.
    bool useAuthQop = false;
    if (qop) {
        for (const QString& option : qop->split(',', Qt::SkipEmptyParts)) {
            if (RTSPHeaders::trimmedBlanks(option) == "auth")
                useAuthQop = true;
        }
    }
    if (useAuthQop && cnonce.isEmpty())
        return {{}, RTSPAuthProblem::NoClientNonce};

    const QString ha1 = md5Hex(username + ":" + realm + ":" + password);
    const QString ha2 = md5Hex(method + ":" + uri);
    // The count is written as eight lower-case hexadecimal digits, so 1 becomes 00000001 and 26
    // becomes 0000001a. The same text enters both the hash and the nc item; if they differed the
    // server could not reproduce the response.
    const QString countText = QString::asprintf(
        "%08x", static_cast<unsigned>(static_cast<std::uint64_t>(nonceCount) & 0xFFFFFFFFu));
    const QString response = useAuthQop
                                 ? md5Hex(ha1 + ":" + nonce + ":" + countText + ":" + cnonce + ":auth:" + ha2)
                                 : md5Hex(ha1 + ":" + nonce + ":" + ha2);
    QStringList items{"username=\"" + username + "\"", "realm=\"" + realm + "\"", "nonce=\"" + nonce + "\"",
                      "uri=\"" + uri + "\""};
    if (useAuthQop)
        items << "qop=auth"
              << "nc=" + countText << "cnonce=\"" + cnonce + "\"";
    items << "response=\"" + response + "\"";
    if (opaque)
        items << "opaque=\"" + *opaque + "\"";
    if (algorithm)
        items << "algorithm=" + *algorithm;
    return {"Digest " + items.join(", "), RTSPAuthProblem::None};
}

QString RTSPAuthChallenge::randomCnonce() {
    const QByteArray bytes = Platform::Crypto::randomBytes(8);
    // A short read counts as a failure. The empty result makes authorizationHeader() report
    // NoClientNonce when the auth form is needed.
    if (bytes.size() != 8)
        return {};
    return QString::fromLatin1(bytes.toHex());
}
