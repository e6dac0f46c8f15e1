#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class QThread;
class QTcpServer;
class QTimer;

// Serves one live-review session folder ("init.mp4", "seg<n>.m4s", "index.m3u8") to the program's
// own player over HTTP/1.1 on the loopback interface. Only GET requests for
// "/<token>/<name>" are answered, where the token is 128 secure random bits made for this server
// and the name is one plain file name of the folder; everything else gets a 404 and its request line
// is kept (at most kMaxRefusedPaths) for the failure dump. Every answer closes its connection.
//
// The listener and its connections live on a thread of their own with its own event loop. A peer gets
// kReadTimeoutMs to send a whole request head of at most kMaxHeadBytes; at most kMaxConnections are
// open at once: a new peer then takes the place of the one that has been quiet the longest (nothing of
// its request received and nothing of its answer taken since) among those that may give way. Any peer
// past its first kFirstTurnMs may, except one reading its answer: its file's answer began less than
// kReadingTurnMs ago and it took some of it within the last kReadingPauseMs (what of it has not
// reached the peer yet, held by the server or in the system's send queue, shrank). So a peer that sits
// idle, holds its answer unread or has stopped reading gives way, one that reads is not cut off for a
// newcomer before its reading turn is over, and a crowd of slow readers lets the player in once their
// reading turns are over. While no open peer may give way, new ones wait in the system's queue, in the
// order they came, rather than being turned away. So peers that hold answers they do not read, read
// them a trickle at a time, or come back as soon as they are let go, never shut the player out; the
// capture diagnostic log tells how many were let go. Files are opened relative to the session folder,
// which is held open from the start, without following a symbolic link (neither the folder's nor the
// file's), and sent in pieces of kSendPieceBytes: a connection never holds more than kMaxQueuedBytes
// of its answer waiting to be sent, and its time-out starts again whenever the peer takes some of it,
// so a slow but steady reader gets a file of any size whole while one that stops reading is let go.
// The token is never logged: it appears only in playlistUrl().
class LiveReviewServer {
public:
    static constexpr int kMaxConnections = 16;
    // A new peer keeps its place at least this long: its turn to ask and to take its answer's start.
    static constexpr int kFirstTurnMs = 250;
    // A peer reading its answer keeps its place while it takes some of it at least this often...
    static constexpr int kReadingPauseMs = 1000;
    // ...for at most this long from the answer's start; past it a slow reader gives way like any other.
    static constexpr int kReadingTurnMs = 5000;
    static constexpr int kMaxHeadBytes = 8192;
    static constexpr int kReadTimeoutMs = 5000;
    static constexpr int kMaxRefusedPaths = 20;
    static constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
    static constexpr qint64 kSendPieceBytes = 64 * 1024;
    static constexpr qint64 kMaxQueuedBytes = 4 * kSendPieceBytes;
    // Closings that make room and answers cut off for a peer that stopped taking them are each logged
    // at most this often (with their counts).
    static constexpr int kRefusalLogSpacingMs = 5000;

    // Starts listening on 127.0.0.1 at a port the system picks; null when that fails (the failure is
    // written to the capture diagnostic log) or when no secure random token can be made.
    static std::unique_ptr<LiveReviewServer> create(const QString& directory,
                                                    int readTimeoutMs = kReadTimeoutMs);
    ~LiveReviewServer(); // stops listening, closes every connection and ends the thread
    LiveReviewServer(const LiveReviewServer&) = delete;
    LiveReviewServer& operator=(const LiveReviewServer&) = delete;

    const QString& directory() const { return m_directory; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>/<token>/index.m3u8". Any thread.
    QUrl playlistUrl() const;
    // The first request lines refused so far, oldest first. Any thread.
    QStringList refusedRequests() const;
    // The most bytes of an answer that one connection has held waiting to be sent so far (at most
    // kMaxQueuedBytes). Any thread.
    qint64 largestQueuedAnswerBytes() const { return m_largestQueued.load(std::memory_order_relaxed); }

    // Stops answering: the listener and open connections are closed. Idempotent; any thread.
    void cancel();

private:
    LiveReviewServer() = default;
    struct Connection;
    void accept();
    // At the cap: closes the peer that has been quiet the longest among those that may give way and
    // returns 0; else the milliseconds until the first of them may.
    qint64 makeRoom();
    // The monotonic ms from which `connection` may give way to a newcomer (see the class comment).
    static qint64 givesWayAtMs(const Connection& connection);
    enum class Closing { MadeRoom, CutOff };
    void noteClosing(Closing kind);
    void handle(const std::shared_ptr<Connection>& connection);
    // Queues the next pieces of the file being sent, up to kMaxQueuedBytes; once all of it is
    // queued the connection closes after the last byte has gone.
    void sendMore(const std::shared_ptr<Connection>& connection);
    // The session folder's file at `requestPath`, opened for reading, with its size; -1 for none.
    int openFileAt(const QString& requestPath, qint64* size) const;
    void refuse(const QString& requestLine);

    QString m_directory;
    int m_directoryFd = -1; // the session folder, opened once without following a link
    QString m_token;
    quint16 m_port = 0;
    int m_readTimeoutMs = kReadTimeoutMs;
    QThread* m_thread = nullptr;
    QObject* m_context = nullptr;     // lives on m_thread; owns the listener and the connections
    QTcpServer* m_listener = nullptr; // child of m_context
    QTimer* m_admitTimer = nullptr;   // child of m_context: takes in the peers waiting for a place
    bool m_acceptPaused = false;      // server thread
    std::vector<std::shared_ptr<Connection>> m_connections; // open ones, oldest first; server thread
    quint64 m_signs = 0;                       // signs of life of all peers so far; server thread
    std::array<int, 2> m_closings{};           // of each kind since the last line of them; server thread
    std::array<qint64, 2> m_lastClosingLine{}; // monotonic ms; server thread
    mutable std::mutex m_mutex;
    QStringList m_refused;
    bool m_cancelled = false;
    std::atomic<qint64> m_largestQueued = 0; // written on the server thread
};
