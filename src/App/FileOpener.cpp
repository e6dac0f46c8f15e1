#include "App/FileOpener.h"

#include "App/EULAAcceptanceWindowController.h"
#include "App/ProjectWindows.h"
#include "App/RecentProjects.h"
#include "App/ShellPrompts.h"
#include "App/ShellWindowHooks.h"
#include "Document/ProjectDocument.h"
#include "Platform/UserDefaults.h"
#include "Shared/ZentuFileKind.h"

#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <utility>
#include <vector>

FileOpener::FileOpener(ProjectWindows& windows, const ShellWindowHooks& hooks, const ShellPrompts& prompts)
    : m_windows(windows)
    , m_hooks(hooks)
    , m_prompts(prompts) {}

bool FileOpener::isLaunchComplete() const {
    return launchCompleteProvider && launchCompleteProvider();
}

void FileOpener::openFiles(const QStringList& paths) {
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

void FileOpener::openFilesAwaitingAgreement() {
    openURLsNow(std::exchange(m_filesAwaitingAgreement, {}));
}

void FileOpener::openVideos(const QStringList& paths) {
    if (!isLaunchComplete()) {
        m_videosAwaitingLaunch << paths;
        return;
    }
    for (const QString& path : paths) {
        if (QWidget* target = m_windows.activeWindowSpawningIfNeeded();
            target != nullptr && m_hooks.openVideoFile) {
            m_hooks.openVideoFile(target, path);
        }
    }
}

void FileOpener::openVideosAwaitingLaunch() {
    openVideos(std::exchange(m_videosAwaitingLaunch, {}));
}

void FileOpener::openURLsNow(const QStringList& paths) {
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
            // Videos and files of other kinds are not opened this way; a path that names nothing
            // at all (a project named without its extension, a mistyped name) is said.
            if (ZentuFileKind::kind(path) != ZentuFileKind::Kind::video && !QFileInfo::exists(path)) {
                const QFileInfo missing(path);
                m_prompts.showFailure(
                    QStringLiteral("The file “%1” could not be found.").arg(missing.fileName()),
                    QStringLiteral("There is no file or folder at “%1”.").arg(missing.absoluteFilePath()));
            }
            break;
        }
    }
}

void FileOpener::routeIntoProjectWindow(FileOpenRouting::Route route, const QString& path) {
    auto deliver = [this, route, path](QWidget* window) {
        if (window == nullptr) {
            return;
        }
        if (route == FileOpenRouting::Route::TagTemplate) {
            if (m_hooks.openTemplateFile) {
                m_hooks.openTemplateFile(window, path);
            }
        } else if (m_hooks.importFile) {
            m_hooks.importFile(window, route, path);
        }
    };
    if (m_deferredDeliveries == 0) {
        if (QWidget* window = m_windows.activeProjectWindow()) {
            deliver(window);
            return;
        }
        // A new window first; the file goes to whichever project window is active on the next
        // turn of the event loop.
        m_windows.newEmptyProject();
    }
    // Files after a deferred one wait as well, so each reaches its window in the order given.
    ++m_deferredDeliveries;
    QPointer<FileOpener> self(this);
    QTimer::singleShot(0, this, [self, deliver] {
        if (self) {
            --self->m_deferredDeliveries;
            deliver(self->m_windows.activeProjectWindow());
        }
    });
}

bool FileOpener::raiseWindowShowing(const QString& canonicalPath) {
    for (ProjectDocument* document : m_windows.documents()) {
        const std::optional<QString>& location = document->fileURL();
        QWidget* window = m_windows.window(document);
        if (location && QFileInfo(*location).canonicalFilePath() == canonicalPath && window != nullptr) {
            window->showNormal();
            window->raise();
            window->activateWindow();
            return true;
        }
    }
    return false;
}

bool FileOpener::openProjectURL(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // Two documents on one package would autosave over each other: the open one comes forward.
    if (!canonical.isEmpty() && raiseWindowShowing(canonical)) {
        return true;
    }
    if (!canonical.isEmpty() && m_projectsBeingRead.count(canonical) > 0) {
        return true; // its window opens when that read ends
    }
    // Read on the read worker: a large or damaged package never holds the program's windows.
    m_projectsBeingRead.insert(canonical);
    QPointer<FileOpener> self(this);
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

void FileOpener::finishOpeningProject(const QString& path, std::unique_ptr<ProjectDocument> document,
                                      const std::optional<Platform::DocumentError>& error) {
    if (m_windows.isTerminating()) {
        return;
    }
    const QString title =
        QStringLiteral("The project “%1” could not be opened.").arg(QFileInfo(path).fileName());
    if (error || !document) {
        m_prompts.showFailure(title, error ? error->description() : QString());
        if (isLaunchComplete() && m_windows.documents().empty() && m_projectsBeingRead.empty()) {
            m_windows.newEmptyProject(); // the launch's files opened nothing: keep the program reachable
        }
        return;
    }
    // Projects never saved and never edited (the "Untitled" of the launch) give way.
    std::vector<QPointer<QWidget>> blanks;
    for (ProjectDocument* open : m_windows.documents()) {
        QWidget* window = m_windows.window(open);
        if (!open->fileURL() && !open->hasContent() && window != nullptr) {
            blanks.emplace_back(window);
        }
    }
    // What the read could not use is kept in the package, and said at once: autosave waits for a
    // save the user asks for.
    QStringList damaged;
    for (const ProjectDocument::DamagedMember& member : document->damagedMembers()) {
        damaged << QStringLiteral("“%1”: %2").arg(member.member, member.reason);
    }
    if (m_windows.addProject(std::move(document)) == nullptr) {
        return;
    }
    RecentProjects::note(path);
    for (const QPointer<QWidget>& blank : blanks) {
        if (blank) {
            blank->close();
        }
    }
    if (!damaged.isEmpty()) {
        m_prompts.showFailure(
            QStringLiteral("Parts of the project “%1” could not be read.").arg(QFileInfo(path).fileName()),
            damaged.join(u'\n') +
                QStringLiteral("\n\nThey are kept in the project's “damaged” folder when you save it. "
                               "Until then the project is not saved automatically."));
    }
}
