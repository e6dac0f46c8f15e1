/*
 * Matches an Edit command's name against fixed strings and chains the targets with ||, so a false
 * from one target lets the next try and a true ends the chain. The tag window and its report are
 * looked up afresh in each step, and a missing one counts as a refusal.
 */
#include "App/EditRouting/WindowEditRouting.h"

#include "Analytics/ui/AnalyticsView.h"
#include "Analytics/ui/ReportGridView.h"
#include "Analytics/ui/ReportTableView.h"
#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Track/TrackSelectionManager.h"

WindowEditRouting::WindowEditRouting(MainWindowContext& context)
    : m_context(context) {}

TagWindowViewController* WindowEditRouting::tagWindow() const {
    return tagWindowProvider ? tagWindowProvider() : nullptr;
}

bool WindowEditRouting::perform(const QString& action) {
    // No fallback here: without a timeline pane the answer is false, and neither the report nor
    // the canvas is asked.
    if (action == QLatin1String("selectAllOrTagSelection")) {
        return selectAllOnTimeline();
    }
    // Delete needs its own branch because performOnReportScreen() knows just cut, copy and paste
    // and would answer false for it.
    if (action == QLatin1String("deleteTagSelection")) {
        return deleteSelectedReportCell() || performInBuildMode(action);
    }
    return performOnReportScreen(action) || performInBuildMode(action);
}

bool WindowEditRouting::performOnReportScreen(const QString& action) {
    TagWindowViewController* tags = tagWindow();
    AnalyticsView* report = tags != nullptr && tags->isAnalyticsActive() ? tags->analyticsView() : nullptr;
    if (report == nullptr) {
        return false;
    }
    if (action == QLatin1String("cutTagSelection")) {
        return report->handleReportCut();
    }
    if (action == QLatin1String("copyTagSelection")) {
        return report->handleReportCopy();
    }
    if (action == QLatin1String("pasteTagSelection")) {
        return report->handleReportPaste();
    }
    return false;
}

// The canvas answers false outside build mode and while the report screen shows.
bool WindowEditRouting::performInBuildMode(const QString& action) {
    TagWindowViewController* tags = tagWindow();
    return tags != nullptr && tags->performBuildModeEdit(action);
}

bool WindowEditRouting::deleteSelectedReportCell() {
    TagWindowViewController* tags = tagWindow();
    AnalyticsView* report = tags != nullptr && tags->isAnalyticsActive() ? tags->analyticsView() : nullptr;
    if (report == nullptr) {
        return false;
    }
    const bool deleted = report->isGridModeActive() ? report->gridView()->deleteSelection()
                                                    : report->tableView()->deleteSelectedCell();
    // Runs after a successful deletion only, so a refused delete leaves the timeline's selection
    // alone. A missing timeline does not change the answer.
    if (deleted) {
        if (TimelinePane* timeline = m_context.timelinePane()) {
            timeline->selectionManager().clearAllSelections();
        }
    }
    return deleted;
}

bool WindowEditRouting::selectAllOnTimeline() {
    TimelinePane* timeline = m_context.timelinePane();
    if (timeline == nullptr) {
        return false;
    }
    timeline->selectionManager().selectAll();
    // Taken as soon as a timeline exists, even if it held nothing to select.
    return true;
}
