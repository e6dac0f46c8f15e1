#pragma once

#include <QMainWindow>

#include <memory>

class CombinedControlBar;
class MainWindowController;
class ProjectDocument;
class VideoPlayerView;

// The window of one project: it holds the project's document and the window controller built
// around it. Closing the window ends both (and every monitor the controller installed).
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // A window around a new, untitled project.
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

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

private:
    std::unique_ptr<ProjectDocument> m_document;
    std::unique_ptr<MainWindowController> m_controller;
};
