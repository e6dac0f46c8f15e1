#pragma once

#include "App/AppDelegate.h"
#include "Controls/MenuCommandRouter.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CombinedControlBar;
class MainWindowController;
class ProjectDocument;
class VideoPlayerView;
namespace Platform {
class DocumentError;
}

// The window of one project: the project's document and the window controller built around it.
// Closing the window ends the controller (and every monitor it installed); the document is the
// window's own only when the window made it.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // A window around a new, untitled project.
    explicit MainWindow(QWidget* parent = nullptr);
    // A window around a document that the application shell owns and outlives the window.
    explicit MainWindow(ProjectDocument& document, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Fills the shell's hooks so that each project document it opens gets a MainWindow.
    static void installWindowHooks(AppDelegate::WindowHooks& hooks);
    // The same, and videos that open in a new project window get one from this shell.
    static void installWindowHooks(AppDelegate& delegate);
    // Makes, shows and registers a new untitled project window; its controller, or null.
    static std::function<MainWindowController*()> newProjectWindow;
    // Shows a project document made by a window's command in a window of its own; the document as
    // the shell keeps it, or null.
    static std::function<ProjectDocument*(std::unique_ptr<ProjectDocument> document)> addProjectDocument;
    // Opens a project package in a window of its own; an error text when it cannot.
    static std::function<std::optional<QString>(const QString& packagePath)> openProjectPackage;
    // The open project windows in the shell's order (the destinations of Send to Stack).
    static std::function<std::vector<QWidget*>()> openProjectWindows;

    // The window's menu commands for the menu bar: "action" or "action:tag".
    MenuCommandRouter& commandRouter() { return m_router; }

    // Opens the video at `path`: here while the window shows none, else in a new project window.
    void openVideo(const QString& path);
    // Asks for videos (free-standing panel) and opens them.
    void openVideo();

    ProjectDocument& document() const { return *m_document; }
    MainWindowController& controller() const { return *m_controller; }
    VideoPlayerView* playerView() const;
    CombinedControlBar* controlBar() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static void installTemplateHooks(AppDelegate::WindowHooks& hooks);
    static void installCaptureHooks(AppDelegate::WindowHooks& hooks);
    void build();
    // The save panel and the error sheet of the document's save commands.
    void installSaveHooks();
    // A failed save or autosave: a sheet on this window saying why and what to do.
    void presentSaveError(const Platform::DocumentError& error);
    void fillValidationFacts(MenuValidationContext& context) const;

    std::unique_ptr<ProjectDocument> m_ownedDocument;
    ProjectDocument* m_document;
    std::unique_ptr<MainWindowController> m_controller;
    MenuCommandRouter m_router;
    bool m_becomingOpaque = false;
    std::optional<QString> m_notedLocation; // the place last noted among the recent projects
};
