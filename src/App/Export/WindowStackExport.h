#pragma once

#include <QStringList>

#include <functional>
#include <memory>

class ExportDialogs;
class MainWindowContext;
class StackExportCommands;

// The window's stack export: the "Export Stack" mode dialog, its Single Video, Row-by-Row and
// Individual Clips commands, and "As Zentu Project…". It hands the export commands
// (Export/ui/StackExportCommands, which ask, run the exporters, reveal and report) what the window
// has: the shown stack, its editor's export items and selection, the video, the player (the drawings
// of stop frames), the tag store and the project; their progress shows in the stack pane's edit bar.
// One export at a time. Main thread only.
class WindowStackExport {
public:
    explicit WindowStackExport(MainWindowContext& context);
    ~WindowStackExport();
    WindowStackExport(const WindowStackExport&) = delete;
    WindowStackExport& operator=(const WindowStackExport&) = delete;

    // --- what the window installs ----------------------------------------------------------------------
    // True while the window presents: nothing is exported then. Unset: false.
    std::function<bool()> presentingProvider;
    // The packages of every open project, which a project export never replaces. Unset: none besides
    // this window's own, which is always protected.
    std::function<QStringList()> openPackagesProvider;
    // The alerts and panels of the export; a test seam: unless set before the first command, the
    // program's own over the window.
    std::shared_ptr<ExportDialogs> dialogs;

    // "Export…" of the Stack menu and the stack pane's export button: asks how, then exports.
    void showStackExportDialog();
    // Mode 0 (one movie), 1 (a movie per row) or 2 (a movie per clip): asks where, then exports.
    void exportMovies(int mode);
    // "As Zentu Project…": asks where, then writes a project package of the stack.
    void exportStackAsProject();
    bool isExporting() const;

    // The commands behind the window's; made at the first use.
    StackExportCommands& commands();

private:
    void installProviders(StackExportCommands& commands);

    MainWindowContext& m_context;
    std::unique_ptr<StackExportCommands> m_commands;
};
