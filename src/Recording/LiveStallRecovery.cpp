#include "Recording/LiveStallRecovery.h"

#include "Platform/Log.h"
#include "Platform/Media/MediaError.h"
#include "Platform/Media/PreviewSurface.h"
#include "Recording/LiveLog.h"
#include "Recording/PictureDistortionWatch.h"
#include "Recording/RecordingWriter.h"

#include <QPointer>

#include <algorithm>
#include <cmath>
#include <utility>

using SourceKind = StallEscalation::SourceKind;

namespace {
constexpr int kProgressFrames = 10;
constexpr double kStallSeconds = 12.0;
constexpr double kSourceAliveSeconds = 6.0;
// Data that keeps arriving holds the stall verdict only while it still makes pictures: a link that
// has received bytes but given no picture for this long records nothing (a trickle, not a slow link).
constexpr double kPictureHoldLimitSeconds = 30.0;
// A source that received nothing for a while and then, just before the verdict, a segment at a useful
// rate (a stream that resumes as the tick comes) is about to hand its pictures on: the verdict is
// looked at again this long after, before the watchdog reconnects and writes black over them.
constexpr double kResumedGraceSeconds = 2.0;

QString shortSeconds(double seconds) {
    QString text = QString::number(seconds, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
} // namespace

LiveStallRecovery::LiveStallRecovery(LiveCapture& capture, PictureDistortionWatch& distortionWatch,
                                     Hooks hooks)
    : m_coordinator(capture)
    , m_options(capture.options())
    , m_distortionWatch(distortionWatch)
    , m_hooks(std::move(hooks)) {
    m_stallLastProgressAt = now();
}

double LiveStallRecovery::now() const {
    return m_options.clock();
}

void LiveStallRecovery::setCameraTarget(const LiveCaptureSession::StartRequest& params,
                                        const std::optional<QString>& deviceID,
                                        const std::optional<QString>& deviceName) {
    m_startParams = params;
    m_lastDeviceID = deviceID;
    m_lastDeviceName = deviceName;
}

void LiveStallRecovery::setStreamTarget(const std::optional<RTSPCredentials>& credentials,
                                        const QString& name) {
    m_streamCredentials = credentials;
    m_startParams.reset();
    m_lastDeviceID.reset();
    m_lastDeviceName = name;
}

void LiveStallRecovery::resetLadder() {
    m_recoveryStage = 0;
    m_awaitingDevice = false;
    m_waitRetryUseUSBReset = false;
    m_retryFromWait = false;
    m_recoveryInProgress = false;
    m_streamTriedAt.reset();
}

void LiveStallRecovery::restartWatch() {
    m_stallLastEdge = 0;
    m_stallLastFrameCount = 0;
    m_stallLastProgressAt = now();
    m_lastPictureAt = now();
    m_sourceProgressAtLastTick.reset();
    m_lastTickAt = now();
    m_resumedGraceTaken = false;
}

void LiveStallRecovery::checkFrameStall() {
    if (!m_coordinator.isCapturing())
        return;
    const std::shared_ptr<RecordingWriter>& writer = m_coordinator.writer();
    if (writer && writer->writerStatus() == RecordingWriter::WriterStatus::failed) {
        liveLog(QStringLiteral("watchdog: writer failed — stopping and saving the fragmented file"));
        const std::optional<Platform::Media::MediaError> error = writer->writerError();
        const std::optional<QString> outputPath = m_coordinator.activeOutputPath();
        m_hooks.stopAfterFailure();
        if (error && error->code == static_cast<int>(Platform::Media::MediaErrorCode::DiskFull)) {
            // Not the camera's fault: the disk the movie is written to has no room left.
            m_hooks.stoppedForFullDisk(outputPath.value_or(QString()));
            return;
        }
        if (m_coordinator.onRuntimeFailure)
            m_coordinator.onRuntimeFailure(
                QStringLiteral("The recording engine failed mid-game. Everything up to the failure "
                               "was kept"));
        return;
    }
    if (m_recoveryInProgress || m_awaitingDevice)
        return;
    const int frames = writer ? writer->appendedFrames() : 0;
    if (m_coordinator.isPaused()) {
        m_stallLastProgressAt = now();
        m_lastPictureAt = now();
        m_stallLastFrameCount = frames;
        return;
    }
    const int delta = frames - m_stallLastFrameCount;
    m_stallLastFrameCount = frames;
    m_stallLastEdge = m_coordinator.liveEdgeSeconds();
    if (delta > 0)
        m_lastPictureAt = now();
    // The source's progress as the tick before saw it, for the grace below.
    const LiveCaptureSource* watched = m_coordinator.capture();
    const std::optional<double> progressBefore = m_sourceProgressAtLastTick;
    const double tickBefore = std::exchange(m_lastTickAt, now());
    m_sourceProgressAtLastTick = watched ? watched->lastSourceProgressAt() : std::nullopt;
    if (delta >= kProgressFrames) {
        m_resumedGraceTaken = false;
        m_stallLastProgressAt = now();
        if (m_recoveryStage != 0)
            liveLog(QStringLiteral("frames flowing again after recovery stage %1").arg(m_recoveryStage));
        m_recoveryStage = 0;
        m_waitRetryUseUSBReset = false;
        m_hooks.restoreWithdrawnPicture(); // the stalled source may have come back by itself
        return;
    }
    if (now() - m_stallLastProgressAt < kStallSeconds)
        return;
    if (const LiveCaptureSource* source = m_coordinator.capture()) {
        // The verdict is on pictures: bytes that keep coming hold it only while they still make one.
        const bool picturesComing = now() - m_lastPictureAt < kPictureHoldLimitSeconds;
        const std::optional<double> progress = source->lastSourceProgressAt();
        // Silent at the tick before, receiving now: a stream that resumed a moment ago.
        const bool resumedJustNow = progress && now() - *progress < kSourceAliveSeconds &&
                                    (!progressBefore || tickBefore - *progressBefore >= kSourceAliveSeconds);
        if (resumedJustNow && !picturesComing && !m_resumedGraceTaken &&
            m_coordinator.sourceKind() == SourceKind::stream) {
            m_resumedGraceTaken = true;
            liveLog(
                QStringLiteral("watchdog: the source sent no picture for %1s but received a segment just now "
                               "— looking again in %2s before reconnecting")
                    .arg(std::lround(now() - m_lastPictureAt))
                    .arg(kResumedGraceSeconds, 0, 'f', 0));
            m_hooks.later(kResumedGraceSeconds, m_coordinator.generation(), [this] { checkFrameStall(); });
            return;
        }
        if (progress && now() - *progress < kSourceAliveSeconds && !picturesComing)
            liveLog(QStringLiteral("watchdog: the source still receives data but sent no picture for %1s — "
                                   "a trickle, not a slow link")
                        .arg(std::lround(now() - m_lastPictureAt)));
        if (progress && now() - *progress < kSourceAliveSeconds && picturesComing) {
            m_stallLastProgressAt = now();
            if (!m_loggedSlowLinkHold) {
                m_loggedSlowLinkHold = true;
                liveDiagnostic(
                    QStringLiteral("watchdog held: no frames yet, but the source is still delivering — "
                                   "slow link, not a dead one"));
            }
            return;
        }
    }
    m_loggedSlowLinkHold = false;
    liveLog(QStringLiteral("watchdog: %1 frames in last %2s tick, edge %3s (recovery stage %4)")
                .arg(delta)
                .arg(int(m_options.stallTickSeconds))
                .arg(shortSeconds(m_stallLastEdge))
                .arg(m_recoveryStage));
    liveDiagnostic(QStringLiteral("watchdog: source starved (%1 frames/tick) at edge %2s, stage %3")
                       .arg(delta)
                       .arg(shortSeconds(m_stallLastEdge))
                       .arg(m_recoveryStage));
    escalateStalledCapture();
}

void LiveStallRecovery::handleRuntimeError(const QString& description) {
    liveLog(QStringLiteral("runtime error: ") + description);
    if (m_coordinator.isCapturing() && !m_recoveryInProgress && !m_awaitingDevice)
        escalateStalledCapture();
}

bool LiveStallRecovery::deviceStillPresent() const {
    for (const Platform::Media::CaptureDevice& camera : m_options.listCameras()) {
        if ((m_lastDeviceID && camera.uniqueID == *m_lastDeviceID) ||
            (m_lastDeviceName && camera.name == *m_lastDeviceName))
            return true;
    }
    return false;
}

void LiveStallRecovery::escalateStalledCapture() {
    if (const std::shared_ptr<RecordingWriter>& writer = m_coordinator.writer())
        writer->beginBlackFill();
    // The stalled source's last picture does not stand still under the LIVE badge while the ladder
    // runs: the view shows none until a source delivers again.
    m_hooks.withdrawPreview();
    using StallEscalation::Action;
    const bool present = m_coordinator.sourceKind() == SourceKind::stream || deviceStillPresent();
    switch (StallEscalation::decide(m_coordinator.sourceKind(), present, m_recoveryStage,
                                    m_coordinator.liveEdgeSeconds())) {
    case Action::rebuild:
    case Action::reconnect:
        attemptRecovery(false);
        break;
    case Action::usbResetRebuild:
        attemptRecovery(true);
        break;
    case Action::waitForDevice:
        waitForDeviceReturn();
        break;
    case Action::giveUp:
        giveUpOnStalledCapture();
        break;
    }
}

void LiveStallRecovery::waitForDeviceReturn(bool announce) {
    if (m_awaitingDevice)
        return;
    m_awaitingDevice = true;
    m_distortionWatch.resetCure();
    const QString name = m_lastDeviceName.value_or(QStringLiteral("the camera"));
    if (announce) {
        liveLog(QStringLiteral("waiting for %1 to come back — recording black meanwhile").arg(name));
        liveDiagnostic(QStringLiteral("wait mode: watching for %1").arg(name));
    }
    pollForDevice(m_coordinator.generation());
}

void LiveStallRecovery::pollForDevice(int generation) {
    // A stream is tried again a poll after its last try began: one that waited out a server that
    // took its requests and answered none is followed at once, so that the server is asked again
    // within an answer limit and heard as soon as it answers.
    double wait = m_options.waitPollSeconds;
    if (m_coordinator.sourceKind() == SourceKind::stream && m_streamTriedAt)
        wait = std::max(0.0, wait - (now() - *m_streamTriedAt));
    m_hooks.later(wait, generation, [this, generation] {
        if (!m_coordinator.isCapturing() || !m_awaitingDevice)
            return;
        const bool network = m_coordinator.sourceKind() == SourceKind::stream;
        if (!network && !deviceStillPresent()) {
            pollForDevice(generation);
            return;
        }
        m_awaitingDevice = false;
        m_stallLastProgressAt = now();
        const QString name = m_lastDeviceName.value_or(QStringLiteral("the camera"));
        if (network) {
            // Nothing tells whether a network source is back short of connecting to it: each poll
            // tries it again, and the line that it is back comes once it has answered.
            const QString text = name + QStringLiteral(" is still away — trying again");
            liveLogAndDiagnostic(text);
            m_retryFromWait = true;
            attemptRecovery(false);
            return;
        }
        const bool old = m_waitRetryUseUSBReset;
        m_waitRetryUseUSBReset = !old;
        const QString text = name + QStringLiteral(" is back — reattaching") +
                             (old ? QStringLiteral(" with USB reset") : QString());
        liveLogAndDiagnostic(text);
        attemptRecovery(old);
    });
}

void LiveStallRecovery::attemptRecovery(bool usbReset, bool matchSerialToken) {
    if (m_coordinator.sourceKind() == SourceKind::stream) {
        attemptStreamRecovery();
        return;
    }
    if (!m_startParams) {
        giveUpOnStalledCapture();
        return;
    }
    const int stage = ++m_recoveryStage;
    m_recoveryInProgress = true;
    const QString label =
        usbReset ? QStringLiteral("USB re-enumerate + rebuild") : QStringLiteral("session rebuild");
    liveLog(QStringLiteral("recovery stage %1: %2").arg(stage).arg(label));
    liveDiagnostic(QStringLiteral("recovery stage %1: %2").arg(stage).arg(label));
    m_hooks.retireSource();
    const std::optional<QString> deviceID = m_lastDeviceID ? m_lastDeviceID : m_startParams->videoDeviceID;
    const std::optional<QString> name = m_lastDeviceName;
    const int generation = m_coordinator.generation();
    const bool reset =
        usbReset && (deviceID || name) &&
        m_options.resetUSBDevice(deviceID.value_or(QString()), name.value_or(QString()), matchSerialToken);
    auto rebuild = [this, deviceID, name, stage, generation] {
        if (!m_coordinator.isCapturing() || !m_coordinator.writer()) {
            m_recoveryInProgress = false;
            return;
        }
        LiveCaptureSession::StartRequest request = *m_startParams;
        request.videoDeviceID = deviceID;
        request.videoDeviceName = name;
        request.strictVideoDevice = true;
        // The recovery lives as long as its capture.
        QPointer<LiveCapture> weakCapture(&m_coordinator);
        m_options.makeCameraSource(request, [this, weakCapture, stage, generation](StartedSource started) {
            if (!weakCapture || generation != weakCapture->generation()) {
                if (started.source)
                    started.source->stop();
                return;
            }
            installRecovered(std::move(started), stage, m_options.rebuildWarmupSeconds);
        });
    };
    // A re-enumerated device leaves the list and comes back: the strict start waits until it is
    // listed again (or the checks run out).
    if (reset)
        m_hooks.later(m_options.usbReappearPollSeconds, generation,
                      [this, generation, rebuild] { awaitReappearance(generation, 1, rebuild); });
    else
        m_hooks.later(m_options.recoverySettleSeconds, generation, rebuild);
}

bool LiveStallRecovery::isListed(const std::optional<QString>& deviceID,
                                 const std::optional<QString>& name) const {
    for (const Platform::Media::CaptureDevice& camera : m_options.listCameras()) {
        if ((deviceID && camera.uniqueID == *deviceID) || (name && camera.name == *name))
            return true;
    }
    return false;
}

void LiveStallRecovery::awaitReappearance(int generation, int check, std::function<void()> rebuild) {
    if (!m_coordinator.isCapturing()) {
        m_recoveryInProgress = false;
        return;
    }
    const std::optional<QString> deviceID = m_lastDeviceID ? m_lastDeviceID : m_startParams->videoDeviceID;
    if (isListed(deviceID, m_lastDeviceName)) {
        rebuild();
        return;
    }
    if (check >= m_options.usbReappearChecks) {
        liveLog(QStringLiteral("recovery: device did not reappear within %1s")
                    .arg(std::lround(m_options.usbReappearChecks * m_options.usbReappearPollSeconds)));
        rebuild(); // the strict start then says whether it came back
        return;
    }
    m_hooks.later(m_options.usbReappearPollSeconds, generation,
                  [this, generation, check, rebuild = std::move(rebuild)]() mutable {
                      awaitReappearance(generation, check + 1, std::move(rebuild));
                  });
}

void LiveStallRecovery::attemptStreamRecovery() {
    const std::optional<QUrl> streamURL = m_hooks.streamURL();
    if (!streamURL) {
        giveUpOnStalledCapture();
        return;
    }
    const int stage = ++m_recoveryStage;
    m_recoveryInProgress = true;
    // As every other line: without a login, and without a query (some cameras carry one there).
    liveLog(QStringLiteral("recovery stage %1: stream reconnect to %2")
                .arg(stage)
                .arg(Platform::Log::redactedUrl(*streamURL)));
    // The stalled source is given a moment to let go; a try from the wait has none to retire.
    const double settle = m_coordinator.capture() ? m_options.recoverySettleSeconds : 0.0;
    m_hooks.retireSource();
    const int generation = m_coordinator.generation();
    m_hooks.later(settle, generation, [this, stage, generation, streamURL] {
        if (!m_coordinator.isCapturing() || !m_coordinator.writer()) {
            m_recoveryInProgress = false;
            return;
        }
        m_streamTriedAt = now();
        // The recovery lives as long as its capture.
        QPointer<LiveCapture> weakCapture(&m_coordinator);
        auto ready = [this, weakCapture, stage, generation](StartedSource started) {
            if (!weakCapture || generation != weakCapture->generation()) {
                if (started.source)
                    started.source->stop();
                return;
            }
            installRecovered(std::move(started), stage, 0.0);
        };
        const QString scheme = streamURL->scheme().toLower();
        const bool rtsp = scheme == QLatin1String("rtsp") || scheme == QLatin1String("rtsps");
        if (rtsp && m_options.makeRTSPSource)
            m_options.makeRTSPSource(*streamURL, m_streamCredentials, LiveCapture::kStreamTimeoutSeconds,
                                     ready);
        else if (!rtsp && m_options.makeStreamSource)
            m_options.makeStreamSource(*streamURL, LiveCapture::kStreamTimeoutSeconds,
                                       m_coordinator.heldByRetiredSource(), ready);
        else
            ready(StartedSource{});
    });
}

void LiveStallRecovery::installRecovered(StartedSource started, int stage, double warmup) {
    m_stallLastProgressAt = now();
    m_recoveryInProgress = false;
    if (!m_coordinator.isCapturing() || !m_coordinator.writer()) {
        if (started.source)
            started.source->stop();
        return;
    }
    const bool stream = m_coordinator.sourceKind() == SourceKind::stream;
    const bool fromWait = std::exchange(m_retryFromWait, false);
    if (!started.source) {
        const QString text = QStringLiteral("recovery stage %1: %2 did not come back")
                                 .arg(stage)
                                 .arg(stream ? QStringLiteral("stream") : QStringLiteral("device"));
        liveLog(text);
        if (!stream)
            liveDiagnostic(text);
        // A stream that is still away is tried again at the wait mode's next poll, not only at
        // the next stall verdict (12 s and a tick later): it is reattached within a few seconds
        // of coming back, whenever in the ladder that happens.
        if (stream && m_coordinator.liveEdgeSeconds() > 0)
            waitForDeviceReturn(!fromWait);
        return;
    }
    if (stream && fromWait) {
        const QString text = m_lastDeviceName.value_or(QStringLiteral("the stream")) +
                             QStringLiteral(" is back — reattaching");
        liveLogAndDiagnostic(text);
    }
    m_streamTriedAt.reset();
    m_hooks.adoptSource(std::move(started.source), warmup);
    LiveCaptureSource& source = *m_coordinator.capture();
    if (!stream) {
        if (started.deviceID)
            m_lastDeviceID = started.deviceID;
        if (started.deviceName)
            m_lastDeviceName = started.deviceName;
        const QString text = QStringLiteral("recovery stage %1: session rebuilt on %2")
                                 .arg(stage)
                                 .arg(m_lastDeviceName.value_or(QStringLiteral("?")));
        liveLog(text);
        liveDiagnostic(text +
                       QStringLiteral(" (%1x%2)").arg(source.outputWidth()).arg(source.outputHeight()));
        source.connectPreviewForDisplay();
    } else {
        liveLog(QStringLiteral("recovery stage %1: stream reconnected (%2x%3)")
                    .arg(stage)
                    .arg(source.outputWidth())
                    .arg(source.outputHeight()));
    }
    m_hooks.showSourcePicture();
    m_hooks.stateChanged();
    if (!stream)
        m_distortionWatch.arm();
}

void LiveStallRecovery::beginCureRebuild(bool usbReset, bool matchSerialToken) {
    if (const LiveCaptureSource* source = m_coordinator.capture()) {
        if (const LivePreview preview = source->displayLayer(); preview.surface)
            preview.surface->clear(); // the distorted picture is not shown while the session is rebuilt
    }
    attemptRecovery(usbReset, matchSerialToken);
    m_hooks.later(m_options.cureBlackFillDelaySeconds, m_coordinator.generation(), [this] {
        if (m_coordinator.isCapturing() && m_coordinator.writer())
            m_coordinator.writer()->beginBlackFill();
    });
}

void LiveStallRecovery::giveUpOnStalledCapture() {
    const double edge = m_coordinator.liveEdgeSeconds();
    if (m_coordinator.writer() && edge > 0) {
        liveLog(
            QStringLiteral("recovery exhausted at edge %1s — stopping and saving").arg(shortSeconds(edge)));
        m_hooks.stopAfterFailure();
        if (m_coordinator.onRuntimeFailure)
            m_coordinator.onRuntimeFailure(
                QStringLiteral("The device stopped delivering frames and could not be revived"));
        return;
    }
    liveLog(QStringLiteral("recovery exhausted with no frames ever — discarding dead capture"));
    m_coordinator.discard();
    m_hooks.report(
        QStringLiteral("The video source never delivered a frame, so the capture was stopped. Nothing was "
                       "recorded.\n\nZentu already tried restarting the device. Check that no other app is "
                       "using it; as a last resort, unplug and reconnect it."));
}
