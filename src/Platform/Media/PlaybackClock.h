#pragma once

#include "Platform/MediaTime.h"

#include <chrono>
#include <functional>
#include <mutex>

namespace Platform::Media {

// The player's clock: item time as a function of the steady clock while running, a fixed time
// otherwise. The main thread sets it; the audio thread reads it to keep the sound in step.
class PlaybackClock {
public:
    using Clock = std::chrono::steady_clock;
    using TimeSource = std::function<Clock::time_point()>;

    PlaybackClock() = default;
    // A clock whose "now" comes from `source` (one moved by hand, in tests) instead of the steady
    // clock. Read on the threads that read the clock.
    explicit PlaybackClock(TimeSource source);

    Clock::time_point now() const;
    // Runs from `time` at `rate` starting now (or at `at`).
    void start(MediaTime time, double rate) { start(time, rate, now()); }
    void start(MediaTime time, double rate, Clock::time_point at);
    // Stops at `time`.
    void stop(MediaTime time);
    bool isRunning() const;
    double rate() const;
    MediaTime time() const { return time(now()); }
    MediaTime time(Clock::time_point at) const;
    // When the running clock reaches `time`; the far future when stopped.
    Clock::time_point wallTimeOf(MediaTime time) const;

private:
    TimeSource m_source;
    mutable std::mutex m_mutex;
    bool m_running = false;
    double m_rate = 0;
    MediaTime m_anchorTime = MediaTime::zero();
    Clock::time_point m_anchorWall{};
};

} // namespace Platform::Media
