// The report screen of a 1080p pane: 20 tables of 4 tag rows by 4 label columns and a total column,
// over 20,000 tags (fixed seed); the export also with tables of 2 by 2. Budgets: full builder-grid paint 16.7
// ms; refresh after a tag change (aggregation and paint) 40 ms; slot hit test of a mouse move 0.1 ms; export
// of the 20 tables to a PNG at twice the size 300 ms.
#include "Analytics/ReportTemplateManager.h"
#include "Analytics/ui/AnalyticsView.h"
#include "Analytics/ui/ReportExport.h"
#include "Analytics/ui/ReportGridView.h"
#include "Analytics/ui/ReportTableView.h"
#include "TagWindows/TagWindowState.h"
#include "Tagging/TagManager.h"
#include "Utilities/AppColors.h"
#include "Utilities/PngEncoder.h"
#include "ViewBenchMain.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollArea>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The tables, the generated tags and the buttons all take their names from these two lists. Each
// label gets a random button id, so its name is the only value that ties a tag to a label column;
// a name changed in just one place would leave cells empty.
const QStringList kTagNames{"Goal", "Shot", "Pass", "Tackle"};
const QStringList kLabelNames{"Home", "Away", "Left", "Right"};

// Twenty tables of `size` tag rows by `size` label columns and a total column, four across.
ReportTemplate twentyTables(int size) {
    ReportTemplate made = ReportTemplate::make(QStringLiteral("Bench"));
    // Tables start `pitch` rows and `pitch + 1` columns apart. With size 4, table index 5 starts
    // at row 7, column 8, and the last one, index 19, at row 28, column 24.
    const int pitch = size + 3;
    for (int i = 0; i < 20; ++i) {
        ReportTable table =
            ReportTable::make(QStringLiteral("Table %1").arg(i + 1), (i / 4) * pitch, (i % 4) * (pitch + 1));
        // `mid` stops at the end of the list, so a size above 4 would widen the spacing but still
        // give four rows and four label columns.
        for (const QString& name : kTagNames.mid(0, size)) {
            table.rows.push_back({ReportDimension::Kind::tagButton, name});
        }
        for (const QString& name : kLabelNames.mid(0, size)) {
            table.columns.push_back({ReportDimension::Kind::labelButton, name});
        }
        ReportDimension total = ReportDimension::total();
        // A fresh id per table keeps the twenty total columns distinct from one another.
        total.id = QUuid::createUuid();
        table.columns.push_back(total);
        made.tables.push_back(table);
    }
    return made;
}

std::vector<VideoTag> tags(int count) {
    // The seed fixes titles, times, durations and labels. The values come from one sequence, so
    // adding or reordering a draw changes the whole data set and makes timings incomparable with
    // earlier runs. The UUIDs come from elsewhere and differ on each run.
    QRandomGenerator random(20260415);
    std::vector<VideoTag> made;
    made.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.title = kTagNames[int(random.bounded(kTagNames.size()))];
        tag.timestamp = random.bounded(5400.0);
        // The upper bound is exclusive: durations fall in [1, 11) and the timestamps above in [0,
        // 5400).
        tag.duration = 1 + random.bounded(10.0);
        AssignedTagLabel label;
        label.labelButtonId = QUuid::createUuid();
        label.labelNameSnapshot = kLabelNames[int(random.bounded(kLabelNames.size()))];
        tag.appliedLabels.push_back(label);
        made.push_back(tag);
    }
    return made;
}

TagWindowTemplate buttons() {
    CustomTagWindow window = CustomTagWindow::make(QStringLiteral("Bench"), QString());
    std::vector<CustomTagButton> row;
    for (const QString& name : kTagNames) {
        row.push_back(CustomTagButton::make(name, std::nullopt, 0, 2, Qt::red, true, CustomTagButtonKind::tag,
                                            LabelAssignmentMode::latestEngaged, TagBehavior::singlePress));
    }
    for (const QString& name : kLabelNames) {
        row.push_back(CustomTagButton::make(name, std::nullopt, 0, 2, Qt::blue, true,
                                            CustomTagButtonKind::label, LabelAssignmentMode::latestEngaged,
                                            TagBehavior::singlePress));
    }
    window.rows.push_back({QUuid::createUuid(), QStringLiteral("Row"), row, false});
    return TagWindowTemplate::make(QStringLiteral("Bench"), QString(), window);
}

// The screen in a 1920 × 1080 pane with the report open in the builder grid.
struct Screen {
    // Members are destroyed in reverse order, so the view goes before the store it holds by raw
    // pointer, and the directory goes last. The override is static, so two Screens must not be
    // alive at once.
    QTemporaryDir library;
    std::shared_ptr<TagWindowState> state = std::make_shared<TagWindowState>();
    TagManager store;
    std::unique_ptr<AnalyticsView> view;

    explicit Screen(int tableSize = 4) {
        // Set before the save, so that the report goes to the temporary directory.
        ReportTemplateManager::libraryDirectoryOverride = library.path();
        const ReportTemplate report = twentyTables(tableSize);
        ReportTemplateManager::saveToLibrary(report);
        state->setSelectedTemplate(buttons());
        store.setTags(tags(20'000));
        view = std::make_unique<AnalyticsView>(state, &store);
        view->resize(1920, 1080);
        view->show();
        // The name is captured by value because `report` ends with this constructor while the view
        // keeps the lambda.
        view->activeReportNameProvider = [name = report.name] { return name; };
        view->setGridModeActive(true);
        view->prepareForActivation();
        // Handles the events already queued by showing and preparing the view, so that they don't
        // fall into the first timed iteration.
        QCoreApplication::processEvents();
    }
    ~Screen() { ReportTemplateManager::libraryDirectoryOverride.reset(); }

    void paintGrid(QImage& image) const {
        const QSize area = view->scrollView()->viewport()->size();
        QPainter painter(&image);
        // The cast selects QWidget's own `render`. The region limits painting to a viewport-sized
        // area from the grid's top left corner, which matches the size of the callers' images.
        static_cast<QWidget*>(view->gridView())->render(&painter, QPoint(), QRegion(QRect(QPoint(), area)));
    }
};

void BM_BuilderGridFullPaint(benchmark::State& state) {
    Screen screen;
    QImage image(screen.view->scrollView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        screen.paintGrid(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_BuilderGridFullPaint)->Unit(benchmark::kMillisecond);

void BM_RefreshAfterTagChange(benchmark::State& state) {
    Screen screen;
    QImage image(screen.view->scrollView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The refresh is called directly, over the same 20,000 tags in each iteration, so the time
        // includes no wait for a change notification.
        screen.view->refreshNow();
        screen.paintGrid(image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RefreshAfterTagChange)->Unit(benchmark::kMillisecond);

void BM_SlotHitTestOnMouseMove(benchmark::State& state) {
    Screen screen;
    ReportGridView* grid = screen.view->gridView();
    int step = 0;
    for (auto _ : state) {
        // Steps through scattered points with x from 5 to 1804 and y from 5 to 1004: step 1 gives
        // (42, 18), and step 50 wraps x to give (55, 655).
        const QPointF point(5 + (step * 37) % 1800, 5 + (step * 13) % 1000);
        ++step;
        QMouseEvent move(QEvent::MouseMove, point, grid->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // `sendEvent` runs the handler before it returns, so its work is timed; a posted event
        // would only measure queueing. It also leaves ownership with the caller, which allows an
        // event on the stack.
        QCoreApplication::sendEvent(grid, &move);
    }
}
BENCHMARK(BM_SlotHitTestOnMouseMove)->Unit(benchmark::kMicrosecond);

// Tables of 2 × 2 and of 4 × 4 values (and a total column): about 5 and 10 million pixels at 2×.
void BM_ExportTwentyTablesToPng(benchmark::State& state) {
    Screen screen(int(state.range(0)));
    for (auto _ : state) {
        // Building and destroying the document is part of the timed export. The table view found
        // below belongs to `picture` and must not outlive it.
        const std::unique_ptr<QWidget> picture = screen.view->makeReportExportDocument();
        const QByteArray png =
            ReportExport::pngData(*picture->findChild<ReportTableView*>(), 16, AppColors::surface(), 2.0);
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["workers"] = PngEncoder::defaultWorkerCount();
}
// Wall time is reported because the main thread's CPU time would miss work done on encoder
// threads.
BENCHMARK(BM_ExportTwentyTablesToPng)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// Apart: the whole picture drawn at once at twice its size (as the PDF export draws it), and that
// picture encoded as a PNG. The PNG export draws and encodes in strips instead.
void BM_ExportPictureOnly(benchmark::State& state) {
    Screen screen(int(state.range(0)));
    QElapsedTimer clock;
    double documentMs = 0;
    for (auto _ : state) {
        clock.start();
        const std::unique_ptr<QWidget> picture = screen.view->makeReportExportDocument();
        // Sums the document's share in milliseconds; the division after the loop turns it into a
        // mean per iteration.
        documentMs += double(clock.nsecsElapsed()) / 1e6;
        const QImage image =
            ReportExport::bitmap(*picture->findChild<ReportTableView*>(), 16, AppColors::surface(), 2.0);
        benchmark::DoNotOptimize(image.constBits());
        // Widening the first factor makes the product a double, so a large picture can't overflow
        // int.
        state.counters["pixels"] = double(image.width()) * image.height();
    }
    state.counters["document_ms"] = documentMs / double(state.iterations());
}
BENCHMARK(BM_ExportPictureOnly)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ExportEncodeOnly(benchmark::State& state) {
    Screen screen(int(state.range(0)));
    // Document and bitmap are made once, outside the loop, so only the encoding is timed.
    const std::unique_ptr<QWidget> picture = screen.view->makeReportExportDocument();
    const QImage image =
        ReportExport::bitmap(*picture->findChild<ReportTableView*>(), 16, AppColors::surface(), 2.0);
    for (auto _ : state) {
        const QByteArray png = PngEncoder::encode(image);
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(BM_ExportEncodeOnly)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
