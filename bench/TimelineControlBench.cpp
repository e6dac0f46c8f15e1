// Timeline selection and editing models at project sizes: the time-shift plan of a 1,000-tag slide,
// the selected tags and a Shift-click range at 20,000 tags, and the navigation rebuild at 10,000.
// Targets: plan ≤ 5 ms, getSelectedTags ≤ 1 ms, Shift-click ≤ 5 ms, navigation rebuild ≤ 5 ms.
#include "BenchMain.h"
#include "Tagging/TagManager.h"
#include "Track/TagNavigationRule.h"
#include "Track/TagNavigationScope.h"
#include "Track/TrackSelectionManager.h"
#include "Track/TrackTimeShift.h"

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

} // namespace

ZENTU_BENCHMARK_MAIN();
