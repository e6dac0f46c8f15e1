#pragma once

#include "Shared/DropImports.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class InterchangeDialogs;
class MainWindowCommandTable;
class MainWindowContext;
class ProjectDocument;
class StackFileCommands;
class TagExportCommands;
class TagImportCommands;

// One project window's tag and file interchange: the File ▸ Export and File ▸ Import commands
// (track, stack, tag-window and tag-list files), the routing of files dropped on the window or handed
// over by the system, the window's one chain of imports (a second drop joins its end) and the offer
// of a ".duvovuve" found beside a newly loaded video. It owns the import and export commands and
// builds their contexts from the window's models the first time one is needed (after the window's
// view is loaded). Main thread only; deferred callbacks hold it weakly.
class WindowInterchange : public QObject {
    Q_OBJECT
public:
    explicit WindowInterchange(MainWindowContext& context);
    ~WindowInterchange() override;

    // --- what the window installs ---------------------------------------------------------------------
    // Opens a project package in a window of its own; an error text when it cannot.
    std::function<std::optional<QString>(const QString& packagePath)> onOpenProject;
    // Opens a tag-window template file in the window's tag window (which reports its own failures).
    std::function<void(const QString& path)> onOpenTemplate;
    // The tag window's export of its selected template (a save panel, then the file).
    std::function<void()> onExportTemplate;
    // The tag window's open panel for a template file, then the template opens.
    std::function<void()> onChooseTemplate;
    // Videos dropped on a window that shows one: they open in a new window, which imports the files
    // that came with them once its video has loaded.
    std::function<void(const QList<QUrl>& videos, const DropImports& imports)> onOpenVideosInNewWindow;
    // Videos dropped on a window without one: they load here, then the files that came with them
    // (none: nothing waits) are imported.
    std::function<void(const QList<QUrl>& videos, const DropImports& imports)> onLoadVideosThenImport;
    // The stack side: show the named stack, list the stacks again, choose the stack's empty state,
    // ask for the files of missing sources (by source key).
    std::function<void(const QString& name)> onSwitchToStack;
    std::function<void()> onRefreshStackMenu;
    std::function<void()> onRefreshStackEmptyState;
    std::function<void(const std::vector<QString>& sourceKeys, ProjectDocument& document)>
        onRelocateMissingSources;

    // The panels and alerts; unset, they are sheets on the window (a test seam, read on every use).
    std::shared_ptr<InterchangeDialogs> dialogs;

    // --- drops and handed-over files ------------------------------------------------------------------
    // Routes the files of a drop (or of the stop-frame overlay) by kind.
    void handleDroppedFiles(const QList<QUrl>& urls);
    // Opens the templates at once and queues the other files behind any chain that runs.
    void processDropImports(const DropImports& imports);
    // Offers, once per window, the tags of "<video>.duvovuve" beside the loaded video.
    void offerSiblingTagListIfPresent();

    // --- File ▸ Export and File ▸ Import --------------------------------------------------------------
    void exportTrack();
    void exportStack();
    void exportTemplates();
    void exportToXML();
    void exportToCSV();
    void importTrack();
    void importStack();
    void importTemplates();
    void importFromXML();
    // Installs the nine commands on the window's table.
    void registerCommands(MainWindowCommandTable& table);

    // The commands themselves (made on first use), for the window's tests.
    TagImportCommands& tagImports();
    TagExportCommands& tagExports();
    StackFileCommands& stackFiles();
    const DropImportQueue& dropQueue() const { return m_queue; }

private:
    class Dialogs;

    void makeCommands();
    void refreshTimeline();
    void showStackChrome();

    MainWindowContext& m_context;
    std::shared_ptr<InterchangeDialogs> m_dialogs; // forwards to `dialogs` or to sheets on the window
    std::unique_ptr<TagImportCommands> m_tagImports;
    std::unique_ptr<TagExportCommands> m_tagExports;
    std::unique_ptr<StackFileCommands> m_stackFiles;
    DropImportQueue m_queue;
    DropRouting m_routing;
};
