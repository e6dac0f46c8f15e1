/*
 * Drives a hidden player through callbacks so that a scrub target appears only after its seek has
 * landed. refresh opens a snapshot and opened records its coverage; from then on serve accepts
 * targets and dequeue issues them one by one, until seekEnded finds nothing waiting and shows the
 * picture. standDown hides it again, which lets tick resume reopening. Two counters sort out late
 * completions: one moves with each opening, the other with each teardown.
 */
#include "Player/LiveScrubSubstrate.h"

#include <chrono>
#include <cmath>

using Platform::MediaTime;

LiveScrubSubstrate::LiveScrubSubstrate()
    : m_alive(std::make_shared<LiveScrubSubstrate*>(this)) {}

LiveScrubSubstrate::~LiveScrubSubstrate() {
    teardown();
}

double LiveScrubSubstrate::clock() const {
    if (now)
        return now();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void LiveScrubSubstrate::refresh() {
    if (m_engaged || !open)
        return; // the picture on screen must not change under the user
    // Stamped when the opening starts, so after a failed one tick also waits the full interval
    // before trying again.
    m_lastRefreshAt = clock();
    const std::uint64_t opening = ++m_opening;
    m_ready = false;
    m_hasPlayer = true;
    std::weak_ptr<LiveScrubSubstrate*> alive = m_alive;
    open([alive, opening](std::optional<double> coverageEnd) {
        if (const auto self = alive.lock())
            (*self)->opened(opening, coverageEnd);
    });
}

void LiveScrubSubstrate::opened(std::uint64_t opening, std::optional<double> coverageEnd) {
    if (opening != m_opening || !m_hasPlayer)
        return; // a newer opening, or torn down meanwhile
    if (!coverageEnd) {
        m_ready = false;
        return;
    }
    m_ready = true;
    m_coverageEnd = *coverageEnd;
    // The reopened snapshot shows the frame the old one showed.
    if (m_lastTarget && !m_seekInFlight && seek)
        seek(*m_lastTarget, [] {});
}

bool LiveScrubSubstrate::serve(MediaTime reviewTime) {
    if (!m_ready || !m_hasPlayer || !seek)
        return false;
    const std::optional<double> offset = offsetProvider ? offsetProvider() : std::nullopt;
    if (!offset)
        return false;
    const double recording = reviewTime.seconds() + *offset;
    if (!std::isfinite(recording) || recording < 0)
        return false;
    const MediaTime target = MediaTime::fromSeconds(recording);
    // With coverage to 60 s and an offset of 10, review time 49 becomes 59 and is served; 49.8
    // becomes 59.8, past the 59.5 limit, and is declined.
    if (target.seconds() > m_coverageEnd - kCoverageMarginSeconds)
        return false; // the snapshot cannot show it yet
    m_lastServedAt = clock();
    m_lastTarget = target;
    m_wantsPicture = true;
    m_pendingTarget = target;
    if (!m_seekInFlight)
        dequeue();
    return true;
}

void LiveScrubSubstrate::dequeue() {
    if (!m_pendingTarget || !seek)
        return;
    const MediaTime target = *m_pendingTarget;
    m_pendingTarget.reset();
    m_seekInFlight = true;
    std::weak_ptr<LiveScrubSubstrate*> alive = m_alive;
    // Tied to the player rather than the opening: after a refresh in mid-seek this completion must
    // still clear m_seekInFlight, or later targets would go on waiting.
    const std::uint64_t player = m_playerGeneration;
    seek(target, [alive, player] {
        const auto self = alive.lock();
        if (self && (*self)->m_playerGeneration == player)
            (*self)->seekEnded();
    });
}

void LiveScrubSubstrate::seekEnded() {
    m_seekInFlight = false;
    if (m_pendingTarget) {
        dequeue();
        return;
    }
    // A standDown during the seek has cleared the wish, so a late landing stays hidden.
    if (m_wantsPicture && !m_engaged)
        setEngaged(true);
}

void LiveScrubSubstrate::setEngaged(bool engaged) {
    m_engaged = engaged;
    if (setVisible)
        setVisible(engaged);
}

void LiveScrubSubstrate::standDown() {
    m_wantsPicture = false;
    if (m_engaged)
        setEngaged(false);
}

void LiveScrubSubstrate::teardown() {
    ++m_opening; // completions of this player are ignored from now on
    ++m_playerGeneration;
    m_pendingTarget.reset();
    m_seekInFlight = false;
    m_ready = false;
    m_engaged = false;
    m_wantsPicture = false;
    if (m_hasPlayer && release)
        release();
    m_hasPlayer = false;
}

void LiveScrubSubstrate::tick(bool pinned) {
    if (m_engaged)
        return;
    const double interval = pinned ? kRefreshPinnedSeconds : kRefreshReviewingSeconds;
    const double at = clock();
    // Pinned and last opened at 100, a tick at 104 does nothing; one at 106 reopens if the last
    // serve was before 104.
    if (at - m_lastServedAt > kServeQuietSeconds && at - m_lastRefreshAt > interval)
        refresh();
}
