// Tag store edits at 100,000 tags: adding one tag at a time, and deleting, copying and sliding 1,000
// tags in one step, each with its undo registration as in the program; the undo of the delete, and
// the first edit after a project's tags are loaded.
#include "BenchMain.h"
#include "Platform/UndoManager.h"
#include "Tagging/TagManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using Platform::MediaTime;

namespace {

constexpr int kStoreSize = 100'000;
constexpr int kStepSize = 1'000;

std::vector<VideoTag> makeTags(int count) {
    std::vector<VideoTag> tags;
    tags.reserve(size_t(count));
    const QUrl video = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
    const QUuid category = QUuid::createUuid();
    for (int i = 0; i < count; ++i) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.timestamp = i * 0.5;
        tag.duration = 5.0;
        tag.categoryId = category;
        tag.title = QStringLiteral("Row %1").arg(i % 20);
        tag.notes = QStringLiteral("Button: Row %1").arg(i % 20);
        tag.videoURL = video;
        tag.createdAt = QDateTime::currentDateTimeUtc();
        tag.modifiedAt = tag.createdAt;
        tags.push_back(std::move(tag));
    }
    return tags;
}

// A store of kStoreSize tags with an undo manager that keeps 50 steps, as a window's does.
struct Fixture {
    Fixture() {
        undo->setGroupsByEvent(false);
        undo->setLevelsOfUndo(50);
        store.undoManagerProvider = undo;
        store.setData(makeTags(kStoreSize), {});
    }
    template <typename Fn>
    void step(Fn&& fn) {
        undo->beginUndoGrouping();
        fn();
        undo->endUndoGrouping();
    }
    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    TagManager store;
};

// Adds tags one by one up to the given count: the time per tag stays flat as the store grows.
void addTagOneByOne(benchmark::State& state) {
    const int count = int(state.range(0));
    const QUrl video = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
    for (auto _ : state) {
        state.PauseTiming();
        Fixture fixture;
        fixture.store.setData({}, {});
        state.ResumeTiming();
        for (int i = 0; i < count; ++i) {
            fixture.step([&] {
                fixture.store.addTag(MediaTime::fromSeconds(i * 0.5), QUuid(), QStringLiteral("Shot"),
                                     QString(), video, MediaTime::fromSeconds(5),
                                     MediaTime::fromSeconds(1e6));
            });
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

std::vector<QUuid> spreadIds(const TagManager& store) {
    std::vector<QUuid> ids;
    const size_t stride = store.tags().size() / kStepSize;
    for (size_t i = 0; i < kStepSize; ++i) {
        ids.push_back(store.tags()[i * stride].id);
    }
    return ids;
}

void deleteThousandTags(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<QUuid> ids = spreadIds(fixture.store);
        state.ResumeTiming();
        fixture.step([&] { fixture.store.deleteTags(ids); });
        state.PauseTiming();
        fixture.undo->undo(); // puts them back for the next round
        state.ResumeTiming();
    }
}

// Undoing the delete of 1,000 tags spread over the store puts each back at its place.
void undoDeleteThousandTags(benchmark::State& state) {
    Fixture fixture;
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<QUuid> ids = spreadIds(fixture.store);
        fixture.step([&] { fixture.store.deleteTags(ids); });
        state.ResumeTiming();
        fixture.undo->undo();
    }
}

// The first edit after loading a project's tags (setData), timed on its own: whatever the store
// builds lazily on the first edit is paid here.
void firstEditAfterLoading(benchmark::State& state) {
    Fixture fixture;
    const std::vector<VideoTag> tags = fixture.store.tags();
    const QUuid middle = tags[tags.size() / 2].id;
    for (auto _ : state) {
        state.PauseTiming();
        fixture.store.setData(tags, {});
        fixture.undo->removeAllActions();
        state.ResumeTiming();
        fixture.step([&] { fixture.store.deleteTags({middle}); });
    }
}

void insertThousandCopies(benchmark::State& state) {
    Fixture fixture;
    std::vector<TrackRowCopy::Recipe> recipes;
    for (const QUuid& id : spreadIds(fixture.store)) {
        const VideoTag tag = *fixture.store.tag(id);
        recipes.push_back({QStringLiteral("Other row"), tag.timestamp, tag.duration, tag.categoryId,
                           QStringLiteral("Button: Other row"), tag.videoURL, tag.id});
    }
    for (auto _ : state) {
        fixture.step(
            [&] { fixture.store.insertCopies(recipes, TrackRowCopy::actionName(int(recipes.size()))); });
        state.PauseTiming();
        fixture.undo->undo();
        state.ResumeTiming();
    }
}

void shiftThousandTags(benchmark::State& state) {
    Fixture fixture;
    const std::vector<QUuid> ids = spreadIds(fixture.store);
    double offset = 0.5;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<TrackTimeShift::Move> moves;
        for (const QUuid& id : ids) {
            moves.push_back({id, fixture.store.tag(id)->timestamp + offset});
        }
        offset = -offset;
        state.ResumeTiming();
        fixture.step([&] { fixture.store.applyTimeShift(moves, QStringLiteral("Move 1000 Tags")); });
    }
}

} // namespace

BENCHMARK(addTagOneByOne)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(deleteThousandTags)->Unit(benchmark::kMillisecond);
BENCHMARK(undoDeleteThousandTags)->Unit(benchmark::kMillisecond);
BENCHMARK(firstEditAfterLoading)->Unit(benchmark::kMillisecond);
BENCHMARK(insertThousandCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(shiftThousandTags)->Unit(benchmark::kMillisecond);

ZENTU_BENCHMARK_MAIN()
