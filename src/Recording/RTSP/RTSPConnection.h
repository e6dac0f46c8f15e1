#pragma once

#include "Recording/RTSP/RTSPAuth.h"
#include "Recording/RTSP/RTSPFailure.h"
#include "Recording/RTSP/SDPDescription.h"

#include <QThread>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class RTSPConnectionWorker;

// One RTSP/1.0 session over one TCP connection (TLS for rtsps, verified, never plain instead),
// with the RTP of the chosen tracks interleaved on it; no UDP port is opened. A Basic login goes
// over plain rtsp:// only when its credentials allow it (allowsBasicOverPlainRTSP). The socket, its
// parser and its timers live on a thread of the connection's own with its own event loop, so a
// slow consumer elsewhere never delays keepalives.
// Use: set onPacket and onDisconnect, call describe() or connectAndPlay() once, then teardown()
// (also after a failure). Completions and onPacket run on the connection's thread; onDisconnect
// is posted to the main thread.
class RTSPConnection {
public:
    struct Options {
        // "Zentu/" + this in the User-Agent: the program's version, "1.0" when it has none.
        QString userAgentVersion = defaultUserAgentVersion();
        // A request's answer must come within this, and so must the rest of any message the
        // server has begun (a message cut off holds up the stream's packets behind it).
        int requestTimeoutMs = 15000;
        // Diagnostics: note the time between socket reads (at most 20,000 gaps).
        bool samplesReadGaps = false;
    };
    struct Description {
        SDPDescription sdp;
        QUrl base; // the content base as found (not its wire form)
    };
    struct PlayingTrack {
        SDPDescription::MediaTrack track;
        std::uint8_t channel = 0; // RTP; RTCP is channel + 1
        std::optional<std::uint32_t> startRTPTimestamp;
    };
    template <typename T>
    using Result = std::variant<T, RTSPFailure>;
    static QString defaultUserAgentVersion();
    using Selection = std::function<Result<QList<SDPDescription::MediaTrack>>(const SDPDescription&)>;

    RTSPConnection(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                   const Options& options);
    RTSPConnection(const QUrl& url, const std::optional<RTSPCredentials>& credentials);
    ~RTSPConnection(); // tears down and stops the thread

    // Every interleaved frame, on the connection's thread, in stream order. Set before starting.
    // Installed by the RTSP capture session; while empty, received frames go nowhere.
    std::function<void(std::uint8_t channel, const QByteArray& payload)> onPacket;
    // A connection lost while streaming, on the main thread, once.
    // Installed by the RTSP capture session; while empty, a lost stream is not reported.
    std::function<void(const RTSPFailure&)> onDisconnect;

    // Connect (within timeoutSeconds), OPTIONS, DESCRIBE.
    void describe(double timeoutSeconds, std::function<void(Result<Description>)> completion);
    // describe, then SETUP of each track `select` chooses (on the connection's thread), PLAY.
    void connectAndPlay(double timeoutSeconds, Selection select,
                        std::function<void(Result<QList<PlayingTrack>>)> completion);
    // The check before a capture starts: connect, log in if needed, read the description and accept
    // the address only when it offers an H.264 video track. Nothing is set up or played. The
    // completion runs on the main thread with no failure when the address will do.
    static void preflight(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                          double timeoutSeconds, std::function<void(std::optional<RTSPFailure>)> completion,
                          const Options& options);
    static void preflight(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                          double timeoutSeconds, std::function<void(std::optional<RTSPFailure>)> completion);
    // Sends TEARDOWN when a session exists, fails waiting requests, closes the socket. Returns
    // once done: no callback runs after it. Any thread but the connection's own.
    void teardown();
    // The seconds between socket reads, when sampled; read it after teardown(), when the receive
    // loop has stopped. Not on the connection's thread.
    std::vector<double> readGaps() const;

private:
    QThread m_thread;
    RTSPConnectionWorker* m_worker = nullptr;
};
