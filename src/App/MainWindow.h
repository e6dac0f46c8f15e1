#pragma once

#include <QMainWindow>

namespace Platform::Media {
class Player;
}

// The project window. It starts empty; the panes are added as the features that fill them land.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Shows the video at `path` in the window and plays it with sound.
    void openVideo(const QString& path);

private:
    Platform::Media::Player* m_player = nullptr;
};
