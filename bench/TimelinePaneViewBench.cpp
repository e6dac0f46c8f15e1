// The project window's timeline pane at full-HD width: edit bar, timeline and empty state of one
// window over a 90-minute video with 5,000 tags on 50 rows (fixed seed), 1920 × 420 as the pane
// stands in a 1920 × 1080 window. What playing costs the main thread each 1/30 s tick: the player's
// time reaching the pane (the controller's filter, the playhead and the timer) and the repaint it
// leaves; and a full repaint of the pane at DPR 1 and 2. Budgets: tick 1 ms, full paint 4 ms.
#include "Tagging/TagManager.h"
#include "Track/TrackRowStore.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalPlayhead.h"
#include "Track/ui/ProfessionalTrackHeader.h"
#include "ViewBenchMain.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <memory>

using Platform::MediaTime;

namespace {

constexpr int kPaneTagCount = 5000;
constexpr int kPaneRowCount = 50;
constexpr double kPaneVideoSeconds = 5400;
const QSize kPaneSize(1920, 420);

struct Pane {
    TagManager store;
    TrackRowStore rows;
    std::unique_ptr<MultiRowTrackController> controller;
    const QUrl video{QStringLiteral("file:///bench/match-1080p.mp4")};

    Pane() {
        QRandomGenerator random(20261214);
        std::vector<VideoTag> tags;
        for (int i = 0; i < kPaneTagCount; ++i) {
            VideoTag tag;
            tag.id = QUuid::createUuid();
            tag.title = QStringLiteral("Row %1").arg(i % kPaneRowCount);
            tag.notes = QStringLiteral("Button: %1").arg(tag.title);
            tag.timestamp = random.bounded(kPaneVideoSeconds - 20);
            tag.duration = 1 + random.bounded(12.0);
            tag.videoURL = video;
            tags.push_back(std::move(tag));
        }
        for (int r = 0; r < kPaneRowCount; ++r) {
            rows.ensureRow(QStringLiteral("Row %1").arg(r), CodableColor{0.3, 0.5, 0.7, 1},
                           CodableColor{1, 1, 1, 1}, r + 1);
        }
        store.setTags(std::move(tags));
        controller = std::make_unique<MultiRowTrackController>(&store);
        controller->trackRowStore = &rows;
        controller->trackView()->trackRowStore = &rows;
        controller->getContainerView()->resize(kPaneSize);
        controller->loadVideo(video, MediaTime::fromSeconds(kPaneVideoSeconds, 600));
        controller->getContainerView()->show();
        QApplication::processEvents();
    }
};

void BM_PanePlayingTick(benchmark::State& state) {
    Pane pane;
    MultiRowTrackView& view = *pane.controller->trackView();
    view.setZoomLevel(double(state.range(0)), 600, std::nullopt);
    double seconds = 600;
    for (auto _ : state) {
        seconds += 1.0 / 30;
        const QRect before = view.playhead()->geometry();
        pane.controller->updateCurrentTime(MediaTime::fromSeconds(seconds, 600));
        view.repaint(QRegion(before) | view.playhead()->geometry() | view.header()->timerRect());
    }
}
BENCHMARK(BM_PanePlayingTick)->Arg(1)->Arg(4)->ArgName("zoom")->Unit(benchmark::kMicrosecond);

// range(1): 0 paints the whole pane, 1 the edit bar alone, 2 the timeline alone.
void BM_PaneFullPaint(benchmark::State& state) {
    Pane pane;
    const qreal ratio = qreal(state.range(0));
    QWidget* const parts[] = {pane.controller->getContainerView(), pane.controller->toolbarView(),
                              pane.controller->trackView()};
    QWidget* painted = parts[state.range(1)];
    QImage image(painted->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        QPainter painter(&image);
        painted->render(&painter);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PaneFullPaint)
    ->ArgsProduct({{1, 2}, {0, 1, 2}})
    ->ArgNames({"dpr", "part"})
    ->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
