// The timeline pane over a 90-minute project: 5,000 tags on 50 rows (fixed seed), one video or three
// joined into one timeline, in a 1600 × 420 view. Budgets: full paint 4 ms, playing tick 1 ms, point
// hit test 20 µs, rectangle-selection drag event 2 ms, zoom step 4 ms, trim-drag step 2 ms, coalesced
// rebuild of every box 30 ms, label-search keystroke at 10,000 tags 16 ms.
#include "Tagging/TagManager.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalPlayhead.h"
#include "Track/ui/ProfessionalTrackHeader.h"
#include "Track/ui/TagWindowTrackRow.h"
#include "ViewBenchMain.h"

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

#include <memory>

using Platform::MediaTime;

namespace {

constexpr int kTagCount = 5000;
constexpr int kRowCount = 50;
constexpr double kSourceSeconds = 5400;

// Setup shared by every benchmark here, built once before the timed loop. The view holds a pointer
// to the store, so the store is declared first: members are destroyed in reverse order and the
// view goes before the tags it reads.
struct Timeline {
    TagManager store;
    MultiRowTrackView view;
    std::vector<QUrl> videos;

    // sourceCount must be at least 1, since it is a divisor below and the first video is the one
    // loaded.
    explicit Timeline(int sourceCount, int tagCount = kTagCount) {
        // The seed fixes timestamps and durations from run to run; the ids come from createUuid
        // and differ each time.
        QRandomGenerator random(20261214);
        SourceGroup group;
        for (int s = 0; s < sourceCount; ++s) {
            videos.emplace_back(QStringLiteral("file:///bench/source-%1.mp4").arg(s));
            group.append(videos.back().toString(), kSourceSeconds);
        }
        std::vector<VideoTag> tags;
        tags.reserve(size_t(tagCount));
        const QStringList labelNames{"Pressing", "Long Ball", "Counter", "High Press", "Set Piece"};
        for (int i = 0; i < tagCount; ++i) {
            VideoTag tag;
            tag.id = QUuid::createUuid();
            // Titles cycle through the rows, so 5,000 tags put exactly 100 on each of the 50
            // titles.
            tag.title = QStringLiteral("Row %1").arg(i % kRowCount);
            tag.notes = QStringLiteral("Button: %1 | Color: 0.300,0.500,0.700,1.000").arg(tag.title);
            // The start is below 5,380 s and the length below 13 s, so every tag ends inside its
            // source.
            tag.timestamp = random.bounded(kSourceSeconds - 20);
            tag.duration = 1 + random.bounded(12.0);
            // 3 and 50 share no factor, so with three sources each title gets tags from all of
            // them: tags 0, 50 and 100 fall on sources 0, 2 and 1.
            tag.videoURL = videos[size_t(i % sourceCount)];
            // A third of the tags carry one label. The indices 0, 3, 6, 9, 12 pick names 0, 3, 1,
            // 4, 2, so all five names occur equally often, give or take one.
            if (i % 3 == 0) {
                AssignedTagLabel label;
                label.labelButtonId = QUuid::createUuid();
                label.labelNameSnapshot = labelNames[i % labelNames.size()];
                tag.appliedLabels.push_back(label);
            }
            tags.push_back(std::move(tag));
        }
        store.setTags(std::move(tags));
        view.resize(1600, 420);
        view.setTagManager(&store);
        if (sourceCount > 1) {
            view.setSourceGroup(group);
        }
        view.loadVideo(videos.front(), MediaTime::fromSeconds(kSourceSeconds, 600));
        view.show();
        // Events posted during setup are handled here, so that they don't land in the first timed
        // iteration.
        QApplication::processEvents();
    }
};

void BM_FullPaint(benchmark::State& state) {
    Timeline timeline(int(state.range(0)));
    const qreal ratio = qreal(state.range(1));
    QImage image(QSize(1600, 420) * ratio, QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 the image has 3200 × 840 pixels, but the painter still works in the view's 1600 ×
    // 420 coordinates.
    image.setDevicePixelRatio(ratio);
    timeline.view.setZoomLevel(3, 600, std::nullopt);
    for (auto _ : state) {
        QPainter painter(&image);
        timeline.view.render(&painter);
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_FullPaint)
    ->ArgsProduct({{1, 3}, {1, 2}})
    ->ArgNames({"sources", "dpr"})
    ->Unit(benchmark::kMillisecond);

void BM_PlayingTick(benchmark::State& state) {
    Timeline timeline(int(state.range(0)));
    double seconds = 100;
    for (auto _ : state) {
        seconds += 1.0 / 30;
        // Copied before the update moves the playhead; afterwards the old strip could no longer be
        // read. repaint() then paints at once, which keeps the painting inside the timed
        // iteration.
        const QRect before = timeline.view.playhead()->geometry();
        timeline.view.updateCurrentTime(MediaTime::fromSeconds(seconds, 600));
        // What the tick leaves to repaint: the playhead's old and new strips and the timer.
        timeline.view.repaint(QRegion(before) | timeline.view.playhead()->geometry() |
                              timeline.view.header()->timerRect());
    }
}
BENCHMARK(BM_PlayingTick)->Arg(1)->Arg(3)->ArgName("sources")->Unit(benchmark::kMicrosecond);

void BM_PointHitTest(benchmark::State& state) {
    Timeline timeline(int(state.range(0)));
    timeline.view.setZoomLevel(2, 600, std::nullopt);
    QRandomGenerator random(7);
    // Read after the zoom is set, so the points spread over the content width at that level.
    const double width = timeline.view.contentView()->width();
    const double height = TimelineGeometry::contentHeight(kRowCount);
    for (auto _ : state) {
        const QPointF point(random.bounded(width), random.bounded(height));
        benchmark::DoNotOptimize(timeline.view.performUnifiedHitTest(point));
    }
}
BENCHMARK(BM_PointHitTest)->Arg(1)->Arg(3)->ArgName("sources");

void BM_ZoomStep(benchmark::State& state) {
    Timeline timeline(int(state.range(0)));
    bool in = true;
    for (auto _ : state) {
        // Alternating between 6 and 5 makes each iteration a real change of level without drifting
        // to a limit.
        timeline.view.setZoomLevelPinnedToPlayhead(in ? 6 : 5);
        in = !in;
    }
}
BENCHMARK(BM_ZoomStep)->Arg(1)->Arg(3)->ArgName("sources")->Unit(benchmark::kMillisecond);

void BM_RectangleSelectionDrag(benchmark::State& state) {
    Timeline timeline(int(state.range(0)));
    timeline.view.setZoomLevel(2, 600, std::nullopt);
    // One drag event: the rectangle follows the pointer; the release selects what it covers.
    const QPointF start(300, 40);
    double x = 500;
    timeline.view.createSelectionRectView();
    for (auto _ : state) {
        // x runs 507, 514 and so on to 1501, then returns to 500. It stays right of the start at
        // 300, so the rectangle is never empty.
        x = x > 1500 ? 500 : x + 7;
        timeline.view.updateSelectionRect(start, QPointF(x, 400));
        timeline.view.finalizeShiftDragSelection(start, QPointF(x, 400));
    }
    timeline.view.removeSelectionRect();
}
BENCHMARK(BM_RectangleSelectionDrag)->Arg(1)->Arg(3)->ArgName("sources")->Unit(benchmark::kMillisecond);

void BM_TrimDragStep(benchmark::State& state) {
    Timeline timeline(int(state.range(0)));
    // The first box of the first row with a length, trimmed at its end.
    const auto& row = *timeline.view.rows().front();
    const VideoTag tag = row.buttonInstances().front();
    MultiRowTrackView::TrimHit hit{0, tag, TrackTrimEdge::end};
    timeline.view.beginTrim(hit);
    double delta = 0;
    for (auto _ : state) {
        // Counts up to 41 and then restarts at 0, so no two successive steps ask for the same
        // delta.
        delta = delta > 40 ? 0 : delta + 1;
        timeline.view.updateActiveTrimDrag(delta);
    }
    timeline.view.cancelTrim();
}
BENCHMARK(BM_TrimDragStep)->Arg(1)->Arg(3)->ArgName("sources")->Unit(benchmark::kMicrosecond);

void BM_LabelSearchKeystroke(benchmark::State& state) {
    Timeline timeline(1, 10000);
    // Typing up to "press" and deleting again: each query differs from the one before by one
    // character, also where the list wraps from "pr" to "p".
    const QStringList queries{"p", "pr", "pre", "pres", "press", "pres", "pre", "pr"};
    qsizetype next = 0;
    for (auto _ : state) {
        timeline.store.setLabelSearchText(queries[next++ % queries.size()]);
        timeline.view.applyLabelSearchFilter();
    }
}
BENCHMARK(BM_LabelSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_CoalescedRebuild(benchmark::State& state) {
    Timeline timeline(int(state.range(0)));
    for (auto _ : state) {
        timeline.view.performOptimizedRefresh();
        // No event loop runs between iterations, so deferred deletions are delivered by hand, off
        // the clock; otherwise they would pile up as the loop goes on.
        state.PauseTiming();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the old rows go
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CoalescedRebuild)->Arg(1)->Arg(3)->ArgName("sources")->Unit(benchmark::kMillisecond);

} // namespace

// Expands to main, so it stands outside the unnamed namespace. It creates the QApplication before
// any benchmark runs, which the widgets in Timeline need.
ZENTU_VIEW_BENCHMARK_MAIN(true)
