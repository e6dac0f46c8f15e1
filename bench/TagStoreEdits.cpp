// Tag store edits at up to 100,000 tags, each with its undo registration as in the program: adding
// one tag at a time; deleting, copying and sliding 1,000 tags in one step; the first edit after a
// project's tags are loaded, timed once per freshly loaded store; and undo and redo at 1k, 10k and
// 100k tags side by side, so a cost that grows with the store rather than the edit shows in one table.
#include "BenchMain.h"
#include "Platform/UndoManager.h"
#include "Tagging/TagManager.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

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

// The tag lists the benchmarks load, made once per size: the loads copy them as a document does.
const std::vector<VideoTag>& storedTags(int count) {
    static std::map<int, std::vector<VideoTag>> made;
    auto found = made.find(count);
    if (found == made.end()) {
        found = made.emplace(count, makeTags(count)).first;
    }
    return found->second;
}

// How the project's tags reach a store: a window opening the project constructs it from the
// document's list; restoring a whole-project snapshot (undo of an append) loads it with setData.
enum class Load { construct, setData };

// A store of `count` tags with an undo manager that keeps 50 steps, as a window's does.
struct Fixture {
    explicit Fixture(int count = kStoreSize, Load load = Load::setData)
        : store(load == Load::construct ? storedTags(count) : std::vector<VideoTag>{}) {
        undo->setGroupsByEvent(false);
        undo->setLevelsOfUndo(50);
        store.undoManagerProvider = undo;
        if (load == Load::setData) {
            store.setData(storedTags(count), {});
        }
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

std::vector<QUuid> spreadIds(const TagManager& store, size_t count = kStepSize) {
    std::vector<QUuid> ids;
    const size_t stride = store.tags().size() / count;
    for (size_t i = 0; i < count; ++i) {
        ids.push_back(store.tags()[i * stride].id);
    }
    return ids;
}

std::vector<TrackRowCopy::Recipe> copyRecipes(const TagManager& store, size_t count = kStepSize) {
    std::vector<TrackRowCopy::Recipe> recipes;
    for (const QUuid& id : spreadIds(store, count)) {
        const VideoTag tag = *store.tag(id);
        recipes.push_back({QStringLiteral("Other row"), tag.timestamp, tag.duration, tag.categoryId,
                           QStringLiteral("Button: Other row"), tag.videoURL, tag.id});
    }
    return recipes;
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

// Deletes a tenth of a store of the given size in one step (argument 1 = 0), or undoes that deletion
// (1): the time per deleted tag should stay flat from 10,000 to 100,000 tags.
void editTenthOfStore(benchmark::State& state) {
    const int size = int(state.range(0));
    const bool undoIt = state.range(1) == 1;
    for (auto _ : state) {
        Fixture fixture(size);
        const std::vector<QUuid> ids = spreadIds(fixture.store, size_t(size / 10));
        (void)fixture.store.tag(ids.front()); // the lookup index is built by the first edit after a load
        auto start = std::chrono::steady_clock::now();
        fixture.step([&] { fixture.store.deleteTags(ids); });
        if (undoIt) {
            start = std::chrono::steady_clock::now();
            fixture.undo->undo();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

// The yardstick for the edit above: one plain pass that moves every tag of a store of the same size
// into a new list, as compacting the store after a delete must. Its growth from 10k to 100k tags is
// what memory, not the algorithm, adds to ten times the work.
void moveWholeStore(benchmark::State& state) {
    const int size = int(state.range(0));
    for (auto _ : state) {
        std::vector<VideoTag> tags = storedTags(size);
        const auto start = std::chrono::steady_clock::now();
        std::vector<VideoTag> moved;
        moved.reserve(tags.size());
        for (VideoTag& tag : tags) {
            moved.push_back(std::move(tag));
        }
        benchmark::DoNotOptimize(moved.data());
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

void insertThousandCopies(benchmark::State& state) {
    Fixture fixture;
    const std::vector<TrackRowCopy::Recipe> recipes = copyRecipes(fixture.store);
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

// Loading a project's tags into a new store as a window opening it does (a copy of the document's
// list), and as restoring a snapshot does (setData), one fresh store per iteration.
void loadTags(benchmark::State& state) {
    const int count = int(state.range(0));
    const auto load = Load(state.range(1));
    const std::vector<VideoTag>& tags = storedTags(count);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            TagManager store(load == Load::construct ? tags : std::vector<VideoTag>{});
            if (load == Load::setData) {
                store.setData(tags, {});
            }
            const auto stop = std::chrono::steady_clock::now();
            state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
        }
    }
}

// --- the first edit after a load -------------------------------------------------------------------

enum class FirstEdit { insertCopies, deleteTags, addTag, editTag };

void runEdit(Fixture& fixture, FirstEdit edit, const std::vector<TrackRowCopy::Recipe>& recipes,
             const std::vector<QUuid>& ids) {
    const QUrl video = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
    switch (edit) {
    case FirstEdit::insertCopies:
        fixture.step(
            [&] { fixture.store.insertCopies(recipes, TrackRowCopy::actionName(int(recipes.size()))); });
        break;
    case FirstEdit::deleteTags:
        fixture.step([&] { fixture.store.deleteTags(ids); });
        break;
    case FirstEdit::addTag:
        fixture.step([&] {
            fixture.store.addTag(MediaTime::fromSeconds(12), QUuid(), QStringLiteral("Shot"), QString(),
                                 video, MediaTime::fromSeconds(5), MediaTime::fromSeconds(1e6));
        });
        break;
    case FirstEdit::editTag:
        fixture.step([&] { fixture.store.updateTag(ids[ids.size() / 2], QStringLiteral("Renamed")); });
        break;
    }
}

// One iteration per freshly loaded store: arguments are the edit, how the store was loaded, and
// which edit after the load is timed (1: the first, 2: the same edit once more, the reference).
void editAfterLoading(benchmark::State& state) {
    const auto edit = FirstEdit(state.range(0));
    const auto load = Load(state.range(1));
    const bool timeSecond = state.range(2) == 2;
    for (auto _ : state) {
        Fixture fixture(kStoreSize, load);
        const std::vector<TrackRowCopy::Recipe> recipes = copyRecipes(fixture.store);
        std::vector<QUuid> ids = spreadIds(fixture.store);
        if (timeSecond) {
            runEdit(fixture, edit, recipes, ids);
            ids = spreadIds(fixture.store); // a second delete needs tags that are still there
        }
        const auto start = std::chrono::steady_clock::now();
        runEdit(fixture, edit, recipes, ids);
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

void editAfterLoadingArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"edit", "load", "nth"});
    for (FirstEdit edit :
         {FirstEdit::insertCopies, FirstEdit::deleteTags, FirstEdit::addTag, FirstEdit::editTag}) {
        for (Load load : {Load::construct, Load::setData}) {
            for (int nth : {1, 2}) {
                bench->Args({int64_t(edit), int64_t(load), nth});
            }
        }
    }
}

// --- undo and redo, by store size -------------------------------------------------------------------

enum class UndoneEdit { deleteThousand, insertThousand, hundredAdds, hundredDeletes, hundredEdits };

// Makes the edit as the steps a user would take (one group per step) in a fresh store of the size.
void makeUndoneEdit(Fixture& fixture, UndoneEdit edit) {
    const QUrl video = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
    switch (edit) {
    case UndoneEdit::deleteThousand: {
        const std::vector<QUuid> ids = spreadIds(fixture.store);
        fixture.step([&] { fixture.store.deleteTags(ids); });
        break;
    }
    case UndoneEdit::insertThousand: {
        const std::vector<TrackRowCopy::Recipe> recipes = copyRecipes(fixture.store);
        fixture.step(
            [&] { fixture.store.insertCopies(recipes, TrackRowCopy::actionName(int(recipes.size()))); });
        break;
    }
    case UndoneEdit::hundredAdds:
        for (int i = 0; i < 100; ++i) {
            fixture.step([&] {
                fixture.store.addTag(MediaTime::fromSeconds(i), QUuid(), QStringLiteral("Shot"), QString(),
                                     video, MediaTime::fromSeconds(5), MediaTime::fromSeconds(1e6));
            });
        }
        break;
    case UndoneEdit::hundredDeletes:
        for (const QUuid& id : spreadIds(fixture.store, 100)) {
            fixture.step([&] { fixture.store.deleteTag(id); });
        }
        break;
    case UndoneEdit::hundredEdits:
        for (const QUuid& id : spreadIds(fixture.store, 100)) {
            fixture.step([&] { fixture.store.updateTag(id, QStringLiteral("Renamed")); });
        }
        break;
    }
}

int stepsOf(UndoneEdit edit) {
    return edit == UndoneEdit::deleteThousand || edit == UndoneEdit::insertThousand ? 1 : 100;
}

// Arguments: the edit, the store size, and 0 for undo or 1 for redo (after undoing it all). The
// time is for undoing (or redoing) every step of the edit, one by one as the menu does.
void undoRedoBySize(benchmark::State& state) {
    const auto edit = UndoneEdit(state.range(0));
    const int size = int(state.range(1));
    const bool redo = state.range(2) == 1;
    const int steps = stepsOf(edit);
    for (auto _ : state) {
        Fixture fixture(size, Load::setData);
        fixture.undo->setLevelsOfUndo(0);
        makeUndoneEdit(fixture, edit);
        if (redo) {
            for (int i = 0; i < steps; ++i) {
                fixture.undo->undo();
            }
        }
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < steps; ++i) {
            redo ? fixture.undo->redo() : fixture.undo->undo();
        }
        const auto stop = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
}

void undoRedoArguments(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"edit", "tags", "redo"});
    for (UndoneEdit edit : {UndoneEdit::deleteThousand, UndoneEdit::insertThousand, UndoneEdit::hundredAdds,
                            UndoneEdit::hundredDeletes, UndoneEdit::hundredEdits}) {
        for (int redo : {0, 1}) {
            for (int size : {1'000, 10'000, 100'000}) {
                bench->Args({int64_t(edit), size, redo});
            }
        }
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
BENCHMARK(editTenthOfStore)
    ->ArgNames({"tags", "undo"})
    ->ArgsProduct({{10'000, 100'000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(moveWholeStore)
    ->ArgNames({"tags"})
    ->Arg(10'000)
    ->Arg(100'000)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(insertThousandCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(shiftThousandTags)->Unit(benchmark::kMillisecond);
BENCHMARK(loadTags)
    ->ArgNames({"tags", "load"})
    ->ArgsProduct({{10'000, 100'000}, {int64_t(Load::construct), int64_t(Load::setData)}})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(editAfterLoading)
    ->Apply(editAfterLoadingArguments)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(undoRedoBySize)
    ->Apply(undoRedoArguments)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

ZENTU_BENCHMARK_MAIN()
