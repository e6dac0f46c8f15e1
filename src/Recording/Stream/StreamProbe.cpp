/*
 * Decides whether a stream address can be played and what to report about it. run() goes by the
 * scheme: rtsp and rtsps start a session through rtspCheck, the rest go to probeHLS(), where
 * confirmPlayable() reads the playlists through download() and then has the media engine open the
 * stream before a summary is built. One lock guards what cancel() touches from another thread: the
 * cancelled mark, the current download and the RTSP session's flag. The mark is cleared as run()
 * begins, so a cancel ends the check under way and not the next one.
 */
#include "Recording/Stream/StreamProbe.h"

#include "Platform/Log.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/SerialQueue.h"
#include "Recording/RecordingWriter.h"
#include "Recording/Stream/HLSPlaylist.h"
#include "Recording/Stream/RTSPProbeCheck.h"
#include "Recording/Stream/StreamCaptureCore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

using Platform::Media::MediaInput;
using Platform::Media::StreamAddressRules;
using Platform::Media::StreamDownload;

namespace {

void logDiagnostic(const QString& line) {
    RecordingWriter::appendDiagnostic(QStringLiteral("[Zentu.Probe] ") + line + u'\n');
}

const QString kPlayableTimeoutText = QStringLiteral("The stream did not respond within 15 seconds.\n\nCheck "
                                                    "the address, and that the server is reachable from "
                                                    "this computer.");

} // namespace

// Sorting puts the median at size / 2, for an even count the upper of the two middle values, so a
// few late or doubled frames do not shift the rate. With a median of 3000 ticks the result is
// 90000 / 3000 = 30 fps, with 3003 about 29.97.
std::optional<double> StreamProbe::frameRateFromIntervals(std::vector<std::int64_t> intervals) {
    if (intervals.size() < 8)
        return std::nullopt;
    std::sort(intervals.begin(), intervals.end());
    const std::int64_t middle = intervals[intervals.size() / 2];
    // Timestamps that repeat or run backwards can leave a median of zero or less, which gives no
    // usable rate.
    if (middle <= 0)
        return std::nullopt;
    return 90000.0 / double(middle);
}

// --- checks -----------------------------------------------------------------------------------------------

StreamProbe::StreamProbe()
    : rtspCheck(RTSPProbeCheck::make())
    , m_alive(std::make_shared<bool>(true)) {}

// Raises the flag of a session that is still reading its rate. m_alive goes with the members
// afterwards, so a rate still queued for the main thread finds its token expired and is dropped.
StreamProbe::~StreamProbe() {
    cancel();
}

void StreamProbe::cancel() {
    std::shared_ptr<StreamDownload> download;
    {
        std::lock_guard lock(m_lock);
        m_cancelled = true;
        // Taken out under the lock but cancelled after it is released, so m_lock is not held
        // during the call. The shared pointer keeps the download alive even if its fetch returns
        // meanwhile.
        download = std::move(m_download);
        if (m_rtspCancelled)
            *m_rtspCancelled = true;
        // Only the probe's own reference goes; the session's callback holds another and still
        // reads the raised flag.
        m_rtspCancelled.reset();
    }
    if (download)
        download->cancel();
}

bool StreamProbe::isCancelled() const {
    std::lock_guard lock(m_lock);
    return m_cancelled;
}

std::variant<StreamProbeResult, StreamError>
StreamProbe::run(const QUrl& url, const std::optional<RTSPCredentials>& credentials) {
    // Ends what an earlier check left running, such as an RTSP session reading its rate. It must
    // come before the mark is cleared, or this check would start out cancelled.
    cancel();
    {
        std::lock_guard lock(m_lock);
        m_cancelled = false;
    }
    QElapsedTimer clock;
    clock.start();
    logDiagnostic(QStringLiteral("check ") + Platform::Log::redactedUrl(url) +
                  (credentials && !credentials->isEmpty() ? QStringLiteral(" (with login)") : QString()));

    std::variant<StreamProbeResult, StreamError> outcome;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("rtsp") || scheme == QLatin1String("rtsps")) {
        if (!rtspCheck) {
            outcome = StreamError::other(QStringLiteral("RTSPUnavailable"),
                                         QStringLiteral("RTSP addresses cannot be checked in this build."));
        } else {
            // The token is tested on the main thread before any member is touched, because the
            // probe may be gone by the time the rate arrives.
            std::weak_ptr<bool> alive = m_alive;
            auto deliver = [this, alive](double rate) {
                Platform::runOnMain([this, alive, rate] {
                    if (alive.lock() && onFrameRate)
                        onFrameRate(rate);
                });
            };
            // The session may outlive this check (and the probe) while it reads the frame rate:
            // it asks a flag of its own, which the next check or cancel() raises.
            auto cancelledFlag = std::make_shared<std::atomic<bool>>(false);
            {
                std::lock_guard lock(m_lock);
                m_rtspCancelled = cancelledFlag;
                // A cancel() that came after the mark was cleared but before this flag was stored
                // had no flag to raise, so it is passed on here.
                if (m_cancelled)
                    *cancelledFlag = true;
            }
            auto started = rtspCheck(
                url, credentials, 15.0, [cancelledFlag] { return cancelledFlag->load(); }, deliver);
            if (auto* start = std::get_if<RtspStart>(&started)) {
                // The frame rate stays empty in this result: it is measured after the start and
                // reaches the caller through onFrameRate.
                StreamProbeResult result;
                result.videoCodec = QStringLiteral("H.264");
                result.width = start->width;
                result.height = start->height;
                result.hasAudio = start->hasAudio;
                result.audioRecordable = true;
                // A session that started although the check was cancelled meanwhile still counts
                // as cancelled.
                outcome = isCancelled()
                              ? std::variant<StreamProbeResult, StreamError>(StreamError::cancelled())
                              : result;
            } else {
                outcome = std::get<StreamError>(started);
            }
        }
    } else {
        outcome = probeHLS(url);
    }

    const QString seconds = QString::number(clock.elapsed() / 1000.0, 'f', 2);
    if (const auto* result = std::get_if<StreamProbeResult>(&outcome)) {
        logDiagnostic(QStringLiteral("check OK in %1s — %2").arg(seconds, result->summaryLine()));
    } else {
        const auto& error = std::get<StreamError>(outcome);
        if (error.kind == StreamError::Kind::Cancelled)
            logDiagnostic(QStringLiteral("check superseded after %1s").arg(seconds));
        else
            logDiagnostic(
                QStringLiteral("check FAILED in %1s — %2").arg(seconds, StreamFailureCopy::diagnosis(error)));
    }
    return outcome;
}

StreamDownload::Result
StreamProbe::download(const QUrl& url, const StreamAddressRules& rules, int timeoutMs, std::int64_t cap,
                      const std::optional<std::pair<std::int64_t, std::int64_t>>& range) {
    auto download = std::make_shared<StreamDownload>();
    {
        // The mark is tested and the download stored under one lock. A cancel() therefore either
        // comes first and nothing is fetched, or finds the download and stops it.
        std::lock_guard lock(m_lock);
        if (m_cancelled) {
            StreamDownload::Result cancelled;
            cancelled.failure = StreamDownload::Failure::Cancelled;
            return cancelled;
        }
        m_download = download;
    }
    StreamDownload::Request request;
    request.url = url;
    request.rules = rules;
    // The caller passes what is left of its time, which may be zero or negative; the request then
    // gets 1 ms.
    request.timeoutMs = std::max(1, timeoutMs);
    request.totalTimeoutMs = request.timeoutMs; // a server that trickles bytes ends here too
    request.maxBytes = cap;
    request.range = range;
    auto result = download->fetch(request);
    std::lock_guard lock(m_lock);
    // cancel() may already have taken the download out, so only this call's own entry is cleared.
    if (m_download == download)
        m_download.reset();
    return result;
}

std::variant<StreamProbeResult, StreamError> StreamProbe::probeHLS(const QUrl& url) {
    if (!StreamAddressRules::isAllowedScheme(url))
        return StreamError::hlsNotPlayable(
            QStringLiteral("Only http:// and https:// stream addresses can be checked."));
    const StreamAddressRules rules = StreamAddressRules::forStream(url);
    // The summary comes from the list the check itself read: a second download could take a
    // trickling server's whole time-out again, past the check's own limit.
    QString text;
    std::optional<QSize> pictures;
    if (auto failure = confirmPlayable(url, rules, text, pictures))
        return *failure;
    if (isCancelled())
        return StreamError::cancelled();
    // Stands in when the text lists no variants, as with an address that leads straight to a media
    // playlist: the size, rate and audio remain unknown.
    const StreamProbeResult plain{QStringLiteral("HLS stream"), {}, {}, {}, {}, false};
    StreamProbeResult result = parsePlaylist(text).value_or(plain);
    // The size a master playlist declares is shown as the recording takes it: only where the
    // pictures bear it out; otherwise the pictures' own.
    if (result.width && result.height) {
        // If a declared 1920 × 1080 does not fit pictures of 1280 × 720, the summary shows 1280 ×
        // 720.
        if (pictures && !StreamCaptureCore::ceilingFitsPictures(*result.width, *result.height,
                                                                pictures->width(), pictures->height())) {
            result.width = pictures->width();
            result.height = pictures->height();
        } else if (!pictures && (*result.width > StreamCaptureCore::kMaxFrameWidth ||
                                 *result.height > StreamCaptureCore::kMaxFrameHeight)) {
            // With no picture size to compare, a declared size beyond either limit is dropped
            // whole, so the summary never shows a width without its height.
            result.width.reset();
            result.height.reset();
        }
    }
    return result;
}

std::optional<StreamError> StreamProbe::confirmPlayable(const QUrl& url, const StreamAddressRules& rules,
                                                        QString& playlistText,
                                                        std::optional<QSize>& pictures) {
    // One clock runs through all steps, and each gets only what the earlier ones left: of 15000
    // ms, a first playlist that takes 4000 leaves 11000 for the next download.
    QElapsedTimer clock;
    clock.start();
    const auto remaining = [&] { return int(m_playableTimeoutMs - clock.elapsed()); };
    // The failure of one step, worded for the user; nothing when the step went through.
    const auto failed = [&](const StreamDownload::Result& result) -> std::optional<StreamError> {
        // Asked first, so that a download broken off by cancel() is not reported as a fault of the
        // stream.
        if (isCancelled() || result.failure == StreamDownload::Failure::Cancelled)
            return StreamError::cancelled();
        // Too large is what it is, however long it took to find out, and stays so.
        if (result.failure == StreamDownload::Failure::TooLarge)
            return StreamError::hlsNotPlayable(MediaInput::refusalText(MediaInput::Refusal::PlaylistTooLarge),
                                               true);
        if (result.failure == StreamDownload::Failure::Unpacking)
            return StreamError::hlsNotPlayable(MediaInput::refusalText(MediaInput::Refusal::PlaylistPacked),
                                               true);
        // A download that succeeded but used up the time fails here too, so no further step starts
        // without time left.
        if (result.failure == StreamDownload::Failure::TimedOut || remaining() <= 0)
            return StreamError::notPlayable(kPlayableTimeoutText);
        if (!result.ok())
            return StreamError::hlsNotPlayable(
                QStringLiteral("The server's answer: %1.").arg(StreamDownload::describe(result)));
        return std::nullopt;
    };

    const auto first = download(url, rules, remaining(), StreamDownload::kPlaylistCap);
    if (auto failure = failed(first))
        return failure;
    QString text = QString::fromUtf8(first.body);
    // Handed out before the checks below and not replaced by the variant's list: the caller needs
    // the master playlist for the declared size.
    playlistText = text;
    if (!text.trimmed().startsWith(QLatin1String("#EXTM3U")) && !text.startsWith(QChar(0xFEFF)))
        return StreamError::hlsNotPlayable(
            QStringLiteral("The address did not answer with an HLS playlist."));
    if (const auto method = HLSPlaylist::encryptionMethod(text))
        return StreamError::encrypted(*method);
    QUrl mediaUrl = url;
    if (const auto ladder = variants(text, url); !ladder.empty()) {
        // The ladder ascends by bandwidth, so the last entry is the best: of 800, 2500 and 5000
        // kbps, the 5000 one is read. Without variants the first text already is the media
        // playlist.
        mediaUrl = ladder.back().url;
        const auto media = download(mediaUrl, rules, remaining(), StreamDownload::kPlaylistCap);
        if (auto failure = failed(media))
            return failure;
        text = QString::fromUtf8(media.body);
        // Asked again because the master playlist may name no encryption while the variant's own
        // list does.
        if (const auto method = HLSPlaylist::encryptionMethod(text))
            return StreamError::encrypted(*method);
    }
    const auto segments = HLSPlaylist::parseSegments(text, mediaUrl);
    // Not marked as lasting: a live stream that has just begun may list segments on a later try.
    if (segments.empty())
        return StreamError::hlsNotPlayable(QStringLiteral("The playlist lists no segments yet."));

    // The media engine must open it: FFmpeg's HLS demuxer, fed by our downloads.
    const auto location = Platform::Media::MediaLocation::remoteStream(url);
    if (!location)
        return StreamError::hlsNotPlayable(std::nullopt);
    Platform::Media::MediaError error;
    const auto input =
        MediaInput::openToCheck(*location, std::chrono::milliseconds(std::max(1, remaining())), &error);
    if (isCancelled())
        return StreamError::cancelled();
    if (!input) {
        // A part that was refused, never ended or held no video is said as such, however long it
        // took to find out; a refused one (too large, or not what it should be) stays refused.
        using Platform::Media::MediaErrorCode;
        if (error.code == int(MediaErrorCode::TimedOut))
            return StreamError::notPlayable(kPlayableTimeoutText);
        // Only a refused part is lasting; other failures to open may pass, so the same check can
        // be tried again.
        return StreamError::hlsNotPlayable(error.description, error.code == int(MediaErrorCode::PartRefused));
    }
    bool hasPicture = false;
    for (unsigned i = 0; i < input->context()->nb_streams; ++i) {
        const AVCodecParameters* stream = input->context()->streams[i]->codecpar;
        if (stream->codec_type != AVMEDIA_TYPE_VIDEO)
            continue;
        // Set before the size is looked at: a video stream of unknown size is still a picture, but
        // leaves `pictures` empty if no other stream gives one. Areas are compared in 64 bits, so
        // large dimensions cannot overflow; 1920 × 1080 (2073600) replaces 1280 × 720 (921600).
        hasPicture = true;
        // Every rung a master playlist offers is opened: the largest pictures are its best rung's.
        if (stream->width > 0 && stream->height > 0 &&
            (!pictures ||
             qint64(stream->width) * stream->height > qint64(pictures->width()) * pictures->height()))
            pictures = QSize(stream->width, stream->height);
    }
    if (!hasPicture)
        return StreamError::hlsNotPlayable(QStringLiteral("It holds no picture that can be recorded."));
    return std::nullopt;
}
