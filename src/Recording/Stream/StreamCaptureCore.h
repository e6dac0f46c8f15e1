#pragma once

#include "Platform/Media/StreamDownloader.h"
#include "Recording/LiveCaptureSource.h"
#include "Recording/Stream/HLSSegmentFollower.h"
#include "Recording/Stream/LinkIndicator.h"
#include "Recording/Stream/LivePictureWatch.h"
#include "Recording/Stream/PictureDriftWatch.h"
#include "Recording/Stream/RungSupervisor.h"
#include "Recording/Stream/SlowSideCheck.h"
#include "Recording/Stream/StreamProbe.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct AVFrame;

namespace Platform::Media {
class Player;
class PlayerItem;
} // namespace Platform::Media

// The working part of a StreamCaptureSession, shared with the threads that work for it (the
// start, the link supervisor) so that none of them is ever waited for: each holds the core until
// it ends, and stop() only raises a flag, cancels the downloads in flight and wakes the sleepers.
// The preview player belongs to the session and is touched on the main thread only; the session's
// sample callbacks are reached through `owner`, only while the session lives (stop() ends every
// path to them before it returns).
class StreamCaptureCore : public std::enable_shared_from_this<StreamCaptureCore> {
public:
    StreamCaptureCore(LiveCaptureSource& owner, Platform::Media::Player* player);

    bool start(const QUrl& url, double timeoutSeconds);
    // Any thread; never waits for a download or a thread, only for a sample callback in progress.
    void stop();
    bool isStopped() const { return m_stopped.load(); }

    int outputWidth() const { return m_outputWidth.load(); }
    int outputHeight() const { return m_outputHeight.load(); }
    bool recordsAudio() const { return m_recordsAudio.load(); }
    std::optional<double> lastSourceProgressAt() const;
    LinkStatus linkStatus() const;
    double pictureDriftSeconds() const;
    // Main thread. `whenDone` as LiveCaptureSource::snapPictureToLiveEdge says.
    std::optional<double> snapPictureToLiveEdge(LiveCaptureSource::SnapDone whenDone);
    std::vector<StreamProbe::Variant> ladder() const;
    int ladderIndex() const;
    double lostMediaSeconds() const;
    double failedSeconds() const;
    // The footage whose segments never arrived, by why, over every follower of the capture.
    HLSSegmentFollower::Losses losses() const;
    // How far the preview ran behind the live edge: the stream's latency it learnt, the lowest lag
    // it saw.
    struct PreviewLag {
        std::optional<double> latency;
        std::optional<double> lowest;
    };
    PreviewLag previewLag() const;
    // What a source that replaces this one in the same capture (a reconnect) goes on after.
    struct HandOver {
        // The segments the running follower holds, with those it took over; none without one.
        std::optional<HLSSegmentFollower::Held> segments;
        // The last picture recorded of the stream, on its own clock and on the host clock.
        std::optional<HLSSegmentFollower::PictureEnd> lastPicture;
        // How far the preview ran behind (the same stream's: a picture that trails the live edge
        // after the reconnect is drift from it), when the stream last brought something new, and
        // the steps its list moves by.
        PreviewLag lag;
        std::optional<double> streamMovedAt;
        std::optional<double> listStep;
    };
    // None before anything was recorded.
    std::optional<HandOver> handOver() const;
    // Before start(): the first follower goes on after the segments the source this one replaces
    // held (or, on another rung, after its last picture), and frame pull takes no picture the
    // recording holds already (the preview of a reconnect plays what the stream listed before).
    void continueAfter(HandOver earlier);
    // How far the recording trails the stream's live edge: the footage its list holds that the
    // follower has not taken yet, beyond the one segment a reading is normally behind (0 in frame
    // pull, whose pictures are the preview's own).
    double recordingTrailSeconds() const;
    // Those of the earlier followers and the running one's, summed (the last loss the latest).
    HLSSegmentFollower::Restarts restarts() const;
    PictureDriftWatch& driftWatch() { return m_drift; }
    void setSupervisionIntervalMs(int ms) { m_supervisionIntervalMs = ms; }
    void setSupervisionClock(std::function<double()> clock) { m_clock = std::move(clock); }

    // A master playlist may declare a larger best rung than the first picture; the recording is
    // sized for it, so that a capture that starts on a low rung keeps every picture of the rungs it
    // climbs to, when the pictures bear it out: the same shape (within 10 %) and no larger than 8K.
    static bool ceilingFitsPictures(int ceilingWidth, int ceilingHeight, int pictureWidth, int pictureHeight);
    static constexpr int kMaxFrameWidth = 7680;
    static constexpr int kMaxFrameHeight = 4320;

private:
    std::optional<QUrl> resolveVariant(const QUrl& url);
    void adoptCeilingFrameSize();
    // Main thread: the preview item is watched for failure and end (the start fails at once, a
    // running capture reports it) and feeds the drift watch.
    void watchItem(const std::shared_ptr<Platform::Media::PlayerItem>& item);
    // Main thread: the preview plays `playlist` afresh, from its live edge.
    void playPreviewFrom(const QUrl& playlist);
    // `after`: the end of what the follower of the rung before handed on (a rung change), and what that
    // one lost after it.
    void attachFollower(const QUrl& playlist,
                        std::optional<HLSSegmentFollower::PictureEnd> after = std::nullopt,
                        const HLSSegmentFollower::Losses& lostAfter = {});
    // Frame pull, main thread: hands a picture the player shows, or passed over `late` after its
    // time, to the session's video callback, stamped on the host clock at the time it was due.
    void pullPicture(const Platform::Media::SharedFrame& picture, Platform::MediaTime late);
    void reportRuntimeError(const QString& text);
    std::shared_ptr<HLSSegmentFollower> follower() const;
    // The seconds kept from earlier followers (read under the state lock) plus the running follower's.
    double baseAndFollower(const double& base, double (HLSSegmentFollower::*current)() const) const;
    std::function<bool()> stopFlag() const;

    // Every few seconds: the lost and failed footage go to the link indicator, the picture and
    // the slow side are watched, and the capture drops or climbs one rung when the link calls for
    // it. Everything below runs on the supervisor's thread (StreamLinkSupervision.cpp).
    void startLinkSupervisor();
    void runSupervisor();
    void superviseLink();
    void mindThePicture(double failed);
    void updateIndicator(const LinkIndicator::Reading& reading, const std::optional<QString>& rungLabel);
    void updateSideIfDue();
    void dropOneRung(double lostSoFar);
    void considerClimb();
    void moveToRung(int index, const std::optional<QString>& note, bool warrantsWarning);
    // A second after a switch, and each second until the new rung delivers (at most 60 s): the
    // wait is charged to the lost footage and the decisions start afresh.
    void chargeSwitchIfDue();
    void rebaselineAfterRungChange();
    void setReducedNote(const std::optional<QString>& note, bool warrantsWarning);
    // How fast the newest segment of `rung` arrives (2.5 s budget), against `clearsAt` or the rung's
    // needed rate.
    std::optional<LinkSpeedProbe::Measurement> measureLink(const StreamProbe::Variant& rung,
                                                           std::optional<double> clearsAt);
    double now() const { return m_clock(); }

    LiveCaptureSource& m_owner;
    QPointer<Platform::Media::Player> m_player;         // main thread only
    std::vector<QMetaObject::Connection> m_connections; // main thread only
    Platform::Media::StreamAddressRules m_rules;
    mutable std::mutex m_followerLock; // the pointer only; never held with m_stateLock
    std::shared_ptr<HLSSegmentFollower> m_follower;
    std::atomic<bool> m_recordsAudio{false};
    std::atomic<bool> m_pulling{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<bool> m_running{false}; // connected: failures are reported, no longer fail the start
    std::atomic<bool> m_reportedError{false};
    std::atomic<int> m_outputWidth{0};
    std::atomic<int> m_outputHeight{0};
    std::optional<Platform::MediaTime> m_lastPulledAt; // main thread only: the last pulled picture's stamp
    // Frame pull after a seam: what a pulled picture (its time on the stream's clock) is to the
    // recording: new footage to take, footage recorded before (at or before the last picture the
    // source before recorded), or footage the black written meanwhile holds by far (the backlog of a
    // list that stood still, which the preview reads at its own pace).
    enum class Pulled { take, recordedBefore, heldByTheBlack };
    Pulled judgePulled(double streamSeconds);
    // Main thread: once a seam, the preview is opened again at the live edge.
    void reopenPreviewAtTheLiveEdge();
    static constexpr double kPulledBacklogSeconds = 3.0;
    static constexpr double kBacklogReopenWaitSeconds = 10.0;
    QUrl m_previewPlaylist; // main thread only: what the preview plays

    std::function<double()> m_clock;
    mutable std::mutex m_stateLock; // everything below up to the wake-up
    RungSupervisor m_rungs;
    LinkIndicator m_indicator;
    SlowSideCheck m_sideCheck;
    LivePictureWatch m_pictureWatch;
    double m_lostBase = 0;
    HLSSegmentFollower::Losses m_lossesBefore;            // the earlier followers'
    std::optional<HLSSegmentFollower::Held> m_heldBefore; // set before start
    // Frame pull: the last picture the source before recorded, until a newer one is pulled, and the
    // last one pulled.
    std::optional<HLSSegmentFollower::PictureEnd> m_pulledBefore;
    std::optional<HLSSegmentFollower::PictureEnd> m_lastPulled;
    std::optional<double> m_backlogReopenedAt;     // host clock
    std::optional<double> m_faultyListBefore;      // the last faulty list an earlier follower read
    HLSSegmentFollower::Restarts m_restartsBefore; // the earlier followers' (host clock)
    std::optional<QString> m_itemFailure;          // the preview item failed before the first picture
    bool m_itemTimedOut = false;                   // that failure: its open ran out of time
    std::atomic<int> m_supervisionIntervalMs{5000};
    bool m_supervising = false;
    // The switch whose first sample is awaited (supervisor thread).
    struct PendingCharge {
        std::weak_ptr<HLSSegmentFollower> follower;
        double gapFrom = 0; // host clock
        double checkAt = 0; // host clock
    };
    std::optional<PendingCharge> m_pendingCharge;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    PictureDriftWatch m_drift;
};
