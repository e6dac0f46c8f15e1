#include "Platform/Media/RemoteStreamSource.h"

#include "Platform/Log.h"
#include "Platform/Media/LiveListNumbering.h"
#include "Platform/Media/LiveReviewPlaylist.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace Platform::Media::RemoteStreamSource {

namespace {

constexpr int kBufferSize = 64 * 1024;

struct Body {
    QByteArray bytes;
    std::int64_t position = 0;
};

int readPacket(void* opaque, std::uint8_t* buffer, int size) {
    auto* body = static_cast<Body*>(opaque);
    const std::int64_t left = body->bytes.size() - body->position;
    if (left <= 0)
        return AVERROR_EOF;
    const int n = int(std::min<std::int64_t>(left, size));
    std::memcpy(buffer, body->bytes.constData() + body->position, std::size_t(n));
    body->position += n;
    return n;
}

std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto* body = static_cast<Body*>(opaque);
    const std::int64_t size = body->bytes.size();
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = body->position + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (target < 0 || target > size)
        return AVERROR(EINVAL);
    body->position = target;
    return target;
}

} // namespace

QList<QUrl> playlistsNamedIn(const QByteArray& body, const QUrl& url) {
    static const QRegularExpression uri(QStringLiteral("[:,]URI=\"([^\"]*)\""));
    QList<QUrl> named;
    const auto add = [&](const QString& address) {
        const QUrl resolved = url.resolved(QUrl(address.trimmed()));
        if (!address.trimmed().isEmpty() && resolved.isValid() && !named.contains(resolved))
            named.append(resolved);
    };
    bool variantFollows = false;
    for (const QByteArray& raw : body.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("#EXT-X-STREAM-INF:"))) {
            variantFollows = true;
        } else if (line.startsWith(QLatin1String("#EXT-X-MEDIA:")) ||
                   line.startsWith(QLatin1String("#EXT-X-I-FRAME-STREAM-INF:"))) {
            if (const auto match = uri.match(line); match.hasMatch())
                add(match.captured(1));
        } else if (!line.startsWith(u'#') && variantFollows) {
            add(line);
            variantFollows = false;
        }
    }
    return named;
}

Part partOf(const QString& url, const QString& mainUrl, const QList<QUrl>& namedPlaylists) {
    if (url == mainUrl || namedPlaylists.contains(QUrl(url)))
        return Part::Playlist;
    const QString path = QUrl(url).path();
    return path.endsWith(QLatin1String(".m3u8"), Qt::CaseInsensitive) ||
                   path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive)
               ? Part::Playlist
               : Part::Segment;
}

int open(AVIOContext** pb, const QString& url, Part part, const StreamAddressRules& rules,
         const std::function<bool()>& interrupted, QList<QUrl>* namedPlaylists, bool* cutOffArriving,
         LiveListNumbering* numbering) {
    const QUrl address(url, QUrl::StrictMode);
    if (!StreamAddressRules::isAllowedScheme(address))
        return AVERROR(EPERM);
    // FFmpeg reads a live list that brings nothing new again and again, at once when its target
    // duration is 0, and asks whether to give up only between its waits: each read asks here.
    if (interrupted && interrupted())
        return AVERROR_EXIT;
    StreamDownload::Request request;
    request.url = address;
    request.rules = rules;
    request.timeoutMs = 20000;
    // A server that took the request and stays silent is given up on sooner than a slow one, and
    // asked again at once, until the reader's own deadline (an open's, a read's) ends the wait: so a
    // server that answers again is heard within an answer limit, inside the open under way. FFmpeg
    // keeps the list's target to itself: the limit is that of a list whose target is not known.
    request.answerTimeoutMs = StreamDownload::answerTimeoutMs(std::nullopt);
    // A trickling server ends too: a playlist within 20 s, a segment within a minute, each ask counted.
    request.totalTimeoutMs = part == Part::Playlist ? 20000 : 60000;
    request.maxBytes = part == Part::Playlist ? StreamDownload::kPlaylistCap : StreamDownload::kSegmentCap;
    request.shouldStop = interrupted;
    // When the last byte came (steady clock), written on the network thread while the download runs.
    auto lastByteAt = std::make_shared<std::atomic<std::int64_t>>(0);
    const auto steadyMs = [] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    const auto result = StreamDownload::fetchUntilAnswered(
        request, [lastByteAt, steadyMs](std::int64_t) { *lastByteAt = steadyMs(); });
    if (!result.ok()) {
        Log::warning("[Zentu.Media]", QStringLiteral("could not fetch %1: %2")
                                          .arg(Log::redactedUrl(address), StreamDownload::describe(result)));
        if (result.failure == StreamDownload::Failure::Cancelled) {
            if (cutOffArriving && lastByteAt->load() > 0 &&
                steadyMs() - lastByteAt->load() < std::int64_t(kStillArrivingSeconds * 1000))
                *cutOffArriving = true;
            return AVERROR_EXIT;
        }
        if (result.failure == StreamDownload::Failure::NotAllowed ||
            result.failure == StreamDownload::Failure::AddressRefused)
            return AVERROR(EPERM);
        if (result.failure == StreamDownload::Failure::HttpStatus && result.status == 404)
            return AVERROR_HTTP_NOT_FOUND;
        if (result.failure == StreamDownload::Failure::TooLarge)
            return AVERROR(EFBIG);
        if (result.failure == StreamDownload::Failure::Unpacking)
            return AVERROR(EILSEQ);
        return AVERROR(EIO);
    }
    if (namedPlaylists && part == Part::Playlist)
        *namedPlaylists = playlistsNamedIn(result.body, address);
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    if (!buffer)
        return AVERROR(ENOMEM);
    QByteArray bytes = result.body;
    if (part == Part::Playlist) {
        if (numbering)
            bytes = numbering->carriedOn(address, bytes);
        // FFmpeg waits a segment's listed duration before it reads the list again: a duration the
        // list cannot mean would stop the picture for that long.
        bytes = LiveReviewPlaylist::withHeldDurations(bytes);
    }
    auto* body = new Body{std::move(bytes), 0};
    AVIOContext* context = avio_alloc_context(buffer, kBufferSize, 0, body, &readPacket, nullptr, &seek);
    if (!context) {
        av_free(buffer);
        delete body;
        return AVERROR(ENOMEM);
    }
    context->seekable = AVIO_SEEKABLE_NORMAL;
    // No option class: FFmpeg's option lookups would take our body for a URL context.
    context->av_class = nullptr;
    *pb = context;
    return 0;
}

bool owns(const AVIOContext* pb) {
    return pb && pb->read_packet == &readPacket;
}

bool holdsPlaylist(const AVIOContext* pb) {
    if (!owns(pb))
        return false;
    QByteArray head = static_cast<const Body*>(pb->opaque)->bytes.left(64);
    if (head.startsWith("\xEF\xBB\xBF")) // a byte order mark
        head = head.mid(3);
    return head.trimmed().startsWith("#EXTM3U");
}

void close(AVIOContext* pb) {
    if (!owns(pb))
        return;
    delete static_cast<Body*>(pb->opaque);
    av_freep(&pb->buffer);
    avio_context_free(&pb);
}

} // namespace Platform::Media::RemoteStreamSource
