// The follower's downloads: the list and segments it asks for, the bytes that count as the source's
// progress, and the cache files the segments are read from.
#include "Recording/Stream/HLSSegmentFollower.h"
#include "Recording/Stream/HLSSegmentRequest.h"

#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>

using HLSSegmentRequest::requestFor;
using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;
using Platform::Media::StreamDownload;
using Platform::Media::HostClock::nowSeconds;

namespace {

// The whole file made of the init section (when any) and the segment.
std::optional<QString> writeSegmentFile(const QByteArray& init, const QByteArray& bytes,
                                        const QString& folder, const QString& name, const QUrl& address) {
    if (folder.isEmpty())
        return std::nullopt;
    const QString path = folder + u'/' + name + u'.' + HLSSegmentFollower::cacheExtension(address);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    if ((!init.isEmpty() && file.write(init) != init.size()) || file.write(bytes) != bytes.size())
        return std::nullopt;
    return path;
}

} // namespace

std::unique_ptr<QTemporaryDir> HLSSegmentFollower::makeCacheFolder(const QString& prefix) {
    auto dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + prefix + QStringLiteral("XXXXXX"));
    if (!dir->isValid())
        return nullptr;
    return dir;
}

std::optional<QString> HLSSegmentFollower::fetchPlaylistText(const QUrl& url, const Rules& rules,
                                                             const std::function<bool()>& shouldStop,
                                                             int totalMs) {
    StreamDownload::Request request =
        requestFor(url, std::nullopt, rules, totalMs, totalMs, StreamDownload::kPlaylistCap, shouldStop);
    request.answerTimeoutMs = StreamDownload::answerTimeoutMs(std::nullopt);
    const auto result = StreamDownload::fetchUntilAnswered(request);
    if (!result.ok())
        return std::nullopt;
    return QString::fromUtf8(result.body);
}

std::optional<QByteArray> HLSSegmentFollower::fetch(const QUrl& url, const std::optional<ByteRange>& range,
                                                    const Rules& rules,
                                                    const std::function<bool()>& shouldStop,
                                                    std::optional<double> targetSeconds) {
    if (range && !range->isRequestable())
        return std::nullopt;
    StreamDownload::Request request =
        requestFor(url, range, rules, kFetchTotalMs, kFetchTotalMs, StreamDownload::kSegmentCap, shouldStop);
    request.answerTimeoutMs = StreamDownload::answerTimeoutMs(targetSeconds);
    const auto result = StreamDownload::fetchUntilAnswered(request);
    if (!result.ok())
        return std::nullopt;
    return result.body;
}

bool HLSSegmentFollower::segmentsCarryAudio(const QString& text, const QUrl& playlistUrl, const Rules& rules,
                                            const std::function<bool()>& shouldStop) {
    const auto segments = HLSPlaylist::parseSegments(text, playlistUrl);
    if (segments.empty())
        return false;
    const std::optional<double> target = HLSPlaylist::targetDuration(text);
    QByteArray init;
    if (const auto map = HLSPlaylist::parseInitSegment(text, playlistUrl))
        init = fetch(map->url, map->byteRange, rules, shouldStop, target).value_or(QByteArray());
    // The newest segments first: a live server deletes its oldest ones as they leave its list, and a
    // list that stood still (or came from a cache) can list some already gone. A segment it no
    // longer has says nothing of the sound; only when none of the newest comes is the stream taken
    // as silent.
    constexpr int kSegmentsAsked = 3;
    std::optional<QByteArray> bytes;
    const HLSPlaylist::Segment* asked = nullptr;
    for (auto segment = segments.rbegin();
         segment != segments.rend() && segment - segments.rbegin() < kSegmentsAsked && !bytes; ++segment) {
        if (shouldStop && shouldStop())
            return false;
        asked = &*segment;
        bytes = fetch(segment->url, segment->byteRange, rules, shouldStop, target);
    }
    if (!bytes)
        return false;
    const auto folder = makeCacheFolder(QStringLiteral("zentu-hls-probe-"));
    if (!folder)
        return false;
    const auto path = writeSegmentFile(init, *bytes, folder->path(), QStringLiteral("probe"), asked->url);
    if (!path)
        return false;
    const auto asset = MediaAsset::loadSync(MediaLocation::localFile(*path));
    return asset->status() == MediaAsset::Status::Loaded && asset->firstDecodableAudioTrack().has_value();
}

std::optional<HLSSegmentFollower::CachedSegment>
HLSSegmentFollower::fetchSegmentFileTracked(const Segment& segment, const QByteArray& init,
                                            const QString& name) {
    if (segment.byteRange && !segment.byteRange->isRequestable())
        return std::nullopt;
    // Bytes slower than this bring no segment in within four times its length: they make no
    // picture, and the source is not told to be receiving while they trickle in.
    const double usefulRate = m_bytesPerMediaSecond.value_or(0.0) * kSlowestUsefulShare;
    const auto bytes = fetchTracked(segment.url, segment.byteRange, StreamDownload::kSegmentCap, 20000,
                                    segmentDeadlineMs(segment.duration, m_targetDuration), usefulRate);
    if (!bytes)
        return std::nullopt;
    auto path = writeSegmentFile(init, *bytes, m_scratchPath, name, segment.url);
    if (!path)
        return std::nullopt;
    return CachedSegment{*path, leadingDigest(*bytes)};
}

std::optional<double> HLSSegmentFollower::clockOfSegment(const QByteArray& init, const QByteArray& bytes,
                                                         const QUrl& address) {
    const auto folder = makeCacheFolder(QStringLiteral("zentu-hls-probe-"));
    if (!folder)
        return std::nullopt;
    const auto path = writeSegmentFile(init, bytes, folder->path(), QStringLiteral("look"), address);
    return path ? firstStreamSeconds(*path) : std::nullopt;
}

QByteArray HLSSegmentFollower::leadingDigest(const QByteArray& segmentBytes) {
    return QCryptographicHash::hash(
        QByteArrayView(segmentBytes).first(std::min<qsizetype>(segmentBytes.size(), kLeadingBytes)),
        QCryptographicHash::Sha256);
}

std::optional<QByteArray> HLSSegmentFollower::fetchTracked(const QUrl& url,
                                                           const std::optional<ByteRange>& range,
                                                           std::int64_t cap, int idleMs, int totalMs,
                                                           std::optional<double> progressRate) {
    const bool countsProgress = progressRate.has_value();
    const double startedAt = nowSeconds();
    // A download that has just started counts, unless the one before it ended in a trickle.
    if (countsProgress && !m_lastFetchTrickled) {
        std::lock_guard lock(m_progressMutex);
        m_lastByteAt = startedAt;
    }
    // Written on the network thread while the download runs, read here once it has ended.
    auto trickling = std::make_shared<std::atomic<bool>>(false);
    std::function<void(std::int64_t)> onBytes;
    if (countsProgress) {
        auto received = std::make_shared<std::int64_t>(0); // the network thread's alone
        onBytes = [this, startedAt, received, trickling, rate = *progressRate](std::int64_t n) {
            *received += n;
            const double at = nowSeconds();
            *trickling = double(*received) < rate * (at - startedAt);
            if (*trickling)
                return;
            std::lock_guard lock(m_progressMutex);
            m_lastByteAt = at;
        };
    }
    auto download = std::make_shared<StreamDownload>(std::move(onBytes));
    {
        std::lock_guard lock(m_stateMutex);
        if (m_stopped)
            return std::nullopt;
        m_currentDownload = download;
    }
    StreamDownload::Request request = requestFor(url, range, m_rules, idleMs, totalMs, cap, {});
    request.answerTimeoutMs = StreamDownload::answerTimeoutMs(m_targetDuration);
    const auto result = download->fetch(request);
    {
        std::lock_guard lock(m_stateMutex);
        if (m_currentDownload == download)
            m_currentDownload.reset();
    }
    // The server's, not the link's: an error answer, a connection it refused or reset before it
    // answered, or a request it took and never answered. A request that never got a connection
    // reached no server: the link was gone, or the server's host.
    const bool refused = result.failure == StreamDownload::Failure::HttpStatus || result.refused ||
                         (result.failure == StreamDownload::Failure::TimedOut && result.unanswered);
    const bool unreached = result.failure == StreamDownload::Failure::TimedOut && result.unreached;
    if (countsProgress) {
        m_lastFetchTrickled = !result.ok() && trickling->load();
        m_lastFetchRefused = refused;
        m_lastFetchUnreached = unreached;
        m_lastFetchNotFound = result.failure == StreamDownload::Failure::HttpStatus &&
                              (result.status == 404 || result.status == 410);
    }
    if (!result.ok() && result.failure != StreamDownload::Failure::Cancelled) {
        ++m_failedSinceList;
        m_refusedSinceList += refused ? 1 : 0;
        m_unreachedSinceList += unreached ? 1 : 0;
    }
    // A playlist that cannot be read is tried again at the next reading, quietly (an outage would
    // fill the log); a segment's failure is told.
    if (!result.ok()) {
        if (countsProgress && result.failure != StreamDownload::Failure::Cancelled)
            logLine(QStringLiteral("segment download from %1 failed: %2")
                        .arg(Platform::Log::redactedUrl(url), StreamDownload::describe(result)));
        return std::nullopt;
    }
    return result.body;
}

HLSSegmentFollower::LossCause HLSSegmentFollower::lastFetchCause() const {
    return m_lastFetchRefused     ? LossCause::server
           : m_lastFetchUnreached ? LossCause::unreached
                                  : LossCause::link;
}
