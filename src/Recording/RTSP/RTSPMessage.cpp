/*
 * Reads and writes the text of RTSP messages and judges addresses and tracks, with no socket and
 * no state that changes between calls. For received data, parseHead splits a head, and its header
 * list feeds contentLength and the parsers of single values. For requests, wireURL strips the
 * login from an address and buildRequest writes the bytes. The channels interleavedChannel reads
 * from the Transport replies are what trackChannels settles into one distinct channel per track.
 */
#include "Recording/RTSP/RTSPMessage.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace RTSPMessage {

namespace {

// Accepts ASCII digits only. Qt's own conversions also take a sign or surrounding blanks ("+5"),
// so callers use both: this for the form, the conversion's ok flag for the range.
bool readsAsDecimal(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

QString withoutTrailingSlash(QString text) {
    if (text.endsWith('/'))
        text.chop(1);
    return text;
}

} // namespace

Head parseHead(const QString& text) {
    static const QRegularExpression lineBreak(QStringLiteral("\r?\n"));
    Head head;
    QStringList lines = text.split(lineBreak, Qt::SkipEmptyParts);
    // A line ended by "\r\r\n" leaves a lone "\r" after the split, which could otherwise be taken
    // for the status line.
    lines.removeIf([](const QString& line) { return line == "\r"; });
    if (lines.isEmpty())
        return head;
    // The status line: at most three pieces split at blanks; the third (a reason phrase) keeps
    // its inner blanks.
    QString rest = RTSPHeaders::trimmedBlanks(lines.takeFirst());
    // "RTSP/1.0 404 Not Found" yields "RTSP/1.0" and "404" here; what remains, "Not Found",
    // becomes the third piece.
    while (!rest.isEmpty() && head.firstLinePieces.size() < 2) {
        qsizetype blank = 0;
        while (blank < rest.size() && rest[blank] != ' ' && rest[blank] != '\t')
            ++blank;
        head.firstLinePieces << rest.left(blank);
        rest = RTSPHeaders::trimmedBlanks(rest.mid(blank));
    }
    if (!rest.isEmpty())
        head.firstLinePieces << rest;
    // In a request from the server the second piece is an address, so statusCode stays empty.
    // RTSPStreamParser tells requests from responses by that.
    if (head.firstLinePieces.size() > 1) {
        bool ok = false;
        const int code = head.firstLinePieces[1].toInt(&ok, 10);
        if (ok && readsAsDecimal(head.firstLinePieces[1]))
            head.statusCode = code;
    }
    if (head.firstLinePieces.size() > 2)
        head.reason = head.firstLinePieces[2];
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        head.headers.append({line.left(colon), RTSPHeaders::trimmedBlanks(line.mid(colon + 1))});
    }
    return head;
}

std::optional<qsizetype> contentLength(const RTSPHeaderList& headers) {
    const std::optional<QString> value = RTSPHeaders::value(headers, "Content-Length");
    if (!value)
        return 0;
    const QString trimmed = RTSPHeaders::trimmedBlanks(*value);
    // Must come before the digit test, which would turn "-5" into a length of 0 instead of a
    // framing error.
    if (trimmed.startsWith('-'))
        return std::nullopt;
    if (!readsAsDecimal(trimmed))
        return 0;
    bool ok = false;
    const qulonglong length = trimmed.toULongLong(&ok);
    // Only digits are left at this point, so a failed conversion means a number too large for 64
    // bits. 1048576 is still accepted, 1048577 is not.
    if (!ok || length > qulonglong(kMaximumContentLength))
        return std::nullopt;
    return static_cast<qsizetype>(length);
}

QList<RTPInfoEntry> parseRTPInfo(const std::optional<QString>& value) {
    QList<RTPInfoEntry> entries;
    if (!value)
        return entries;
    for (const QString& entryText : value->split(',', Qt::SkipEmptyParts)) {
        std::optional<QString> url;
        std::optional<std::uint32_t> rtpTime;
        for (const QString& parameter : entryText.split(';', Qt::SkipEmptyParts)) {
            // Cuts at the first "=", so a url whose query has its own "=" stays whole.
            const qsizetype equals = parameter.indexOf('=');
            if (equals < 0)
                continue;
            const QString name = parameter.left(equals).trimmed().toLower();
            const QString parameterValue = parameter.mid(equals + 1).trimmed();
            if (name == "url") {
                url = parameterValue;
            } else if (name == "rtptime") {
                // Any unsigned 64-bit number; its low 32 bits are the RTP timestamp.
                bool ok = false;
                // 4294967301 (2^32 + 5) is stored as 5.
                const qulonglong time = parameterValue.toULongLong(&ok);
                if (ok && readsAsDecimal(parameterValue))
                    rtpTime = static_cast<std::uint32_t>(time);
            }
        }
        // An entry that lacks either part is dropped, since matchRTPInfo needs the url to find the
        // track and the time to return.
        if (url && rtpTime)
            entries.append({*url, *rtpTime});
    }
    return entries;
}

std::optional<std::uint32_t> matchRTPInfo(const QList<RTPInfoEntry>& entries, const QString& controlURL) {
    const QString control = withoutTrailingSlash(controlURL);
    for (const RTPInfoEntry& entry : entries) {
        const QString url = withoutTrailingSlash(entry.url);
        // Every string ends with the empty string, so without this skip an entry whose url is just
        // "/" would match any track.
        if (url.isEmpty() || control.isEmpty())
            continue;
        if (url == control || control.endsWith(url) || url.endsWith(control))
            return entry.rtpTime;
    }
    return std::nullopt;
}

QString loggable(const QUrl& url) {
    QUrl copy = url;
    copy.setUserInfo(QString());
    // Must be read before the query is cleared, after which hasQuery() is false.
    const bool hadQuery = copy.hasQuery();
    copy.setQuery(QString());
    copy.setFragment(QString());
    QString text = copy.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (hadQuery)
        text += "?<query hidden>";
    return text;
}

std::optional<QUrl> wireURL(const QUrl& url) {
    if (!url.isValid())
        return std::nullopt;
    if (url.userInfo().isEmpty() && url.toString(QUrl::FullyEncoded).indexOf('@') < 0)
        return url;
    QUrl stripped = url;
    stripped.setUserInfo(QString());
    // A login QUrl could not take apart (an "@" left in the authority) is refused, never sent.
    if (!stripped.isValid() || !stripped.userInfo().isEmpty() || stripped.authority().contains('@'))
        return std::nullopt;
    return stripped;
}

std::optional<QString> addressProblem(const QUrl& url) {
    if (!url.isValid())
        return QStringLiteral("not a valid address");
    const QString scheme = url.scheme().toLower();
    if (scheme != "rtsp" && scheme != "rtsps")
        return QStringLiteral("it must begin with rtsp:// or rtsps://");
    if (url.host().isEmpty())
        return QStringLiteral("it names no camera or server");
    // port() is -1 when the address names no port, which is fine here because port() below then
    // supplies the default. Only an explicit 0 is caught.
    if (url.port() == 0)
        return QStringLiteral("the port must lie between 1 and 65535");
    if (!wireURL(url))
        return QStringLiteral("the login in it cannot be removed");
    return std::nullopt;
}

int port(const QUrl& url) {
    const int given = url.port();
    return given > 0 && given <= 65535 ? given : kDefaultPort;
}

// Writes the target as given, login included, so pass it through wireURL first. CSeq and
// User-Agent are added here; a caller that also lists them in headers sends them twice.
std::optional<QByteArray> buildRequest(const QString& method, const QUrl& target, int cseq,
                                       const QString& userAgentVersion,
                                       const QList<QPair<QString, QString>>& headers) {
    const QString targetText = target.toString(QUrl::FullyEncoded);
    static const QRegularExpression token(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // A blank in the target would split the request line into more than its three parts.
    if (!token.match(method).hasMatch() || !RTSPHeaders::isSafeValue(targetText) ||
        targetText.contains(' ') || !RTSPHeaders::isSafeValue(userAgentVersion))
        return std::nullopt;
    QList<QPair<QString, QString>> sorted = headers;
    // Makes the bytes independent of the caller's order. The sort is not stable, so headers of the
    // same name may come out in either order.
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList lines{method + " " + targetText + " RTSP/1.0", "CSeq: " + QString::number(cseq),
                      "User-Agent: Zentu/" + userAgentVersion};
    for (const auto& [name, value] : sorted) {
        // Values are held to isSafeLine, not isSafeValue, because an Authorization value needs its
        // double quotes.
        if (!token.match(name).hasMatch() || !RTSPHeaders::isSafeLine(value))
            return std::nullopt;
        lines << name + ": " + value;
    }
    return (lines.join("\r\n") + "\r\n\r\n").toUtf8();
}

QByteArray replyToServerRequest(const RTSPServerRequest& request) {
    const bool known = request.method == "OPTIONS" || request.method == "GET_PARAMETER";
    QByteArray reply = known ? "RTSP/1.0 200 OK\r\n" : "RTSP/1.0 501 Not Implemented\r\n";
    const QString cseq =
        RTSPHeaders::trimmedBlanks(RTSPHeaders::value(request.headers, "CSeq").value_or(QString()));
    // Ten digits are enough for any 32-bit number. Anything longer or not purely digits is left
    // out and the reply goes without a CSeq.
    if (readsAsDecimal(cseq) && cseq.size() <= 10)
        reply += "CSeq: " + cseq.toLatin1() + "\r\n";
    if (request.method == "OPTIONS")
        reply += "Public: OPTIONS, GET_PARAMETER\r\n";
    reply += "\r\n";
    return reply;
}

std::variant<SessionHeader, RTSPFailure> parseSessionHeader(const QString& value) {
    const QStringList pieces = value.split(';', Qt::SkipEmptyParts);
    SessionHeader session;
    if (!pieces.isEmpty())
        session.identifier = RTSPHeaders::trimmedBlanks(pieces[0]);
    // The identifier is echoed in later requests, so it is checked before any parameter is read.
    if (!RTSPHeaders::isSafeValue(session.identifier))
        return RTSPFailure::malformed(QStringLiteral("unusable session identifier"));
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const qsizetype equals = pieces[i].indexOf('=');
        if (equals < 0)
            continue;
        if (RTSPHeaders::trimmedBlanks(pieces[i].left(equals)).toLower() != "timeout")
            continue;
        bool ok = false;
        const double timeout = RTSPHeaders::trimmedBlanks(pieces[i].mid(equals + 1)).toDouble(&ok);
        if (ok && std::isfinite(timeout))
            session.timeoutSeconds = timeout;
    }
    return session;
}

double keepaliveIntervalSeconds(double timeoutSeconds) {
    // A time-out of 20 gives 10 s, the default 60 gives 15 s, and zero or a negative one gives 2
    // s.
    return std::clamp(timeoutSeconds * 0.5, 2.0, 15.0);
}

std::variant<std::optional<std::uint8_t>, RTSPFailure>
interleavedChannel(const std::optional<QString>& transport) {
    if (!transport)
        return std::optional<std::uint8_t>();
    // The first "interleaved" parameter decides; later ones are not looked at.
    for (const QString& parameter : transport->split(';', Qt::SkipEmptyParts)) {
        const qsizetype equals = parameter.indexOf('=');
        if (equals < 0 || RTSPHeaders::trimmedBlanks(parameter.left(equals)).toLower() != "interleaved")
            continue;
        const QString channels = RTSPHeaders::trimmedBlanks(parameter.mid(equals + 1));
        const QString first = channels.section('-', 0, 0);
        bool ok = false;
        const int channel = first.toInt(&ok);
        // 255 is refused because its RTCP would need channel 256, which does not fit in 8 bits.
        if (!ok || !readsAsDecimal(first) || channel > 254)
            return RTSPFailure::malformed(
                QStringLiteral("interleaved channel %1 in its Transport reply").arg(channels.left(20)));
        return std::optional<std::uint8_t>(static_cast<std::uint8_t>(channel));
    }
    return std::optional<std::uint8_t>();
}

TrackChannels trackChannels(const QList<std::optional<std::uint8_t>>& replied) {
    // The third track (position 2) asks for channel 4. Position 127 gives 254, the last that fits;
    // position 128 would wrap to 0, so the limit in selectionProblem has to hold before this runs.
    const auto asked = [](qsizetype position) { return static_cast<std::uint8_t>(2 * position); };
    TrackChannels result;
    for (qsizetype i = 0; i < replied.size(); ++i) {
        // A channel asked for can also meet a replied one: replies of 2 and none give 2 and 2,
        // which is a clash.
        const std::uint8_t channel = replied[i].value_or(asked(i));
        for (const std::uint8_t earlier : result.channels) {
            // RTP on the channel, RTCP on the next: pairs closer than 2 overlap.
            if (std::abs(int(earlier) - int(channel)) < 2 && !result.clash)
                result.clash = QPair<int, int>(earlier, channel);
        }
        result.channels.append(channel);
    }
    // Replaced only after all replies are compared, so clash keeps the replied numbers. Two tracks
    // both answered with 0 report the clash (0, 0) and end up on 0 and 2.
    if (result.clash) {
        for (qsizetype i = 0; i < result.channels.size(); ++i)
            result.channels[i] = asked(i);
    }
    return result;
}

// Returns the first problem found, the track count before the clock rates. An empty list passes.
std::optional<RTSPFailure> selectionProblem(const QList<SDPDescription::MediaTrack>& tracks) {
    if (tracks.size() > kMaximumTracks)
        return RTSPFailure::malformed(QStringLiteral("more than %1 tracks").arg(kMaximumTracks));
    for (const SDPDescription::MediaTrack& track : tracks) {
        if (!track.hasUsableClockRate())
            return RTSPFailure::malformed(QStringLiteral("clock rate %1 of a %2 track")
                                              .arg(track.clockRate)
                                              .arg(SDPDescription::kindName(track.kind)));
    }
    return std::nullopt;
}

} // namespace RTSPMessage
