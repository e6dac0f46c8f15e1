#include "App/ProjectWindows.h"

#include "App/ShellPrompts.h"
#include "App/ShellWindowHooks.h"
#include "Document/ProjectDocument.h"
#include "Platform/Log.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

#include <algorithm>

struct ProjectWindows::OpenProject {
    std::shared_ptr<ProjectDocument> document;
    QPointer<QWidget> window;
    bool savedForClose = false; // the close may go ahead: pending saves are written
    bool panesReleased = false; // the window's panes let it go (their own questions answered)
};

ProjectWindows::ProjectWindows(const ShellWindowHooks& hooks, const ShellPrompts& prompts)
    : m_hooks(hooks)
    , m_prompts(prompts) {}

ProjectWindows::~ProjectWindows() {
    deleteWindows();
}

void ProjectWindows::deleteWindows() {
    for (const auto& project : m_projects) {
        if (project->window) {
            project->window->removeEventFilter(this);
            delete project->window.data();
        }
    }
}

// --- windows and documents ------------------------------------------------------------------------

ProjectDocument* ProjectWindows::newEmptyProject() {
    return addProject(std::make_unique<ProjectDocument>());
}

ProjectDocument* ProjectWindows::addProject(std::unique_ptr<ProjectDocument> document) {
    if (!m_hooks.makeWindow) {
        return nullptr;
    }
    auto project = std::make_unique<OpenProject>();
    project->document = std::shared_ptr<ProjectDocument>(std::move(document));
    QWidget* window = m_hooks.makeWindow(*project->document);
    if (window == nullptr) {
        return nullptr;
    }
    project->window = window;
    window->setAttribute(Qt::WA_DeleteOnClose, false); // the shell deletes it after its document's save
    window->installEventFilter(this);
    if (auto* mainWindow = qobject_cast<QMainWindow*>(window); mainWindow != nullptr && menuBarProvider) {
        mainWindow->setMenuBar(menuBarProvider(mainWindow));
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

std::vector<ProjectDocument*> ProjectWindows::documents() const {
    std::vector<ProjectDocument*> list;
    for (const auto& project : m_projects) {
        list.push_back(project->document.get());
    }
    return list;
}

std::vector<QWidget*> ProjectWindows::windows() const {
    std::vector<QWidget*> list;
    for (const auto& project : m_projects) {
        if (project->window) {
            list.push_back(project->window);
        }
    }
    return list;
}

QWidget* ProjectWindows::window(const ProjectDocument* document) const {
    for (const auto& project : m_projects) {
        if (project->document.get() == document) {
            return project->window;
        }
    }
    return nullptr;
}

ProjectDocument* ProjectWindows::document(const QWidget* window) const {
    const OpenProject* found = project(window);
    return found != nullptr ? found->document.get() : nullptr;
}

ProjectWindows::OpenProject* ProjectWindows::project(const QWidget* window) const {
    for (const auto& project : m_projects) {
        if (project->window == window) {
            return project.get();
        }
    }
    return nullptr;
}

QWidget* ProjectWindows::activeProjectWindow() const {
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && document(active) != nullptr) {
        return active;
    }
    for (QWidget* window : windows()) {
        if (window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

ProjectDocument* ProjectWindows::activeProjectDocument() const {
    QWidget* window = activeProjectWindow();
    return window != nullptr ? document(window) : nullptr;
}

QWidget* ProjectWindows::activeWindowSpawningIfNeeded() {
    if (QWidget* window = activeProjectWindow()) {
        return window;
    }
    return window(newEmptyProject());
}

bool ProjectWindows::raiseVisibleWindow() {
    for (QWidget* window : windows()) {
        if (window->isVisible()) {
            window->showNormal();
            window->raise();
            window->activateWindow();
            return true;
        }
    }
    return false;
}

// --- closing --------------------------------------------------------------------------------------

bool ProjectWindows::eventFilter(QObject* watched, QEvent* event) {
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

// A save is due or running: the window waits for it before it goes.
bool ProjectWindows::isSaveUnderWay(const ProjectDocument& document) {
    return document.isAutosaveScheduled() || document.isWriting() || document.isSaveInFlight();
}

bool ProjectWindows::isCapturing(QWidget* window) const {
    return m_hooks.isCapturing && m_hooks.isCapturing(window);
}

bool ProjectWindows::isFinalizing(QWidget* window) const {
    return m_hooks.isFinalizing && m_hooks.isFinalizing(window);
}

bool ProjectWindows::mayCloseNow(QWidget* window) {
    OpenProject* open = project(window);
    if (open == nullptr || open->savedForClose) {
        return true;
    }
    // A capturing window asks first, except while quitting (the quit asked already).
    if (!m_isTerminating && isCapturing(window) && m_prompts.confirmCloseWhileCapturing &&
        !m_prompts.confirmCloseWhileCapturing()) {
        return false;
    }
    // The panes' own questions come first: a template saved under a new name there changes the
    // project, whose save or question follows.
    if (!open->panesReleased && m_hooks.prepareToClose) {
        if (!m_hooks.prepareToClose(window)) {
            callOffClose(*open);
            return false;
        }
        open->panesReleased = true;
    }
    ProjectDocument& document = *open->document;
    // The pending autosave runs and its write finishes before the window goes, so the last
    // second of edits is never dropped.
    if (document.fileURL() && isSaveUnderWay(document)) {
        closeWhenSaved(window);
        return false;
    }
    // Changes that nothing will write (a project never saved, or one whose last save failed) are
    // the user's to keep or drop.
    if (!document.isDocumentEdited() || !m_prompts.askSaveChanges) {
        return true;
    }
    switch (m_prompts.askSaveChanges(document)) {
    case ShellPrompts::SaveChangesAnswer::dontSave:
        return true;
    case ShellPrompts::SaveChangesAnswer::cancel:
        callOffClose(*open);
        return false;
    case ShellPrompts::SaveChangesAnswer::save:
        document.saveDocument(); // may ask for a place; cancelling there keeps the window
        if (!document.isWriting() && !document.isSaveInFlight()) {
            callOffClose(*open);
            return false;
        }
        closeWhenSaved(window);
        return false;
    }
    return false;
}

void ProjectWindows::callOffClose(OpenProject& open) {
    m_isTerminating = false; // a quit waiting for this window is called off
    open.panesReleased = false;
}

void ProjectWindows::closeWhenSaved(QWidget* window) {
    QElapsedTimer started;
    started.start();
    QTimer::singleShot(kSaveWaitPollMs, this, [this, target = QPointer<QWidget>(window), started] {
        closeOnceSaved(target, started);
    });
}

void ProjectWindows::closeOnceSaved(const QPointer<QWidget>& target, const QElapsedTimer& started) {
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
        if (OpenProject* open = project(target)) {
            callOffClose(*open);
        }
        return;
    }
    if (document != nullptr && document->isDocumentEdited() && !timedOut) {
        // Changes that no save wrote (an autosave held back, an edit made while waiting): the
        // close starts over, which saves them or asks about them.
        target->close();
        return;
    }
    if (OpenProject* open = project(target)) {
        open->savedForClose = true;
    }
    target->close();
}

void ProjectWindows::projectWindowClosed(QWidget* window) {
    const auto found = std::find_if(m_projects.begin(), m_projects.end(),
                                    [window](const auto& project) { return project->window == window; });
    if (found == m_projects.end()) {
        return;
    }
    std::shared_ptr<ProjectDocument> document = (*found)->document;
    m_projects.erase(found);
    // However the window went, a capture it ran stops here and its recording is finalised.
    if (isCapturing(window) && m_hooks.stopCapture) {
        Platform::Log::info(QStringLiteral("[Zentu.Live]"),
                            QStringLiteral("project window closed mid-capture — stopping camera"));
        m_hooks.stopCapture(window);
    }
    window->removeEventFilter(this);
    window->deleteLater();
    // The document outlives its window's deletion (the window may read it while it goes).
    QTimer::singleShot(0, this, [document] {});

    if (m_isTerminating) {
        if (m_projects.empty()) {
            terminateNow();
        }
        return;
    }
    if (!m_projects.empty()) {
        return;
    }
    if (!document->hasContent()) {
        // Nothing to spawn in place of an empty project: on this system the program ends.
        terminateNow();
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

double ProjectWindows::uptimeSeconds() {
    static QElapsedTimer clock;
    if (!clock.isValid()) {
        clock.start();
    }
    return double(clock.nsecsElapsed()) / 1e9 + 1.0; // never 0: the first autospawn is never guarded
}

void ProjectWindows::terminateNow() {
    if (onTerminate) {
        onTerminate();
    }
}

// --- quit -----------------------------------------------------------------------------------------

void ProjectWindows::quitFromMenu() {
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

ProjectWindows::TerminateReply ProjectWindows::applicationShouldTerminate() {
    const std::vector<QWidget*> open = windows();
    if (std::any_of(open.begin(), open.end(), [this](QWidget* window) { return isCapturing(window); })) {
        if (!m_prompts.confirmQuitWhileCapturing || !m_prompts.confirmQuitWhileCapturing()) {
            m_isTerminating = false;
            return TerminateReply::cancel;
        }
    }
    m_isTerminating = true;
    std::vector<QPointer<QWidget>> busy;
    for (QWidget* window : windows()) {
        if (isCapturing(window) || isFinalizing(window)) {
            busy.emplace_back(window);
        }
    }
    if (busy.empty()) {
        return TerminateReply::now;
    }
    for (const QPointer<QWidget>& window : busy) {
        if (window && isCapturing(window) && m_hooks.stopCapture) {
            m_hooks.stopCapture(window);
        }
    }
    waitForLiveFinalizeThenTerminate(std::move(busy), 0);
    return TerminateReply::later;
}

void ProjectWindows::waitForLiveFinalizeThenTerminate(std::vector<QPointer<QWidget>> windows, int attempts) {
    const bool stillFinalizing =
        std::any_of(windows.begin(), windows.end(),
                    [this](const QPointer<QWidget>& window) { return window && isFinalizing(window); });
    if (!stillFinalizing || attempts >= kMaxFinalizeAttempts) {
        closeAllThenTerminate();
        return;
    }
    QPointer<ProjectWindows> self(this);
    QTimer::singleShot(kFinalizePollMs, this, [self, windows, attempts] {
        if (self) {
            self->waitForLiveFinalizeThenTerminate(windows, attempts + 1);
        }
    });
}

void ProjectWindows::closeAllThenTerminate() {
    if (m_projects.empty()) {
        terminateNow();
        return;
    }
    // Each window closes once its document's pending save is written; the last one to go ends
    // the program (projectWindowClosed). A cancelled close calls the quit off.
    for (QWidget* window : windows()) {
        window->close();
        if (!m_isTerminating) {
            return;
        }
    }
}
