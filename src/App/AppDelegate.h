#pragma once

#include "App/FileOpenRouting.h"
#include "App/MainMenuModel.h"
#include "App/MenuValidation.h"
#include "Controls/MenuCommandRouter.h"
#include "Platform/DocumentError.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class MainMenuBar;
class QElapsedTimer;
struct CustomTagWindow;
class ProjectDocument;
class QApplication;
class QMenu;
class QWidget;

// The application as a whole: the order of the launch steps, the agreement gate, opening files
// handed to the program, the one menu model of every project window with its routing and
// validation, reopening, and the guarded quit. One instance for the life of the process.
//
// The project window itself is plugged in through `windowHooks`: the shell makes documents and
// asks the hooks for their windows, their command tables and the facts its validation reads.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // What the shell needs of a project window. Only makeWindow is required.
    struct WindowHooks {
        // Builds the (not yet shown) window of `document`. The shell owns the document and deletes
        // the window when it closes.
        std::function<QWidget*(ProjectDocument& document)> makeWindow;
        // The window's command table: the menu items it answers, by action name ("menuPlayPause";
        // items of one action told apart by tag are "menuSelectTool:3"). Null: it answers none.
        std::function<MenuCommandRouter*(QWidget* window)> commandRouter;
        // The whole state of one of the window's items: enabled, and the title or check mark the
        // window rewrites ("Undo Edit Tag", the current drawing tool). Unset: the router's answer.
        std::function<MenuEntryState(QWidget* window, const MainMenuItem& item, MenuEntryState built)>
            validateItem;
        // Fills the window's part of the menu validation facts (panes, template, report state…).
        std::function<void(QWidget* window, MenuValidationContext& context)> validationFacts;
        // Imports a track file, stack file or other tool's tag list into the window.
        std::function<void(QWidget* window, FileOpenRouting::Route route, const QString& path)> importFile;
        // Opens a tag-window template file in the window's tag window.
        std::function<void(QWidget* window, const QString& path)> openTemplateFile;
        // Loads a factory preset into the window's tag window, tied to no file.
        std::function<void(QWidget* window, const CustomTagWindow& preset)> openPresetTemplate;
        // The tag window's own open panel ("Choose Another…").
        std::function<void(QWidget* window)> chooseTemplateFile;
        // The window's "Open Video…" and "New Project…" steps.
        std::function<void(QWidget* window)> openVideo;
        // Opens the video at `path` in the window, or in a new project window when it shows one
        // already (a video named on the command line).
        std::function<void(QWidget* window, const QString& path)> openVideoFile;
        std::function<void(QWidget* window)> newProjectFromVideos;
        // Edit commands after the text field had its try: the report screen, the build-mode
        // canvas, the timeline's select-all (in the order the window decides). True when handled.
        std::function<bool(QWidget* window, const QString& action)> performEdit;
        // Live capture of the window.
        std::function<bool(QWidget* window)> isCapturing;
        std::function<bool(QWidget* window)> isFinalizing;
        std::function<void(QWidget* window)> stopCapture;
        // Fills the submenus that open with the window's own lists: "cameraDevices",
        // "microphoneDevices" (the shell fills the project and template lists itself).
        std::function<void(QWidget* window, const QString& content, QMenu* menu)> fillMenu;
    };

    // Steps of the launch that later features provide (sweeps of stale files, the tag-window
    // library folder and its one-time renames). Each may be unset.
    struct LaunchHooks {
        // Installed by the live review (not built yet), which leaves the folders it sweeps.
        std::function<void()> sweepLiveReviewOrphans;
        std::function<void()> sweepSendToStackStaging;
        std::function<void()> ensureLibraryFolder;
    };

    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    WindowHooks windowHooks;
    LaunchHooks launchHooks;

    // Modal questions and messages; QMessageBox unless replaced (tests answer them).
    std::function<void(const QString& title, const QString& message)> showAlert;
    // "Quit and stop the live recording?": true for "Stop and Quit".
    std::function<bool()> confirmQuitWhileCapturing;
    // "Stop the live recording?" when a capturing window is closed: true for "Stop Recording".
    std::function<bool()> confirmCloseWhileCapturing;
    // Ends the program; QCoreApplication::quit unless replaced.
    std::function<void()> terminate;
    // Closing an edited project that was never saved.
    enum class SaveChangesAnswer { save, dontSave, cancel };
    std::function<SaveChangesAnswer(ProjectDocument& document)> askSaveChanges;
    // The "Open Project…" panel: a ".zentu" package folder, or nothing when cancelled.
    std::function<std::optional<QString>()> chooseProjectToOpen;
    // "Template Not Found" for a recent template whose file is gone. Neither panel blocks the event
    // loop: each answers later through its callback, which may never run if the window goes.
    enum class MissingTemplateAnswer { locate, chooseAnother, removeFromList, cancel };
    std::function<void(QWidget* window, const QString& path,
                       std::function<void(MissingTemplateAnswer)> answer)>
        askAboutMissingTemplate;
    // The "Locate Template" panel: a ".zentu-tags" file, or none when cancelled.
    std::function<void(QWidget* window, std::function<void(const std::optional<QString>& path)> chosen)>
        locateTemplate;

    // --- launch ------------------------------------------------------------------------------
    // The dark look, the settings' defaults, and no quitting when the last window closes (the
    // shell decides that).
    void applicationWillFinishLaunching(QApplication& application);
    // Crash reporting, the "installed" milestone, the sweeps and library folder, then the
    // agreement gate; the rest of the launch follows 0.1 s after the agreement is accepted.
    void applicationDidFinishLaunching();
    bool isLaunchSetupComplete() const { return m_launchSetupComplete; }

    // --- files -------------------------------------------------------------------------------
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
    // A second launch without files, or the program opened again: a fresh project when no
    // window is visible.
    void handleReopen();
    // The untitled-project steps.
    ProjectDocument* newEmptyProject();
    // Tag Window › Open Recent: opens the template at `path` in the active tag window, or asks what
    // to do when the file has gone.
    void openRecentTemplate(const QString& path);
    // Tag Window › New From Factory.
    void openPresetTemplate(const CustomTagWindow& preset);
    // Shows a document made elsewhere (a window's new project) in a window of its own and keeps it
    // with the open documents; the document as kept, or null when no window could be made.
    ProjectDocument* addProject(std::unique_ptr<ProjectDocument> document);
    // The end of openProjectURL(), on the main thread: the window of the document read, or the
    // failure shown.
    void finishOpeningProject(const QString& path, std::unique_ptr<ProjectDocument> document,
                              const std::optional<Platform::DocumentError>& error);

    // --- windows and documents ---------------------------------------------------------------
    std::vector<ProjectDocument*> documents() const;
    QWidget* window(const ProjectDocument* document) const;
    ProjectDocument* document(const QWidget* window) const;
    // The active project window: the active window if it is one, else the first project window.
    QWidget* activeProjectWindow() const;
    ProjectDocument* activeProjectDocument() const;

    // --- menu --------------------------------------------------------------------------------
    // The menu bar for a project window (every project window gets its own).
    MainMenuBar* makeMenuBar(QWidget* window);
    // The validation of one item: the delegate's rules for its own items, the window's table for
    // the window's items (disabled when no project window answers them).
    MenuEntryState validateMenuItem(const MainMenuItem& item, MenuEntryState built);
    void perform(const MainMenuItem& item);
    // The facts validation reads now.
    MenuValidationContext validationContext();

    // --- quit --------------------------------------------------------------------------------
    enum class TerminateReply { now, later, cancel };
    bool isTerminating() const { return m_isTerminating; }
    void quitFromMenu();
    // Asks whether the program may quit now; `later` means terminate() follows once recordings
    // are finalised (at most about 10 s).
    TerminateReply applicationShouldTerminate();

private:
    struct OpenProject;

    void continueLaunchAfterEULA();
    void projectWindowClosed(QWidget* window);
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool mayCloseNow(QWidget* window);
    void closeWhenSaved(QWidget* window);
    void closeOnceSaved(const QPointer<QWidget>& target, const QElapsedTimer& started);
    void closeAllThenTerminate();
    QWidget* projectWindowSpawningIfNeeded();
    void routeIntoProjectWindow(FileOpenRouting::Route route, const QString& path);
    void routeEdit(const QString& action);
    void performDelegateCommand(const MainMenuItem& item);
    void fillDynamicMenu(const QString& content, QMenu* menu);
    void fillRecentProjects(QMenu* menu);
    void fillRecentTemplates(QMenu* menu);
    void fillFactoryPresets(QMenu* menu);
    // The active project window when it has a tag window; else the "No Tag Window" alert and null.
    QWidget* tagWindowHostOrAlert();
    void showMissingTemplateAlert(const QString& path, QWidget* window);
    void openQuickStartGuide();
    void waitForLiveFinalizeThenTerminate(std::vector<QPointer<QWidget>> windows, int attempts);
    std::vector<QWidget*> projectWindows() const;

    std::vector<std::unique_ptr<OpenProject>> m_projects;
    bool m_isTerminating = false;
    bool m_launchSetupComplete = false;
    QStringList m_filesAwaitingAgreement;
    QStringList m_videosAwaitingLaunch;
    int m_deferredDeliveries = 0;          // files waiting for the window made for them
    std::set<QString> m_projectsBeingRead; // canonical paths of packages read in the background
    double m_lastAutospawnAt = -1e9;       // seconds of monotonic time
};
