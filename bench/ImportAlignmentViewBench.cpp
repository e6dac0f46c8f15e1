// The import alignment sheet with 1,000 and 1,000,000 moments to choose from: opening it on a
// window until it is drawn, and a search typed into it until its rows are shown (a title, then a
// clock text). The reference beside them is how the sheet's list was filled before, one list widget
// item per moment, at 10,000 and 100,000 moments (a million took about three minutes).
#include "Controls/ui/ImportAnchorListModel.h"
#include "Controls/ui/TrackImportSyncDialog.h"
#include "ViewBenchMain.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include <map>

namespace {

// The moments of an import of `count` tags of eight titles, 0.4 s apart, as the worker lists them.
const SharedImportAnchorCandidates& candidates(int count) {
    static std::map<int, SharedImportAnchorCandidates> made;
    auto found = made.find(count);
    if (found == made.end()) {
        TagExportData data;
        data.tags.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            VideoTag tag;
            tag.id = QUuid::createUuid();
            tag.title = QStringLiteral("Drill %1").arg(i % 8);
            tag.timestamp = i * 0.4;
            data.tags.push_back(std::move(tag));
        }
        found = made.emplace(count, std::make_shared<const std::vector<ImportAnchorCandidate>>(
                                        ImportAnchorCandidate::list(
                                            data, [](const VideoTag& tag) { return tag.timestamp; })))
                    .first;
    }
    return found->second;
}

void turnEventLoopUntil(const std::function<bool()>& done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Takes the sheet down and waits until it is gone.
void cancel(TrackImportSyncPanel* panel) {
    const QPointer<TrackImportSyncPanel> shown(panel);
    panel->cancelTapped();
    turnEventLoopUntil([&shown] { return shown.isNull(); });
}

// From the request to the sheet drawn with its list.
void BM_OpenAlignmentSheet(benchmark::State& state) {
    const SharedImportAnchorCandidates& listed = candidates(int(state.range(0)));
    QWidget window;
    window.resize(1280, 720);
    window.show();
    for (auto _ : state) {
        TrackImportSyncDialog::show(&window, listed, [](std::optional<ImportAnchor>) {});
        TrackImportSyncPanel* panel = TrackImportSyncDialog::liveDialog(&window);
        turnEventLoopUntil([panel] { return panel->isVisible(); });
        benchmark::DoNotOptimize(panel->grab());
        state.PauseTiming();
        cancel(panel);
        state.ResumeTiming();
    }
    state.counters["moments"] = double(listed->size());
}
BENCHMARK(BM_OpenAlignmentSheet)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// From a search typed into the open sheet to its rows shown and drawn: "drill 3" finds an eighth of
// the moments by title, "1:0" a few hundred by clock text.
void searchAlignmentSheet(benchmark::State& state, const QString& typed) {
    const SharedImportAnchorCandidates& listed = candidates(int(state.range(0)));
    QWidget window;
    window.resize(1280, 720);
    window.show();
    TrackImportSyncDialog::show(&window, listed, [](std::optional<ImportAnchor>) {});
    TrackImportSyncPanel* panel = TrackImportSyncDialog::liveDialog(&window);
    turnEventLoopUntil([panel] { return panel->isVisible(); });
    panel->anchorButton()->click();
    for (auto _ : state) {
        panel->searchField()->setText(typed);
        turnEventLoopUntil([panel] { return !panel->isSearching(); });
        benchmark::DoNotOptimize(panel->grab());
        state.PauseTiming();
        state.counters["rows"] = double(panel->model()->rowCount());
        panel->searchField()->clear();
        state.ResumeTiming();
    }
    cancel(panel);
}

void BM_SearchAlignmentSheetByTitle(benchmark::State& state) {
    searchAlignmentSheet(state, QStringLiteral("drill 3"));
}
BENCHMARK(BM_SearchAlignmentSheetByTitle)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SearchAlignmentSheetByClockText(benchmark::State& state) {
    searchAlignmentSheet(state, QStringLiteral("1:0"));
}
BENCHMARK(BM_SearchAlignmentSheetByClockText)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: the list filled as before, one item of the row's text and height per moment.
void BM_FillListWidgetAsBefore(benchmark::State& state) {
    const SharedImportAnchorCandidates& listed = candidates(int(state.range(0)));
    for (auto _ : state) {
        QListWidget list;
        list.resize(432, 205);
        list.show();
        for (const ImportAnchorCandidate& candidate : *listed) {
            auto* item = new QListWidgetItem(candidate.displayTitle(), &list);
            item->setSizeHint(QSize(432, 29));
        }
        list.setCurrentRow(1);
        list.scrollToItem(list.currentItem());
        benchmark::DoNotOptimize(list.grab());
        state.PauseTiming();
        list.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FillListWidgetAsBefore)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
