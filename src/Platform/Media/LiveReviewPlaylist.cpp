/*
 * Turns playlist text into segment durations and a sequence number, and writes held durations back
 * into such text. parse() does the reading for the other two static functions: withHeldDurations()
 * compares its result with the lines it came from, and fetch() hands it text read through the
 * stream downloader or, for a live review, through FFmpeg. Text that is no media playlist gives
 * nullopt, while a media playlist without segments gives a value with a count of 0.
 */
#include "Platform/Media/LiveReviewPlaylist.h"

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/HlsSegmentDuration.h"
#include "Platform/Media/StreamDownloader.h"

#include <QList>

#include <cmath>

namespace Platform::Media {
namespace {

// 1 << 20 is 1,048,576 bytes; a live-review list that reaches it is refused, not parsed cut short.
constexpr int kMaxPlaylistBytes = 1 << 20;

struct Deadline {
    std::chrono::steady_clock::time_point at;
    // FFmpeg calls this while it blocks, with the Deadline as `opaque`; 1 makes it give up the
    // operation.
    static int expired(void* opaque) {
        return std::chrono::steady_clock::now() > static_cast<Deadline*>(opaque)->at ? 1 : 0;
    }
};

} // namespace

std::optional<LiveReviewPlaylist> LiveReviewPlaylist::parse(const QByteArray& text) {
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || !lines.front().trimmed().startsWith("#EXTM3U"))
        return std::nullopt;
    LiveReviewPlaylist playlist;
    // Holds the target read so far, so an #EXTINF line above the target tag is judged without one.
    std::optional<double> target;
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("#EXT-X-TARGETDURATION:")) {
            bool ok = false;
            const double seconds = line.mid(22).toDouble(&ok);
            target = ok ? HlsSegmentDuration::plausibleTarget(seconds) : std::nullopt;
        } else if (line.startsWith("#EXTINF:")) {
            bool ok = false;
            // In "#EXTINF:6.006,title" the comma is at 13, so 13 - 8 = 5 characters are read:
            // "6.006". Without a comma, -1 takes the rest of the line.
            double seconds = line.mid(8, line.indexOf(',') < 0 ? -1 : line.indexOf(',') - 8).toDouble(&ok);
            // One unreadable or negative duration rejects the whole list: skipping the segment
            // would put every later one under a wrong sequence number.
            if (!ok || !std::isfinite(seconds) || seconds < 0)
                return std::nullopt;
            // A duration the list cannot mean (1e308) would put the span's end beyond any time: the
            // target duration stands in for it.
            if (!HlsSegmentDuration::isPlausible(seconds, target))
                seconds = target.value_or(0.0);
            playlist.listedSeconds += seconds;
            playlist.segmentSeconds.push_back(seconds);
            ++playlist.segments;
        } else if (line.startsWith("#EXT-X-MEDIA-SEQUENCE:")) {
            bool ok = false;
            const qint64 sequence = line.mid(22).trimmed().toLongLong(&ok);
            if (ok && sequence >= 0)
                playlist.mediaSequence = sequence;
        } else if (line == "#EXT-X-ENDLIST") {
            playlist.ended = true;
        } else if (line.startsWith("#EXT-X-STREAM-INF")) {
            return std::nullopt; // a list of playlists, not of segments
        }
    }
    // Runs after the loop because it needs all the durations and the final target, wherever that
    // tag stood.
    HlsSegmentDuration::holdToList(playlist.segmentSeconds, target);
    playlist.targetSeconds = HlsSegmentDuration::heldTarget(target, playlist.segmentSeconds);
    // Added up afresh so that the sum agrees with the held durations.
    playlist.listedSeconds = 0;
    for (const double seconds : playlist.segmentSeconds)
        playlist.listedSeconds += seconds;
    return playlist;
}

QByteArray LiveReviewPlaylist::withHeldDurations(const QByteArray& text) {
    const std::optional<LiveReviewPlaylist> held = parse(text);
    if (!held || held->segmentSeconds.empty())
        return text;
    QList<QByteArray> lines = text.split('\n');
    std::size_t segment = 0;
    bool changed = false;
    // parse() stored one duration for each #EXTINF line in this same order, so a running index
    // pairs them up.
    for (QByteArray& line : lines) {
        const QByteArray trimmed = line.trimmed();
        const QByteArray end = line.endsWith('\r') ? QByteArray("\r") : QByteArray();
        if (trimmed.startsWith("#EXTINF:") && segment < held->segmentSeconds.size()) {
            const double seconds = held->segmentSeconds[segment++];
            const qsizetype comma = trimmed.indexOf(',');
            const QByteArray listed = trimmed.mid(8, comma < 0 ? -1 : comma - 8);
            bool ok = false;
            if (listed.toDouble(&ok) != seconds || !ok) {
                // 17 significant digits bring back the same double when the text is read again;
                // the title after the comma is kept.
                line = "#EXTINF:" + QByteArray::number(seconds, 'g', 17) +
                       (comma < 0 ? QByteArray(",") : trimmed.mid(comma)) + end;
                changed = true;
            }
        } else if (trimmed.startsWith("#EXT-X-TARGETDURATION:") && held->targetSeconds) {
            bool ok = false;
            if (trimmed.mid(22).toDouble(&ok) != *held->targetSeconds || !ok) {
                // The tag takes whole seconds, so a held 6.4 is written as 7.
                line =
                    "#EXT-X-TARGETDURATION:" + QByteArray::number(qint64(std::ceil(*held->targetSeconds))) +
                    end;
                changed = true;
            }
        }
    }
    return changed ? lines.join('\n') : text;
}

// With durations 4, 4, 4, time 4.0 gives segment 1, because a segment's end belongs to the next
// one; 20 gives 2 and a negative time 0. An empty list gives 0 as well, which is then no valid
// index.
int LiveReviewPlaylist::segmentAt(double seconds) const {
    double start = 0;
    for (std::size_t i = 0; i < segmentSeconds.size(); ++i) {
        start += segmentSeconds[i];
        if (seconds < start)
            return static_cast<int>(i);
    }
    return std::max(0, static_cast<int>(segmentSeconds.size()) - 1);
}

std::optional<LiveReviewPlaylist> LiveReviewPlaylist::fetch(const MediaLocation& location,
                                                            std::chrono::milliseconds timeout) {
    if (location.kind() == MediaLocation::Kind::RemoteStream) {
        StreamDownload::Request request;
        request.url = location.url();
        request.rules = StreamAddressRules::forStream(location.url());
        request.timeoutMs = static_cast<int>(timeout.count());
        request.totalTimeoutMs = request.timeoutMs; // a list trickled byte by byte ends too
        request.maxBytes = StreamDownload::kPlaylistCap;
        const auto result = StreamDownload().fetch(request);
        return result.ok() ? parse(result.body) : std::nullopt;
    }
    if (location.kind() != MediaLocation::Kind::LiveReview || !location.isAllowed())
        return std::nullopt;
    routeFfmpegLogging();
    // The interrupt callback points at this local, so `io` has to be closed before the function
    // returns.
    Deadline deadline{std::chrono::steady_clock::now() + timeout};
    const AVIOInterruptCB interrupt{&Deadline::expired, &deadline};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "http,tcp", 0);
    AVIOContext* io = nullptr;
    const QByteArray url = location.ffmpegUrl().toUtf8();
    const int opened = avio_open2(&io, url.constData(), AVIO_FLAG_READ, &interrupt, &options);
    // avio_open2 leaves options it did not use in the dictionary, so it is freed whether or not
    // opening worked.
    av_dict_free(&options);
    if (opened < 0)
        return std::nullopt;
    QByteArray text;
    char buffer[16384];
    while (text.size() < kMaxPlaylistBytes) {
        const int got = avio_read(io, reinterpret_cast<unsigned char*>(buffer), sizeof buffer);
        if (got <= 0)
            break;
        text.append(buffer, got);
    }
    avio_closep(&io);
    if (text.size() >= kMaxPlaylistBytes)
        return std::nullopt;
    return parse(text);
}

} // namespace Platform::Media
