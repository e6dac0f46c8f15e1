/*
 * Turns menu events into actions on whichever project window is active at that moment. Every bar
 * made here calls back into one shared object, which sorts an item by its target: delegate items
 * are answered in place, the window's items become a string key for the active window's command
 * router. Validation facts are gathered anew on each call, and the save, close and tag-window
 * commands consult the same facts again when they run. A missing window, router or optional hook
 * ends a command quietly.
 */
#include "App/ApplicationMenuCommands.h"

#include "App/FileOpenRouting.h"
#include "App/MainMenuBar.h"
#include "App/PrivacySettingsWindowController.h"
#include "App/ProjectWindows.h"
#include "App/ShellPrompts.h"
#include "App/ShellWindowHooks.h"
#include "App/ShortcutsWindowController.h"
#include "App/SplitViewController.h"
#include "App/TextResponder.h"
#include "Document/ProjectDocument.h"
#include "Export/ExportWatermark.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"
#include "Utilities/ui/ProductLinks.h"
#include "Utilities/ui/WindowPlacement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>

#include <map>
#include <optional>
#include <utility>

// Keeps references, not copies, so the windows, hooks and prompts must outlive this object. Hooks
// set after construction are still seen, because each is tested at the time of use.
ApplicationMenuCommands::ApplicationMenuCommands(ProjectWindows& windows, const ShellWindowHooks& hooks,
                                                 const ShellPrompts& prompts)
    : m_windows(windows)
    , m_hooks(hooks)
    , m_prompts(prompts) {}

MainMenuBar* ApplicationMenuCommands::makeMenuBar(QWidget* window) {
    MainMenuBar::Dispatcher dispatcher;
    // The callbacks are stored in a bar that may outlive this object, so they hold a guarded
    // pointer. Once it is null, validation hands the built state back unchanged and the other two
    // callbacks do nothing.
    QPointer<ApplicationMenuCommands> self(this);
    dispatcher.validate = [self](const MainMenuItem& item, MenuEntryState built) {
        return self ? self->validateMenuItem(item, std::move(built)) : built;
    };
    dispatcher.perform = [self](const MainMenuItem& item) {
        if (self) {
            self->perform(item);
        }
    };
    dispatcher.fillDynamic = [self](const QString& content, QMenu* menu) {
        if (self) {
            self->fillDynamicMenu(content, menu);
        }
    };
    return new MainMenuBar(std::move(dispatcher), window);
}

// Folds action and tag into the single string the router understands: action "newLabel" with tag 3
// gives "newLabel:3", with tag -1 just "newLabel". Tag 0 counts as a tag. Validation and
// performing both build the key here, so an item is enabled and run under the same name.
QString ApplicationMenuCommands::routerCommand(const MainMenuItem& item) {
    return item.tag >= 0 ? item.action + QLatin1Char(':') + QString::number(item.tag) : item.action;
}

// Null has two causes, no active project window or no commandRouter hook, and callers treat them
// alike.
MenuCommandRouter* ApplicationMenuCommands::activeRouter() const {
    QWidget* window = m_windows.activeProjectWindow();
    return window != nullptr && m_hooks.commandRouter ? m_hooks.commandRouter(window) : nullptr;
}

// A command with nobody to take it is dropped without a message. The router's perform callback is
// optional too, so it is tested apart from the router.
void ApplicationMenuCommands::windowPerforms(const QString& command) const {
    if (MenuCommandRouter* router = activeRouter(); router != nullptr && router->perform) {
        router->perform(command);
    }
}

// --- validation -----------------------------------------------------------------------------------

MenuValidationContext ApplicationMenuCommands::validationContext() const {
    // Fields not set here, such as hasTagWindow, mode, hoveredPane and routesSaveToTemplate, keep
    // their defaults unless the validationFacts hook fills them in. Without a project window the
    // hook is not called.
    MenuValidationContext context;
    // Any active window of the program counts as the key window, dialogs included, whereas
    // hasMainWindow below needs a project window.
    context.hasKeyWindow = QApplication::activeWindow() != nullptr;
    context.hasActiveProjectDocument = m_windows.activeProjectDocument() != nullptr;
    context.hasTextResponder = TextResponder::current() != nullptr;
    context.exportWatermarkEnabled = ExportWatermark::markEnabled();
    if (QWidget* window = m_windows.activeProjectWindow()) {
        context.hasMainWindow = true;
        if (m_hooks.validationFacts) {
            m_hooks.validationFacts(window, context);
        }
    }
    return context;
}

MenuEntryState ApplicationMenuCommands::validateMenuItem(const MainMenuItem& item,
                                                         MenuEntryState built) const {
    // The target decides who answers. Window and Application items keep the state they were built
    // with, Delegate items go through the shared rules, and MainWindow items leave the switch to
    // be answered by the active window.
    switch (item.target) {
    case MainMenuItem::Target::Window:
    case MainMenuItem::Target::Application:
        return built;
    case MainMenuItem::Target::Delegate:
        return MenuValidation::validate(item.action, validationContext(), std::move(built));
    case MainMenuItem::Target::MainWindow:
        break;
    }
    QWidget* window = m_windows.activeProjectWindow();
    // When set, this hook has the whole say and may change any part of the state. The router below
    // is asked only without it, and its yes or no changes nothing but the enabled flag.
    if (window != nullptr && m_hooks.validateItem) {
        return m_hooks.validateItem(window, item, std::move(built));
    }
    MenuCommandRouter* router = activeRouter();
    if (router != nullptr && router->validate) {
        built.enabled = router->validate(routerCommand(item));
    } else {
        // "New Project…" falls back to the shell when no project window answers it.
        built.enabled = item.action == QLatin1String("newProjectFromVideos");
    }
    return built;
}

// --- performing -----------------------------------------------------------------------------------

void ApplicationMenuCommands::perform(const MainMenuItem& item) {
    if (item.target == MainMenuItem::Target::Delegate) {
        performDelegateCommand(item);
        return;
    }
    // Caught before the router because it must work with no project window open: the target window
    // is made if needed. This is the counterpart of validateMenuItem enabling the item when no
    // router answers.
    if (item.action == QLatin1String("newProjectFromVideos")) {
        // The window's steps, whether or not a project window is open.
        if (QWidget* target = m_windows.activeWindowSpawningIfNeeded();
            target != nullptr && m_hooks.newProjectFromVideos) {
            m_hooks.newProjectFromVideos(target);
        }
        return;
    }
    windowPerforms(routerCommand(item));
}

// These names pass unchanged to the window's router, so they must match its command names. A name
// missing here would skip the tag-window checks and, unless another branch of
// performDelegateCommand knows it, do nothing.
bool ApplicationMenuCommands::isTagWindowCommand(const QString& action) {
    static const QStringList commands{
        QStringLiteral("newTemplate"),       QStringLiteral("openTemplate"),
        QStringLiteral("saveTemplate"),      QStringLiteral("saveTemplateAs"),
        QStringLiteral("exportTemplate"),    QStringLiteral("deleteTemplate"),
        QStringLiteral("newLabel"),          QStringLiteral("deleteSelectedButton"),
        QStringLiteral("switchToBuildMode"), QStringLiteral("switchToTagMode")};
    return commands.contains(action);
}

bool ApplicationMenuCommands::isEditCommand(const QString& action) {
    static const QStringList commands{QStringLiteral("cutTagSelection"), QStringLiteral("copyTagSelection"),
                                      QStringLiteral("pasteTagSelection"),
                                      QStringLiteral("deleteTagSelection"),
                                      QStringLiteral("selectAllOrTagSelection")};
    return commands.contains(action);
}

// Compares action names one after another, and a name that matches no branch is ignored. A new
// delegate item therefore needs a branch here or an entry in one of the two lists.
void ApplicationMenuCommands::performDelegateCommand(const MainMenuItem& item) {
    const QString& action = item.action;
    if (isTagWindowCommand(action)) {
        performTagWindowCommand(action);
    } else if (isEditCommand(action)) {
        routeEdit(action);
    } else if (action == QLatin1String("routeSave") || action == QLatin1String("routeSaveAs")) {
        routeSave(action == QLatin1String("routeSaveAs"));
    } else if (action == QLatin1String("routeClose")) {
        routeClose();
    } else if (action == QLatin1String("newEmptyProject")) {
        m_windows.newEmptyProject();
    } else if (action == QLatin1String("openProject")) {
        openProjectFromPanel();
    } else if (action == QLatin1String("openVideoFromMenu")) {
        // Like "New Project…", this makes a project window when none is open, so the video has
        // somewhere to go.
        if (QWidget* target = m_windows.activeWindowSpawningIfNeeded();
            target != nullptr && m_hooks.openVideo) {
            m_hooks.openVideo(target);
        }
    } else if (action == QLatin1String("quitFromMenu")) {
        m_windows.quitFromMenu();
    } else if (action == QLatin1String("showAbout")) {
        QMessageBox::about(
            m_windows.activeProjectWindow(), QStringLiteral("About Zentu"),
            QStringLiteral("Zentu %1\n\nSports Video Analysis").arg(QCoreApplication::applicationVersion()));
    } else if (action == QLatin1String("checkForUpdates")) {
        // Only a page in the browser: the program never downloads code of its own accord.
        ProductLinks::open(ProductLinks::releasesPage().toString());
    } else if (action == QLatin1String("openPrivacySettings")) {
        PrivacySettingsWindowController::present();
    } else if (action == QLatin1String("toggleFullScreen")) {
        // Acts on the active window, which need not be a project window.
        if (QWidget* key = QApplication::activeWindow()) {
            key->isFullScreen() ? key->showNormal() : key->showFullScreen();
        }
    } else if (action == QLatin1String("toggleExportWatermark")) {
        // Stores the opposite of the current setting. The next validationContext call asks
        // markEnabled again, so no state is kept in the menu.
        Platform::UserDefaults::standard().set(QString(kWatermarkKey), !ExportWatermark::markEnabled());
    } else if (action == QLatin1String("showKeyboardShortcuts")) {
        showKeyboardShortcuts();
    } else if (action == QLatin1String("openQuickStartGuide")) {
        openQuickStartGuide();
    } else if (action == QLatin1String("openCompareView")) {
        SplitViewController::openWindow();
    }
}

void ApplicationMenuCommands::performTagWindowCommand(const QString& action) {
    const MenuValidationContext context = validationContext();
    // Checked when the command runs as well as during validation, so a command that still gets
    // here is answered with an explanation. The window check comes first, since the mode means
    // nothing without a tag window.
    if (!context.hasTagWindow) {
        m_prompts.showAlert(QStringLiteral("No Tag Window"),
                            QStringLiteral("Please open a Tag Window first."));
        return;
    }
    // Just these two commands depend on build mode; the other tag-window commands, including the
    // mode switches, run in either.
    if ((action == QLatin1String("newLabel") || action == QLatin1String("deleteSelectedButton")) &&
        context.mode != MenuValidationContext::TagWindowMode::build) {
        m_prompts.showAlert(QStringLiteral("Not in Build Mode"),
                            action == QLatin1String("newLabel")
                                ? QStringLiteral("Labels can only be created in Build Mode.")
                                : QStringLiteral("Button deletion is only available in Build Mode."));
        return;
    }
    windowPerforms(action);
}

void ApplicationMenuCommands::routeEdit(const QString& action) {
    // The text field first (delete never reaches it), then the window's own targets.
    if (action != QLatin1String("deleteTagSelection") && TextResponder::perform(action)) {
        return;
    }
    if (QWidget* window = m_windows.activeProjectWindow(); window != nullptr && m_hooks.performEdit) {
        m_hooks.performEdit(window, action);
    }
}

// The facts choose between the template and the project at the moment of saving. Once the template
// is chosen there is no falling back to the document, and with neither available nothing is saved.
void ApplicationMenuCommands::routeSave(bool saveAs) {
    if (validationContext().routesSaveToTemplate) {
        windowPerforms(saveAs ? QStringLiteral("saveTemplateAs") : QStringLiteral("saveTemplate"));
    } else if (ProjectDocument* document = m_windows.activeProjectDocument()) {
        saveAs ? document->saveDocumentAs() : document->saveDocument();
    }
}

// A hovered pane takes precedence over the window: with the pointer over the track pane the router
// gets "menuCloseTrack" and the window stays open. With no hovered pane the active window is
// closed.
void ApplicationMenuCommands::routeClose() {
    static const std::map<MenuValidationContext::Pane, QString> paneClose{
        {MenuValidationContext::Pane::video, QStringLiteral("menuCloseVideo")},
        {MenuValidationContext::Pane::track, QStringLiteral("menuCloseTrack")},
        {MenuValidationContext::Pane::stack, QStringLiteral("menuCloseStack")},
        {MenuValidationContext::Pane::tagWindow, QStringLiteral("menuCloseTemplate")}};
    const MenuValidationContext context = validationContext();
    if (context.hasMainWindow && context.hoveredPane) {
        // at() throws for a missing key, so each Pane value that can be hovered needs an entry in
        // the map.
        windowPerforms(paneClose.at(*context.hoveredPane));
    } else if (QWidget* key = QApplication::activeWindow()) {
        key->close();
    }
}

void ApplicationMenuCommands::openProjectFromPanel() {
    if (!m_prompts.chooseProjectToOpen) {
        return;
    }
    const std::optional<QString> path = m_prompts.chooseProjectToOpen();
    // No path means nothing was chosen, which needs no alert.
    if (!path) {
        return;
    }
    if (FileOpenRouting::route(*path) != FileOpenRouting::Route::Project) {
        m_prompts.showAlert(QStringLiteral("Not a Zentu Project"),
                            QStringLiteral("Choose a folder whose name ends in “.zentu”."));
    } else if (onOpenProject) {
        onOpenProject(*path);
    }
}

void ApplicationMenuCommands::showKeyboardShortcuts() {
    ShortcutsWindowController::present([](QWidget* panel) { WindowPlacement::centreOnScreen(panel); });
}

void ApplicationMenuCommands::openQuickStartGuide() {
    // The installed copy first, else the one built into the program, handed to the viewer as a
    // file of the program's temporary folder.
    QString guide = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zentu/QuickStart.pdf");
    if (!QFileInfo::exists(guide)) {
        // From here an empty path means no guide was found, and it stays empty unless the bundled
        // copy succeeds.
        guide.clear();
        QFile bundled(QStringLiteral(":/QuickStart.pdf"));
        const QString folder = Platform::StandardPaths::temporary();
        QDir().mkpath(folder);
        const QString copy = folder + QStringLiteral("/Zentu Quick Start.pdf");
        // QFile::copy does not overwrite, so a copy left by an earlier opening would make the next
        // one fail.
        QFile::remove(copy);
        if (bundled.exists() && bundled.copy(copy)) {
            // Files copied out of Qt resources are read-only; the owner is given write permission
            // as well.
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            guide = copy;
        }
    }
    // The empty test runs first, so the desktop is not asked to open an empty path. A missing
    // guide and a failed opening end in the same alert.
    if (guide.isEmpty() ||
        !QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(guide).absoluteFilePath()))) {
        m_prompts.showAlert(QStringLiteral("Quick Start Guide unavailable."),
                            QStringLiteral("Find the guide at %1 or write to %2.")
                                .arg(ProductLinks::kWebSite, ProductLinks::kSupportAddress));
    }
}

// The shell's lists are tried first; a false result from fillListMenu passes the request to the
// active window. With neither, the menu is left as it was.
void ApplicationMenuCommands::fillDynamicMenu(const QString& content, QMenu* menu) {
    if (fillListMenu && fillListMenu(content, menu)) {
        return;
    }
    if (QWidget* window = m_windows.activeProjectWindow(); window != nullptr && m_hooks.fillMenu) {
        m_hooks.fillMenu(window, content, menu);
    }
}
