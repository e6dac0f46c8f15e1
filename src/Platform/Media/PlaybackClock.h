#pragma once

#include "Platform/MediaTime.h"

#include <chrono>
#include <mutex>

namespace Platform::Media {

// The player's clock: item time as a function of the steady clock while running, a fixed time
// otherwise. The main thread sets it; the audio thread reads it to keep the sound in step.
class PlaybackClock {
public:
    using Clock = std::chrono::steady_clock;

    // Runs from `time` at `rate` starting now (or at `now`).
    void start(MediaTime time, double rate, Clock::time_point now = Clock::now());
    // Stops at `time`.
    void stop(MediaTime time);
    bool isRunning() const;
    double rate() const;
    MediaTime time(Clock::time_point now = Clock::now()) const;
    // When the running clock reaches `time`; the far future when stopped.
    Clock::time_point wallTimeOf(MediaTime time) const;

private:
    mutable std::mutex m_mutex;
    bool m_running = false;
    double m_rate = 0;
    MediaTime m_anchorTime = MediaTime::zero();
    Clock::time_point m_anchorWall{};
};

} // namespace Platform::Media
