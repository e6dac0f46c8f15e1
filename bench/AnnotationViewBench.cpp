// Drawing over video: one freehand drag step on a long stroke, shape recognition when the stroke
// ends, and painting a full overlay of drawings at 4K.
#include "Annotations/PathSmoother.h"
#include "Annotations/ShapeDetector.h"
#include "Annotations/ui/AnnotationOverlayView.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <numbers>

#include "ViewBenchMain.h"

namespace {

// A wobbly closed loop, as a hand would draw it.
std::vector<QPointF> handStroke(int count) {
    std::vector<QPointF> points;
    points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double t = 2 * std::numbers::pi * i / count;
        const double wobble = 3 * std::sin(37 * t) + 1.5 * std::cos(91 * t);
        points.emplace_back(900 + (300 + wobble) * std::cos(t), 500 + (220 + wobble) * std::sin(t));
    }
    return points;
}

// What the overlay does on every drag step of a freehand stroke: average the whole stroke, then
// smooth it into the path shown.
void freehandStep(benchmark::State& state) {
    const std::vector<QPointF> stroke = handStroke(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto averaged = AnnotationOverlayView::movingAveragePoints(stroke, 5);
        AnnotationPath path = PathSmoother::smoothPath(averaged, {}, false);
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(freehandStep)->Arg(3000)->Unit(benchmark::kMillisecond);

// The same step through the overlay itself: the point is added and the stroke's path rebuilt.
void freehandDragStepOnOverlay(benchmark::State& state) {
    const std::vector<QPointF> stroke = handStroke(static_cast<int>(state.range(0)));
    AnnotationOverlayView overlay;
    overlay.resize(1920, 1080);
    overlay.freehandShapeRecognitionEnabled = false;
    overlay.setCurrentTool(DrawingTool::freehand);
    overlay.modifiersProvider = [] { return Qt::KeyboardModifiers(); };
    overlay.beginAnnotation(stroke.front());
    for (size_t i = 1; i < stroke.size(); ++i) {
        overlay.continueAnnotation(stroke[i]);
    }
    size_t next = 0;
    for (auto _ : state) {
        overlay.continueAnnotation(stroke[next++ % stroke.size()]);
    }
}
BENCHMARK(freehandDragStepOnOverlay)->Arg(3000)->Unit(benchmark::kMillisecond);

void shapeDetectionAtRelease(benchmark::State& state) {
    const std::vector<QPointF> stroke = handStroke(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto result = ShapeDetector::detectShape(stroke);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(shapeDetectionAtRelease)->Arg(3000)->Unit(benchmark::kMillisecond);

// 300 drawings (strokes, dashed lines, filled highlights) on a 3840 x 2160 overlay.
void add300Layers(AnnotationOverlayView& overlay) {
    overlay.resize(3840, 2160);
    for (int i = 0; i < 300; ++i) {
        auto layer = std::make_shared<ShapeAnnotationLayer>();
        AnnotationPath path;
        const QPointF origin(100 + (i % 30) * 120, 100 + (i / 30) * 200);
        if (i % 3 == 2) {
            path.addRect({0, 0, 100, 60});
            layer->fillColor = QColor(255, 255, 0, 80);
        } else {
            path.moveTo({0, 0});
            for (int k = 1; k <= 40; ++k) {
                path.lineTo({k * 2.5, 30 * std::sin(k / 4.0)});
            }
        }
        if (i % 3 == 1) {
            layer->lineDashPattern = {12, 8};
        }
        layer->path = path;
        layer->position = origin;
        layer->lineWidth = 4;
        overlay.addLayer(layer);
    }
}

// A full repaint, rendered into an image the way the window paints it.
void paint300LayersAt4K(benchmark::State& state) {
    AnnotationOverlayView overlay;
    overlay.resize(3840, 2160);
    add300Layers(overlay);
    QImage target(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        overlay.render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(paint300LayersAt4K)->Unit(benchmark::kMillisecond);

// The first paint after the drawings appear (a stop frame is shown): every bitmap is drawn once.
void firstPaint300LayersAt4K(benchmark::State& state) {
    QImage target(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        auto overlay = std::make_unique<AnnotationOverlayView>();
        overlay->resize(3840, 2160);
        add300Layers(*overlay);
        target.fill(Qt::transparent);
        state.ResumeTiming();
        overlay->render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(firstPaint300LayersAt4K)->Unit(benchmark::kMillisecond);

// One drawing changes (a colour edit) and only its area is repainted, as the window does.
void repaintOneChangedLayerAt4K(benchmark::State& state) {
    AnnotationOverlayView overlay;
    overlay.resize(3840, 2160);
    add300Layers(overlay);
    QImage target(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    overlay.render(&target);
    auto& changed = static_cast<ShapeAnnotationLayer&>(*overlay.layers()[150]);
    const QRectF box = changed.box().adjusted(-4, -4, 4, 4);
    const QRect area(QPointF(box.left(), 2160 - box.bottom()).toPoint(), box.size().toSize() + QSize(2, 2));
    int flip = 0;
    for (auto _ : state) {
        changed.strokeColor = ++flip % 2 ? Qt::blue : Qt::red;
        overlay.render(&target, area.topLeft(), QRegion(area));
        benchmark::DoNotOptimize(target.bits());
    }
}
BENCHMARK(repaintOneChangedLayerAt4K)->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
