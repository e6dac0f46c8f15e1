/*
 * Creates the export commands on first use and ties them to the window through callbacks. The
 * export entry points go through commands(), which settles the dialogs, builds the object and
 * installs the providers once, then returns the same object. The callbacks keep a reference to the
 * window context, which must therefore outlive this object.
 */
#include "App/Export/WindowStackExport.h"

#include "App/MainWindowContext.h"
#include "App/MainWindowPanes.h"
#include "App/StackControllerPane.h"
#include "Controls/ui/FinishedFileNotice.h"
#include "Document/ProjectDocument.h"
#include "Export/ui/ExportDialogsDefault.h"
#include "Export/ui/StackExportCommands.h"
#include "Stack/StackManager.h"
#include "Stack/ui/StackController.h"

WindowStackExport::WindowStackExport(MainWindowContext& context)
    : m_context(context) {}

// Defined here, where StackExportCommands is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
WindowStackExport::~WindowStackExport() = default;

StackExportCommands& WindowStackExport::commands() {
    if (!m_commands) {
        if (!dialogs)
            dialogs = ExportDialogsDefault::make(m_context.view());
        m_commands = std::make_unique<StackExportCommands>(dialogs);
        installProviders(*m_commands);
    }
    return *m_commands;
}

void WindowStackExport::installProviders(StackExportCommands& commands) {
    // Every provider asks the window again at each command: its stack, panes and project change.
    MainWindowContext& window = m_context;
    commands.stackManagerProvider = [&window] { return window.currentStackManager().get(); };
    // Another kind of stack pane, or one without a controller, yields empty export items.
    commands.exportItemsProvider = [&window] {
        const auto* pane = dynamic_cast<const StackControllerPane*>(window.stackPane());
        return pane && pane->controller() ? pane->controller()->getExportItems()
                                          : StackExportCommands::ExportItems{};
    };
    commands.selectionProvider = [&window] {
        const StackPane* pane = window.stackPane();
        return pane && window.currentStackManager() && !pane->selectedItemIds().isEmpty();
    };
    commands.currentVideoURLProvider = [&window] { return window.shownVideoURL(); };
    commands.documentProvider = [&window] { return window.currentDocument(); };
    commands.playerViewProvider = [&window] { return window.videoPlayerView(); };
    commands.tagManagerProvider = [&window] { return window.tagStore(); };
    // Reads presentingProvider through this at call time, so it may be installed after the
    // commands were made.
    commands.presentationActiveProvider = [this] { return presentingProvider && presentingProvider(); };
    commands.openPackagesProvider = [this, &window] {
        QStringList packages = openPackagesProvider ? openPackagesProvider() : QStringList();
        // A project without a file URL has no package to protect and adds nothing.
        if (const ProjectDocument* document = window.currentDocument(); document && document->fileURL())
            packages << *document->fileURL();
        return packages;
    };
    // The progress callbacks look the pane up each time, so with no pane the progress is simply
    // not shown.
    commands.onShowProgress = [&window] {
        if (StackPane* pane = window.stackPane())
            pane->showExportProgress();
    };
    commands.onUpdateProgress = [&window](double fraction) {
        if (StackPane* pane = window.stackPane())
            pane->updateExportProgress(fraction);
    };
    commands.onHideProgress = [&window] {
        if (StackPane* pane = window.stackPane())
            pane->hideExportProgress();
    };
    // The callback is stored in the object it refers to, and revealFiles is read when files are
    // written, not when this is installed.
    commands.onFilesWritten = [&window, &commands](const QList<QUrl>& files) {
        FinishedFileNotice::show(window.view(), QStringLiteral("Export finished"), files,
                                 commands.revealFiles);
    };
}

void WindowStackExport::showStackExportDialog() {
    commands().showStackExportDialog();
}

void WindowStackExport::exportMovies(int mode) {
    // Guards the cast below, which would accept other integers too: 0 to 2 pass, while -1 or 3
    // returns without exporting.
    if (mode < 0 || mode > 2)
        return;
    commands().performStackExport(static_cast<StackExportCommands::ExportMode>(mode));
}

void WindowStackExport::exportStackAsProject() {
    // Tested before commands(), so a refused request does not create them.
    if (presentingProvider && presentingProvider())
        return;
    commands().exportStackAsProject();
}

bool WindowStackExport::isExporting() const {
    // Reads m_commands directly so that asking creates nothing; no commands yet means no export is
    // running.
    return m_commands && m_commands->isExporting();
}
