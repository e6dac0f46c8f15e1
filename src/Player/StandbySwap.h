#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// The rules of a standby swap, apart from any player: a second player prepares the new media
// invisibly and takes over only when its seek has finished and its picture is ready, so no empty
// frame is ever shown. A standby that is not ready in time is retried with a fresh opening, twice in
// a row at most, then given up. A handover (playback running on into the next snapshot) waits until
// the old playhead is within 0.25 s of where the standby stands.
//
// The time-out count starts again after a commit, after a give-up and when a user's seek starts a
// new swap, so one wedged swap never costs later swaps their retries.
//
// Main thread. Time-outs run through `schedule`, a one-shot timer of the owner (a fake clock in
// tests); each attempt has its own id, so a time-out or a seek completion of a dropped standby
// changes nothing.
class StandbySwap {
public:
    static constexpr int kTimeoutMs = 2500;
    static constexpr int kHandoverTimeoutMs = 5500;
    // The third time-out in a row gives up.
    static constexpr int kMaxTimeouts = 3;
    static constexpr double kHandoverLeadSeconds = 0.25;

    enum class TimeoutOutcome { Retry, GiveUp };

    // Runs `run` once after `delayMs` on the main thread, and never after this object is gone (the
    // player view ties its timers to itself, and it owns this object).
    std::function<void(int delayMs, std::function<void()> run)> schedule;
    // Whether a retry still has something to do (live review, a seek or resume pending).
    std::function<bool()> canRetry;
    // A time-out of the current standby, after it was counted and dropped (cancel() ran): retry with
    // a fresh opening, or give up (the owner clears its pending seek and resume).
    std::function<void(TimeoutOutcome outcome, int count)> onTimeout;

    // Starts an attempt with a standby that seeks to `target` (none: no seek needed). Returns its id.
    std::uint64_t beginPreparing(std::optional<double> target, bool handover);
    // Drops the attempt: its time-out and seek completion will be ignored. The count stays.
    void cancel();
    bool isPreparing() const { return m_preparing; }
    bool isCurrent(std::uint64_t attempt) const { return m_preparing && attempt == m_attempt; }

    // The standby's seek for `attempt` has finished (ignored for a dropped attempt).
    void seekFinished(std::uint64_t attempt);
    // Whether the standby can take over now: its seek finished, its picture is ready, and for a
    // handover the old playhead (none without an old player) has come within 0.25 s of the target.
    bool canCommit(bool standbyReady, std::optional<double> oldPlayhead) const;
    // The standby took over: the attempt ends and the time-out count starts again.
    void committed();
    // A user's seek starts a new swap: it gets its full retries.
    void userSeekStarted() { m_timeoutCount = 0; }

    // A handover is being prepared (set before the attempt begins, by the prefetch).
    bool isHandover() const { return m_handover; }
    void setHandover(bool handover) { m_handover = handover; }
    std::optional<double> target() const { return m_target; }
    bool seekCompleted() const { return m_seekCompleted; }
    int timeoutCount() const { return m_timeoutCount; }

private:
    void timedOut(std::uint64_t attempt);

    std::uint64_t m_attempt = 0;
    bool m_preparing = false;
    bool m_handover = false;
    std::optional<double> m_target;
    bool m_seekCompleted = true;
    int m_timeoutCount = 0;
};
