#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

struct ShellWindowHooks;
struct ShellPrompts;
class ProjectDocument;
class QElapsedTimer;
class QMenuBar;
class QWidget;

// The open projects and their windows: making a window for a document, finding the active one,
// the guarded close (pending saves written, unsaved changes asked about, a capture stopped), what
// follows the last window, and the quit that closes them all. The shell owns one.
class ProjectWindows : public QObject {
public:
    ProjectWindows(const ShellWindowHooks& hooks, const ShellPrompts& prompts);
    ~ProjectWindows() override;

    // The menu bar a new project window gets (the shell's menu, one bar per window).
    std::function<QMenuBar*(QWidget* window)> menuBarProvider;
    // Ends the program: the last window closed during a quit, or an empty project's.
    std::function<void()> onTerminate;

    // --- windows and documents -------------------------------------------------------------
    // Shows `document` in a window of its own and keeps it; the document as kept, or null when
    // no window could be made.
    ProjectDocument* addProject(std::unique_ptr<ProjectDocument> document);
    ProjectDocument* newEmptyProject();
    std::vector<ProjectDocument*> documents() const;
    std::vector<QWidget*> windows() const;
    QWidget* window(const ProjectDocument* document) const;
    ProjectDocument* document(const QWidget* window) const;
    // The active window if it is a project window, else the first visible project window.
    QWidget* activeProjectWindow() const;
    ProjectDocument* activeProjectDocument() const;
    // The active project window, or the window of a new untitled project when none is open.
    QWidget* activeWindowSpawningIfNeeded();
    // Brings the first visible project window forward; false when none is visible.
    bool raiseVisibleWindow();
    // Deletes every project window at once, without the close guard (the shell is going).
    void deleteWindows();

    // --- quit --------------------------------------------------------------------------------
    enum class TerminateReply { now, later, cancel };
    bool isTerminating() const { return m_isTerminating; }
    void quitFromMenu();
    // Asks whether the program may quit now; `later` means onTerminate follows once recordings
    // are finalised (at most about 10 s).
    TerminateReply applicationShouldTerminate();

private:
    struct OpenProject;

    bool eventFilter(QObject* watched, QEvent* event) override;
    OpenProject* project(const QWidget* window) const;
    bool mayCloseNow(QWidget* window);
    // The close (and a quit waiting for it) is called off: the next close asks again.
    void callOffClose(OpenProject& open);
    void closeWhenSaved(QWidget* window);
    void closeOnceSaved(const QPointer<QWidget>& target, const QElapsedTimer& started);
    void projectWindowClosed(QWidget* window);
    void closeAllThenTerminate();
    void waitForLiveFinalizeThenTerminate(std::vector<QPointer<QWidget>> windows, int attempts);
    bool isCapturing(QWidget* window) const;
    bool isFinalizing(QWidget* window) const;
    void terminateNow();
    static bool isSaveUnderWay(const ProjectDocument& document);
    static double uptimeSeconds();

    static constexpr double kAutospawnGuardSeconds = 0.5;
    static constexpr int kFinalizePollMs = 200;
    static constexpr int kMaxFinalizeAttempts = 51;
    static constexpr int kSaveWaitPollMs = 50;
    // The save pipeline's own watchdog frees a stuck save after 30 s; a close waits a little longer.
    static constexpr int kMaxSaveWaitMs = 35'000;

    const ShellWindowHooks& m_hooks;
    const ShellPrompts& m_prompts;
    std::vector<std::unique_ptr<OpenProject>> m_projects;
    bool m_isTerminating = false;
    double m_lastAutospawnAt = -1e9; // seconds of monotonic time
};
