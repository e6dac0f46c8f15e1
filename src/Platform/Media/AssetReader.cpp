/*
 * Produces a composition's pictures and sound for writing a movie. open() loads the sources,
 * builds the timeline and refuses what cannot be read. For video, a frame count becomes a time,
 * pictureFor() picks black or a source, positionAt() decodes forward to the frame on screen, and
 * that frame is passed on or rendered. Sound is pulled from one timeline source. Beyond what
 * open() set up, the two outputs share the status, the error and the done flags under m_mutex, and
 * the atomic cancel flag.
 */
#include "Platform/Media/AssetReader.h"

#include "Platform/Media/AudioTimelineSource.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/VideoTrackReader.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace Platform::Media {
namespace {

// Limit on the decoders readerFor() keeps open; the least recently used one goes first.
constexpr std::size_t kReaderOpenReaders = 3;
// A source time rounded to 1/600 s still finds the frame that starts at it.
const MediaTime kReaderSnap(1, 1200);

QString readerFileName(const QUrl& url) {
    return QFileInfo(url.path()).fileName();
}

bool nearlyEqual(double a, double b) {
    return std::abs(a - b) < 1e-9;
}

} // namespace

// Tries whole rates, then rates of the form n/1.001, then thousandths. 25 gives 1/25; 29.97 is
// 0.03 away from 30 but matches 30/1.001, so it gives 1001/30000; 12.5 fits neither and gives
// 1000/12500. A rate that is not finite or lies outside 1 to 240 gives 1/30.
MediaTime AssetReader::frameDurationForRate(double framesPerSecond) {
    if (!std::isfinite(framesPerSecond) || framesPerSecond < 1 || framesPerSecond > 240)
        return MediaTime(1, 30);
    const double whole = std::round(framesPerSecond);
    if (std::abs(framesPerSecond - whole) < 0.001)
        return MediaTime(1, static_cast<std::int32_t>(whole));
    const double ntsc = std::round(framesPerSecond * 1.001);
    if (std::abs(framesPerSecond - ntsc / 1.001) < 0.001)
        return MediaTime(1001, static_cast<std::int32_t>(ntsc * 1000));
    return MediaTime(1000, static_cast<std::int32_t>(std::lround(framesPerSecond * 1000)));
}

std::unique_ptr<AssetReader> AssetReader::open(const Composition& composition, const Settings& settings,
                                               const AssetTable& assets, MediaError* error) {
    auto fail = [&](MediaError e) -> std::unique_ptr<AssetReader> {
        if (error)
            *error = std::move(e);
        return nullptr;
    };
    if (auto problem = composition.validate())
        return fail(*problem);
    // Works on a copy, so the caller's table gains no entries. Each load is stored under its URL,
    // so a source used by several segments is loaded once.
    AssetTable loaded = assets;
    for (const CompositionSegment& segment : composition.segments()) {
        auto& asset = loaded[segment.sourceUrl];
        if (!asset)
            asset = MediaAsset::loadSync(MediaLocation::localFile(segment.sourceUrl));
        if (!asset || asset->status() != MediaAsset::Status::Loaded) {
            const auto assetError = asset ? asset->error() : std::nullopt;
            return fail(makeMediaError(
                MediaErrorCode::OpenFailed,
                QStringLiteral("“%1” could not be read%2")
                    .arg(readerFileName(segment.sourceUrl),
                         assetError ? QStringLiteral(": ") + assetError->description : QStringLiteral("."))));
        }
    }
    MediaError timelineError;
    auto timeline = PlaybackTimeline::forComposition(composition, loaded, &timelineError);
    if (!timeline)
        return fail(timelineError);
    // Compares by index, so the timeline's segments must stand in the composition's order. A
    // segment that asks for a picture but got no video is refused here; later, pictureFor() would
    // show it as black without an error.
    for (std::size_t i = 0; i < composition.segments().size(); ++i) {
        const CompositionSegment& source = composition.segments()[i];
        if (source.videoTrackId != CompositionSegment::kNoTrack && !timeline->segments()[i].video)
            return fail(makeMediaError(MediaErrorCode::NotDecodable,
                                       QStringLiteral("The picture of “%1” cannot be decoded.")
                                           .arg(readerFileName(source.sourceUrl))));
    }
    if (timeline->renderSize().isEmpty())
        return fail(makeMediaError(MediaErrorCode::InvalidComposition,
                                   QStringLiteral("The composition has no picture size.")));

    std::unique_ptr<AssetReader> reader(new AssetReader());
    reader->m_timeline = timeline;
    reader->m_settings = settings;
    reader->m_renderSize = timeline->renderSize();
    reader->m_duration = timeline->duration();
    // A given duration that is not numeric or not positive is ignored in favour of the source's
    // rate; with zero, the output time would never reach the end.
    reader->m_frameDuration = settings.frameDuration && settings.frameDuration->isNumeric() &&
                                      *settings.frameDuration > MediaTime::zero()
                                  ? *settings.frameDuration
                                  : frameDurationForRate(timeline->nominalFrameRate());
    reader->m_hasAudio = timeline->hasAudio() && settings.audioChannels > 0 && settings.audioSampleRate > 0;
    if (reader->m_hasAudio) {
        reader->m_audioSource =
            std::make_unique<AudioTimelineSource>(timeline, settings.audioSampleRate, settings.audioChannels);
        reader->m_audioSource->seek(MediaTime::zero());
    } else {
        // Without sound the audio output counts as ended, so the end of the pictures alone
        // completes the reader.
        reader->m_audioDone = true;
    }
    return reader;
}

AssetReader::~AssetReader() = default;

AssetReader::Status AssetReader::status() const {
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::optional<MediaError> AssetReader::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

void AssetReader::cancelReading() {
    // Set before taking the lock, so a decode or audio read in progress that polls the flag can
    // stop. The status changes only from reading: a completed or failed reader stays so.
    m_cancelled.store(true);
    std::lock_guard lock(m_mutex);
    if (m_status == Status::reading)
        m_status = Status::cancelled;
}

// The first end wins: an error that arrives after another failure, a cancel or completion is
// dropped.
void AssetReader::fail(const MediaError& error) {
    std::lock_guard lock(m_mutex);
    if (m_status != Status::reading)
        return;
    m_status = Status::failed;
    m_error = error;
}

void AssetReader::finishOutput(bool video) {
    std::lock_guard lock(m_mutex);
    (video ? m_videoDone : m_audioDone) = true;
    if (m_status == Status::reading && m_videoDone && m_audioDone)
        m_status = Status::completed;
}

// Returns a decoder owned by m_readers; the pointer holds until that entry is evicted, so
// positionAt() asks again whenever the segment changes.
VideoTrackReader* AssetReader::readerFor(int segmentIndex, MediaError* error) {
    const TimelineSegment& segment = m_timeline->segments().at(static_cast<std::size_t>(segmentIndex));
    // Keyed by file and track, not by segment, so several cuts from one recording share a decoder
    // instead of opening it again.
    const QString key =
        segment.location.ffmpegUrl() + QLatin1Char('#') + QString::number(segment.video->trackId);
    for (auto it = m_readers.begin(); it != m_readers.end(); ++it) {
        if (it->first == key) {
            // With A, B, C open and A wanted, the order becomes B, C, A: A is now last and B is
            // next to be evicted.
            std::rotate(it, it + 1, m_readers.end()); // most recently used last
            return m_readers.back().second.get();
        }
    }
    const MediaTime origin = MediaTime::fromSeconds(segment.asset->originSeconds(), 1000000);
    auto reader = VideoTrackReader::open(segment.location, segment.video->trackId, origin, 0, error);
    if (!reader)
        return nullptr;
    // Evicts only after the new decoder has opened, so a failed open costs no cached one.
    if (m_readers.size() >= kReaderOpenReaders)
        m_readers.erase(m_readers.begin());
    m_readers.emplace_back(key, std::move(reader));
    return m_readers.back().second.get();
}

// Makes m_current the source frame on screen at `time`, with the following frame in m_lookahead.
// Within a segment it only moves forward, so calls must come with rising times; a change of
// segment seeks afresh.
bool AssetReader::positionAt(int segmentIndex, MediaTime time, MediaError* error) {
    const TimelineSegment& segment = m_timeline->segments()[static_cast<std::size_t>(segmentIndex)];
    // A frame starting at 1001/30000 s (0.03337) may be asked for as 20/600 s (0.03333), which
    // alone would still select the frame before it. The added 1/1200 s gives 0.03417 and reaches
    // it.
    const MediaTime sourceTime = addTimes(segment.toSource(time), kReaderSnap);
    const auto cancelled = [this] { return m_cancelled.load(); };
    if (segmentIndex != m_segment || !m_reader) {
        // Stays -1 until the seek has succeeded, so a failed attempt is not taken for a positioned
        // segment.
        m_segment = -1;
        m_reader = readerFor(segmentIndex, error);
        if (!m_reader)
            return false;
        const auto decoded =
            m_reader->seek(segment.toSource(time), SeekTolerance::exact(), kReaderSnap, cancelled, error);
        if (!decoded)
            return false;
        m_current = std::make_pair(decoded->frame, decoded->time);
        m_lookahead.reset();
        if (auto next = m_reader->next(cancelled))
            m_lookahead = std::make_pair(next->frame, next->time);
        m_segment = segmentIndex;
    }
    // The next frame takes over once its start is reached. A 60 fps source read at 30 fps normally
    // moves two frames per call; a 15 fps source leaves the loop idle every other call and repeats
    // its frame.
    while (m_lookahead && m_lookahead->second <= sourceTime) {
        m_current = std::move(m_lookahead);
        m_lookahead.reset();
        if (auto next = m_reader->next(cancelled))
            m_lookahead = std::make_pair(next->frame, next->time);
    }
    // No next frame is normal at the end of a source, and the last frame is then held. A reader
    // that stopped early is an error instead, or the rest of the segment would freeze on that
    // frame.
    if (!m_lookahead && m_reader->stoppedEarly()) {
        if (error)
            *error = makeMediaError(MediaErrorCode::DecodeFailed,
                                    QStringLiteral("The picture of “%1” could not be read to its end.")
                                        .arg(readerFileName(segment.location.url())));
        return false;
    }
    // Cancelling can end the loop early with a stale m_current. The result is then false with
    // `error` possibly unset, so pictureFor() looks at the flag before reporting.
    return !m_cancelled.load();
}

// A decoded frame is handed on only if rendering would change nothing: limited-range 4:2:0,
// exactly the canvas size, a fitting matrix and an identity placement.
bool AssetReader::canPassOn(const AVFrame* frame, const TimelineSegment& segment) const {
    if (!m_settings.passDecodedPictures || !frame || frame->format != AV_PIX_FMT_YUV420P ||
        frame->color_range == AVCOL_RANGE_JPEG || frame->width != m_renderSize.width() ||
        frame->height != m_renderSize.height())
        return false;
    // The writer tags BT.709 from 720 lines on and BT.601 below; other matrices are converted.
    const bool hd = m_renderSize.height() >= 720;
    // An unspecified matrix is accepted as it is, at any height.
    const AVColorSpace space = frame->colorspace;
    const bool matrixFits =
        space == AVCOL_SPC_UNSPECIFIED ||
        (hd ? space == AVCOL_SPC_BT709 : (space == AVCOL_SPC_BT470BG || space == AVCOL_SPC_SMPTE170M));
    const QTransform& p = segment.placement;
    const bool unchanged = nearlyEqual(p.m11(), 1) && nearlyEqual(p.m22(), 1) && nearlyEqual(p.m12(), 0) &&
                           nearlyEqual(p.m21(), 0) && nearlyEqual(p.dx(), 0) && nearlyEqual(p.dy(), 0) &&
                           p.type() <= QTransform::TxScale;
    return matrixFits && unchanged;
}

// Builds the black picture once and reuses it for each gap. If the YUV frame cannot be allocated,
// it falls back to an image.
VideoSample AssetReader::blackPicture(MediaTime time) {
    VideoSample sample;
    sample.time = time;
    if (m_settings.passDecodedPictures && m_renderSize.height() > 0) {
        if (!m_blackFrame) {
            FramePtr frame = allocateFrame();
            if (frame) {
                frame->format = AV_PIX_FMT_YUV420P;
                frame->width = m_renderSize.width();
                frame->height = m_renderSize.height();
                frame->color_range = AVCOL_RANGE_MPEG;
            }
            if (frame && av_frame_get_buffer(frame.get(), 0) >= 0) {
                // In limited range, black is luma 16 with both chroma planes at the neutral 128.
                // Chroma has half the rows, rounded up, so a height of 5 gives 3; whole lines are
                // filled, padding included.
                for (int plane = 0; plane < 3; ++plane) {
                    const int rows = plane == 0 ? frame->height : (frame->height + 1) / 2;
                    std::memset(frame->data[plane], plane == 0 ? 16 : 128,
                                static_cast<std::size_t>(frame->linesize[plane]) * rows);
                }
                m_blackFrame = shareFrame(frame.get());
            }
        }
        if (m_blackFrame) {
            sample.frame = m_blackFrame;
            return sample;
        }
    }
    if (m_blackImage.isNull())
        m_blackImage = FrameRenderer::blackImage(m_renderSize);
    sample.image = m_blackImage;
    return sample;
}

std::optional<VideoSample> AssetReader::pictureFor(int segmentIndex, MediaTime time) {
    // A negative index means no segment covers this time; a segment without video is sound only.
    // Both show black.
    if (segmentIndex < 0 || !m_timeline->segments()[static_cast<std::size_t>(segmentIndex)].video)
        return blackPicture(time);
    MediaError error;
    if (!positionAt(segmentIndex, time, &error)) {
        // A cancelled decode must not be recorded as a failure, which could get in before
        // cancelReading() sets its status.
        if (!m_cancelled.load())
            fail(error);
        return std::nullopt;
    }
    const TimelineSegment& segment = m_timeline->segments()[static_cast<std::size_t>(segmentIndex)];
    VideoSample sample;
    sample.time = time;
    const AVFrame* decoded = m_current->first.get();
    if (canPassOn(decoded, segment)) {
        sample.frame = m_current->first;
        return sample;
    }
    sample.image =
        m_renderer.render(decoded, segment, *m_timeline, m_renderSize, FrameRenderer::Quality::High);
    // An image of another size would not fit the movie, so it ends the reader.
    if (sample.image.isNull() || sample.image.size() != m_renderSize) {
        fail(makeMediaError(MediaErrorCode::DecodeFailed,
                            QStringLiteral("A picture of “%1” could not be converted.")
                                .arg(readerFileName(segment.location.url()))));
        return std::nullopt;
    }
    return sample;
}

std::optional<VideoSample> AssetReader::copyNextVideoSample() {
    if (status() != Status::reading)
        return std::nullopt;
    // Multiplied from the index rather than summed, so no rounding builds up: picture 30 at
    // 1001/30000 is at exactly 30030/30000 s.
    const MediaTime time(m_frameIndex * m_frameDuration.value(), m_frameDuration.timeScale());
    // The end is exclusive: 1 s at 1/25 yields pictures 0 to 24, and index 25, at 1 s, ends the
    // output.
    if (!(time < m_duration)) {
        finishOutput(true);
        return std::nullopt;
    }
    std::optional<VideoSample> sample = pictureFor(m_timeline->segmentIndexAt(time), time);
    if (sample)
        ++m_frameIndex;
    return sample;
}

std::optional<AudioSample> AssetReader::copyNextAudioSample() {
    if (!m_hasAudio || status() != Status::reading)
        return std::nullopt;
    AudioSample sample;
    // Taken before read(), as the sample is timed by where it starts.
    sample.time = m_audioSource->position();
    const int frames = m_audioSource->read(sample.interleaved, m_settings.audioChunkFrames,
                                           [this] { return m_cancelled.load(); });
    // Checked before the frame count, so a read cut short by cancelling is not taken for the end
    // of the sound.
    if (m_cancelled.load())
        return std::nullopt;
    if (frames <= 0) {
        finishOutput(false);
        return std::nullopt;
    }
    return sample;
}

} // namespace Platform::Media
