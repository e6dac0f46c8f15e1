#pragma once

#include "Platform/Media/MediaTrack.h"
#include "Platform/Media/PlaybackClock.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/Media/VideoFrame.h"
#include "Platform/MediaTime.h"

#include <QObject>
#include <QSize>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Platform::Media {

class AudioRenderer;
class FrameRenderer;
class VideoPipeline;

// Plays one PlayerItem: play, pause and rate (0, 0.5 to 4, pitch kept), volume and mute, seeks
// with tolerances where a newer seek cancels an older one, frame steps, end of item and periodic
// time observers. Decoding runs on worker threads; every call, signal and callback is on the main
// thread. Without an audio device the player plays silently, timed by the system clock.
class Player : public QObject {
    Q_OBJECT
public:
    // `finished` is false when a newer seek, a new item or the player's end cancelled the seek.
    using SeekCompletion = std::function<void(bool finished)>;
    using TimeObserver = std::function<void(MediaTime time)>;

    struct Statistics {
        std::int64_t framesPresented = 0;
        std::int64_t framesDropped = 0; // decoded in time order but skipped because a later one was due
        std::int64_t seeksFinished = 0;
        std::int64_t seeksCancelled = 0;
    };

    // A picture a player shows, as it was decoded, and the video track of the file it came from.
    struct ShownPicture {
        SharedFrame decoded;
        MediaTime sourceTime; // on the file's own timeline
        MediaTrack track;
    };

    static constexpr float kMinimumRate = 0.5f;
    static constexpr float kMaximumRate = 4.0f;

    explicit Player(QObject* parent = nullptr);
    // A player timed by `clock` (one moved by hand, in tests) instead of the steady clock.
    explicit Player(std::shared_ptr<PlaybackClock> clock, QObject* parent = nullptr);
    ~Player() override;

    // Replaces the item (null clears); pending seeks are cancelled; the rate is kept.
    void replaceCurrentItem(std::shared_ptr<PlayerItem> item);
    const std::shared_ptr<PlayerItem>& currentItem() const { return m_item; }

    // play() sets the rate to 1; pause() to 0.
    void play();
    void pause();
    float rate() const { return m_rate; }
    // 0 pauses; other values are held to 0.5 ... 4. Sound keeps its pitch.
    void setRate(float rate);

    float volume() const { return m_volume; }
    void setVolume(float volume);
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted);

    // The player's time: its item's own, plus the time shift. Seeks take times of that timeline.
    MediaTime currentTime() const;
    // The same on the item's own timeline (without the time shift).
    MediaTime itemTime() const;
    // Plays its item on another timeline: the times it reports and takes are the item's own plus
    // `shift` (a live-review playlist, whose zero lies that far into the recording it shows, played
    // on the recording's time). Zero unless set; set it before the first seek.
    void setTimeShift(MediaTime shift) { m_timeShift = shift.isNumeric() ? shift : MediaTime::zero(); }
    MediaTime timeShift() const { return m_timeShift; }
    // A seek (or a step back) has not shown its picture yet.
    bool isSeeking() const { return m_pendingSeek.has_value(); }
    // Seeks with the default tolerance: the nearest key frame is good enough.
    void seek(MediaTime time, SeekCompletion completion = {});
    // Lands within [time - before, time + after]; zero tolerances land on the frame shown at `time`.
    void seek(MediaTime time, MediaTime toleranceBefore, MediaTime toleranceAfter,
              SeekCompletion completion = {});
    // Frame steps (PlayerItem::stepByCount calls this): forward shows the next decoded frames,
    // backward seeks exactly to the frame before. Pauses first.
    void stepByCount(int count);

    // Calls `observer` every `interval` with the current time, playing or not, until removed.
    int addPeriodicTimeObserver(MediaTime interval, TimeObserver observer);
    void removeTimeObserver(int token);

    // The picture to show now; null before the first frame of the item.
    VideoFramePtr currentFrame() const { return m_currentFrame; }
    // The size the picture is drawn at (device pixels); frames are converted to fit it when shown,
    // and the paused picture again when the size changes.
    void setVideoOutputHint(QSize size);
    Statistics statistics() const { return m_statistics; }
    // Whether sound goes to a device (false on machines without one). The device is looked for
    // once the first picture is shown (or playback starts), so that search never delays it.
    bool hasAudioOutput() const;

    // The picture some player shows of the local file at `filePath` that an exact look at `time`
    // (on the file's own timeline, widened by `snap`) would find: the frame that starts at or
    // before it and lasts past it. Taking a still of what is on screen then needs no decoding, and
    // gives the very pixels the file decodes to. Main thread.
    static std::optional<ShownPicture> shownPicture(const QString& filePath, MediaTime time, MediaTime snap);

Q_SIGNALS:
    void rateChanged(float rate);
    void currentItemChanged();
    // A new picture (or none, after an item change) is ready: read currentFrame().
    void frameChanged();
    // A decoded picture came too late to be shown (a later one was due already) and is passed over,
    // `late` after its time: it is not drawn, but one who records what the player plays may take it.
    void framePassedOver(Platform::Media::VideoFramePtr frame, Platform::MediaTime late);
    // A seek (or a step back) started: the picture shown is not yet the one it lands on.
    void seekStarted();

private:
    struct Session;
    struct PendingSeek {
        std::uint64_t generation = 0;
        MediaTime target;
        MediaTime toleranceBefore;
        MediaTime toleranceAfter;
        MediaTime snap;
        SeekCompletion completion;
        bool frameStep =
            false; // a step reports the time of the frame it lands on and keeps less for scrubbing
    };
    struct Observer {
        int token = 0;
        std::chrono::nanoseconds interval{};
        std::chrono::steady_clock::time_point nextDue;
        TimeObserver callback;
        QTimer* timer = nullptr;
    };

    void itemStatusChanged();
    void startSession();
    void stopSession();
    void issueSeek(MediaTime target, MediaTime before, MediaTime after, MediaTime snap,
                   SeekCompletion completion, bool frameStep = false);
    void cancelPendingSeek();
    // A callback of the player's own (a seek's completion, a signal, a time observer) may delete the
    // player or replace its item. Taken before one, a watch says after it whether the player is still
    // there and still serves the same session; when not, the caller returns without touching it.
    struct SessionWatch {
        std::weak_ptr<Player*> alive;
        std::uint64_t sessionId = 0;
    };
    SessionWatch watchSession() const;
    static bool stillServing(const SessionWatch& watch);
    void serviceVideo();
    // False when a callback it ran ended the player or its session (see SessionWatch).
    bool finishSeek(const VideoFramePtr& frame);
    void show(const VideoFramePtr& frame);
    // Lets go of a frame taken from the pipeline or replaced on screen (VideoPipeline::recycle).
    void recycle(VideoFramePtr frame);
    VideoFramePtr converted(const VideoFramePtr& frame);
    void startAudio();
    void startAudioSoon();
    void startClockIfReady();
    void startClock(MediaTime at);
    void stopClock(MediaTime at);
    // A remote live stream whose list is followed (growing), not one that ended.
    bool playsRemoteLiveStream() const;
    // Whether a picture of `frameTime` due while the clock reads `now` lies so far ahead of it, in a
    // remote live stream, that the clock is to move on to it (kMaxVideoLeadSeconds).
    bool leapsAheadOfTheClock(MediaTime frameTime, MediaTime now) const;
    // Whether `frame`, due while the clock reads `now`, is a remote live stream's picture that its
    // source brought so late that the next one is due too, no sooner than the late one before it:
    // the clock is to go back to it. Notes it as the last late one.
    bool fallsBehindWithTheStream(const VideoFrame& frame, MediaTime now);
    // How far behind a remote live stream's pictures the clock goes when it moves to them
    // (kLiveRoomSegments).
    MediaTime liveRoom() const;
    // A remote live stream's pictures came off the clock: it goes on from liveRoom() before the
    // picture of `pictureTime`.
    void moveClockBehind(MediaTime pictureTime);
    // The running clock goes on from `at`, the sound with it.
    void moveClockTo(MediaTime at);
    void scheduleService(MediaTime at);
    // Skips ahead of pictures that came `now - behind` late; false when there is nowhere to skip to
    // yet (a live stream's list that has not got as far as the clock), and the picture is taken late.
    bool catchUp(MediaTime now, MediaTime behind);
    bool checkEnd();
    // Where the item's pictures should end: its end, or its picture track's end when that comes first.
    MediaTime expectedPictureEnd() const;
    // At the end of the decoded pictures while playing: when they ran out well before
    // expectedPictureEnd() (a file cut short), pauses on the last one and reports it.
    bool stopAtEarlyDataEnd();
    MediaTime endTime() const;
    void failItem(const MediaError& error);
    void fireObserver(int token);
    void frameWorkerNotified(std::uint64_t sessionId);

    std::shared_ptr<PlayerItem> m_item;
    std::unique_ptr<Session> m_session;
    std::uint64_t m_nextSessionId = 1;
    std::shared_ptr<Player*> m_alive; // lets worker posts find the player, or see it is gone
    std::shared_ptr<PlaybackClock> m_clock;
    float m_rate = 0;
    float m_volume = 1;
    bool m_muted = false;
    MediaTime m_time = MediaTime::zero();
    MediaTime m_timeShift = MediaTime::zero();
    std::uint64_t m_generation = 0;
    std::optional<PendingSeek> m_pendingSeek;
    int m_pendingSteps = 0;
    bool m_waitingToStart = false;
    bool m_playing = false; // the clock runs (counted for the main thread's scheduling, see Player.cpp)
    std::chrono::steady_clock::time_point m_waitStartedAt;
    VideoFramePtr m_currentFrame;
    std::unique_ptr<FrameRenderer> m_renderer; // converts the frames shown, on the main thread
    QTimer m_serviceTimer;
    QSize m_outputHint;
    Statistics m_statistics;
    std::int64_t m_clockReturns = 0; // times the clock went back to a live stream's late picture
    std::vector<Observer> m_observers;
    int m_nextObserverToken = 1;
    QMetaObject::Connection m_statusConnection;
};

} // namespace Platform::Media
