#pragma once

#include "Export/StackExportManager.h"
#include "Stack/StackSelectionQueries.h"

#include <QList>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AnnotationOverlayView;
class ExportDialogs;
class ProjectDocument;
class StackBundleExporter;
class StackManager;
class TagManager;
class VideoPlayerView;

// The main window's commands that write its current stack out of the project: as movies (the
// "Export Stack" dialog and the Single Video, Row-by-Row and Individual Clips commands), as a project
// package ("As Zentu Project…") and as a stack file ("Stack (.zentu-stack)…"). It asks with the
// export dialogs, prepares the items (stop frames with their drawings), runs the exporters, shows
// their progress through the window's hooks, reveals what was written and reports failures. One
// export at a time per window: a command while one runs says so and starts nothing.
//
// The window supplies what it has through the providers below, read at each command. Main thread.
class StackExportCommands {
public:
    using ExportItems = std::vector<StackSelectionQueries::NamedRowItems>;
    using ExportMode = StackExportManager::ExportMode;

    explicit StackExportCommands(std::shared_ptr<ExportDialogs> dialogs);
    ~StackExportCommands();
    StackExportCommands(const StackExportCommands&) = delete;
    StackExportCommands& operator=(const StackExportCommands&) = delete;

    // --- what the window has, read at each command --------------------------------------------------
    // Every hook below is installed by the main window when it wires these commands (the window
    // controller's export entry points); an unset provider reads as "nothing there".
    // The window's stack manager; null without a loaded video (installed by the main window).
    std::function<StackManager*()> stackManagerProvider;
    // StackController::getExportItems(): the rows with items, only the selected items when any is
    // selected; empty without a stack editor (installed by the main window).
    std::function<ExportItems()> exportItemsProvider;
    // True while stack items are selected (installed by the main window).
    std::function<bool()> selectionProvider;
    // The video the window shows (installed by the main window).
    std::function<std::optional<QUrl>()> currentVideoURLProvider;
    // The window's project, for its sources and its package (installed by the main window).
    std::function<ProjectDocument*()> documentProvider;
    // The player, for the drawings of stop frames; null when there is none (installed by the main
    // window).
    std::function<VideoPlayerView*()> playerViewProvider;
    // The window's tag store, whose categories colour a project export's rows (installed by the main
    // window).
    std::function<TagManager*()> tagManagerProvider;
    // True while the window presents (installed by the main window).
    std::function<bool()> presentationActiveProvider;
    // The packages of every open project, which a project export never replaces (installed by the
    // main window).
    std::function<QStringList()> openPackagesProvider;

    // The stack edit bar's progress in the export button's place: shown, filled, put away
    // (installed by the main window: the stack pane's export progress).
    std::function<void()> onShowProgress;
    std::function<void(double fraction)> onUpdateProgress;
    std::function<void()> onHideProgress;
    // Shows written files selected in the file manager; Platform::FileManagerReveal unless replaced
    // (a test seam).
    std::function<void(const QList<QUrl>& files)> revealFiles;
    // Says what a finished export wrote and where (installed by the main window: a note over the
    // window with "Show in Folder"); the file manager may be missing or hidden behind the window.
    std::function<void(const QList<QUrl>& files)> onFilesWritten;

    // "Export…": asks how to export, then performStackExport(). Nothing without export items or
    // while presenting.
    void showStackExportDialog();
    // Single Video, Row-by-Row, Individual Clips: repairs a stale video link of the stack, prepares the
    // items, asks where to (the panel says which clips: the selected ones when any is selected, else
    // all), exports.
    void performStackExport(ExportMode mode);
    // "As Zentu Project…": asks where (a sheet), then performBundleExport(); "No Clips to Export"
    // when the stack has no clip.
    void exportStackAsProject();
    void performBundleExport(const Stack& stack, const QString& packagePath);
    // "Stack (.zentu-stack)…": the current stack with its stills as a sealed stack file.
    void exportStackFile();

    bool isExporting() const;

    // "All 12 clips", "1 selected clip".
    static QString summary(int count, bool selected);
    // What an export writes, shown in its panel: "1 selected clip as one movie", "All 12 clips as
    // one movie per row".
    static QString exportScope(const ExportItems& items, bool selected, ExportMode mode);
    // The row groups of the export items; stop frames with their pictures and drawings.
    std::vector<StackExportRowGroup> rowGroups(const ExportItems& items) const;

private:
    bool refuseWhileExporting();
    void repairStaleVideoLink();
    std::optional<QImage> compositedImage(const StackItem& item, AnnotationOverlayView* overlay) const;
    void startStackExport(std::vector<StackExportRowGroup> rows, ExportMode mode, const QString& outputPath);
    void finish();
    void showFailure(const QString& text);
    void reveal(const QList<QUrl>& files);
    QStringList protectedFolders() const;

    std::shared_ptr<ExportDialogs> m_dialogs;
    std::shared_ptr<StackExportManager> m_stackExportManager;
    std::unique_ptr<StackBundleExporter> m_bundleExporter;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
