/*
 * Runs both ends of the channel by which a second launch passes its file paths to the first over a
 * local socket. The sending end blocks, so it runs on a helper thread or in a child process, while
 * the test thread turns the event loop that the listener needs to answer. Tests of the message
 * format send raw length-prefixed bytes and read back a one-byte answer. The later tests cover who
 * may take part: which folder may hold the socket, and what happens when the peer is another user.
 * Those that switch user need root and are skipped otherwise.
 */
#include "Platform/SingleInstanceChannel.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::SingleInstanceChannel;

namespace {

// The process id keeps test runs at the same time apart, the test name keeps the tests of one run
// apart.
QString uniqueName(const char* test) {
    return QStringLiteral("zentu-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(test);
}

// The second launch runs on another thread: the receiving side needs this thread's event loop.
bool handOver(const QString& name, const QStringList& paths) {
    // Name and paths are captured by value, so the helper thread shares nothing with the caller.
    // Waiting for it without processing events would leave the listener unable to answer until the
    // send timed out.
    auto result = std::async(std::launch::async,
                             [=] { return SingleInstanceChannel::sendToRunningInstance(name, paths, 3000); });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return result.get();
}

// Sends raw bytes as a peer would; returns the one-byte answer (empty when none came).
QByteArray sendRaw(const QString& name, const QByteArray& bytes) {
    auto result = std::async(std::launch::async, [=] {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (!socket.waitForConnected(2000)) {
            // Differs from both an empty answer and "0", so a failed connection cannot pass for a
            // refusal.
            return QByteArray("not connected");
        }
        socket.write(bytes);
        socket.waitForBytesWritten(2000);
        return socket.waitForReadyRead(2000) ? socket.read(1) : QByteArray();
    });
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    return result.get();
}

// Puts the message length in front as four bytes, highest first: a message of 258 bytes gets 0, 0,
// 1, 2.
QByteArray framed(const QByteArray& message) {
    const quint32 size = quint32(message.size());
    QByteArray prefix(4, '\0');
    prefix[0] = char(size >> 24);
    prefix[1] = char(size >> 16);
    prefix[2] = char(size >> 8);
    prefix[3] = char(size);
    return prefix + message;
}

} // namespace

TEST(SingleInstanceChannel, ASecondLaunchHandsItsFilesToTheFirst) {
    const QString name = uniqueName("handover");
    EXPECT_FALSE(handOver(name, {"/tmp/a.zentu"})); // nobody listens: this launch becomes the first

    SingleInstanceChannel first(name);
    ASSERT_TRUE(first.listen());
    std::vector<QStringList> received;
    first.onOpenRequest = [&](const QStringList& paths) { received.push_back(paths); };

    SingleInstanceChannel second(name);
    EXPECT_FALSE(second.listen()); // only one listens

    // The second path arrives in its shortest form: "/data/../data/t.zentu-track" is received as
    // "/data/t.zentu-track".
    EXPECT_TRUE(handOver(name, {"/data/Game.zentu", "/data/../data/t.zentu-track"}));
    EXPECT_TRUE(handOver(name, {})); // a launch without files: the reopen
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], QStringList({"/data/Game.zentu", "/data/t.zentu-track"}));
    EXPECT_TRUE(received[1].isEmpty());
}

TEST(SingleInstanceChannel, ASocketLeftByACrashedRunIsTakenOver) {
    const QString name = uniqueName("stale");
    // What a crashed run leaves: the socket file, with nobody listening on it.
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct starts zeroed and its last byte is never written, so the path stays terminated
    // even when cut.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    // bind creates the socket file, and closing the descriptor does not remove it. As listen was
    // never called, a connection to it is refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QFile::decodeName(path)));

    SingleInstanceChannel next(name);
    ASSERT_TRUE(next.listen());
    bool reopened = false;
    next.onOpenRequest = [&](const QStringList& paths) { reopened = paths.isEmpty(); };
    EXPECT_TRUE(handOver(name, {}));
    EXPECT_TRUE(reopened);
}

TEST(SingleInstanceChannel, MalformedOrOversizedMessagesAreRefusedAndNothingIsOpened) {
    const QString name = uniqueName("refuse");
    SingleInstanceChannel channel(name);
    ASSERT_TRUE(channel.listen());
    int opened = 0;
    QStringList reasons;
    channel.onOpenRequest = [&](const QStringList&) { ++opened; };
    channel.onRefused = [&](const QString& reason) { reasons << reason; };

    // Each entry breaks one rule while its length prefix stays well formed. The last sends only
    // the prefix, announcing one byte more than the cap, so the refusal must come from the length
    // alone, without waiting for a body.
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"not json", framed("rm -rf /")},
        {"no magic", framed(R"({"paths":["/a"]})")},
        {"relative path", framed(R"({"magic":"zentu-open 1","paths":["a/b.zentu"]})")},
        {"control character", framed(R"({"magic":"zentu-open 1","paths":["/a\nb.zentu"]})")},
        {"not a string", framed(R"({"magic":"zentu-open 1","paths":[3]})")},
        {"over the size cap", framed(QByteArray(SingleInstanceChannel::kMaxMessageBytes + 1, 'x')).left(4)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sendRaw(name, c.bytes), "0") << c.what;
    }
    EXPECT_EQ(opened, 0);
    // One reason per case: a refusal is reported once, neither silently nor twice.
    EXPECT_EQ(reasons.size(), int(std::size(cases)));

    QStringList tooMany;
    // The <= makes kMaxPaths + 1 entries, one too many for decode. With the last one removed the
    // list is exactly at the limit and is accepted.
    for (int i = 0; i <= SingleInstanceChannel::kMaxPaths; ++i) {
        tooMany << QStringLiteral("/p/%1.zentu").arg(i);
    }
    EXPECT_FALSE(SingleInstanceChannel::decode(SingleInstanceChannel::encode(tooMany)).has_value());
    tooMany.removeLast();
    EXPECT_TRUE(SingleInstanceChannel::decode(SingleInstanceChannel::encode(tooMany)).has_value());
}

TEST(SingleInstanceChannel, APeerOfAnotherUserIsTurnedAway) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const QString name = uniqueName("otheruser");
    SingleInstanceChannel channel(name);
    const bool listening = channel.listen(); // false in the child, which re-runs this body
    int opened = 0;
    channel.onOpenRequest = [&](const QStringList&) { ++opened; };
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
                std::_Exit(2);
            }
            std::_Exit(SingleInstanceChannel::sendToRunningInstance(name, {"/tmp/x.zentu"}, 500) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    ASSERT_TRUE(listening);
    // Turns the event loop for a while, so a request still waiting would be delivered before the
    // count is checked.
    QTest::qWait(100);
    EXPECT_EQ(opened, 0);
}

namespace {

// Sets an environment variable for one scope; unsets it with an empty value.
class ScopedEnvironment {
public:
    // The old state is read in the initialisers, before the body changes the variable. The name is
    // kept as a pointer, so it must outlive the object; a string literal does.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_old(qgetenv(name))
        , m_had(qEnvironmentVariableIsSet(name)) {
        value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
    }
    ~ScopedEnvironment() { m_had ? qputenv(m_name, m_old) : qunsetenv(m_name); }

private:
    const char* m_name;
    QByteArray m_old;
    // Tells an unset variable from one set to an empty value; qgetenv gives an empty array for
    // both.
    bool m_had;
};

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Permission bits without the file type. lstat looks at a link itself, not at its target; a failed
// call gives 0, which cannot match the expected 0700.
mode_t modeOf(const QString& path) {
    struct stat info {};
    return ::lstat(encoded(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

} // namespace

TEST(SingleInstanceChannel, TheSocketLiesInAFolderOnlyThisUserCanWriteTo) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString root = scratch.path();
    const QString own = QStringLiteral("%1/zentu-run-%2").arg(root).arg(::getuid());
    QDir().mkpath(root + "/runtime-private");
    ::chmod(encoded(root + "/runtime-private").constData(), 0700);
    QDir().mkpath(root + "/runtime-open");
    ::chmod(encoded(root + "/runtime-open").constData(), 0755);

    // What stands at the path of our own folder before the channel looks for a place; with nothing
    // there, the channel has to make the folder itself.
    enum class Prepare { nothing, openFolder, link, otherOwner };
    const struct {
        const char* what;
        QByteArray runtime;
        Prepare prepare;
        QString folder; // empty: no channel
    } cases[] = {
        {"the runtime folder", encoded(root + "/runtime-private"), Prepare::nothing,
         root + "/runtime-private"},
        {"a runtime folder open to others", encoded(root + "/runtime-open"), Prepare::nothing, own},
        {"a relative runtime folder", "runtime-private", Prepare::nothing, own},
        {"no runtime folder: one of our own", "", Prepare::nothing, own},
        {"our folder opened to others", "", Prepare::openFolder, QString()},
        {"our folder replaced by a link", "", Prepare::link, QString()},
        {"our folder made by someone else", "", Prepare::otherOwner, QString()},
    };
    // Moves the temporary folder below the scratch folder, so the fallback folder is the path in
    // "own" and the real one is left alone.
    const ScopedEnvironment temporary("TMPDIR", encoded(root));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The order matters: were a link still in place, the recursive removal would empty
        // runtime-private through it. On a real folder this call simply fails and the next one
        // clears it.
        QFile::remove(own); // a link, not what it points to
        QDir(own).removeRecursively();
        switch (c.prepare) {
        case Prepare::nothing:
            break;
        case Prepare::openFolder:
            // mkdir's mode is reduced by the umask, so the chmod after it is what really opens the
            // folder.
            ASSERT_EQ(::mkdir(encoded(own).constData(), 0777), 0);
            ::chmod(encoded(own).constData(), 0777);
            break;
        case Prepare::link:
            ASSERT_TRUE(QFile::link(root + "/runtime-private", own));
            break;
        case Prepare::otherOwner:
            if (::getuid() != 0) {
                continue; // only root can hand a folder to someone else
            }
            // The mode is the accepted one, which leaves the owner as the only ground for refusal.
            ASSERT_EQ(::mkdir(encoded(own).constData(), 0700), 0);
            ASSERT_EQ(::chown(encoded(own).constData(), 65534, 65534), 0);
            break;
        }
        // Lives for one round, so the old value returns even when the round ends by continue. An
        // empty value unsets the variable.
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(SingleInstanceChannel::socketFolder(), c.folder);
        const QString name = SingleInstanceChannel::serverName();
        if (c.folder.isEmpty()) {
            EXPECT_TRUE(name.isEmpty());
            // With no acceptable folder the name is empty, and both listening and sending must
            // fail on it rather than fall back to some other place.
            EXPECT_FALSE(SingleInstanceChannel(name).listen());
            EXPECT_FALSE(SingleInstanceChannel::sendToRunningInstance(name, {"/a.zentu"}));
            continue;
        }
        EXPECT_TRUE(name.startsWith(c.folder + "/zentu-")) << name.toStdString();
        if (c.folder == own) {
            EXPECT_EQ(modeOf(own), mode_t(0700));
        }
    }
}

TEST(SingleInstanceChannel, ALaunchSendsNothingToAListenerOfAnotherUser) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    // A socket in a folder everyone may write to, squatted by user 65534.
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    ::chmod(encoded(shared.path()).constData(), 0777);
    const QByteArray path = encoded(shared.path() + "/zentu-squatted");
    // The child writes one byte here once its socket is listening and open to others; the parent
    // reads it before connecting, so it cannot come too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
        // The child: only system calls from here on. Exits 1 when a peer sent it anything.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            std::_Exit(2);
        }
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
        if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(server, 4) != 0) {
            std::_Exit(3);
        }
        ::fchmod(server, 0777);
        ::chmod(path.constData(), 0777);
        (void)::write(ready[1], "r", 1);
        pollfd waiting{server, POLLIN, 0};
        if (::poll(&waiting, 1, 5000) <= 0) {
            std::_Exit(4); // nobody came
        }
        const int peer = ::accept(server, nullptr, nullptr);
        char byte = 0;
        pollfd reading{peer, POLLIN, 0};
        // poll also wakes when the peer hangs up, and read then returns 0. Only a byte actually
        // read counts as sent.
        const bool sent = ::poll(&reading, 1, 1000) > 0 && ::read(peer, &byte, 1) > 0;
        std::_Exit(sent ? 1 : 0);
    }
    char signal = 0;
    ASSERT_EQ(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    EXPECT_FALSE(SingleInstanceChannel::sendToRunningInstance(QFile::decodeName(path),
                                                              {"/home/coach/Game.zentu"}, 1000));
    int status = 0;
    // Collects the child and its verdict. 0 means a connection came but carried no data; 2 and 3
    // mean that the child's own set-up failed.
    ASSERT_EQ(::waitpid(squatter, &status, 0), squatter);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the paths reached the other user; 4: no connection was made";
}
