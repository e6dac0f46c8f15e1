#include "Platform/Media/MediaInput.h"

#include "Platform/Log.h"
#include "Platform/Media/RemoteStreamSource.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>

extern "C" {
#include <libavutil/avstring.h>
}

namespace Platform::Media {
namespace {

// Container demuxers for the video files the program opens. Playlist (hls, concat), image
// sequence and other demuxers that open further files are deliberately absent.
constexpr const char* kLocalFormats = "mov,matroska,mpegts,avi,flv,asf,mpeg,dv,ogg,rm,mxf";
// The live-review playlist and the segments it lists.
constexpr const char* kLiveReviewFormats = "hls,mpegts,mov";

struct DictionaryGuard {
    AVDictionary* dictionary = nullptr;
    ~DictionaryGuard() { av_dict_free(&dictionary); }
};

// Whether the start of the file looks like one of our containers, so a failure to open it means the
// file is damaged rather than of another kind.
bool looksLikeAllowedContainer(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray head = file.read(4096);
    const int size = static_cast<int>(head.size());
    head.append(QByteArray(AVPROBE_PADDING_SIZE, '\0'));
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = reinterpret_cast<unsigned char*>(head.data());
    probe.buf_size = size;
    const AVInputFormat* format = av_probe_input_format(&probe, 1);
    return format && av_match_list(format->name, kLocalFormats, ',') > 0;
}

std::mutex& localOpenObserverMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const QString&)>& localOpenObserver() {
    static std::function<void(const QString&)> observer;
    return observer;
}

} // namespace

void MediaInput::setLocalOpenObserver(std::function<void(const QString& path)> observer) {
    std::lock_guard lock(localOpenObserverMutex());
    localOpenObserver() = std::move(observer);
}

const char* MediaInput::localFormatWhitelist() {
    return kLocalFormats;
}

MediaInput::~MediaInput() {
    m_context.reset();
    RemoteStreamSource::close(m_remoteMainIo);
    m_growing.reset();
}

int MediaInput::seekBackward(int streamIndex, std::int64_t timestamp) {
    AVFormatContext* context = m_context.get();
    if (!m_growing || !context || streamIndex < 0 || streamIndex >= static_cast<int>(context->nb_streams))
        return av_seek_frame(context, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    // Every seek goes through the picture track, the one the fragment index is of.
    const std::uint32_t pictureTrack = m_growing->scan().pictureTrackId();
    int pictureIndex = -1;
    for (unsigned int i = 0; i < context->nb_streams && pictureIndex < 0; ++i)
        if (static_cast<std::uint32_t>(context->streams[i]->id) == pictureTrack)
            pictureIndex = static_cast<int>(i);
    if (pictureIndex < 0)
        return av_seek_frame(context, streamIndex, timestamp, AVSEEK_FLAG_BACKWARD);
    if (streamIndex == pictureIndex)
        return av_seek_frame(context, pictureIndex,
                             m_growing->keyFrameAtOrBefore(timestamp).value_or(timestamp),
                             AVSEEK_FLAG_BACKWARD);
    // Another track: to the picture's first sample of the fragment before the one holding the time;
    // the other tracks then stand where that sample lies in the file, at the fragment's start.
    const AVStream* stream = context->streams[streamIndex];
    const AVStream* picture = context->streams[pictureIndex];
    const std::int64_t aim =
        m_growing->fragmentStartBefore(av_rescale_q(timestamp, stream->time_base, picture->time_base));
    return av_seek_frame(context, pictureIndex, aim, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
}

void MediaInput::placeFirstPacketsAt(MediaTime sourceTime) {
    if (m_continuity && sourceTime.isNumeric())
        m_continuity->startAt(static_cast<std::int64_t>(std::llround(sourceTime.seconds() * 1e6)));
}

void MediaInput::continueTimelineOf(const MediaInput& earlier) {
    if (m_continuity && earlier.m_continuity)
        m_continuity = earlier.m_continuity;
}

int MediaInput::interruptCallback(void* opaque) {
    auto* self = static_cast<MediaInput*>(opaque);
    if (self->m_cancelled.load())
        return 1;
    const Clock::rep deadline = self->m_deadline.load();
    // A check that met a part refused for good learns nothing more by reading on.
    if (deadline != 0 && self->m_endsAtRefusal && self->m_remoteRefusal.load() != Refusal::None)
        return 1;
    return deadline != 0 && Clock::now().time_since_epoch().count() > deadline ? 1 : 0;
}

void MediaInput::noteRefusal(Refusal refusal) {
    Refusal none = Refusal::None;
    m_remoteRefusal.compare_exchange_strong(none, refusal);
}

QString MediaInput::refusalText(Refusal refusal) {
    switch (refusal) {
    case Refusal::PlaylistTooLarge:
        return QStringLiteral("The server's answer is larger than a playlist can be.");
    case Refusal::PlaylistPacked:
        return QStringLiteral("The server's answer came compressed, and could not be unpacked within the "
                              "size a playlist can be.");
    case Refusal::PartTooLarge:
        return QStringLiteral("A part of the stream is larger than Zentu reads (%1 MB).")
            .arg(StreamDownload::kSegmentCap >> 20);
    case Refusal::PartPacked:
        return QStringLiteral("A part of the stream came compressed, and could not be unpacked within what "
                              "Zentu reads (%1 MB).")
            .arg(StreamDownload::kSegmentCap >> 20);
    case Refusal::PlaylistAsPart:
        return QStringLiteral("Where the stream's video should be, the server sent a playlist.");
    case Refusal::None:
        break;
    }
    return {};
}

bool MediaInput::allowsNestedUrl(const char* url) const {
    const QString text = QString::fromUtf8(url);
    if (m_location.kind() == MediaLocation::Kind::LocalFile)
        return text == m_mainUrl; // the file itself and nothing else
    if (m_location.kind() == MediaLocation::Kind::RemoteStream)
        return StreamAddressRules::isAllowedScheme(QUrl(text)); // the downloader checks the address
    // Live review: segments and playlists on the same loopback host and port only.
    const QUrl nested(text);
    return nested.scheme() == QLatin1String("http") && nested.host() == QLatin1String("127.0.0.1") &&
           nested.port() == m_location.url().port() && nested.userInfo().isEmpty();
}

int MediaInput::guardedIoOpen(AVFormatContext* context, AVIOContext** pb, const char* url, int flags,
                              AVDictionary** options) {
    auto* self = static_cast<MediaInput*>(context->opaque);
    if (!self || !self->allowsNestedUrl(url)) {
        // A nested address of the live-review server holds its token, as the playlist's does.
        const QUrl nested(QString::fromUtf8(url));
        const QString nestedAddress = self && self->m_location.kind() == MediaLocation::Kind::LiveReview
                                          ? Log::redactedUrlKeepingName(nested)
                                          : Log::redactedUrl(nested);
        Log::warning("[Zentu.Media]",
                     QStringLiteral("refused to open %1 while reading %2")
                         .arg(nestedAddress, self ? self->m_location.loggedAddress() : QString()));
        return AVERROR(EPERM);
    }
    if (self->m_location.kind() == MediaLocation::Kind::RemoteStream) {
        if (flags & AVIO_FLAG_WRITE)
            return AVERROR(EPERM);
        const QString address = QString::fromUtf8(url);
        const auto part = RemoteStreamSource::partOf(address, self->m_mainUrl, self->m_remotePlaylists);
        bool cutOffArriving = false;
        const int opened = RemoteStreamSource::open(
            pb, address, part, self->m_remoteRules, [self] { return interruptCallback(self) != 0; }, nullptr,
            &cutOffArriving, &self->m_remoteNumbering);
        const bool playlist = part == RemoteStreamSource::Part::Playlist;
        if (opened == AVERROR(EFBIG))
            self->noteRefusal(playlist ? Refusal::PlaylistTooLarge : Refusal::PartTooLarge);
        if (opened == AVERROR(EILSEQ))
            self->noteRefusal(playlist ? Refusal::PlaylistPacked : Refusal::PartPacked);
        // Every playlist FFmpeg reads is the stream's own or one it names; anything else is a
        // segment, a map or a key, whatever its name.
        if (opened == 0 && address != self->m_mainUrl && !self->m_remotePlaylists.contains(QUrl(address)) &&
            RemoteStreamSource::holdsPlaylist(*pb))
            self->noteRefusal(Refusal::PlaylistAsPart);
        if (cutOffArriving)
            self->m_remoteCutOffArriving.store(true);
        if (opened == 0 && part == RemoteStreamSource::Part::Segment)
            ++self->m_remoteSegmentsRead;
        return opened;
    }
    return self->m_defaultIoOpen(context, pb, url, flags, options);
}

int MediaInput::guardedIoClose(AVFormatContext* context, AVIOContext* pb) {
    if (RemoteStreamSource::owns(pb)) {
        RemoteStreamSource::close(pb);
        return 0;
    }
    auto* self = static_cast<MediaInput*>(context->opaque);
    return self && self->m_defaultIoClose ? self->m_defaultIoClose(context, pb) : 0;
}

std::unique_ptr<MediaInput> MediaInput::open(const MediaLocation& location, std::chrono::milliseconds timeout,
                                             MediaError* error, int liveStartSegment) {
    return open(location, timeout, error, liveStartSegment, true, false);
}

std::unique_ptr<MediaInput> MediaInput::openToCheck(const MediaLocation& location,
                                                    std::chrono::milliseconds timeout, MediaError* error) {
    return open(location, timeout, error, 0, true, true);
}

std::unique_ptr<MediaInput> MediaInput::open(const MediaLocation& location, std::chrono::milliseconds timeout,
                                             MediaError* error, int liveStartSegment,
                                             bool throughFragmentIndex, bool endsAtRefusal) {
    auto fail = [&](MediaErrorCode code, const QString& text) -> std::unique_ptr<MediaInput> {
        if (error)
            *error = makeMediaError(code, text);
        return nullptr;
    };
    if (!location.isAllowed())
        return fail(MediaErrorCode::NotAllowed,
                    QStringLiteral("The address %1 is not a local file.").arg(location.loggedAddress()));

    if (location.kind() == MediaLocation::Kind::LocalFile) {
        const QString path = location.url().toLocalFile();
        std::function<void(const QString&)> observer;
        {
            std::lock_guard lock(localOpenObserverMutex());
            observer = localOpenObserver();
        }
        // Outside the lock: an observer may hold this open back while other files open.
        if (observer)
            observer(path);
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return fail(MediaErrorCode::OpenFailed,
                        QStringLiteral("The file “%1” could not be found.").arg(QFileInfo(path).fileName()));
        if (!S_ISREG(info.st_mode))
            return fail(MediaErrorCode::OpenFailed,
                        QStringLiteral("“%1” is not a regular file.").arg(QFileInfo(path).fileName()));
        if (info.st_size == 0)
            return fail(MediaErrorCode::InvalidMedia,
                        QStringLiteral("The file “%1” is empty (0 bytes): it holds no video.")
                            .arg(QFileInfo(path).fileName()));
    }

    routeFfmpegLogging();
    std::unique_ptr<MediaInput> input(new MediaInput());
    input->m_location = location;
    input->m_mainUrl = location.ffmpegUrl();
    input->m_endsAtRefusal = endsAtRefusal;
    input->m_deadline.store((Clock::now() + timeout).time_since_epoch().count());

    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return fail(MediaErrorCode::OpenFailed, QStringLiteral("Out of memory."));
    context->interrupt_callback.callback = &MediaInput::interruptCallback;
    context->interrupt_callback.opaque = input.get();
    context->opaque = input.get();
    input->m_defaultIoOpen = context->io_open;
    context->io_open = &MediaInput::guardedIoOpen;
    input->m_defaultIoClose = context->io_close2;
    context->io_close2 = &MediaInput::guardedIoClose;
    if (location.kind() == MediaLocation::Kind::RemoteStream)
        input->m_remoteRules = StreamAddressRules::forStream(location.url());

    const bool local = location.kind() == MediaLocation::Kind::LocalFile;
    // A recording still being written opens from its snapshot's fragment index, so the demuxer need
    // not read every fragment of it first.
    if (local && throughFragmentIndex)
        input->m_growing = GrowingMovieSource::open(location.url().toLocalFile());
    DictionaryGuard options;
    const bool remote = location.kind() == MediaLocation::Kind::RemoteStream;
    av_dict_set(&options.dictionary, "protocol_whitelist",
                local    ? "file"
                : remote ? "http,https,tcp,tls"
                         : "http,tcp",
                0);
    av_dict_set(&options.dictionary, "format_whitelist", local ? kLocalFormats : kLiveReviewFormats, 0);
    // QuickTime data references may name other files; never follow them.
    av_dict_set(&options.dictionary, "enable_drefs", "0", 0);
    // One request per resource through our downloader: no kept-alive FFmpeg HTTP connections.
    av_dict_set(&options.dictionary, "http_persistent", "0", 0);
    av_dict_set(&options.dictionary, "use_absolute_path", "0", 0);
    // A live-review playlist is read from its first segment (or the one asked for), not from near
    // its live end: review reaches back to the start of the capture.
    if (location.kind() == MediaLocation::Kind::LiveReview)
        av_dict_set_int(&options.dictionary, "live_start_index", std::max(liveStartSegment, 0), 0);

    if (input->m_growing) {
        context->pb = input->m_growing->io();
        // The index's times are the fragments' decode times.
        av_dict_set(&options.dictionary, "use_mfra_for", "dts", 0);
        // A seek moves the other tracks to where the sought sample lies in the file: seeking each on
        // its own would look their times up among the picture's, unconverted.
        av_dict_set(&options.dictionary, "seek_streams_individually", "0", 0);
    }
    const QByteArray url = input->m_mainUrl.toUtf8();
    if (remote) {
        // The playlist is our own input: FFmpeg closes only what it opened itself.
        const int opened = RemoteStreamSource::open(
            &input->m_remoteMainIo, input->m_mainUrl, RemoteStreamSource::Part::Playlist,
            input->m_remoteRules, [self = input.get()] { return interruptCallback(self) != 0; },
            &input->m_remotePlaylists, nullptr, &input->m_remoteNumbering);
        if (opened < 0) {
            avformat_free_context(context);
            if (opened == AVERROR_EXIT || interruptCallback(input.get()))
                return fail(MediaErrorCode::TimedOut, QStringLiteral("Opening the media took too long."));
            if (opened == AVERROR(EFBIG))
                return fail(MediaErrorCode::PartRefused, refusalText(Refusal::PlaylistTooLarge));
            if (opened == AVERROR(EILSEQ))
                return fail(MediaErrorCode::PartRefused, refusalText(Refusal::PlaylistPacked));
            return fail(MediaErrorCode::OpenFailed,
                        QStringLiteral("The stream could not be opened (%1).").arg(ffmpegErrorText(opened)));
        }
        context->pb = input->m_remoteMainIo;
    }
    // avformat_open_input frees the context on failure.
    int result = avformat_open_input(&context, url.constData(), nullptr, &options.dictionary);
    if (result < 0 && input->m_growing && !input->m_cancelled.load()) {
        Log::warning("[Zentu.Media]", QStringLiteral("a growing recording did not open from its fragment "
                                                     "index (%1); reading it whole")
                                          .arg(ffmpegErrorText(result)));
        return open(location, timeout, error, liveStartSegment, false, endsAtRefusal);
    }
    // A remote stream whose part was refused, or was still coming when the time ran out, reads as
    // no media at all to FFmpeg (which may then wait for more until the time runs out): said as it
    // is.
    const auto remotePartFailed = [&]() -> std::optional<std::unique_ptr<MediaInput>> {
        if (input->m_cancelled.load())
            return std::nullopt;
        if (const Refusal refusal = input->m_remoteRefusal.load(); refusal != Refusal::None)
            return fail(MediaErrorCode::PartRefused, refusalText(refusal));
        if (input->m_remoteCutOffArriving.load())
            return fail(MediaErrorCode::OpenFailed,
                        QStringLiteral("A part of the stream was still arriving when the time ran out: it "
                                       "is too large for this connection, or it never ends."));
        return std::nullopt;
    };
    if (result < 0) {
        if (auto failed = remotePartFailed())
            return std::move(*failed);
        // The stream's segments came whole, and FFmpeg still found no media in them (it waits for
        // more of a live list until the time runs out).
        if (remote && !input->m_cancelled.load() && input->m_remoteSegmentsRead.load() > 0 &&
            (result == AVERROR_EXIT || interruptCallback(input.get())))
            return fail(MediaErrorCode::UnsupportedFormat,
                        QStringLiteral("Its segments arrived, but they hold no video Zentu can read."));
        if (input->m_cancelled.load() || interruptCallback(input.get()))
            return fail(MediaErrorCode::TimedOut, QStringLiteral("Opening the media took too long."));
        if (result == AVERROR_INVALIDDATA && local && looksLikeAllowedContainer(location.url().toLocalFile()))
            return fail(
                MediaErrorCode::InvalidMedia,
                QStringLiteral("The file is damaged or incomplete (%1).").arg(ffmpegErrorText(result)));
        if (result == AVERROR_INVALIDDATA || result == AVERROR(EPERM) || result == AVERROR(EINVAL))
            return fail(MediaErrorCode::UnsupportedFormat,
                        QStringLiteral("The file is not a video format that can be opened (%1).")
                            .arg(ffmpegErrorText(result)));
        return fail(MediaErrorCode::OpenFailed,
                    QStringLiteral("The media could not be opened (%1).").arg(ffmpegErrorText(result)));
    }
    input->m_context.reset(context);

    result = avformat_find_stream_info(context, nullptr);
    if (result < 0 && input->m_growing && !input->m_cancelled.load()) {
        Log::warning("[Zentu.Media]", QStringLiteral("a growing recording did not probe from its fragment "
                                                     "index (%1); reading it whole")
                                          .arg(ffmpegErrorText(result)));
        return open(location, timeout, error, liveStartSegment, false, endsAtRefusal);
    }
    if (result < 0) {
        if (auto failed = remotePartFailed())
            return std::move(*failed);
        if (input->m_cancelled.load() || interruptCallback(input.get()))
            return fail(MediaErrorCode::TimedOut, QStringLiteral("Reading the media took too long."));
        return fail(MediaErrorCode::InvalidMedia,
                    QStringLiteral("The media is damaged (%1).").arg(ffmpegErrorText(result)));
    }
    input->m_deadline.store(0);
    if (remote && (context->duration == AV_NOPTS_VALUE || context->duration <= 0))
        input->m_continuity.emplace();
    return input;
}

int MediaInput::readPacket(AVPacket* packet) {
    m_deadline.store(m_readTimeout.count() > 0 ? (Clock::now() + m_readTimeout).time_since_epoch().count()
                                               : 0);
    const int result = av_read_frame(m_context.get(), packet);
    m_deadline.store(0);
    AVFormatContext* context = m_context.get();
    if (result < 0 || !m_continuity || packet->stream_index < 0 ||
        packet->stream_index >= static_cast<int>(context->nb_streams))
        return result;
    const AVStream* stream = context->streams[packet->stream_index];
    if (const auto jump = m_continuity->place(*packet, stream->time_base))
        Log::info("[Zentu.Media]",
                  QStringLiteral("the stream's time %1 %2 s (track %3) — played on from where it was")
                      .arg(jump->seconds < 0 ? QStringLiteral("went back") : QStringLiteral("leapt"))
                      .arg(std::abs(jump->seconds), 0, 'f', 1)
                      .arg(jump->streamIndex));
    return result;
}

} // namespace Platform::Media
