#pragma once

#include "Platform/MediaTime.h"

#include <functional>
#include <memory>
#include <optional>

// Scrub seeks that keep pace with input arriving faster than seeks finish: at most one seek is in
// flight and one target waits; a newer target replaces the waiting one (the newest target wins).
// Main thread; the completion handed to `seek` may be called on any thread and hops to the main one.
class ScrubSeekQueue {
public:
    using Completion = std::function<void(bool finished)>;
    // Issues a seek with `tolerance` before and after; false when there is nothing to seek (no player).
    using SeekFunction =
        std::function<bool(Platform::MediaTime target, Platform::MediaTime tolerance, Completion completion)>;

    ScrubSeekQueue();
    ~ScrubSeekQueue();

    SeekFunction seek;
    // After the last queued seek completed with nothing newer waiting: the target it reached.
    std::function<void(Platform::MediaTime reached)> onSettled;

    // Makes `target` the waiting one and issues it when no seek is in flight.
    void enqueue(Platform::MediaTime target, Platform::MediaTime tolerance);
    // Forgets the waiting target (the seek in flight finishes normally).
    void clearPending();

    bool isSeekInFlight() const { return m_inFlight; }
    const std::optional<Platform::MediaTime>& pendingTarget() const { return m_pendingTarget; }
    Platform::MediaTime pendingTolerance() const { return m_pendingTolerance; }

private:
    void dequeue();

    std::optional<Platform::MediaTime> m_pendingTarget;
    Platform::MediaTime m_pendingTolerance = Platform::MediaTime::zero();
    bool m_inFlight = false;
    std::shared_ptr<ScrubSeekQueue*> m_alive;
};
