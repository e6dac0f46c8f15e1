/*
 * Opens a media file or stream on a worker thread, describes its tracks and duration, and
 * publishes the result in an asset that any thread can query. probe() does the FFmpeg work without
 * touching an asset; the loading functions race it against a timeout and pass the winner's outcome
 * to finish(), which sets the status and releases the waiters. Times are shifted so that the
 * asset's timeline starts at zero. For a fragmented movie still being recorded, a scan of the file
 * gives the readable end, which can be refreshed later under a mutex of its own.
 */
#include "Platform/Media/MediaAsset.h"

#include "Platform/Log.h"
#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/FragmentedMovieScan.h"
#include "Platform/Media/MediaInput.h"
#include "Platform/SerialQueue.h"

#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <future>
#include <thread>

extern "C" {
#include <libavutil/display.h>
}

namespace Platform::Media {
namespace {

// A rate above this is taken for a wrong header value and not for a real frame rate.
constexpr double kMaxFrameRate = 1000.0;
constexpr float kFallbackFrameRate = 30.0f;
// The worker gets a little longer than the deadline FFmpeg checks, so its own error wins.
constexpr int kTimeoutGraceMs = 250;

// Refuses what cannot be a frame rate, so that the caller can try another source: 30000/1001 gives
// about 29.97, while 0/0 (unknown) and 90000/1 give nothing. The sign check comes first because
// av_q2d divides by `den`.
std::optional<double> usableRate(AVRational rate) {
    if (rate.num <= 0 || rate.den <= 0)
        return std::nullopt;
    const double value = av_q2d(rate);
    if (!std::isfinite(value) || value <= 0.0 || value > kMaxFrameRate)
        return std::nullopt;
    return value;
}

// Reads the tag from its lowest byte up: 0x31637661 holds 0x61, 0x76, 0x63, 0x31, which is "avc1".
// One byte outside printable ASCII makes the whole result empty, and fourCCFor() then goes by the
// codec instead.
QString fourCCText(std::uint32_t tag) {
    QString text;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((tag >> (8 * i)) & 0xff);
        if (c < 0x20 || c > 0x7e)
            return {};
        text.append(QLatin1Char(c));
    }
    return text;
}

QString fourCCFor(const AVCodecParameters* parameters) {
    if (parameters->codec_tag != 0) {
        const QString text = fourCCText(parameters->codec_tag);
        if (!text.isEmpty())
            return text;
    }
    // Matroska and transport streams carry no tag: take QuickTime's name for the codec.
    switch (parameters->codec_id) {
    case AV_CODEC_ID_H264:
        return QStringLiteral("avc1");
    case AV_CODEC_ID_HEVC:
        return QStringLiteral("hvc1");
    case AV_CODEC_ID_AAC:
        return QStringLiteral("mp4a");
    default:
        break;
    }
    unsigned int tag = 0;
    // av_codec_get_tag2 walks a list of tables up to a null pointer, so each array has to end in
    // nullptr.
    const AVCodecTag* const videoTags[] = {avformat_get_mov_video_tags(), nullptr};
    const AVCodecTag* const audioTags[] = {avformat_get_mov_audio_tags(), nullptr};
    if (av_codec_get_tag2(parameters->codec_type == AVMEDIA_TYPE_AUDIO ? audioTags : videoTags,
                          parameters->codec_id, &tag))
        return fourCCText(tag);
    return {};
}

// Clockwise quarter turns and mirroring from the stream's display matrix.
QTransform transformFor(const AVStream* stream, QSize natural) {
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix || natural.isEmpty())
        return {};
    const double counterClockwise = av_display_rotation_get(matrix);
    // av_display_rotation_get returns NaN for a matrix it cannot turn into an angle; rounding that
    // to an integer would be meaningless.
    if (!std::isfinite(counterClockwise))
        return {};
    // The angle is counter-clockwise and the turns are clockwise, hence the minus sign. An angle
    // of -90 gives 1 turn; 90 gives -1, which the added 4 makes 3, since % keeps the sign in C++.
    const int turns = ((static_cast<int>(std::lround(-counterClockwise / 90.0)) % 4) + 4) % 4;
    const double w = natural.width();
    const double h = natural.height();
    QTransform rotation;
    switch (turns) {
    case 1:
        // Maps (x, y) to (h - y, x). In a 1920x1080 picture the top left corner goes to (1080, 0),
        // the top right of the upright 1080x1920 one. The offsets in each case keep the turned
        // picture at non-negative coordinates.
        rotation = QTransform(0, 1, -1, 0, h, 0);
        break;
    case 2:
        rotation = QTransform(-1, 0, 0, -1, w, h);
        break;
    case 3:
        rotation = QTransform(0, -1, 1, 0, 0, w);
        break;
    default:
        break;
    }
    // A negative determinant of the upper 2x2 part means the picture is also mirrored.
    const double determinant =
        static_cast<double>(matrix[0]) * matrix[4] - static_cast<double>(matrix[1]) * matrix[3];
    // QTransform products apply the left factor first, so the picture is mirrored across its
    // unturned width and then rotated. Swapping the factors would need the turned width instead.
    if (determinant < 0)
        return QTransform(-1, 0, 0, 1, w, 0) * rotation;
    return rotation;
}

} // namespace

// A growing movie's scan and how its picture track's ticks become the asset's times.
struct GrowingMovie {
    explicit GrowingMovie(const QString& path)
        : scan(path) {}
    FragmentedMovieScan scan;
    // The id the container gives the track, which is not the stream index used as
    // MediaTrack::trackId.
    std::uint32_t trackId = 0;
    AVRational timeBase{1, 1};
    std::int64_t offsetTicks = 0; // the demuxer's presentation time minus the fragment's
    MediaTime origin = MediaTime::zero();
    MediaTime readableEnd = MediaTime::invalid();

    // Converts the scan's end to asset time. With a time base of 1/90000, an end of 903,000 ticks,
    // an offset of -3,000 and origin 0, the readable end is 900,000 ticks, or 10 s. If the scan
    // has no such track, the earlier value stays.
    void update() {
        const auto span = scan.track(trackId);
        if (span)
            readableEnd =
                maxTime(MediaTime::zero(),
                        subtractTimes(mediaTimeFromTimestamp(span->end + offsetTicks, timeBase), origin));
    }
};

// Filled in by probe() and shared as const afterwards. Only the movie behind `growing` still
// changes after publication, which is why it has a mutex of its own.
struct MediaAsset::Info {
    MediaTime duration = MediaTime::invalid();
    std::vector<MediaTrack> tracks;
    double originSeconds = 0;
    QString formatName;
    std::shared_ptr<GrowingMovie> growing; // guarded by the asset's scan mutex
};

namespace {

// A fragmented movie without its closing index is followed by its own scan: the demuxer, reading the
// whole file, counts a fragment whose data is still being written (and reading through our index, it
// knows only the fragments it has read). Here the scan is matched with the picture track FFmpeg found.
std::shared_ptr<GrowingMovie> followGrowingMovie(std::shared_ptr<GrowingMovie> growing,
                                                 const AVFormatContext* context, MediaTime originTime) {
    // FFmpeg's MP4 and QuickTime demuxer has a name that lists several formats, "mov" among them,
    // so the name is searched and not compared. A null result here or below makes the asset an
    // ordinary file of fixed length.
    if (!growing || !QByteArray(context->iformat->name).contains("mov"))
        return nullptr;
    const AVStream* video = nullptr;
    for (unsigned int i = 0; i < context->nb_streams && !video; ++i)
        if (context->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            !(context->streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC) &&
            isUsableTimeBase(context->streams[i]->time_base))
            video = context->streams[i];
    if (!video)
        return nullptr;
    growing->trackId = static_cast<std::uint32_t>(video->id);
    growing->timeBase = video->time_base;
    growing->origin = originTime;
    const auto span = growing->scan.track(growing->trackId);
    if (!span)
        return nullptr;
    // The demuxer may shift presentation times, for example by an edit list. The difference at the
    // first frame is taken to hold for the whole track.
    if (video->start_time != AV_NOPTS_VALUE)
        growing->offsetTicks = video->start_time - span->firstPresentation;
    growing->update();
    return growing->readableEnd.isNumeric() ? growing : nullptr;
}

// Gives a movie only when the scan worked and found the file unfinished; a complete file needs no
// following.
std::shared_ptr<GrowingMovie> scanForGrowth(const QString& path) {
    auto growing = std::make_shared<GrowingMovie>(path);
    return growing->scan.scan() && !growing->scan.isFinished() ? growing : nullptr;
}

} // namespace

MediaAsset::MediaAsset(MediaLocation location)
    : m_location(std::move(location)) {}

// Defined here because destroying the held input needs the complete MediaInput type.
MediaAsset::~MediaAsset() = default;

// Runs on a worker thread and touches no asset, so a probe that ends too late can simply be
// dropped. On failure it returns null, with the reason left in `error` by MediaInput::open.
std::shared_ptr<MediaAsset::Info> MediaAsset::probe(const MediaLocation& location, int timeoutMs,
                                                    MediaError* error,
                                                    std::unique_ptr<MediaInput>* keptInput) {
    auto input = MediaInput::open(location, std::chrono::milliseconds(timeoutMs), error);
    if (!input)
        return nullptr;
    // A growing recording: the scan its opening was made from, else (an opening that had to read the
    // whole file) a scan of its own, a cheap walk over box heads for any other file.
    std::shared_ptr<GrowingMovie> scanned;
    if (const GrowingMovieSource* source = input->growingMovie()) {
        scanned = std::make_shared<GrowingMovie>(location.url().toLocalFile());
        scanned->scan = source->scan();
    } else if (location.kind() == MediaLocation::Kind::LocalFile) {
        scanned = scanForGrowth(location.url().toLocalFile());
    }
    const AVFormatContext* context = input->context();
    auto info = std::make_shared<Info>();
    info->formatName = QString::fromUtf8(context->iformat->name);

    // Transport streams start at an arbitrary clock value; the asset's timeline starts at zero.
    std::int64_t origin = 0;
    // An unknown or negative start leaves the origin at 0. A start of 1,400,000 microseconds gives
    // an origin of 1.4 s, and a track whose first timestamp is 126,000 at 1/90000 then starts at
    // 0.
    if (context->start_time != AV_NOPTS_VALUE && context->start_time > 0)
        origin = context->start_time;
    info->originSeconds = static_cast<double>(origin) / AV_TIME_BASE;
    const MediaTime originTime = mediaTimeFromTimestamp(origin, AVRational{1, AV_TIME_BASE});

    MediaTime longestEnd = MediaTime::invalid();
    for (unsigned int i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        MediaTrack track;
        // The stream index, not the position in the vector: with cover art as stream 1 between
        // picture and sound, the tracks have ids 0 and 2.
        track.trackId = static_cast<int>(i);
        track.codecName = QString::fromUtf8(avcodec_get_name(parameters->codec_id));
        track.codecFourCC = fourCCFor(parameters);
        const bool timeBaseOk = isUsableTimeBase(stream->time_base);
        const bool hasDecoder = avcodec_find_decoder(parameters->codec_id) != nullptr;

        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC)
                continue; // cover art, not a picture track
            track.mediaType = MediaType::Video;
            track.naturalSize = QSize(parameters->width, parameters->height);
            // Non-square pixels (anamorphic DV and broadcast files) are shown wider or narrower.
            const AVRational aspect = av_guess_sample_aspect_ratio(const_cast<AVFormatContext*>(context),
                                                                   const_cast<AVStream*>(stream), nullptr);
            // Only the width changes: 720x576 with 16:15 pixels becomes 768x576. Ratios outside
            // 0.1 to 10 are ignored as implausible.
            if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den && av_q2d(aspect) > 0.1 &&
                av_q2d(aspect) < 10)
                track.naturalSize.setWidth(static_cast<int>(std::lround(parameters->width * av_q2d(aspect))));
            // Checks the coded size, which is what a decoder has to allocate, not the widened
            // display size.
            const bool sizeOk = parameters->width > 0 && parameters->height > 0 &&
                                parameters->width <= kMaxVideoDimension &&
                                parameters->height <= kMaxVideoDimension;
            // Has to follow the width correction, because the transform's offsets are built from
            // the displayed size.
            track.preferredTransform = transformFor(stream, track.naturalSize);
            // The average rate comes first; r_frame_rate, FFmpeg's guess at the base rate, is used
            // only when the average is unusable.
            std::optional<double> rate = usableRate(stream->avg_frame_rate);
            if (!rate)
                rate = usableRate(stream->r_frame_rate);
            track.nominalFrameRate = rate ? static_cast<float>(*rate) : kFallbackFrameRate;
            track.isDecodable = hasDecoder && sizeOk && timeBaseOk && parameters->format != AV_PIX_FMT_NONE;
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO) {
            track.mediaType = MediaType::Audio;
            track.sampleRate = parameters->sample_rate;
            track.channelCount = parameters->ch_layout.nb_channels;
            track.isDecodable = hasDecoder && timeBaseOk && parameters->sample_rate > 0 &&
                                parameters->sample_rate <= 768000 && track.channelCount > 0 &&
                                track.channelCount <= 64;
        } else {
            track.mediaType = MediaType::Other;
        }

        // Without a usable time base no timestamp can be converted, so the track keeps its default
        // time range and has no part in longestEnd.
        if (timeBaseOk) {
            MediaTime start = MediaTime::zero();
            if (stream->start_time != AV_NOPTS_VALUE)
                start = maxTime(
                    MediaTime::zero(),
                    subtractTimes(mediaTimeFromTimestamp(stream->start_time, stream->time_base), originTime));
            MediaTime duration = MediaTime::invalid();
            if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
                duration = mediaTimeFromTimestamp(stream->duration, stream->time_base);
            else if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
                duration = subtractTimes(
                    mediaTimeFromTimestamp(context->duration, AVRational{1, AV_TIME_BASE}), start);
            track.timeRange = MediaTimeRange{start, duration.isNumeric() ? duration : MediaTime::invalid()};
            if (duration.isNumeric()) {
                const MediaTime end = addTimes(start, duration);
                longestEnd = longestEnd.isNumeric() ? maxTime(longestEnd, end) : end;
            }
        }
        info->tracks.push_back(track);
    }

    // The container's own duration wins, then the latest track end; a source that states neither,
    // such as a live stream, is indefinite.
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0)
        info->duration = mediaTimeFromTimestamp(context->duration, AVRational{1, AV_TIME_BASE});
    else if (longestEnd.isNumeric())
        info->duration = longestEnd;
    else
        info->duration = MediaTime::indefinite();

    info->growing = followGrowingMovie(std::move(scanned), context, originTime);
    if (info->growing) {
        // A snapshot: what lies past the last complete fragment is not there yet.
        const MediaTime end = info->growing->readableEnd;
        info->duration = end;
        for (MediaTrack& track : info->tracks) {
            if (!track.timeRange.start.isNumeric())
                continue;
            // A start past the readable end is pulled back to it, so the length never goes below
            // zero. With an end of 10 s, a start of 0.5 s leaves 9.5 s and a start of 12 s leaves
            // an empty range at 10 s.
            const MediaTime start = minTime(track.timeRange.start, end);
            track.timeRange = MediaTimeRange{start, subtractTimes(end, start)};
        }
    }
    // Without a place to keep it, the input is closed when `input` goes out of scope.
    if (keptInput)
        *keptInput = std::move(input);
    return info;
}

std::shared_ptr<MediaAsset>
MediaAsset::load(const MediaLocation& location,
                 std::function<void(const std::shared_ptr<MediaAsset>&)> completion, int timeoutMs) {
    return startLoading(location, std::move(completion), timeoutMs, false);
}

// Differs from load() in keeping the opened input, which takeOpenedInput() then hands over, so the
// source need not be opened a second time.
std::shared_ptr<MediaAsset>
MediaAsset::loadForPlayback(const MediaLocation& location,
                            std::function<void(const std::shared_ptr<MediaAsset>&)> completion,
                            int timeoutMs) {
    return startLoading(location, std::move(completion), timeoutMs, true);
}

std::shared_ptr<MediaAsset>
MediaAsset::startLoading(const MediaLocation& location,
                         std::function<void(const std::shared_ptr<MediaAsset>&)> completion, int timeoutMs,
                         bool keepInput) {
    std::shared_ptr<MediaAsset> asset(new MediaAsset(location));
    // Decides the race between the worker and the timer below. exchange(true) returns the old
    // value, so only the first to arrive sees false; it alone calls finish() and delivers the
    // completion.
    auto claimed = std::make_shared<std::atomic<bool>>(false);
    // A detached thread: a probe stuck in a kernel call (dead mount) must not hold up anyone.
    std::thread([asset, location, timeoutMs, claimed, completion, keepInput] {
        MediaError error;
        std::unique_ptr<MediaInput> input;
        auto info = probe(location, timeoutMs, &error, keepInput ? &input : nullptr);
        // The timeout has already been reported; the late result is released with this thread.
        if (claimed->exchange(true))
            return;
        if (info)
            asset->finish(std::move(info), std::nullopt, std::move(input));
        else
            asset->finish(nullptr, error);
        runOnMain([asset, completion] {
            if (completion)
                completion(asset);
        });
    }).detach();
    // Also runs when the worker was in time, and then finds the claim taken and does nothing. Its
    // capture keeps the asset alive until then.
    runOnMainAfter(timeoutMs + kTimeoutGraceMs, [asset, claimed, completion] {
        if (claimed->exchange(true))
            return;
        asset->finish(nullptr, makeMediaError(MediaErrorCode::TimedOut,
                                              QStringLiteral("Opening “%1” took too long.")
                                                  .arg(QFileInfo(asset->url().path()).fileName())));
        if (completion)
            completion(asset);
    });
    // Handed back while loading may still be under way, so the caller has to wait for the
    // completion or use notifyWhenLoaded() before relying on the tracks.
    return asset;
}

std::shared_ptr<MediaAsset> MediaAsset::loadSync(const MediaLocation& location, int timeoutMs) {
    std::shared_ptr<MediaAsset> asset(new MediaAsset(location));
    // Held through a shared_ptr by both threads, because the detached worker may outlive this call
    // after a timeout. It writes only here, so a late result cannot change an asset already marked
    // as failed.
    struct Shared {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::shared_ptr<Info> info;
        MediaError error;
    };
    auto shared = std::make_shared<Shared>();
    std::thread([shared, location, timeoutMs] {
        MediaError error;
        auto info = probe(location, timeoutMs, &error);
        std::lock_guard lock(shared->mutex);
        shared->info = std::move(info);
        shared->error = error;
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate covers spurious wakeups and a worker that finished before the wait began.
    if (!shared->done.wait_for(lock, std::chrono::milliseconds(timeoutMs + kTimeoutGraceMs),
                               [&] { return shared->finished; })) {
        asset->finish(nullptr, makeMediaError(MediaErrorCode::TimedOut,
                                              QStringLiteral("Opening “%1” took too long.")
                                                  .arg(QFileInfo(location.url().path()).fileName())));
    } else if (shared->info) {
        asset->finish(shared->info, std::nullopt);
    } else {
        asset->finish(nullptr, shared->error);
    }
    return asset;
}

// The status is checked and the callback stored under the mutex that finish() holds, so a callback
// is either queued in time or sees a final status; none is lost in between. It runs after a
// failure too, so it has to check status() itself.
void MediaAsset::notifyWhenLoaded(std::function<void()> callback) {
    {
        std::lock_guard lock(m_mutex);
        if (m_status == Status::Loading) {
            m_waiters.push_back(std::move(callback));
            return;
        }
    }
    runOnMain(std::move(callback));
}

void MediaAsset::finish(std::shared_ptr<Info> info, std::optional<MediaError> error,
                        std::unique_ptr<MediaInput> input) {
    std::vector<std::function<void()>> waiters;
    // Held until the result and status are both set, so no other thread can see Loaded without its
    // info or Failed without its error.
    std::lock_guard lock(m_mutex);
    waiters.swap(m_waiters);
    for (auto& waiter : waiters)
        runOnMain(std::move(waiter));
    if (info) {
        m_info = std::move(info);
        m_openedInput = std::move(input);
        m_status = Status::Loaded;
    } else {
        m_error = std::move(error);
        m_status = Status::Failed;
        Log::warning("[Zentu.Media]",
                     QStringLiteral("could not open %1: %2")
                         .arg(m_location.loggedAddress(), m_error ? m_error->description : QString()));
    }
}

// Moving the pointer out leaves null behind, so only the first caller gets the input. It is also
// null while loading, after a failure and when the asset was not loaded for playback.
std::unique_ptr<MediaInput> MediaAsset::takeOpenedInput() {
    std::lock_guard lock(m_mutex);
    return std::move(m_openedInput);
}

// Hands out a shared pointer, so callers can go on reading after the lock is released. Null until
// loading has succeeded, which the getters below turn into invalid or empty values.
std::shared_ptr<const MediaAsset::Info> MediaAsset::info() const {
    std::lock_guard lock(m_mutex);
    return m_info;
}

MediaAsset::Status MediaAsset::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<MediaError> MediaAsset::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

// For a growing movie this stays the length found at opening; refreshReadableEnd() does not change
// it.
MediaTime MediaAsset::duration() const {
    const auto i = info();
    return i ? i->duration : MediaTime::invalid();
}

std::vector<MediaTrack> MediaAsset::tracks() const {
    const auto i = info();
    return i ? i->tracks : std::vector<MediaTrack>{};
}

std::vector<MediaTrack> MediaAsset::tracks(MediaType type) const {
    std::vector<MediaTrack> result;
    if (const auto i = info())
        for (const MediaTrack& track : i->tracks)
            if (track.mediaType == type)
                result.push_back(track);
    return result;
}

std::optional<MediaTrack> MediaAsset::track(int trackId) const {
    if (const auto i = info())
        for (const MediaTrack& track : i->tracks)
            if (track.trackId == trackId)
                return track;
    return std::nullopt;
}

// May return a track that cannot be decoded, unlike firstDecodableAudioTrack(), so the caller has
// to check isDecodable.
std::optional<MediaTrack> MediaAsset::firstVideoTrack() const {
    const auto videos = tracks(MediaType::Video);
    if (videos.empty())
        return std::nullopt;
    return videos.front();
}

std::optional<MediaTrack> MediaAsset::firstDecodableAudioTrack() const {
    for (const MediaTrack& track : tracks(MediaType::Audio))
        if (track.isDecodable)
            return track;
    return std::nullopt;
}

// The time at which the picture ends, not its length: a start at 0.5 s with 9.5 s of video gives
// 10. If that is not finite and positive, the asset's duration is used, and 0 where that is
// unknown or indefinite as well.
double MediaAsset::effectiveVideoDurationSeconds() const {
    if (const auto video = firstVideoTrack()) {
        const double end = video->timeRange.start.seconds() + video->timeRange.duration.seconds();
        if (std::isfinite(end) && end > 0)
            return end;
    }
    const double seconds = duration().seconds();
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

// What has to be added to an asset time to get the source's own: with an origin of 1.4 s, asset
// time 0 is 1.4 s in the file.
double MediaAsset::originSeconds() const {
    const auto i = info();
    return i ? i->originSeconds : 0.0;
}

// Tells how the file was when it was opened; it stays true after the recording has ended.
bool MediaAsset::isGrowing() const {
    const auto i = info();
    return i && i->growing;
}

MediaTime MediaAsset::readableEnd() const {
    const auto i = info();
    if (!i || !i->growing)
        return MediaTime::invalid();
    // A mutex separate from the one for the status, so that a scan reading the file does not hold
    // up status() or info().
    std::lock_guard lock(m_scanMutex);
    return i->growing->readableEnd;
}

MediaTime MediaAsset::refreshReadableEnd() {
    const auto i = info();
    if (!i || !i->growing)
        return MediaTime::invalid();
    std::lock_guard lock(m_scanMutex);
    // A failed scan keeps the last known end. The scan reads the file while the lock is held, so
    // readableEnd() on another thread waits for it.
    if (i->growing->scan.scan())
        i->growing->update();
    return i->growing->readableEnd;
}

QString MediaAsset::formatName() const {
    const auto i = info();
    return i ? i->formatName : QString();
}

} // namespace Platform::Media
