#pragma once

#include "Platform/MediaTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The gate of paused backward steps: one seek in flight, the newest waiting target served when it
// completes. Cancelling bumps a generation so that the completion of a seek issued for an older
// source or position changes nothing. Main thread; seek completions hop to the main thread.
class BackwardSeekGate {
public:
    using Completion = std::function<void(bool finished)>;
    // Issues a seek with `tolerance` before and after; false when there is nothing to seek.
    using SeekFunction =
        std::function<bool(Platform::MediaTime target, Platform::MediaTime tolerance, Completion completion)>;

    BackwardSeekGate();
    ~BackwardSeekGate();

    SeekFunction seek;
    // A waiting target is due: the owner runs its whole gated step again for it.
    std::function<void(Platform::MediaTime target, Platform::MediaTime tolerance)> onServePending;

    std::uint64_t generation() const { return m_generation; }
    bool isBackwardSeeking() const { return m_isBackwardSeeking; }
    const std::optional<Platform::MediaTime>& pendingTarget() const { return m_pendingTarget; }
    Platform::MediaTime pendingTolerance() const { return m_pendingTolerance; }

    // The display already moved to `target` for generation `generation`; issues the seek, or makes it
    // the waiting target while one is in flight. Nothing when the gate was cancelled since.
    void submit(Platform::MediaTime target, Platform::MediaTime tolerance, std::uint64_t generation);
    // Returns to idle at once; the completion of the seek in flight then does nothing.
    void cancel();
    // Playback starts: the flag and the waiting target go, the generation stays.
    void clearForPlayback();
    // Drops the waiting target only.
    void clearPending();

private:
    std::uint64_t m_generation = 0;
    bool m_isBackwardSeeking = false;
    std::optional<Platform::MediaTime> m_pendingTarget;
    Platform::MediaTime m_pendingTolerance = Platform::MediaTime::zero();
    std::shared_ptr<BackwardSeekGate*> m_alive;
};
