#pragma once

#include "Recording/LiveCaptureSource.h"
#include "Recording/RTSP/H264Depacketizer.h"
#include "Recording/RTSP/H264VideoDecoder.h"
#include "Recording/RTSP/LivePresentationClock.h"
#include "Recording/RTSP/RTSPConnection.h"
#include "Recording/RTSP/SenderClock.h"

#include "Platform/Media/FFmpegSupport.h"
#include "Platform/Media/SampleBuffer.h"

#include <QObject>
#include <QSize>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace Platform {
class QueueTimer;
class SerialQueue;
} // namespace Platform

class RTSPAudioDecoder;
class RTSPAudioMonitor;

// The capture source for network cameras: plays an rtsp or rtsps address over one TCP connection
// (its H.264 video and, when it can be decoded, one audio track), decodes the pictures and sound,
// places them on the host clock and hands them on: to the live-capture coordinator for recording,
// and to a preview surface and the speakers, both trailing the feed by one settled delay.
//
// Threads: start, stop and the getters on the main thread; packets arrive on the connection's
// thread (depacketising, audio decoding, onAudioSample); pictures are decoded on a queue of the
// session's own (onVideoSample), so a slow decode never delays the connection's keepalives; the
// preview pump runs on a third queue. onRuntimeError runs on the main thread.
class RTSPCaptureSession : public QObject, public LiveCaptureSource {
public:
    using StartResult = std::variant<QSize, RTSPFailure>;
    static constexpr int kMaximumRTPIntervals = 120;
    static constexpr int kMaximumPendingPreview = 100;
    // Access units waiting to be decoded beyond which the decoder skips to the next keyframe.
    static constexpr int kMaximumPendingDecodes = 90;

    explicit RTSPCaptureSession(QObject* parent = nullptr);
    ~RTSPCaptureSession() override;

    // A session starts once; another attempt needs a new session.
    // Connects, plays and waits for the first decoded picture, within `timeoutSeconds` for the
    // connection and again for the picture. `completion` runs on the main thread with the picture
    // size or the failure; stop() before it ends the start with a cancelled failure.
    void startThrowing(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                       double timeoutSeconds, std::function<void(StartResult)> completion);
    // startThrowing that logs a failure, stops the session and reports only success.
    void start(const QUrl& url, const std::optional<RTSPCredentials>& credentials, double timeoutSeconds,
               std::function<void(bool)> completion);
    // The failure of the last start, if it failed.
    const std::optional<RTSPFailure>& lastStartFailure() const { return m_lastStartFailure; }

    // LiveCaptureSource
    LivePreview displayLayer() const override;
    int outputWidth() const override { return m_outputWidth.load(); }
    int outputHeight() const override { return m_outputHeight.load(); }
    void stop() override;
    void setLiveAudioMuted(bool muted) override;
    double previewDelaySeconds() const override { return 1.0; }

    bool hasAudio() const { return m_hasAudio.load(); }
    // RTP steps between decoded pictures (90 kHz ticks; at most 120), for the frame rate estimate.
    std::vector<std::int64_t> rtpIntervals() const;

    // What the preview pump and the sound did, for the stop statistics and tests.
    int previewFramesDropped() const { return m_previewFramesDropped.load(); }
    int previewFramesSkipped() const { return m_previewFramesSkipped.load(); }
    const LivePresentationClock& presentationClock() const { return *m_presentationClock; }
    std::int64_t audioBufferCount() const { return m_audioBufferCount.load(); }
    // Sound buffers the live sound monitor handed to the speakers (or, without a device, timed out).
    int liveSoundBuffersPlayed() const;

    // The login written in an address (percent-escapes decoded), or none without a user name.
    static std::optional<RTSPCredentials> credentialsFromURL(const QUrl& url);
    // "<label> median=… p99=… max=… over100ms=n/count", or "<label> n/a" below 5 gaps.
    static QString gapSummary(const QString& label, std::vector<double> gaps);
    // The tracks to play: the H.264 video track and, when it can be decoded, the audio track.
    static RTSPConnection::Result<QList<SDPDescription::MediaTrack>> chooseTracks(const SDPDescription& sdp);
    // The sprop-parameter-sets value as NAL units; pieces that are not base64 are left out.
    static QList<QByteArray> parameterSets(const QString& spropParameterSets);
    // What a measured sound correction (seconds, audio minus video) calls for: nothing when the
    // tracks agree within 5 ms or the value is implausible (sound later than 3 s or earlier than
    // 0.25 s: a bad measurement more likely than such a feed); otherwise holding the sound back or
    // bringing it forward by it.
    enum class SoundCorrection { agree, holdBack, bringForward, tooFar };
    static SoundCorrection soundCorrection(double correction);
    // Notes one picture's RTP timestamp in `intervals` (steps of 91 ticks to under one second).
    static void noteFrameInterval(std::vector<std::int64_t>& intervals,
                                  std::optional<std::uint32_t>& previous, std::uint32_t rtpTimestamp);

private:
    struct PreviewFrame {
        Platform::Media::SharedFrame picture;
        Platform::MediaTime pts;
    };

    void finishStart(StartResult result);
    void setUpTracks(const QList<RTSPConnection::PlayingTrack>& tracks);
    void makeAudioMonitor(); // main thread, once the tracks are set up
    void handlePacket(std::uint8_t channel, const QByteArray& bytes);
    void noteFirstVideoPacket(std::uint32_t rtpTimestamp);
    void anchorAudio(std::uint32_t rtpTimestamp);
    Platform::MediaTime sharedAnchor();
    void noteSenderClock(const RTPPacket& packet, bool isVideo);
    void alignTracksIfPossible();
    void logAlignmentIfNeverDecided();
    void decodeUnit(const H264Depacketizer::AccessUnit& unit);
    void handleDecodedFrame(const Platform::Media::SharedFrame& picture, std::uint32_t rtpTimestamp);
    Platform::MediaTime presentationTime(std::uint32_t rtpTimestamp, Platform::MediaTime hostNow);
    void attachPreviewIfNeeded();
    void enqueueForDisplay(PreviewFrame frame);
    void drainPreview(Platform::MediaTime hostNow);
    void noteStageGap(double& previous, std::vector<double>& gaps);

    std::optional<RTSPFailure> m_lastStartFailure;
    std::function<void(StartResult)> m_startCompletion;
    QUrl m_url;
    QTimer m_firstFrameTimer;
    double m_firstFrameDeadline = 0;
    std::uint64_t m_startGeneration = 0;

    std::shared_ptr<Platform::Media::PreviewSurface> m_surface;
    std::unique_ptr<RTSPConnection> m_connection;
    // Connection thread.
    H264Depacketizer m_depacketizer;
    std::unique_ptr<RTSPAudioDecoder> m_audioDecoder;
    Platform::Media::AudioStreamDescription m_audioFormat; // written before the monitor is made
    mutable std::mutex m_monitorLock; // made and muted on the main thread, fed on the connection's
    std::unique_ptr<RTSPAudioMonitor> m_audioMonitor;
    std::uint8_t m_videoChannel = 0;
    std::optional<std::uint8_t> m_audioChannel;
    std::optional<std::uint8_t> m_videoClockExtensionID;
    std::optional<std::uint8_t> m_audioClockExtensionID;
    SenderClockOffset m_videoClock{90000};
    SenderClockOffset m_audioClock{48000};
    bool m_alignmentDecided = false;
    std::optional<Platform::MediaTime> m_sessionAnchorHost;
    std::optional<std::uint32_t> m_videoStartRTP;
    std::optional<std::uint32_t> m_audioStartRTP;
    bool m_loggedNoRTPInfo = false;
    // Decode queue.
    std::shared_ptr<Platform::SerialQueue> m_decodeQueue;
    H264VideoDecoder m_decoder;
    std::atomic<int> m_pendingDecodes{0};
    bool m_waitingForKeyframe = false; // connection thread
    std::atomic<bool> m_isStopped{false};

    std::mutex
        m_timelineLock; // the video timeline: anchored on the connection thread, read on the decode queue
    SenderTimeline m_videoTimeline{90000, 30.0};

    mutable std::mutex m_frameLock; // guards the three below
    bool m_firstFrameArrived = false;
    std::vector<std::int64_t> m_rtpIntervals;
    std::optional<std::uint32_t> m_lastFrameRTPTimestamp;

    std::atomic<int> m_outputWidth{0};
    std::atomic<int> m_outputHeight{0};
    std::atomic<bool> m_hasAudio{false};
    std::atomic<bool> m_startsMuted{false};
    std::atomic<std::int64_t> m_audioBufferCount{0};

    const bool m_samplesStageGaps;
    double m_lastDecodeHost = 0; // decode queue
    std::vector<double> m_decodeGaps;
    double m_lastEnqueueHost = 0; // preview queue
    std::vector<double> m_enqueueGaps;

    // Preview pump (preview queue, unless said otherwise).
    std::shared_ptr<LivePresentationClock> m_presentationClock;
    std::shared_ptr<Platform::SerialQueue> m_previewQueue;
    std::unique_ptr<Platform::QueueTimer> m_previewTimer;
    std::atomic<bool> m_previewAttached{false}; // set on the decode queue
    std::deque<PreviewFrame> m_pendingPreview;
    std::atomic<int> m_previewFramesDropped{0};
    std::atomic<int> m_previewFramesSkipped{0};
    bool m_hasShownFirstFrame = false;
    double m_lastSlewHost = 0;
};
