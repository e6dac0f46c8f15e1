#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace Platform {

// One running program per user: the first launch listens on a local socket; a later launch hands
// its file paths to it and ends. The socket is the user's own (its file is owner-only and every
// peer's user id is checked), a message is capped in size, and what arrives is only a list of
// absolute paths: the receiver routes them like files opened from the file manager and runs
// nothing. An empty list asks the running program to reopen (show a window).
class SingleInstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
    static constexpr int kMaxPaths = 256;

    // `name` names the socket; serverName() derives it from the user and the settings home.
    explicit SingleInstanceChannel(QString name, QObject* parent = nullptr);
    ~SingleInstanceChannel() override;

    // The socket name of this user's program (and of ZENTU_HOME when set, so tests and a second
    // settings home run apart).
    static QString serverName();

    // Main thread. Starts listening; a socket left by a program that died is replaced. False when
    // another program listens already (or the socket cannot be made).
    bool listen();
    bool isListening() const;

    // Hands `paths` (made absolute) to the program listening on `name`. True when it took them;
    // false when nothing listens, it refused, or it did not answer within `timeoutMs`.
    static bool sendToRunningInstance(const QString& name, const QStringList& paths, int timeoutMs = 3000);

    // The message for `paths`, and its reading: nothing when the message is not one of ours or
    // breaks a rule (size, count, a path that is not absolute or holds a control character).
    static QByteArray encode(const QStringList& paths);
    static std::optional<QStringList> decode(const QByteArray& message);

    // Main thread: the paths another launch handed over (empty: reopen).
    std::function<void(const QStringList& paths)> onOpenRequest;
    // Main thread: a peer was turned away (another user, an oversized or malformed message).
    std::function<void(const QString& reason)> onRefused;

private:
    void accept();
    void read(QLocalSocket* socket);
    void refuse(QLocalSocket* socket, const QString& reason);

    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace Platform
