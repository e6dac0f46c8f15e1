/*
 * Arrivals drive a small state machine: the first one sets the offset, those in the settling
 * period can only lower it, and settle() then fixes it and starts the timeline. Later arrivals are
 * gathered into windows that may re-level it, while slewTowardsSound() nudges the same offset in
 * between. settle() and startTimeline() expect the caller to hold m_lock, because a std::mutex
 * cannot be locked twice by one thread. stop() is final: nothing clears m_isFinished.
 */
#include "Recording/RTSP/LivePresentationClock.h"

#include "Platform/Log.h"

#include <algorithm>
#include <cmath>

namespace {
const QString kClockLogPrefix = QStringLiteral("[Zentu.RTSP]");
}

void LivePresentationClock::startTimeline(double hostNow, double timelineValue) {
    m_rate = 1.0;
    m_timelineHost = hostNow;
    m_timelineValue = timelineValue;
}

void LivePresentationClock::noteArrival(Platform::MediaTime pts, Platform::MediaTime hostNow) {
    std::lock_guard lock(m_lock);
    if (m_isFinished || !pts.isNumeric() || !hostNow.isNumeric())
        return;
    const double h = hostNow.seconds();
    // Example: a picture stamped 100.0 that arrives at 100.3 gives 1.3, which is 0.3 s of transit
    // plus the margin.
    const double candidate = h - pts.seconds() + kMargin;
    // Zero means that no picture has arrived yet. The first candidate replaces the initial offset
    // outright, even when it is larger.
    if (m_firstArrivalHost <= 0) {
        m_firstArrivalHost = h;
        m_offset = candidate;
        return;
    }
    if (!m_isSettled.load()) {
        m_offset = std::min(candidate, m_offset);
        if (h - m_firstArrivalHost >= kSettleSeconds)
            settle(h);
        return;
    }
    m_windowMinCandidate = std::min(candidate, m_windowMinCandidate);
    m_windowMaxCandidate = std::max(candidate, m_windowMaxCandidate);
    if (m_windowStart == 0)
        m_windowStart = h;
    if (h - m_windowStart < kWindowSeconds)
        return;
    // The smallest candidate decides, so a few late pictures widen the spread without moving the
    // offset. Example: with offset 1.3 and a low of 6.3 the shift is 5.0 s, beyond the 3 s limit,
    // so the offset becomes 6.3.
    const double low = m_windowMinCandidate;
    const double high = m_windowMaxCandidate;
    m_windowStart = h;
    m_windowMinCandidate = std::numeric_limits<double>::infinity();
    m_windowMaxCandidate = -std::numeric_limits<double>::infinity();
    if (std::abs(low - m_offset) <= kRelevelSeconds)
        return;
    const int count = ++m_relevelCount;
    const double old = m_offset;
    m_offset = m_settledOffset = low;
    // The timeline restarts from the new offset, so its reading jumps here.
    startTimeline(h, h - low);
    Platform::Log::info(
        kClockLogPrefix,
        QString::asprintf("live view: re-levelled #%d — the feed moved %.2fs over a %.1fs window "
                          "(offset %.3f → %.3f, arrival spread %.2fs). A restart or an outage.",
                          count, low - old, kWindowSeconds, old, low, high - low));
}

void LivePresentationClock::settle(double now) {
    m_isSettled.store(true);
    m_settledOffset = m_offset;
    startTimeline(now, now - m_offset);
    Platform::Log::info(
        kClockLogPrefix,
        QString::asprintf("live view: settled %.0f ms behind the feed (offset %.3f, burst %.1fs). "
                          "Picture and sound share it.",
                          kMargin * 1000, m_offset, kSettleSeconds));
}

void LivePresentationClock::slewTowardsSound(Platform::MediaTime hostNow, double elapsed,
                                             double observedLag) {
    std::lock_guard lock(m_lock);
    if (!m_isSettled.load() || m_isFinished || m_rate == 0 || !(elapsed > 0) || !hostNow.isNumeric() ||
        !std::isfinite(observedLag))
        return;
    // A gap above 0.15 s is ignored rather than followed. Example: an error of 0.02 s with elapsed
    // 0.5 s allows a step of only 0.0005 s.
    const double error = observedLag - m_offset;
    if (std::abs(error) > 0.15)
        return;
    const double limit = 0.001 * elapsed;
    const double step = std::clamp(error, -limit, limit);
    // The total drift stays within 0.25 s of the last settled or re-levelled offset. The running
    // timeline is not changed.
    m_offset = std::clamp(m_offset + step, m_settledOffset - 0.25, m_settledOffset + 0.25);
}

void LivePresentationClock::stop() {
    std::lock_guard lock(m_lock);
    m_isSettled.store(false);
    m_isFinished = true;
    m_firstArrivalHost = 0;
    m_windowStart = 0;
    m_windowMinCandidate = std::numeric_limits<double>::infinity();
    m_windowMaxCandidate = -std::numeric_limits<double>::infinity();
    // A zero rate makes timelineSeconds() return NaN and slewTowardsSound() do nothing; both
    // offsets keep their last values.
    m_rate = 0;
    m_timelineHost = 0;
    m_timelineValue = 0;
}

double LivePresentationClock::offset() const {
    std::lock_guard lock(m_lock);
    return m_offset;
}

double LivePresentationClock::settledOffset() const {
    std::lock_guard lock(m_lock);
    return m_settledOffset;
}

double LivePresentationClock::timelineSeconds(double hostNowSeconds) const {
    std::lock_guard lock(m_lock);
    if (m_rate == 0)
        return std::nan("");
    return m_timelineValue + (hostNowSeconds - m_timelineHost) * m_rate;
}
