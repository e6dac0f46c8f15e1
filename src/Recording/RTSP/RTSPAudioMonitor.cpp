/*
 * Holds decoded sound in a deque that belongs to one serial queue and passes it to the output when
 * the presentation clock reaches it. enqueue() posts to that queue, trims the backlog and tries a
 * drain at once; a 10 ms timer on the same queue drains again as time moves on. The counters and
 * m_handedUpTo are atomics, so other threads can read them without entering the queue. stop()
 * clears the running flag first, which turns work still waiting in the queue into no-ops.
 */
#include "Recording/RTSP/RTSPAudioMonitor.h"

#include "Platform/Log.h"
#include "Platform/Media/AudioMonitorOutput.h"
#include "Platform/QueueTimer.h"
#include "Platform/SerialQueue.h"

#include <cmath>

using namespace Platform::Media;

RTSPAudioMonitor::RTSPAudioMonitor(std::shared_ptr<LivePresentationClock> clock,
                                   std::unique_ptr<AudioMonitorOutput> output)
    : m_clock(std::move(clock))
    , m_output(std::move(output))
    , m_queue(std::make_shared<Platform::SerialQueue>(QStringLiteral("zentu.rtsp.audio-monitor"))) {}

RTSPAudioMonitor::~RTSPAudioMonitor() {
    stop();
    m_queue->stop();
}

void RTSPAudioMonitor::start() {
    if (m_isRunning.exchange(true))
        return;
    m_pump = std::make_unique<Platform::QueueTimer>(m_queue, std::chrono::milliseconds(10),
                                                    [this] { drain(HostClock::nowSeconds()); });
}

void RTSPAudioMonitor::enqueue(const SampleBuffer& buffer) {
    if (!m_isRunning.load())
        return;
    // The running flag is tested again inside the job, because stop() may have cleared it after
    // the job was posted.
    m_queue->async([this, buffer] {
        if (!m_isRunning.load())
            return;
        m_pending.push_back(buffer);
        applyCeiling();
        drain(HostClock::nowSeconds());
    });
}

void RTSPAudioMonitor::applyCeiling() {
    double total = 0;
    for (const SampleBuffer& buffer : m_pending)
        total += buffer.duration().seconds();
    if (total <= kCeilingSeconds)
        return;
    bool dropped = false;
    // The newest buffer survives even when it alone exceeds the ceiling. With nine buffers of 1 s
    // the total is 9, one is dropped, and 8 is no longer above the limit.
    while (total > kCeilingSeconds && m_pending.size() >= 2) {
        total -= m_pending.front().duration().seconds();
        m_pending.pop_front();
        ++m_pendingDropped;
        dropped = true;
    }
    const double now = HostClock::nowSeconds();
    if (dropped && now - m_lastPendingWarnHost >= kWarnIntervalSeconds) {
        m_lastPendingWarnHost = now;
        Platform::Log::warning(
            QStringLiteral("[Zentu.RTSP]"),
            QString::asprintf("audio monitor: dropped %d buffers at the %.1fs ceiling — the "
                              "sound has holes in it",
                              m_pendingDropped.load(), kCeilingSeconds));
    }
}

void RTSPAudioMonitor::drain(double hostNowSeconds) {
    if (!m_isRunning.load() || !m_clock->isSettled())
        return; // sound waits for the preview delay to settle; the ceiling bounds the wait
    const double now = m_clock->timelineSeconds(hostNowSeconds);
    if (!std::isfinite(now))
        return;
    while (!m_pending.empty()) {
        const SampleBuffer& buffer = m_pending.front();
        const double start = buffer.presentationTime().seconds();
        const double end = start + buffer.duration().seconds();
        // A buffer is late only when its end has passed: one covering 10.00 to 10.02 is still
        // handed over whole at 10.01 and dropped at 10.03.
        if (!std::isfinite(start) || end < now) {
            m_pending.pop_front();
            ++m_staleDropped; // already late: never played late
            continue;
        }
        if (start > now + kLeadSeconds)
            break; // not due yet
        if (m_output && m_output->queuedSeconds() > 0.5)
            break; // the output is full
        if (m_output)
            m_output->push(reinterpret_cast<const std::int16_t*>(buffer.dataBuffer().data()),
                           buffer.numSamples());
        m_handedUpTo.store(end);
        ++m_handedOver;
        // The reference `buffer` points into the deque, so the pop has to come after its last use.
        m_pending.pop_front();
    }
}

double RTSPAudioMonitor::observedLag(double hostNowSeconds) const {
    if (!m_output || !m_output->hasDevice() || m_handedUpTo.load() <= 0)
        return std::nan("");
    const double playingNow = m_handedUpTo.load() - m_output->latencySeconds();
    return hostNowSeconds - playingNow;
}

void RTSPAudioMonitor::setMuted(bool muted) {
    m_isMuted.store(muted);
    if (m_output)
        m_output->setMuted(muted);
}

std::size_t RTSPAudioMonitor::pendingCount() const {
    // On the monitor's own queue the size is read directly, since a sync there would wait for the
    // very job that is asking.
    if (m_queue->isCurrent())
        return m_pending.size();
    std::size_t count = 0;
    m_queue->sync([&] { count = m_pending.size(); });
    return count;
}

void RTSPAudioMonitor::stop() {
    if (!m_isRunning.exchange(false))
        return;
    if (m_pump)
        m_pump->cancel();
    m_queue->sync([this] { m_pending.clear(); });
}
