/*
 * Converts blocks of PCM sound to interleaved float through libswresample. Each convert() call
 * checks the block, has prepare() supply a resampler for its layout, then runs the samples through
 * it. That resampler lives across calls and carries filter history, so blocks must arrive in
 * stream order.
 */
#include "Platform/Media/PcmConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace Platform::Media {

PcmConverter::PcmConverter(int outputRate, int outputChannels)
    : m_outputRate(outputRate)
    , m_outputChannels(outputChannels) {}

PcmConverter::~PcmConverter() {
    swr_free(&m_resampler);
}

// Reuses the resampler while the input format stays equal, and otherwise builds one. On failure
// m_resampler is null, so the next call tries again.
bool PcmConverter::prepare(const AudioStreamDescription& format) {
    if (m_resampler && format == m_inputFormat)
        return true;
    swr_free(&m_resampler);
    const int sampleFormat = format.ffmpegSampleFormat();
    const int rate = static_cast<int>(format.sampleRate);
    if (sampleFormat == AV_SAMPLE_FMT_NONE || rate < 1 || format.channelsPerFrame < 1 ||
        format.channelsPerFrame > 16)
        return false;
    AVChannelLayout input{};
    AVChannelLayout output{};
    av_channel_layout_default(&input, static_cast<int>(format.channelsPerFrame));
    av_channel_layout_default(&output, m_outputChannels);
    const int made = swr_alloc_set_opts2(&m_resampler, &output, AV_SAMPLE_FMT_FLT, m_outputRate, &input,
                                         static_cast<AVSampleFormat>(sampleFormat), rate, 0, nullptr);
    av_channel_layout_uninit(&input);
    av_channel_layout_uninit(&output);
    if (made < 0 || !m_resampler || swr_init(m_resampler) < 0) {
        swr_free(&m_resampler);
        return false;
    }
    m_inputFormat = format;
    return true;
}

std::vector<float> PcmConverter::convert(const SampleBuffer& sample) {
    const auto& format = sample.audioFormat();
    const AudioBlock& block = sample.dataBuffer();
    const int frames = sample.numSamples();
    if (!format || block.isEmpty() || frames < 1 || !prepare(*format))
        return {};
    const std::size_t bytesPerFrame = format->bytesPerFrame;
    const bool planar = format->isNonInterleaved();
    const int planes = planar ? static_cast<int>(format->channelsPerFrame) : 1;
    // bytesPerFrame counts one plane when the sound is planar. For 1024 frames of stereo float,
    // planar needs 4 * 1024 * 2 bytes and interleaved 8 * 1024 * 1, both 8192; a shorter block
    // would be read past its end.
    if (bytesPerFrame == 0 || block.length < bytesPerFrame * static_cast<std::size_t>(frames) * planes)
        return {};
    std::vector<const std::uint8_t*> inputs(static_cast<std::size_t>(planes));
    for (int plane = 0; plane < planes; ++plane)
        inputs[static_cast<std::size_t>(plane)] = block.data() + plane * bytesPerFrame * frames;

    // An upper bound that includes samples the resampler still holds, so it can exceed the frames
    // finally written; the resize below trims the rest.
    const int capacity = swr_get_out_samples(m_resampler, frames);
    if (capacity < 1)
        return {};
    std::vector<float> output(static_cast<std::size_t>(capacity) * m_outputChannels);
    std::uint8_t* outputPlane = reinterpret_cast<std::uint8_t*>(output.data());
    const int converted = swr_convert(m_resampler, &outputPlane, capacity, inputs.data(), frames);
    if (converted < 1)
        return {};
    output.resize(static_cast<std::size_t>(converted) * m_outputChannels);
    return output;
}

} // namespace Platform::Media
