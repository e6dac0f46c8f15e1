// The build-mode canvas at the sizes of a large tag window: rebuilding 200 button views, one drag
// event with 200 buttons and 300 link lines shown, a group drop that has to search for room, and a
// link hit test among 500 lines. Offscreen unless QT_QPA_PLATFORM says otherwise.
#include "Platform/UndoManager.h"
#include "TagWindows/GroupMovePlacement.h"
#include "TagWindows/LinkGeometry.h"
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/BuildModeView.h"
#include "ViewBenchMain.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace {

constexpr int kColumns = 20;
constexpr int kRows = 10;

// 200 buttons on a 20 × 10 grid, 90 × 44 apart, and `links` links between random pairs.
TagWindowTemplate benchTemplate(int links) {
    CustomTagWindow window = CustomTagWindow::make("Match", "");
    std::vector<QUuid> ids;
    for (int row = 0; row < kRows; ++row) {
        CustomTagRow tagRow{QUuid::createUuid(), QStringLiteral("Row %1").arg(row), {}, false};
        for (int column = 0; column < kColumns; ++column) {
            const int index = row * kColumns + column;
            CustomTagButton button = CustomTagButton::make(
                QStringLiteral("Button %1").arg(index), QStringLiteral("ctrl+%1").arg(index), 3, 2,
                QColor::fromHsv(index * 7 % 360, 200, 220), true,
                index % 5 == 0 ? CustomTagButtonKind::label : CustomTagButtonKind::tag,
                LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
            button.position = QPointF(10 + 90 * column, 10 + 44 * row);
            ids.push_back(button.id);
            tagRow.buttons.push_back(button);
        }
        window.rows.push_back(std::move(tagRow));
    }
    QRandomGenerator random(11);
    for (int link = 0; link < links; ++link) {
        const QUuid from = ids[random.bounded(int(ids.size()))];
        const QUuid to = ids[random.bounded(int(ids.size()))];
        window.addLink(from, to, static_cast<LinkType>(random.bounded(3)));
    }
    window.showLinkLines = true;
    return TagWindowTemplate::make("Match", "", window);
}

struct Canvas {
    std::shared_ptr<TagWindowState> state = std::make_shared<TagWindowState>();
    std::shared_ptr<Platform::UndoManager> undo = std::make_shared<Platform::UndoManager>();
    std::unique_ptr<BuildModeView> view;

    explicit Canvas(int links) {
        state->setSelectedTemplate(benchTemplate(links));
        view = std::make_unique<BuildModeView>(state);
        view->setGlobalUndoManager(undo);
        view->resize(1200, 500);
        view->show();
        settle();
    }
    static void settle() {
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void send(QEvent::Type type, QPointF point, Qt::KeyboardModifiers modifiers = {}) const {
        QWidget* canvas = view->canvasView();
        const QPointF global = canvas->mapToGlobal(point);
        QMouseEvent event(type, point, global, global,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, modifiers);
        QApplication::sendEvent(canvas, &event);
    }
};

// The rebuild and what the event loop does right after it: polish the new views, delete the old
// ones, redraw the link lines; with `paint`, also paint the canvas.
void rebuild(benchmark::State& state, bool paint) {
    Canvas canvas(0);
    for (auto _ : state) {
        canvas.view->updateButtonLayout();
        canvas.view->updateCanvasSize();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        // Delivered as the event loop would (they ask the window for a paint, which is the
        // layoutAndPaint case): left undelivered they pile up from one iteration to the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (paint) {
            canvas.view->repaint();
        }
    }
    state.counters["buttons"] = double(canvas.view->buttonViews().size());
}
BENCHMARK_CAPTURE(rebuild, layout, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rebuild, layoutAndPaint, true)->Unit(benchmark::kMillisecond);

// A move drag of one button, its editor open, across the canvas; each iteration is one drag event
// (and, with `paint`, the paint of what it changed).
void dragEvent(benchmark::State& state, int links, bool paint) {
    Canvas canvas(links);
    const QPointF start(50, 32); // the first button's centre
    canvas.send(QEvent::MouseButtonPress, start);
    canvas.send(QEvent::MouseButtonRelease, start); // the editor opens on it
    canvas.send(QEvent::MouseButtonPress, start);
    canvas.send(QEvent::MouseMove, start + QPointF(6, 0));
    double x = 0;
    for (auto _ : state) {
        x = x > 900 ? 0 : x + 7;
        canvas.send(QEvent::MouseMove, start + QPointF(x, 200));
        if (paint) {
            // The paint the event loop makes next: only what the move dirtied.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
    }
    canvas.send(QEvent::MouseButtonRelease, start + QPointF(x, 200));
    state.counters["links"] = double(canvas.view->canvasView()->linkLines().size());
}
BENCHMARK_CAPTURE(dragEvent, handling, 300, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dragEvent, handlingAndPaint, 300, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(dragEvent, handlingAndPaintNoLinks, 0, true)->Unit(benchmark::kMillisecond);

// Ten selected buttons dropped into the middle of the full grid: the snap, the group's collisions
// with its neighbours and the search for room, then undone for the next round.
void groupDrop(benchmark::State& state) {
    Canvas canvas(0);
    const auto centreOf = [&](int index) {
        return QPointF(10 + 90 * (index % kColumns) + 40, 10 + 44 * (index / kColumns) + 16);
    };
    canvas.send(QEvent::MouseButtonPress, centreOf(0));
    canvas.send(QEvent::MouseButtonRelease, centreOf(0));
    for (int index = 1; index < 10; ++index) {
        canvas.send(QEvent::MouseButtonPress, centreOf(index), Qt::ControlModifier);
        canvas.send(QEvent::MouseButtonRelease, centreOf(index), Qt::ControlModifier);
    }
    for (auto _ : state) {
        canvas.send(QEvent::MouseButtonPress, centreOf(0));
        canvas.send(QEvent::MouseMove, centreOf(0) + QPointF(10, 10));
        canvas.send(QEvent::MouseMove, centreOf(0) + QPointF(205, 153));
        canvas.send(QEvent::MouseButtonRelease, centreOf(0) + QPointF(205, 153));
        state.PauseTiming();
        canvas.undo->undo();
        Canvas::settle();
        state.ResumeTiming();
    }
}
BENCHMARK(groupDrop)->Unit(benchmark::kMillisecond);

// The worst case of the resolver alone: a group enclosed by buttons on every side, so the precise
// shift and all 400 ring candidates fail.
void groupResolveEnclosed(benchmark::State& state) {
    std::vector<PlacedButton> others;
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 40; ++column) {
            others.push_back({QUuid::createUuid(), QRectF(column * 82.0, row * 34.0, 80, 32)});
        }
    }
    const ButtonObstacles obstacles(std::move(others));
    GroupMovePlacement::Positions group;
    for (int member = 0; member < 10; ++member) {
        group.emplace_back(QUuid::createUuid(), QPointF(1000 + 82.0 * member, 600));
    }
    const GroupMovePlacement placement(obstacles, QSizeF(3280, 1360), {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(placement.resolveGroupCollisions(group));
    }
}
BENCHMARK(groupResolveEnclosed)->Unit(benchmark::kMillisecond);

void linkHitTest(benchmark::State& state) {
    QRandomGenerator random(5);
    std::vector<LinkLine> lines;
    for (int index = 0; index < 500; ++index) {
        const QPointF from(random.bounded(1800), random.bounded(450));
        const QPointF to(random.bounded(1800), random.bounded(450));
        lines.push_back(
            {LinkIdentifier::make(QUuid::createUuid(), QUuid::createUuid(), LinkType::activate), from, to});
    }
    const LinkGeometry::HitTester tester(lines);
    int hits = 0;
    for (auto _ : state) {
        hits += tester.hitTest(QPointF(random.bounded(1800), random.bounded(450))).has_value() ? 1 : 0;
    }
    state.counters["hits"] = hits;
}
BENCHMARK(linkHitTest)->Unit(benchmark::kMicrosecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
