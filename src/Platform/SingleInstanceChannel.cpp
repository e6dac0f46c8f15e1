/*
 * Passes file paths from a later launch to the running one over a local socket. The sender writes
 * a 4-byte length and a JSON object, then waits for a one-byte answer: "1" for taken, "0" for
 * refused. On the listening side accept() checks the peer's user, read() gathers bytes until the
 * message is whole, and decode() checks it before onOpenRequest is called. Both sides must derive
 * the same socket name, which serverName() builds from the user id and ZENTU_HOME.
 */
#include "Platform/SingleInstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

const char kMagic[] = "zentu-open 1";
constexpr int kMaxPathLength = 4096;
// A peer that connects and says nothing is dropped after this long.
constexpr int kPeerTimeoutMs = 5000;

// The largest socket path the system takes (sun_path holds 108 bytes with the terminating zero).
constexpr qsizetype kMaxSocketPathBytes = 107;

// Asks the kernel for the user id at the other end, so nothing the peer sends can affect the
// answer. A failed lookup counts as a different user.
bool isSameUser(const QLocalSocket* socket) {
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) {
        return false;
    }
    return credentials.uid == ::getuid();
}

// A real folder (not a link) of this user that nobody else may enter or write to.
bool isPrivateFolder(const QByteArray& path) {
    // lstat() reports on a link itself, not its target, so a link fails S_ISDIR. The mask covers
    // all group and other bits: mode 0700 gives 0 and passes, 0750 gives 050 and fails.
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & 077) == 0;
}

bool isAcceptablePath(const QString& path) {
    if (path.isEmpty() || path.size() > kMaxPathLength || !QDir::isAbsolutePath(path)) {
        return false;
    }
    for (const QChar character : path) {
        // Control characters include newline, tab and the zero character.
        if (character.category() == QChar::Other_Control) {
            return false;
        }
    }
    return true;
}

// Writes the size as four bytes, highest first: 300 becomes 0, 0, 1, 44, and prefixedLength()
// reads it back as 1 * 256 + 44.
QByteArray lengthPrefix(qint64 size) {
    QByteArray prefix(4, '\0');
    for (int i = 0; i < 4; ++i) {
        prefix[i] = char((size >> (8 * (3 - i))) & 0xff);
    }
    return prefix;
}

qint64 prefixedLength(const QByteArray& prefix) {
    qint64 size = 0;
    for (int i = 0; i < 4; ++i) {
        // The cast to quint8 matters where char is signed: a byte of 200 would otherwise widen to
        // -56 and set all the higher bits.
        size = (size << 8) | quint8(prefix[i]);
    }
    return size;
}

} // namespace

SingleInstanceChannel::SingleInstanceChannel(QString name, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name)) {}

SingleInstanceChannel::~SingleInstanceChannel() = default;

QString SingleInstanceChannel::socketFolder() {
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && runtime.startsWith('/') && isPrivateFolder(runtime)) {
        return QFile::decodeName(runtime);
    }
    const QByteArray own =
        QFile::encodeName(QDir::tempPath()) + "/zentu-run-" + QByteArray::number(::getuid());
    // Made owner-only, or found: either way it must be ours and closed to others, since another
    // user may have made it first to catch what this one sends.
    if (::mkdir(own.constData(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    return isPrivateFolder(own) ? QFile::decodeName(own) : QString();
}

QString SingleInstanceChannel::serverName() {
    const QString folder = socketFolder();
    if (folder.isEmpty()) {
        return {};
    }
    QByteArray scope = QByteArray::number(::getuid());
    const QByteArray home = qgetenv("ZENTU_HOME");
    if (!home.isEmpty()) {
        // The raw value is hashed, so two spellings of one folder, such as "/a" and "/a/", give
        // two separate channels. Twelve hex digits keep the path short whatever the length of
        // ZENTU_HOME.
        scope += '-' + QCryptographicHash::hash(home, QCryptographicHash::Sha256).toHex().left(12);
    }
    const QString path = folder + QStringLiteral("/zentu-") + QString::fromLatin1(scope);
    // The limit applies to encoded bytes, not characters. A path that is too long gives an empty
    // name, which listen() and sendToRunningInstance() both answer with false.
    return QFile::encodeName(path).size() <= kMaxSocketPathBytes ? path : QString();
}

bool SingleInstanceChannel::listen() {
    if (m_name.isEmpty()) {
        return false;
    }
    // Qt makes an owner-only socket beside the final name and renames it into place, which would
    // silently take the name from a program that runs: ask first. Nobody answering means a run
    // that died left the socket behind.
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(500)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(m_name);
    m_server = std::make_unique<QLocalServer>();
    // Must come before listen(), which applies the option when it makes the socket.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        m_server.reset();
        return false;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] { accept(); });
    return true;
}

bool SingleInstanceChannel::isListening() const {
    return m_server && m_server->isListening();
}

void SingleInstanceChannel::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!isSameUser(socket)) {
            refuse(socket, QStringLiteral("a peer of another user"));
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // The socket is the timer's context, so the timer does nothing once the socket is deleted.
        // The limit covers the whole exchange: a peer that sent half a message is cut off too.
        QTimer::singleShot(kPeerTimeoutMs, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before readyRead was connected, and no further signal need come
        // for them.
        read(socket);
    }
}

void SingleInstanceChannel::read(QLocalSocket* socket) {
    if (socket->property("zentuDone").toBool() || socket->bytesAvailable() < 4) {
        return;
    }
    // Only peeked: if the body is incomplete, the next call must find the prefix still in front.
    // For a 300-byte message nothing is consumed until 304 bytes are there.
    const qint64 size = prefixedLength(socket->peek(4));
    // Tested before waiting for the body, so a peer that announces 70000 bytes is refused at once
    // and its message is not gathered.
    if (size > kMaxMessageBytes) {
        refuse(socket, QStringLiteral("a message over the size limit"));
        return;
    }
    if (socket->bytesAvailable() < 4 + size) {
        return; // more to come
    }
    socket->read(4);
    const std::optional<QStringList> paths = decode(socket->read(size));
    if (!paths) {
        refuse(socket, QStringLiteral("a malformed message"));
        return;
    }
    // Marks the exchange as answered, so bytes that arrive later are not read as a second message.
    socket->setProperty("zentuDone", true);
    // The answer goes out before the handler runs, so the sender does not wait while files are
    // opened.
    socket->write("1");
    socket->flush();
    socket->disconnectFromServer();
    if (onOpenRequest) {
        onOpenRequest(*paths);
    }
}

void SingleInstanceChannel::refuse(QLocalSocket* socket, const QString& reason) {
    socket->setProperty("zentuDone", true);
    socket->write("0");
    socket->flush();
    socket->disconnectFromServer();
    // With nothing left to write, the socket may already have disconnected, and a signal connected
    // now would come too late to delete it.
    if (socket->state() == QLocalSocket::UnconnectedState) {
        socket->deleteLater();
    } else {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
    if (onRefused) {
        onRefused(reason);
    }
}

QByteArray SingleInstanceChannel::encode(const QStringList& paths) {
    QJsonArray list;
    for (const QString& path : paths) {
        // Relative paths must be resolved here, in the launching process, since the receiver may
        // have another working directory.
        list.append(QFileInfo(path).absoluteFilePath());
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("magic"), QString::fromLatin1(kMagic)},
                                     {QStringLiteral("paths"), list}})
        .toJson(QJsonDocument::Compact);
}

std::optional<QStringList> SingleInstanceChannel::decode(const QByteArray& message) {
    if (message.size() > kMaxMessageBytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("magic")).toString() != QLatin1String(kMagic) ||
        !object.value(QStringLiteral("paths")).isArray()) {
        return std::nullopt;
    }
    const QJsonArray list = object.value(QStringLiteral("paths")).toArray();
    if (list.size() > kMaxPaths) {
        return std::nullopt;
    }
    QStringList paths;
    for (const QJsonValue& value : list) {
        // One bad entry rejects the whole message. An empty list passes and comes back as an empty
        // list, which is distinct from no value.
        if (!value.isString() || !isAcceptablePath(value.toString())) {
            return std::nullopt;
        }
        paths.append(QDir::cleanPath(value.toString()));
    }
    return paths;
}

bool SingleInstanceChannel::sendToRunningInstance(const QString& name, const QStringList& paths,
                                                  int timeoutMs) {
    const QByteArray message = encode(paths);
    if (message.size() > kMaxMessageBytes) {
        return false;
    }
    if (name.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(name);
    // Each of the three waits below gets the full timeoutMs, and they block the calling thread.
    if (!socket.waitForConnected(timeoutMs)) {
        return false;
    }
    if (!isSameUser(&socket)) {
        // Someone else listens under this name: the paths are not theirs to see.
        socket.abort();
        return false;
    }
    socket.write(lengthPrefix(message.size()) + message);
    if (!socket.waitForBytesWritten(timeoutMs)) {
        return false;
    }
    if (!socket.waitForReadyRead(timeoutMs)) {
        return false;
    }
    return socket.read(1) == "1";
}

} // namespace Platform
