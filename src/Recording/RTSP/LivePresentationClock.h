#pragma once

#include "Platform/MediaTime.h"

#include <atomic>
#include <limits>
#include <mutex>

// Decides the one delay (the offset) by which the live view of a network camera trails the feed: a
// picture or sound stamped p (host-clock seconds) is due at host time p + offset. While settling
// (2.5 s after the first picture) the offset only falls to the smallest candidate (arrival − p +
// 1.0 s); afterwards it moves by at most 1 ms per second towards where the sound actually plays,
// or is re-levelled when a 2-second window shows the feed moved by more than 3 s (a restart).
// The timeline it starts at settling reads presentation times: the sound monitor plays a sample
// stamped p when the timeline reaches p. Any thread; every field is guarded by one lock.
class LivePresentationClock {
public:
    static constexpr double kMargin = 1.0;
    static constexpr double kSettleSeconds = 2.5;
    static constexpr double kWindowSeconds = 2.0;
    static constexpr double kRelevelSeconds = 3.0;

    void noteArrival(Platform::MediaTime pts, Platform::MediaTime hostNow);
    // `observedLag`: host time minus the presentation time at which the sound plays now, when known.
    void slewTowardsSound(Platform::MediaTime hostNow, double elapsed, double observedLag);
    void stop();

    double offset() const;
    double settledOffset() const;
    bool isSettled() const { return m_isSettled.load(); }
    int relevelCount() const { return m_relevelCount.load(); }
    // The presentation time that is due now (host − offset as the timeline last started); NaN
    // until the clock settles.
    double timelineSeconds(double hostNowSeconds) const;

private:
    void settle(double now);
    void startTimeline(double hostNow, double timelineValue);

    mutable std::mutex m_lock;
    double m_offset = kMargin;
    double m_settledOffset = kMargin;
    std::atomic<bool> m_isSettled{false};
    bool m_isFinished = false;
    double m_firstArrivalHost = 0;
    std::atomic<int> m_relevelCount{0};
    double m_windowStart = 0;
    double m_windowMinCandidate = std::numeric_limits<double>::infinity();
    double m_windowMaxCandidate = -std::numeric_limits<double>::infinity();
    // The timeline: at host time m_timelineHost it read m_timelineValue, and runs at m_rate.
    double m_rate = 0;
    double m_timelineHost = 0;
    double m_timelineValue = 0;
};
