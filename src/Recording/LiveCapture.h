#pragma once

#include "Recording/CaptureOutputFile.h"
#include "Recording/LiveCaptureCoordinator.h"
#include "Recording/LiveCaptureQuality.h"
#include "Recording/LiveCaptureSession.h"
#include "Recording/LiveCaptureSource.h"
#include "Recording/PictureDistortionWatch.h"
#include "Recording/RTSP/RTSPAuth.h"
#include "Recording/StallEscalation.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LiveCaptureFinalizer;
class LiveHLSWriter;
class LiveStallRecovery;
class QTimer;
class RecordingWriter;
class SleepInhibitor;

// One project window's live game capture, from the start request to the saved movie: it starts a
// source (a camera, a network camera or a stream), makes the movie file and its RecordingWriter,
// feeds the live-review encoder, keeps the machine awake, watches the disk and the pictures, recovers
// a stalled source in stages, and finalises or discards the file at the end.
//
// Each capture has a generation: its timers, its finalize completion and its recovery steps carry
// it and do nothing once another capture has begun. The window reads the running source and writer
// to drive live playback; alerts, the menu-bar item and the sources themselves come through the
// seams below. Main thread, except the sample callbacks (on each source's own thread).
class LiveCapture : public QObject, public LiveCaptureCoordinator {
    Q_OBJECT
public:
    using SourceKind = StallEscalation::SourceKind;

    // How long a network camera or a stream may take to start, and to come back after a stall.
    static constexpr double kStreamTimeoutSeconds = 15.0;

    // A source once its start has ended: null when it did not start (failureText then says why).
    struct StartedSource {
        std::unique_ptr<LiveCaptureSource> source;
        bool includesAudio = false;
        std::optional<QString> deviceID;
        std::optional<QString> deviceName;
        QString failureText;
    };
    using SourceReady = std::function<void(StartedSource)>;
    using HeldFootage = std::shared_ptr<const LiveCaptureSource::Held>;

    // Seams; the defaults are the program's, tests replace them.
    struct Options {
        // Starts a camera (default: LiveCaptureSession); `ready` on the main thread, exactly once.
        std::function<void(const LiveCaptureSession::StartRequest&, SourceReady ready)> makeCameraSource;
        // Start a network camera or a stream (default: a fresh RTSP or HLS session each time).
        std::function<void(const QUrl&, const std::optional<RTSPCredentials>&, double timeoutSeconds,
                           SourceReady ready)>
            makeRTSPSource;
        // `after`: what the source it replaces recorded (a reconnect), none for a new capture.
        std::function<void(const QUrl&, double timeoutSeconds, const HeldFootage& after, SourceReady ready)>
            makeStreamSource;
        // The cameras listed now (wait mode and the stall ladder look for the one in use).
        std::function<std::vector<Platform::Media::CaptureDevice>()> listCameras;
        // Re-enumerates the USB device of the camera (found by its identifier, else by its name, with
        // `matchSerialToken` also by a serial or model word of the name); true when it did.
        std::function<bool(const QString& deviceID, const QString& deviceName, bool matchSerialToken)>
            resetUSBDevice;
        // Free bytes on the volume of a path; none when unknown.
        std::function<std::optional<qint64>(const QString& path)> freeSpace;
        // Whether a movie file can be read (the finalize watchdog keeps only such a file): `answer`
        // runs on the main thread, which does not wait for it (default: read on a worker thread).
        std::function<void(const QString& path, std::function<void(bool readable)> answer)>
            checkReadableMovie;
        // Monotonic seconds.
        std::function<double()> clock;
        std::function<QDateTime()> now;
        // Holds sleep off for the capture; unset: logind.
        std::function<std::shared_ptr<void>(const QString& reason)> inhibitSleep;
        // Whether to make the live-review encoder.
        bool liveReview = true;
        std::optional<CaptureDestination> defaultFolderForTests;
        double finalizeWatchdogSeconds = 20.0;
        double finalizeSettleSeconds = 0.8;
        double diskCheckSeconds = 30.0;
        double stallTickSeconds = 5.0;
        double recoverySettleSeconds = 1.5;
        // After a USB re-enumeration the camera is looked for this many times, this far apart,
        // before the rebuild (which goes ahead anyway).
        int usbReappearChecks = 10;
        double usbReappearPollSeconds = 1.0;
        double waitPollSeconds = 2.0;
        double cameraWarmupSeconds = 2.5;
        double rebuildWarmupSeconds = 1.25;
        // The picture checks after a camera rebuild, and the wait before a cure records black.
        std::vector<double> distortionCheckDelays = PictureDistortionWatch::defaultCheckDelays();
        double cureBlackFillDelaySeconds = 0.3;
    };

    LiveCapture();
    explicit LiveCapture(Options options);
    ~LiveCapture() override;

    // The seams, to adjust before the first start (tests; the program keeps its own).
    Options& options() { return m_options; }

    // --- what the window installs
    // "Live Capture Error" alerts (the text only). Unset: logged only.
    std::function<void(const QString& message)> presentError;
    // What a saved capture lacks (the text only), told as information, not as an error. Unset:
    // logged only.
    std::function<void(const QString& message)> presentNotice;
    // "Discard this live capture?"; true for Discard. Unset: never discards.
    std::function<bool()> confirmDiscard;
    // The menu-bar item of the running capture.
    std::function<void()> onStatusShow;
    std::function<void(std::optional<QString> savedPath)> onStatusHide;
    std::function<void(bool paused)> onStatusPaused;
    std::function<void()> onCaptureEnded;
    std::function<void(const QString& savedPath)> onFinalized;
    std::function<void(const QString& description)> onRuntimeFailure;
    // How a capture learnt that its disk has no room left.
    enum class FullDiskStop {
        noRoom,     // a write of its movie found none
        nearlyFull, // the disk check found 300 MB or less free
    };
    // The capture was stopped because the disk its movie (at `recordingPath`) is written to has no
    // room left. The movie is finalised as usual. Unset: a "Live Capture Error" alert tells it
    // (fullDiskText, or diskAlmostFullText after the disk check).
    std::function<void(const QString& recordingPath, FullDiskStop why)> onStoppedForFullDisk;
    // Recovery installed a new source: its picture replaces the old one in the player.
    std::function<void(const LivePreview& preview)> onPreviewLayerReplaced;
    // The source's picture leaves the screen: the source stalled (its last picture would stand still
    // under the LIVE badge), or it is about to be stopped and dropped (with it the player a stream
    // shows). Called before the source goes, so no view holds its picture beyond its life.
    std::function<void()> onPreviewWithdrawn;

    // --- starting and ending
    void start(const std::optional<QString>& videoDeviceID, const std::optional<QString>& audioDeviceUID,
               LiveCaptureQuality quality, const std::optional<CaptureDestination>& destination,
               std::function<void(bool started)> completion);
    void startStream(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                     const std::optional<CaptureDestination>& destination,
                     std::function<void(bool started)> completion);
    void stop() override;
    void togglePause();
    void discard();
    void discardWithConfirmation();
    // The free-space check a start makes, for the window to make before it writes anything (the
    // project package): true, with the user told, when a capture into `directory` would be refused
    // for lack of room. `quality` for a camera, none for a stream (their texts differ).
    bool refuseForLowDisk(const QString& directory, std::optional<LiveCaptureQuality> quality);
    // What a capture stopped by a full disk tells: that the disk is full, what is kept where (the
    // movie at `recordingPath`, when `kept`), `project` (what became of the project; may be empty)
    // and what to do (`advice`; empty: free up space before the next capture).
    static QString fullDiskText(const QString& recordingPath, bool kept, const QString& project = {},
                                const QString& advice = {});
    // What the disk check's stop tells when the recording is kept and nothing of the project is lost.
    static QString diskAlmostFullText();

    // --- state
    bool isCapturing() const override { return m_isCapturing; }
    bool isFinalizing() const override;
    bool isPaused() const { return m_isPaused; }
    bool isStarting() const { return m_isStarting; }
    SourceKind sourceKind() const { return m_sourceKind; }
    int generation() const { return m_generation; }
    std::optional<QString> activeOutputPath() const { return m_activeOutputPath; }
    std::optional<QString> lastOutputPath() const;
    LiveCaptureSource* capture() const { return m_capture.get(); }
    // What the source retired last recorded of its stream, for the source that replaces it.
    const HeldFootage& heldByRetiredSource() const { return m_retiredHeld; }
    const std::shared_ptr<RecordingWriter>& writer() const { return m_writer; }
    const std::shared_ptr<LiveHLSWriter>& liveReviewWriter() const { return m_liveReviewWriter; }
    // The writer's live edge in seconds; 0 without a writer.
    double liveEdgeSeconds() const;
    // What the link badge shows: while the source sends no picture (it stalled, is being rebuilt or
    // reconnected, or is awaited) a warning that the capture waits for it, with the seconds not
    // recorded so far; the source's own warning; while the encoder drops pictures it cannot take in
    // time, a warning that the computer is too slow, with their seconds; for a minute after an
    // outage how many there were and how much was not recorded, or after the last dropped picture
    // how much was dropped; otherwise the source's own status (LiveCaptureMissedFootage.cpp).
    LinkStatus linkStatus() const;
    // How far what the coach sees runs ahead of what is recorded, as the live badge tells it: the
    // source's drift (its picture behind the live edge, or its recording catching up), and, while the
    // capture waits for its source (the link badge says so), the seconds not recorded since its last
    // picture.
    double pictureDriftSeconds() const;
    // Review playlist time + offset = recording time; none until both sessions have begun.
    std::optional<double> reviewToRecordingOffsetSeconds() const;
    bool liveAudioMuted = true;
    int recoveryStage() const;
    bool isAwaitingDevice() const;
    bool isRecovering() const;
    bool holdsSleepInhibitor() const { return static_cast<bool>(m_sleepActivity); }
    const PictureDistortionWatch& distortionWatch() const { return *m_distortionWatch; }

    // --- the monitors' steps (their timers call them; public for tests)
    void checkDiskSpaceMidGame();
    void checkFrameStall();

private:
    void beginStart();
    void finishCameraStart(StartedSource started, LiveCaptureQuality quality,
                           const std::optional<QString>& videoDeviceID,
                           const std::optional<QString>& audioUID,
                           const std::optional<CaptureDestination>& destination,
                           const std::function<void(bool)>& completion);
    void finishStreamStart(StartedSource started, bool rtsp, const QUrl& url,
                           const std::optional<RTSPCredentials>& credentials,
                           const std::optional<CaptureDestination>& destination,
                           const std::function<void(bool)>& completion);
    // A start that failed: the source goes, the window is told why and the caller that it failed.
    void failStart(StartedSource& started, const QString& message,
                   const std::function<void(bool)>& completion);
    // The recording file for the started source, which becomes the capture's; false (the start
    // failed, as failStart) when the file cannot be made.
    bool adoptStartedSource(StartedSource& started, const std::optional<CaptureDestination>& destination,
                            bool audio, int bitrate, int frameRate, double warmupSeconds,
                            const std::function<void(bool)>& completion);
    void finishStart(const std::function<void(bool)>& completion);
    void enterCapturing(const QString& reason);
    void wireCallbacks(LiveCaptureSource& source, double warmupSeconds);
    // The checks every start makes first (one capture at a time, none while saving, 2 GB free);
    // false, with the user told and `completion` called, when the start may not begin.
    // `quality`: a camera's, none for a stream (the low-disk refusal says how much an hour needs).
    bool mayStart(const std::optional<CaptureDestination>& destination,
                  std::optional<LiveCaptureQuality> quality, const std::function<void(bool)>& completion);
    // The folder a capture into `directory` is written to: it, or the Movies folder when none.
    static QString recordingFolder(const std::optional<QString>& directory);
    // Under 2 GB free on the volume of `directory` (the Movies folder when none); unknown passes.
    bool lowDiskRefusal(const std::optional<QString>& directory) const;
    // The refusal, naming the folder whose disk lacks the room.
    static QString lowDiskText(std::optional<LiveCaptureQuality> quality);
    void startLiveReviewEncode(int width, int height, bool includesAudio);
    void stopLiveReviewEncode(bool deleteSegments);
    void endSleepActivity();
    void stateChanged();
    void report(const QString& message);
    void inform(const QString& message);
    // Calls the window's `presenter` (presentError or presentNotice) with `message`, when installed.
    void present(std::function<void(const QString&)> LiveCapture::*presenter, const QString& message);
    void startDiskMonitor();
    // The capture was stopped for lack of room on the disk of its movie at `recordingPath`.
    void tellStoppedForFullDisk(const QString& recordingPath, FullDiskStop why);
    void startStallMonitor();
    // The view lets go of the source's picture, then the source is stopped and dropped.
    void retireSource();
    // The source's picture leaves the screen until a source delivers again.
    void withdrawPreview();
    // A stream over HTTP (HLS), not a network camera.
    bool isStreamOverHTTP() const;
    // The text that tells, once a capture is saved, how much of the game its movie (of `writer`)
    // lacks, and why; empty when it lacks less than a second. `source`: the capture's last source.
    QString unrecordedNotice(const RecordingWriter& writer, const LiveCaptureSource* source) const;
    double now() const;
    // Runs `step` after `seconds` on the main thread, only while capture `generation` runs.
    void later(double seconds, int generation, std::function<void()> step);

    Options m_options;
    SourceKind m_sourceKind = SourceKind::device;
    bool m_isCapturing = false;
    bool m_isPaused = false;
    bool m_isStarting = false;
    int m_generation = 0;
    std::optional<QString> m_activeOutputPath;
    std::unique_ptr<LiveCaptureSource> m_capture;
    LiveCaptureSource::Restarts m_retiredRestarts;   // the stream restarts the capture's earlier sources saw
    LiveCaptureSource::Unfetched m_retiredUnfetched; // what their links could not bring
    HeldFootage m_retiredHeld;                       // what the source retired last recorded
    std::shared_ptr<RecordingWriter> m_writer;
    std::shared_ptr<LiveHLSWriter> m_liveReviewWriter;
    std::shared_ptr<void> m_sleepActivity;
    QTimer* m_diskMonitorTimer = nullptr;
    QTimer* m_stallMonitorTimer = nullptr;
    std::optional<QUrl> m_streamURL;
    bool m_writerIncludesAudio = false;
    bool m_previewWithdrawn = false;
    bool m_endedByFailure = false;
    std::unique_ptr<PictureDistortionWatch> m_distortionWatch;
    std::unique_ptr<LiveStallRecovery> m_stallRecovery;
    std::unique_ptr<LiveCaptureFinalizer> m_finalizer;
};
