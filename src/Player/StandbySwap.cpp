/*
 * Tracks one standby attempt from beginPreparing to committed, cancel or a time-out. Each start or
 * drop moves m_attempt on, so callbacks carrying an older id fail isCurrent and change nothing.
 */
#include "Player/StandbySwap.h"

std::uint64_t StandbySwap::beginPreparing(std::optional<double> target, bool handover) {
    const std::uint64_t attempt = ++m_attempt;
    m_preparing = true;
    m_handover = handover;
    m_target = target;
    m_seekCompleted = !target.has_value();
    if (schedule)
        schedule(handover ? kHandoverTimeoutMs : kTimeoutMs, [this, attempt] { timedOut(attempt); });
    return attempt;
}

void StandbySwap::cancel() {
    ++m_attempt;
    m_preparing = false;
    m_handover = false;
    m_target.reset();
    m_seekCompleted = true;
}

void StandbySwap::seekFinished(std::uint64_t attempt) {
    if (isCurrent(attempt))
        m_seekCompleted = true;
}

bool StandbySwap::canCommit(bool standbyReady, std::optional<double> oldPlayhead) const {
    if (!m_preparing || !m_seekCompleted || !standbyReady)
        return false;
    // With a target of 100, an old playhead at 99.5 waits and one at 99.75 lets the standby in.
    if (m_handover && m_target && oldPlayhead && *oldPlayhead < *m_target - kHandoverLeadSeconds)
        return false; // the old snapshot plays on towards its end
    return true;
}

void StandbySwap::committed() {
    cancel();
    m_timeoutCount = 0;
}

void StandbySwap::timedOut(std::uint64_t attempt) {
    if (!isCurrent(attempt))
        return;
    ++m_timeoutCount;
    const int count = m_timeoutCount;
    // Ended before onTimeout runs, so that the callback can begin a new attempt without losing it;
    // count keeps the number to report even after the reset below.
    cancel();
    const bool retry = count < kMaxTimeouts && canRetry && canRetry();
    if (!retry)
        m_timeoutCount = 0; // the next swap starts with its full retries
    if (onTimeout)
        onTimeout(retry ? TimeoutOutcome::Retry : TimeoutOutcome::GiveUp, count);
}
