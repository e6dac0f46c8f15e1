#include "Platform/SingleInstanceChannel.h"

#include <QCoreApplication>
#include <QLocalSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstring>
#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using Platform::SingleInstanceChannel;

namespace {

QString uniqueName(const char* test) {
    return QStringLiteral("zentu-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(test);
}

// The second launch runs on another thread: the receiving side needs this thread's event loop.
bool handOver(const QString& name, const QStringList& paths) {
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
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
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
    EXPECT_EQ(reasons.size(), int(std::size(cases)));

    QStringList tooMany;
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
    QTest::qWait(100);
    EXPECT_EQ(opened, 0);
}
