// The clip playlist: stretches of the video captured by the player, listed and replayed in a window
// of their own, each with the drawings pinned inside it.

#include "Annotations/ui/AnnotationOverlayView.h"
#include "App/MainWindowController.h"
#include "App/PlaylistWindowController.h"
#include "App/TimelineCommands/TagBoundaryCommands.h"
#include "Player/ui/VideoPlayerView.h"

void MainWindowController::installClipPlaylist() {
    if (!m_playerView)
        return;
    // The callback stays on the player view, so it holds the window weakly and tests it on each
    // call.
    QPointer<MainWindowController> weakSelf(this);
    m_playerView->onClipCaptured = [weakSelf](Platform::MediaTime start, Platform::MediaTime end) {
        // An empty result covers both a window that is gone and one that shows no video, so the
        // test below needs no separate case.
        const std::optional<QUrl> currentVideoURL = weakSelf ? weakSelf->shownVideoURL() : std::nullopt;
        if (!currentVideoURL || !weakSelf->m_playerView)
            return;
        Clip clip;
        clip.startTime = start;
        clip.endTime = end;
        clip.sourceURL = *currentVideoURL;
        for (auto& [layer, time] : weakSelf->m_playerView->annotationOverlay()->getAnnotations(start, end))
            clip.annotations.push_back({std::move(layer), time});
        // The playlist window is made at the first captured clip and reused, so later clips join
        // the same list.
        if (!weakSelf->m_playlistWindow)
            weakSelf->m_playlistWindow = std::make_unique<PlaylistWindowController>();
        weakSelf->m_playlistWindow->addClip(clip);
        weakSelf->m_playlistWindow->show();
        weakSelf->m_playlistWindow->raise();
    };
}

void MainWindowController::addTagToClipPlaylist() {
    const std::optional<VideoTag> tag = m_tagBoundaries->tagForBoundaryEdit();
    // A tag without a duration, or with one of zero or less, marks no stretch that could be
    // replayed.
    if (!tag || !tag->duration || *tag->duration <= 0) {
        refuseCommand(QStringLiteral("Pick a tag with a length on the timeline first."));
        return;
    }
    const std::optional<QUrl> onScreen = m_playerView ? m_playerView->currentVideoURL() : std::nullopt;
    // Only the paths are compared, so other parts of the two URLs may differ.
    if (!onScreen || onScreen->path() != tag->videoURL.path()) {
        refuseCommand(QStringLiteral("Only tags of the video on screen can go into the clip playlist."));
        return;
    }
    // The end is the start plus the length: a tag at 12.5 s lasting 4 s gives the stretch 12.5 to
    // 16.5 s.
    m_playerView->captureClip(Platform::MediaTime::fromSeconds(tag->timestamp, 600),
                              Platform::MediaTime::fromSeconds(tag->timestamp + *tag->duration, 600));
}
