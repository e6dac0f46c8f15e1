/*
 * Lets one backward seek run at a time and remembers only the newest target that arrives
 * meanwhile. submit starts a seek or parks the target; the completion, moved to the main thread,
 * frees the gate and hands a parked target to onServePending. The generation passed to submit must
 * be the current one, so a cancel makes earlier requests and completions ineffective.
 */
#include "Player/BackwardSeekGate.h"

#include "Platform/SerialQueue.h"

using Platform::MediaTime;

BackwardSeekGate::BackwardSeekGate()
    : m_alive(std::make_shared<BackwardSeekGate*>(this)) {}

BackwardSeekGate::~BackwardSeekGate() {
    *m_alive = nullptr;
}

void BackwardSeekGate::submit(MediaTime target, MediaTime tolerance, std::uint64_t generation) {
    if (generation != m_generation) {
        return;
    }
    if (m_isBackwardSeeking) {
        // With 10 in flight, submitting 9 and then 8 leaves only 8 waiting.
        m_pendingTarget = target;
        m_pendingTolerance = tolerance;
        return;
    }
    if (!seek) {
        return;
    }
    m_isBackwardSeeking = true;
    m_pendingTarget.reset();
    m_pendingTolerance = MediaTime::zero();
    // Held weakly so that a completion arriving after the gate is destroyed finds nothing to act
    // on.
    const std::weak_ptr<BackwardSeekGate*> alive = m_alive;
    const auto completion = [alive, generation](bool) {
        Platform::runOnMain([alive, generation] {
            const auto self = alive.lock();
            if (!self || !*self) {
                return;
            }
            BackwardSeekGate* gate = *self;
            if (gate->m_generation != generation) {
                return; // cancelled: the seek belonged to an older source or position
            }
            gate->m_isBackwardSeeking = false;
            if (gate->m_pendingTarget) {
                const MediaTime next = *gate->m_pendingTarget;
                const MediaTime nextTolerance = gate->m_pendingTolerance;
                // Cleared before the callback, so a target submitted from inside it is not wiped
                // afterwards.
                gate->clearPending();
                if (gate->onServePending) {
                    gate->onServePending(next, nextTolerance);
                }
            }
        });
    };
    if (!seek(target, tolerance, completion)) {
        m_isBackwardSeeking = false;
    }
}

void BackwardSeekGate::cancel() {
    ++m_generation;
    m_isBackwardSeeking = false;
    m_pendingTarget.reset();
}

void BackwardSeekGate::clearForPlayback() {
    m_isBackwardSeeking = false;
    m_pendingTarget.reset();
}

void BackwardSeekGate::clearPending() {
    m_pendingTarget.reset();
    m_pendingTolerance = MediaTime::zero();
}
