#pragma once

#include "Recording/RTSP/RTSPFailure.h"
#include "Recording/RTSP/RTSPHeaders.h"
#include "Recording/RTSP/SDPDescription.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <variant>

// One parsed RTSP response.
struct RTSPResponse {
    int statusCode = 0;
    QString reasonPhrase;
    RTSPHeaderList headers;
    QByteArray body;
    std::optional<QString> header(const QString& name) const { return RTSPHeaders::value(headers, name); }
};

// A request the server sent us on the connection (ANNOUNCE, GET_PARAMETER, OPTIONS, …).
struct RTSPServerRequest {
    QString method;
    RTSPHeaderList headers;
};

// The text-level pieces of the protocol: pure functions, safe on any thread.
namespace RTSPMessage {

// Largest body a response may announce; a larger or negative Content-Length is a framing error.
constexpr qsizetype kMaximumContentLength = 1024 * 1024;
// Interleaved channels are 8-bit and each track takes two: at most 128 tracks.
constexpr int kMaximumTracks = 128;
// The session time-out when the server names none, or one that is not a number.
constexpr double kDefaultSessionTimeoutSeconds = 60;
constexpr int kDefaultPort = 554;

struct Head {
    std::optional<int> statusCode;
    QString reason;
    RTSPHeaderList headers;
    QStringList firstLinePieces;
};
// Splits a head (without its closing empty line) into status line and headers; never fails.
Head parseHead(const QString& text);

// The Content-Length of a head: 0 when missing or not a number; none when negative or above
// kMaximumContentLength.
std::optional<qsizetype> contentLength(const RTSPHeaderList& headers);

struct RTPInfoEntry {
    QString url;
    std::uint32_t rtpTime = 0;
};
QList<RTPInfoEntry> parseRTPInfo(const std::optional<QString>& value);
// The rtptime of the first entry whose url equals the control address or is a suffix of it (or
// the other way round), one trailing "/" ignored on both sides.
std::optional<std::uint32_t> matchRTPInfo(const QList<RTPInfoEntry>& entries, const QString& controlURL);

// The address for a log line: login removed, any query replaced by "?<query hidden>".
QString loggable(const QUrl& url);
// The address as written on the wire: without user and password. None when the login cannot be
// taken out (the address is then refused, never sent as given).
std::optional<QUrl> wireURL(const QUrl& url);
// Why an address cannot be used for RTSP (scheme, host, port 1–65535), or none.
std::optional<QString> addressProblem(const QUrl& url);
// The port to connect to: the address's own, else 554.
int port(const QUrl& url);

// The bytes of one request. Headers are written sorted by name. None when the target, a header
// name or a value could break the request apart (line break, control character, double quote).
std::optional<QByteArray> buildRequest(const QString& method, const QUrl& target, int cseq,
                                       const QString& userAgentVersion,
                                       const QList<QPair<QString, QString>>& headers);

// The reply to a request the server sent: 200 for OPTIONS and GET_PARAMETER, 501 otherwise; it
// echoes the CSeq only when that is a plain number.
QByteArray replyToServerRequest(const RTSPServerRequest& request);

struct SessionHeader {
    QString identifier; // empty when the value names none: the header is then ignored
    double timeoutSeconds = kDefaultSessionTimeoutSeconds;
};
// Reads a SETUP response's Session value: the identifier before the first ";" and an optional
// "timeout" parameter (a later one wins). A time-out that is not a finite number ("60s", empty)
// leaves the default; any finite one is taken, the keepalive interval bounds it. A failure only for
// an identifier that could break the requests it is echoed in.
std::variant<SessionHeader, RTSPFailure> parseSessionHeader(const QString& value);
// The keepalive interval for a session time-out: half of it, within 2 … 15 s.
double keepaliveIntervalSeconds(double timeoutSeconds);

// The RTP channel the server's Transport reply names ("interleaved=4-5" gives 4), none when it
// names no interleaved channels. A failure when the channel is not a number from 0 to 254 (its
// RTCP takes the next one).
std::variant<std::optional<std::uint8_t>, RTSPFailure>
interleavedChannel(const std::optional<QString>& transport);

// The RTP channel of each track set up, in the order of the SETUPs: the channel its reply named,
// or the one asked for (2 × its position) where the reply named none. Where two of them share a
// channel pair (a camera that echoes one pair for every track), the replies cannot all be right
// and every track takes the channel asked for, distinct by construction; `clash` then names the
// two replied channels that met. At most kMaximumTracks tracks.
struct TrackChannels {
    QList<std::uint8_t> channels;
    std::optional<QPair<int, int>> clash;
};
TrackChannels trackChannels(const QList<std::optional<std::uint8_t>>& replied);

// Why a chosen set of tracks cannot be played (too many for the channels, a clock rate out of
// range), or none.
std::optional<RTSPFailure> selectionProblem(const QList<SDPDescription::MediaTrack>& tracks);

} // namespace RTSPMessage
