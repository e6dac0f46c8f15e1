#pragma once

#include "Platform/Media/Composition.h"
#include "Platform/Media/LiveReviewPlaylist.h"
#include "Platform/Media/LiveStreamSpan.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/PlaybackTimeline.h"
#include "Platform/MediaTime.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QTimer>

#include <map>
#include <memory>
#include <optional>

namespace Platform::Media {

class Player;

// What a Player plays: one media file or a composition. Loads its media off the main thread as
// soon as it is made and reports ReadyToPlay or Failed through statusChanged (main thread).
// Main thread only.
class PlayerItem : public QObject, public std::enable_shared_from_this<PlayerItem> {
    Q_OBJECT
public:
    enum class Status { Unknown, ReadyToPlay, Failed };

    static std::shared_ptr<PlayerItem> create(const MediaLocation& location);
    // A local file.
    static std::shared_ptr<PlayerItem> create(const QUrl& fileUrl);
    static std::shared_ptr<PlayerItem> create(std::shared_ptr<MediaAsset> asset);
    static std::shared_ptr<PlayerItem> create(Composition composition);
    ~PlayerItem() override;

    Status status() const { return m_status; }
    // Set when Failed: what went wrong, for the user.
    const std::optional<MediaError>& error() const { return m_error; }
    // The file's asset; null for a composition.
    const std::shared_ptr<MediaAsset>& asset() const { return m_asset; }
    const std::optional<Composition>& composition() const { return m_composition; }

    // Invalid until ReadyToPlay; indefinite for a live stream.
    MediaTime duration() const;
    // The upright picture size (the canvas of a composition); empty until ReadyToPlay.
    QSize presentationSize() const;
    float nominalFrameRate() const;

    // Playing forward stops here when set (invalid: at the end of the item).
    MediaTime forwardPlaybackEndTime() const { return m_forwardEnd; }
    void setForwardPlaybackEndTime(MediaTime time) { m_forwardEnd = time; }
    // Kept for callers that bound a clip on both sides; this player does not play backwards.
    MediaTime reversePlaybackEndTime() const { return m_reverseEnd; }
    void setReversePlaybackEndTime(MediaTime time) { m_reverseEnd = time; }

    // The time of the player the item is in, zero otherwise.
    MediaTime currentTime() const;
    // Frame stepping of the player the item is in: forward from the frame shown, backward by exact
    // seeks. Stepping pauses playback.
    void stepByCount(int count);
    bool canStepForward() const;
    bool canStepBackward() const;

    // Media that goes on beyond what can be read now: a snapshot of a movie still being written (its
    // duration is its readable end), a live-review playlist (its duration stays indefinite; the
    // segments listed so far can be played and sought, and more keep coming) or a remote live stream
    // whose media playlist could be read (its list slides: old segments leave it). False until
    // ReadyToPlay.
    bool isGrowing() const;
    // How far a growing item can be played and sought: a growing movie's readable end, or the end of
    // the segments a live playlist lists so far. Seeks beyond it land on it. Invalid when the item
    // is not growing.
    MediaTime seekableEnd() const;
    // Where the seekable span begins: 0, or for a remote live stream the start of the oldest segment
    // its list still holds. Invalid when the item is not growing.
    MediaTime seekableStart() const;

    // A remote live stream: how long the newest segment its list names lasts (the stream brings its
    // pictures a segment at a time). Invalid for other items and before the list was read.
    MediaTime liveSegmentDuration() const { return m_liveSegment; }

    // For the player: the resolved timeline once ReadyToPlay.
    std::shared_ptr<const PlaybackTimeline> timeline() const { return m_timeline; }

Q_SIGNALS:
    void statusChanged(Platform::Media::PlayerItem::Status status);
    // Playback reached the end of the item (or its forward playback end time).
    void didPlayToEndTime();
    // Playing ran out of pictures at `at`, well before `expectedEnd` where the file says they end:
    // the file was cut short or is damaged. The player paused on the last picture.
    void pictureDataEnded(Platform::MediaTime at, Platform::MediaTime expectedEnd);
    // seekableEnd() moved: a live playlist listed new segments.
    void seekableRangeChanged();

private:
    friend class Player;
    PlayerItem() = default;
    void startLoading();
    void resolve();
    void fail(const MediaError& error);
    // A live-review playlist or a remote stream without an end: its list is read while it lives.
    bool followsPlaylist() const;
    bool isLivePlaylist() const;
    void pollPlaylist();
    void playlistRead(const std::optional<LiveReviewPlaylist>& playlist);

    Status m_status = Status::Unknown;
    std::optional<MediaError> m_error;
    std::shared_ptr<MediaAsset> m_asset;
    std::optional<Composition> m_composition;
    std::map<QUrl, std::shared_ptr<MediaAsset>> m_sourceAssets;
    std::shared_ptr<const PlaybackTimeline> m_timeline;
    MediaTime m_forwardEnd = MediaTime::invalid();
    MediaTime m_reverseEnd = MediaTime::invalid();
    QPointer<Player> m_player;
    // A live playlist: how much it lists, read every kPlaylistPollMs while the item lives.
    MediaTime m_listedEnd = MediaTime::invalid();
    MediaTime m_listedStart = MediaTime::invalid();
    LiveStreamSpan m_remoteSpan;
    // A remote list: how long its newest segment lasts.
    MediaTime m_liveSegment = MediaTime::invalid();
    bool m_listTried = false;   // the first reading came back
    bool m_listFailing = false; // the last reading failed
    bool m_pollInFlight = false;
    QTimer m_pollTimer;
};

} // namespace Platform::Media
