// The presentation sequence at a long stack's size: building 2,000 items from the stack and from
// timeline tags, and one display tick (the item at a total time, then the source time to show).
// Targets: build ≤ 10 ms, tick ≤ 0.5 ms.
#include "BenchMain.h"
#include "Stack/StackPresentation.h"

#include <benchmark/benchmark.h>

namespace {

const QUrl kVideo = QUrl::fromLocalFile(QStringLiteral("/videos/match.mp4"));
constexpr int kRows = 20;

Stack makeStack(int count) {
    Stack stack = Stack::make(kVideo);
    for (int r = 0; r < kRows; ++r) {
        stack.rows.push_back(StackRow::make(QStringLiteral("Row %1").arg(r)));
    }
    for (int i = 0; i < count; ++i) {
        const double start = i * 4.0;
        StackItem item = i % 10 == 9
                             ? StackItem::make(StackItemContent::stopFrame(
                                   {kVideo, start, 2.0, QStringLiteral("%1.png").arg(i)}))
                             : StackItem::make(StackItemContent::clip(
                                   {QUuid::createUuid(), kVideo, start, start + 3, start, start + 3}));
        item.note = QStringLiteral("Note %1").arg(i);
        stack.rows[size_t(i % kRows)].items.push_back(std::move(item));
    }
    return stack;
}

std::vector<VideoTag> makeTags(int count) {
    std::vector<VideoTag> tags;
    for (int i = 0; i < count; ++i) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.title = QStringLiteral("Row %1").arg(i % kRows);
        tag.timestamp = double((i * 7919) % count) * 2.0; // not in time order
        tag.duration = 4.0;
        tag.notes = QStringLiteral("Button: %1 | Lead: 2s | look at the press").arg(tag.title);
        tag.videoURL = kVideo;
        tags.push_back(std::move(tag));
    }
    return tags;
}

void BM_BuildFromStack(benchmark::State& state) {
    const Stack stack = makeStack(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(StackPresentationSequenceBuilder::build(stack, {}, {}));
    }
}
BENCHMARK(BM_BuildFromStack)->Arg(2'000)->Unit(benchmark::kMillisecond);

void BM_BuildFromTrack(benchmark::State& state) {
    const std::vector<VideoTag> tags = makeTags(int(state.range(0)));
    QStringList rows;
    for (int r = kRows - 1; r >= kRows / 2; --r) {
        rows << QStringLiteral("Row %1").arg(r); // half the rows listed, the rest by time
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(StackPresentationSequenceBuilder::buildFromTrack(tags, rows, kVideo));
    }
}
BENCHMARK(BM_BuildFromTrack)->Arg(2'000)->Unit(benchmark::kMillisecond);

// The worst tick: the playhead in the last item, so the lookup walks the whole list.
void BM_PresentationTick(benchmark::State& state) {
    const StackPresentationSequence sequence =
        *StackPresentationSequenceBuilder::build(makeStack(int(state.range(0))), {}, {});
    const double time = sequence.totalDuration() - 0.5;
    double sourceTime = 0;
    for (auto _ : state) {
        const auto position = sequence.item(time);
        const StackItemContent& content = position->item.stackItem.content;
        sourceTime = content.isClip() ? content.asClip()->trimStart + position->localTime
                                      : content.asStopFrame()->captureTime;
        benchmark::DoNotOptimize(sourceTime);
    }
}
BENCHMARK(BM_PresentationTick)->Arg(2'000)->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_BENCHMARK_MAIN();
