#pragma once

#include "Tagging/VideoTag.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MainWindowContext;
class PlaylistWindowController;

// The window's clip playlist: stretches of the video captured by the player, listed and replayed in
// a window of their own, each with the drawings pinned inside it. Owns the playlist window, made with
// the first captured clip and kept with the window. Main thread only; the player's capture handler
// holds the feature weakly.
class WindowClipPlaylist : public QObject {
    Q_OBJECT
public:
    explicit WindowClipPlaylist(MainWindowContext& context);
    ~WindowClipPlaylist() override;

    // --- what the window installs ----------------------------------------------------------------------
    // The tag the timeline's boundary commands act on now. Unset: none.
    std::function<std::optional<VideoTag>()> boundaryTagProvider;
    // A command did nothing: the window says why (and beeps).
    std::function<void(const QString& reason)> onRefuse;

    // The player's captured clips go to the playlist with the drawings made inside them (once, when
    // the player exists).
    void installCaptureHandler();
    // "Add to Clip Playlist" of a tag's menu: the boundary commands' tag, when it is on the video on
    // screen, is captured by the player for the playlist.
    void addTagToClipPlaylist();
    // The playlist window; none before the first captured clip.
    PlaylistWindowController* playlistWindowController() const { return m_playlistWindow.get(); }

private:
    void refuse(const QString& reason);

    MainWindowContext& m_context;
    std::unique_ptr<PlaylistWindowController> m_playlistWindow;
};
