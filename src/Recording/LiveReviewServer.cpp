#include "Recording/LiveReviewServer.h"

#include "Platform/Crypto.h"
#include "Platform/HandOver.h"
#include "Recording/RecordingWriter.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <future>
#include <limits>

#include <cerrno>
#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

struct LiveReviewServer::Connection {
    QTcpSocket* socket = nullptr;
    QTimer* timer = nullptr;
    QByteArray head;
    bool answered = false;
    // The server's count of signs of life (a connection, request bytes, answer bytes taken) at this
    // peer's last one: the lowest is the peer that has been quiet the longest.
    quint64 lastSign = 0;
    qint64 openedAtMs = 0;    // monotonic
    qint64 answerBeganMs = 0; // monotonic: when its file's answer began; 0 for none
    qint64 lastTakenMs = 0;   // monotonic: when the peer was last seen taking more of it
    qint64 answerLeft = std::numeric_limits<qint64>::max(); // of it not with the peer then
    int file = -1;       // the file being sent, read from where the last piece ended
    qint64 fileLeft = 0; // its bytes not queued yet
    Connection() = default;
    // Whether the peer has taken more of its answer since the server last looked (noted as now). That
    // the system took more from the server (bytesWritten) says little: its buffers can hold megabytes of
    // an answer, and take more only once much of that has gone. So this counts what has not reached the
    // peer yet: what the server holds and the system's send queue (not yet acknowledged by the peer).
    bool tookMore(qint64 nowMs) {
        int unacknowledged = 0;
        if (::ioctl(int(socket->socketDescriptor()), SIOCOUTQ, &unacknowledged) != 0)
            unacknowledged = 0; // closed: all of it went
        const qint64 left = fileLeft + socket->bytesToWrite() + unacknowledged;
        if (left >= answerLeft)
            return false;
        answerLeft = left;
        lastTakenMs = nowMs;
        return true;
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() {
        if (file >= 0)
            ::close(file);
    }
};

namespace {

// A regular file of at most `maxBytes`, opened relative to `directoryFd` without following a link,
// and its size; -1 for anything else (a link, a folder, a FIFO, which O_NONBLOCK keeps from blocking).
int openRegularFileAt(int directoryFd, const QString& name, qint64 maxBytes, qint64* size) {
    const QByteArray encoded = QFile::encodeName(name);
    const int fd = ::openat(directoryFd, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        ::close(fd);
        return -1;
    }
    *size = qint64(info.st_size);
    return fd;
}

// Up to `count` bytes of `fd` from where the last read ended; empty when it has no more or fails.
QByteArray readPiece(int fd, qint64 count) {
    QByteArray piece(qsizetype(count), Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(fd, piece.data(), size_t(count));
        if (got < 0 && errno == EINTR)
            continue;
        piece.truncate(got > 0 ? qsizetype(got) : 0);
        return piece;
    }
}

bool reviewNameCharactersAllowed(const QString& name) {
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                             u == '.' || u == '_' || u == '-';
        if (!allowed)
            return false;
    }
    return true;
}

// Closes a connection at once, dropping whatever of its answer has not been sent, and lets it go.
void closeReviewSocket(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QByteArray reviewHead(const QByteArray& status, const QByteArray& type, qint64 length) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(length) +
           "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
}

} // namespace

std::unique_ptr<LiveReviewServer> LiveReviewServer::create(const QString& directory, int readTimeoutMs) {
    const QByteArray random = Platform::Crypto::randomBytes(16);
    if (random.size() != 16)
        return nullptr;
    std::unique_ptr<LiveReviewServer> server(new LiveReviewServer());
    server->m_directory = directory;
    // Held from now on: a link put in the folder's place later leads nowhere.
    server->m_directoryFd =
        ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (server->m_directoryFd < 0) {
        RecordingWriter::appendDiagnostic(
            QStringLiteral("[Zentu.LiveHLS] listener failed: the session folder cannot be opened\n"));
        return nullptr;
    }
    server->m_readTimeoutMs = std::max(1, readTimeoutMs);
    server->m_token = QString::fromLatin1(random.toHex());
    LiveReviewServer* raw = server.get();
    // The listener is made on the server's thread before its event loop runs, and the answer comes
    // back through a future: a hand-over the thread sanitizer sees, unlike a blocking queued call.
    std::promise<QString> listening; // empty: listening
    std::future<QString> answer = listening.get_future();
    server->m_context = new QObject();
    server->m_thread = QThread::create([raw, listening = std::move(listening)]() mutable {
        raw->m_listener = new QTcpServer(raw->m_context);
        raw->m_listener->setMaxPendingConnections(kMaxConnections);
        if (!raw->m_listener->listen(QHostAddress::LocalHost, 0)) {
            listening.set_value(raw->m_listener->errorString());
            return; // the thread ends; the context goes with it
        }
        raw->m_port = raw->m_listener->serverPort();
        raw->m_admitTimer = new QTimer(raw->m_context);
        raw->m_admitTimer->setSingleShot(true);
        QObject::connect(raw->m_admitTimer, &QTimer::timeout, raw->m_context, [raw] { raw->accept(); });
        QObject::connect(raw->m_listener, &QTcpServer::newConnection, raw->m_context,
                         [raw] { raw->accept(); });
        listening.set_value(QString());
        QEventLoop loop; // until the thread is told to quit
        loop.exec();
    });
    server->m_thread->setObjectName(QStringLiteral("zentu.livehls.server"));
    server->m_context->moveToThread(server->m_thread);
    QObject::connect(server->m_thread, &QThread::finished, server->m_context, &QObject::deleteLater);
    server->m_thread->start();
    const QString failure = answer.get();
    if (!failure.isEmpty() || server->m_port == 0) {
        RecordingWriter::appendDiagnostic(QStringLiteral("[Zentu.LiveHLS] listener failed: %1\n")
                                              .arg(failure.isEmpty() ? QStringLiteral("no port") : failure));
        return nullptr; // the destructor ends the thread
    }
    return server;
}

LiveReviewServer::~LiveReviewServer() {
    cancel();
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread; // the context went with the thread's end (deleteLater)
    }
    if (m_directoryFd >= 0)
        ::close(m_directoryFd);
}

void LiveReviewServer::cancel() {
    {
        std::lock_guard lock(m_mutex);
        if (m_cancelled)
            return;
        m_cancelled = true;
    }
    if (!m_thread || !m_thread->isRunning())
        return;
    Platform::invokeOn(
        m_context,
        [this] {
            if (m_listener)
                m_listener->close();
            // Open connections go with their parent: each socket is a child of the context.
            const auto sockets = m_context->findChildren<QTcpSocket*>();
            for (QTcpSocket* socket : sockets)
                closeReviewSocket(socket);
        },
        Qt::BlockingQueuedConnection);
}

QUrl LiveReviewServer::playlistUrl() const {
    if (m_port == 0)
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2/index.m3u8").arg(m_port).arg(m_token));
}

QStringList LiveReviewServer::refusedRequests() const {
    std::lock_guard lock(m_mutex);
    return m_refused;
}

void LiveReviewServer::accept() {
    if (!m_listener->isListening())
        return;
    if (m_acceptPaused) {
        m_acceptPaused = false;
        m_listener->resumeAccepting();
    }
    while (m_listener->hasPendingConnections()) {
        if (int(m_connections.size()) >= kMaxConnections) {
            if (const qint64 waitMs = makeRoom(); waitMs > 0) {
                // Every open peer came moments ago or is reading its answer within its turn: the next
                // ones wait in the system's queue, in the order they came, until one of these has had
                // its first turn or ended its reading turn.
                m_acceptPaused = true;
                m_listener->pauseAccepting();
                m_admitTimer->start(int(waitMs));
                return;
            }
        }
        QTcpSocket* socket = m_listener->nextPendingConnection();
        socket->setParent(m_context);
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->lastSign = ++m_signs;
        connection->openedAtMs = monotonicMs();
        connection->timer = new QTimer(socket);
        connection->timer->setSingleShot(true);
        // Never before its time (a coarse timer may fire 5% early): the log names the time it waited.
        connection->timer->setTimerType(Qt::PreciseTimer);
        m_connections.push_back(connection);
        // A peer that sends nothing, or too slowly, is closed when its time is up, and so is one that
        // stops taking its answer.
        QObject::connect(connection->timer, &QTimer::timeout, socket, [this, connection] {
            if (connection->answered)
                noteClosing(Closing::CutOff);
            closeReviewSocket(connection->socket);
        });
        connection->timer->start(m_readTimeoutMs);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { handle(connection); });
        // The answer's time-out runs from the peer's last progress: each piece it takes starts it again.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, connection](qint64) {
            connection->lastSign = ++m_signs;
            if (connection->answerBeganMs > 0)
                connection->tookMore(monotonicMs());
            connection->timer->start(m_readTimeoutMs);
            sendMore(connection);
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket] { socket->deleteLater(); });
        QObject::connect(socket, &QObject::destroyed, m_context, [this, socket] {
            std::erase_if(m_connections, [socket](const auto& open) { return open->socket == socket; });
            if (m_acceptPaused)
                m_admitTimer->start(0); // a place is free for the next peer waiting
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                         [socket](QAbstractSocket::SocketError) { socket->deleteLater(); });
        // What a peer that waited for its place sent meanwhile was told before anyone listened.
        if (socket->bytesAvailable() > 0)
            handle(connection);
        else if (socket->state() != QAbstractSocket::ConnectedState)
            closeReviewSocket(socket); // gone while it waited
    }
}

qint64 LiveReviewServer::makeRoom() {
    const qint64 now = monotonicMs();
    auto quietest = m_connections.end();
    qint64 firstMayGo = std::numeric_limits<qint64>::max();
    for (auto open = m_connections.begin(); open != m_connections.end(); ++open) {
        // Looked at now: a busy machine may keep this thread from hearing of a reader's progress.
        if ((*open)->answerBeganMs > 0 && (*open)->tookMore(now))
            (*open)->lastSign = ++m_signs;
        if (const qint64 mayGo = givesWayAtMs(**open); mayGo > now) {
            firstMayGo = std::min(firstMayGo, mayGo);
            continue;
        }
        if (quietest == m_connections.end() || (*open)->lastSign < (*quietest)->lastSign)
            quietest = open;
    }
    if (quietest == m_connections.end())
        return std::max<qint64>(1, firstMayGo - now);
    QTcpSocket* socket = (*quietest)->socket;
    m_connections.erase(quietest); // it no longer counts; its socket goes on a later turn
    closeReviewSocket(socket);
    noteClosing(Closing::MadeRoom);
    return 0;
}

qint64 LiveReviewServer::givesWayAtMs(const Connection& connection) {
    // A peer that came moments ago has not had its turn to ask, or to take its answer's start, yet.
    const qint64 firstTurnEnds = connection.openedAtMs + kFirstTurnMs;
    if (connection.answerBeganMs == 0)
        return firstTurnEnds;
    // One that goes on taking its answer keeps its place until its reading turn is over: a slow reader
    // half through its answer is not cut off, while slow readers never hold every place for good.
    const qint64 readingEnds =
        std::min(connection.lastTakenMs + kReadingPauseMs, connection.answerBeganMs + kReadingTurnMs);
    return std::max(firstTurnEnds, readingEnds);
}

void LiveReviewServer::noteClosing(Closing kind) {
    int& count = m_closings[std::size_t(kind)];
    qint64& lastLine = m_lastClosingLine[std::size_t(kind)];
    ++count;
    const qint64 now = monotonicMs();
    if (lastLine != 0 && now - lastLine < kRefusalLogSpacingMs)
        return;
    lastLine = now;
    switch (kind) {
    case Closing::MadeRoom:
        RecordingWriter::appendDiagnostic(
            QStringLiteral("[Zentu.LiveHLS] %1 connections open: %2 peer(s) quiet the longest closed to make "
                           "room\n")
                .arg(kMaxConnections)
                .arg(count));
        break;
    case Closing::CutOff:
        RecordingWriter::appendDiagnostic(
            QStringLiteral("[Zentu.LiveHLS] review answer cut off: the peer took nothing for %1 ms "
                           "(%2 since the last such line)\n")
                .arg(m_readTimeoutMs)
                .arg(count));
        break;
    }
    count = 0;
}

void LiveReviewServer::handle(const std::shared_ptr<Connection>& connection) {
    QTcpSocket* socket = connection->socket;
    if (connection->answered) {
        socket->readAll(); // the rest of a request already answered is never read
        return;
    }
    connection->lastSign = ++m_signs;
    connection->head += socket->read(kMaxHeadBytes + 1 - connection->head.size());
    // Empty lines before the request line are skipped; the head ends at the first empty line after it.
    qsizetype start = 0;
    while (connection->head.mid(start, 2) == "\r\n")
        start += 2;
    const qsizetype end = connection->head.indexOf("\r\n\r\n", start);
    if (end < 0 && connection->head.size() <= kMaxHeadBytes)
        return; // wait for the rest of the head
    connection->answered = true;
    connection->timer->start(m_readTimeoutMs); // a peer that does not take its answer is closed too
    auto answer = [&](const QByteArray& status) {
        socket->write(reviewHead(status, "text/plain", 0));
        socket->disconnectFromHost(); // after the answer has been written
    };
    if (end < 0) { // a head over the limit
        refuse(QStringLiteral("(request head over %1 bytes)").arg(kMaxHeadBytes));
        answer("431 Request Header Fields Too Large");
        return;
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(connection->head.mid(start, end - start));
    if (decoder.hasError()) {
        closeReviewSocket(socket); // not text: closed unanswered
        return;
    }
    QString requestLine;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        if (!line.isEmpty()) {
            requestLine = line;
            break;
        }
    }
    if (requestLine.isEmpty()) {
        closeReviewSocket(socket);
        return;
    }
    const QStringList pieces = requestLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.size() >= 2 && pieces[0] == QLatin1String("GET")) {
        qint64 size = 0;
        connection->file = openFileAt(pieces[1], &size);
        if (connection->file >= 0) {
            const QByteArray type =
                pieces[1].endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp4";
            connection->fileLeft = size; // the size when opened: a file that grows meanwhile is cut there
            connection->answerBeganMs = monotonicMs();
            connection->lastTakenMs = connection->answerBeganMs;
            socket->write(reviewHead("200 OK", type, size));
            sendMore(connection);
            return;
        }
    }
    refuse(requestLine);
    answer("404 Not Found");
}

void LiveReviewServer::sendMore(const std::shared_ptr<Connection>& connection) {
    QTcpSocket* socket = connection->socket;
    if (connection->file < 0 || socket->state() != QAbstractSocket::ConnectedState)
        return;
    while (connection->fileLeft > 0 && socket->bytesToWrite() + kSendPieceBytes <= kMaxQueuedBytes) {
        const QByteArray piece = readPiece(connection->file, std::min(connection->fileLeft, kSendPieceBytes));
        if (piece.isEmpty()) { // the file shrank or cannot be read: the answer cannot be whole
            closeReviewSocket(socket);
            return;
        }
        connection->fileLeft -= piece.size();
        socket->write(piece);
    }
    const qint64 queued = socket->bytesToWrite();
    if (queued > m_largestQueued.load(std::memory_order_relaxed))
        m_largestQueued.store(queued, std::memory_order_relaxed);
    if (connection->fileLeft == 0) {
        ::close(connection->file);
        connection->file = -1;
        socket->disconnectFromHost(); // after the last piece has been written
    }
}

int LiveReviewServer::openFileAt(const QString& requestPath, qint64* size) const {
    const QStringList pieces = requestPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() != 2 || pieces[0] != m_token)
        return -1;
    const QString& name = pieces[1];
    // No percent-decoding and no query: a name with "%" or "?" is simply not a file name here.
    if (name.isEmpty() || name.contains(QLatin1String("..")) || !reviewNameCharactersAllowed(name))
        return -1;
    // Only a regular file of the folder itself, opened as one step: a link swapped in is never followed.
    return openRegularFileAt(m_directoryFd, name, kMaxFileBytes, size);
}

void LiveReviewServer::refuse(const QString& requestLine) {
    // Kept for the failure dump, which goes to a log: the token itself never does.
    QString kept = requestLine;
    kept.replace(m_token, QStringLiteral("<token>"));
    std::lock_guard lock(m_mutex);
    if (m_refused.size() < kMaxRefusedPaths)
        m_refused.append(kept);
}
