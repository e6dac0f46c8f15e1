#pragma once

#include <memory>
#include <vector>

struct AVFilterGraph;
struct AVFilterContext;

namespace Platform::Media {

// Changes the speed of interleaved float sound without changing its pitch (FFmpeg's atempo).
// At a rate of 1 the samples pass through untouched. One thread at a time.
class AudioTempo {
public:
    AudioTempo(int sampleRate, int channels);
    ~AudioTempo();
    AudioTempo(const AudioTempo&) = delete;
    AudioTempo& operator=(const AudioTempo&) = delete;

    // 0.5 ... 4; drops what is buffered. False when the filter could not be built.
    bool setRate(double rate);
    double rate() const { return m_rate; }
    // Feeds `frames` frames of `samples` and appends what comes out to `out`.
    void process(const float* samples, int frames, std::vector<float>& out);
    // Drops what is buffered (after a seek).
    void reset();

private:
    bool build();
    void release();

    int m_sampleRate;
    int m_channels;
    double m_rate = 1.0;
    AVFilterGraph* m_graph = nullptr;
    AVFilterContext* m_source = nullptr;
    AVFilterContext* m_sink = nullptr;
    std::int64_t m_nextPts = 0;
};

} // namespace Platform::Media
