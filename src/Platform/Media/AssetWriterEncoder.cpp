#include "Platform/Media/AssetWriterEncoder.h"

#include "Platform/Log.h"
#include "Platform/Media/FragmentedMovieRewrite.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Platform::Media {
namespace {

// Lower than this the encoder's choice for pictures: an average bit rate the writer was not given.
constexpr const char* kEncoderConstantQuality = "20";

MediaError encoderError(const QString& text) {
    return makeMediaError(MediaErrorCode::EncodeFailed, text);
}

MediaError encoderWriteError(const QString& text) {
    return makeMediaError(MediaErrorCode::WriteFailed, text);
}

bool encoderFail(MediaError* error, MediaError value) {
    if (error)
        *error = std::move(value);
    return false;
}

AVRational encoderRational(MediaTime time) {
    return AVRational{static_cast<int>(time.value()), time.timeScale()};
}

bool encoderSupportsSampleFormat(const AVCodec* codec, AVSampleFormat format) {
    if (!codec->sample_fmts)
        return true;
    for (const AVSampleFormat* f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f) {
        if (*f == format)
            return true;
    }
    return false;
}

} // namespace

std::unique_ptr<AssetWriterEncoder> AssetWriterEncoder::open(const AssetWriter::Settings& settings,
                                                             MediaError* error) {
    routeFfmpegLogging();
    std::unique_ptr<AssetWriterEncoder> encoder(new AssetWriterEncoder());
    encoder->m_path = settings.path;
    encoder->m_packet = allocatePacket();
    encoder->m_fragmented = settings.movieFragmentIntervalSeconds > 0;
    encoder->m_rewritesWithIndexInFront = settings.finishesWithIndexInFront;
    encoder->m_fileType = settings.fileType;
    const bool quickTime = settings.fileType == AssetWriter::FileType::quickTimeMovie;
    if (avformat_alloc_output_context2(&encoder->m_format, nullptr, quickTime ? "mov" : "mp4", nullptr) < 0 ||
        !encoder->m_format) {
        encoderFail(error, encoderWriteError(QStringLiteral("The movie writer is not available.")));
        return nullptr;
    }
    encoder->m_segmentOutput = settings.segmentOutput;
    if (encoder->m_segmentOutput) {
        encoder->m_fragmented = true;
        encoder->m_fragmentSeconds = settings.segmentIntervalSeconds;
    }
    // Only the file protocol, also for the second pass that moves the index to the front.
    const QByteArray url = "file:" + QFile::encodeName(settings.path);
    if (!encoder->m_segmentOutput) {
        encoder->m_format->url = av_strdup(url.constData());
        encoder->m_format->protocol_whitelist = av_strdup("file");
    }
    if (settings.video && !encoder->openVideo(*settings.video, error))
        return nullptr;
    if (settings.audio && !encoder->openAudio(*settings.audio, error))
        return nullptr;

    if (encoder->m_segmentOutput) {
        if (!encoder->openSegmentOutput(error))
            return nullptr;
    } else {
        AVDictionary* ioOptions = nullptr;
        av_dict_set(&ioOptions, "protocol_whitelist", "file", 0);
        const int opened =
            avio_open2(&encoder->m_format->pb, url.constData(), AVIO_FLAG_WRITE, nullptr, &ioOptions);
        av_dict_free(&ioOptions);
        if (opened < 0) {
            encoderFail(
                error, ffmpegWriteError(opened, QStringLiteral("The movie file could not be created (%1).")));
            return nullptr;
        }
    }
    AVDictionary* muxerOptions = nullptr;
    if (encoder->m_segmentOutput) {
        // Fragments only where this writer cuts them (before each forced key frame); the header alone
        // is the initialization segment, and no index follows the last fragment.
        encoder->m_holdingFirstPackets = true;
        av_dict_set(&muxerOptions, "movflags", "+empty_moov+default_base_moof+frag_custom+skip_trailer", 0);
        encoder->m_format->flush_packets = 1;
    } else if (encoder->m_fragmented) {
        // An empty index first, then self-contained fragments; each fragment reaches the file as
        // soon as it is closed (the muxer keeps a fragment's samples in memory until then). With a
        // video track the writer closes them on the pictures' time (see closesFragmentAfter); the
        // muxer's own limit, twice as long, then only flushes the sound while pictures stall.
        const double interval = settings.movieFragmentIntervalSeconds;
        encoder->m_fragmentSeconds = interval;
        encoder->m_holdingFirstPackets = true;
        av_dict_set(&muxerOptions, "movflags", "+empty_moov+default_base_moof", 0);
        av_dict_set_int(&muxerOptions, "frag_duration",
                        static_cast<std::int64_t>((encoder->m_videoStream ? 2 : 1) * interval * 1'000'000),
                        0);
        encoder->m_format->flush_packets = 1;
    } else if (settings.optimizeForNetworkUse) {
        av_dict_set(&muxerOptions, "movflags", "+faststart", 0);
    }
    const int header = avformat_write_header(encoder->m_format, &muxerOptions);
    av_dict_free(&muxerOptions);
    if (header < 0) {
        encoder->abandon();
        encoderFail(error,
                    ffmpegWriteError(header, QStringLiteral("The movie file could not be started (%1).")));
        return nullptr;
    }
    encoder->m_headerWritten = true;
    if (encoder->m_fragmented && encoder->m_videoStream) // the muxer may have chosen another time base
        encoder->m_fragmentTicks =
            av_rescale_q(static_cast<std::int64_t>(encoder->m_fragmentSeconds * 1'000'000), AV_TIME_BASE_Q,
                         encoder->m_videoStream->time_base);
    avio_flush(encoder->m_format->pb);
    encoder->m_bytesOnDisk = avio_tell(encoder->m_format->pb);
    if (encoder->m_segmentOutput) {
        encoder->m_segmentTicks =
            av_rescale_q(static_cast<std::int64_t>(std::llround(encoder->m_fragmentSeconds * 1'000'000)),
                         AV_TIME_BASE_Q, encoder->m_videoCodec->time_base);
        encoder->m_initializationSegment = std::exchange(encoder->m_segmentBytes, QByteArray());
        if (encoder->m_format->pb->error < 0 || encoder->m_initializationSegment.isEmpty()) {
            encoder->abandon();
            encoderFail(error, encoderWriteError(QStringLiteral("The movie's header could not be made.")));
            return nullptr;
        }
    }
    return encoder;
}

AssetWriterEncoder::~AssetWriterEncoder() {
    closeFile();
    sws_freeContext(m_scaler);
    if (m_audioFifo)
        av_audio_fifo_free(m_audioFifo);
    if (m_format)
        avformat_free_context(m_format);
}

bool AssetWriterEncoder::openVideo(const AssetWriter::VideoSettings& video, MediaError* error) {
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        return encoderFail(error, encoderError(QStringLiteral("No H.264 encoder (libx264) is installed.")));
    m_videoCodec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = m_videoCodec.get();
    if (!context)
        return encoderFail(error, encoderError(QStringLiteral("The H.264 encoder could not be set up.")));
    context->width = video.size.width();
    context->height = video.size.height();
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->framerate = av_inv_q(encoderRational(video.frameDuration));
    context->time_base =
        video.timeScale > 0 ? AVRational{1, video.timeScale} : encoderRational(video.frameDuration);
    m_videoPacketDuration =
        std::max<std::int64_t>(1, av_rescale_q(1, encoderRational(video.frameDuration), context->time_base));
    if (!video.allowsFrameReordering)
        context->max_b_frames = 0;
    context->gop_size = video.maxKeyFrameInterval;
    context->keyint_min = std::min(video.maxKeyFrameInterval, 25);
    if (m_segmentOutput) {
        // Key frames only where a segment starts (forced there): none of the encoder's own choosing,
        // which would open a segment no one can cut at.
        context->gop_size = std::numeric_limits<int>::max() / 2;
        context->keyint_min = 1;
    }
    if (video.averageBitRate > 0)
        context->bit_rate = video.averageBitRate;
    m_highDefinition = video.size.height() >= 720;
    context->colorspace = m_highDefinition ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    context->color_primaries = m_highDefinition ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    context->color_trc = m_highDefinition ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    context->color_range = AVCOL_RANGE_MPEG;
    context->thread_count = std::max(0, video.maxEncoderThreads);
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", video.preset.toUtf8().constData(), 0);
    if (video.averageBitRate <= 0)
        av_dict_set(&options, "crf", kEncoderConstantQuality, 0);
    QByteArray x264Params;
    if (video.lowLatency) // no look-ahead: neither the rate control's nor the frame threads' own
        x264Params = "rc-lookahead=0:sync-lookahead=0";
    if (m_segmentOutput) // no key frame at a scene change either
        x264Params += QByteArray(x264Params.isEmpty() ? "" : ":") + "scenecut=0:keyint=infinite";
    if (!x264Params.isEmpty())
        av_dict_set(&options, "x264-params", x264Params.constData(), 0);
    const int result = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (result < 0)
        return encoderFail(
            error,
            encoderError(
                QStringLiteral("The H.264 encoder refused its settings (%1).").arg(ffmpegErrorText(result))));
    m_videoStream = avformat_new_stream(m_format, nullptr);
    if (!m_videoStream || avcodec_parameters_from_context(m_videoStream->codecpar, context) < 0)
        return encoderFail(error, encoderWriteError(QStringLiteral("The video track could not be added.")));
    m_videoStream->time_base = context->time_base;
    m_videoStream->avg_frame_rate = context->framerate;
    m_converted = allocateFrame();
    return true;
}

bool AssetWriterEncoder::openAudio(const AssetWriter::AudioSettings& audio, MediaError* error) {
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec || !encoderSupportsSampleFormat(codec, AV_SAMPLE_FMT_FLTP))
        return encoderFail(error, encoderError(QStringLiteral("No AAC encoder is installed.")));
    m_audioCodec.reset(avcodec_alloc_context3(codec));
    AVCodecContext* context = m_audioCodec.get();
    if (!context)
        return encoderFail(error, encoderError(QStringLiteral("The AAC encoder could not be set up.")));
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = audio.sampleRate;
    av_channel_layout_default(&context->ch_layout, audio.channels);
    context->bit_rate = audio.bitRate;
    context->time_base = AVRational{1, audio.sampleRate};
    if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int result = avcodec_open2(context, codec, nullptr); result < 0)
        return encoderFail(
            error,
            encoderError(
                QStringLiteral("The AAC encoder refused its settings (%1).").arg(ffmpegErrorText(result))));
    m_audioStream = avformat_new_stream(m_format, nullptr);
    if (!m_audioStream || avcodec_parameters_from_context(m_audioStream->codecpar, context) < 0)
        return encoderFail(error, encoderWriteError(QStringLiteral("The audio track could not be added.")));
    m_audioStream->time_base = context->time_base;
    m_audioFifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, audio.channels, context->frame_size * 4);
    m_audioFrame = allocateFrame();
    if (!m_audioFifo || !m_audioFrame)
        return encoderFail(error, encoderError(QStringLiteral("There is not enough memory for the sound.")));
    return true;
}

const AVFrame* AssetWriterEncoder::toEncoderFrame(const VideoSample& sample, MediaError* error) {
    AVCodecContext* codec = m_videoCodec.get();
    const bool isImage = !sample.image.isNull();
    if (!isImage && sample.frame && sample.frame->width == codec->width &&
        sample.frame->height == codec->height && sample.frame->format == AV_PIX_FMT_YUV420P &&
        sample.frame->color_range != AVCOL_RANGE_JPEG)
        return sample.frame.get();
    if (isImage && sample.image.cacheKey() == m_convertedImageKey)
        return m_converted.get(); // the same still again: converted once

    // The encoder may still hold the last converted picture: write into buffers of our own.
    AVFrame* converted = m_converted.get();
    if (!converted->data[0]) {
        converted->format = AV_PIX_FMT_YUV420P;
        converted->width = codec->width;
        converted->height = codec->height;
        if (av_frame_get_buffer(converted, 0) < 0) {
            encoderFail(error, encoderError(QStringLiteral("There is not enough memory for a picture.")));
            return nullptr;
        }
    } else if (av_frame_make_writable(converted) < 0) {
        encoderFail(error, encoderError(QStringLiteral("There is not enough memory for a picture.")));
        return nullptr;
    }
    const uint8_t* sourceData[4] = {};
    int sourceStride[4] = {};
    int sourceWidth = 0;
    int sourceHeight = 0;
    AVPixelFormat sourceFormat = AV_PIX_FMT_NONE;
    if (isImage) {
        sourceData[0] = sample.image.constBits();
        sourceStride[0] = static_cast<int>(sample.image.bytesPerLine());
        sourceWidth = sample.image.width();
        sourceHeight = sample.image.height();
        sourceFormat = AV_PIX_FMT_BGRA;
    } else if (sample.frame) {
        for (int plane = 0; plane < 4; ++plane) {
            sourceData[plane] = sample.frame->data[plane];
            sourceStride[plane] = sample.frame->linesize[plane];
        }
        sourceWidth = sample.frame->width;
        sourceHeight = sample.frame->height;
        sourceFormat = static_cast<AVPixelFormat>(sample.frame->format);
    }
    if (sourceFormat == AV_PIX_FMT_NONE || sourceWidth <= 0 || sourceHeight <= 0) {
        encoderFail(error, encoderError(QStringLiteral("A picture without pixels cannot be written.")));
        return nullptr;
    }
    m_scaler =
        sws_getCachedContext(m_scaler, sourceWidth, sourceHeight, sourceFormat, codec->width, codec->height,
                             AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m_scaler) {
        encoderFail(error, encoderError(QStringLiteral("The picture could not be converted.")));
        return nullptr;
    }
    const int* coefficients = sws_getCoefficients(m_highDefinition ? SWS_CS_ITU709 : SWS_CS_ITU601);
    const bool fullRange = isImage || sourceFormat == AV_PIX_FMT_YUVJ420P ||
                           sourceFormat == AV_PIX_FMT_YUVJ422P || sourceFormat == AV_PIX_FMT_YUVJ444P ||
                           (sample.frame && sample.frame->color_range == AVCOL_RANGE_JPEG);
    sws_setColorspaceDetails(m_scaler, coefficients, fullRange ? 1 : 0, coefficients, 0, 0, 1 << 16, 1 << 16);
    sws_scale(m_scaler, sourceData, sourceStride, 0, sourceHeight, converted->data, converted->linesize);
    m_convertedImageKey = isImage ? sample.image.cacheKey() : -1;
    return converted;
}

bool AssetWriterEncoder::writeVideo(const VideoSample& sample, MediaError* error) {
    if (!m_videoCodec)
        return encoderFail(error, encoderError(QStringLiteral("This movie has no video track.")));
    AVCodecContext* codec = m_videoCodec.get();
    if (!sample.time.isNumeric())
        return encoderFail(error,
                           encoderError(QStringLiteral("A picture without a time cannot be written.")));
    const std::int64_t pts =
        av_rescale_q_rnd(sample.time.value(), AVRational{1, sample.time.timeScale()}, codec->time_base,
                         static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    if (m_lastVideoPts != AV_NOPTS_VALUE && pts <= m_lastVideoPts)
        return encoderFail(error, encoderError(QStringLiteral("The pictures came out of order.")));
    const AVFrame* source = toEncoderFrame(sample, error);
    if (!source)
        return false;
    FramePtr frame(av_frame_clone(source));
    if (!frame)
        return encoderFail(error, encoderError(QStringLiteral("There is not enough memory for a picture.")));
    frame->pts = pts;
    frame->pict_type = forcesKeyFrameAt(pts) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame->color_range = AVCOL_RANGE_MPEG;
    m_lastVideoPts = pts;
    return sendFrame(codec, m_videoStream, frame.get(), error);
}

bool AssetWriterEncoder::writeAudio(const AudioSample& sample, MediaError* error) {
    if (!m_audioCodec)
        return encoderFail(error, encoderError(QStringLiteral("This movie has no audio track.")));
    AVCodecContext* codec = m_audioCodec.get();
    const int channels = codec->ch_layout.nb_channels;
    const int frames = sample.frameCount(channels);
    if (frames <= 0)
        return true;
    if (m_nextAudioPts == AV_NOPTS_VALUE) {
        m_nextAudioPts =
            sample.time.isNumeric()
                ? av_rescale_q(sample.time.value(), AVRational{1, sample.time.timeScale()}, codec->time_base)
                : 0;
    }
    // Interleaved to planar, straight into the FIFO's planes.
    std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels),
                                           std::vector<float>(static_cast<std::size_t>(frames)));
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c)
            planes[c][i] = sample.interleaved[static_cast<std::size_t>(i * channels + c)];
    }
    std::vector<void*> pointers;
    for (auto& plane : planes)
        pointers.push_back(plane.data());
    if (av_audio_fifo_write(m_audioFifo, pointers.data(), frames) < frames)
        return encoderFail(error, encoderError(QStringLiteral("There is not enough memory for the sound.")));
    return encodeAudioFrames(false, error);
}

bool AssetWriterEncoder::encodeAudioFrames(bool flushRemainder, MediaError* error) {
    AVCodecContext* codec = m_audioCodec.get();
    const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
    while (av_audio_fifo_size(m_audioFifo) >= frameSize ||
           (flushRemainder && av_audio_fifo_size(m_audioFifo) > 0)) {
        const int count = std::min(frameSize, av_audio_fifo_size(m_audioFifo));
        AVFrame* frame = m_audioFrame.get();
        av_frame_unref(frame);
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        // A short last frame is padded with silence unless the encoder takes short frames.
        const bool shortAllowed = codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
        frame->nb_samples = shortAllowed ? count : frameSize;
        if (av_frame_get_buffer(frame, 0) < 0)
            return encoderFail(error,
                               encoderError(QStringLiteral("There is not enough memory for the sound.")));
        if (frame->nb_samples > count)
            av_samples_set_silence(frame->extended_data, count, frame->nb_samples - count,
                                   codec->ch_layout.nb_channels, codec->sample_fmt);
        if (av_audio_fifo_read(m_audioFifo, reinterpret_cast<void**>(frame->extended_data), count) < count)
            return encoderFail(error, encoderError(QStringLiteral("The sound could not be read back.")));
        frame->pts = m_nextAudioPts;
        m_nextAudioPts += frame->nb_samples;
        if (!sendFrame(codec, m_audioStream, frame, error))
            return false;
    }
    return true;
}

bool AssetWriterEncoder::sendFrame(AVCodecContext* codec, AVStream* stream, const AVFrame* frame,
                                   MediaError* error) {
    int result = avcodec_send_frame(codec, frame);
    if (result < 0 && result != AVERROR_EOF)
        return encoderFail(
            error,
            encoderError(QStringLiteral("The encoder refused a frame (%1).").arg(ffmpegErrorText(result))));
    AVPacket* packet = m_packet.get();
    while (true) {
        result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return true;
        if (result < 0)
            return encoderFail(
                error, encoderError(QStringLiteral("The encoder failed (%1).").arg(ffmpegErrorText(result))));
        // Pictures last one frame each; so does the last one, which nothing follows.
        if (packet->duration <= 0 && stream == m_videoStream)
            packet->duration = m_videoPacketDuration;
        if (m_videoPacketSink && stream == m_videoStream) {
            m_videoPacketSink->push_back(PacketPtr(av_packet_clone(packet)));
            av_packet_unref(packet);
            if (!m_videoPacketSink->back())
                return encoderFail(error,
                                   encoderError(QStringLiteral("There is not enough memory for a picture.")));
            continue;
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const bool muxed = muxPacket(packet, error);
        av_packet_unref(packet);
        if (!muxed)
            return false;
    }
}

bool AssetWriterEncoder::muxPacket(AVPacket* packet, MediaError* error) {
    if (!m_fragmented) {
        const int result = av_interleaved_write_frame(m_format, packet);
        if (result < 0)
            return encoderFail(
                error, ffmpegWriteError(result, QStringLiteral("The movie file could not be written (%1).")));
        return true;
    }
    if (!m_holdingFirstPackets)
        return writeFragmentPacket(packet, error);
    PacketPtr held(av_packet_clone(packet));
    if (!held)
        return encoderFail(error, encoderError(QStringLiteral("There is not enough memory for a packet.")));
    m_heldPackets.push_back(std::move(held));
    // Released once every track has a packet here, or after a fragment's length without one (a
    // source that has not started yet must not keep the others from the file).
    auto hasPacketOf = [&](const AVStream* stream) {
        return !stream || std::any_of(m_heldPackets.begin(), m_heldPackets.end(), [&](const PacketPtr& held) {
            return held->stream_index == stream->index;
        });
    };
    const AVPacket& first = *m_heldPackets.front();
    const bool waitedLongEnough =
        packet->stream_index == first.stream_index &&
        av_compare_ts(packet->dts - first.dts, m_format->streams[packet->stream_index]->time_base,
                      static_cast<std::int64_t>(m_fragmentSeconds * 1'000'000), AV_TIME_BASE_Q) >= 0;
    if ((hasPacketOf(m_videoStream) && hasPacketOf(m_audioStream)) || waitedLongEnough)
        return releaseHeldPackets(error);
    return true;
}

bool AssetWriterEncoder::releaseHeldPackets(MediaError* error) {
    m_holdingFirstPackets = false;
    std::vector<PacketPtr> held = std::move(m_heldPackets);
    m_heldPackets.clear();
    // Earliest first; the packets of one track keep their order.
    std::stable_sort(held.begin(), held.end(), [&](const PacketPtr& a, const PacketPtr& b) {
        return av_compare_ts(a->dts, m_format->streams[a->stream_index]->time_base, b->dts,
                             m_format->streams[b->stream_index]->time_base) < 0;
    });
    for (const PacketPtr& packet : held) {
        if (!writeFragmentPacket(packet.get(), error))
            return false;
    }
    return true;
}

bool AssetWriterEncoder::writeFragmentPacket(AVPacket* packet, MediaError* error) {
    if (m_segmentOutput)
        return writeSegmentPacket(packet, error);
    // The muxer places the first sample of a track's next fragment where the last sample of this one
    // ends by its duration, not at its own time; a guessed duration (this writer's cut, or a track
    // that did not cause the muxer's own cut) would misplace it. Marked discontinuous, the next
    // fragment of each track starts at its first sample's own time. The mark reaches the tracks with
    // the next packet written and each track's first packet of a fragment uses it up: so it is set
    // after every cut, and before the last picture of this writer's cut unless that picture starts
    // its fragment itself.
    const bool video = m_videoStream && packet->stream_index == m_videoStream->index;
    const bool continuesFragment = video && m_fragmentFirstVideoDts != AV_NOPTS_VALUE;
    const bool closes = video && closesFragmentAfter(*packet);
    int result = closes && continuesFragment ? markNextFragmentDiscontinuous() : 0;
    if (result >= 0)
        result = av_write_frame(m_format, packet);
    if (result >= 0 && closes)
        result = av_write_frame(m_format, nullptr); // closes the fragment and flushes it to the file
    if (result >= 0 && m_format->pb->error < 0)
        result = m_format->pb->error; // a write the muxer did not report (a full disk)
    if (result >= 0 && noteFlushedBytes()) {
        m_fragmentFirstVideoDts = AV_NOPTS_VALUE;
        result = markNextFragmentDiscontinuous();
    }
    if (result < 0)
        return encoderFail(
            error, ffmpegWriteError(result, QStringLiteral("The movie file could not be written (%1).")));
    return true;
}

int AssetWriterEncoder::markNextFragmentDiscontinuous() {
    return av_opt_set(m_format->priv_data, "movflags", "+frag_discont", 0);
}

bool AssetWriterEncoder::closesFragmentAfter(AVPacket& videoPacket) {
    // The fragment ends with the picture after which the next one, expected a frame later (or as far
    // as the last spacing, when pictures come clearly slower than expected), would start at or past
    // the fragment's length; within half a frame counts, so clock jitter does not add a picture.
    const std::int64_t dts = videoPacket.dts;
    if (m_fragmentFirstVideoDts == AV_NOPTS_VALUE)
        m_fragmentFirstVideoDts = dts;
    const std::int64_t nominal = std::max<std::int64_t>(
        1, av_rescale_q(m_videoPacketDuration, m_videoCodec->time_base, m_videoStream->time_base));
    const std::int64_t spacing = m_previousVideoDts == AV_NOPTS_VALUE ? nominal : dts - m_previousVideoDts;
    const std::int64_t step = 2 * spacing > 3 * nominal ? spacing : nominal;
    m_previousVideoDts = dts;
    if (dts + step + step / 2 < m_fragmentFirstVideoDts + m_fragmentTicks)
        return false;
    // Its duration is a guess, kept no longer than the next picture is likely to come.
    videoPacket.duration = std::max<std::int64_t>(1, std::min(nominal, spacing));
    return true;
}

bool AssetWriterEncoder::noteFlushedBytes() {
    // A fragmented muxer writes to the file only when it closes a fragment (and packets are flushed
    // at once), so growth of the file is a fragment on disk.
    if (!m_fragmented || !m_format || !m_format->pb)
        return false;
    const std::int64_t position = avio_tell(m_format->pb);
    if (position <= m_bytesOnDisk)
        return false;
    m_bytesOnDisk = position;
    ++m_flushedFragments;
    return true;
}

void AssetWriterEncoder::collectVideoPackets(std::vector<PacketPtr>* sink) {
    m_videoPacketSink = sink;
}

bool AssetWriterEncoder::flushVideo(MediaError* error) {
    return !m_videoCodec || sendFrame(m_videoCodec.get(), m_videoStream, nullptr, error);
}

bool AssetWriterEncoder::writeVideoPacket(const AVPacket* packet, std::int64_t offset, MediaError* error) {
    PacketPtr copy(av_packet_clone(packet));
    if (!copy)
        return encoderFail(error, encoderError(QStringLiteral("There is not enough memory for a picture.")));
    if (copy->pts != AV_NOPTS_VALUE)
        copy->pts += offset;
    if (copy->dts != AV_NOPTS_VALUE)
        copy->dts += offset;
    av_packet_rescale_ts(copy.get(), m_videoCodec->time_base, m_videoStream->time_base);
    copy->stream_index = m_videoStream->index;
    return muxPacket(copy.get(), error);
}

bool AssetWriterEncoder::finish(MediaError* error) {
    if (m_audioCodec) {
        if (!encodeAudioFrames(true, error) || !sendFrame(m_audioCodec.get(), m_audioStream, nullptr, error))
            return false;
    }
    if (m_videoCodec && !sendFrame(m_videoCodec.get(), m_videoStream, nullptr, error))
        return false;
    if (m_holdingFirstPackets && !releaseHeldPackets(error))
        return false;
    if (m_segmentOutput) {
        if (!cutSegment(m_segmentVideoEndDts, error))
            return false;
        av_write_trailer(m_format); // nothing is left to write: the last fragment has gone
        m_headerWritten = false;
        m_segmentBytes.clear();
        closeFile();
        return true;
    }
    if (const int result = av_write_trailer(m_format); result < 0)
        return encoderFail(
            error, ffmpegWriteError(result, QStringLiteral("The movie file could not be completed (%1).")));
    m_headerWritten = false;
    if (const int result = avio_closep(&m_format->pb); result < 0)
        return encoderFail(
            error, ffmpegWriteError(result, QStringLiteral("The movie file could not be closed (%1).")));
    if (m_fragmented && m_rewritesWithIndexInFront) {
        // Should the rewrite fail (a full disk), the fragmented movie is complete and stays as it is.
        MediaError rewriteError;
        if (!rewriteFragmentedMovie(m_path, m_fileType, &rewriteError))
            Log::warning(QStringLiteral("[Zentu.Media]"),
                         QStringLiteral("the movie stays fragmented: %1").arg(rewriteError.description));
    }
    return true;
}

void AssetWriterEncoder::closeFile() {
    if (!m_format || !m_format->pb)
        return;
    if (m_segmentOutput) {
        av_freep(&m_format->pb->buffer);
        avio_context_free(&m_format->pb);
        return;
    }
    avio_closep(&m_format->pb);
}

void AssetWriterEncoder::abandon(bool removeFile) {
    closeFile();
    if (m_segmentOutput)
        return; // no file: segments handed on stay with their receiver
    if (removeFile) {
        QFile::remove(m_path);
    } else if (m_fragmented && m_bytesOnDisk > 0 && QFileInfo(m_path).size() > m_bytesOnDisk) {
        // A fragment cut off by a failed write (a full disk) goes; the complete ones before it stay.
        QFile::resize(m_path, m_bytesOnDisk);
    }
}

bool AssetWriterEncoder::openSegmentOutput(MediaError* error) {
    constexpr int kBufferSize = 64 * 1024;
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferSize));
    AVIOContext* io =
        buffer ? avio_alloc_context(buffer, kBufferSize, 1, this, nullptr, &collectSegmentBytes, nullptr)
               : nullptr;
    if (!io) {
        av_free(buffer);
        return encoderFail(error, encoderError(QStringLiteral("There is not enough memory for the movie.")));
    }
    m_format->pb = io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return true;
}

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int AssetWriterEncoder::collectSegmentBytes(void* opaque, const uint8_t* data, int size) {
#else
int AssetWriterEncoder::collectSegmentBytes(void* opaque, uint8_t* data, int size) {
#endif
    auto* encoder = static_cast<AssetWriterEncoder*>(opaque);
    encoder->m_segmentBytes.append(reinterpret_cast<const char*>(data), size);
    return size;
}

void AssetWriterEncoder::deliverInitializationSegment() {
    if (!m_segmentOutput || m_initializationSegment.isEmpty())
        return;
    m_segmentOutput(AssetWriter::SegmentType::initialization, std::exchange(m_initializationSegment, {}), 0);
}

bool AssetWriterEncoder::forcesKeyFrameAt(std::int64_t pts) {
    if (!m_segmentOutput || m_segmentTicks <= 0)
        return false;
    // Segments start on the multiples of the interval from time zero; a picture within half a frame
    // before a boundary counts as on it, so clock jitter does not push the cut a frame later.
    const std::int64_t halfFrame = m_videoPacketDuration / 2;
    if (m_nextKeyFramePts != AV_NOPTS_VALUE && pts + halfFrame < m_nextKeyFramePts)
        return false;
    const std::int64_t from = std::max<std::int64_t>(0, pts + halfFrame);
    m_nextKeyFramePts = (from / m_segmentTicks + 1) * m_segmentTicks;
    return true;
}

bool AssetWriterEncoder::writeSegmentPacket(AVPacket* packet, MediaError* error) {
    const bool video = packet->stream_index == m_videoStream->index;
    if (video && (packet->flags & AV_PKT_FLAG_KEY) && m_segmentFirstVideoDts != AV_NOPTS_VALUE &&
        !cutSegment(packet->dts, error))
        return false;
    if (video) {
        if (m_segmentFirstVideoDts == AV_NOPTS_VALUE)
            m_segmentFirstVideoDts = packet->dts;
        m_segmentVideoEndDts = packet->dts + std::max<std::int64_t>(0, packet->duration);
    }
    int result = av_write_frame(m_format, packet);
    if (result >= 0 && m_format->pb->error < 0)
        result = m_format->pb->error;
    if (result < 0)
        return encoderFail(error,
                           ffmpegWriteError(result, QStringLiteral("The movie could not be written (%1).")));
    return true;
}

bool AssetWriterEncoder::cutSegment(std::int64_t videoEndDts, MediaError* error) {
    int result = av_write_frame(m_format, nullptr); // closes the fragment; flushed at once
    if (result >= 0) {
        avio_flush(m_format->pb);
        if (m_format->pb->error < 0)
            result = m_format->pb->error;
    }
    if (result < 0)
        return encoderFail(error,
                           ffmpegWriteError(result, QStringLiteral("The movie could not be written (%1).")));
    double seconds = 0;
    if (m_segmentFirstVideoDts != AV_NOPTS_VALUE && videoEndDts != AV_NOPTS_VALUE)
        seconds =
            static_cast<double>(videoEndDts - m_segmentFirstVideoDts) * av_q2d(m_videoStream->time_base);
    m_segmentFirstVideoDts = AV_NOPTS_VALUE;
    m_segmentVideoEndDts = AV_NOPTS_VALUE;
    if (m_segmentBytes.isEmpty())
        return true;
    ++m_flushedFragments;
    // Each track's next fragment starts at its first sample's own time, not where the guessed length
    // of this one's last sample ends.
    if (const int marked = markNextFragmentDiscontinuous(); marked < 0)
        return encoderFail(error,
                           ffmpegWriteError(marked, QStringLiteral("The movie could not be written (%1).")));
    m_segmentOutput(AssetWriter::SegmentType::media, std::exchange(m_segmentBytes, {}), seconds);
    return true;
}

} // namespace Platform::Media
