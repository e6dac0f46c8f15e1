#include "Recording/LiveCaptureNetworkSources.h"

#include "Platform/HandOver.h"
#include "Recording/RTSP/RTSPCaptureSession.h"
#include "Recording/Stream/StreamCaptureSession.h"
#include "Recording/Stream/StreamError.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>
#include <thread>

namespace LiveCaptureNetworkSources {

void startRTSP(const QUrl& url, const std::optional<RTSPCredentials>& credentials, double timeoutSeconds,
               LiveCapture::SourceReady ready) {
    auto holder =
        std::make_shared<std::unique_ptr<RTSPCaptureSession>>(std::make_unique<RTSPCaptureSession>());
    RTSPCaptureSession* session = holder->get();
    const QString host = url.host();
    session->startThrowing(
        url, credentials, timeoutSeconds, [holder, ready, host](RTSPCaptureSession::StartResult result) {
            LiveCapture::StartedSource started;
            if (std::holds_alternative<QSize>(result)) {
                started.includesAudio = (*holder)->hasAudio();
                started.source = std::move(*holder);
            } else {
                started.failureText = StreamFailureCopy::rtspMessage(std::get<RTSPFailure>(result), host);
                (*holder)->stop();
                // Dropped on a later turn: the session is still inside its own report.
                QTimer::singleShot(0, QCoreApplication::instance(), [holder] {});
            }
            ready(std::move(started));
        });
}

void startStream(const QUrl& url, double timeoutSeconds, const LiveCapture::HeldFootage& after,
                 LiveCapture::SourceReady ready) {
    // The session is made and dropped on the main thread; its start waits for the first picture,
    // so it runs on a thread of its own, which hands the session back before it ends.
    auto holder =
        std::make_shared<std::unique_ptr<StreamCaptureSession>>(std::make_unique<StreamCaptureSession>());
    (*holder)->continueAfter(after);
    std::thread([holder, url, timeoutSeconds, ready]() mutable {
        const bool started = (*holder)->start(url, timeoutSeconds);
        Platform::invokeOn(
            QCoreApplication::instance(),
            [holder = std::move(holder), started, ready = std::move(ready)] {
                LiveCapture::StartedSource result;
                if (started) {
                    result.includesAudio = (*holder)->recordsAudio();
                    result.source = std::move(*holder);
                } else {
                    (*holder)->stop();
                    result.failureText = StreamFailureCopy::hlsMessage(std::nullopt);
                }
                ready(std::move(result));
            },
            Qt::QueuedConnection);
    }).detach();
}

} // namespace LiveCaptureNetworkSources
