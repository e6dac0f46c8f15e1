#pragma once

#include "App/FileOpenRouting.h"
#include "Platform/DocumentError.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>

struct ShellWindowHooks;
struct ShellPrompts;
class ProjectDocument;
class ProjectWindows;

// Files handed to the program (command line, a second launch, Open Recent, "Open Project…"):
// each routed by its kind into a project window of `windows`, project packages read in the
// background into windows of their own. Files that come before the agreement or before the launch
// has finished wait for it.
class FileOpener : public QObject {
public:
    FileOpener(ProjectWindows& windows, const ShellWindowHooks& hooks, const ShellPrompts& prompts);

    // Whether the launch has finished (its first window made); until then videos wait.
    std::function<bool()> launchCompleteProvider;

    // Routes each file by its kind; until the agreement is accepted they wait (and never open
    // when it is declined).
    void openFiles(const QStringList& paths);
    // Each opens like a video chosen with "Open Video…" in the active project window (made first
    // when none is open). They wait for the launch to finish.
    void openVideos(const QStringList& paths);
    void openURLsNow(const QStringList& paths);
    // Opens a project package in its own window; one that is open already only comes forward.
    // The package is read off the main thread: its window opens, or the failure is shown, when the
    // read ends. True when the window came forward or the read is under way.
    bool openProjectURL(const QString& path);
    // The end of openProjectURL(), on the main thread: the window of the document read, or the
    // failure shown.
    void finishOpeningProject(const QString& path, std::unique_ptr<ProjectDocument> document,
                              const std::optional<Platform::DocumentError>& error);

    // The launch's steps: the files that waited for the agreement, the videos that waited for
    // the launch, and whether a package is still being read (its window decides the launch).
    void openFilesAwaitingAgreement();
    void openVideosAwaitingLaunch();
    bool isReadingProjects() const { return !m_projectsBeingRead.empty(); }

private:
    void routeIntoProjectWindow(FileOpenRouting::Route route, const QString& path);
    bool raiseWindowShowing(const QString& canonicalPath);
    bool isLaunchComplete() const;

    ProjectWindows& m_windows;
    const ShellWindowHooks& m_hooks;
    const ShellPrompts& m_prompts;
    QStringList m_filesAwaitingAgreement;
    QStringList m_videosAwaitingLaunch;
    int m_deferredDeliveries = 0;          // files waiting for the window made for them
    std::set<QString> m_projectsBeingRead; // canonical paths of packages read in the background
};
