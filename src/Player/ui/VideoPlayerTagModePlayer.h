#pragma once

#include "TagWindows/TagWindowPlayer.h"

#include <QPointer>

class VideoPlayerView;

// Tag mode's and the tag window's view of a window's player: reads the player view it was made for
// and answers "no player" once that view is gone. The window owns it through a std::shared_ptr and hands Tag
// mode a weak one. Main thread only.
class VideoPlayerTagModePlayer : public TagWindowPlayer {
public:
    explicit VideoPlayerTagModePlayer(VideoPlayerView* playerView);

    std::optional<QUrl> currentVideoURL() const override;
    std::optional<Platform::MediaTime> currentTime() const override;
    std::optional<Platform::MediaTime> liveTagTime() const override;
    std::optional<QString> liveTagTimeAudit() const override;
    std::optional<Platform::MediaTime> duration() const override;
    bool isPlaying() const override;
    std::optional<double> liveEdge() const override;
    bool isPinnedToLiveEdge() const override;
    bool isCompositionLoaded() const override;
    std::optional<SourceGroup> sourceGroup() const override;
    std::optional<ResolvedSource> resolveSource(Platform::MediaTime globalTime) const override;
    bool hasMediaPlayer() const override;
    void loadVideo(const QUrl& url) override;
    void addTimeUpdateObserver(std::function<void(Platform::MediaTime)> observer) override;
    const void* playbackNotificationObject() const override;

private:
    QPointer<VideoPlayerView> m_playerView;
};
