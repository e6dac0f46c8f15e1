/*
 * Decodes one audio stream into a queue of interleaved float samples, m_pending, and read() takes
 * whole frames off its front. open() picks the stream and prepares its decoder, seek() moves the
 * input and clears what earlier decoding left behind, and decodeMore() then fetches, converts and
 * queues until there is something to hand out. The exact start after a seek is settled when the
 * first decoded frame builds the resampler, by dropping samples or putting silence in front.
 * m_inputDrained says that the input gives no more packets, m_finished that decoding has ended
 * until the next seek.
 */
#include "Platform/Media/AudioTrackReader.h"

#include "Platform/Log.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace Platform::Media {

std::unique_ptr<AudioTrackReader> AudioTrackReader::open(const MediaLocation& location, int trackId,
                                                         MediaTime origin, int sampleRate, int channels,
                                                         MediaError* error) {
    // A null `error` is allowed: the details are then dropped and the null reader alone tells of
    // the failure.
    auto fail = [&](MediaErrorCode code, const QString& text) -> std::unique_ptr<AudioTrackReader> {
        if (error)
            *error = makeMediaError(code, text);
        return nullptr;
    };
    // The constructor is private, so std::make_unique could not reach it.
    std::unique_ptr<AudioTrackReader> reader(new AudioTrackReader());
    reader->m_input = MediaInput::open(location, std::chrono::milliseconds(8000), error);
    if (!reader->m_input)
        return nullptr;
    AVFormatContext* context = reader->m_input->context();
    // A negative trackId takes the first audio stream; any other must be the index of an audio
    // stream. With streams video, audio, audio, -1 picks 1, 2 picks 2, and 0 picks none and fails
    // below. The other streams are discarded so that the demuxer does not spend work on their
    // packets.
    for (unsigned int i = 0; i < context->nb_streams; ++i) {
        AVStream* stream = context->streams[i];
        const bool isAudio = stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        if (isAudio && reader->m_streamIndex < 0 && (trackId < 0 || static_cast<int>(i) == trackId)) {
            reader->m_streamIndex = static_cast<int>(i);
            reader->m_stream = stream;
        } else {
            stream->discard = AVDISCARD_ALL;
        }
    }
    if (!reader->m_stream)
        return fail(MediaErrorCode::OpenFailed, QStringLiteral("The media has no audio track."));
    const AVCodecParameters* parameters = reader->m_stream->codecpar;
    const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
    // Seeking and aligning both convert timestamps through the time base, so a stream with an
    // unusable one is refused here.
    if (!decoder || !isUsableTimeBase(reader->m_stream->time_base))
        return fail(MediaErrorCode::NotDecodable, QStringLiteral("The sound cannot be decoded."));
    reader->m_codec.reset(avcodec_alloc_context3(decoder));
    if (!reader->m_codec || avcodec_parameters_to_context(reader->m_codec.get(), parameters) < 0)
        return fail(MediaErrorCode::NotDecodable, QStringLiteral("The audio decoder could not be set up."));
    // Tells the decoder the unit of the packet timestamps, which it needs when it corrects them,
    // for instance for samples skipped at the start.
    reader->m_codec->pkt_timebase = reader->m_stream->time_base;
    if (avcodec_open2(reader->m_codec.get(), decoder, nullptr) < 0)
        return fail(MediaErrorCode::NotDecodable, QStringLiteral("The audio decoder could not be opened."));
    // An origin that is not a number would spoil every later time sum, so it counts as zero.
    reader->m_origin = origin.isNumeric() ? origin : MediaTime::zero();
    reader->m_sampleRate = sampleRate;
    reader->m_channels = channels;
    reader->m_packet = allocatePacket();
    reader->m_frame = allocateFrame();
    return reader;
}

AudioTrackReader::~AudioTrackReader() {
    // The resampler is a raw pointer, unlike the other FFmpeg objects here; swr_free accepts one
    // that was not created yet.
    swr_free(&m_resampler);
}

void AudioTrackReader::cancel() {
    if (m_input)
        m_input->cancel();
}

void AudioTrackReader::seek(MediaTime time) {
    // Asset time plus origin is the stream's own time: time 2 s with origin 1.4 s is 3.4 s, or
    // timestamp 163200 in a time base of 1/48000.
    const MediaTime streamTime = addTimes(time, m_origin);
    const std::int64_t timestamp = timestampFromMediaTime(streamTime, m_stream->time_base);
    if (m_input->isLiveStream()) {
        // A live list is read on from where it is (the samples before the time are dropped), and
        // once its reading stopped (an outage) opened again from its live edge.
        if (m_inputDrained)
            reopenLiveAt(streamTime);
    } else if (m_input->seekBackward(m_streamIndex, timestamp) < 0) {
        // Falls back to the beginning of the stream; the samples between there and the target are
        // then decoded and dropped.
        av_seek_frame(m_input->context(), m_streamIndex, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    }
    // The decoder may still hold frames from the old position, and one that was drained takes
    // packets again only after a flush.
    avcodec_flush_buffers(m_codec.get());
    // Freeing the resampler discards its buffered samples and also arms the alignment:
    // decodeMore() looks at m_seekTarget only while it builds a new one.
    swr_free(&m_resampler);
    m_pending.clear();
    m_inputDrained = false;
    m_finished = false;
    m_seekTarget = time;
    m_skipFrames = 0;
}

void AudioTrackReader::reopenLiveAt(MediaTime streamTime) {
    MediaError error;
    auto input = MediaInput::open(m_input->location(), std::chrono::milliseconds(8000), &error);
    // The decoder and the stream index are kept from the first opening, so the new input must have
    // a stream at that index too.
    if (!input || static_cast<int>(input->context()->nb_streams) <= m_streamIndex) {
        Log::warning("[Zentu.Media]",
                     QStringLiteral("could not open the stream's sound again: %1")
                         .arg(input ? QStringLiteral("its tracks changed") : error.description));
        return;
    }
    AVFormatContext* context = input->context();
    for (unsigned int i = 0; i < context->nb_streams; ++i)
        if (static_cast<int>(i) != m_streamIndex)
            context->streams[i]->discard = AVDISCARD_ALL;
    input->placeFirstPacketsAt(streamTime);
    // m_stream points into the input's context, so both are replaced together; the old input goes
    // away with this assignment.
    m_input = std::move(input);
    m_stream = context->streams[m_streamIndex];
}

// Returns true once m_pending holds samples. It returns false when cancelled, when no resampler
// can be made, at the end or after too many errors; just the last two set m_finished, so a
// cancelled read can be taken up again.
bool AudioTrackReader::decodeMore(const std::function<bool()>& cancelled) {
    while (true) {
        if (cancelled && cancelled())
            return false;
        int result = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (result == 0) {
            AVFrame* frame = m_frame.get();
            if (!m_resampler) {
                // Zeroed: av_channel_layout_copy releases what its destination holds first, and
                // FFmpeg reads a layout's order before anything else.
                AVChannelLayout outLayout{};
                av_channel_layout_default(&outLayout, m_channels);
                AVChannelLayout inLayout{};
                // Without a layout on the frame, the decoder's channel count gives a default one,
                // and without that the sound is taken as mono.
                if (frame->ch_layout.nb_channels > 0)
                    av_channel_layout_copy(&inLayout, &frame->ch_layout);
                else
                    av_channel_layout_default(
                        &inLayout, m_codec->ch_layout.nb_channels > 0 ? m_codec->ch_layout.nb_channels : 1);
                swr_alloc_set_opts2(&m_resampler, &outLayout, AV_SAMPLE_FMT_FLT, m_sampleRate, &inLayout,
                                    static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                                    nullptr);
                av_channel_layout_uninit(&inLayout);
                av_channel_layout_uninit(&outLayout);
                if (!m_resampler || swr_init(m_resampler) < 0) {
                    swr_free(&m_resampler);
                    av_frame_unref(frame);
                    return false;
                }
                if (m_seekTarget.isValid()) {
                    // The first decoded frame starts at or before the target: drop the samples before it.
                    std::int64_t timestamp = frame->best_effort_timestamp;
                    // Counted at the output rate, since the drop happens after resampling. At
                    // 48000 Hz, a target of 2 s and a frame at 1.98 s skip 960 frames; a frame at
                    // 2.5 s puts 24000 silent frames first. A gap of 10 s or more gets no silence,
                    // and a frame without a timestamp no alignment.
                    if (timestamp != AV_NOPTS_VALUE) {
                        const MediaTime frameTime =
                            subtractTimes(mediaTimeFromTimestamp(timestamp, m_stream->time_base), m_origin);
                        const double ahead = subtractTimes(m_seekTarget, frameTime).seconds();
                        m_skipFrames =
                            ahead > 0 ? static_cast<std::int64_t>(std::llround(ahead * m_sampleRate)) : 0;
                        // The sound starts after the target: keep the timing with silence first.
                        if (ahead < 0 && ahead > -10.0)
                            m_pending.assign(static_cast<std::size_t>(std::llround(-ahead * m_sampleRate)) *
                                                 m_channels,
                                             0.0f);
                    }
                    m_seekTarget = MediaTime::invalid();
                }
            }
            // An upper bound that includes samples the resampler still holds; the queue grows by
            // it and is cut back to the count really converted, or to its old size when the
            // conversion fails.
            const int capacity = swr_get_out_samples(m_resampler, frame->nb_samples);
            if (capacity > 0) {
                const std::size_t offset = m_pending.size();
                m_pending.resize(offset + static_cast<std::size_t>(capacity) * m_channels);
                auto* out = reinterpret_cast<std::uint8_t*>(m_pending.data() + offset);
                const int converted =
                    swr_convert(m_resampler, &out, capacity,
                                const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
                m_pending.resize(offset + static_cast<std::size_t>(std::max(converted, 0)) * m_channels);
            }
            av_frame_unref(frame);
            m_consecutiveErrors = 0;
            // A skip can span several decoded frames: with 1500 to drop and 1024 available, all
            // 1024 go and 476 remain for the next round.
            if (m_skipFrames > 0) {
                const std::int64_t available = static_cast<std::int64_t>(m_pending.size()) / m_channels;
                const std::int64_t drop = std::min(available, m_skipFrames);
                m_pending.erase(m_pending.begin(), m_pending.begin() + drop * m_channels);
                m_skipFrames -= drop;
            }
            // Nothing is left when the skip took it all or the resampler held its input back, so
            // decoding goes on.
            if (!m_pending.empty())
                return true;
            continue;
        }
        if (result == AVERROR_EOF) {
            m_finished = true;
            return false;
        }
        // One damaged frame does not end the track. Failures in receiving and sending share one
        // count, which a decoded frame sets back to zero.
        if (result != AVERROR(EAGAIN)) {
            if (++m_consecutiveErrors > kMaxConsecutiveDecodeErrors) {
                m_finished = true;
                return false;
            }
            continue;
        }
        if (m_inputDrained) {
            m_finished = true;
            return false;
        }
        result = m_input->readPacket(m_packet.get());
        // Any read failure counts as the end of the input. The null packet makes the decoder hand
        // out the frames it still holds before it reports its end.
        if (result < 0) {
            m_inputDrained = true;
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        if (m_packet->stream_index == m_streamIndex) {
            result = avcodec_send_packet(m_codec.get(), m_packet.get());
            if (result < 0 && result != AVERROR(EAGAIN) &&
                ++m_consecutiveErrors > kMaxConsecutiveDecodeErrors) {
                av_packet_unref(m_packet.get());
                m_finished = true;
                return false;
            }
        }
        av_packet_unref(m_packet.get());
    }
}

// A short count is not the end: with 1024 frames pending and 4096 asked for, it returns 1024
// without decoding more. Cancelling with nothing pending also gives 0.
int AudioTrackReader::read(std::vector<float>& out, int maxFrames, const std::function<bool()>& cancelled) {
    while (m_pending.empty() && !m_finished)
        if (!decodeMore(cancelled))
            break;
    const int available = static_cast<int>(m_pending.size()) / m_channels;
    const int frames = std::min(available, maxFrames);
    if (frames <= 0)
        return 0;
    out.insert(out.end(), m_pending.begin(), m_pending.begin() + frames * m_channels);
    m_pending.erase(m_pending.begin(), m_pending.begin() + frames * m_channels);
    return frames;
}

} // namespace Platform::Media
