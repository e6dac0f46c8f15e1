// Platform::invokeOn hands calls between threads through Qt's event loop. Under ThreadSanitizer
// (scripts/tsan) the plain, unlocked fields below are what it checks: each is written on one thread
// and read on the other with only the hand-over between them, so a hand-over the sanitizer cannot
// see is reported as a race.
#include "Platform/HandOver.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QObject>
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
