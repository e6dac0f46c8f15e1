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
// its file paths to it and ends. The socket is the user's own: it lies in a folder only the user
// can write to, its file is owner-only, the listener checks every peer's user id and the launcher
// checks the listener's before it sends anything. A message is capped in size, and what arrives is
// only a list of absolute paths: the receiver routes them like files opened from the file manager
// and runs nothing. An empty list asks the running program to reopen (show a window).
class SingleInstanceChannel : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMessageBytes = 64 * 1024;
    static constexpr int kMaxPaths = 256;

    // `name` names the socket (a path, or a name Qt places in the temporary folder); serverName()
    // gives the program's own.
    explicit SingleInstanceChannel(QString name, QObject* parent = nullptr);
    ~SingleInstanceChannel() override;

    // The socket path of this user's program (and of ZENTU_HOME when set, so tests and a second
    // settings home run apart), in socketFolder(); empty when there is no such folder.
    static QString serverName();
    // A folder that only this user can create files in: $XDG_RUNTIME_DIR when it is the user's
    // own and closed to others, else "zentu-run-<uid>" in the temporary folder, made owner-only on
    // first use. Empty when neither passes those checks (someone else made the folder, it is open
    // to others or a link): then the program runs without the channel.
    static QString socketFolder();

    // Main thread. Starts listening; a socket left by a program that died is replaced. False when
    // another program listens already (or the socket cannot be made, or `name` is empty).
    bool listen();
    bool isListening() const;

    // Hands `paths` (made absolute) to the program listening on `name`. True when it took them;
    // false when nothing listens, the listener belongs to another user (then nothing is sent), it
    // refused, or it did not answer within `timeoutMs`.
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
