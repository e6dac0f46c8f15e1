// Platform::invokeOn hands calls between threads through Qt's event loop, and
// Platform::releasedAnywhere wraps the slots whose captures Qt may let go of on its own threads.
// Under ThreadSanitizer (scripts/tsan) the plain, unlocked fields below are what it checks: each is
// written on one thread and read on the other with only the hand-over between them, so a hand-over
// the sanitizer cannot see is reported as a race.
#include "Platform/HandOver.h"
#include "support/ChildProcess.h"
#include "support/EventWait.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

// Written and read without a lock; notes the thread it was destroyed on.
struct Captured {
    int written = 0;
    std::shared_ptr<std::thread::id> destroyedNote = std::make_shared<std::thread::id>();
    ~Captured() { *destroyedNote = std::this_thread::get_id(); }
};

} // namespace

TEST(HandOver, ACallFromAWorkerRunsOnTheContextsThreadAndSeesWhatTheWorkerWrote) {
    QObject context;
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    int seenByCall = 0;
    int answer = 0;
    int seenByWorker = 0;
    std::shared_ptr<std::thread::id> destroyedOn;
    std::atomic<bool> workerDone = false;

    std::thread worker([&] {
        auto captured = std::make_unique<Captured>();
        captured->written = 42; // before the hand-over, on the worker
        destroyedOn = captured->destroyedNote;
        EXPECT_TRUE(Platform::invokeOn(
            &context,
            [&, captured = std::shared_ptr<Captured>(std::move(captured))] {
                ranOn = std::this_thread::get_id();
                seenByCall = captured->written;
            },
            Qt::QueuedConnection));
        // A blocking call: what it wrote on the main thread is the worker's to read once it returns.
        EXPECT_TRUE(Platform::invokeOn(
            &context, [&] { answer = 7; }, Qt::BlockingQueuedConnection));
        seenByWorker = answer;
        workerDone = true;
    });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return workerDone.load(); }));
    worker.join();

    EXPECT_EQ(ranOn, mainThread);
    EXPECT_EQ(seenByCall, 42);
    EXPECT_EQ(seenByWorker, 7);
    // The queued call ran before the blocking one, and its captures went with it, on the main thread.
    EXPECT_EQ(*destroyedOn, mainThread);
}

TEST(HandOver, ACallWhoseContextGoesFirstIsDroppedUnrunAndItsCapturesAreReleased) {
    auto context = std::make_unique<QObject>();
    std::weak_ptr<Captured> watch;
    bool ran = false;
    std::thread worker([&] {
        auto captured = std::make_shared<Captured>();
        captured->written = 1;
        watch = captured;
        Platform::invokeOn(
            context.get(), [&ran, captured] { ran = captured->written == 1; }, Qt::QueuedConnection);
    });
    worker.join();
    ASSERT_FALSE(watch.expired()); // held by the queued call

    context.reset(); // before the event loop turns: the call is dropped with its context
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());
}

// Run only by UnderTheThreadSanitizerItsDoorsShowWhatQtOrdersAndNothingElse, in a process of its
// own, where the thread sanitizer's report is the expected outcome: two threads write one plain
// field with nothing ordering them, each having handed a call over to a thread of its own before
// (the first) or after (the second) its write. Hand-overs to different threads order nothing
// between their senders, as in Qt.
TEST(HandOverRace, DISABLED_TwoSendersToDifferentThreadsWriteOneField) {
    QThread firstThread;
    QThread secondThread;
    auto* firstContext = new QObject();
    auto* secondContext = new QObject();
    firstContext->moveToThread(&firstThread);
    secondContext->moveToThread(&secondThread);
    QObject::connect(&firstThread, &QThread::finished, firstContext, &QObject::deleteLater);
    QObject::connect(&secondThread, &QThread::finished, secondContext, &QObject::deleteLater);
    firstThread.start();
    secondThread.start();

    int field = 0;
    // One flag for each receiver: a count both touched would order them, and so the senders.
    std::atomic<bool> firstRan = false;
    std::atomic<bool> secondRan = false;
    // Relaxed: the second sender waits for the first in time without an order the sanitizer sees.
    std::atomic<bool> firstHandedOver = false;
    std::thread firstSender([&] {
        field = 1;
        Platform::invokeOn(
            firstContext, [&firstRan] { firstRan = true; }, Qt::QueuedConnection);
        firstHandedOver.store(true, std::memory_order_relaxed);
    });
    std::thread secondSender([&] {
        while (!firstHandedOver.load(std::memory_order_relaxed))
            std::this_thread::yield();
        Platform::invokeOn(
            secondContext, [&secondRan] { secondRan = true; }, Qt::QueuedConnection);
        field = 2;
    });
    firstSender.join();
    secondSender.join();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return firstRan && secondRan; }));
    EXPECT_EQ(field, 2);
    firstThread.quit();
    secondThread.quit();
    firstThread.wait();
    secondThread.wait();
}

// Run only by UnderTheThreadSanitizerItsDoorsShowWhatQtOrdersAndNothingElse, in a process of its
// own, where the thread sanitizer's report is the expected outcome: two threads write one plain
// field with nothing ordering them, each having made, moved and let go of a slot of one type for a
// sender of its own, the first after its write, the second before. Qt's lock of one sender's
// connections orders nothing with another sender's, as the slots of two downloads, each on replies
// of its own, must not be ordered either.
TEST(HandOverRace, DISABLED_TwoThreadsWithSlotsForDifferentSendersWriteOneField) {
    QObject firstSender;
    QObject secondSender;
    const auto slotFor = [](QObject* sender) { return Platform::releasedAnywhere(sender, [] {}); };

    int field = 0;
    // Relaxed: the second thread waits for the first in time without an order the sanitizer sees.
    std::atomic<bool> firstMade = false;
    std::thread first([&] {
        field = 1;
        auto made = slotFor(&firstSender);
        [[maybe_unused]] auto moved = std::move(made);
        firstMade.store(true, std::memory_order_relaxed);
    });
    std::thread second([&] {
        while (!firstMade.load(std::memory_order_relaxed))
            std::this_thread::yield();
        [[maybe_unused]] auto made = slotFor(&secondSender);
        field = 2;
    });
    first.join();
    second.join();
    EXPECT_EQ(field, 2);
}

namespace {

// What one slot holds, and it alone: written where the slot is made, read where Qt lets go of it.
// Captures that the slots of a reply shared would order their letting go through their count of
// owners, and counts the slots add to in their letting go would too, unless relaxed.
struct SlotCaptures {
    std::thread::id madeOn = std::this_thread::get_id();
    std::atomic<int>* released = nullptr;
    std::atomic<bool>* releasedElsewhere = nullptr;
    ~SlotCaptures() {
        if (std::this_thread::get_id() != madeOn)
            releasedElsewhere->store(true, std::memory_order_relaxed);
        released->fetch_add(1, std::memory_order_relaxed);
    }
};

// Answers every request on its connections with five bytes, keeping each connection open.
class FiveByteServer {
public:
    FiveByteServer() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto pending = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, pending] {
                    *pending += socket->readAll();
                    for (qsizetype end; (end = pending->indexOf("\r\n\r\n")) >= 0;) {
                        pending->remove(0, end + 4);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/five").arg(m_server.serverPort())); }

private:
    QTcpServer m_server;
};

} // namespace

// Qt's HTTP thread cleans a reply's connections as well, under Qt's lock of them: when it does so
// while the reply is being deleted on its own thread, it lets go of the slots made there. The
// sanitizer sees that lock as the reply's door, which the slots pass; without it, their captures
// let go of there race with their making (reported when the test below runs this one). Qt does so
// for a few downloads in a hundred, each ended as a stream download ends a whole answer (its reply
// let go of from its finished slot), where its HTTP thread and the reply's run side by side: the
// downloads go on until it has done so a few times. A machine of two busy cores hardly ever runs
// them so, and checks nothing here.
TEST(HandOver, TheSlotsOfAReplyThatQtLetsGoOfOnItsHttpThreadAreSeenInOrderWithTheirMaking) {
    FiveByteServer server;
    ASSERT_TRUE(server.listen());
    QThread network;
    auto* context = new QObject;
    context->moveToThread(&network);
    network.start();
    QNetworkAccessManager* manager = nullptr;
    Platform::invokeOn(
        context,
        [&] {
            manager = new QNetworkAccessManager;
            manager->setProxy(QNetworkProxy::NoProxy);
        },
        Qt::BlockingQueuedConnection);

    constexpr int kLetGoOfElsewhereWanted = 3;
    constexpr int kMostDownloads = 2000;
    int downloads = 0;
    int letGoOfElsewhere = 0;
    while (letGoOfElsewhere < kLetGoOfElsewhereWanted && downloads < kMostDownloads) {
        ++downloads;
        std::atomic<int> released = 0;
        std::atomic<bool> releasedElsewhere = false;
        Platform::invokeOn(
            context,
            [&] {
                QNetworkReply* r = manager->get(QNetworkRequest(server.url()));
                const auto made = [&] {
                    auto captures = std::make_unique<SlotCaptures>();
                    captures->released = &released;
                    captures->releasedElsewhere = &releasedElsewhere;
                    return captures;
                };
                QObject::connect(r, &QNetworkReply::metaDataChanged, r,
                                 Platform::releasedAnywhere(r, [captures = made()] {}));
                QObject::connect(r, &QNetworkReply::readyRead, r,
                                 Platform::releasedAnywhere(r, [captures = made(), r] { r->readAll(); }));
                QObject::connect(r, &QNetworkReply::finished, r,
                                 Platform::releasedAnywhere(r, [captures = made(), r] { r->deleteLater(); }));
            },
            Qt::BlockingQueuedConnection);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return released.load() == 3; })) << "download " << downloads;
        if (releasedElsewhere.load())
            ++letGoOfElsewhere;
    }
    Platform::invokeOn(
        context, [&] { delete manager; }, Qt::BlockingQueuedConnection);
    network.quit();
    network.wait();
    delete context;
    if (letGoOfElsewhere == 0)
        GTEST_SKIP() << "Qt let go of the slots of none of " << downloads
                     << " replies on a thread of its own here: nothing was checked";
}

// The doors are what the thread sanitizer sees of Qt's event queues and of its locks of a sender's
// connections: they must show it the order Qt gives and no other, so that a race between threads
// that merely both hand something over, each to a different thread, or both make slots, each for a
// different sender, is still reported. Each case runs in this program again, its report on its
// standard error rather than among the reports of the run, and without the order the sanitizer
// sees in pipes and sockets (io_sync=0): Qt wakes its threads through them, which orders much of
// their work besides in the sanitizer's view, though only as the timing falls.
TEST(HandOver, UnderTheThreadSanitizerItsDoorsShowWhatQtOrdersAndNothingElse) {
#ifndef ZENTU_THREAD_SANITIZER
    GTEST_SKIP() << "only a thread sanitizer build reports races";
#else
    struct Case {
        const char* suite;
        const char* test;
        bool raceReported;
    };
    const Case cases[] = {
        {"HandOverRace", "DISABLED_TwoSendersToDifferentThreadsWriteOneField", true},
        {"HandOverRace", "DISABLED_TwoThreadsWithSlotsForDifferentSendersWriteOneField", true},
        {"HandOver", "TheSlotsOfAReplyThatQtLetsGoOfOnItsHttpThreadAreSeenInOrderWithTheirMaking", false},
    };
    for (const Case& c : cases) {
        const QString name = QLatin1String(c.suite) + '.' + QLatin1String(c.test);
        SCOPED_TRACE(name.toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString& variable : environment.keys())
            if (variable.startsWith(QLatin1String("GTEST_")))
                environment.remove(variable);
        environment.insert(QStringLiteral("TSAN_OPTIONS"),
                           environment.value(QStringLiteral("TSAN_OPTIONS")) +
                               QStringLiteral(" log_path=stderr halt_on_error=0 exitcode=66 io_sync=0"));
        TestSupport::ChildProcess child;
        child.setEnvironment(environment);
        ASSERT_TRUE(
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=") + name, "--gtest_also_run_disabled_tests"}))
            << child.errorString().toStdString();
        ASSERT_TRUE(child.waitForFinished(int(120000 * TestSupport::testSlowdown())));
        const QString output = QString::fromUtf8(child.readAllStandardOutput());
        const QString errors = QString::fromUtf8(child.readAllStandardError());
        if (c.raceReported) {
            EXPECT_TRUE(output.contains(QLatin1String("[       OK ] ") + name)) << output.toStdString();
            EXPECT_TRUE(errors.contains(QLatin1String("WARNING: ThreadSanitizer: data race")))
                << errors.toStdString();
            EXPECT_TRUE(errors.contains(QLatin1String(c.test))) << errors.toStdString();
            EXPECT_EQ(child.exitCode(), 66);
        } else {
            // Skipped where Qt never let go of a slot on a thread of its own.
            EXPECT_TRUE(output.contains(QLatin1String("[       OK ] ") + name) ||
                        output.contains(QLatin1String("[  SKIPPED ] ") + name))
                << output.toStdString();
            EXPECT_FALSE(errors.contains(QLatin1String("WARNING: ThreadSanitizer"))) << errors.toStdString();
            EXPECT_EQ(child.exitCode(), 0);
        }
    }
#endif
}
