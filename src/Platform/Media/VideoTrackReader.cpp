#include "Platform/Media/VideoTrackReader.h"
#include "Platform/Media/VideoTrackReaderDecoders.h"

#include "Platform/Log.h"
#include "Platform/Media/DecodedRun.h"
#include "Platform/Media/LiveReviewPlaylist.h"

#include <cmath>
#include <ctime>
#include <thread>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
}

namespace Platform::Media {
namespace {

// Without an index, decoding on is cheaper than a seek up to about one key-frame interval.
constexpr double kForwardDecodeWithoutIndexSeconds = 2.5;
constexpr int kMaxSeekRetries = 12;
// Decoding on to a target further ahead than this on one thread may take longer than decoding
// from the key frame on frame threads.
constexpr int kOneThreadForwardFrames = 8;
// A decoder put aside is let go after this many pictures without a seek or a change (ten seconds
// of 60 fps playback).
constexpr std::int64_t kIdleDecoderFrames = 600;
// FFmpeg's own ceiling for the frame threads it picks.
constexpr int kMaxBurstThreads = 16;

double decodingThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace

bool SeekTolerance::isZero() const {
    const bool beforeZero = !before.isValid() || (before.isNumeric() && before.value() == 0);
    const bool afterZero = !after.isValid() || (after.isNumeric() && after.value() == 0);
    return beforeZero && afterZero;
}

std::unique_ptr<VideoTrackReader> VideoTrackReader::open(const MediaLocation& location, int trackId,
                                                         MediaTime origin, int decoderThreads,
                                                         MediaError* error) {
    auto input = MediaInput::open(location, std::chrono::milliseconds(8000), error);
    if (!input)
        return nullptr;
    return open(std::move(input), trackId, origin, decoderThreads, error);
}

std::unique_ptr<VideoTrackReader> VideoTrackReader::open(std::unique_ptr<MediaInput> input, int trackId,
                                                         MediaTime origin, int decoderThreads,
                                                         MediaError* error) {
    auto fail = [&](MediaErrorCode code, const QString& text) -> std::unique_ptr<VideoTrackReader> {
        if (error)
            *error = makeMediaError(code, text);
        return nullptr;
    };
    std::unique_ptr<VideoTrackReader> reader(new VideoTrackReader());
    reader->m_input = std::move(input);
    if (!reader->m_input)
        return fail(MediaErrorCode::OpenFailed, QStringLiteral("The media could not be opened."));
    AVFormatContext* context = reader->m_input->context();

    for (unsigned int i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const bool isPicture = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                               !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
        const bool wanted = trackId >= 0 ? static_cast<int>(i) == trackId : isPicture;
        if (wanted && isPicture && reader->m_streamIndex < 0) {
            reader->m_streamIndex = static_cast<int>(i);
            reader->m_stream = stream;
        } else {
            stream->discard = AVDISCARD_ALL; // the demuxer skips what we do not decode
        }
    }
    if (!reader->m_stream)
        return fail(MediaErrorCode::NoVideoTrack, QStringLiteral("The media has no video track."));
    AVStream* stream = reader->m_stream;
    const AVCodecParameters* parameters = stream->codecpar;
    if (!isUsableTimeBase(stream->time_base))
        return fail(MediaErrorCode::InvalidMedia,
                    QStringLiteral("The video track has an unusable time base."));
    if (parameters->width <= 0 || parameters->height <= 0 || parameters->width > kMaxVideoDimension ||
        parameters->height > kMaxVideoDimension)
        return fail(MediaErrorCode::InvalidMedia,
                    QStringLiteral("The video has an unsupported size of %1 x %2.")
                        .arg(parameters->width)
                        .arg(parameters->height));
    reader->m_decoder = avcodec_find_decoder(parameters->codec_id);
    if (!reader->m_decoder)
        return fail(MediaErrorCode::NotDecodable,
                    QStringLiteral("No decoder for the video format %1.")
                        .arg(QString::fromUtf8(avcodec_get_name(parameters->codec_id))));
    AVRational rate = stream->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0 || av_q2d(rate) > 1000.0)
        rate = stream->r_frame_rate;
    if (rate.num > 0 && rate.den > 0 && av_q2d(rate) <= 1000.0 && av_q2d(rate) > 0.0)
        reader->m_nominalFrameDuration = MediaTime(rate.den, rate.num);

    reader->m_adaptive = decoderThreads == kAdaptiveThreads;
    int threads = decoderThreads;
    if (reader->m_adaptive)
        threads = reader->steadyDecodingFitsOneThread() ? 1 : 0;
    else if (decoderThreads == kBurstThreads)
        threads = std::clamp(2 * av_cpu_count(), 2, kMaxBurstThreads);
    reader->m_codec = openVideoDecoder(reader->m_decoder, stream, threads, error);
    if (!reader->m_codec)
        return nullptr;
    reader->m_codecThreads = threads;
    reader->m_coldPictures = kColdDecoderPictures;
    reader->m_origin = origin.isNumeric() ? origin : MediaTime::zero();
    reader->m_packet = allocatePacket();
    reader->m_changeOverPacket = allocatePacket();
    reader->m_frame = allocateFrame();
    return reader;
}

VideoTrackReader::~VideoTrackReader() = default;

void VideoTrackReader::cancel() {
    std::lock_guard lock(m_inputMutex);
    m_cancelled = true;
    if (m_input)
        m_input->cancel();
}

bool VideoTrackReader::reopenLiveAt(std::int64_t timestamp) {
    // FFmpeg's playlist reader cannot seek inside fragmented-MPEG-4 segments: the live-review list is
    // opened again from the segment that holds the time, whose pictures keep their times. Nor in a
    // remote live list (MediaInput::isLiveStream): that is read on (through stalls and outages too,
    // decodeFrame), and once its reading stopped (its list ended) opened again from its live edge,
    // its pictures placed from the time sought on.
    {
        std::lock_guard lock(m_inputMutex);
        if (m_cancelled)
            return false;
    }
    const MediaLocation location = m_input->location();
    const bool remote = m_input->isLiveStream();
    if (remote && !m_inputDrained)
        return true;
    const auto playlist =
        remote ? std::nullopt : LiveReviewPlaylist::fetch(location, std::chrono::milliseconds(3000));
    if (!remote && (!playlist || playlist->segments == 0))
        return false;
    const double seconds = toAssetTime(timestamp).seconds();
    MediaError error;
    auto input = MediaInput::open(location, std::chrono::milliseconds(8000), &error,
                                  playlist ? playlist->segmentAt(std::isfinite(seconds) ? seconds : 0.0) : 0);
    if (input && remote)
        input->placeFirstPacketsAt(mediaTimeFromTimestamp(timestamp, m_stream->time_base));
    if (!input || static_cast<int>(input->context()->nb_streams) <= m_streamIndex) {
        Log::warning("[Zentu.Media]",
                     QStringLiteral("could not reopen the live playlist: %1").arg(error.description));
        return false;
    }
    takeInput(std::move(input));
    return true;
}

void VideoTrackReader::takeInput(std::unique_ptr<MediaInput> input) {
    AVFormatContext* context = input->context();
    for (unsigned int i = 0; i < context->nb_streams; ++i)
        if (static_cast<int>(i) != m_streamIndex)
            context->streams[i]->discard = AVDISCARD_ALL;
    std::unique_ptr<MediaInput> old; // closed outside the lock
    std::lock_guard lock(m_inputMutex);
    if (m_cancelled)
        input->cancel();
    old = std::move(m_input);
    m_input = std::move(input);
    m_stream = context->streams[m_streamIndex];
}

void VideoTrackReader::readOnFromLiveEdge() {
    MediaError error;
    auto input = MediaInput::open(m_input->location(), std::chrono::milliseconds(8000), &error);
    if (!input || static_cast<int>(input->context()->nb_streams) <= m_streamIndex) {
        Log::warning("[Zentu.Media]",
                     QStringLiteral("could not open the stream again at its live edge (%1) — "
                                    "read on where it is")
                         .arg(input ? QStringLiteral("its tracks changed") : error.description));
        return;
    }
    input->continueTimelineOf(*m_input);
    takeInput(std::move(input));
    // The pictures held in the decoders lie before the gap; the new reading starts on its own.
    if (changingDecoder()) {
        avcodec_flush_buffers(m_idleCodec.get());
        av_packet_unref(m_changeOverPacket.get());
    }
    m_preparedThreads = kNothingPrepared;
    avcodec_flush_buffers(m_codec.get());
}

MediaTime VideoTrackReader::toAssetTime(std::int64_t timestamp) const {
    return subtractTimes(mediaTimeFromTimestamp(timestamp, m_stream->time_base), m_origin);
}

std::int64_t VideoTrackReader::toStreamTimestamp(MediaTime assetTime, bool roundUp) const {
    return timestampFromMediaTime(addTimes(assetTime, m_origin), m_stream->time_base, roundUp);
}

std::optional<std::int64_t> VideoTrackReader::keyFrameAtOrBefore(std::int64_t timestamp) const {
    // A growing recording read through its fragment index: the demuxer knows only the fragments it
    // has read, the index all of them.
    if (const GrowingMovieSource* growing = m_input->growingMovie();
        growing && static_cast<std::uint32_t>(m_stream->id) == growing->scan().pictureTrackId())
        return growing->keyFrameAtOrBefore(timestamp);
    const int index = av_index_search_timestamp(m_stream, timestamp, AVSEEK_FLAG_BACKWARD);
    if (index < 0)
        return std::nullopt;
    return avformat_index_get_entry(m_stream, index)->timestamp;
}

std::optional<std::int64_t> VideoTrackReader::keyFrameAtOrAfter(std::int64_t timestamp) const {
    if (const GrowingMovieSource* growing = m_input->growingMovie();
        growing && static_cast<std::uint32_t>(m_stream->id) == growing->scan().pictureTrackId())
        return growing->keyFrameAtOrAfter(timestamp);
    const int index = av_index_search_timestamp(m_stream, timestamp, 0);
    if (index < 0)
        return std::nullopt;
    return avformat_index_get_entry(m_stream, index)->timestamp;
}

bool VideoTrackReader::shouldDecodeForwardTo(std::int64_t targetTimestamp) const {
    if (!m_lastReturned || m_lastDecodedTimestamp == AV_NOPTS_VALUE)
        return false;
    if (toAssetTime(targetTimestamp) < m_lastReturned->time)
        return false;
    if (avformat_index_get_entries_count(m_stream) > 0) {
        // A seek would land on this key frame; when it is behind us, decoding on is cheaper, unless
        // one thread would decode a long way that frame threads cover from the key frame sooner.
        const auto key = keyFrameAtOrBefore(targetTimestamp);
        if (!key || *key > m_lastDecodedTimestamp)
            return false;
        if (m_codecThreads != 1 || !m_adaptive)
            return true;
        const std::int64_t ahead = targetTimestamp - m_lastDecodedTimestamp;
        return ahead <= kOneThreadForwardFrames * nominalFrameTimestamps() ||
               targetTimestamp - *key >= 2 * ahead;
    }
    const double distance =
        av_q2d(m_stream->time_base) * static_cast<double>(targetTimestamp - m_lastDecodedTimestamp);
    return distance <= kForwardDecodeWithoutIndexSeconds;
}

void VideoTrackReader::repositionTo(std::int64_t timestamp, std::int64_t burstTarget) {
    const bool live =
        m_input->location().kind() == MediaLocation::Kind::LiveReview || m_input->isLiveStream();
    int result = live && reopenLiveAt(timestamp) ? 0 : -1;
    AVFormatContext* context = m_input->context();
    if (result < 0 && !live)
        result = m_input->seekBackward(m_streamIndex, timestamp);
    if (result < 0 && !live)
        result = avformat_seek_file(context, m_streamIndex, INT64_MIN, timestamp, timestamp, 0);
    if (result < 0 && !live) {
        // Some damaged files refuse every timed seek; start over from the beginning.
        const std::int64_t start = m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
        av_seek_frame(context, m_streamIndex, start, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    }
    if (changingDecoder()) {
        // A change of decoder under way is abandoned: the prepared decoder forgets the refresh
        // picture it started on.
        avcodec_flush_buffers(m_idleCodec.get());
        av_packet_unref(m_changeOverPacket.get());
    }
    m_preparedThreads = kNothingPrepared;
    avcodec_flush_buffers(m_codec.get());
    m_burstTarget = burstTarget;
    m_burstDecoderChosen = !m_adaptive;
    m_framesSinceChange = 0;
    m_lookahead.reset();
    m_lastReturned.reset();
    m_inputDrained = false;
    m_stoppedEarly = false;
    m_finished = false;
    m_lastDecodedTimestamp = AV_NOPTS_VALUE;
    m_latestPacketBeforeTarget = AV_NOPTS_VALUE;
    m_replay = 0;
    if (m_run && m_keepRun)
        m_run->clear(); // a new run starts at the new position
    else
        m_run.reset();
}

bool VideoTrackReader::atEnd() const {
    return m_finished && !m_lookahead && !(m_run && m_replay < m_run->size());
}

void VideoTrackReader::keepDecodedRun(bool keep) {
    m_keepRun = keep;
    if (keep || !m_run)
        return;
    // The frames already returned go now; those still to come stay until they are returned.
    for (; m_replay > 0; --m_replay)
        m_run->popFront();
    if (m_run->empty())
        m_run.reset();
}

void VideoTrackReader::keepInRun(const DecodedVideoFrame& frame) {
    if (!m_keepRun)
        return;
    if (!m_run)
        m_run = std::make_unique<DecodedRun>(kRunBudgetBytes);
    // A frame before the floor may follow skipped ones: the run would have a hole, so it starts
    // again after it. So it does when no copy could be made.
    const bool belowFloor =
        m_runFloorTimestamp != AV_NOPTS_VALUE && frame.time < toAssetTime(m_runFloorTimestamp);
    if (belowFloor || !m_run->append(frame))
        m_run->clear();
    m_replay = m_run->size();
}

std::optional<DecodedVideoFrame> VideoTrackReader::seekInRun(MediaTime snapped) {
    if (!m_run)
        return std::nullopt;
    const std::ptrdiff_t index = m_run->indexAt(snapped);
    if (index < 0)
        return std::nullopt;
    DecodedVideoFrame frame = m_run->at(static_cast<std::size_t>(index));
    m_lookahead.reset(); // it is in the run, after this frame
    if (m_keepRun) {
        m_replay = static_cast<std::size_t>(index) + 1;
    } else {
        for (std::ptrdiff_t i = 0; i <= index; ++i)
            m_run->popFront();
        m_replay = 0;
        if (m_run->empty())
            m_run.reset();
    }
    return accept(std::move(frame));
}

std::int64_t VideoTrackReader::nominalFrameTimestamps() const {
    return av_rescale_q(m_nominalFrameDuration.value(), AVRational{1, m_nominalFrameDuration.timeScale()},
                        m_stream->time_base);
}

std::int64_t VideoTrackReader::runSpanTimestamps(std::size_t budgetBytes) const {
    const AVCodecParameters* parameters = m_stream->codecpar;
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(parameters->format),
                                               parameters->width, parameters->height, 64);
    const std::int64_t frames =
        bytes > 0 ? static_cast<std::int64_t>(budgetBytes / static_cast<std::size_t>(bytes)) : 0;
    return av_rescale_q(frames * m_nominalFrameDuration.value(),
                        AVRational{1, m_nominalFrameDuration.timeScale()}, m_stream->time_base);
}

void VideoTrackReader::sendPacket(AVPacket* packet) {
    AVDiscard discard = AVDISCARD_DEFAULT;
    if (m_skipTargetTimestamp != AV_NOPTS_VALUE && packet->pts != AV_NOPTS_VALUE) {
        if (packet->pts <= m_skipTargetTimestamp &&
            (m_latestPacketBeforeTarget == AV_NOPTS_VALUE || packet->pts > m_latestPacketBeforeTarget))
            m_latestPacketBeforeTarget = packet->pts;
        if (m_latestPacketBeforeTarget != AV_NOPTS_VALUE && packet->pts < m_latestPacketBeforeTarget &&
            (m_runFloorTimestamp == AV_NOPTS_VALUE || packet->pts < m_runFloorTimestamp))
            discard = AVDISCARD_NONREF;
    }
    m_codec->skip_frame = discard; // frame threads pick this up with each packet
    const int result = avcodec_send_packet(m_codec.get(), packet);
    if (result < 0 && result != AVERROR(EAGAIN))
        ++m_consecutiveErrors;
}

VideoTrackReader::DecodeStatus VideoTrackReader::decodeFrame(DecodedVideoFrame& out,
                                                             const CancelCheck& cancelled) {
    const bool measure = measuresDecodingCost();
    const double costStart = measure ? (m_costClock ? m_costClock() : decodingThreadCpuSeconds()) : 0.0;
    while (true) {
        if (cancelled && cancelled())
            return DecodeStatus::Cancelled;
        int result = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (result == 0) {
            AVFrame* frame = m_frame.get();
            if (frame->width <= 0 || frame->height <= 0 || frame->width > kMaxVideoDimension ||
                frame->height > kMaxVideoDimension) {
                av_frame_unref(frame);
                if (++m_consecutiveErrors > kMaxConsecutiveDecodeErrors)
                    return DecodeStatus::Failed;
                continue;
            }
            m_consecutiveErrors = 0;
            const std::int64_t nominal = nominalFrameTimestamps();
            std::int64_t timestamp = frame->best_effort_timestamp;
            if (timestamp == AV_NOPTS_VALUE)
                timestamp = m_lastDecodedTimestamp != AV_NOPTS_VALUE
                                ? m_lastDecodedTimestamp + std::max<std::int64_t>(nominal, 1)
                                : 0;
            const std::int64_t duration = frame->pkt_duration > 0 ? frame->pkt_duration : nominal;
            m_lastDecodedTimestamp = timestamp;
            ++m_decodedFrames;
            if (m_idleCodec && !changePrepared() && ++m_framesSinceChange > kIdleDecoderFrames)
                m_idleCodec.reset(); // steady playback: no seek is coming soon
            out.time = toAssetTime(timestamp);
            out.duration = mediaTimeFromTimestamp(std::max<std::int64_t>(duration, 1), m_stream->time_base);
            // Its own time stamps stay readable on the picture: a live stream's clock, which every
            // reader of that stream shares.
            frame->time_base = m_stream->time_base;
            if (measure && measuresDecodingCost())
                noteDecodingCost((m_costClock ? m_costClock() : decodingThreadCpuSeconds()) - costStart);
            out.frame = shareFrame(frame);
            av_frame_unref(frame);
            if (!out.frame)
                return DecodeStatus::Failed;
            keepInRun(out);
            return DecodeStatus::Frame;
        }
        if (changingDecoder() && (result == AVERROR_EOF || result == AVERROR(EAGAIN))) {
            finishDecoderChange();
            continue;
        }
        if (result == AVERROR_EOF) {
            m_finished = true;
            return DecodeStatus::End;
        }
        if (result != AVERROR(EAGAIN)) {
            if (++m_consecutiveErrors > kMaxConsecutiveDecodeErrors)
                return DecodeStatus::Failed;
            continue;
        }
        if (m_inputDrained) {
            m_finished = true;
            return DecodeStatus::End;
        }
        const auto readStarted = std::chrono::steady_clock::now();
        result = m_input->readPacket(m_packet.get());
        m_sourceWait += std::chrono::steady_clock::now() - readStarted;
        if (result < 0 && m_input->isLiveStream() && !m_input->liveListEnded()) {
            // A live stream ends only where its list says so: FFmpeg's playlist reader gives up on a
            // list that brings nothing new after some reloads (and a read waits no longer than its
            // deadline), or cannot read it (an outage), but the stream goes on. Its list is read
            // again after a pause until it moves on (below).
            if (!waitToReadLiveOn(result, cancelled))
                return DecodeStatus::Cancelled;
            continue;
        }
        if (result >= 0 && m_liveStallStartedAt) {
            // It moves again. FFmpeg's reader goes on after the last segment it read, or, where the
            // list left that out meanwhile, with the oldest one the list holds: as far behind the
            // stream's newest moment as the stall was or the list is long. The picture goes on from
            // the live edge instead, where a new reading starts.
            Log::info(
                "[Zentu.Media]",
                QStringLiteral("the stream brings pictures again after %1 s — read on from its live edge")
                    .arg(std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                       *m_liveStallStartedAt)
                             .count(),
                         0, 'f', 1));
            m_liveStallStartedAt.reset();
            av_packet_unref(m_packet.get());
            readOnFromLiveEdge();
            continue;
        }
        if (result < 0) {
            if (result != AVERROR_EOF) {
                Log::warning("[Zentu.Media]",
                             QStringLiteral("reading stopped early: %1").arg(ffmpegErrorText(result)));
                m_stoppedEarly = true;
            }
            m_inputDrained = true;
            avcodec_send_packet(m_codec.get(), nullptr); // drain the frames still inside the decoder
            continue;
        }
        if (m_packet->stream_index == m_streamIndex) {
            if (!m_burstDecoderChosen)
                chooseBurstDecoder(*m_packet);
            prepareDecoderChange();
            if (shouldChangeDecoderAt(*m_packet)) {
                beginDecoderChange();
                continue;
            }
            sendPacket(m_packet.get());
            if (m_consecutiveErrors > kMaxConsecutiveDecodeErrors) {
                av_packet_unref(m_packet.get());
                return DecodeStatus::Failed;
            }
        }
        av_packet_unref(m_packet.get());
    }
}

bool VideoTrackReader::waitToReadLiveOn(int readResult, const CancelCheck& cancelled) {
    const auto stopped = [&] {
        if (cancelled && cancelled())
            return true;
        std::lock_guard lock(m_inputMutex);
        return m_cancelled;
    };
    if (stopped())
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (!m_liveStallStartedAt) {
        m_liveStallStartedAt = now;
        Log::info("[Zentu.Media]", QStringLiteral("the stream brings nothing new for now (%1) — reading on")
                                       .arg(ffmpegErrorText(readResult)));
    }
    // A list that fails at once (a server that refuses) is not read again at once.
    const auto until = now + kLiveReadPause;
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stopped())
            return false;
    }
    m_sourceWait += std::chrono::steady_clock::now() - now;
    return true;
}

std::optional<DecodedVideoFrame> VideoTrackReader::takeLookahead() {
    std::optional<DecodedVideoFrame> frame = std::move(m_lookahead);
    m_lookahead.reset();
    return frame;
}

DecodedVideoFrame VideoTrackReader::accept(DecodedVideoFrame frame) {
    m_lastReturnedTime = frame.time;
    m_lastReturned = frame;
    return frame;
}

VideoTrackReader::DecodeStatus VideoTrackReader::pull(DecodedVideoFrame& out, const CancelCheck& cancelled) {
    if (auto frame = takeLookahead()) {
        out = std::move(*frame);
        return DecodeStatus::Frame;
    }
    if (m_run && m_replay < m_run->size()) {
        out = m_run->at(m_replay);
        if (m_keepRun) {
            ++m_replay;
        } else {
            m_run->popFront(); // dropping the run: each frame goes once it is returned
            if (m_run->empty())
                m_run.reset();
        }
        return DecodeStatus::Frame;
    }
    return decodeFrame(out, cancelled);
}

std::optional<DecodedVideoFrame> VideoTrackReader::next(const CancelCheck& cancelled) {
    DecodedVideoFrame frame;
    const auto started = std::chrono::steady_clock::now();
    m_sourceWait = std::chrono::steady_clock::duration::zero();
    const DecodeStatus status = pull(frame, cancelled);
    // Most of the time went to waiting for the source (a live playlist's next segment): decoding
    // was not what held the frame up.
    const auto took = std::chrono::steady_clock::now() - started;
    m_lastFrameWaitedOnSource = m_sourceWait > std::chrono::milliseconds(2) && m_sourceWait * 2 >= took;
    if (status == DecodeStatus::Failed)
        m_stoppedEarly = true;
    if (status != DecodeStatus::Frame)
        return std::nullopt;
    return accept(std::move(frame));
}

std::optional<DecodedVideoFrame> VideoTrackReader::seek(MediaTime target, SeekTolerance tolerance,
                                                        MediaTime snap, const CancelCheck& cancelled,
                                                        MediaError* error) {
    if (!target.isNumeric())
        target = MediaTime::zero();
    const bool tolerant = !tolerance.isZero();
    const MediaTime snapped = snap.isNumeric() ? addTimes(target, snap) : target;
    const MediaTime windowStart =
        tolerant && tolerance.before.isNumeric() ? subtractTimes(target, tolerance.before) : target;
    const bool unboundedAfter = tolerance.after.isPositiveInfinity();
    const bool unboundedBefore = tolerance.before.isPositiveInfinity();
    const bool toTarget = tolerance.showsTarget && !unboundedBefore && !unboundedAfter;
    const MediaTime windowEnd =
        tolerant && tolerance.after.isNumeric() ? addTimes(snapped, tolerance.after) : snapped;
    const std::int64_t snappedTimestamp = toStreamTimestamp(snapped);
    if (!tolerant || toTarget) {
        if (auto kept = seekInRun(snapped))
            return kept;
    }
    auto inWindow = [&](MediaTime time) {
        return (unboundedBefore || time >= windowStart) && (unboundedAfter || time <= windowEnd);
    };

    std::optional<DecodedVideoFrame> candidate;
    std::int64_t seekTimestamp = snappedTimestamp;
    bool repositioned = false;
    bool landsOnKey = false;
    if (tolerant) {
        // A key frame inside the window is the cheapest answer: nothing to decode on the way.
        const auto before = keyFrameAtOrBefore(snappedTimestamp);
        const auto after = keyFrameAtOrAfter(toStreamTimestamp(target, true));
        std::optional<std::int64_t> best;
        auto consider = [&](std::optional<std::int64_t> key) {
            if (!key || !inWindow(toAssetTime(*key)))
                return;
            if (!best || std::llabs(*key - snappedTimestamp) < std::llabs(*best - snappedTimestamp))
                best = key;
        };
        consider(before);
        consider(after);
        if (best && !(shouldDecodeForwardTo(*best) && *best >= m_lastDecodedTimestamp)) {
            seekTimestamp = *best;
            // Showing the target, a key frame before it is only where the decoding starts, at most
            // the tolerance away from the picture at the target.
            landsOnKey = !toTarget || *best >= snappedTimestamp;
            repositionTo(seekTimestamp, landsOnKey ? seekTimestamp : snappedTimestamp);
            repositioned = true;
        }
    }
    // Showing the target, the decoding ends on the picture shown at the target, as an exact seek's
    // does: the first frame inside the window would lie up to the tolerance before it (a jump back
    // 1.5 s would show the picture 1.6 s back). A key frame chosen above is taken as it is.
    const bool firstInWindow = tolerant && (!toTarget || landsOnKey);
    if (!repositioned) {
        if (shouldDecodeForwardTo(snappedTimestamp)) {
            if (m_lastReturned && m_lastReturned->time <= snapped)
                candidate = m_lastReturned;
        } else {
            repositionTo(seekTimestamp, snappedTimestamp);
            repositioned = true;
        }
    }
    if (candidate) {
        if (firstInWindow && inWindow(candidate->time))
            return accept(*candidate);
        if (!firstInWindow && candidate->duration.isNumeric() &&
            addTimes(candidate->time, candidate->duration) > snapped)
            return accept(*candidate);
    }

    // Frames nothing refers to and that end before the target are not decoded on the way.
    struct SkipScope {
        VideoTrackReader& reader;
        SkipScope(VideoTrackReader& r, std::int64_t target)
            : reader(r) {
            reader.m_skipTargetTimestamp = target;
            reader.m_latestPacketBeforeTarget = AV_NOPTS_VALUE;
            // A kept run wants the frames before the target too, as far back as it holds them.
            if (reader.m_keepRun)
                reader.m_runFloorTimestamp = target - reader.runSpanTimestamps(reader.m_runReachBytes);
        }
        ~SkipScope() {
            reader.m_skipTargetTimestamp = AV_NOPTS_VALUE;
            reader.m_runFloorTimestamp = AV_NOPTS_VALUE;
            reader.m_codec->skip_frame = AVDISCARD_DEFAULT;
        }
    } skipScope(*this, firstInWindow ? toStreamTimestamp(windowStart) : snappedTimestamp);

    bool firstAfterReposition = repositioned;
    int retries = 0;
    const std::int64_t streamStart = m_stream->start_time != AV_NOPTS_VALUE ? m_stream->start_time : 0;
    // Moves the seek point back: a second, then two, then halfway to the start.
    auto stepBack = [&]() {
        if (retries >= kMaxSeekRetries || seekTimestamp <= streamStart || m_input->isLiveStream())
            return false;
        std::int64_t step = av_rescale_q(std::int64_t(1) << retries, AVRational{1, 1}, m_stream->time_base);
        if (retries >= 2)
            step = std::max(step, (seekTimestamp - streamStart) / 2);
        seekTimestamp = std::max(streamStart, seekTimestamp - std::max<std::int64_t>(step, 1));
        ++retries;
        repositionTo(seekTimestamp, snappedTimestamp);
        return true;
    };
    while (true) {
        DecodedVideoFrame frame;
        {
            const DecodeStatus status = pull(frame, cancelled);
            if (status == DecodeStatus::Cancelled) {
                if (error)
                    *error =
                        makeMediaError(MediaErrorCode::Cancelled, QStringLiteral("The seek was cancelled."));
                return std::nullopt;
            }
            if (status == DecodeStatus::Failed) {
                if (error)
                    *error = makeMediaError(MediaErrorCode::DecodeFailed,
                                            QStringLiteral("The video could not be decoded."));
                if (candidate)
                    return accept(*candidate);
                return std::nullopt;
            }
            if (status == DecodeStatus::End) {
                // Nothing at all after the seek point: a truncated file whose index names missing data.
                if (firstAfterReposition && !candidate && stepBack())
                    continue;
                break;
            }
        }
        if (firstInWindow && inWindow(frame.time))
            return accept(std::move(frame));
        if (firstAfterReposition && frame.time > snapped && stepBack()) {
            // The demuxer landed after the target (transport streams, sparse indexes): go back further.
            continue;
        }
        firstAfterReposition = false;
        if (frame.time <= snapped) {
            candidate = std::move(frame);
            if (!firstInWindow && candidate->duration.isNumeric() &&
                addTimes(candidate->time, candidate->duration) > snapped)
                return accept(*candidate);
            continue;
        }
        // This frame starts after the target: the one before it is shown at the target.
        if (candidate) {
            m_lookahead = std::move(frame);
            return accept(*candidate);
        }
        return accept(std::move(frame)); // the target lies before the first frame
    }
    if (candidate)
        return accept(*candidate);
    if (error)
        *error = makeMediaError(MediaErrorCode::DecodeFailed,
                                QStringLiteral("The video holds no decodable frame."));
    return std::nullopt;
}

} // namespace Platform::Media
