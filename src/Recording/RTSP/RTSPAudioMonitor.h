#pragma once

#include "Recording/RTSP/LivePresentationClock.h"

#include "Platform/Media/SampleBuffer.h"

#include <atomic>
#include <deque>
#include <memory>

namespace Platform {
class QueueTimer;
class SerialQueue;
} // namespace Platform
namespace Platform::Media {
class AudioMonitorOutput;
}

// Plays the sound of an RTSP capture live, in step with its preview: buffers wait until the live
// presentation clock has settled and are handed to the audio output when the clock's timeline
// reaches them; late ones are dropped, and what waits is bounded to 8 seconds (the oldest go).
// enqueue() from any thread; the work runs on the monitor's own queue.
class RTSPAudioMonitor {
public:
    static constexpr double kCeilingSeconds = 8.0;
    static constexpr double kWarnIntervalSeconds = 5.0;
    // Sound is handed to the output this far ahead of its time, so the device never runs dry
    // between two pump steps; the output then holds about this much, and the sound plays this much
    // late at most. The clock's slewing measures the rest.
    static constexpr double kLeadSeconds = 0.1;

    // `output` may be null (tests): sound is then only timed and dropped.
    RTSPAudioMonitor(std::shared_ptr<LivePresentationClock> clock,
                     std::unique_ptr<Platform::Media::AudioMonitorOutput> output);
    ~RTSPAudioMonitor();

    void start();
    void enqueue(const Platform::Media::SampleBuffer& buffer);
    void setMuted(bool muted);
    bool isMuted() const { return m_isMuted.load(); }
    // Stops for good: later buffers are ignored.
    void stop();
    // One drain pass at host time `hostNowSeconds` (the pump calls it every 10 ms). Monitor queue.
    void drain(double hostNowSeconds);
    // Host time minus the presentation time of the sound playing now; NaN while unknown.
    double observedLag(double hostNowSeconds) const;

    int pendingDropped() const { return m_pendingDropped.load(); }
    int staleDropped() const { return m_staleDropped.load(); }
    int handedOver() const { return m_handedOver.load(); }
    std::size_t pendingCount() const;
    Platform::SerialQueue& queue() { return *m_queue; }

private:
    void applyCeiling();

    std::shared_ptr<LivePresentationClock> m_clock;
    std::unique_ptr<Platform::Media::AudioMonitorOutput> m_output;
    std::shared_ptr<Platform::SerialQueue> m_queue;
    std::unique_ptr<Platform::QueueTimer> m_pump;
    std::deque<Platform::Media::SampleBuffer> m_pending; // monitor queue only
    std::atomic<bool> m_isRunning{false};
    std::atomic<bool> m_isMuted{false};
    std::atomic<int> m_pendingDropped{0};
    std::atomic<int> m_staleDropped{0};
    std::atomic<int> m_handedOver{0};
    double m_lastPendingWarnHost = 0;
    // The end of the sound last handed to the output, and how much of it the output then held.
    std::atomic<double> m_handedUpTo{0};
};
