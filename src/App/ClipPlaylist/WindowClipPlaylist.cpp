/*
 * Turns stretches of the shown video into clips in the playlist window. Both ways in share one
 * path: the tag command only checks the tag and asks the player to capture it, and the handler set
 * on the player builds the clip and brings the window forward. The handler therefore has to be
 * installed before a capture can reach the playlist.
 */
#include "App/ClipPlaylist/WindowClipPlaylist.h"

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowContext.h"
#include "App/PlaylistWindowController.h"
#include "Player/ui/VideoPlayerView.h"

#include <QPointer>

WindowClipPlaylist::WindowClipPlaylist(MainWindowContext& context)
    : m_context(context) {}

WindowClipPlaylist::~WindowClipPlaylist() = default;

void WindowClipPlaylist::refuse(const QString& reason) {
    if (onRefuse)
        onRefuse(reason);
}

void WindowClipPlaylist::installCaptureHandler() {
    VideoPlayerView* player = m_context.videoPlayerView();
    if (!player)
        return;
    QPointer<WindowClipPlaylist> weakSelf(this);
    player->onClipCaptured = [weakSelf](Platform::MediaTime start, Platform::MediaTime end) {
        if (!weakSelf)
            return;
        const std::optional<QUrl> videoURL = weakSelf->m_context.shownVideoURL();
        VideoPlayerView* view = weakSelf->m_context.videoPlayerView();
        if (!videoURL || !view)
            return;
        Clip clip;
        clip.startTime = start;
        clip.endTime = end;
        clip.sourceURL = *videoURL;
        for (auto& [layer, time] : view->annotationOverlay()->getAnnotations(start, end))
            clip.annotations.push_back({std::move(layer), time});
        // Made once and reused, so later captures join the clips already listed.
        if (!weakSelf->m_playlistWindow)
            weakSelf->m_playlistWindow = std::make_unique<PlaylistWindowController>();
        weakSelf->m_playlistWindow->addClip(clip);
        weakSelf->m_playlistWindow->show();
        weakSelf->m_playlistWindow->raise();
    };
}

void WindowClipPlaylist::addTagToClipPlaylist() {
    const std::optional<VideoTag> tag = boundaryTagProvider ? boundaryTagProvider() : std::nullopt;
    // The order matters: the length is read only once both tag and duration are known to exist.
    if (!tag || !tag->duration || *tag->duration <= 0) {
        refuse(QStringLiteral("Pick a tag with a length on the timeline first."));
        return;
    }
    VideoPlayerView* player = m_context.videoPlayerView();
    const std::optional<QUrl> onScreen = player ? player->currentVideoURL() : std::nullopt;
    // Only the paths are compared, so a differing scheme or query does not count as another video.
    if (!onScreen || onScreen->path() != tag->videoURL.path()) {
        refuse(QStringLiteral("Only tags of the video on screen can go into the clip playlist."));
        return;
    }
    // A tag at 12.5 s lasting 4 s is captured from 12.5 to 16.5 s.
    player->captureClip(Platform::MediaTime::fromSeconds(tag->timestamp, 600),
                        Platform::MediaTime::fromSeconds(tag->timestamp + *tag->duration, 600));
}
