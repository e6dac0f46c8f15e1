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
#include <QUrl>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace Platform::Media {
class Player;
}

// A remote HLS stream as a live-capture source: picks the rung of a master playlist the link can
// carry, plays it in a player of its own for the preview, and records either from the segments
// themselves, with their sound (segment mode), or from the player's newest pictures, silent
// (frame-pull mode). Made and destroyed on the main thread; start() blocks, so it runs off it.
class StreamCaptureSession : public LiveCaptureSource {
public:
    StreamCaptureSession();
    ~StreamCaptureSession() override;

    // True once a picture arrived within `timeoutSeconds` and an intake mode runs; the reason of a
    // false goes to the log. Not on the main thread.
    bool start(const QUrl& url, double timeoutSeconds);

    LivePreview displayLayer() const override;
    int outputWidth() const override { return m_outputWidth; }
    int outputHeight() const override { return m_outputHeight; }
    void stop() override;
    void setLiveAudioMuted(bool muted) override;
    std::optional<double> lastSourceProgressAt() const override;
    LinkStatus linkStatus() const override;
    double pictureDriftSeconds() const override { return m_drift.driftSeconds(); }
    std::optional<double> snapPictureToLiveEdge() override;

    // Segment mode: the recording gets the segments' sound.
    bool recordsAudio() const { return m_recordsAudio; }
    std::vector<StreamProbe::Variant> ladder() const;
    int ladderIndex() const;
    // Seconds of game the recording lacks against the wall clock.
    double lostMediaSeconds() const;
    // Seconds of footage whose segments failed to arrive.
    double failedSeconds() const;
    // The preview's lag behind the newest moment, its samples and baseline.
    PictureDriftWatch& driftWatch() { return m_drift; }
    // Tests: the pause between supervision ticks (5 s).
    void setSupervisionIntervalMs(int ms) { m_supervisionIntervalMs = ms; }
    // Tests: the clock (seconds) the rung and indicator decisions run on, in place of the host
    // clock; set before start().
    void setSupervisionClock(std::function<double()> clock) { m_clock = std::move(clock); }

private:
    std::optional<QUrl> resolveVariant(const QUrl& url);
    void adoptCeilingFrameSize();
    void attachFollower(const QUrl& playlist);
    void reportEnd(HLSSegmentFollower::End end);
    std::shared_ptr<HLSSegmentFollower> follower() const;
    // Every few seconds: the lost and failed footage go to the link indicator, the picture and
    // the slow side are watched, and the capture drops or climbs one rung when the link calls for
    // it. Everything below runs on the supervisor's thread.
    void startLinkSupervisor();
    void superviseLink();
    void mindThePicture(double failed);
    void updateIndicator(double lost, double failed, bool forcedBelowCeiling,
                         const std::optional<QString>& rungLabel);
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

    Platform::Media::Player* m_player = nullptr; // main thread
    QMetaObject::Connection m_frameConnection;
    Platform::Media::StreamAddressRules m_rules;
    mutable std::mutex m_followerLock; // the pointer only; never held with m_stateLock
    std::shared_ptr<HLSSegmentFollower> m_follower;
    std::atomic<bool> m_recordsAudio{false};
    std::atomic<bool> m_pulling{false};
    std::atomic<bool> m_stopped{false};
    int m_outputWidth = 0;
    int m_outputHeight = 0;

    std::function<double()> m_clock = [] { return Platform::Media::HostClock::nowSeconds(); };
    mutable std::mutex m_stateLock; // everything below up to the supervisor thread
    RungSupervisor m_rungs;
    LinkIndicator m_indicator;
    SlowSideCheck m_sideCheck;
    LivePictureWatch m_pictureWatch;
    double m_lostBase = 0;
    double m_failedBase = 0;
    int m_supervisionIntervalMs = 5000;
    // The switch whose first sample is awaited (supervisor thread).
    struct PendingCharge {
        std::weak_ptr<HLSSegmentFollower> follower;
        double gapFrom = 0; // host clock
        double checkAt = 0; // host clock
    };
    std::optional<PendingCharge> m_pendingCharge;
    std::thread m_supervisor;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    PictureDriftWatch m_drift;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
