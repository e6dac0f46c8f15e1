#pragma once

#include <QString>

#include <functional>

class MainWindowContext;
class TagWindowViewController;

// The Edit menu's commands in one project window, after a focused text field had its try (the
// shell asks that first). Cut, Copy and Paste go to the tag window's report screen while it shows,
// then to the build-mode canvas; Delete to the report screen's selection, then to the canvas; Select
// All to the timeline. Each target answers whether it took the command, and the first that does ends
// it. Keeps no state. Main thread only.
class WindowEditRouting {
public:
    explicit WindowEditRouting(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // The window's tag-window controller; null when the window has none (a stand-in pane). Unset: none.
    std::function<TagWindowViewController*()> tagWindowProvider;

    // "cutTagSelection", "copyTagSelection", "pasteTagSelection", "deleteTagSelection" or
    // "selectAllOrTagSelection"; true when a target took it.
    bool perform(const QString& action);
    // Delete on the report screen: the builder grid's selection in grid mode, else the rendered
    // table's cell. When something was deleted the timeline's selection is cleared too.
    bool deleteSelectedReportCell();

private:
    TagWindowViewController* tagWindow() const;
    bool performOnReportScreen(const QString& action);
    bool performInBuildMode(const QString& action);
    bool selectAllOnTimeline();

    MainWindowContext& m_context;
};
