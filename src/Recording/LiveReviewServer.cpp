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

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct LiveReviewServer::Connection {
    QTcpSocket* socket = nullptr;
    QTimer* timer = nullptr;
    QByteArray head;
    bool answered = false;
};

namespace {

// The whole of a regular file of at most `maxBytes`, opened relative to `directoryFd` without following
// a link; nothing for anything else (a link, a folder, a FIFO, which O_NONBLOCK keeps from blocking).
std::optional<QByteArray> readRegularFileAt(int directoryFd, const QString& name, qint64 maxBytes) {
    const QByteArray encoded = QFile::encodeName(name);
    const int fd = ::openat(directoryFd, encoded.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    std::optional<QByteArray> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= maxBytes) {
        QByteArray read;
        read.reserve(qsizetype(info.st_size));
        char buffer[65536];
        bool failed = false;
        while (read.size() <= maxBytes) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                failed = true;
                break;
            }
            if (got == 0)
                break;
            read.append(buffer, qsizetype(got));
        }
        if (!failed && read.size() <= maxBytes)
            bytes = std::move(read);
    }
    ::close(fd);
    return bytes;
}

} // namespace

namespace {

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

// Closes a connection at once, unanswered, and lets it go.
void closeReviewSocket(QTcpSocket* socket) {
    socket->abort();
    socket->deleteLater();
}

QByteArray reviewAnswer(const QByteArray& status, const QByteArray& type, const QByteArray& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
           "\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n" + body;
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
    while (QTcpSocket* socket = m_listener->nextPendingConnection()) {
        socket->setParent(m_context);
        if (int(m_connections.size()) >= kMaxConnections && !makeRoom()) {
            noteCapped(true);
            closeReviewSocket(socket); // every one is being answered: closed unanswered
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connection->timer = new QTimer(socket);
        connection->timer->setSingleShot(true);
        m_connections.push_back(connection);
        // A peer that sends nothing, or too slowly, is closed when its time is up.
        QObject::connect(connection->timer, &QTimer::timeout, socket,
                         [socket] { closeReviewSocket(socket); });
        connection->timer->start(m_readTimeoutMs);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { handle(connection); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [socket] { socket->deleteLater(); });
        QObject::connect(socket, &QObject::destroyed, m_context, [this, socket] {
            std::erase_if(m_connections, [socket](const auto& open) { return open->socket == socket; });
        });
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket,
                         [socket](QAbstractSocket::SocketError) { socket->deleteLater(); });
    }
}

bool LiveReviewServer::makeRoom() {
    // The oldest peer that has sent nothing yet, else the oldest one still sending its request.
    auto idle = std::find_if(m_connections.begin(), m_connections.end(),
                             [](const auto& open) { return !open->answered && open->head.isEmpty(); });
    if (idle == m_connections.end())
        idle = std::find_if(m_connections.begin(), m_connections.end(),
                            [](const auto& open) { return !open->answered; });
    if (idle == m_connections.end())
        return false;
    QTcpSocket* socket = (*idle)->socket;
    m_connections.erase(idle); // it no longer counts; its socket goes on a later turn
    closeReviewSocket(socket);
    noteCapped(false);
    return true;
}

void LiveReviewServer::noteCapped(bool refused) {
    int& count = refused ? m_refusedConnections : m_closedToMakeRoom;
    qint64& lastLine = refused ? m_lastRefusalLogAt : m_lastMakeRoomLogAt;
    ++count;
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count();
    if (lastLine != 0 && now - lastLine < kRefusalLogSpacingMs)
        return;
    lastLine = now;
    RecordingWriter::appendDiagnostic(
        refused
            ? QStringLiteral("[Zentu.LiveHLS] review request refused: all %1 connections are being answered "
                             "(%2 refused since the last such line)\n")
                  .arg(kMaxConnections)
                  .arg(count)
            : QStringLiteral("[Zentu.LiveHLS] %1 connections open: %2 idle peer(s) closed to make room\n")
                  .arg(kMaxConnections)
                  .arg(count));
    count = 0;
}

void LiveReviewServer::handle(const std::shared_ptr<Connection>& connection) {
    QTcpSocket* socket = connection->socket;
    if (connection->answered) {
        socket->readAll(); // the rest of a request already answered is never read
        return;
    }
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
    auto answer = [&](const QByteArray& bytes) {
        socket->write(bytes);
        socket->disconnectFromHost(); // after the answer has been written
    };
    if (end < 0) { // a head over the limit
        refuse(QStringLiteral("(request head over %1 bytes)").arg(kMaxHeadBytes));
        answer(reviewAnswer("431 Request Header Fields Too Large", "text/plain", {}));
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
        if (const std::optional<QByteArray> body = fileAt(pieces[1])) {
            const QByteArray type =
                pieces[1].endsWith(QLatin1String(".m3u8")) ? "application/vnd.apple.mpegurl" : "video/mp4";
            answer(reviewAnswer("200 OK", type, *body));
            return;
        }
    }
    refuse(requestLine);
    answer(reviewAnswer("404 Not Found", "text/plain", {}));
}

std::optional<QByteArray> LiveReviewServer::fileAt(const QString& requestPath) const {
    const QStringList pieces = requestPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.size() != 2 || pieces[0] != m_token)
        return std::nullopt;
    const QString& name = pieces[1];
    // No percent-decoding and no query: a name with "%" or "?" is simply not a file name here.
    if (name.isEmpty() || name.contains(QLatin1String("..")) || !reviewNameCharactersAllowed(name))
        return std::nullopt;
    // Only a regular file of the folder itself, opened as one step: a link swapped in is never followed.
    return readRegularFileAt(m_directoryFd, name, kMaxFileBytes);
}

void LiveReviewServer::refuse(const QString& requestLine) {
    // Kept for the failure dump, which goes to a log: the token itself never does.
    QString kept = requestLine;
    kept.replace(m_token, QStringLiteral("<token>"));
    std::lock_guard lock(m_mutex);
    if (m_refused.size() < kMaxRefusedPaths)
        m_refused.append(kept);
}
