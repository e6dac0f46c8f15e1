#include "App/LiveCapture/RtspStreamCheck.h"

#include "Platform/SerialQueue.h"
#include "Recording/RTSP/RTSPCaptureSession.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

using Session = std::unique_ptr<RTSPCaptureSession>;

// What the main thread's start tells the waiting check thread.
struct Answer {
    std::mutex lock;
    std::condition_variable arrived;
    std::optional<RTSPCaptureSession::StartResult> result;
};

// Main thread: stops the session and drops it on a later turn (it may be inside its own report).
void finish(const std::shared_ptr<Session>& holder) {
    if (!*holder)
        return;
    (*holder)->stop();
    QTimer::singleShot(0, QCoreApplication::instance(), [holder] { holder->reset(); });
}

// Main thread: reads the RTP steps between pictures until there are enough for a median (about a
// third of a second of pictures, so the session is gone before the capture that may follow opens
// its own), or the time is up; hands over the rate when one could be read, then ends the session.
void measure(const std::shared_ptr<Session>& holder, const std::function<void(double)>& onFrameRate,
             const std::shared_ptr<QElapsedTimer>& clock) {
    if (!*holder)
        return;
    const std::vector<std::int64_t> intervals = (*holder)->rtpIntervals();
    if (intervals.size() < 8 && clock->elapsed() < RtspStreamCheck::kMeasureMs) {
        QTimer::singleShot(200, QCoreApplication::instance(),
                           [holder, onFrameRate, clock] { measure(holder, onFrameRate, clock); });
        return;
    }
    if (const std::optional<double> rate = StreamProbe::frameRateFromIntervals(intervals);
        rate && onFrameRate)
        onFrameRate(*rate);
    finish(holder);
}

} // namespace

std::variant<StreamProbe::RtspStart, StreamError>
RtspStreamCheck::check(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                       double timeoutSeconds, const std::function<bool()>& cancelled,
                       const std::function<void(double)>& onFrameRate) {
    auto holder = std::make_shared<Session>();
    auto answer = std::make_shared<Answer>();
    Platform::runOnMain([holder, answer, url, credentials, timeoutSeconds] {
        *holder = std::make_unique<RTSPCaptureSession>();
        (*holder)->setLiveAudioMuted(true);
        (*holder)->startThrowing(url, credentials, timeoutSeconds,
                                 [answer](RTSPCaptureSession::StartResult result) {
                                     std::lock_guard lock(answer->lock);
                                     answer->result = std::move(result);
                                     answer->arrived.notify_all();
                                 });
    });
    std::unique_lock lock(answer->lock);
    while (!answer->result) {
        if (cancelled()) {
            lock.unlock();
            Platform::runOnMain([holder] { finish(holder); });
            return StreamError::cancelled();
        }
        answer->arrived.wait_for(lock, std::chrono::milliseconds(100));
    }
    const RTSPCaptureSession::StartResult result = *answer->result;
    lock.unlock();
    if (const auto* failure = std::get_if<RTSPFailure>(&result)) {
        Platform::runOnMain([holder] { finish(holder); });
        if (failure->kind == RTSPFailure::Kind::Cancelled)
            return StreamError::cancelled();
        return StreamError::fromRtsp(*failure);
    }
    const QSize size = std::get<QSize>(result);
    StreamProbe::RtspStart start;
    start.width = size.width();
    start.height = size.height();
    // Written on the main thread before the start answered.
    start.hasAudio = (*holder)->hasAudio();
    Platform::runOnMain([holder, onFrameRate] {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        measure(holder, onFrameRate, clock);
    });
    return start;
}
