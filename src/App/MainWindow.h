#pragma once

#include "App/AppDelegate.h"
#include "Controls/MenuCommandRouter.h"

#include <QMainWindow>

#include <memory>

class CombinedControlBar;
class MainWindowController;
class ProjectDocument;
class VideoPlayerView;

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

    // The window's menu commands for the menu bar: "action" or "action:tag".
    MenuCommandRouter& commandRouter() { return m_router; }

    // Loads the video at `path` into the player and plays it.
    void openVideo(const QString& path);
    // Asks for a video file and opens it.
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
    void fillValidationFacts(MenuValidationContext& context) const;

    std::unique_ptr<ProjectDocument> m_ownedDocument;
    ProjectDocument* m_document;
    std::unique_ptr<MainWindowController> m_controller;
    MenuCommandRouter m_router;
    bool m_becomingOpaque = false;
};
