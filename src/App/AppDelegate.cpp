#include "App/AppDelegate.h"

#include "App/ApplicationTheme.h"
#include "App/EULAAcceptanceWindowController.h"
#include "App/MainMenuBar.h"
#include "App/PrivacySettingsWindowController.h"
#include "App/ProductLinks.h"
#include "App/RecentProjects.h"
#include "App/ShortcutsWindowController.h"
#include "App/SplitViewController.h"
#include "App/TextResponder.h"
#include "Controls/ui/FilePanels.h"
#include "Core/ProjectDocument.h"
#include "Export/ExportWatermark.h"
#include "Onboarding/ui/WelcomeModal.h"
#include "Platform/CrashReporter.h"
#include "Platform/DocumentError.h"
#include "Platform/Log.h"
#include "Platform/StandardPaths.h"
#include "Platform/UserDefaults.h"
#include "TagWindows/RecentTemplatesManager.h"
#include "TagWindows/TagWindowPresets.h"
#include "Utilities/ActivationFunnel.h"
#include "Utilities/ui/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace {

const QString kWatermarkKey = QStringLiteral("zentu.watermark.enabled");
constexpr int kLaunchContinuationMs = 100;
constexpr double kAutospawnGuardSeconds = 0.5;
constexpr int kFinalizePollMs = 200;
constexpr int kMaxFinalizeAttempts = 51;
constexpr int kSaveWaitPollMs = 50;
// The save pipeline's own watchdog frees a stuck save after 30 s; a close waits a little longer.
constexpr int kMaxSaveWaitMs = 35'000;

double uptimeSeconds() {
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return double(clock.nsecsElapsed()) / 1e9 + 1.0; // never 0: the first autospawn is never guarded
}

bool watermarkEnabled() {
    return ExportWatermark::markEnabled();
}

QString routerCommand(const MainMenuItem& item) {
    return item.tag >= 0 ? item.action + QLatin1Char(':') + QString::number(item.tag) : item.action;
}

// A name from a file shown as a menu item: "&" is a literal ampersand, not a mnemonic.
QString menuText(const QString& name) {
    QString text = name;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

bool isTagWindowCommand(const QString& action) {
    static const QStringList commands{
        QStringLiteral("newTemplate"),       QStringLiteral("openTemplate"),
        QStringLiteral("saveTemplate"),      QStringLiteral("saveTemplateAs"),
        QStringLiteral("exportTemplate"),    QStringLiteral("deleteTemplate"),
        QStringLiteral("newLabel"),          QStringLiteral("deleteSelectedButton"),
        QStringLiteral("switchToBuildMode"), QStringLiteral("switchToTagMode")};
    return commands.contains(action);
}

} // namespace

struct AppDelegate::OpenProject {
    std::shared_ptr<ProjectDocument> document;
    QPointer<QWidget> window;
    bool savedForClose = false; // the close may go ahead: pending saves are written
};

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent) {
    showAlert = [](const QString& title, const QString& message) {
        QMessageBox box(QMessageBox::Information, title, message, QMessageBox::Ok);
        box.exec();
    };
    confirmQuitWhileCapturing = [] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Zentu"),
                        QStringLiteral("Quit and stop the live recording?"));
        box.setInformativeText(
            QStringLiteral("A live game is still being captured. Quitting Zentu will stop the "
                           "recording. Everything captured so far is saved to the project."));
        QPushButton* stop = box.addButton(QStringLiteral("Stop and Quit"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Keep Recording"), QMessageBox::RejectRole);
        box.setDefaultButton(stop);
        box.exec();
        return box.clickedButton() == stop;
    };
    confirmCloseWhileCapturing = [] {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Zentu"),
                        QStringLiteral("Stop the live recording?"));
        box.setInformativeText(
            QStringLiteral("This window is capturing a live game. Closing it will stop the "
                           "recording. Everything captured so far is saved to the project."));
        QPushButton* stop = box.addButton(QStringLiteral("Stop Recording"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Keep Recording"), QMessageBox::RejectRole);
        box.setDefaultButton(stop);
        box.exec();
        return box.clickedButton() == stop;
    };
    terminate = [] { QCoreApplication::quit(); };
    askSaveChanges = [](ProjectDocument& document) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Zentu"),
                        QStringLiteral("Do you want to save the changes made to the project “%1”?")
                            .arg(document.displayName()));
        box.setInformativeText(QStringLiteral("Your changes will be lost if you don't save them."));
        QPushButton* save = box.addButton(QStringLiteral("Save"), QMessageBox::AcceptRole);
        QPushButton* dontSave = box.addButton(QStringLiteral("Don't Save"), QMessageBox::DestructiveRole);
        box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box.setDefaultButton(save);
        box.exec();
        if (box.clickedButton() == save) {
            return SaveChangesAnswer::save;
        }
        return box.clickedButton() == dontSave ? SaveChangesAnswer::dontSave : SaveChangesAnswer::cancel;
    };
    askAboutMissingTemplate = [](QWidget* window, const QString& path,
                                 std::function<void(MissingTemplateAnswer)> answer) {
        // Window-modal and answered through finished(): the event loop keeps running.
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Template Not Found"),
                                    QStringLiteral("Template Not Found"), QMessageBox::NoButton, window);
        box->setWindowModality(window != nullptr ? Qt::WindowModal : Qt::ApplicationModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setInformativeText(
            QStringLiteral("“%1” can't be found at its original location.").arg(QFileInfo(path).fileName()));
        const std::vector<std::pair<QPushButton*, MissingTemplateAnswer>> buttons{
            {box->addButton(QStringLiteral("Locate…"), QMessageBox::AcceptRole),
             MissingTemplateAnswer::locate},
            {box->addButton(QStringLiteral("Choose Another…"), QMessageBox::ActionRole),
             MissingTemplateAnswer::chooseAnother},
            {box->addButton(QStringLiteral("Remove from List"), QMessageBox::DestructiveRole),
             MissingTemplateAnswer::removeFromList},
            {box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole),
             MissingTemplateAnswer::cancel}};
        box->setDefaultButton(buttons.front().first);
        QObject::connect(box, &QMessageBox::finished, box, [box, buttons, answer] {
            MissingTemplateAnswer chosen = MissingTemplateAnswer::cancel;
            for (const auto& [button, meaning] : buttons) {
                if (box->clickedButton() == button) {
                    chosen = meaning;
                }
            }
            answer(chosen);
        });
        box->open();
    };
    locateTemplate = [](QWidget* window, std::function<void(const std::optional<QString>&)> chosen) {
        auto* panel = new QFileDialog(window, QStringLiteral("Locate Template"));
        panel->setAttribute(Qt::WA_DeleteOnClose);
        panel->setFileMode(QFileDialog::ExistingFile);
        panel->setNameFilter(QStringLiteral("Zentu templates (*.zentu-tags)"));
        FilePanels::prepare(*panel);
        QObject::connect(panel, &QFileDialog::finished, panel, [panel, chosen](int result) {
            const QStringList files = panel->selectedFiles();
            chosen(result == QDialog::Accepted && !files.isEmpty() ? std::optional<QString>(files.front())
                                                                   : std::nullopt);
        });
        panel->open();
    };
    chooseProjectToOpen = []() -> std::optional<QString> {
        // A project is a folder: the panel picks the package folder as one item.
        QFileDialog panel(nullptr, QStringLiteral("Open Zentu Project"));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setNameFilter(QStringLiteral("Zentu projects (*.zentu)"));
        FilePanels::prepare(panel);
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        return panel.selectedFiles().front();
    };
}

AppDelegate::~AppDelegate() {
    for (const auto& project : m_projects) {
        if (project->window) {
            project->window->removeEventFilter(this);
            delete project->window.data();
        }
    }
}

// --- launch ---------------------------------------------------------------------------------------

void AppDelegate::applicationWillFinishLaunching(QApplication& application) {
    ApplicationTheme::applyDark(application);
    application.setQuitOnLastWindowClosed(false);
}

void AppDelegate::applicationDidFinishLaunching() {
    Platform::CrashReporter::startIfEnabled();
    ActivationFunnel::record(ActivationFunnel::Milestone::installed);
    for (const auto& step : {launchHooks.sweepLiveReviewOrphans, launchHooks.sweepSendToStackStaging,
                             launchHooks.ensureLibraryFolder}) {
        if (step) {
            step();
        }
    }

    // The agreement gate: until it is accepted once, no project window opens.
    if (Platform::UserDefaults::standard()
            .boolean(EULAAcceptanceWindowController::kAcceptedKey)
            .value_or(false)) {
        continueLaunchAfterEULA();
        return;
    }
    if (EULAAcceptanceWindowController* live = EULAAcceptanceWindowController::live()) {
        live->raise();
        live->activateWindow();
        return;
    }
    QPointer<AppDelegate> self(this);
    auto* panel = new EULAAcceptanceWindowController([self] {
        if (self) {
            self->continueLaunchAfterEULA();
        }
    });
    panel->onTerminateRequested = [self] {
        if (self && self->terminate) {
            self->terminate();
        }
    };
    EULAAcceptanceWindowController::live() = panel;
    panel->show();
    WindowPlacement::centreOnScreen(panel);
    panel->raise();
    panel->activateWindow();
}

void AppDelegate::continueLaunchAfterEULA() {
    QTimer::singleShot(kLaunchContinuationMs, this, [this] {
        // Files handed over while the agreement was open come first.
        openURLsNow(std::exchange(m_filesAwaitingAgreement, {}));
        if (!m_projects.empty()) {
            for (QWidget* window : projectWindows()) {
                window->show();
            }
        } else if (m_projectsBeingRead.empty()) {
            // Without a window there is nothing of the program to reach on this system: when the
            // files handed over opened none, an untitled project stands in. A project still being
            // read decides when its read ends (finishOpeningProject).
            newEmptyProject();
        }
        QPointer<AppDelegate> self(this);
        WelcomeModal::showIfNeeded(activeProjectWindow(), [self] {
            if (self && self->windowHooks.openVideo) {
                if (QWidget* window = self->projectWindowSpawningIfNeeded()) {
                    self->windowHooks.openVideo(window);
                }
            }
        });
        m_launchSetupComplete = true;
        openVideos(std::exchange(m_videosAwaitingLaunch, {}));
    });
}

// --- documents and windows ------------------------------------------------------------------------

ProjectDocument* AppDelegate::newEmptyProject() {
    return addProject(std::make_unique<ProjectDocument>());
}

ProjectDocument* AppDelegate::addProject(std::unique_ptr<ProjectDocument> document) {
    if (!windowHooks.makeWindow) {
        return nullptr;
    }
    auto project = std::make_unique<OpenProject>();
    project->document = std::shared_ptr<ProjectDocument>(std::move(document));
    QWidget* window = windowHooks.makeWindow(*project->document);
    if (window == nullptr) {
        return nullptr;
    }
    project->window = window;
    window->setAttribute(Qt::WA_DeleteOnClose, false); // the shell deletes it after its document's save
    window->installEventFilter(this);
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window)) {
        mainWindow->setMenuBar(makeMenuBar(mainWindow));
    }
    if (window->windowTitle().isEmpty()) {
        window->setWindowTitle(project->document->displayName());
    }
    ProjectDocument* added = project->document.get();
    m_projects.push_back(std::move(project));
    window->show();
    window->raise();
    window->activateWindow();
    return added;
}

std::vector<ProjectDocument*> AppDelegate::documents() const {
    std::vector<ProjectDocument*> list;
    for (const auto& project : m_projects) {
        list.push_back(project->document.get());
    }
    return list;
}

std::vector<QWidget*> AppDelegate::projectWindows() const {
    std::vector<QWidget*> list;
    for (const auto& project : m_projects) {
        if (project->window) {
            list.push_back(project->window);
        }
    }
    return list;
}

QWidget* AppDelegate::window(const ProjectDocument* document) const {
    for (const auto& project : m_projects) {
        if (project->document.get() == document) {
            return project->window;
        }
    }
    return nullptr;
}

ProjectDocument* AppDelegate::document(const QWidget* window) const {
    for (const auto& project : m_projects) {
        if (project->window == window) {
            return project->document.get();
        }
    }
    return nullptr;
}

QWidget* AppDelegate::activeProjectWindow() const {
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && document(active) != nullptr) {
        return active;
    }
    for (QWidget* window : projectWindows()) {
        if (window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

ProjectDocument* AppDelegate::activeProjectDocument() const {
    QWidget* window = activeProjectWindow();
    return window != nullptr ? document(window) : nullptr;
}

QWidget* AppDelegate::projectWindowSpawningIfNeeded() {
    if (QWidget* window = activeProjectWindow()) {
        return window;
    }
    return window(newEmptyProject());
}

// --- opening files --------------------------------------------------------------------------------

void AppDelegate::openFiles(const QStringList& paths) {
    if (!Platform::UserDefaults::standard()
             .boolean(EULAAcceptanceWindowController::kAcceptedKey)
             .value_or(false)) {
        m_filesAwaitingAgreement << paths;
        if (EULAAcceptanceWindowController* live = EULAAcceptanceWindowController::live()) {
            live->raise();
            live->activateWindow();
        }
        return;
    }
    openURLsNow(paths);
}

void AppDelegate::openVideos(const QStringList& paths) {
    if (!m_launchSetupComplete) {
        m_videosAwaitingLaunch << paths;
        return;
    }
    for (const QString& path : paths) {
        if (QWidget* target = projectWindowSpawningIfNeeded();
            target != nullptr && windowHooks.openVideoFile) {
            windowHooks.openVideoFile(target, path);
        }
    }
}

void AppDelegate::openURLsNow(const QStringList& paths) {
    for (const QString& path : paths) {
        const FileOpenRouting::Route route = FileOpenRouting::route(path);
        switch (route) {
        case FileOpenRouting::Route::Project:
            openProjectURL(path);
            break;
        case FileOpenRouting::Route::TagTemplate:
        case FileOpenRouting::Route::TrackFile:
        case FileOpenRouting::Route::StackFile:
        case FileOpenRouting::Route::TagData:
            routeIntoProjectWindow(route, path);
            break;
        case FileOpenRouting::Route::Skip:
            break; // videos and anything else are not opened this way
        }
    }
}

void AppDelegate::routeIntoProjectWindow(FileOpenRouting::Route route, const QString& path) {
    auto deliver = [this, route, path](QWidget* window) {
        if (window == nullptr) {
            return;
        }
        if (route == FileOpenRouting::Route::TagTemplate) {
            if (windowHooks.openTemplateFile) {
                windowHooks.openTemplateFile(window, path);
            }
        } else if (windowHooks.importFile) {
            windowHooks.importFile(window, route, path);
        }
    };
    if (m_deferredDeliveries == 0) {
        if (QWidget* window = activeProjectWindow()) {
            deliver(window);
            return;
        }
        // A new window first; the file goes to whichever project window is active on the next
        // turn of the event loop.
        addProject(std::make_unique<ProjectDocument>());
    }
    // Files after a deferred one wait as well, so each reaches its window in the order given.
    ++m_deferredDeliveries;
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(0, this, [self, deliver] {
        if (self) {
            --self->m_deferredDeliveries;
            deliver(self->activeProjectWindow());
        }
    });
}

bool AppDelegate::openProjectURL(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Two documents on one package would autosave over each other: the open one comes forward.
    for (const auto& project : m_projects) {
        const std::optional<QString>& location = project->document->fileURL();
        if (!canonical.isEmpty() && location && QFileInfo(*location).canonicalFilePath() == canonical &&
            project->window) {
            project->window->showNormal();
            project->window->raise();
            project->window->activateWindow();
            return true;
        }
    }
    if (!canonical.isEmpty() && m_projectsBeingRead.count(canonical) > 0) {
        return true; // its window opens when that read ends
    }
    // Read on the read worker: a large or damaged package never holds the program's windows.
    m_projectsBeingRead.insert(canonical);
    QPointer<AppDelegate> self(this);
    ProjectDocument::readInBackground(
        path, [self, path, canonical](std::unique_ptr<ProjectDocument> document,
                                      const std::optional<Platform::DocumentError>& error) {
            if (self) {
                self->m_projectsBeingRead.erase(canonical);
                self->finishOpeningProject(path, std::move(document), error);
            }
        });
    return true;
}

void AppDelegate::finishOpeningProject(const QString& path, std::unique_ptr<ProjectDocument> document,
                                       const std::optional<Platform::DocumentError>& error) {
    if (m_isTerminating) {
        return;
    }
    const QString title =
        QStringLiteral("The project “%1” could not be opened.").arg(QFileInfo(path).fileName());
    if (error || !document) {
        showAlert(title, error ? error->description() : QString());
        if (m_launchSetupComplete && m_projects.empty() && m_projectsBeingRead.empty()) {
            newEmptyProject(); // the launch's files opened nothing: keep the program reachable
        }
        return;
    }
    // Projects never saved and never edited (the "Untitled" of the launch) give way.
    std::vector<QPointer<QWidget>> blanks;
    for (const auto& project : m_projects) {
        if (!project->document->fileURL() && !project->document->hasContent() && project->window) {
            blanks.emplace_back(project->window);
        }
    }
    // What the read could not use is kept in the package, and said at once: autosave waits for a
    // save the user asks for.
    QStringList damaged;
    for (const ProjectDocument::DamagedMember& member : document->damagedMembers()) {
        damaged << QStringLiteral("“%1”: %2").arg(member.member, member.reason);
    }
    if (addProject(std::move(document)) == nullptr) {
        return;
    }
    RecentProjects::note(path);
    for (const QPointer<QWidget>& blank : blanks) {
        if (blank) {
            blank->close();
        }
    }
    if (!damaged.isEmpty()) {
        showAlert(
            QStringLiteral("Parts of the project “%1” could not be read.").arg(QFileInfo(path).fileName()),
            damaged.join(u'\n') +
                QStringLiteral("\n\nThey are kept in the project's “damaged” folder when you save it. "
                               "Until then the project is not saved automatically."));
    }
}

void AppDelegate::handleReopen() {
    for (QWidget* window : projectWindows()) {
        if (window->isVisible()) {
            window->showNormal();
            window->raise();
            window->activateWindow();
            return;
        }
    }
    if (!m_launchSetupComplete || m_isTerminating) {
        return;
    }
    newEmptyProject();
}

// --- closing --------------------------------------------------------------------------------------

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Close) {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window != nullptr && document(window) != nullptr) {
            if (!mayCloseNow(window)) {
                event->ignore();
                return true;
            }
            // Let the window finish its own close handling first; then the shell lets go of it.
            QPointer<QWidget> closing(window);
            QTimer::singleShot(0, this, [this, closing] {
                if (closing && !closing->isVisible()) {
                    projectWindowClosed(closing);
                }
            });
        }
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// A save is due or running: the window waits for it before it goes.
bool isSaveUnderWay(const ProjectDocument& document) {
    return document.isAutosaveScheduled() || document.isWriting() || document.isSaveInFlight();
}

} // namespace

bool AppDelegate::mayCloseNow(QWidget* window) {
    OpenProject* project = nullptr;
    for (const auto& candidate : m_projects) {
        if (candidate->window == window) {
            project = candidate.get();
        }
    }
    if (project == nullptr || project->savedForClose) {
        return true;
    }
    // A capturing window asks first, except while quitting (the quit asked already).
    if (!m_isTerminating && windowHooks.isCapturing && windowHooks.isCapturing(window) &&
        confirmCloseWhileCapturing && !confirmCloseWhileCapturing()) {
        return false;
    }
    ProjectDocument& document = *project->document;
    // The pending autosave runs and its write finishes before the window goes, so the last
    // second of edits is never dropped.
    if (document.fileURL() && isSaveUnderWay(document)) {
        closeWhenSaved(window);
        return false;
    }
    // Changes that nothing will write (a project never saved, or one whose last save failed) are
    // the user's to keep or drop.
    if (!document.isDocumentEdited() || !askSaveChanges) {
        return true;
    }
    switch (askSaveChanges(document)) {
    case SaveChangesAnswer::dontSave:
        return true;
    case SaveChangesAnswer::cancel:
        m_isTerminating = false; // a quit waiting for this window is called off
        return false;
    case SaveChangesAnswer::save:
        document.saveDocument(); // may ask for a place; cancelling there keeps the window
        if (!document.isWriting() && !document.isSaveInFlight()) {
            m_isTerminating = false;
            return false;
        }
        closeWhenSaved(window);
        return false;
    }
    return false;
}

void AppDelegate::closeWhenSaved(QWidget* window) {
    QElapsedTimer started;
    started.start();
    QTimer::singleShot(kSaveWaitPollMs, this, [this, target = QPointer<QWidget>(window), started] {
        closeOnceSaved(target, started);
    });
}

void AppDelegate::closeOnceSaved(const QPointer<QWidget>& target, const QElapsedTimer& started) {
    if (!target) {
        return;
    }
    ProjectDocument* document = this->document(target);
    const bool timedOut = started.elapsed() >= kMaxSaveWaitMs;
    if (document != nullptr && isSaveUnderWay(*document) && !timedOut) {
        QTimer::singleShot(kSaveWaitPollMs, this,
                           [this, target, started] { closeOnceSaved(target, started); });
        return;
    }
    if (document != nullptr && document->lastSaveError()) {
        // The changes did not reach the disk: the window and its edits stay, the user is told
        // why, and a quit waiting for this window is called off.
        document->presentLastSaveError();
        m_isTerminating = false;
        return;
    }
    if (document != nullptr && document->isDocumentEdited() && !timedOut) {
        // Changes that no save wrote (an autosave held back, an edit made while waiting): the
        // close starts over, which saves them or asks about them.
        target->close();
        return;
    }
    for (const auto& project : m_projects) {
        if (project->window == target) {
            project->savedForClose = true;
        }
    }
    target->close();
}

void AppDelegate::projectWindowClosed(QWidget* window) {
    const auto found = std::find_if(m_projects.begin(), m_projects.end(),
                                    [window](const auto& project) { return project->window == window; });
    if (found == m_projects.end()) {
        return;
    }
    std::shared_ptr<ProjectDocument> document = (*found)->document;
    m_projects.erase(found);
    // However the window went, a capture it ran stops here and its recording is finalised.
    if (windowHooks.isCapturing && windowHooks.isCapturing(window) && windowHooks.stopCapture) {
        Platform::Log::info(QStringLiteral("[Zentu.Live]"),
                            QStringLiteral("project window closed mid-capture — stopping camera"));
        windowHooks.stopCapture(window);
    }
    window->removeEventFilter(this);
    window->deleteLater();
    // The document outlives its window's deletion (the window may read it while it goes).
    QTimer::singleShot(0, this, [document] {});

    if (m_isTerminating) {
        if (m_projects.empty() && terminate) {
            terminate();
        }
        return;
    }
    if (!m_projects.empty()) {
        return;
    }
    if (!document->hasContent()) {
        // Nothing to spawn in place of an empty project: on this system the program ends.
        if (terminate) {
            terminate();
        }
        return;
    }
    const double now = uptimeSeconds();
    if (now - m_lastAutospawnAt < kAutospawnGuardSeconds) {
        Platform::Log::info(QStringLiteral("[Zentu]"), QStringLiteral("autospawn re-entry suppressed"));
        return;
    }
    m_lastAutospawnAt = now;
    newEmptyProject();
}

// --- menu -----------------------------------------------------------------------------------------

MainMenuBar* AppDelegate::makeMenuBar(QWidget* window) {
    MainMenuBar::Dispatcher dispatcher;
    QPointer<AppDelegate> self(this);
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

MenuValidationContext AppDelegate::validationContext() {
    MenuValidationContext context;
    context.hasKeyWindow = QApplication::activeWindow() != nullptr;
    context.hasActiveProjectDocument = activeProjectDocument() != nullptr;
    context.hasTextResponder = TextResponder::current() != nullptr;
    context.exportWatermarkEnabled = watermarkEnabled();
    if (QWidget* window = activeProjectWindow()) {
        context.hasMainWindow = true;
        if (windowHooks.validationFacts) {
            windowHooks.validationFacts(window, context);
        }
    }
    return context;
}

MenuEntryState AppDelegate::validateMenuItem(const MainMenuItem& item, MenuEntryState built) {
    switch (item.target) {
    case MainMenuItem::Target::Window:
    case MainMenuItem::Target::Application:
        return built;
    case MainMenuItem::Target::Delegate:
        return MenuValidation::validate(item.action, validationContext(), std::move(built));
    case MainMenuItem::Target::MainWindow:
        break;
    }
    QWidget* window = activeProjectWindow();
    if (window != nullptr && windowHooks.validateItem) {
        return windowHooks.validateItem(window, item, std::move(built));
    }
    MenuCommandRouter* router =
        window != nullptr && windowHooks.commandRouter ? windowHooks.commandRouter(window) : nullptr;
    if (router != nullptr && router->validate) {
        built.enabled = router->validate(routerCommand(item));
    } else {
        // "New Project…" falls back to the delegate when no project window answers it.
        built.enabled = item.action == QLatin1String("newProjectFromVideos");
    }
    return built;
}

void AppDelegate::perform(const MainMenuItem& item) {
    if (item.target == MainMenuItem::Target::Delegate) {
        performDelegateCommand(item);
        return;
    }
    if (item.action == QLatin1String("newProjectFromVideos")) {
        // The window's steps, whether or not a project window is open.
        if (QWidget* target = projectWindowSpawningIfNeeded();
            target != nullptr && windowHooks.newProjectFromVideos) {
            windowHooks.newProjectFromVideos(target);
        }
        return;
    }
    QWidget* window = activeProjectWindow();
    MenuCommandRouter* router =
        window != nullptr && windowHooks.commandRouter ? windowHooks.commandRouter(window) : nullptr;
    if (router != nullptr && router->perform) {
        router->perform(routerCommand(item));
    }
}

void AppDelegate::routeEdit(const QString& action) {
    // The text field first (delete never reaches it), then the window's own targets.
    if (action != QLatin1String("deleteTagSelection") && TextResponder::perform(action)) {
        return;
    }
    if (QWidget* window = activeProjectWindow(); window != nullptr && windowHooks.performEdit) {
        windowHooks.performEdit(window, action);
    }
}

void AppDelegate::performDelegateCommand(const MainMenuItem& item) {
    const QString& action = item.action;
    QWidget* window = activeProjectWindow();
    MenuCommandRouter* router =
        window != nullptr && windowHooks.commandRouter ? windowHooks.commandRouter(window) : nullptr;
    auto windowPerforms = [router](const QString& command) {
        if (router != nullptr && router->perform) {
            router->perform(command);
        }
    };

    if (isTagWindowCommand(action)) {
        const MenuValidationContext context = validationContext();
        if (!context.hasTagWindow) {
            showAlert(QStringLiteral("No Tag Window"), QStringLiteral("Please open a Tag Window first."));
            return;
        }
        if ((action == QLatin1String("newLabel") || action == QLatin1String("deleteSelectedButton")) &&
            context.mode != MenuValidationContext::TagWindowMode::build) {
            showAlert(QStringLiteral("Not in Build Mode"),
                      action == QLatin1String("newLabel")
                          ? QStringLiteral("Labels can only be created in Build Mode.")
                          : QStringLiteral("Button deletion is only available in Build Mode."));
            return;
        }
        windowPerforms(action);
        return;
    }
    if (action == QLatin1String("cutTagSelection") || action == QLatin1String("copyTagSelection") ||
        action == QLatin1String("pasteTagSelection") || action == QLatin1String("deleteTagSelection") ||
        action == QLatin1String("selectAllOrTagSelection")) {
        routeEdit(action);
    } else if (action == QLatin1String("routeSave") || action == QLatin1String("routeSaveAs")) {
        const bool saveAs = action == QLatin1String("routeSaveAs");
        if (validationContext().routesSaveToTemplate) {
            windowPerforms(saveAs ? QStringLiteral("saveTemplateAs") : QStringLiteral("saveTemplate"));
        } else if (ProjectDocument* document = activeProjectDocument()) {
            saveAs ? document->saveDocumentAs() : document->saveDocument();
        }
    } else if (action == QLatin1String("routeClose")) {
        static const std::map<MenuValidationContext::Pane, QString> paneClose{
            {MenuValidationContext::Pane::video, QStringLiteral("menuCloseVideo")},
            {MenuValidationContext::Pane::track, QStringLiteral("menuCloseTrack")},
            {MenuValidationContext::Pane::stack, QStringLiteral("menuCloseStack")},
            {MenuValidationContext::Pane::tagWindow, QStringLiteral("menuCloseTemplate")}};
        const MenuValidationContext context = validationContext();
        if (context.hasMainWindow && context.hoveredPane) {
            windowPerforms(paneClose.at(*context.hoveredPane));
        } else if (QWidget* key = QApplication::activeWindow()) {
            key->close();
        }
    } else if (action == QLatin1String("newEmptyProject")) {
        newEmptyProject();
    } else if (action == QLatin1String("openProject")) {
        if (chooseProjectToOpen) {
            if (const std::optional<QString> path = chooseProjectToOpen()) {
                if (FileOpenRouting::route(*path) == FileOpenRouting::Route::Project) {
                    openProjectURL(*path);
                } else {
                    showAlert(QStringLiteral("Not a Zentu Project"),
                              QStringLiteral("Choose a folder whose name ends in “.zentu”."));
                }
            }
        }
    } else if (action == QLatin1String("openVideoFromMenu")) {
        if (QWidget* target = projectWindowSpawningIfNeeded(); target != nullptr && windowHooks.openVideo) {
            windowHooks.openVideo(target);
        }
    } else if (action == QLatin1String("quitFromMenu")) {
        quitFromMenu();
    } else if (action == QLatin1String("showAbout")) {
        QMessageBox::about(
            window, QStringLiteral("About Zentu"),
            QStringLiteral("Zentu %1\n\nSports Video Analysis").arg(QCoreApplication::applicationVersion()));
    } else if (action == QLatin1String("checkForUpdates")) {
        // Only a page in the browser: the program never downloads code of its own accord.
        ProductLinks::open(ProductLinks::releasesPage().toString());
    } else if (action == QLatin1String("openPrivacySettings")) {
        PrivacySettingsWindowController::present();
    } else if (action == QLatin1String("toggleFullScreen")) {
        if (QWidget* key = QApplication::activeWindow()) {
            key->isFullScreen() ? key->showNormal() : key->showFullScreen();
        }
    } else if (action == QLatin1String("toggleExportWatermark")) {
        Platform::UserDefaults::standard().set(kWatermarkKey, !watermarkEnabled());
    } else if (action == QLatin1String("showKeyboardShortcuts")) {
        ShortcutsWindowController& panel = ShortcutsWindowController::shared();
        if (!panel.hasBeenShown) {
            WindowPlacement::centreOnScreen(&panel);
            panel.hasBeenShown = true;
        }
        panel.show();
        panel.raise();
    } else if (action == QLatin1String("openQuickStartGuide")) {
        openQuickStartGuide();
    } else if (action == QLatin1String("openCompareView")) {
        SplitViewController::openWindow();
    }
}

void AppDelegate::openQuickStartGuide() {
    // The installed copy first, else the one built into the program, handed to the viewer as a
    // file of the program's temporary folder.
    QString guide = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/zentu/QuickStart.pdf");
    if (!QFileInfo::exists(guide)) {
        guide.clear();
        QFile bundled(QStringLiteral(":/QuickStart.pdf"));
        const QString folder = Platform::StandardPaths::temporary();
        QDir().mkpath(folder);
        const QString copy = folder + QStringLiteral("/Zentu Quick Start.pdf");
        QFile::remove(copy);
        if (bundled.exists() && bundled.copy(copy)) {
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
            guide = copy;
        }
    }
    if (guide.isEmpty() ||
        !QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(guide).absoluteFilePath()))) {
        showAlert(QStringLiteral("Quick Start Guide unavailable."),
                  QStringLiteral("Find the guide at %1 or write to %2.")
                      .arg(ProductLinks::kWebSite, ProductLinks::kSupportAddress));
    }
}

void AppDelegate::fillDynamicMenu(const QString& content, QMenu* menu) {
    if (content == QLatin1String("recentProjects")) {
        fillRecentProjects(menu);
    } else if (content == QLatin1String("recentTemplates")) {
        fillRecentTemplates(menu);
    } else if (content == QLatin1String("factoryPresets")) {
        fillFactoryPresets(menu);
    } else if (QWidget* window = activeProjectWindow(); window != nullptr && windowHooks.fillMenu) {
        windowHooks.fillMenu(window, content, menu);
    }
}

void AppDelegate::fillRecentProjects(QMenu* menu) {
    menu->clear();
    const QStringList paths = RecentProjects::paths();
    if (paths.isEmpty()) {
        menu->addAction(QStringLiteral("No Recent Projects"))->setEnabled(false);
        return;
    }
    QPointer<AppDelegate> self(this);
    for (const QString& path : paths) {
        connect(menu->addAction(menuText(RecentProjects::title(path))), &QAction::triggered, this,
                [self, path] {
                    if (!self) {
                        return;
                    }
                    if (!QFileInfo::exists(path)) {
                        RecentProjects::note(path); // the entry stays
                        self->showAlert(
                            QStringLiteral("Project Not Found"),
                            QStringLiteral("“%1” could not be found. It may have been moved or deleted.")
                                .arg(QFileInfo(path).fileName()));
                        return;
                    }
                    self->openProjectURL(path);
                });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Clear Menu")), &QAction::triggered, this,
            [] { RecentProjects::clear(); });
}

void AppDelegate::fillRecentTemplates(QMenu* menu) {
    menu->clear();
    RecentTemplatesManager::migrateFromLibraryIfNeeded();
    const std::vector<RecentTemplatesManager::Entry> entries = RecentTemplatesManager::loadEntries();
    if (entries.empty()) {
        menu->addAction(QStringLiteral("No Recent Templates"))->setEnabled(false);
        return;
    }
    QPointer<AppDelegate> self(this);
    for (const RecentTemplatesManager::Entry& entry : entries) {
        const QString path = entry.path;
        connect(menu->addAction(menuText(entry.name)), &QAction::triggered, this, [self, path] {
            if (self) {
                self->openRecentTemplate(path);
            }
        });
    }
    menu->addSeparator();
    QPointer<QMenu> target(menu);
    connect(menu->addAction(QStringLiteral("Clear Menu")), &QAction::triggered, this, [self, target] {
        RecentTemplatesManager::clear();
        // Refilled on the next turn: the item that runs this belongs to the menu being cleared.
        if (self && target) {
            QTimer::singleShot(0, target.data(), [self, target] {
                if (self && target) {
                    self->fillRecentTemplates(target);
                }
            });
        }
    });
}

void AppDelegate::fillFactoryPresets(QMenu* menu) {
    if (!menu->isEmpty()) {
        return; // the presets never change while the program runs
    }
    QPointer<AppDelegate> self(this);
    for (const CustomTagWindow& preset : TagWindowPresets::all()) {
        connect(menu->addAction(menuText(preset.name)), &QAction::triggered, this, [self, preset] {
            if (self) {
                self->openPresetTemplate(preset);
            }
        });
    }
}

QWidget* AppDelegate::tagWindowHostOrAlert() {
    QWidget* window = activeProjectWindow();
    if (window == nullptr || !validationContext().hasTagWindow) {
        showAlert(QStringLiteral("No Tag Window"), QStringLiteral("Please open a Tag Window first."));
        return nullptr;
    }
    return window;
}

void AppDelegate::openRecentTemplate(const QString& path) {
    QWidget* window = tagWindowHostOrAlert();
    if (window == nullptr) {
        return;
    }
    if (QFileInfo(path).isFile()) {
        if (windowHooks.openTemplateFile) {
            windowHooks.openTemplateFile(window, path);
        }
        return;
    }
    showMissingTemplateAlert(path, window);
}

void AppDelegate::openPresetTemplate(const CustomTagWindow& preset) {
    QWidget* window = tagWindowHostOrAlert();
    if (window != nullptr && windowHooks.openPresetTemplate) {
        windowHooks.openPresetTemplate(window, preset);
    }
}

void AppDelegate::showMissingTemplateAlert(const QString& path, QWidget* window) {
    if (!askAboutMissingTemplate) {
        return;
    }
    // The answer arrives later: the window or the shell may have gone by then.
    QPointer<AppDelegate> self(this);
    QPointer<QWidget> host(window);
    askAboutMissingTemplate(window, path, [self, host, path](MissingTemplateAnswer answer) {
        if (!self || !host) {
            return;
        }
        switch (answer) {
        case MissingTemplateAnswer::locate:
            if (self->locateTemplate) {
                self->locateTemplate(host, [self, host, path](const std::optional<QString>& chosen) {
                    if (!chosen) {
                        return; // cancelled: the stale entry stays
                    }
                    RecentTemplatesManager::remove(path);
                    if (self && host && self->windowHooks.openTemplateFile) {
                        self->windowHooks.openTemplateFile(host, *chosen);
                    }
                });
            }
            break;
        case MissingTemplateAnswer::chooseAnother:
            if (self->windowHooks.chooseTemplateFile) {
                self->windowHooks.chooseTemplateFile(host);
            }
            break;
        case MissingTemplateAnswer::removeFromList:
            RecentTemplatesManager::remove(path);
            break;
        case MissingTemplateAnswer::cancel:
            break;
        }
    });
}

// --- quit -----------------------------------------------------------------------------------------

void AppDelegate::quitFromMenu() {
    m_isTerminating = true;
    switch (applicationShouldTerminate()) {
    case TerminateReply::now:
        closeAllThenTerminate();
        break;
    case TerminateReply::later:
    case TerminateReply::cancel:
        break;
    }
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    auto capturing = [this](QWidget* window) {
        return windowHooks.isCapturing && windowHooks.isCapturing(window);
    };
    auto finalizing = [this](QWidget* window) {
        return windowHooks.isFinalizing && windowHooks.isFinalizing(window);
    };
    const std::vector<QWidget*> windows = projectWindows();
    if (std::any_of(windows.begin(), windows.end(), capturing)) {
        if (!confirmQuitWhileCapturing || !confirmQuitWhileCapturing()) {
            m_isTerminating = false;
            return TerminateReply::cancel;
        }
    }
    m_isTerminating = true;
    std::vector<QPointer<QWidget>> busy;
    for (QWidget* window : projectWindows()) {
        if (capturing(window) || finalizing(window)) {
            busy.emplace_back(window);
        }
    }
    if (busy.empty()) {
        return TerminateReply::now;
    }
    for (const QPointer<QWidget>& window : busy) {
        if (window && capturing(window) && windowHooks.stopCapture) {
            windowHooks.stopCapture(window);
        }
    }
    waitForLiveFinalizeThenTerminate(std::move(busy), 0);
    return TerminateReply::later;
}

void AppDelegate::waitForLiveFinalizeThenTerminate(std::vector<QPointer<QWidget>> windows, int attempts) {
    const bool stillFinalizing =
        std::any_of(windows.begin(), windows.end(), [this](const QPointer<QWidget>& window) {
            return window && windowHooks.isFinalizing && windowHooks.isFinalizing(window);
        });
    if (!stillFinalizing || attempts >= kMaxFinalizeAttempts) {
        closeAllThenTerminate();
        return;
    }
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(kFinalizePollMs, this, [self, windows, attempts] {
        if (self) {
            self->waitForLiveFinalizeThenTerminate(windows, attempts + 1);
        }
    });
}

void AppDelegate::closeAllThenTerminate() {
    if (m_projects.empty()) {
        if (terminate) {
            terminate();
        }
        return;
    }
    // Each window closes once its document's pending save is written; the last one to go ends
    // the program (projectWindowClosed). A cancelled close calls the quit off.
    for (QWidget* window : projectWindows()) {
        window->close();
        if (!m_isTerminating) {
            return;
        }
    }
}
