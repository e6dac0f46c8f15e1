// Platform::invokeOn hands calls between threads through Qt's event loop. Under ThreadSanitizer
// (scripts/tsan) the plain, unlocked fields below are what it checks: each is written on one thread
// and read on the other with only the hand-over between them, so a hand-over the sanitizer cannot
// see is reported as a race.
#include "Platform/HandOver.h"
#include "support/ChildProcess.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcessEnvironment>
#include <QThread>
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

// Run only by the test below, in a process of its own, where the thread sanitizer's report is the
// expected outcome: two threads write one plain field with nothing ordering them, each having
// handed a call over to a thread of its own before (the first) or after (the second) its write.
// Hand-overs to different threads order nothing between their senders, as in Qt.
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

// The hand-over is what the thread sanitizer sees of Qt's event queues: it must not hide a race
// between threads that merely both hand something over, each to a different thread.
TEST(HandOver, UnderTheThreadSanitizerARaceBetweenSendersToDifferentThreadsIsStillReported) {
#ifndef ZENTU_THREAD_SANITIZER
    GTEST_SKIP() << "only a thread sanitizer build reports races";
#else
    // This program again, running only the racing test above, its report on its standard error
    // rather than among the reports of the run.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys())
        if (name.startsWith(QLatin1String("GTEST_")))
            environment.remove(name);
    environment.insert(QStringLiteral("TSAN_OPTIONS"),
                       environment.value(QStringLiteral("TSAN_OPTIONS")) +
                           QStringLiteral(" log_path=stderr halt_on_error=0 exitcode=66"));
    TestSupport::ChildProcess racing;
    racing.setEnvironment(environment);
    ASSERT_TRUE(
        racing.start(QCoreApplication::applicationFilePath(),
                     {"--gtest_filter=HandOverRace.DISABLED_TwoSendersToDifferentThreadsWriteOneField",
                      "--gtest_also_run_disabled_tests"}))
        << racing.errorString().toStdString();
    ASSERT_TRUE(racing.waitForFinished(int(120000 * TestSupport::testSlowdown())));
    const QString output = QString::fromUtf8(racing.readAllStandardOutput());
    const QString errors = QString::fromUtf8(racing.readAllStandardError());
    EXPECT_TRUE(output.contains(QLatin1String("[       OK ] HandOverRace."))) << output.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("WARNING: ThreadSanitizer: data race")))
        << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("TwoSendersToDifferentThreadsWriteOneField")))
        << errors.toStdString();
    EXPECT_EQ(racing.exitCode(), 66);
#endif
}
