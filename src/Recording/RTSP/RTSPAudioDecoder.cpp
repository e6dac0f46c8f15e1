/*
 * Decodes the audio track of an RTSP stream into timed 16-bit stereo buffers. make() settles the
 * payload kind, rate and channels, and handle() then takes each RTP packet, maps its timestamp to
 * host time and splits the payload. G.711 samples go straight to emitSamples(), while AAC units
 * pass through decodeUnit() first. An AAC unit that yields no samples goes to handleEmptyDecode(),
 * which may replace the codec that later units use.
 */
#include "Recording/RTSP/RTSPAudioDecoder.h"

#include "Platform/Log.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace {

const QString kAudioLogPrefix = QStringLiteral("[Zentu.RTSP]");
constexpr std::int32_t kNanosecondScale = 1000000000;

std::int16_t sampleAsInt16(const AVFrame& frame, int channel, int index) {
    const int channels = frame.ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int plane = planar ? channel : 0;
    // Planar frames hold one plane per channel, interleaved ones a single plane. Example: sample
    // 10 of channel 1 in stereo is at index 10 of plane 1, or at index 21 of plane 0.
    const int at = planar ? index : index * channels + channel;
    auto fromFloat = [](double value) {
        // Decoded floats can exceed ±1.0, and without the clamp the result would not fit 16 bits.
        return static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0, 1.0) * 32767.0));
    };
    // Asking for the packed equivalent lets one case serve both the planar and the interleaved
    // variant of a sample type.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_FLT:
        return fromFloat(reinterpret_cast<const float*>(frame.extended_data[plane])[at]);
    case AV_SAMPLE_FMT_DBL:
        return fromFloat(reinterpret_cast<const double*>(frame.extended_data[plane])[at]);
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const std::int16_t*>(frame.extended_data[plane])[at];
    case AV_SAMPLE_FMT_S32:
        // Keeps the upper 16 of 32 bits.
        return static_cast<std::int16_t>(
            reinterpret_cast<const std::int32_t*>(frame.extended_data[plane])[at] >> 16);
    default:
        return 0;
    }
}

} // namespace

std::unique_ptr<RTSPAudioDecoder> RTSPAudioDecoder::make(const SDPDescription::MediaTrack& track) {
    if (!track.hasUsableClockRate())
        return nullptr;
    std::unique_ptr<RTSPAudioDecoder> decoder(new RTSPAudioDecoder());
    const QString name = track.encodingName;
    if (name == "PCMU" || name == "PCMA") {
        decoder->m_payload = PayloadKind::g711;
        decoder->m_isALaw = name == "PCMA";
        // G.711 carries no configuration to read these from, so they are fixed here.
        decoder->m_sourceSampleRate = 8000;
        decoder->m_sourceChannels = 1;
    } else if (name == "MP4A-LATM" || name == "MPEG4-GENERIC") {
        const bool isLATM = name == "MP4A-LATM";
        decoder->m_payload = isLATM ? PayloadKind::latm : PayloadKind::mpeg4Generic;
        // The fallback serves both a missing parameter and one that is not a number.
        auto integer = [&](const char* key, int fallback) {
            bool ok = false;
            const int value = track.formatParameters.value(key).toInt(&ok);
            return ok ? value : fallback;
        };
        // The defaults 13 and 3 make 16-bit AU headers, as in the AAC-hbr mode of RFC 3640.
        decoder->m_sizeLength = integer("sizelength", 13);
        decoder->m_indexLength = integer("indexlength", 3);
        const QString hex = track.formatParameters.value("config");
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        // fromHex() skips characters that are not hex digits instead of failing, so the sizes are
        // compared: "11zz" decodes to 1 byte, and 2 is not 4. An empty value passes this test but
        // is refused by audioSpecificConfig().
        const bool isHex = hex.size() % 2 == 0 && bytes.size() * 2 == hex.size();
        const auto config = isHex && track.formatParameters.contains("config")
                                ? RTPAudioPayload::audioSpecificConfig(bytes, isLATM)
                                : std::nullopt;
        if (!config) {
            Platform::Log::warning(kAudioLogPrefix, QStringLiteral("audio: unusable AAC config"));
            return nullptr;
        }
        decoder->m_config = config->bytes;
        decoder->m_sourceSampleRate = config->sampleRate;
        decoder->m_sourceChannels = std::max(config->channels, 1);
        decoder->m_framesPerPacket = config->framesPerPacket;
    } else {
        return nullptr;
    }
    decoder->m_track = track;
    decoder->timeline = SenderTimeline(static_cast<std::int32_t>(track.clockRate), 30.0);
    // Two channels whatever the source has, because emitSamples() writes stereo. The rate is the
    // source's own.
    decoder->m_outputFormat = Platform::Media::AudioStreamDescription::int16(decoder->m_sourceSampleRate, 2);
    // Must come after the configuration, rate and channels are stored, since setUpCodec() reads
    // all three.
    if (decoder->m_payload != PayloadKind::g711 && !decoder->setUpCodec())
        return nullptr;
    Platform::Log::info(kAudioLogPrefix, QStringLiteral("audio: %1 %2Hz %3ch → 48k-domain stereo LPCM")
                                             .arg(name)
                                             .arg(static_cast<long long>(decoder->m_sourceSampleRate))
                                             .arg(decoder->m_sourceChannels));
    return decoder;
}

RTSPAudioDecoder::~RTSPAudioDecoder() = default;

// Serves both the first opening and the rebuild in handleEmptyDecode(). m_codec is assigned only
// after a successful open, so a failed rebuild leaves it null and decodeUnit() then returns at
// once.
bool RTSPAudioDecoder::setUpCodec() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    Platform::Media::CodecContextPtr context(codec ? avcodec_alloc_context3(codec) : nullptr);
    if (!context) {
        Platform::Log::warning(kAudioLogPrefix, QStringLiteral("audio: could not create an AAC converter"));
        return false;
    }
    // libavcodec needs zeroed padding behind extradata and frees the block with the context, so it
    // is allocated with av_mallocz().
    context->extradata = static_cast<std::uint8_t*>(
        av_mallocz(static_cast<std::size_t>(m_config.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (context->extradata) {
        memcpy(context->extradata, m_config.constData(), static_cast<std::size_t>(m_config.size()));
        context->extradata_size = static_cast<int>(m_config.size());
    }
    context->sample_rate = static_cast<int>(m_sourceSampleRate);
    av_channel_layout_default(&context->ch_layout, m_sourceChannels);
    if (avcodec_open2(context.get(), codec, nullptr) < 0) {
        Platform::Log::warning(kAudioLogPrefix, QStringLiteral("audio: could not create an AAC converter"));
        return false;
    }
    m_codec = std::move(context);
    return true;
}

double RTSPAudioDecoder::continuedUnitTime(double packetTime, std::optional<double>& next,
                                           double frameDuration) {
    double at = packetTime;
    if (next) {
        const double d = packetTime - *next;
        if (d > -0.1 && d < 0.1)
            at = *next + std::min(std::max(d, 0.0), 0.0001);
    }
    next = at + frameDuration;
    return at;
}

void RTSPAudioDecoder::handle(const RTPPacket& packet) {
    const Platform::MediaTime hostNow = Platform::Media::HostClock::now();
    const Platform::MediaTime mapped = timeline.time(packet.timestamp, hostNow);
    // The alignment shift is added before any unit is timed, so both payload kinds carry it.
    double packetTime = mapped.seconds() + alignmentOffset.seconds();
    if (m_payload == PayloadKind::g711) {
        const std::vector<std::int16_t> samples = RTPAudioPayload::decodeG711(packet.payload, m_isALaw);
        // G.711 packets are timed one by one and do not use m_nextFrameTime.
        emitSamples(samples.data(), static_cast<int>(samples.size()), packetTime);
        return;
    }
    const QList<QByteArray> units =
        m_payload == PayloadKind::latm
            ? RTPAudioPayload::latmAccessUnits(packet.payload)
            : RTPAudioPayload::mpeg4GenericAccessUnits(packet.payload, m_sizeLength, m_indexLength);
    // For 1024 frames at 48000 Hz this is about 21.3 ms.
    const double frameDuration = m_framesPerPacket / m_sourceSampleRate;
    for (const QByteArray& unit : units) {
        const double at = continuedUnitTime(packetTime, m_nextFrameTime, frameDuration);
        decodeUnit(unit, at);
        // One timestamp covers the whole packet, so each further unit is placed one frame duration
        // later.
        packetTime += frameDuration;
    }
}

void RTSPAudioDecoder::decodeUnit(const QByteArray& unit, double at) {
    // An empty unit must not be sent, because libavcodec reads a packet without data as the end of
    // the stream.
    if (!m_codec || unit.isEmpty())
        return;
    Platform::Media::PacketPtr packet = Platform::Media::allocatePacket();
    if (!packet || av_new_packet(packet.get(), static_cast<int>(unit.size())) < 0)
        return;
    memcpy(packet->data, unit.constData(), static_cast<std::size_t>(unit.size()));
    int status = avcodec_send_packet(m_codec.get(), packet.get());
    int frames = 0;
    std::vector<std::int16_t> pcm;
    Platform::Media::FramePtr frame = Platform::Media::allocateFrame();
    // A failed send skips the loop, so its status reaches handleEmptyDecode() unchanged.
    while (status >= 0 && frame) {
        const int received = avcodec_receive_frame(m_codec.get(), frame.get());
        if (received < 0) {
            // Needing more input and end of stream are ordinary ends of the loop; any other code
            // replaces the status.
            if (received != AVERROR(EAGAIN) && received != AVERROR_EOF)
                status = received;
            break;
        }
        const int channels = frame->ch_layout.nb_channels;
        // Interleaves by the configured channel count, because emitSamples() divides by it. If the
        // frame has fewer channels the rest is silence, and surplus ones are dropped.
        for (int i = 0; i < frame->nb_samples; ++i)
            for (int c = 0; c < m_sourceChannels; ++c)
                pcm.push_back(c < channels ? sampleAsInt16(*frame, c, i) : 0);
        frames += frame->nb_samples;
        // Releases the sample data so that the same AVFrame can take the next result.
        av_frame_unref(frame.get());
    }
    // Samples received before an error still go out, and any output ends the run of empty decodes.
    if (frames > 0) {
        m_consecutiveEmptyDecodes = 0;
        m_decodedFrameCount += frames;
        emitSamples(pcm.data(), static_cast<int>(pcm.size()), at);
        return;
    }
    handleEmptyDecode(status);
}

// A single empty decode is tolerated; the second in a row closes the codec and opens a new one.
// m_emptyDecodeCount covers the decoder's whole life, whereas m_consecutiveEmptyDecodes starts
// again after output or a rebuild.
void RTSPAudioDecoder::handleEmptyDecode(int status) {
    ++m_emptyDecodeCount;
    ++m_consecutiveEmptyDecodes;
    const QString statusText =
        status < 0 ? Platform::Media::ffmpegErrorText(status) : QStringLiteral("no error");
    // Real errors are logged once per decoder; an empty result without an error does not use up
    // that message.
    if (status < 0 && !m_loggedDecodeFailure) {
        m_loggedDecodeFailure = true;
        Platform::Log::warning(kAudioLogPrefix, "audio decode failure (" + statusText +
                                                    ") — recording continues without sound");
    }
    if (m_consecutiveEmptyDecodes == 2) {
        Platform::Log::warning(kAudioLogPrefix, QStringLiteral("audio: converter produced nothing %1 packets "
                                                               "running (%2) — rebuilding it")
                                                    .arg(m_consecutiveEmptyDecodes)
                                                    .arg(statusText));
        m_codec.reset();
        ++m_converterRebuilds;
        if (!setUpCodec())
            Platform::Log::warning(kAudioLogPrefix,
                                   QStringLiteral("audio: the converter could not be rebuilt — "
                                                  "the rest of this recording is silent"));
        // Gives the new codec two packets of its own before it is replaced in turn.
        m_consecutiveEmptyDecodes = 0;
    } else if (m_emptyDecodeCount == 1) {
        Platform::Log::info(kAudioLogPrefix,
                            "audio: a packet decoded to no frames (" + statusText + ") — watching");
    }
}

void RTSPAudioDecoder::emitSamples(const std::int16_t* samples, int sampleCount, double at) {
    const int channels = std::max(m_sourceChannels, 1);
    // Refuses input without one complete frame and times that are NaN or infinite, which cannot
    // become a MediaTime.
    if (sampleCount <= 0 || sampleCount < channels || !std::isfinite(at))
        return;
    const Platform::MediaTime time = Platform::MediaTime::fromSeconds(at, kNanosecondScale);
    if (alignmentHighWater) {
        // While the mark is set, a buffer that starts at or before it is dropped whole, not
        // trimmed. The first later one removes the mark, so the buffers after it are not compared.
        if (time <= *alignmentHighWater) {
            ++m_droppedToAlignment;
            return;
        }
        alignmentHighWater.reset();
    }
    lastEmittedTime = time;
    // Integer division leaves out an incomplete last frame: 5 samples in 2 channels make 2 frames.
    const int frames = sampleCount / channels;
    std::vector<std::int16_t> stereo(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const std::int16_t left = samples[i * channels];
        stereo[2 * i] = left;
        // Mono is copied to both sides; of more than two channels only the first two are kept.
        stereo[2 * i + 1] = channels >= 2 ? samples[i * channels + 1] : left;
    }
    const Platform::Media::SampleBuffer buffer = Platform::Media::SampleBuffer::audio(
        m_outputFormat,
        Platform::Media::AudioBlock::copyOf(stereo.data(), stereo.size() * sizeof(std::int16_t)), frames,
        time);
    // Counts buffers that were built, even with no onSampleBuffer installed.
    ++m_decodedBufferCount;
    if (onSampleBuffer)
        onSampleBuffer(buffer);
}

QString RTSPAudioDecoder::decodeSummary() const {
    return QStringLiteral("audio decoded frames=%1 (%2s) emptyPackets=%3 converterRebuilds=%4 ")
               .arg(m_decodedFrameCount)
               .arg(QString::asprintf("%.1f", m_decodedFrameCount / std::max(m_sourceSampleRate, 1.0)))
               .arg(m_emptyDecodeCount)
               .arg(m_converterRebuilds) +
           QString::asprintf("alignment=%+.0fms droppedToAlignment=%d", alignmentOffset.seconds() * 1000,
                             m_droppedToAlignment);
}
