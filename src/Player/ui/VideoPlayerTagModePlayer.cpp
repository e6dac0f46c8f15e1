/*
 * Answers tag mode's questions about playback by forwarding them to a player view. Values are read
 * from the view at the time of each call. When the view is gone, queries give an empty optional,
 * false or null, and commands do nothing. Source lookup combines two callbacks installed on the
 * view: one supplies the source group, the other turns a source key into a URL.
 */
#include "Player/ui/VideoPlayerTagModePlayer.h"

#include "Platform/Media/Player.h"
#include "Player/ui/VideoPlayerView.h"

using Platform::MediaTime;

VideoPlayerTagModePlayer::VideoPlayerTagModePlayer(VideoPlayerView* playerView)
    : m_playerView(playerView) {}

std::optional<QUrl> VideoPlayerTagModePlayer::currentVideoURL() const {
    return m_playerView ? m_playerView->currentVideoURL() : std::nullopt;
}

std::optional<MediaTime> VideoPlayerTagModePlayer::currentTime() const {
    // A view can exist without a player, so both are checked before the player is used.
    if (!m_playerView || !m_playerView->player())
        return std::nullopt;
    return m_playerView->player()->currentTime();
}

std::optional<MediaTime> VideoPlayerTagModePlayer::liveTagTime() const {
    // In live mode a tag has a recording time even before anything plays (pinned to the edge).
    if (!m_playerView || (!m_playerView->player() && !m_playerView->isLiveMode()))
        return std::nullopt;
    return m_playerView->liveTagTime();
}

std::optional<QString> VideoPlayerTagModePlayer::liveTagTimeAudit() const {
    return m_playerView ? m_playerView->liveTagTimeAudit() : std::nullopt;
}

std::optional<MediaTime> VideoPlayerTagModePlayer::duration() const {
    return m_playerView ? m_playerView->duration() : std::nullopt;
}

bool VideoPlayerTagModePlayer::isPlaying() const {
    return m_playerView && m_playerView->playerState.isPlaying;
}

// Empty outside live mode, so a caller can tell "no edge" from an edge at 0 seconds.
std::optional<double> VideoPlayerTagModePlayer::liveEdge() const {
    if (!m_playerView || !m_playerView->isLiveMode())
        return std::nullopt;
    return m_playerView->liveEdgeSeconds();
}

bool VideoPlayerTagModePlayer::isPinnedToLiveEdge() const {
    // Reports the view's flag as it stands, without the live mode test that liveEdge() makes.
    return m_playerView && m_playerView->isPinnedToLiveEdge;
}

bool VideoPlayerTagModePlayer::isCompositionLoaded() const {
    return m_playerView && m_playerView->isCompositionLoaded();
}

std::optional<SourceGroup> VideoPlayerTagModePlayer::sourceGroup() const {
    // The provider is an optional callback, and calling an unset std::function would throw.
    if (!m_playerView || !m_playerView->sourceGroupProvider)
        return std::nullopt;
    return m_playerView->sourceGroupProvider();
}

// Gives no result unless a composition is loaded and a source group is available; the matching
// itself is left to TagModePlayer::resolveSource().
std::optional<TagModePlayer::ResolvedSource>
VideoPlayerTagModePlayer::resolveSource(MediaTime globalTime) const {
    if (!m_playerView || !m_playerView->isCompositionLoaded())
        return std::nullopt;
    const std::optional<SourceGroup> group = sourceGroup();
    if (!group)
        return std::nullopt;
    // The lookup captures its own guarded pointer instead of this adapter, and checks view and
    // resolver for each key.
    QPointer<VideoPlayerView> view = m_playerView;
    return TagModePlayer::resolveSource(*group, globalTime,
                                        [view](const QString& key) -> std::optional<QUrl> {
                                            if (!view || !view->sourceURLResolver)
                                                return std::nullopt;
                                            return view->sourceURLResolver(key);
                                        });
}

bool VideoPlayerTagModePlayer::hasMediaPlayer() const {
    return m_playerView && m_playerView->player();
}

void VideoPlayerTagModePlayer::loadVideo(const QUrl& url) {
    if (m_playerView)
        m_playerView->loadVideo(url, std::nullopt, false);
}

// The observer is handed over to the view. Without a view it is dropped, not kept for a later one,
// and no handle for removal is returned.
void VideoPlayerTagModePlayer::addTimeUpdateObserver(std::function<void(MediaTime)> observer) {
    if (m_playerView)
        m_playerView->addTimeUpdateObserver(std::move(observer));
}

// Exposes the view's address as an identity only; the void type keeps callers from using the view
// through it.
const void* VideoPlayerTagModePlayer::playbackNotificationObject() const {
    return m_playerView.data();
}
