/*
 * Feeds seeks to an owner-supplied function one at a time. enqueue starts one if none is running;
 * its completion, moved to the main thread, either issues the target that arrived meanwhile or
 * reports the settled one through onSettled.
 */
#include "Player/ScrubSeekQueue.h"

#include "Platform/SerialQueue.h"

using Platform::MediaTime;

ScrubSeekQueue::ScrubSeekQueue()
    : m_alive(std::make_shared<ScrubSeekQueue*>(this)) {}

ScrubSeekQueue::~ScrubSeekQueue() {
    *m_alive = nullptr;
}

void ScrubSeekQueue::enqueue(MediaTime target, MediaTime tolerance) {
    m_pendingTarget = target;
    m_pendingTolerance = tolerance;
    if (!m_inFlight) {
        dequeue();
    }
}

void ScrubSeekQueue::clearPending() {
    m_pendingTarget.reset();
    m_pendingTolerance = MediaTime::zero();
}

void ScrubSeekQueue::dequeue() {
    if (!seek || !m_pendingTarget) {
        return;
    }
    const MediaTime target = *m_pendingTarget;
    const MediaTime tolerance = m_pendingTolerance;
    const std::weak_ptr<ScrubSeekQueue*> alive = m_alive;
    const auto completion = [alive, target](bool) {
        // Seek completions may come from any thread; the queue's state is main-thread state.
        Platform::runOnMain([alive, target] {
            const auto self = alive.lock();
            if (!self || !*self) {
                return;
            }
            ScrubSeekQueue* queue = *self;
            // Cleared before the callbacks, so that an enqueue from onSettled can start its seek
            // at once.
            queue->m_inFlight = false;
            if (queue->m_pendingTarget) {
                queue->dequeue();
            } else if (queue->onSettled) {
                queue->onSettled(target);
            }
        });
    };
    m_inFlight = true;
    // A refused seek leaves the target waiting; the next enqueue replaces it and tries again.
    if (!seek(target, tolerance, completion)) {
        m_inFlight = false;
        return;
    }
    m_pendingTarget.reset();
    m_pendingTolerance = MediaTime::zero();
}
