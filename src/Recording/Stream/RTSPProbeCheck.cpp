/*
 * Starts an RTSP session on the main thread while the calling thread waits for the outcome, then
 * reads size and sound and returns. The frame rate comes later: readFrameRate goes on polling on
 * the main thread and reports through onFrameRate, perhaps after check has returned. The shared
 * ProbeSession is held by each queued task, which keeps the session alive until ProbeSession::end
 * drops it.
 */
#include "Recording/Stream/RTSPProbeCheck.h"

#include "Platform/SerialQueue.h"
#include "Recording/RTSP/RTSPCaptureSession.h"

#include <QSize>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

constexpr int kRateReadings = 12;
constexpr int kRateReadingSpacingMs = 100;

// One check's session, made, used and dropped on the main thread; the outcome of its start is
// handed to the waiting thread.
struct ProbeSession {
    // Not covered by `lock`, which guards only the outcome; every use has to be on the main
    // thread.
    std::unique_ptr<RTSPCaptureSession> session; // main thread
    std::mutex lock;
    std::condition_variable started;
    std::optional<RTSPCaptureSession::StartResult> outcome;

    // Main thread; a later turn, never inside the session's own report.
    static void end(const std::shared_ptr<ProbeSession>& probe) {
        Platform::runOnMain([probe] {
            // end can be queued more than once, for instance on cancelling and again on the
            // failure that follows. The later turns find no session and do nothing.
            if (probe->session) {
                probe->session->stop();
                probe->session.reset();
            }
        });
    }
};

// Main thread: one reading of the frame rate, then the next a tenth of a second later.
void readFrameRate(std::shared_ptr<ProbeSession> probe, std::function<bool()> cancelled,
                   std::function<void(double)> onFrameRate, int attempt) {
    // Another queued end has already dropped the session, so the chain of readings stops without a
    // report.
    if (!probe->session)
        return;
    if (cancelled()) {
        ProbeSession::end(probe);
        return;
    }
    if (const auto rate = StreamProbe::frameRateFromIntervals(probe->session->rtpIntervals())) {
        // Ending is only queued here, so the session outlives this turn. If the readings run out
        // or the check is cancelled, onFrameRate is not called.
        ProbeSession::end(probe);
        onFrameRate(*rate);
        return;
    }
    if (attempt >= kRateReadings) {
        ProbeSession::end(probe);
        return;
    }
    Platform::runOnMainAfter(kRateReadingSpacingMs, [probe, cancelled, onFrameRate, attempt] {
        readFrameRate(probe, cancelled, onFrameRate, attempt + 1);
    });
}

std::variant<StreamProbe::RtspStart, StreamError>
check(const QUrl& url, const std::optional<RTSPCredentials>& credentials, double timeoutSeconds,
      const std::function<bool()>& cancelled, const std::function<void(double)>& onFrameRate) {
    // The wait below depends on tasks that the main thread runs; waiting on that thread would
    // block them for good.
    if (Platform::isMainThread())
        return StreamError::other(QStringLiteral("RTSPProbeCheck"),
                                  QStringLiteral("An RTSP check cannot wait on the main thread."));
    auto probe = std::make_shared<ProbeSession>();
    Platform::runOnMain([probe, url, credentials, timeoutSeconds] {
        probe->session = std::make_unique<RTSPCaptureSession>();
        probe->session->setLiveAudioMuted(true);
        probe->session->startThrowing(url, credentials, timeoutSeconds,
                                      [probe](RTSPCaptureSession::StartResult result) {
                                          std::lock_guard lock(probe->lock);
                                          probe->outcome = std::move(result);
                                          probe->started.notify_all();
                                      });
    });

    bool stopping = false;
    RTSPCaptureSession::StartResult outcome;
    {
        std::unique_lock lock(probe->lock);
        while (!probe->outcome) {
            // The short wait lets cancelled() be polled about every 50 ms. After cancelling, the
            // loop still waits for the session to report, and `stopping` keeps it from queuing
            // another end each round.
            probe->started.wait_for(lock, std::chrono::milliseconds(50));
            if (!stopping && !probe->outcome && cancelled()) {
                // stop() ends the start with a cancelled failure.
                stopping = true;
                ProbeSession::end(probe);
            }
        }
        outcome = *probe->outcome;
    }
    if (const auto* failure = std::get_if<RTSPFailure>(&outcome)) {
        ProbeSession::end(probe);
        // A failure of any kind that arrives after the caller gave up is also told as cancelled.
        if (failure->kind == RTSPFailure::Kind::Cancelled || cancelled())
            return StreamError::cancelled();
        return StreamError::fromRtsp(*failure);
    }
    // The start may succeed just as the caller gives up, so the running session has to be ended
    // here too.
    if (cancelled()) {
        ProbeSession::end(probe);
        return StreamError::cancelled();
    }
    const QSize size = std::get<QSize>(outcome);
    StreamProbe::RtspStart start{size.width(), size.height(), false};
    // The session is only touched on the main thread: read its sound there, then the frame rate.
    std::mutex readLock;
    std::condition_variable read;
    bool hasRead = false;
    // Captures start, readLock, read and hasRead by reference. That holds only because check waits
    // for hasRead before it returns; notifying under the lock keeps the waiter from leaving while
    // notify_all still uses `read`.
    Platform::runOnMain([&, probe, cancelled, onFrameRate] {
        {
            std::lock_guard lock(readLock);
            start.hasAudio = probe->session && probe->session->hasAudio();
            hasRead = true;
            read.notify_all();
        }
        // From here on check may have returned, so this task uses copies only and none of its
        // locals.
        Platform::runOnMainAfter(kRateReadingSpacingMs, [probe, cancelled, onFrameRate] {
            readFrameRate(probe, cancelled, onFrameRate, 1);
        });
    });
    std::unique_lock lock(readLock);
    read.wait(lock, [&] { return hasRead; });
    return start;
}

} // namespace

namespace RTSPProbeCheck {

StreamProbe::RtspCheck make() {
    return check;
}

} // namespace RTSPProbeCheck
