#pragma once

#include "Player/ui/HoverButton.h"

#include <QPointer>

class QMenu;
class VideoPlayerControlPanel;

// The panel's play/pause button. Its context menu chooses the playback speed and which trackpad
// swipes scrub.
class PlayPauseButton : public HoverButton {
    Q_OBJECT
public:
    explicit PlayPauseButton(QWidget* parent = nullptr);

    QPointer<VideoPlayerControlPanel> controlPanel;

    // The "Playback" menu; null when the panel or its player view is gone.
    QMenu* buildMenu();
    void setPlaybackRate(float rate);
    void setScrubAxisMode(const QString& raw);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};
