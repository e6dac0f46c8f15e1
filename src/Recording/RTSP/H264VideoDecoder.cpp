/*
 * Each access unit passes through decode(), which opens a decoder when the parameter sets differ
 * from the open session's, rewrites the unit as Annex B, sends it as one packet and then drains
 * the finished pictures to onFrame. m_context and m_sessionFormat are set and cleared together, so
 * the stored format describes the open decoder. Errors from sending, from receiving and from
 * damaged pictures all end in countFailure().
 */
#include "Recording/RTSP/H264VideoDecoder.h"

#include "Platform/Log.h"

namespace {

const QString kDecoderLogPrefix = QStringLiteral("[Zentu.RTSP]");

QByteArray withStartCode(const QByteArray& nal) {
    // The explicit length 4 is needed: the literal begins with a zero byte, so a constructor that
    // looks for the terminator would see an empty string.
    return QByteArray("\x00\x00\x00\x01", 4) + nal;
}

} // namespace

H264VideoDecoder::~H264VideoDecoder() {
    stop();
}

QByteArray H264VideoDecoder::annexB(const QByteArray& lengthPrefixed) {
    QByteArray out;
    // A start code is as long as the length field it replaces, so the output ends up exactly as
    // large as the input.
    out.reserve(lengthPrefixed.size());
    qsizetype at = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(lengthPrefixed.constData());
    while (at < lengthPrefixed.size()) {
        if (lengthPrefixed.size() - at < 4)
            return {};
        const std::uint32_t length = (std::uint32_t(bytes[at]) << 24) | (std::uint32_t(bytes[at + 1]) << 16) |
                                     (std::uint32_t(bytes[at + 2]) << 8) | std::uint32_t(bytes[at + 3]);
        at += 4;
        // The remaining size is compared rather than a sum, so a huge length cannot overflow.
        // Example: 00 00 00 02 65 88 gives length 2 with 2 bytes left and becomes 00 00 00 01 65
        // 88. One bad length discards the whole unit, including the NAL units already converted.
        if (length > static_cast<std::uint64_t>(lengthPrefixed.size() - at))
            return {};
        out += withStartCode(lengthPrefixed.mid(at, length));
        at += length;
    }
    return out;
}

bool H264VideoDecoder::openFor(const H264FormatDescription& format) {
    // The old session is closed before the check for a failed format, so a refused format leaves
    // no decoder behind that was set up for other parameter sets.
    m_context.reset();
    m_sessionFormat.reset();
    if (m_failedFormat && *m_failedFormat == format)
        return false;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    Platform::Media::CodecContextPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
    // This stays the reported error when there is no context, because avcodec_open2() is not
    // reached then.
    int status = AVERROR_DECODER_NOT_FOUND;
    if (context) {
        // The parameter sets in Annex B form as extradata; in-band ones replace them later.
        const QByteArray extra = withStartCode(format.sps) + withStartCode(format.pps);
        // libavcodec frees extradata along with the context, so it must come from its own
        // allocator. It may also read past the end of the data, hence the zeroed padding, which
        // extradata_size leaves out.
        context->extradata = static_cast<std::uint8_t*>(
            av_mallocz(static_cast<std::size_t>(extra.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
        if (context->extradata) {
            memcpy(context->extradata, extra.constData(), static_cast<std::size_t>(extra.size()));
            context->extradata_size = static_cast<int>(extra.size());
        }
        // Slice threads only: frame threads would hold pictures back by a frame per thread.
        context->thread_count = 2;
        context->thread_type = FF_THREAD_SLICE;
        context->flags |= AV_CODEC_FLAG_LOW_DELAY;
        // RTP video time runs at 90 kHz: 3000 ticks are 1/30 s.
        context->pkt_timebase = AVRational{1, 90000};
        status = avcodec_open2(context.get(), codec, nullptr);
    }
    if (!context || status < 0) {
        // Only the latest failure is remembered; a successful open clears it.
        m_failedFormat = format;
        Platform::Log::warning(kDecoderLogPrefix, "could not open the H.264 decoder (" +
                                                      Platform::Media::ffmpegErrorText(status) + ")");
        return false;
    }
    m_context = std::move(context);
    m_sessionFormat = format;
    m_failedFormat.reset();
    Platform::Log::info(kDecoderLogPrefix,
                        QStringLiteral("decoder ready for %1x%2").arg(format.width).arg(format.height));
    return true;
}

bool H264VideoDecoder::decode(const H264Depacketizer::AccessUnit& unit) {
    if (!m_context || !m_sessionFormat || !(*m_sessionFormat == unit.formatDescription)) {
        if (!openFor(unit.formatDescription))
            return false;
    }
    const QByteArray data = annexB(unit.data);
    // Malformed units arrive here as an empty array. They must not go further, since libavcodec
    // takes a packet without data as the end of the stream.
    if (data.isEmpty())
        return false;
    Platform::Media::PacketPtr packet = Platform::Media::allocatePacket();
    if (!packet || av_new_packet(packet.get(), static_cast<int>(data.size())) < 0)
        return false;
    memcpy(packet->data, data.constData(), static_cast<std::size_t>(data.size()));
    // The RTP timestamp travels through the decoder as pts, and receiveFrames() reads it back from
    // the picture.
    packet->pts = unit.rtpTimestamp;
    packet->dts = AV_NOPTS_VALUE;
    if (unit.isKeyframe)
        packet->flags |= AV_PKT_FLAG_KEY;
    const int status = avcodec_send_packet(m_context.get(), packet.get());
    if (status < 0 && status != AVERROR(EAGAIN)) {
        countFailure(status);
        return false;
    }
    receiveFrames();
    return true;
}

void H264VideoDecoder::receiveFrames() {
    // One packet may yield no picture, one or several, so the loop runs until the decoder asks for
    // more input, ends or fails.
    while (true) {
        Platform::Media::FramePtr frame = Platform::Media::allocateFrame();
        if (!frame)
            return;
        const int status = avcodec_receive_frame(m_context.get(), frame.get());
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return;
        if (status < 0) {
            countFailure(status);
            return;
        }
        // A damaged picture is counted and skipped, but the loop goes on, as intact ones may
        // follow it.
        if (frame->decode_error_flags || frame->width <= 0 || frame->height <= 0) {
            countFailure(AVERROR_INVALIDDATA);
            continue;
        }
        const std::int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        // Only the low 32 bits are kept, the width of an RTP timestamp: 0x100000005 becomes 5.
        const auto rtpTimestamp = static_cast<std::uint32_t>(static_cast<std::uint64_t>(pts) & 0xffffffffu);
        ++m_decodedFrameCount;
        if (onFrame)
            onFrame(Platform::Media::adoptFrame(frame.release()), rtpTimestamp);
    }
}

// m_loggedFailure is not reset by a new format or by stop(), so one object logs at most one decode
// failure while the counter keeps rising.
void H264VideoDecoder::countFailure(int status) {
    ++m_decodeFailureCount;
    if (m_loggedFailure)
        return;
    m_loggedFailure = true;
    Platform::Log::warning(kDecoderLogPrefix, "decode failure (" + Platform::Media::ffmpegErrorText(status) +
                                                  ") — further failures counted silently");
}

// m_failedFormat survives, so a format that could not be opened is still refused after stop().
void H264VideoDecoder::stop() {
    onFrame = nullptr;
    m_context.reset();
    m_sessionFormat.reset();
}
