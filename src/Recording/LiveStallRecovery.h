#pragma once

#include "Recording/LiveCapture.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class PictureDistortionWatch;

// The stall watchdog of a live capture and its recovery ladder: counts the pictures the writer
// receives at each tick, holds the verdict for a slow link that still makes pictures, and on a stall
// rebuilds the camera session (after a USB re-enumeration on the second attempt), reconnects the
// stream, waits for a vanished source to come back while black is recorded, or ends a capture that
// cannot be revived. The ladder's table is StallEscalation.
//
// Part of its LiveCapture, which it reads through its public members and acts on through the hooks
// below. Main thread; every step scheduled for later carries the capture's generation and does
// nothing once another capture has begun.
class LiveStallRecovery {
public:
    using StartedSource = LiveCapture::StartedSource;

    // What the recovery does to the capture it belongs to.
    struct Hooks {
        // Runs `step` after `seconds` on the main thread, only while capture `generation` runs.
        std::function<void(double seconds, int generation, std::function<void()> step)> later;
        // The address of a stream capture; none for a camera.
        std::function<std::optional<QUrl>()> streamURL;
        // The source's picture leaves the screen until a source delivers again.
        std::function<void()> withdrawPreview;
        // The view lets go of the source's picture, then the source is stopped and dropped.
        std::function<void()> retireSource;
        // A rebuilt source becomes the capture's: wired to the writer (pictures within `warmupSeconds`
        // of its first dropped), its live sound muted as the capture's is.
        std::function<void(std::unique_ptr<LiveCaptureSource> source, double warmupSeconds)> adoptSource;
        // The source's picture replaces the one in the player.
        std::function<void()> showSourcePicture;
        // The picture of a source that came back by itself is shown again, if it was withdrawn.
        std::function<void()> restoreWithdrawnPicture;
        std::function<void()> stateChanged;
        // Stops and keeps the recording of a capture that failed (the failure tells itself).
        std::function<void()> stopAfterFailure;
        // A "Live Capture Error" alert.
        std::function<void(const QString& message)> report;
        // The capture was stopped because the disk its movie (at `recordingPath`) is written to
        // has no room left.
        std::function<void(const QString& recordingPath)> stoppedForFullDisk;
    };

    LiveStallRecovery(LiveCapture& capture, PictureDistortionWatch& distortionWatch, Hooks hooks);
    LiveStallRecovery(const LiveStallRecovery&) = delete;
    LiveStallRecovery& operator=(const LiveStallRecovery&) = delete;

    // What a recovery rebuilds: the camera start request and the camera in use, or the login of a
    // stream (whose address `name` stands for in the log).
    void setCameraTarget(const LiveCaptureSession::StartRequest& params,
                         const std::optional<QString>& deviceID, const std::optional<QString>& deviceName);
    void setStreamTarget(const std::optional<RTSPCredentials>& credentials, const QString& name);
    // A new capture: no recovery made, none under way, no wait for the source.
    void resetLadder();
    // The watch measures from now (a capture start).
    void restartWatch();
    // One watchdog tick: a failed writer ends the capture, keeping its file; pictures that stopped
    // coming take the ladder's next step.
    void checkFrameStall();
    // The source reported an error: the ladder's next step, unless a recovery or a wait is under way.
    void handleRuntimeError(const QString& description);
    // A distortion cure: the distorted picture hidden, the session rebuilt, black recorded meanwhile.
    void beginCureRebuild(bool usbReset, bool matchSerialToken);

    int recoveryStage() const { return m_recoveryStage; }
    bool isAwaitingDevice() const { return m_awaitingDevice; }
    bool isRecovering() const { return m_recoveryInProgress; }

private:
    void escalateStalledCapture();
    // `announce`: the wait is told in the log (not when it resumes after a retry that found nobody).
    void waitForDeviceReturn(bool announce = true);
    void pollForDevice(int generation);
    void attemptRecovery(bool usbReset, bool matchSerialToken = false);
    void attemptStreamRecovery();
    void installRecovered(StartedSource started, int stage, double warmup);
    // After a USB re-enumeration: looks for the camera once a poll interval until it is listed again
    // or the checks run out, then runs `rebuild`.
    void awaitReappearance(int generation, int check, std::function<void()> rebuild);
    bool deviceStillPresent() const;
    bool isListed(const std::optional<QString>& deviceID, const std::optional<QString>& name) const;
    void giveUpOnStalledCapture();
    double now() const;

    LiveCapture& m_coordinator;
    const LiveCapture::Options& m_options;
    PictureDistortionWatch& m_distortionWatch;
    Hooks m_hooks;
    int m_stallLastFrameCount = 0;
    double m_stallLastEdge = 0;
    double m_stallLastProgressAt = 0;
    double m_lastPictureAt = 0; // watchdog clock: the last tick that saw a new picture
    int m_recoveryStage = 0;
    bool m_recoveryInProgress = false;
    bool m_awaitingDevice = false;
    bool m_waitRetryUseUSBReset = false;
    // The stream reconnect under way was tried from the wait: whether the source answered is told
    // once it has.
    bool m_retryFromWait = false;
    std::optional<double> m_streamTriedAt; // watchdog clock: when the last stream try began
    bool m_loggedSlowLinkHold = false;
    // The source's progress at the last tick, and whether this stall had its look again after a
    // source that resumed just before the verdict.
    std::optional<double> m_sourceProgressAtLastTick;
    double m_lastTickAt = 0;
    bool m_resumedGraceTaken = false;
    std::optional<LiveCaptureSession::StartRequest> m_startParams;
    std::optional<QString> m_lastDeviceID;
    std::optional<QString> m_lastDeviceName;
    std::optional<RTSPCredentials> m_streamCredentials;
};
