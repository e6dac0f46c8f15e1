#pragma once

#include "App/FileOpenRouting.h"
#include "App/MainMenuModel.h"
#include "App/MenuValidation.h"
#include "App/ProjectWindows.h"
#include "App/ShellPrompts.h"
#include "App/ShellWindowHooks.h"
#include "Platform/DocumentError.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ApplicationMenuCommands;
class FileOpener;
class MainMenuBar;
class RecentItemsMenus;
struct CustomTagWindow;
class ProjectDocument;
class QApplication;
class QWidget;

// The application as a whole: the order of the launch steps and the agreement gate, and the
// wiring of the shell's parts, each a class of its own: the open projects and their windows with
// the guarded close and quit (ProjectWindows), files handed to the program (FileOpener), the one
// menu of every project window (ApplicationMenuCommands) and the lists it opens from
// (RecentItemsMenus). One instance for the life of the process.
//
// The project window itself is plugged in through `windowHooks`: the shell makes documents and
// asks the hooks for their windows, their command tables and the facts its validation reads. The
// questions and panels the shell shows are the ShellPrompts members (tests replace them).
class AppDelegate : public QObject, public ShellPrompts {
    Q_OBJECT
public:
    using WindowHooks = ShellWindowHooks;
    using TerminateReply = ProjectWindows::TerminateReply;

    // Steps of the launch that later features provide (sweeps of stale files, the tag-window
    // library folder and its one-time renames). Each may be unset.
    struct LaunchHooks {
        // Installed by the live review, whose crashed sessions leave the folders it sweeps.
        std::function<void()> sweepLiveReviewOrphans;
        std::function<void()> sweepSendToStackStaging;
        std::function<void()> ensureLibraryFolder;
    };

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    WindowHooks windowHooks;
    LaunchHooks launchHooks;

    // Ends the program; QCoreApplication::quit unless replaced.
    std::function<void()> terminate;

    // --- launch ------------------------------------------------------------------------------
    // The dark look, the settings' defaults, and no quitting when the last window closes (the
    // shell decides that).
    void applicationWillFinishLaunching(QApplication& application);
    // Crash reporting, the "installed" milestone, the sweeps and library folder, then the
    // agreement gate; the rest of the launch follows 0.1 s after the agreement is accepted.
    void applicationDidFinishLaunching();
    bool isLaunchSetupComplete() const { return m_launchSetupComplete; }

    // --- files (FileOpener) ------------------------------------------------------------------
    // Files handed to the program (command line, a second launch), each routed by its kind; the
    // launch adds an untitled project only when they open no window. Until the agreement is
    // accepted they wait (and never open when it is declined).
    void openFiles(const QStringList& paths);
    // Videos handed over by another launch: each opens like one chosen with "Open Video…" in the
    // active project window (made first when none is open). They wait for the launch to finish.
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
    // A second launch without files, or the program opened again: a fresh project when no
    // window is visible.
    void handleReopen();

    // --- templates (RecentItemsMenus) --------------------------------------------------------
    // Tag Window › Open Recent: opens the template at `path` in the active tag window, or asks what
    // to do when the file has gone.
    void openRecentTemplate(const QString& path);
    // Tag Window › New From Factory.
    void openPresetTemplate(const CustomTagWindow& preset);

    // --- windows and documents (ProjectWindows) ----------------------------------------------
    // The untitled-project steps.
    ProjectDocument* newEmptyProject();
    // Shows a document made elsewhere (a window's new project) in a window of its own and keeps it
    // with the open documents; the document as kept, or null when no window could be made.
    ProjectDocument* addProject(std::unique_ptr<ProjectDocument> document);
    std::vector<ProjectDocument*> documents() const;
    QWidget* window(const ProjectDocument* document) const;
    ProjectDocument* document(const QWidget* window) const;
    // The active project window: the active window if it is one, else the first project window.
    QWidget* activeProjectWindow() const;
    ProjectDocument* activeProjectDocument() const;

    // --- menu (ApplicationMenuCommands) ------------------------------------------------------
    // The menu bar for a project window (every project window gets its own).
    MainMenuBar* makeMenuBar(QWidget* window);
    // The validation of one item: the delegate's rules for its own items, the window's table for
    // the window's items (disabled when no project window answers them).
    MenuEntryState validateMenuItem(const MainMenuItem& item, MenuEntryState built);
    void perform(const MainMenuItem& item);
    // The facts validation reads now.
    MenuValidationContext validationContext();

    // --- quit (ProjectWindows) ---------------------------------------------------------------
    bool isTerminating() const;
    void quitFromMenu();
    // Asks whether the program may quit now; `later` means terminate() follows once recordings
    // are finalised (at most about 10 s).
    TerminateReply applicationShouldTerminate();

private:
    void continueLaunchAfterEULA();
    void showAgreementPanel();
    void wireParts();

    static constexpr int kLaunchContinuationMs = 100;

    // Built in this order: the window list first, since the others keep a reference to it.
    std::unique_ptr<ProjectWindows> m_windows;
    std::unique_ptr<FileOpener> m_files;
    std::unique_ptr<RecentItemsMenus> m_recentItems;
    std::unique_ptr<ApplicationMenuCommands> m_menu;
    bool m_launchSetupComplete = false;
};
