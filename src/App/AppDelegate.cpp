/*
 * Builds the four parts of the shell, connects them through callbacks and runs the launch steps in
 * order; most other methods forward to the part concerned. applicationWillFinishLaunching()
 * prepares the application object, then applicationDidFinishLaunching() either continues at once
 * or shows the agreement panel, whose acceptance leads to the same continueLaunchAfterEULA(). That
 * step sees to a first window and then sets m_launchSetupComplete, which the file opener can ask
 * for and without which handleReopen() makes no project.
 */
#include "App/AppDelegate.h"

#include "App/ApplicationMenuCommands.h"
#include "App/ApplicationTheme.h"
#include "App/EULAAcceptanceWindowController.h"
#include "App/FileOpener.h"
#include "App/MainMenuBar.h"
#include "App/RecentItemsMenus.h"
#include "Controls/ui/AlertBoxes.h"
#include "Document/ProjectDocument.h"
#include "Onboarding/ui/WelcomeModal.h"
#include "Platform/CrashReporter.h"
#include "Platform/UserDefaults.h"
#include "Utilities/ActivationFunnel.h"
#include "Utilities/ui/WindowPlacement.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

AppDelegate::AppDelegate(QObject* parent)
    : QObject(parent)
    , m_windows(std::make_unique<ProjectWindows>(windowHooks, *this))
    , m_files(std::make_unique<FileOpener>(*m_windows, windowHooks, *this))
    , m_recentItems(std::make_unique<RecentItemsMenus>(*m_windows, windowHooks, *this))
    , m_menu(std::make_unique<ApplicationMenuCommands>(*m_windows, windowHooks, *this)) {
    terminate = [] { QCoreApplication::quit(); };
    wireParts();
}

// Members are destroyed in reverse order of declaration, so without this step the menu, the recent
// items and the file opener would be gone before the windows.
AppDelegate::~AppDelegate() {
    // The windows go while every part of the shell is still there for them to reach.
    m_windows->deleteWindows();
}

// The callbacks look up the part, or terminate, at the moment they are called, so a terminate
// replaced after construction still takes effect.
void AppDelegate::wireParts() {
    m_windows->menuBarProvider = [this](QWidget* window) -> QMenuBar* { return m_menu->makeMenuBar(window); };
    m_windows->onTerminate = [this] {
        if (terminate) {
            terminate();
        }
    };
    // Handed over as a question, not a value, because the flag is still false here and turns true
    // at the end of the launch.
    m_files->launchCompleteProvider = [this] { return m_launchSetupComplete; };
    m_recentItems->onOpenProject = [this](const QString& path) { m_files->openProjectURL(path); };
    m_recentItems->hasTagWindowProvider = [this] { return m_menu->validationContext().hasTagWindow; };
    m_menu->onOpenProject = [this](const QString& path) { m_files->openProjectURL(path); };
    m_menu->fillListMenu = [this](const QString& content, QMenu* menu) {
        return m_recentItems->fill(content, menu);
    };
}

// --- launch ---------------------------------------------------------------------------------------

void AppDelegate::applicationWillFinishLaunching(QApplication& application) {
    ApplicationTheme::applyDark(application);
    // Every alert is as wide as its title needs, so the window manager never cuts the title.
    AlertBoxes::installTitleFitter(application);
    // Between the agreement panel and the first project window there may be no window at all, and
    // with Qt's default, closing the last one would end the program.
    application.setQuitOnLastWindowClosed(false);
}

void AppDelegate::applicationDidFinishLaunching() {
    Platform::CrashReporter::startIfEnabled();
    ActivationFunnel::record(ActivationFunnel::Milestone::installed);
    // The hooks run in the order listed and have to be set before this call; an unset one is
    // skipped.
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
        // A setting that was never stored counts as not accepted, so a first launch goes to the
        // panel.
        continueLaunchAfterEULA();
        return;
    }
    showAgreementPanel();
}

void AppDelegate::showAgreementPanel() {
    // A repeated call brings the open panel forward instead of making a second one.
    if (EULAAcceptanceWindowController* live = EULAAcceptanceWindowController::live()) {
        live->raise();
        live->activateWindow();
        return;
    }
    // The panel is not handed this object as a parent, so its callbacks hold a QPointer, which
    // turns null if the delegate goes first.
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
    // The call returns at once. With this as the context object, the timer's function is dropped
    // if the delegate is destroyed within the 100 ms.
    QTimer::singleShot(kLaunchContinuationMs, this, [this] {
        // Files handed over while the agreement was open come first.
        m_files->openFilesAwaitingAgreement();
        if (!m_windows->documents().empty()) {
            for (QWidget* window : m_windows->windows()) {
                window->show();
            }
        } else if (!m_files->isReadingProjects()) {
            // Without a window there is nothing of the program to reach on this system: when the
            // files handed over opened none, an untitled project stands in. A project still being
            // read decides when its read ends (FileOpener::finishOpeningProject).
            m_windows->newEmptyProject();
        }
        QPointer<AppDelegate> self(this);
        WelcomeModal::showIfNeeded(m_windows->activeProjectWindow(), [self] {
            if (self && self->windowHooks.openVideo) {
                // The window is looked up when the callback runs, as the one that was active at
                // launch may have been closed by then.
                if (QWidget* window = self->m_windows->activeWindowSpawningIfNeeded()) {
                    self->windowHooks.openVideo(window);
                }
            }
        });
        // Set before the waiting videos are opened, so that launchCompleteProvider already answers
        // true for them.
        m_launchSetupComplete = true;
        m_files->openVideosAwaitingLaunch();
    });
}

void AppDelegate::handleReopen() {
    if (m_windows->raiseVisibleWindow()) {
        return;
    }
    // Until the launch is complete, continueLaunchAfterEULA() sees to the first window itself; a
    // project made here would come on top of that one, or appear before the agreement is accepted.
    // While quitting, no new project is started either.
    if (!m_launchSetupComplete || m_windows->isTerminating()) {
        return;
    }
    m_windows->newEmptyProject();
}

// --- the parts' faces -----------------------------------------------------------------------------

void AppDelegate::openFiles(const QStringList& paths) {
    m_files->openFiles(paths);
}

void AppDelegate::openVideos(const QStringList& paths) {
    m_files->openVideos(paths);
}

void AppDelegate::openURLsNow(const QStringList& paths) {
    m_files->openURLsNow(paths);
}

bool AppDelegate::openProjectURL(const QString& path) {
    return m_files->openProjectURL(path);
}

void AppDelegate::finishOpeningProject(const QString& path, std::unique_ptr<ProjectDocument> document,
                                       const std::optional<Platform::DocumentError>& error) {
    // Ownership of the document passes on here, which leaves the local pointer empty.
    m_files->finishOpeningProject(path, std::move(document), error);
}

void AppDelegate::openRecentTemplate(const QString& path) {
    m_recentItems->openRecentTemplate(path);
}

void AppDelegate::openPresetTemplate(const CustomTagWindow& preset) {
    m_recentItems->openPresetTemplate(preset);
}

ProjectDocument* AppDelegate::newEmptyProject() {
    return m_windows->newEmptyProject();
}

ProjectDocument* AppDelegate::addProject(std::unique_ptr<ProjectDocument> document) {
    return m_windows->addProject(std::move(document));
}

std::vector<ProjectDocument*> AppDelegate::documents() const {
    return m_windows->documents();
}

QWidget* AppDelegate::window(const ProjectDocument* document) const {
    return m_windows->window(document);
}

ProjectDocument* AppDelegate::document(const QWidget* window) const {
    return m_windows->document(window);
}

QWidget* AppDelegate::activeProjectWindow() const {
    return m_windows->activeProjectWindow();
}

ProjectDocument* AppDelegate::activeProjectDocument() const {
    return m_windows->activeProjectDocument();
}

MainMenuBar* AppDelegate::makeMenuBar(QWidget* window) {
    return m_menu->makeMenuBar(window);
}

MenuEntryState AppDelegate::validateMenuItem(const MainMenuItem& item, MenuEntryState built) {
    return m_menu->validateMenuItem(item, std::move(built));
}

void AppDelegate::perform(const MainMenuItem& item) {
    m_menu->perform(item);
}

// hasTagWindowProvider reads the same context, so the recent-items menus and the menu validation
// agree on whether there is a tag window.
MenuValidationContext AppDelegate::validationContext() {
    return m_menu->validationContext();
}

bool AppDelegate::isTerminating() const {
    return m_windows->isTerminating();
}

void AppDelegate::quitFromMenu() {
    m_windows->quitFromMenu();
}

// The caller gets the reply of m_windows unchanged; the way from m_windows to terminate is the
// onTerminate callback set in wireParts().
AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    return m_windows->applicationShouldTerminate();
}
