// Timeline selection and editing models at project sizes: the time-shift plan of a 1,000-tag slide,
// the selected tags and a Shift-click range at 20,000 tags, the navigation rebuild at 10,000 and the
// selection loop's playback tick with 20,000 selected tags (unchanged, and right after a tag edit).
// Targets: plan ≤ 5 ms, getSelectedTags ≤ 1 ms, Shift-click ≤ 5 ms, navigation rebuild ≤ 5 ms,
// selection-loop tick ≤ 1 ms.
#include "BenchMain.h"
#include "Tagging/TagManager.h"
#include "Tagging/TrackTimeShift.h"
#include "Track/SelectionLoop.h"
#include "Track/SelectionScopeTracker.h"
#include "Track/TagNavigationRule.h"
#include "Track/TagNavigationScope.h"
#include "Track/TagVideoFilter.h"
#include "Track/TimelineSources.h"
#include "Track/TrackSelectionManager.h"

#include <benchmark/benchmark.h>

namespace {

const QUrl kVideo = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
constexpr int kRows = 20;

std::vector<VideoTag> makeTags(int count) {
    std::vector<VideoTag> tags;
    tags.reserve(size_t(count));
    const QUuid category = QUuid::createUuid();
    for (int i = 0; i < count; ++i) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.timestamp = double((i * 7919) % count) * 0.5; // not in time order
        tag.duration = 5.0;
        tag.categoryId = category;
        tag.title = QStringLiteral("Row %1").arg(i % kRows);
        tag.notes = QStringLiteral("Button: Row %1 | Lead: 2s").arg(i % kRows);
        tag.videoURL = kVideo;
        tags.push_back(std::move(tag));
    }
    return tags;
}

QStringList rowOrder() {
    QStringList rows;
    for (int i = 0; i < kRows; ++i) {
        rows << QStringLiteral("Row %1").arg(i);
    }
    return rows;
}

void BM_TimeShiftPlan(benchmark::State& state) {
    const std::vector<VideoTag> tags = makeTags(int(state.range(0)));
    const TrackTimeShift::LimitsFunction limits = [](const VideoTag&) {
        return TrackTimeShift::Limits{0, 100'000.0};
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(TrackTimeShift::plan(tags, -3.5, limits));
    }
}
BENCHMARK(BM_TimeShiftPlan)->Arg(1'000)->Unit(benchmark::kMillisecond);

struct SelectionFixture {
    explicit SelectionFixture(int count)
        : store(makeTags(count)) {
        selection.loadVideo(kVideo);
        selection.rowOrderProvider = rowOrder;
    }
    TagManager store;
    TrackSelectionManager selection{&store};
};

void BM_GetSelectedTags(benchmark::State& state) {
    SelectionFixture fixture(int(state.range(0)));
    fixture.selection.selectRow(QStringLiteral("Row 3"));
    fixture.selection.toggleRowSelection(QStringLiteral("Row 7"));
    for (const VideoTag& tag : fixture.store.tags()) {
        if (tag.title == QStringLiteral("Row 1")) {
            fixture.selection.cmdClickTagSelection(tag);
        }
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixture.selection.getSelectedTags());
    }
}
BENCHMARK(BM_GetSelectedTags)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_ShiftClickAcrossRows(benchmark::State& state) {
    SelectionFixture fixture(int(state.range(0)));
    const auto& tags = fixture.store.tags();
    const VideoTag anchor = tags[2];               // row 2
    const VideoTag target = tags[tags.size() - 3]; // a row further down
    for (auto _ : state) {
        state.PauseTiming();
        fixture.selection.selectTag(anchor);
        state.ResumeTiming();
        fixture.selection.shiftClickRangeSelection(target);
    }
}
BENCHMARK(BM_ShiftClickAcrossRows)->Arg(20'000)->Unit(benchmark::kMillisecond);

void BM_NavigationRebuild(benchmark::State& state) {
    const std::vector<VideoTag> tags = makeTags(int(state.range(0)));
    TagNavigationRule::RowOrder order;
    const QStringList rows = rowOrder();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        order.insert(rows[i], i);
    }
    const auto scope = TagNavigationScope::everything();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TagNavigationRule::boundaries(
            scope.filter(tags), order, [](const VideoTag& tag) { return tag.timestamp; }));
    }
}
BENCHMARK(BM_NavigationRebuild)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The window's whole rebuild: the current video's tags read in place from the store, the scope, the
// global starts through the source cache, the sorted boundaries (which name their tags by id).
void BM_WindowNavigationRebuild(benchmark::State& state) {
    TagManager store(makeTags(int(state.range(0))));
    TagNavigationRule::RowOrder order;
    const QStringList rows = rowOrder();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        order.insert(rows[i], i);
    }
    const TagNavigationScope scope = TagNavigationScope::resolveContinuing(
        {}, {rows[0], rows[3], rows[7]}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    TimelineSources sources;
    sources.videoURL = kVideo;
    sources.duration = 20'000;
    for (auto _ : state) {
        TagVideoFilter isCandidate = TagVideoFilter::ofVideo(kVideo);
        std::vector<const VideoTag*> kept;
        for (const VideoTag& tag : store.tags()) {
            if (scope.keeps(tag) && isCandidate(tag)) {
                kept.push_back(&tag);
            }
        }
        TimelineSourceCache cache(sources);
        benchmark::DoNotOptimize(TagNavigationRule::boundaries(
            kept, order, [&cache](const VideoTag& tag) { return cache.globalTime(tag); }));
    }
}
BENCHMARK(BM_WindowNavigationRebuild)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Every tag selected (by row) in stretches that do not touch.
struct LoopFixture {
    explicit LoopFixture(int count)
        : tags(makeTags(count)) {
        for (size_t i = 0; i < tags.size(); ++i) {
            tags[i].timestamp = double(i) * 0.5;
            tags[i].duration = 0.4;
        }
        const QStringList labels = rowOrder();
        for (qsizetype i = 0; i < labels.size(); ++i) {
            order.insert(labels[i], i);
            rows.insert(labels[i]);
        }
        sources.videoURL = kVideo;
        sources.duration = 20'000;
    }
    std::vector<SelectionScopeTracker::Member> members() const {
        TimelineSourceCache cache(sources);
        std::vector<SelectionScopeTracker::Member> all;
        for (const VideoTag& tag : tags) {
            all.push_back(*SelectionLoop::member(
                tag, {}, rows, order, [&cache](const VideoTag& t) { return cache.globalTime(t); }));
        }
        return all;
    }
    std::vector<VideoTag> tags;
    TagNavigationRule::RowOrder order;
    QSet<QString> rows;
    TimelineSources sources;
};

// A full build of the loop's scope from the store, as after a change of the selection itself.
void BM_SelectionLoopFullScopeBuild(benchmark::State& state) {
    LoopFixture fixture(int(state.range(0)));
    const TagManager store(fixture.tags);
    for (auto _ : state) {
        TagVideoFilter isCandidate = TagVideoFilter::ofVideo(kVideo);
        TimelineSourceCache cache(fixture.sources);
        benchmark::DoNotOptimize(SelectionLoop::buildScope(
            store.tags(), [&](const VideoTag& tag) { return isCandidate(tag); }, {}, fixture.rows,
            fixture.order, [&cache](const VideoTag& tag) { return cache.globalTime(tag); }));
    }
}
BENCHMARK(BM_SelectionLoopFullScopeBuild)->Arg(20'000)->Unit(benchmark::kMillisecond);

// One playback tick right after a tag edit: the edited tag's member is replaced, the scope is made
// again from the kept members and the loop compares it with the one it walks. No jump.
void BM_SelectionLoopTickAfterTagEdit(benchmark::State& state) {
    LoopFixture fixture(int(state.range(0)));
    const std::vector<SelectionScopeTracker::Member> members = fixture.members();
    SelectionScopeTracker tracker;
    tracker.reset(members);
    SelectionLoop loop;
    loop.tick(tracker.scope(), 0.2);
    SelectionScopeTracker::Member edited = members[members.size() / 2];
    for (auto _ : state) {
        edited.end = edited.end == members[members.size() / 2].end ? edited.end - 0.1 : edited.end + 0.1;
        tracker.update(edited.id, edited);
        benchmark::DoNotOptimize(loop.tick(tracker.scope(), 0.2));
    }
}
BENCHMARK(BM_SelectionLoopTickAfterTagEdit)->Arg(20'000)->Unit(benchmark::kMillisecond);

// A tick with nothing changed: the window hands the loop the scope it kept.
void BM_SelectionLoopTickUnchanged(benchmark::State& state) {
    LoopFixture fixture(int(state.range(0)));
    SelectionScopeTracker tracker;
    tracker.reset(fixture.members());
    const SelectionScope scope = tracker.scope();
    SelectionLoop loop;
    for (auto _ : state) {
        benchmark::DoNotOptimize(loop.tick(scope, 0.2));
    }
}
BENCHMARK(BM_SelectionLoopTickUnchanged)->Arg(20'000)->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_BENCHMARK_MAIN();
