// The stack editor at full-HD width: a pane of 1920 × 420 over a stack of 1,000 clips on 10 rows
// (fixed seed). Budgets: a full reloadClips() 30 ms; one pinch step, which relayouts every box, 4 ms.
#include "Stack/StackManager.h"
#include "Stack/ui/StackBackdropClipView.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackController.h"
#include "ViewBenchMain.h"

#include <QRandomGenerator>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kStackBenchClips = 1000;
constexpr int kStackBenchRows = 10;
const QSize kStackBenchPaneSize(1920, 420);

struct StackBenchPane {
    std::unique_ptr<StackContainerView> container = std::make_unique<StackContainerView>();
    std::shared_ptr<StackManager> manager;
    std::unique_ptr<StackController> controller;

    explicit StackBenchPane(int clips) {
        QRandomGenerator random(20261214);
        Stack stack = Stack::make();
        for (int r = 0; r < kStackBenchRows; ++r) {
            stack.rows.push_back(StackRow::make(QStringLiteral("Row %1").arg(r)));
        }
        const QUrl video = QUrl::fromLocalFile(QStringLiteral("/bench/match-1080p.mp4"));
        for (int i = 0; i < clips; ++i) {
            const QUuid tag = QUuid::createUuid();
            const double start = random.bounded(5000.0);
            const double end = start + 1 + random.bounded(12.0);
            stack.rows[size_t(i % kStackBenchRows)].items.push_back(
                StackItem::make(StackItemContent::clip({tag, video, start, end, start, end})));
        }
        manager = std::make_shared<StackManager>(std::move(stack));
        container->resize(kStackBenchPaneSize);
        container->show();
        controller = std::make_unique<StackController>(container.get(), manager, nullptr);
        QApplication::processEvents();
    }
};

void BM_StackReloadClips(benchmark::State& state) {
    StackBenchPane pane(int(state.range(0)));
    for (auto _ : state) {
        pane.controller->reloadClips();
        // The next turn of the event loop polishes and paints the new boxes and deletes the replaced
        // ones. It is run untimed (painting is measured elsewhere) so that unhandled events do not
        // pile up across iterations and make each one slower than the last.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["views"] = double(pane.controller->clipViews().size());
}
BENCHMARK(BM_StackReloadClips)->Arg(kStackBenchClips)->ArgName("clips")->Unit(benchmark::kMillisecond);

// Alternating steps in and out, so every step changes the zoom and relayouts every box.
void BM_StackPinchStep(benchmark::State& state) {
    StackBenchPane pane(int(state.range(0)));
    pane.controller->reloadClips();
    const QPointF pointer(kStackBenchPaneSize.width() / 2.0, 200);
    double step = 0.05;
    for (auto _ : state) {
        pane.controller->handleCursorAnchoredPinch(step, pointer);
        step = -step;
    }
}
BENCHMARK(BM_StackPinchStep)->Arg(kStackBenchClips)->ArgName("clips")->Unit(benchmark::kMicrosecond);

// One movement of a Shift-drag rectangle over 2,000 boxes (budget 4 ms). The band alternates between
// the upper left and the lower right of the rows, so each step changes the look of many boxes; only
// those are restyled.
void BM_StackRectangleDragStep(benchmark::State& state) {
    StackBenchPane pane(int(state.range(0)));
    pane.controller->reloadClips();
    QApplication::processEvents();
    QWidget* window = pane.container->window();
    const QRect rows = pane.container->scrollView()->geometry();
    const auto inWindow = [&](QPointF point) { return pane.container->mapTo(window, point); };
    const QPointF ends[] = {inWindow(QPointF(rows.center().x(), rows.center().y())),
                            inWindow(QPointF(rows.right() - 2, rows.bottom() - 2))};
    pane.controller->handleRectSelectionStart(inWindow(QPointF(rows.left() + 2, rows.top() + 2)));
    size_t step = 0;
    for (auto _ : state) {
        pane.controller->handleRectSelectionDrag(ends[step++ % 2]);
    }
    state.counters["views"] = double(pane.controller->clipViews().size());
    state.counters["selected"] = double(pane.controller->selectedItemIds.size());
    pane.controller->handleRectSelectionEnd(ends[0]);
}
BENCHMARK(BM_StackRectangleDragStep)->Arg(2000)->ArgName("clips")->Unit(benchmark::kMicrosecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)

// One keystroke of the label search over 5,000 clips whose tags carry labels (budget 10 ms): the
// texts alternate so that every step dims or undims part of the stack.
void BM_StackLabelFilterKeystroke(benchmark::State& state) {
    const int clips = int(state.range(0));
    StackBenchPane pane(clips);
    TagManager tags;
    std::vector<VideoTag> tagList;
    const QStringList labelNames{"Pressing", "Long Ball", "Counter", "High Press", "Set Piece"};
    for (const StackRow& row : pane.manager->stack().rows) {
        for (const StackItem& item : row.items) {
            VideoTag tag;
            tag.id = item.content.asClip()->sourceTagId;
            AssignedTagLabel label;
            label.labelButtonId = QUuid::createUuid();
            label.labelNameSnapshot = labelNames[int(tagList.size()) % labelNames.size()];
            tag.appliedLabels.push_back(label);
            tagList.push_back(std::move(tag));
        }
    }
    tags.setData(std::move(tagList), {});
    pane.controller = std::make_unique<StackController>(pane.container.get(), pane.manager, &tags);
    pane.controller->reloadClips();
    const QStringList keystrokes{"p", "pr", "pre", "pres", "press", "pres", "pre", "pr", "p", ""};
    int step = 0;
    for (auto _ : state) {
        pane.controller->applyLabelFilter(keystrokes[step++ % keystrokes.size()]);
    }
    pane.controller.reset();
}
BENCHMARK(BM_StackLabelFilterKeystroke)->Arg(5000)->Unit(benchmark::kMillisecond);
