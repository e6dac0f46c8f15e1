// The video worker's queue, as its consumer sees it.
#include "MediaTestSupport.h"

#include "Platform/Log.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/Media/VideoPipeline.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <mutex>
#include <thread>
#include <vector>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

// A consumer that finds the queue empty again and again once it has settled is waiting for the
// decoder: the worker moves its reader to frame threads, once, and says so. A consumer that always
// finds frames waiting never causes that.
TEST(VideoPipeline, MovesToFrameThreadsOnlyWhenTheConsumerKeepsFindingTheQueueEmpty) {
    MovieRecipe recipe;
    recipe.durationSeconds = 4;
    recipe.keyFrameInterval = 10;
    recipe.withAudio = false;
    auto item = PlayerItem::create(QUrl::fromLocalFile(MediaFixtures::movie(recipe)));
    ASSERT_TRUE(MediaTest::waitUntil([&] { return item->status() != PlayerItem::Status::Unknown; }));
    ASSERT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);

    struct Case {
        const char* name;
        bool takesEachFrameAtOnce; // else only when the queue is full
        bool movesToThreads;
    };
    for (const Case& c :
         {Case{"eager consumer", true, true}, Case{"consumer with frames waiting", false, false}}) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        int fellBehind = 0;
        Log::setSink([&](Log::Level, const QString& line) {
            std::lock_guard lock(mutex);
            fellBehind += line.contains(QStringLiteral("fell behind"));
        });
        auto pipeline = VideoPipeline::start(item->timeline(), QSize(320, 240), [] {});
        pipeline->seek(1, MediaTime::zero(), SeekTolerance::exact(), MediaTime::zero());
        int frames = 0;
        bool ended = false;
        auto lastArrival = std::chrono::steady_clock::now();
        std::size_t lastCount = 0;
        while (!ended) {
            const std::size_t queued = pipeline->queuedCount();
            if (queued != lastCount) {
                lastCount = queued;
                lastArrival = std::chrono::steady_clock::now();
            }
            // The waiting consumer takes a frame when the queue is full, or when the worker has
            // stopped adding (at the end).
            const bool quiet =
                std::chrono::steady_clock::now() - lastArrival > std::chrono::milliseconds(300);
            if (!c.takesEachFrameAtOnce && queued < VideoPipeline::kQueueCapacity && !quiet) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            if (const auto entry = pipeline->pop(1)) {
                ended = entry->kind == VideoPipeline::Entry::Kind::EndOfStream ||
                        entry->kind == VideoPipeline::Entry::Kind::Failed;
                ++frames;
            } else {
                std::this_thread::yield();
            }
        }
        pipeline->stop();
        Log::setSink(nullptr);
        EXPECT_GT(frames, 100);
        EXPECT_EQ(fellBehind, c.movesToThreads ? 1 : 0);
    }
}

// The rule behind it, arrival by arrival: the first frames after a seek fill an empty queue and say
// nothing; after them three arrivals into an empty queue decide the move, for good (a later seek
// does not undo it); frames that waited on their source (a live stream's next segment) never count.
TEST(VideoPipeline, OnlyDecoderStarvedArrivalsMoveTheReaderToFrameThreads) {
    using Watch = VideoPipeline::ArrivalWatch;
    struct Arrival {
        bool queueWasEmpty;
        bool waitedOnSource;
    };
    struct Case {
        const char* name;
        std::vector<Arrival> afterSettling;
        bool seekBetween; // a seek after the first half of the arrivals
        int decidedAt;    // the arrival that moves the reader (-1: none)
    };
    const Arrival empty{true, false}, full{false, false}, starved{true, true};
    const Case cases[] = {
        {"three empty", {empty, full, empty, empty}, false, 3},
        {"two empty", {empty, full, empty, full}, false, -1},
        {"source starved", {starved, starved, starved, starved, starved}, false, -1},
        {"starved among slow decoding", {empty, starved, starved, empty, empty}, false, 4},
        {"a seek starts the count again", {empty, empty, empty, empty}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Watch watch;
        watch.noteSeek();
        for (int i = 0; i < Watch::kSettleFrames; ++i)
            EXPECT_FALSE(watch.noteArrival(true, false)) << "settling after the seek";
        int decidedAt = -1;
        for (std::size_t i = 0; i < c.afterSettling.size(); ++i) {
            if (c.seekBetween && i == c.afterSettling.size() / 2) {
                watch.noteSeek();
                for (int j = 0; j < Watch::kSettleFrames; ++j)
                    watch.noteArrival(true, false);
            }
            if (watch.noteArrival(c.afterSettling[i].queueWasEmpty, c.afterSettling[i].waitedOnSource))
                decidedAt = static_cast<int>(i);
        }
        EXPECT_EQ(decidedAt, c.decidedAt);
        EXPECT_EQ(watch.prefersThreads(), c.decidedAt >= 0);
    }

    // Once moved, the reader stays on frame threads through later seeks.
    Watch moved;
    moved.noteSeek();
    for (int i = 0; i < Watch::kSettleFrames + 3; ++i)
        moved.noteArrival(true, false);
    ASSERT_TRUE(moved.prefersThreads());
    moved.noteSeek();
    EXPECT_FALSE(moved.noteArrival(true, false)) << "decided once";
    EXPECT_TRUE(moved.prefersThreads());
}

// A picture the consumer hands back is let go on the worker, even while the worker waits with a
// full queue (a paused player), and never on the consumer's thread.
TEST(VideoPipeline, LetsGoOfHandedBackPicturesOnItsOwnThread) {
    MovieRecipe recipe;
    recipe.durationSeconds = 2;
    recipe.withAudio = false;
    auto item = PlayerItem::create(QUrl::fromLocalFile(MediaFixtures::movie(recipe)));
    ASSERT_TRUE(MediaTest::waitUntil([&] { return item->status() != PlayerItem::Status::Unknown; }));
    ASSERT_EQ(item->status(), PlayerItem::Status::ReadyToPlay);
    auto pipeline = VideoPipeline::start(item->timeline(), QSize(320, 240), [] {});
    pipeline->seek(1, MediaTime::zero(), SeekTolerance::exact(), MediaTime::zero());
    ASSERT_TRUE(
        MediaTest::waitUntil([&] { return pipeline->queuedCount() >= VideoPipeline::kQueueCapacity; }));

    std::mutex mutex;
    std::vector<std::thread::id> releasedOn;
    for (int i = 0; i < 3; ++i) {
        pipeline->recycle(SharedFrame(av_frame_alloc(), [&](const AVFrame* frame) {
            AVFrame* owned = const_cast<AVFrame*>(frame);
            av_frame_free(&owned);
            std::lock_guard lock(mutex);
            releasedOn.push_back(std::this_thread::get_id());
        }));
    }
    ASSERT_TRUE(MediaTest::waitUntil([&] {
        std::lock_guard lock(mutex);
        return releasedOn.size() == 3;
    }));
    for (const std::thread::id thread : releasedOn)
        EXPECT_NE(thread, std::this_thread::get_id());
    pipeline->stop();
}
