#pragma once

#include "Platform/Media/StreamDownloader.h"
#include "Recording/LiveCaptureSource.h"
#include "Recording/Stream/HLSSegmentFollower.h"
#include "Recording/Stream/LinkIndicator.h"
#include "Recording/Stream/PictureDriftWatch.h"
#include "Recording/Stream/StreamProbe.h"

#include <QMetaObject>
#include <QUrl>

#include <atomic>
#include <condition_variable>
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
    const std::vector<StreamProbe::Variant>& ladder() const { return m_ladder; }
    int ladderIndex() const { return m_ladderIndex; }
    // Seconds of game the recording lacks against the wall clock.
    double lostMediaSeconds() const;
    // Seconds of footage whose segments failed to arrive.
    double failedSeconds() const;
    // The preview's lag behind the newest moment, its samples and baseline.
    PictureDriftWatch& driftWatch() { return m_drift; }
    // Tests: the pause between supervision ticks (5 s).
    void setSupervisionIntervalMs(int ms) { m_supervisionIntervalMs = ms; }

private:
    std::optional<QUrl> resolveVariant(const QUrl& url);
    void adoptCeilingFrameSize();
    void attachFollower(const QUrl& playlist);
    void reportEnd(HLSSegmentFollower::End end);
    // Every few seconds: the lost and failed footage go to the link indicator.
    void startLinkSupervisor();
    void superviseLink();

    Platform::Media::Player* m_player = nullptr; // main thread
    QMetaObject::Connection m_frameConnection;
    Platform::Media::StreamAddressRules m_rules;
    std::unique_ptr<HLSSegmentFollower> m_follower;
    std::atomic<bool> m_recordsAudio{false};
    std::atomic<bool> m_pulling{false};
    std::atomic<bool> m_stopped{false};
    int m_outputWidth = 0;
    int m_outputHeight = 0;
    std::vector<StreamProbe::Variant> m_ladder;
    int m_ladderIndex = 0;
    int m_ceilingIndex = 0;

    mutable std::mutex m_stateLock; // the indicator and the lost base
    LinkIndicator m_indicator;
    double m_lostBase = 0;
    double m_failedBase = 0;
    int m_supervisionIntervalMs = 5000;
    std::thread m_supervisor;
    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    PictureDriftWatch m_drift;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
