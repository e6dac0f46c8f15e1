#pragma once

#include "Platform/MediaTime.h"
#include "Shared/SourceGroup.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What Tag mode reads of the window's video player. The player view implements it (or owns an
// adapter that does) and hands Tag mode a std::shared_ptr; Tag mode keeps only a weak one, so a
// player that is gone counts as "no player". Main thread only.
class TagModePlayer {
public:
    // A time on the project timeline mapped onto one source video.
    struct ResolvedSource {
        QUrl url;                      // the source's file
        Platform::MediaTime localTime; // time inside that source, time scale 600
        Platform::MediaTime duration;  // the source's length, time scale 600
    };

    virtual ~TagModePlayer() = default;

    // The loaded video; none when no video is loaded.
    virtual std::optional<QUrl> currentVideoURL() const = 0;
    // The underlying media player's current time; none when the view has no underlying player.
    virtual std::optional<Platform::MediaTime> currentTime() const = 0;
    // The time a tag press is stamped with. Outside live mode the current time. Live and pinned to the
    // live edge: the edge minus the preview delay, never below 0. Live and reviewing with a review
    // offset: current time plus the offset. None only without an underlying player.
    virtual std::optional<Platform::MediaTime> liveTagTime() const = 0;
    // How liveTagTime was found, for the diagnostic log; none outside live mode.
    virtual std::optional<QString> liveTagTimeAudit() const = 0;
    // Live mode: the live edge. Otherwise the item's length when known.
    virtual std::optional<Platform::MediaTime> duration() const = 0;
    // playerState.isPlaying
    virtual bool isPlaying() const = 0;
    // The live edge in seconds while the player is in live mode (it has a liveEdgeProvider).
    virtual std::optional<double> liveEdge() const = 0;
    bool isLive() const { return liveEdge().has_value(); }
    virtual bool isPinnedToLiveEdge() const = 0;
    // True while the project's sources play as one continuous composition.
    virtual bool isCompositionLoaded() const = 0;
    // What the player's sourceGroupProvider gives; none when it gives nothing.
    virtual std::optional<SourceGroup> sourceGroup() const = 0;
    // Maps a project-timeline time onto its source; none unless a composition is loaded, a group is
    // given and the source's key resolves to a file.
    virtual std::optional<ResolvedSource> resolveSource(Platform::MediaTime globalTime) const = 0;

    // The mapping resolveSource performs, for implementations to share: the group's localTime of the
    // global seconds, the key turned into a file by `urlForKey` (none when it cannot), the local time
    // and that entry's duration at time scale 600.
    static std::optional<ResolvedSource>
    resolveSource(const SourceGroup& group, Platform::MediaTime globalTime,
                  const std::function<std::optional<QUrl>(const QString&)>& urlForKey);
};
