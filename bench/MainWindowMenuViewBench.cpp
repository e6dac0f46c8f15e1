// Validating a whole menu of the project window: the window state, and with it the stack's
// presentation sequence, is read once per menu, not once per entry. The sequence here is a stand-in
// of the same cost shape: a copy of every item of a stack of 20 rows × `items` clips.
#include "App/MainWindowCommandTable.h"
#include "App/MainWindowController.h"
#include "Stack/StackManager.h"
#include "ViewBenchMain.h"

#include <QList>

namespace {

// The 32 action names that stand for one menu. Both benchmarks validate the same list, so their
// times and counters can be compared directly.
const char* const kVideoMenu[] = {"menuPlayPause",           "menuToggleMute",
                                  "menuNextFrame",           "menuPreviousFrame",
                                  "menuSeekForwardHalf",     "menuSeekBackwardHalf",
                                  "menuSeekForward1_5",      "menuSeekBackward1_5",
                                  "menuAddToStack",          "menuInsertStopFrame",
                                  "menuAddNewRow",           "menuToggleStackMode",
                                  "menuTogglePresentation",  "menuToggleClipNotes",
                                  "splitClipAtPlayhead",     "setTagStartTimeToPlayhead",
                                  "setTagEndTimeToPlayhead", "extendTagStartTime",
                                  "extendTagEndTime",        "navigateToNextTag",
                                  "navigateToPreviousTag",   "menuDuplicateTag",
                                  "menuSelectTool",          "menuCloseVideo",
                                  "menuCloseTrack",          "menuCloseStack",
                                  "menuExportStack",         "menuExportSingleVideo",
                                  "menuExportRowByRow",      "menuExportIndividualClips",
                                  "menuToggleRecording",     "globalUndo"};

// A loaded project window, the menu to validate and a count of how often the presentation rule is
// asked. The counting lambda keeps a pointer to this object inside the window's commands, so a
// BenchWindow must stay where it was built; a copy or move would go on counting into the old one.
struct BenchWindow {
    explicit BenchWindow(int itemsPerRow) {
        Stack stack = Stack::make();
        for (int r = 0; r < 20; ++r) {
            StackRow row = StackRow::make(QStringLiteral("Row %1").arg(r));
            // With 20 rows, the arguments 10 and 100 give 200 and 2000 clips.
            for (int i = 0; i < itemsPerRow; ++i)
                row.items.push_back(StackItem::make(StackItemContent::clip(StackClip{})));
            stack.rows.push_back(row);
        }
        window.stackManager = std::make_shared<StackManager>(stack);
        window.loadView();
        // The window's own rule, counted.
        window.commands().canPresentProvider = [this, present = window.commands().canPresentProvider] {
            ++builds;
            // The capture took the earlier provider before the assignment replaced it. Calling
            // canPresentProvider by name here would enter this lambda again without end.
            return present();
        };
        for (const char* action : kVideoMenu)
            menu.push_back({action});
    }
    MainWindowController window;
    std::vector<MenuItemRequest> menu;
    long builds = 0;
};

void validateEntryByEntry(benchmark::State& state) {
    BenchWindow bench(int(state.range(0)));
    for (auto _ : state) {
        for (const MenuItemRequest& item : bench.menu)
            benchmark::DoNotOptimize(bench.window.commands().validate(item));
    }
    // Builds start at zero with each BenchWindow, and the constructor asks for none after
    // installing the counter, so the quotient covers the timed loop alone. If 5 of the 32 entries
    // asked the rule once each, this would read 5.
    state.counters["sequenceBuildsPerMenu"] = double(bench.builds) / double(state.iterations());
}
BENCHMARK(validateEntryByEntry)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

void validateWholeMenu(benchmark::State& state) {
    BenchWindow bench(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.window.commands().validateMenu(bench.menu));
    // The same quotient for one validateMenu call over the whole list: 1 means the rule was asked
    // once for all 32 entries, whatever the stack's size.
    state.counters["sequenceBuildsPerMenu"] = double(bench.builds) / double(state.iterations());
}
BENCHMARK(validateWholeMenu)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace

ZENTU_VIEW_BENCHMARK_MAIN(true)
