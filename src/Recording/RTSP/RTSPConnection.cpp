#include "Recording/RTSP/RTSPConnection.h"

#include "Platform/HandOver.h"
#include "Recording/RTSP/RTSPConnectionWorker.h"

#include <QCoreApplication>

QString RTSPConnection::defaultUserAgentVersion() {
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0") : version;
}

RTSPConnection::RTSPConnection(const QUrl& url, const std::optional<RTSPCredentials>& credentials)
    : RTSPConnection(url, credentials, Options{}) {}

RTSPConnection::RTSPConnection(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                               const Options& options) {
    m_thread.setObjectName(QStringLiteral("zentu.rtsp.connection"));
    m_worker = new RTSPConnectionWorker(url, credentials, options, *this);
    m_worker->moveToThread(&m_thread);
    // Deleted on its own thread as that thread ends (its socket and timers with it), directly:
    // a deferred deletion would wait for an event loop that may never run again, as when the
    // application object is already gone.
    QObject::connect(
        &m_thread, &QThread::finished, &m_thread, [worker = m_worker] { delete worker; },
        Qt::DirectConnection);
    m_thread.start();
}

RTSPConnection::~RTSPConnection() {
    teardown();
    m_thread.quit();
    m_thread.wait();
    m_worker = nullptr; // deleted as the thread finished
}

void RTSPConnection::describe(double timeoutSeconds, std::function<void(Result<Description>)> completion) {
    Platform::invokeOn(m_worker, [worker = m_worker, timeoutSeconds, completion = std::move(completion)] {
        worker->describe(timeoutSeconds, completion);
    });
}

void RTSPConnection::connectAndPlay(double timeoutSeconds, Selection select,
                                    std::function<void(Result<QList<PlayingTrack>>)> completion) {
    Platform::invokeOn(m_worker, [worker = m_worker, timeoutSeconds, select = std::move(select),
                                  completion = std::move(completion)] {
        worker->connectAndPlay(timeoutSeconds, select, completion);
    });
}

std::vector<double> RTSPConnection::readGaps() const {
    std::vector<double> gaps;
    if (!m_thread.isRunning())
        return gaps;
    Platform::invokeOn(
        m_worker, [worker = m_worker, &gaps] { gaps = worker->readGaps(); }, Qt::BlockingQueuedConnection);
    return gaps;
}

void RTSPConnection::teardown() {
    if (!m_thread.isRunning())
        return;
    Platform::invokeOn(
        m_worker, [worker = m_worker] { worker->teardown(); }, Qt::BlockingQueuedConnection);
}

void RTSPConnection::preflight(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                               double timeoutSeconds,
                               std::function<void(std::optional<RTSPFailure>)> completion,
                               const Options& options) {
    // Owned by the main-thread step below: the connection cannot be torn down or destroyed on its
    // own thread, where the description arrives.
    auto* connection = new RTSPConnection(url, credentials, options);
    connection->describe(timeoutSeconds, [connection, completion](Result<Description> described) {
        std::optional<RTSPFailure> failure;
        if (const auto* failed = std::get_if<RTSPFailure>(&described)) {
            failure = *failed;
        } else {
            const SDPDescription::MediaTrack* video = std::get<Description>(described).sdp.videoTrack();
            if (!video)
                failure = RTSPFailure::of(RTSPFailure::Kind::NoPlayableVideoTrack);
            else if (video->encodingName != "H264")
                failure = RTSPFailure::of(RTSPFailure::Kind::NoPlayableVideoTrack, video->encodingName);
        }
        Platform::invokeOn(QCoreApplication::instance(), [connection, completion, failure] {
            connection->teardown();
            delete connection;
            if (completion)
                completion(failure);
        });
    });
}

void RTSPConnection::preflight(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                               double timeoutSeconds,
                               std::function<void(std::optional<RTSPFailure>)> completion) {
    preflight(url, credentials, timeoutSeconds, std::move(completion), Options{});
}
