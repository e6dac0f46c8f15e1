#pragma once

#include "Platform/Media/SampleBuffer.h"

#include <vector>

struct SwrContext;

namespace Platform::Media {

// Turns PCM sound of any rate, channel count and sample layout into interleaved 32-bit float at one
// output rate and channel count (the form AssetWriter takes). It keeps the resampler's state from
// one block to the next, so blocks that follow each other come out gap-free; a block in a new layout
// starts a fresh resampler. Not thread-safe: one caller thread.
class PcmConverter {
public:
    PcmConverter(int outputRate, int outputChannels);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // The converted frames of `sample`, interleaved; empty when the sample is not PCM this can read.
    std::vector<float> convert(const SampleBuffer& sample);
    int outputChannels() const { return m_outputChannels; }

private:
    bool prepare(const AudioStreamDescription& format);

    int m_outputRate;
    int m_outputChannels;
    SwrContext* m_resampler = nullptr;
    AudioStreamDescription m_inputFormat;
};

} // namespace Platform::Media
