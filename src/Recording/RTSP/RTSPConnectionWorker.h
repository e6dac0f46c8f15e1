#pragma once

#include "Recording/RTSP/RTSPConnection.h"
#include "Recording/RTSP/RTSPMessage.h"
#include "Recording/RTSP/RTSPStreamParser.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// The state of one RTSPConnection. Lives on the connection's thread: every member is touched
// only there.
class RTSPConnectionWorker : public QObject {
public:
    using ResponseResult = RTSPConnection::Result<RTSPResponse>;
    using ResponseCompletion = std::function<void(ResponseResult)>;

    RTSPConnectionWorker(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                         const RTSPConnection::Options& options, RTSPConnection& owner);

    void describe(double timeoutSeconds,
                  std::function<void(RTSPConnection::Result<RTSPConnection::Description>)> done);
    void
    connectAndPlay(double timeoutSeconds, RTSPConnection::Selection select,
                   std::function<void(RTSPConnection::Result<QList<RTSPConnection::PlayingTrack>>)> done);
    void teardown();
    const std::vector<double>& readGaps() const { return m_readGaps; }

private:
    void openSocket(double timeoutSeconds, std::function<void(std::optional<RTSPFailure>)> done);
    void send(const QString& method, const QUrl& target, const QList<QPair<QString, QString>>& headers,
              ResponseCompletion done);
    void sendWithChallenge(const QString& method, const QUrl& target,
                           const QList<QPair<QString, QString>>& headers, int attempt,
                           ResponseCompletion done);
    void sendOnce(const QString& method, const QUrl& target, const QList<QPair<QString, QString>>& headers,
                  ResponseCompletion done);
    // Builds one request (with the login's Authorization once a challenge is in force) and writes
    // it; its CSeq, or why it could not be sent.
    std::variant<int, RTSPFailure> writeRequest(const QString& method, const QUrl& target,
                                                const QList<QPair<QString, QString>>& headers);
    void setUpTracks(QList<SDPDescription::MediaTrack> chosen, QUrl base, qsizetype index,
                     QList<RTSPConnection::PlayingTrack> playing, QList<std::optional<std::uint8_t>> replied,
                     std::function<void(RTSPConnection::Result<QList<RTSPConnection::PlayingTrack>>)> done);
    void handleResponse(const RTSPResponse& response, std::optional<int> cseq);
    void reportDisconnect(const RTSPFailure& failure);
    // After each read: a message (head or body) that has begun must be whole within the request
    // time-out, else the connection is reported lost.
    void watchUnfinishedMessage();
    void scheduleKeepalive(double timeoutSeconds);
    void sendKeepalive();

    QUrl m_url;
    std::optional<RTSPCredentials> m_credentials;
    RTSPConnection::Options m_options;
    RTSPConnection& m_owner;
    QTcpSocket* m_socket = nullptr;
    bool m_isTLS = false;
    RTSPStreamParser m_parser;
    QHash<int, ResponseCompletion> m_pending;
    int m_cseq = 0;
    std::optional<RTSPAuthChallenge> m_challenge;
    std::int64_t m_nonceCount = 0;
    bool m_supportsGetParameter = false;
    std::optional<QString> m_sessionIdentifier;
    QUrl m_keepaliveBase;
    QTimer* m_keepaliveTimer = nullptr;
    QTimer* m_messageTimer = nullptr;
    std::uint64_t m_timedMessage = 0; // the parser's messagesRead() when the timed message began
    bool m_isTornDown = false;
    bool m_didReportDisconnect = false;
    bool m_isStreaming = false;
    std::vector<double> m_readGaps;
    double m_lastReadSeconds = 0;
};
