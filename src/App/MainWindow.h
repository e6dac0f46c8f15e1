#pragma once

#include <QMainWindow>

#include <memory>

class CombinedControlBar;
class VideoPlayerView;

// The project window. For now its video pane: the player with its control bar; the other panes are
// added as the features that fill them land.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Loads the video at `path` into the player and plays it.
    void openVideo(const QString& path);
    // Asks for a video file and opens it.
    void openVideo();

    VideoPlayerView* playerView() const { return m_playerView; }
    CombinedControlBar* controlBar() const { return m_controlBar.get(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutControlStacks();

    VideoPlayerView* m_playerView = nullptr;
    std::unique_ptr<CombinedControlBar> m_controlBar;
};
