#pragma once

#include "TagWindows/TagModePlayer.h"

#include <QUrl>

#include <functional>

// What the tag window's controller needs of the window's player beyond Tag mode's view of it. The
// main window hands the controller an adapter over its player view (held weakly). Main thread only.
class TagWindowPlayer : public TagModePlayer {
public:
    // The underlying media player exists (a video was loaded into it).
    virtual bool hasMediaPlayer() const = 0;
    // Loads the file into the player without resuming or seeking.
    virtual void loadVideo(const QUrl& url) = 0;
    // Appends an observer called on the main thread at every tick of the player's clock.
    virtual void addTimeUpdateObserver(std::function<void(Platform::MediaTime)> observer) = 0;
    // The object "PlaybackStateChanged" is posted with (the player view).
    virtual const void* playbackNotificationObject() const = 0;
};
