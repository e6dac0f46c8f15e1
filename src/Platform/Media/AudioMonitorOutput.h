#pragma once

#include <cstdint>
#include <memory>

namespace Platform::Media {

// Plays pushed sound live: interleaved 16-bit PCM handed in from any thread goes into a bounded
// queue that a QAudioSink in push mode drains on a thread of its own. With no output device (as in
// CI), or one that refuses the format, there is no sink: pushed sound is counted as played at the
// pace of the host clock and dropped, quietly.
class AudioMonitorOutput {
public:
    // `capacitySeconds` bounds the queue; beyond it the oldest sound is dropped (and counted).
    // Made on the main thread.
    AudioMonitorOutput(int sampleRate, int channels, double capacitySeconds = 2.0);
    ~AudioMonitorOutput();
    AudioMonitorOutput(const AudioMonitorOutput&) = delete;
    AudioMonitorOutput& operator=(const AudioMonitorOutput&) = delete;

    bool hasDevice() const;
    // Queues `frames` interleaved frames. Any thread.
    void push(const std::int16_t* samples, int frames);
    // Muted sound keeps flowing (and timing), silent. Any thread.
    void setMuted(bool muted);
    bool isMuted() const;

    // Sound queued and not yet handed to the device, in seconds.
    double queuedSeconds() const;
    // Sound queued or waiting in the device's buffer: how long from now until pushed sound plays.
    double latencySeconds() const;
    // Sound played so far, in seconds: the device's count, or without a device the host time since
    // the first push, never more than was pushed.
    double playedSeconds() const;
    std::int64_t droppedFrames() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace Platform::Media
