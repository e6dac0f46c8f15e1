// Rebuilding the Tag-mode pane's 200 live buttons after a template change, as every delivered
// template does, with and without painting the pane afterwards.
#include "TagWindows/TagWindowState.h"
#include "TagWindows/ui/TagModeView.h"
#include "Tagging/TagManager.h"
#include "ViewBenchMain.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Ten rows of twenty buttons make 200. The label, key text, hue, kind and position of a button
// depend only on its row and column, so each run lays out the same pane.
TagWindowTemplate benchTemplate() {
    CustomTagWindow window = CustomTagWindow::make("Match", "");
    for (int row = 0; row < 10; ++row) {
        CustomTagRow tagRow{QUuid::createUuid(), QStringLiteral("Row %1").arg(row), {}, false};
        for (int column = 0; column < 20; ++column) {
            // Numbers run on across rows: row 3, column 4 is button 64, at hue 448 % 360 = 88 and
            // position (370, 142).
            const int index = row * 20 + column;
            CustomTagButton button = CustomTagButton::make(
                QStringLiteral("Button %1").arg(index), QStringLiteral("ctrl+%1").arg(index), 3, 2,
                QColor::fromHsv(index * 7 % 360, 200, 220), true,
                index % 5 == 0 ? CustomTagButtonKind::label : CustomTagButtonKind::tag,
                LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
            button.position = QPointF(10 + 90 * column, 10 + 44 * row);
            tagRow.buttons.push_back(button);
        }
        window.rows.push_back(std::move(tagRow));
    }
    return TagWindowTemplate::make("Match", "", window);
}

void rebuild(benchmark::State& state, bool paint) {
    auto windowState = std::make_shared<TagWindowState>();
    windowState->setSelectedTemplate(benchTemplate());
    TagManager store;
    TagModeView view(windowState, &store, {});
    view.resize(1200, 500);
    view.show();
    // The events posted by showing the view are handled here, so the first timed pass does not pay
    // for them.
    QCoreApplication::processEvents();
    for (auto _ : state) {
        view.updateButtonLayout();
        // The loop never returns to an event loop, so widgets released with deleteLater would pile
        // up from one iteration to the next. Sending their deferred deletes here destroys them and
        // counts that cost in the rebuild.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (paint) {
            benchmark::DoNotOptimize(view.grab());
        }
    }
    state.counters["buttons"] = double(view.buttonViews().size());
}
BENCHMARK_CAPTURE(rebuild, layoutOnly, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rebuild, layoutAndPaint, true)->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
