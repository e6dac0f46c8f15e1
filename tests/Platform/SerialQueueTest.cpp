#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using Platform::SerialQueue;

TEST(SerialQueue, RunsTasksInOrderOnOneThread) {
    SerialQueue queue("test.order");
    std::vector<int> order;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 100; ++i)
        queue.async([&order, &threads, i] {
            order.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    queue.drain();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(SerialQueue, SyncWaitsAndStopDropsPendingTasks) {
    SerialQueue queue("test.stop");
    int value = 0;
    queue.sync([&value] { value = 1; });
    EXPECT_EQ(value, 1);

    std::atomic<bool> started = false;
    std::atomic<bool> release = false;
    std::atomic<int> ran = 0;
    queue.async([&] {
        started = true;
        while (!release)
            std::this_thread::yield();
        ++ran;
    });
    queue.async([&] { ++ran; });
    while (!started)
        std::this_thread::yield();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release = true;
    });
    queue.stop(); // the running task finishes; the queued one never starts
    releaser.join();
    EXPECT_EQ(ran, 1);
    queue.async([&] { ++ran; }); // ignored after stop
    queue.drain();
    EXPECT_EQ(ran, 1);
}

TEST(SerialQueue, AThrowingTaskDoesNotStopTheQueue) {
    SerialQueue queue("test.throw");
    int after = 0;
    queue.async([] { throw std::runtime_error("boom"); });
    queue.async([&after] { after = 1; });
    queue.drain();
    EXPECT_EQ(after, 1);
}

TEST(SerialQueue, RunOnMainDeliversOnTheMainThread) {
    SerialQueue queue("test.main");
    bool delivered = false;
    bool onMain = false;
    queue.async([&] {
        Platform::runOnMain([&] {
            delivered = true;
            onMain = Platform::isMainThread();
        });
    });
    queue.drain();
    QElapsedTimer timer;
    timer.start();
    while (!delivered && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(delivered);
    EXPECT_TRUE(onMain);
}

// A worker whose queue is owned by what its own task holds: the last reference can go on the
// queue's thread (a completion dropped after it ran), and the process must neither abort nor touch
// the freed queue (the address sanitizer build sees the latter).
TEST(SerialQueue, ATaskMayDropTheLastReferenceToItsOwnQueue) {
    for (int round = 0; round < 20; ++round) {
        auto queue = std::make_shared<SerialQueue>("test.self");
        std::atomic<bool> ended = false;
        std::weak_ptr<SerialQueue> watch = queue;
        queue->async([owner = queue, &ended]() mutable {
            owner.reset(); // the caller's reference is gone already: this is the last
            ended = true;
        });
        queue.reset();
        QElapsedTimer clock;
        clock.start();
        while ((!ended || !watch.expired()) && clock.elapsed() < 5000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(ended);
        EXPECT_TRUE(watch.expired());
    }
}
