/*
 * Derives item time from one anchor pair, an item time and the wall time it belongs to, rather
 * than by counting ticks. start() and stop() replace the anchor, and time() and wallTimeOf() map
 * in opposite directions from it. The mutex keeps the anchor, rate and running flag consistent
 * between threads.
 */
#include "Platform/Media/PlaybackClock.h"

#include "Platform/Media/FFmpegSupport.h"

#include <cmath>

namespace Platform::Media {

PlaybackClock::PlaybackClock(TimeSource source)
    : m_source(std::move(source)) {}

PlaybackClock::Clock::time_point PlaybackClock::now() const {
    return m_source ? m_source() : Clock::now();
}

void PlaybackClock::start(MediaTime time, double rate, Clock::time_point at) {
    std::lock_guard lock(m_mutex);
    // A rate of zero or less leaves the clock stopped at `time`.
    m_running = rate > 0;
    m_rate = rate;
    m_anchorTime = time;
    m_anchorWall = at;
}

void PlaybackClock::stop(MediaTime time) {
    std::lock_guard lock(m_mutex);
    m_running = false;
    m_anchorTime = time;
}

bool PlaybackClock::isRunning() const {
    std::lock_guard lock(m_mutex);
    return m_running;
}

double PlaybackClock::rate() const {
    std::lock_guard lock(m_mutex);
    return m_running ? m_rate : 0.0;
}

MediaTime PlaybackClock::time(Clock::time_point at) const {
    std::lock_guard lock(m_mutex);
    if (!m_running)
        return m_anchorTime;
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(at - m_anchorWall).count();
    // At rate 2, 1.5 s of wall time after the anchor adds 3 s of item time.
    const auto advanced = static_cast<std::int64_t>(std::llround(static_cast<double>(elapsed) * m_rate));
    return addTimes(m_anchorTime, MediaTime(advanced, 1000000000));
}

PlaybackClock::Clock::time_point PlaybackClock::wallTimeOf(MediaTime time) const {
    std::lock_guard lock(m_mutex);
    // Also keeps the division below from meeting a zero rate.
    if (!m_running || m_rate <= 0)
        return Clock::time_point::max();
    const double seconds = subtractTimes(time, m_anchorTime).seconds() / m_rate;
    return m_anchorWall + std::chrono::nanoseconds(static_cast<std::int64_t>(std::llround(seconds * 1e9)));
}

} // namespace Platform::Media
