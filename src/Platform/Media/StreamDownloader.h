#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Platform::Media {

// Which addresses the downloads of one stream may reach. http and https only, never a login sent;
// loopback, link-local, private and other non-public addresses only when the stream itself lives
// at one. The check is made on the address a host name resolves to, and the connection then goes
// to exactly that address, so a public name that resolves to 127.0.0.1 is caught.
struct StreamAddressRules {
    bool allowsLocalAddresses = false;

    // Not a public unicast address: loopback, unspecified, link-local, private (RFC 1918), shared
    // (100.64/10), unique-local, site-local, multicast, broadcast, documentation and reserved
    // ranges. IPv4-mapped IPv6 addresses are judged as their IPv4 address.
    static bool isLocalAddress(const QHostAddress& address);
    static bool isAllowedScheme(const QUrl& url);
    // The rules for a stream whose own address is `url`: local addresses are allowed when its host
    // resolves to one. Blocks for the name lookup; never on the main thread.
    static StreamAddressRules forStream(const QUrl& url);
};

// One HTTP(S) download for a stream (a playlist, a segment, an init section), run on the program's
// network thread (a QThread with its own event loop and QNetworkAccessManager). fetch() blocks
// the calling thread until the body, a failure or a cancel(); `onBytes` is told the size of every
// chunk as it arrives (on the network thread). Redirects are followed by hand, at most five, never
// from https to http, each new address checked by the same rules. A download runs once.
class StreamDownload {
public:
    enum class Failure {
        None,
        NotAllowed,     // not http(s), or an https to http redirect
        AddressRefused, // the host resolves to an address the rules refuse
        NameNotFound,   // the host name does not resolve
        TooManyRedirects,
        HttpStatus, // an answer outside 200..299, or not 206 for a range
        TooLarge,   // the body passes the cap
        Unpacking,  // a compressed body that does not unpack within the cap (or does not unpack)
        Network,    // refused, reset, TLS and other transport errors (Result::refused: the server's)
        TimedOut,   // no byte for the time-out, or the whole download past its overall deadline
        Cancelled,
    };
    struct Request {
        QUrl url;
        // A sub-range: its first byte and its length (positive).
        std::optional<std::pair<std::int64_t, std::int64_t>> range;
        // A server that ignores Range answers the whole file (200): with this set, the range is
        // read out of that answer as it comes (its first byte and length counted against the cap),
        // and the download ends as soon as the range has come. Without it such an answer fails.
        bool rangeFromWholeAnswer = false;
        // No byte for this long ends the download (each byte starts it again).
        int timeoutMs = 20000;
        // No answer begun (not a byte of its headers) this long after the request was made ends the
        // download as unanswered or unreached (Result); 0: the idle limit above.
        int answerTimeoutMs = 0;
        // The whole download, every redirect included, ends within this (0: no overall deadline),
        // however steadily a slow server keeps sending.
        int totalTimeoutMs = 0;
        std::int64_t maxBytes = 64 << 20;
        StreamAddressRules rules;
        // Polled while waiting (every 50 ms): true gives up as a cancel() would.
        std::function<bool()> shouldStop;
    };
    struct Result {
        QByteArray body;
        Failure failure = Failure::None;
        int status = 0; // the last HTTP status seen, 0 for none
        QString detail; // the transport's own words for a network failure
        // How far a download that had not a byte of an answer back (not even its headers) got with
        // the server, which tells whose its failure is. Unanswered: a time-out after the request
        // went out (or while it waited for a place behind requests to that server that had): a
        // server that took the request and never answered it, not a link too slow for the answer.
        // Unreached: a time-out before a connection to the server was made (its connect was never
        // answered): the link, or the server's host, did not carry it there, and nothing says the
        // server ever had it. Refused: a network failure in which the server's host turned the
        // connection down (nothing listens on its port), or the server closed or reset it before it
        // answered: the server's doing, on a link that carried what it was given.
        bool unanswered = false;
        bool unreached = false;
        bool refused = false;
        bool ok() const { return failure == Failure::None; }
    };

    static constexpr std::int64_t kPlaylistCap = 1 << 20;
    static constexpr std::int64_t kSegmentCap = std::int64_t(64) << 20;
    static constexpr int kMaxRedirects = 5;

    explicit StreamDownload(std::function<void(std::int64_t bytes)> onBytes = {});
    ~StreamDownload();
    StreamDownload(const StreamDownload&) = delete;
    StreamDownload& operator=(const StreamDownload&) = delete;

    // Runs the request and waits for its outcome. Not on the network thread. A second fetch, or
    // one after cancel(), gives Cancelled at once.
    Result fetch(const Request& request);
    // As a download of its own would fetch `request`, but asked again at once each time its answer
    // has not begun within `answerTimeoutMs` (Result::unanswered), until one is answered, the overall
    // deadline (from the first ask) passes or `shouldStop` says so: a server that took a request and
    // never answers it is heard at the first request after it answers again, which is never more
    // than an answer limit away. A request without an overall deadline is asked once. Every ask is
    // told to `onBytes`.
    static Result fetchUntilAnswered(const Request& request,
                                     const std::function<void(std::int64_t bytes)>& onBytes = {});
    // How long a request of a stream waits for its answer to begin (not a byte of its headers yet):
    // two target durations of its list, 4 to 10 s, and 6 s while its target is not known. A server
    // that takes a request and stays silent is no slow link: given up on then, it is asked again.
    static int answerTimeoutMs(std::optional<double> targetSeconds);
    // Any thread, any time: a waiting fetch() returns Cancelled at once.
    void cancel();

    // A short English phrase for a failure, for log lines ("answered 404", "redirected too often").
    static QString describe(const Result& result);

    struct Job;

private:
    std::function<void(std::int64_t)> m_onBytes;
    std::shared_ptr<Job> m_job;
    bool m_used = false;
    bool m_cancelledEarly = false;
    std::mutex m_mutex;
};

} // namespace Platform::Media
