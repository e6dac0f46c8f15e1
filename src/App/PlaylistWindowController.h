#pragma once

#include "Annotations/AnnotationLayer.h"
#include "Platform/MediaTime.h"

#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <vector>

class QListWidget;
class QToolButton;
class DynamicSlider;

namespace Platform::Media {
class Player;
class PlayerView;
} // namespace Platform::Media

// A captured stretch of a video, with the drawings made inside it.
struct Clip {
    struct Annotation {
        std::shared_ptr<AnnotationLayer> layer; // a copy, kept with the clip; this window does not show it
        Platform::MediaTime time;
    };
    Platform::MediaTime startTime;
    Platform::MediaTime endTime;
    QUrl sourceURL;
    std::vector<Annotation> annotations;

    // "12.0s - 15.5s".
    QString description() const;
};

// A plain window listing captured clips and playing the selected one in a preview player with its
// own play/pause button and position slider. Each main window keeps one; nothing is persisted.
class PlaylistWindowController : public QWidget {
    Q_OBJECT
public:
    PlaylistWindowController();
    ~PlaylistWindowController() override;

    // Appends `clip` and refreshes the list. Showing the window is the caller's step.
    void addClip(const Clip& clip);
    const std::vector<Clip>& clips() const { return m_clips; }

    // The row text of the clip at `index` (counted from 0): "Clip 1: 12.0s - 15.5s".
    QString rowText(size_t index) const;
    // Seconds in the shortest form that reads back exactly, always with a fraction ("12.0", "15.5").
    static QString secondsText(double seconds);

    QListWidget* tableView() const { return m_tableView; }
    Platform::Media::Player* previewPlayer() const { return m_previewPlayer.get(); }
    Platform::Media::PlayerView* previewPlayerView() const { return m_previewPlayerView; }
    QToolButton* playPauseButton() const { return m_playPauseButton; }
    DynamicSlider* positionSlider() const { return m_positionSlider; }

private:
    void selectionChanged();
    void playClip(const Clip& clip);
    void togglePlayPause();
    void refreshControls();

    std::vector<Clip> m_clips;
    QListWidget* m_tableView = nullptr;
    Platform::Media::PlayerView* m_previewPlayerView = nullptr;
    QToolButton* m_playPauseButton = nullptr;
    DynamicSlider* m_positionSlider = nullptr;
    std::unique_ptr<Platform::Media::Player> m_previewPlayer;
    int m_timeObserver = -1;
};
