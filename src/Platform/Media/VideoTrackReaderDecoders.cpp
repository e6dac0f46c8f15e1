// The video track reader's choice of decoder: one thread while steady playback fits one, frame
// threads for long seeks and heavy pictures, and the change between them at a refresh picture.
#include "Platform/Media/VideoTrackReaderDecoders.h"
#include "Platform/Media/VideoTrackReader.h"

#include "Platform/Log.h"
#include "Platform/Media/RandomAccessPoint.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/cpu.h>
}

namespace Platform::Media {
namespace {

// What one decoding thread keeps up with, with room to spare on a laptop core: pictures up to
// 1080p, at up to 120 of them a second (1080p60 played at twice the speed).
constexpr double kOneThreadMaxPictureArea = 1920.0 * 1088.0;
constexpr double kOneThreadPixelsPerSecond = kOneThreadMaxPictureArea * 120.0;
// A seek that decodes more pictures than this before its target is quicker on frame threads.
constexpr int kOneThreadBurstFrames = 3;
// The share of a core one decoding thread may spend on steady playback: what it still gets beside a
// lower-priority program busy on the same core (nice 5 takes a quarter). Pictures that cost more
// than the mean are absorbed by the frames queued ahead; a thread that falls behind all the same
// moves to frame threads (preferThreadedDecoding). Below this share one thread is the better
// choice even with cores to spare: the change to frame threads itself costs a picture or two,
// while the new decoder's threads start.
constexpr double kOneThreadBusyShare = 0.75;
// Pictures measured before their cost decides, and the weight of each later one in the running mean.
constexpr int kCostSamplesToJudge = 12;
constexpr double kCostWeight = 1.0 / 16.0;

} // namespace

CodecContextPtr openVideoDecoder(const AVCodec* decoder, const AVStream* stream, int threads,
                                 MediaError* error) {
    auto fail = [&](const QString& text) {
        if (error)
            *error = makeMediaError(MediaErrorCode::NotDecodable, text);
        return CodecContextPtr();
    };
    CodecContextPtr context(avcodec_alloc_context3(decoder));
    AVCodecContext* codec = context.get();
    if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0)
        return fail(QStringLiteral("The video decoder could not be set up."));
    codec->pkt_timebase = stream->time_base;
    codec->thread_count = threads;
    codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (const int result = avcodec_open2(codec, decoder, nullptr); result < 0)
        return fail(
            QStringLiteral("The video decoder could not be opened (%1).").arg(ffmpegErrorText(result)));
    return context;
}

bool VideoTrackReader::steadyDecodingFitsOneThread() const {
    if (!m_adaptive || m_preferThreads)
        return false;
    const AVCodecParameters* parameters = m_stream->codecpar;
    const double area = double(parameters->width) * double(parameters->height);
    const double picturesPerSecond = m_playbackRate / m_nominalFrameDuration.seconds();
    if (area > kOneThreadMaxPictureArea || area * picturesPerSecond > kOneThreadPixelsPerSecond)
        return false;
    const double measured = secondsPerPictureOnOneThread();
    return measured <= 0 || measured * picturesPerSecond <= kOneThreadBusyShare;
}

int VideoTrackReader::steadyFrameThreads() const {
    // As many threads as the measured cost needs when each carries what one thread may, at least
    // two, at most one per core: FFmpeg's own count (one per core and one more) holds more pictures
    // in flight, which costs memory and delays the first picture after a change.
    const double cost = secondsPerPictureOnOneThread();
    if (cost <= 0)
        return 0;
    const double picturesPerSecond = m_playbackRate / m_nominalFrameDuration.seconds();
    const int needed = static_cast<int>(std::ceil(cost * picturesPerSecond / kOneThreadBusyShare));
    return std::clamp(needed, 2, std::max(2, av_cpu_count()));
}

double VideoTrackReader::secondsPerPictureOnOneThread() const {
    return m_costSamples >= kCostSamplesToJudge ? m_secondsPerPicture : 0.0;
}

bool VideoTrackReader::measuresDecodingCost() const {
    // Only steady decoding on the caller's thread: a seek's pictures are skipped or cut short.
    return m_adaptive && m_codecThreads == 1 && m_skipTargetTimestamp == AV_NOPTS_VALUE && !changingDecoder();
}

void VideoTrackReader::noteDecodingCost(double seconds) {
    if (seconds < 0)
        return;
    if (m_coldPictures > 0) {
        --m_coldPictures;
        return;
    }
    ++m_costSamples;
    const double weight = m_costSamples <= kCostSamplesToJudge ? 1.0 / m_costSamples : kCostWeight;
    m_secondsPerPicture += (seconds - m_secondsPerPicture) * weight;
}

void VideoTrackReader::chooseBurstDecoder(const AVPacket& firstPacket) {
    m_burstDecoderChosen = true;
    // The first packet after a seek is the key frame the decoding starts from; how far it lies
    // before the target is how much the seek decodes. (The index cannot tell: it may hold key frames
    // by their decoding time, which runs ahead of the picture's.)
    const std::int64_t landing = firstPacket.pts != AV_NOPTS_VALUE ? firstPacket.pts : firstPacket.dts;
    const bool shortBurst = landing != AV_NOPTS_VALUE &&
                            m_burstTarget - landing <= kOneThreadBurstFrames * nominalFrameTimestamps();
    const int threads = shortBurst && steadyDecodingFitsOneThread() ? 1 : 0;
    if (threads != m_codecThreads)
        changeDecoder(threads);
}

bool VideoTrackReader::changeDecoder(int threads) {
    if (m_idleCodec && m_idleThreads == threads) {
        std::swap(m_codec, m_idleCodec);
        std::swap(m_codecThreads, m_idleThreads);
    } else {
        MediaError error;
        CodecContextPtr replacement = openVideoDecoder(m_decoder, m_stream, threads, &error);
        if (!replacement) {
            Log::warning("[Zentu.Media]",
                         QStringLiteral("kept the decoder in use: %1").arg(error.description));
            return false;
        }
        m_idleCodec = std::move(m_codec);
        m_idleThreads = m_codecThreads;
        m_codec = std::move(replacement);
        m_codecThreads = threads;
        m_coldPictures = kColdDecoderPictures;
    }
    // The decoder put aside gives back its pictures but keeps its memory: on this kind of machine
    // filling fresh memory with pictures costs more than decoding them.
    avcodec_flush_buffers(m_idleCodec.get());
    m_framesSinceChange = 0;
    return true;
}

void VideoTrackReader::prepareDecoderChange() {
    if (changingDecoder())
        return;
    // Never inside a seek: the decoder was chosen for its burst.
    const bool wanted = m_adaptive && m_skipTargetTimestamp == AV_NOPTS_VALUE &&
                        steadyDecodingFitsOneThread() != (m_codecThreads == 1);
    if (!wanted)
        m_preparedThreads = kNothingPrepared; // the idle decoder goes its usual way
    if (!wanted || changePrepared())
        return;
    // Opened now, while the decoder in use still has time to spare, not at the refresh picture:
    // there every millisecond the change takes is a picture late.
    m_preparedThreads = m_codecThreads == 1 ? steadyFrameThreads() : 1;
    if (m_idleCodec && m_idleThreads == m_preparedThreads)
        return;
    MediaError error;
    if (CodecContextPtr prepared = openVideoDecoder(m_decoder, m_stream, m_preparedThreads, &error)) {
        m_idleCodec = std::move(prepared);
        m_idleThreads = m_preparedThreads;
    } else {
        Log::warning("[Zentu.Media]", QStringLiteral("kept the decoder in use: %1").arg(error.description));
    }
}

bool VideoTrackReader::shouldChangeDecoderAt(const AVPacket& packet) const {
    return changePrepared() && m_idleCodec && m_idleThreads == m_preparedThreads &&
           (packet.flags & AV_PKT_FLAG_KEY) && startsIndependentPictures(*m_stream->codecpar, packet);
}

void VideoTrackReader::beginDecoderChange() {
    // The decoder in use gives out the pictures before the refresh picture while the prepared one
    // starts on it, on threads of its own when it has them.
    av_packet_move_ref(m_changeOverPacket.get(), m_packet.get());
    m_idleCodec->skip_frame = AVDISCARD_DEFAULT;
    if (avcodec_send_packet(m_idleCodec.get(), m_changeOverPacket.get()) < 0)
        ++m_consecutiveErrors;
    avcodec_send_packet(m_codec.get(), nullptr);
}

void VideoTrackReader::finishDecoderChange() {
    const std::int64_t from = m_changeOverPacket->pts;
    std::swap(m_codec, m_idleCodec);
    std::swap(m_codecThreads, m_idleThreads);
    m_coldPictures = kColdDecoderPictures;
    // A change in steady playback follows the pace, which holds for a while: the decoder put aside
    // goes with its pictures' memory now rather than after ten seconds (a seek opens one again).
    m_idleCodec.reset();
    av_packet_unref(m_changeOverPacket.get());
    m_framesSinceChange = 0;
    m_preparedThreads = kNothingPrepared;
    const QString decoder = m_codecThreads == 1  ? QStringLiteral("one thread")
                            : m_codecThreads > 1 ? QStringLiteral("%1 frame threads").arg(m_codecThreads)
                                                 : QStringLiteral("frame threads");
    const QString at = from != AV_NOPTS_VALUE
                           ? QStringLiteral(" from %1 s").arg(toAssetTime(from).seconds(), 0, 'f', 2)
                           : QString();
    Log::info("[Zentu.Media]", QStringLiteral("video decoding on %1%2").arg(decoder, at));
}

} // namespace Platform::Media
