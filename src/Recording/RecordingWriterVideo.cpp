// The recording writer's video path and its outage fill with black frames. Writer queue only.
#include "Platform/QueueTimer.h"
#include "Recording/RecordingWriter.h"
#include "Recording/RecordingWriterSupport.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

using Platform::MediaTime;
using Platform::Media::adoptFrame;
using Platform::Media::AssetWriter;
using Platform::Media::SharedFrame;
using Platform::Media::VideoFormatDescription;
using namespace RecordingWriterSupport;

namespace {

// Stands in for a picture's length where none is known, and is the length of a black picture and
// its distance from the picture before it.
const MediaTime kOneThirtieth(1, 30);
// A spell of dropped pictures ends once the encoder took every picture this long; while it lasts,
// the log says how many it dropped this often.
constexpr double kBusySpellEndSeconds = 2.0;
constexpr double kBusySpellReportSeconds = 10.0;
constexpr double kFillSilenceLagSeconds = 0.5;

// libavutil returns a null name for a value it does not know, and fromLatin1 turns that into an
// empty string, so an odd frame cannot break the log.
QString pictureAttachments(const AVFrame& frame) {
    return QStringLiteral("colorspace=%1 primaries=%2 transfer=%3 range=%4")
        .arg(QString::fromLatin1(av_color_space_name(frame.colorspace)),
             QString::fromLatin1(av_color_primaries_name(frame.color_primaries)),
             QString::fromLatin1(av_color_transfer_name(frame.color_trc)),
             QString::fromLatin1(av_color_range_name(frame.color_range)));
}

} // namespace

// --- the video path --------------------------------------------------------------------------------------

void RecordingWriter::handleVideo(SampleBuffer sample) {
    // Sends a picture through the checks, the pause and outage bookkeeping and the time tests
    // before it reaches the encoder. The order matters: the offset has to be final before the file
    // time is computed, and the state that other methods measure from is changed after the append
    // has succeeded.
    if (m_stopped)
        return;
    if (m_writer->status() == WriterStatus::failed) {
        if (!m_loggedFailure) {
            m_loggedFailure = true;
            log(QStringLiteral(" writer .failed mid-video after %1 appended / %2 notReady: %3")
                    .arg(m_counts.videoAppended)
                    .arg(m_counts.videoDroppedNotReady)
                    .arg(errorText()));
        }
        ++m_counts.videoDroppedFailed;
        return;
    }
    if (m_profile == Profile::liveCapture) {
        if (!passesLiveVideoChecks(sample))
            return;
    } else if (!sample.isValid() || !sample.imageBuffer()) {
        return; // a picture-less sample would fail the whole movie
    }
    const MediaTime pts = sample.presentationTime();
    if (!pts.isNumeric())
        return;

    // The first accepted picture sets the zero point of both tracks, even if the recording is
    // paused at that moment. handleAudio drops sound until then. The start is stored a second time
    // under m_edgeLock.
    if (!m_sessionStarted) {
        m_sessionStarted = true;
        m_sessionStartPTS = pts;
        {
            std::lock_guard lock(m_edgeLock);
            m_publishedSessionStartPTS = pts;
        }
        if (const SharedFrame& picture = sample.imageBuffer()) {
            const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(picture->format));
            log(QStringLiteral(" first video sample pts=%1 pb=%2x%3 pf=%4 configured=%5x%6 attach: %7")
                    .arg(seconds(pts))
                    .arg(picture->width)
                    .arg(picture->height)
                    .arg(QString::fromLatin1(format ? format : "?"))
                    .arg(m_configuredWidth)
                    .arg(m_configuredHeight)
                    .arg(pictureAttachments(*picture)));
        }
    }
    if (m_paused) {
        if (!m_pauseAnchorPTS)
            m_pauseAnchorPTS = pts;
        ++m_counts.audioDroppedPaused; // one counter for both tracks
        return;
    }
    // Same rule as for sound: whichever track delivers first after a pause adds the paused time
    // and clears the anchor, so the other track does not add it again.
    if (m_pauseAnchorPTS) {
        m_totalPauseOffset = m_totalPauseOffset + (pts - *m_pauseAnchorPTS);
        m_pauseAnchorPTS.reset();
    }
    // Remembered now because stopBlackFillLocked clears the timer, while the gap code further down
    // still needs to know that this picture ended a fill.
    const bool endsFill = m_blackFillTimer != nullptr;
    if (endsFill) {
        // Real pictures have to start at least a thirtieth after the last black one. With black
        // written up to 20.000 s, real pictures with file times below 20.033 s are dropped.
        m_resumeFloorPTS =
            m_lastWrittenVideoPTS.isNumeric() ? m_lastWrittenVideoPTS + kOneThirtieth : MediaTime::invalid();
        stopBlackFillLocked(QStringLiteral("real video resumed"));
    }
    // A gap the source left is folded out; one the encoder made, by refusing pictures while busy, is
    // not the source's (its sound came and is kept).
    const bool encoderGap = m_busyDropFilePTS.isNumeric() && m_lastWrittenVideoPTS.isNumeric() &&
                            m_busyDropFilePTS > m_lastWrittenVideoPTS;
    if (m_profile == Profile::liveCapture && !m_blackFillTimer && m_lastWrittenVideoPTS.isNumeric() &&
        !encoderGap) {
        const double gap = (pts - m_totalPauseOffset - m_lastWrittenVideoPTS).seconds();
        // The offset grows by the gap less one thirtieth. If the last picture is at 10.0 s and
        // this one would land at 12.0 s, about 1.967 s is added and it lands at about 10.033 s.
        // Sound uses the same offset and moves with it.
        if (gap > 0.9) {
            // Rounded down to the movie's tick: the picture lands a frame after the last one, never
            // a hair under it, where the floor an outage fill left (a frame after its last black
            // picture) would drop it.
            m_totalPauseOffset =
                m_totalPauseOffset +
                MediaTime(std::int64_t(std::floor((gap - 1.0 / 30.0) * kVideoTimeScale)), kVideoTimeScale);
            log(QStringLiteral(" folded %1s video source gap at edge %2s")
                    .arg(fixed(gap, 2), fixed(liveEdgeSeconds(), 2)));
            // A stretch of the game the source never sent; right after an outage fill, the rest of that
            // outage (a last picture that came late leaves its black that far behind the clock): one
            // outage, as long as both.
            std::lock_guard lock(m_edgeLock);
            if (!endsFill && !continuesLastOutageLocked())
                ++m_outageCount;
            m_unrecordedSeconds += gap - 1.0 / 30.0;
            m_outageEndedHost = hostNow();
        }
    }
    const MediaTime filePTS = pts - m_totalPauseOffset;
    if (!advancesVideoTrack(filePTS))
        return;
    // The floor applies until one picture reaches it and is then cleared, so it has no effect on
    // later pictures.
    if (m_resumeFloorPTS.isValid()) {
        if (filePTS < m_resumeFloorPTS)
            return;
        m_resumeFloorPTS = MediaTime::invalid();
    }
    // Tested after the file time is settled, because noteBusyDrop records that time and the next
    // picture's gap is judged by it.
    if (!m_writer->isReadyForMoreMediaData(AssetWriter::Input::video)) {
        noteBusyDrop(sample, filePTS);
        return;
    }
    const std::optional<SampleBuffer> shifted =
        m_totalPauseOffset == MediaTime::zero() ? std::nullopt : retimed(sample, filePTS);
    const SampleBuffer& toAppend = shifted ? *shifted : sample;
    if (!appendToVideoInput(toAppend, filePTS)) {
        ++m_counts.videoDroppedFailed;
        if (m_writer->status() == WriterStatus::failed && !m_loggedFailure) {
            m_loggedFailure = true;
            log(QStringLiteral(" append returned false; writer.status=%1 error=%2")
                    .arg(statusNumber(), errorText()));
        }
        return;
    }
    handToSink(toAppend, true);
    ++m_counts.videoAppended;
    // Restarts the clock that the stall gate in handleAudio and the black fill measure from. Black
    // pictures leave it alone, so an outage is timed from the last real picture.
    m_lastRealAppendHostSeconds = hostNow();
    // The spell ends when a picture is appended at least 2 s after the last refusal. The length
    // logged runs from the first refusal to the last, without those quiet seconds.
    if (m_busySpellStartHost > 0 &&
        m_lastRealAppendHostSeconds - m_busySpellLastDropHost >= kBusySpellEndSeconds) {
        log(QStringLiteral(
                " encoder keeps up again after %1s, %2 picture(s) dropped (%3s) since the last line")
                .arg(fixed(m_busySpellLastDropHost - m_busySpellStartHost, 1))
                .arg(m_busySpellDropped)
                .arg(fixed(m_busySpellSeconds, 2)));
        m_busySpellStartHost = 0;
    }
    {
        std::lock_guard lock(m_edgeLock);
        // The maximum keeps the published edge from moving back.
        m_liveEdgeSeconds = std::max(m_liveEdgeSeconds, (filePTS - m_sessionStartPTS).seconds());
        ++m_appendedFrames;
        m_lastPictureHost = m_lastRealAppendHostSeconds;
        // Kept in source time, without the pause offset. appendBlackFrame adds the offset back to
        // store the same kind of value.
        m_recordedUntilHost = pts.seconds();
    }
    m_lastWrittenVideoPTS = filePTS;
    const MediaTime duration = sample.duration();
    if (duration.isNumeric() && duration > MediaTime::zero())
        m_lastVideoFrameDuration = duration;
    m_lastRealAppendFilePTS = filePTS;
    // Must follow the update of m_lastRealAppendHostSeconds above, which ends the stall that the
    // sound was held for.
    drainGatedAudio();
    m_lastVideoFormatDesc = sample.videoFormat();
    if (const SharedFrame& picture = sample.imageBuffer())
        m_lastVideoDims = std::make_pair(picture->width, picture->height);
}

// Records a picture refused by a busy encoder in three places: the file time that handleVideo uses
// to tell an encoder gap from a source gap, the running spell for the log, and the totals under
// m_edgeLock.
void RecordingWriter::noteBusyDrop(const SampleBuffer& sample, MediaTime filePTS) {
    // What the source sent and the movie will not hold: counted where the capture tells what its
    // movie lacks, each picture for as long as it would have shown.
    ++m_counts.videoDroppedNotReady;
    m_busyDropFilePTS = filePTS;
    const MediaTime duration = sample.duration();
    // Uses the picture's own duration if it is positive, else that of the last written picture
    // that had one, else a thirtieth of a second.
    const double seconds =
        duration.isNumeric() && duration > MediaTime::zero() ? duration.seconds()
        : m_lastVideoFrameDuration.isNumeric() && m_lastVideoFrameDuration > MediaTime::zero()
            ? m_lastVideoFrameDuration.seconds()
            : kOneThirtieth.seconds();
    // One line when a spell begins, one every kBusySpellReportSeconds while it lasts, one at its end.
    const double now = hostNow();
    if (m_busySpellStartHost <= 0) {
        log(QStringLiteral(" encoder busy at edge %1s — dropping the pictures it cannot take in time (%2 "
                           "dropped before)")
                .arg(fixed(liveEdgeSeconds(), 2))
                .arg(m_counts.videoDroppedNotReady - 1));
        m_busySpellStartHost = m_busySpellReportHost = now;
        m_busySpellDropped = 0;
        m_busySpellSeconds = 0;
    }
    m_busySpellLastDropHost = now;
    ++m_busySpellDropped;
    m_busySpellSeconds += seconds;
    if (now - m_busySpellReportHost >= kBusySpellReportSeconds) {
        log(QStringLiteral(" encoder still busy: %1 picture(s) dropped (%2s) in the last %3s, %4 in all")
                .arg(m_busySpellDropped)
                .arg(fixed(m_busySpellSeconds, 2))
                .arg(fixed(now - m_busySpellReportHost, 0))
                .arg(m_counts.videoDroppedNotReady));
        // Starts a new reporting window but leaves the start of the spell alone. The closing log
        // entry therefore gives the length of the whole spell, with the count and seconds since
        // the latest report.
        m_busySpellReportHost = now;
        m_busySpellDropped = 0;
        m_busySpellSeconds = 0;
    }
    std::lock_guard lock(m_edgeLock);
    ++m_droppedPictures;
    m_droppedPictureSeconds += seconds;
    m_lastDroppedPictureHost = now;
}

// Converts a file time to the movie's 90 kHz clock, counted from the session start: a picture a
// thirtieth of a second in is at tick 3000.
std::int64_t RecordingWriter::videoTick(MediaTime filePTS) const {
    return (filePTS - m_sessionStartPTS).convertScale(kVideoTimeScale).value();
}

// Tests the exact time first, then the tick. Pictures at 1.000000 s and 1.000005 s differ as
// times, but both fall on tick 90000, so the second is refused.
bool RecordingWriter::advancesVideoTrack(MediaTime filePTS) const {
    // The movie's clock is coarser than a sample's: two times within one of its ticks would give the
    // encoder a picture that does not advance, which fails the whole movie.
    if (m_lastWrittenVideoPTS.isNumeric() && filePTS <= m_lastWrittenVideoPTS)
        return false;
    return videoTick(filePTS) > m_lastWrittenVideoTick;
}

// The tick is remembered after the writer has taken the picture, so a refused one does not block
// another picture at the same time. False means there was no picture or the writer refused it.
bool RecordingWriter::appendToVideoInput(const SampleBuffer& sample, MediaTime filePTS) {
    const std::int64_t tick = videoTick(filePTS);
    if (!sample.imageBuffer())
        return false;
    Platform::Media::VideoSample video{QImage(), sample.imageBuffer(), MediaTime(tick, kVideoTimeScale)};
    if (!m_writer->appendVideo(std::move(video)))
        return false;
    m_lastWrittenVideoTick = tick;
    return true;
}

// Tests structure, size, aspect and data length, then replaces `sample` with a copy that has its
// own pixels, so the source may reuse its buffer. False means that the picture is to be dropped.
bool RecordingWriter::passesLiveVideoChecks(SampleBuffer& sample) {
    const SharedFrame& picture = sample.imageBuffer();
    if (!sample.isValid() || !sample.isDataReady() || !picture) {
        log(QStringLiteral(" dropped structurally invalid video sample"));
        return false;
    }
    const int width = picture->width;
    const int height = picture->height;
    if (width < 16 || height < 16) {
        log(QStringLiteral(" dropped video sample with unexpected dims %1x%2").arg(width).arg(height));
        return false;
    }
    if (m_lastVideoDims && *m_lastVideoDims != std::make_pair(width, height)) {
        // A new size is accepted if its aspect lies within 2 % of the configured one. For
        // 1920x1080 (1.778) the margin is about 0.036, so 1280x720 passes and 1024x768 (1.333)
        // does not. The test is skipped while no last size is known or the size is unchanged.
        const double configuredAspect = double(m_configuredWidth) / m_configuredHeight;
        if (std::fabs(double(width) / height - configuredAspect) > 0.02 * configuredAspect) {
            if (!m_loggedDimsDrop) {
                m_loggedDimsDrop = true;
                log(QStringLiteral(" dropping aspect-mismatched video %1x%2 (file %3x%4)")
                        .arg(width)
                        .arg(height)
                        .arg(m_configuredWidth)
                        .arg(m_configuredHeight));
            }
            return false;
        }
        // Cleared when a changed size is accepted, so a later mismatch is logged again.
        m_loggedDimsDrop = false;
        log(QStringLiteral(" resolution changed %1x%2 → %3x%4, appending scaled")
                .arg(m_lastVideoDims->first)
                .arg(m_lastVideoDims->second)
                .arg(width)
                .arg(height));
    }
    const std::int64_t needed = std::int64_t(sample.pictureBytesPerRow()) * height;
    const std::int64_t dataSize = sample.pictureDataSize();
    if (needed >= 1 && dataSize < needed) {
        log(QStringLiteral(" dropped truncated video sample (%1 < %2)").arg(dataSize).arg(needed));
        return false;
    }
    std::optional<SampleBuffer> copy = ownedVideoCopy(sample);
    if (!copy) {
        if (!m_loggedCopyFailure) {
            m_loggedCopyFailure = true;
            log(QStringLiteral(" dropped video sample (owned copy failed)"));
        }
        return false;
    }
    sample = std::move(*copy);
    return true;
}

// Copies the pixels into a buffer from a pool that is kept while width, height and format stay the
// same, which saves an allocation of picture size per frame. A failure returns nothing, and the
// live check drops the picture.
std::optional<RecordingWriter::SampleBuffer> RecordingWriter::ownedVideoCopy(const SampleBuffer& sample) {
    const SharedFrame& source = sample.imageBuffer();
    if (!source || !sample.videoFormat())
        return std::nullopt;
    const auto shape = std::make_tuple(source->width, source->height, source->format);
    if (!m_ownedPixelBufferPool || m_ownedPoolShape != shape) {
        // Buffers of the old pool that are still in use stay valid: libavutil frees the pool once
        // the last of them is released. The call also sets the pointer to null.
        if (m_ownedPixelBufferPool)
            av_buffer_pool_uninit(&m_ownedPixelBufferPool);
        // The alignment of 64 has to match the one given to av_image_fill_arrays below, or the
        // planes would not fit the buffer. An unusable format or size gives a negative result and
        // no pool, and the next picture tries again.
        const int size = av_image_get_buffer_size(static_cast<AVPixelFormat>(source->format), source->width,
                                                  source->height, 64);
        m_ownedPixelBufferPool =
            size > 0 ? av_buffer_pool_init(static_cast<std::size_t>(size), nullptr) : nullptr;
        m_ownedPoolShape = shape;
    }
    if (!m_ownedPixelBufferPool)
        return std::nullopt;
    AVFrame* copy = av_frame_alloc();
    if (!copy)
        return std::nullopt;
    // `owned` takes the frame over before the first early return, so the failure paths need no
    // av_frame_free. `copy` remains a plain pointer to the same frame.
    SharedFrame owned = adoptFrame(copy);
    copy->buf[0] = av_buffer_pool_get(m_ownedPixelBufferPool);
    if (!copy->buf[0])
        return std::nullopt;
    copy->format = source->format;
    copy->width = source->width;
    copy->height = source->height;
    // av_image_fill_arrays sets the plane pointers and strides into the pool buffer without
    // copying pixels. av_frame_copy then needs these and the format and size set above, and
    // av_frame_copy_props carries over the colour fields.
    if (av_image_fill_arrays(copy->data, copy->linesize, copy->buf[0]->data,
                             static_cast<AVPixelFormat>(source->format), source->width, source->height,
                             64) < 0 ||
        av_frame_copy(copy, source.get()) < 0 || av_frame_copy_props(copy, source.get()) < 0)
        return std::nullopt;
    SampleBuffer result =
        SampleBuffer::video(std::move(owned), sample.presentationTime(), sample.sampleDuration());
    result.setVideoFormat(sample.videoFormat());
    return result;
}

// --- outage fill ---------------------------------------------------------------------------------------

void RecordingWriter::startBlackFill() {
    // Does nothing if a fill is already running, the writer is stopped or no picture has started
    // the session, so repeated calls do no harm.
    if (m_stopped || !m_sessionStarted || m_blackFillTimer)
        return;
    const FillMode mode = fillMode();
    const bool pictures = mode != FillMode::silenceOnly;
    if (pictures && !ensureBlackFrameResources()) {
        log(QStringLiteral(" black fill: could not create black frame resources"));
        return;
    }
    log(QStringLiteral(" black fill started at edge %1s (mode %2) writerStatus=%3")
            .arg(seconds(liveEdgeSeconds()), fillModeName(mode), statusNumber()));
    // Held sound goes out before any silence is written, while its place in the file is still
    // free.
    releaseGatedAudioNow();
    m_fillTickCount = 0;
    m_postOutageAudioLogged = false;
    if (m_lastRealAppendFilePTS.isNumeric()) {
        std::lock_guard lock(m_edgeLock);
        m_blackFillActive = true;
        // These values describe the point the fill continues from, in file time, host time and
        // source time. They are set together under the lock, and not at all if no real picture has
        // been appended yet.
        m_blackFillBaseEdge = (m_lastRealAppendFilePTS - m_sessionStartPTS).seconds();
        m_blackFillAnchorHost = m_lastRealAppendHostSeconds;
        // A fill that starts before any real picture came after the last outage (that one ended on a
        // picture the black already held, which was not written) is the same outage: its time up to
        // there is counted already.
        m_blackFillContinuesOutage = continuesLastOutageLocked();
        // Keeps an outage in two parts from being counted twice. With the last real picture at
        // host time 100, a first part ended at 130 and this fill stopped at 140, 10 s are added
        // and not 40.
        m_blackFillCountedFromHost =
            m_blackFillContinuesOutage ? m_outageEndedHost : m_lastRealAppendHostSeconds;
        m_blackFillBaseSampleTime = (m_lastRealAppendFilePTS + m_totalPauseOffset).seconds();
    }
    // The first black picture follows the last written one directly, without waiting 200 ms for
    // the first tick.
    if (pictures && m_lastWrittenVideoPTS.isNumeric())
        appendBlackFrame(m_lastWrittenVideoPTS + kOneThirtieth);
    std::weak_ptr<RecordingWriter> weak = weak_from_this();
    m_blackFillTimer =
        std::make_unique<Platform::QueueTimer>(m_queue, std::chrono::milliseconds(200), [weak] {
            if (std::shared_ptr<RecordingWriter> self = weak.lock())
                self->blackFillTick();
        });
}

// True if an outage was closed after the last real picture was appended, so no real picture lies
// between it and now. Both callers hold m_edgeLock.
bool RecordingWriter::continuesLastOutageLocked() const {
    return m_outageEndedHost > 0 && m_outageEndedHost > m_lastRealAppendHostSeconds;
}

// Extends the file to the present during an outage. The target is computed each time from the last
// real picture and the host clock, so late or skipped ticks add no drift. With that picture at
// 50.0 s and 3.2 s gone, black goes to 53.2 s and silence up to 52.7 s.
void RecordingWriter::blackFillTick() {
    if (m_stopped || m_paused || !m_sessionStarted || !m_lastRealAppendFilePTS.isNumeric())
        return;
    const double elapsed = hostNow() - m_lastRealAppendHostSeconds;
    if (!(elapsed > 0))
        return;
    const MediaTime target = m_lastRealAppendFilePTS + MediaTime::fromSeconds(elapsed, 600);
    const FillMode mode = fillMode();
    if (mode != FillMode::silenceOnly)
        appendBlackFrame(target);
    if (mode != FillMode::videoOnly) {
        // Before the first real sound there is nothing to model silence on. The sound track is not
        // given up for that: the first real sample is preceded by silence from the session's start.
        // The silence keeps a little behind the clock: sound the source still sends arrives a moment
        // after its time, and it is written, not replaced by silence.
        if (!m_silenceTemplate)
            buildSilenceTemplate();
        if (m_silenceTemplate)
            fillSilence(target - MediaTime::fromSeconds(kFillSilenceLagSeconds, 600));
    }
    ++m_fillTickCount;
    // At 200 ms per tick this logs about once a second.
    if (m_fillTickCount % 5 == 0) {
        log(QStringLiteral(
                " fill heartbeat: status=%1 tick=%2 videoAppended=%3 blackAppended=%4 blackSkipped=%5/%6/%7 "
                "silenceCursor=%8 edge=%9")
                .arg(statusNumber())
                .arg(m_fillTickCount)
                .arg(m_counts.videoAppended)
                .arg(m_counts.blackAppended)
                .arg(m_counts.blackSkippedNotReady)
                .arg(m_counts.blackSkippedFloor)
                .arg(m_counts.blackAppendRejected)
                .arg(m_lastWrittenAudioEndPTS.isNumeric() ? fixed(m_lastWrittenAudioEndPTS.seconds(), 2)
                                                          : QStringLiteral("n/a"))
                .arg(fixed(liveEdgeSeconds(), 2)));
    }
}

// Ends the fill and adds its time to the unrecorded total. It takes m_edgeLock itself, so
// handleVideo calls it without holding that lock. Without a running timer it does nothing.
void RecordingWriter::stopBlackFillLocked(const QString& reason) {
    if (!m_blackFillTimer)
        return;
    m_blackFillTimer->cancel();
    m_blackFillTimer.reset();
    {
        std::lock_guard lock(m_edgeLock);
        // Set if a real picture existed when the fill started. Otherwise there is no point to
        // count from, and neither the outage nor its time is added.
        if (m_blackFillActive) {
            // The outage lasted from the last real picture until now.
            if (!m_blackFillContinuesOutage)
                ++m_outageCount;
            m_unrecordedSeconds += std::max(0.0, hostNow() - m_blackFillCountedFromHost);
            m_outageEndedHost = hostNow();
        }
        m_blackFillActive = false;
    }
    log(QStringLiteral(" black fill ended (%1) at edge %2s").arg(reason, seconds(liveEdgeSeconds())));
}

// Makes one black picture in the size of the last real one, or the configured size before there is
// one, and reuses it until that size changes. The old one is dropped first, so after a failure
// m_blackFrame is empty and not of the wrong size.
bool RecordingWriter::ensureBlackFrameResources() {
    const auto [width, height] =
        m_lastVideoDims.value_or(std::make_pair(m_configuredWidth, m_configuredHeight));
    if (m_blackFrame && m_blackFrame->imageBuffer()->width == width &&
        m_blackFrame->imageBuffer()->height == height)
        return true;
    m_blackFrame.reset();
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return false;
    SharedFrame picture = adoptFrame(frame);
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = width;
    frame->height = height;
    // Format, width and height have to be set before this call, which derives the buffer size from
    // them. BGRA is a packed format, so the one buffer cleared below holds the whole picture.
    if (av_frame_get_buffer(frame, 0) < 0)
        return false;
    std::memset(frame->buf[0]->data, 0, frame->buf[0]->size); // black, alpha 0
    // The picture has no valid time of its own. appendBlackFrame gives it one through withTiming
    // for each use.
    m_blackFrame = SampleBuffer::video(std::move(picture), MediaTime::invalid(), kOneThirtieth);
    return true;
}

// Appends one black picture, or skips it if the encoder is busy, the picture is missing or its
// time does not advance the track. Unlike real pictures, black ones skipped for a busy encoder do
// not count as dropped: the next tick brings a later one.
void RecordingWriter::appendBlackFrame(MediaTime time) {
    if (!m_writer->isReadyForMoreMediaData(AssetWriter::Input::video)) {
        if (++m_counts.blackSkippedNotReady == 1)
            log(QStringLiteral(" black frame skipped: video input NOT READY (first occurrence)"));
        return;
    }
    if (!m_blackFrame) {
        log(QStringLiteral(" black frame skipped: resources nil"));
        return;
    }
    if (!advancesVideoTrack(time)) {
        if (++m_counts.blackSkippedFloor == 1)
            log(QStringLiteral(" black frame skipped: monotonic floor (pts %1 <= last %2)")
                    .arg(seconds(time), seconds(m_lastWrittenVideoPTS)));
        return;
    }
    const SampleBuffer black = m_blackFrame->withTiming(time, kOneThirtieth);
    if (!appendToVideoInput(black, time)) {
        // A failed writer is logged once through the flag shared with the other append paths. A
        // refusal by a writer that has not failed is counted apart and appears in the fill
        // heartbeat.
        if (m_writer->status() == WriterStatus::failed) {
            if (!m_loggedFailure) {
                m_loggedFailure = true;
                log(QStringLiteral(" BLACK append failed; writer.status=%1 error=%2")
                        .arg(statusNumber(), errorText()));
            }
        } else if (++m_counts.blackAppendRejected == 1) {
            log(QStringLiteral(" black append REJECTED with writer healthy (status=%1)").arg(statusNumber()));
        }
        return;
    }
    handToSink(black, true);
    ++m_counts.blackAppended;
    // Moves the track's end but not the m_lastRealAppend values, from which blackFillTick computes
    // its next target.
    m_lastWrittenVideoPTS = time;
    std::lock_guard lock(m_edgeLock);
    m_liveEdgeSeconds = std::max(m_liveEdgeSeconds, (time - m_sessionStartPTS).seconds());
    m_recordedUntilHost = (time + m_totalPauseOffset).seconds();
}
