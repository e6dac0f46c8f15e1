/*
 * Runs one live capture at a time, from opening a source to handing over the finished file. Both
 * kinds of start pass the same checks, wait for a source, adopt it with a new writer and then
 * switch the capture on. Samples go from the source straight to the writer, while stall recovery
 * may swap the source under that same writer. Stopping and discarding empty the members first and
 * leave the writer to the finalizer, which blocks a new start until it is done. Delayed steps
 * carry a generation number, so those left from an earlier start do nothing.
 */
#include "Recording/LiveCapture.h"

#include "Platform/HandOver.h"
#include "Platform/Log.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/NotificationCenter.h"
#include "Platform/StandardPaths.h"
#include "Recording/LiveCaptureFinalizer.h"
#include "Recording/LiveCaptureNetworkSources.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/LiveLog.h"
#include "Recording/LiveStallRecovery.h"
#include "Recording/RecordingWriter.h"
#include "Recording/SleepInhibitor.h"
#include "Recording/USBDeviceReset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Platform::Media::SampleBuffer;

namespace {
const QString kStateNotification = QStringLiteral("ZentuLiveCaptureStateDidChange");
const QString kStillSaving =
    QStringLiteral("Zentu is still saving the previous capture. Try again in a moment.");

// The session sits in a shared holder because its start may report after this function has
// returned: the callback must keep it alive and, on success, move it out to the new owner. After
// that move the holder is empty and the result alone owns the session.
void defaultCameraSource(const LiveCaptureSession::StartRequest& request, LiveCapture::SourceReady ready) {
    auto holder =
        std::make_shared<std::unique_ptr<LiveCaptureSession>>(std::make_unique<LiveCaptureSession>());
    LiveCaptureSession* session = holder->get();
    session->start(request, [holder, ready](bool started) {
        LiveCapture::StartedSource result;
        LiveCaptureSession& camera = **holder;
        result.deviceID = camera.resolvedDeviceID();
        result.deviceName = camera.resolvedDeviceName();
        if (started) {
            result.includesAudio = camera.recordsAudio();
            result.source = std::move(*holder);
        } else {
            result.failureText = camera.failureText();
            // Dropped on a later turn: the session is still inside its own report.
            QTimer::singleShot(0, QCoreApplication::instance(), [holder] {});
        }
        ready(std::move(result));
    });
}

} // namespace

LiveCapture::LiveCapture()
    : LiveCapture(Options()) {}

LiveCapture::LiveCapture(Options options)
    : m_options(std::move(options)) {
    // Each option left empty gets the real implementation, so a caller can replace a single piece,
    // such as the clock or the disk probe, and keep the others.
    if (!m_options.makeCameraSource)
        m_options.makeCameraSource = defaultCameraSource;
    if (!m_options.makeRTSPSource)
        m_options.makeRTSPSource = LiveCaptureNetworkSources::startRTSP;
    if (!m_options.makeStreamSource)
        m_options.makeStreamSource = LiveCaptureNetworkSources::startStream;
    if (!m_options.listCameras)
        m_options.listCameras = [] { return LiveCaptureSession::availableVideoDevices(); };
    if (!m_options.resetUSBDevice)
        m_options.resetUSBDevice = [](const QString& deviceID, const QString& name, bool matchSerialToken) {
            return USBDeviceReset::resetCamera(deviceID, name, matchSerialToken);
        };
    if (!m_options.freeSpace)
        m_options.freeSpace = CaptureOutputFile::freeDiskSpaceBytes;
    if (!m_options.checkReadableMovie)
        m_options.checkReadableMovie = LiveCaptureFinalizer::checkReadableMovie;
    if (!m_options.clock)
        m_options.clock = [] { return Platform::Media::HostClock::nowSeconds(); };
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTime(); };
    if (!m_options.inhibitSleep)
        m_options.inhibitSleep = [](const QString& reason) -> std::shared_ptr<void> {
            // As shared_ptr<void> the token hides its type but still runs the right deleter when
            // its last owner lets go.
            return std::shared_ptr<SleepInhibitor>(SleepInhibitor::begin(reason));
        };
    // The watch is built before the stall recovery, which takes it by reference. Its callbacks in
    // turn use m_stallRecovery, so none of them may run until this constructor has made that
    // object.
    PictureDistortionWatch::Host host;
    host.schedule = [this](double seconds, std::function<void()> step) {
        // The watch passes no generation of its own, so its steps get the one current at
        // scheduling time. The recovery and the finalizer, through the schedule function below,
        // bring theirs along.
        later(seconds, m_generation, std::move(step));
    };
    host.isCapturing = [this] { return m_isCapturing; };
    // A cure rebuilds the source, so it must wait while the recovery is already rebuilding or is
    // waiting for the device to return.
    host.mayCure = [this] {
        return !m_stallRecovery->isRecovering() && !m_stallRecovery->isAwaitingDevice();
    };
    host.cureRebuild = [this](bool usbReset, bool matchSerialToken) {
        m_stallRecovery->beginCureRebuild(usbReset, matchSerialToken);
    };
    host.presentAdvice = [this](const QString& message) { report(message); };
    m_distortionWatch =
        std::make_unique<PictureDistortionWatch>(std::move(host), m_options.distortionCheckDelays);

    const auto schedule = [this](double seconds, int generation, std::function<void()> step) {
        later(seconds, generation, std::move(step));
    };
    LiveStallRecovery::Hooks hooks;
    hooks.later = schedule;
    hooks.streamURL = [this] { return m_streamURL; };
    hooks.withdrawPreview = [this] { withdrawPreview(); };
    hooks.retireSource = [this] { retireSource(); };
    // Puts a rebuilt source in place while m_writer stays as it is, so the recording goes on in
    // the same file. The old source must have gone through retireSource before, because this
    // assignment does not add up its counts. The callbacks are wired anew with a fresh warm-up,
    // and the mute setting is applied again to the new object.
    hooks.adoptSource = [this](std::unique_ptr<LiveCaptureSource> source, double warmupSeconds) {
        m_capture = std::move(source);
        m_previewWithdrawn = false;
        wireCallbacks(*m_capture, warmupSeconds);
        m_capture->setLiveAudioMuted(liveAudioMuted);
    };
    hooks.showSourcePicture = [this] {
        if (onPreviewLayerReplaced)
            onPreviewLayerReplaced(m_capture->displayLayer());
    };
    hooks.restoreWithdrawnPicture = [this] {
        if (m_previewWithdrawn && m_capture) {
            // The stalled source came back by itself: its picture is shown again.
            m_previewWithdrawn = false;
            if (onPreviewLayerReplaced)
                onPreviewLayerReplaced(m_capture->displayLayer());
        }
    };
    hooks.stateChanged = [this] { stateChanged(); };
    // The flag has to be set before stop(), which reads it and then leaves out the notice about
    // unrecorded footage: the failure brings its own message.
    hooks.stopAfterFailure = [this] {
        m_endedByFailure = true;
        stop();
    };
    hooks.report = [this](const QString& message) { report(message); };
    hooks.stoppedForFullDisk = [this](const QString& recordingPath) {
        tellStoppedForFullDisk(recordingPath, FullDiskStop::noRoom);
    };
    m_stallRecovery = std::make_unique<LiveStallRecovery>(*this, *m_distortionWatch, std::move(hooks));

    LiveCaptureFinalizer::Hooks handOver;
    handOver.later = schedule;
    handOver.stopLiveReview = [this] { stopLiveReviewEncode(true); };
    handOver.stateChanged = [this] { stateChanged(); };
    handOver.report = [this](const QString& message) { report(message); };
    handOver.inform = [this](const QString& message) { inform(message); };
    m_finalizer = std::make_unique<LiveCaptureFinalizer>(*this, std::move(handOver));
}

// A pending finalize still finishes its file; its completion then only logs.
LiveCapture::~LiveCapture() {
    // Works with nothing running too, as both calls do nothing on empty members. If a source is
    // still there, the view is told to let go of its picture before that source is destroyed.
    retireSource();
    stopLiveReviewEncode(true); // its session folder goes with the capture
}

// Takes the current source down but keeps its tallies, so that a capture that went through several
// sources can still account for all of them. The tallies are read before stop() and reset(), while
// the source still exists. The preview goes first because the view was handed the source's own
// display layer.
void LiveCapture::retireSource() {
    if (!m_capture)
        return;
    withdrawPreview();
    m_retiredRestarts += m_capture->restarts();
    m_retiredUnfetched += m_capture->unfetched();
    // Held footage is replaced, not added up: the latest source that has some wins, and one
    // without any leaves the earlier value standing.
    if (HeldFootage held = m_capture->held())
        m_retiredHeld = std::move(held);
    m_capture->stop();
    m_capture.reset();
}

void LiveCapture::withdrawPreview() {
    if (m_previewWithdrawn)
        return; // the view holds no picture of the source already
    // Set before the callback runs, so a call that comes back here from inside it returns at once
    // and the view is told a single time.
    m_previewWithdrawn = true;
    if (onPreviewWithdrawn)
        onPreviewWithdrawn();
}

double LiveCapture::now() const {
    return m_options.clock();
}

// Runs a step after a delay, unless a newer start has raised m_generation meanwhile. For example,
// 0.25 s becomes a 250 ms timer, and a step scheduled in generation 4 is dropped if the number is
// 5 when it fires. Stopping does not raise the number here, so a step can still run after the
// capture has ended. With this object as the timer's context, a step never outlives it.
void LiveCapture::later(double seconds, int generation, std::function<void()> step) {
    QTimer::singleShot(int(std::lround(seconds * 1000)), this, [this, generation, step = std::move(step)] {
        if (generation == m_generation)
            step();
    });
}

bool LiveCapture::isFinalizing() const {
    return m_finalizer->isFinalizing();
}

std::optional<QString> LiveCapture::lastOutputPath() const {
    return m_finalizer->lastOutputPath();
}

int LiveCapture::recoveryStage() const {
    return m_stallRecovery->recoveryStage();
}

bool LiveCapture::isAwaitingDevice() const {
    return m_stallRecovery->isAwaitingDevice();
}

bool LiveCapture::isRecovering() const {
    return m_stallRecovery->isRecovering();
}

double LiveCapture::liveEdgeSeconds() const {
    return m_writer ? m_writer->liveEdgeSeconds() : 0.0;
}

// Any scheme other than rtsp and rtsps counts, the same split startStream uses to choose its
// source. Neither member is cleared when a capture ends, so the answer goes on describing the last
// one.
bool LiveCapture::isStreamOverHTTP() const {
    if (m_sourceKind != SourceKind::stream || !m_streamURL)
        return false;
    const QString scheme = m_streamURL->scheme().toLower();
    return scheme != QLatin1String("rtsp") && scheme != QLatin1String("rtsps");
}

// Builds the message from parts that may be absent: an empty project adds no sentence, empty
// advice gives the standard one, and the mount point is named only when one is found. A file in
// /media/usb/demo on a disk mounted at /media/usb reads "/media/usb/demo (on the disk mounted at
// /media/usb)".
QString LiveCapture::fullDiskText(const QString& recordingPath, bool kept, const QString& project,
                                  const QString& advice) {
    const QFileInfo file(recordingPath);
    const QString volume = QStorageInfo(file.absolutePath()).rootPath();
    const QString where =
        file.absolutePath() +
        (volume.isEmpty() ? QString() : QStringLiteral(" (on the disk mounted at %1)").arg(volume));
    QString text = QStringLiteral("The disk is full, so the live capture stopped.\n\n");
    // The two-argument arg() fills both places in one pass, so a file name that itself contains
    // "%2" is left as it is.
    text += kept ? QStringLiteral("Everything recorded until then is kept in “%1”, in %2.")
                       .arg(file.fileName(), where)
                 : QStringLiteral("The recording in %1 could not be kept.").arg(where);
    if (!project.isEmpty())
        text += QLatin1Char(' ') + project;
    return text + QStringLiteral("\n\n") +
           (advice.isEmpty() ? QStringLiteral("Free up space on that disk before starting a new capture.")
                             : advice);
}

QString LiveCapture::diskAlmostFullText() {
    return QStringLiteral("The disk is almost full, so the live capture was stopped and saved.\n\n"
                          "Everything recorded up to this point is safe. Free up space before starting "
                          "a new capture.");
}

// The log line takes the first 80 characters, the handler gets the whole message.
void LiveCapture::report(const QString& message) {
    liveLog(QStringLiteral("error alert: ") + message.left(80));
    present(&LiveCapture::presentError, message);
}

void LiveCapture::inform(const QString& message) {
    liveLog(QStringLiteral("notice: ") + message.left(80));
    present(&LiveCapture::presentNotice, message);
}

// Takes a pointer to the member, not a copy of the handler, so the handler is looked up again when
// the timer fires: one that was replaced in between is used, one that was cleared is not called.
// If none is set at the time of the call, nothing is queued.
void LiveCapture::present(std::function<void(const QString&)> LiveCapture::*presenter,
                          const QString& message) {
    if (!(this->*presenter))
        return;
    // Told from the event loop, never from inside the step that called.
    QPointer<LiveCapture> weakSelf(this);
    QTimer::singleShot(0, this, [weakSelf, presenter, message] {
        if (weakSelf && (weakSelf.data()->*presenter))
            (weakSelf.data()->*presenter)(message);
    });
}

void LiveCapture::stateChanged() {
    Platform::NotificationCenter::defaultCenter().post(kStateNotification, this);
}

// --- starting ---------------------------------------------------------------------------------------

bool LiveCapture::mayStart(const std::optional<CaptureDestination>& destination,
                           std::optional<LiveCaptureQuality> quality,
                           const std::function<void(bool)>& completion) {
    // A refusal here has already called completion(false), so the caller must simply return. A
    // start during another start or a running capture is refused silently; unfinished saving and a
    // low disk are also reported. Since report() only queues its message, completion runs before
    // the user is told.
    if (m_isCapturing || m_isStarting) {
        completion(false);
        return false;
    }
    if (m_finalizer->isFinalizing()) {
        report(kStillSaving);
        completion(false);
        return false;
    }
    // Without a destination the check falls back to the videos folder, through recordingFolder.
    const std::optional<QString> directory =
        destination ? std::optional<QString>(destination->directory) : std::nullopt;
    if (lowDiskRefusal(directory)) {
        report(lowDiskText(quality));
        completion(false);
        return false;
    }
    return true;
}

QString LiveCapture::recordingFolder(const std::optional<QString>& directory) {
    return directory.value_or(Platform::StandardPaths::movies());
}

// An unknown amount of free space does not refuse a start. The limit itself does: 1,999,999,999
// free bytes are refused, 2,000,000,000 are enough.
bool LiveCapture::lowDiskRefusal(const std::optional<QString>& directory) const {
    const std::optional<qint64> free = m_options.freeSpace(recordingFolder(directory));
    return free && *free <= CaptureOutputFile::kStartMinimumFreeBytes;
}

QString LiveCapture::lowDiskText(std::optional<LiveCaptureQuality> quality) {
    const QString refusal =
        QStringLiteral("Not enough free disk space to record (less than 2 GB available).\n\n");
    // A missing quality means a stream, whose size per hour can only be given as a rough range.
    // With a quality the figure is computed: 4,500,000,000 bytes per hour is shown as "4.5 GB".
    if (!quality)
        return refusal +
               QStringLiteral(
                   "A stream recording needs roughly 1–2 GB per hour. Free up space and try again.");
    return refusal +
           QStringLiteral("A game recording at this quality needs roughly %1 GB per hour. Free up space and "
                          "try again.")
               .arg(double(LiveCaptureQualities::bytesPerHour(*quality)) / 1e9, 0, 'f', 1);
}

// Lets a caller test a folder apart from any start. It reports like mayStart but has no completion
// to call, and returns true when the start should not go ahead.
bool LiveCapture::refuseForLowDisk(const QString& directory, std::optional<LiveCaptureQuality> quality) {
    if (!lowDiskRefusal(directory))
        return false;
    report(lowDiskText(quality));
    return true;
}

// Checks, marks the start as under way and asks for the camera; the rest happens in
// finishCameraStart once the source is ready.
void LiveCapture::start(const std::optional<QString>& videoDeviceID,
                        const std::optional<QString>& audioDeviceUID, LiveCaptureQuality quality,
                        const std::optional<CaptureDestination>& destination,
                        std::function<void(bool started)> completion) {
    if (!mayStart(destination, quality, completion))
        return;
    beginStart();
    LiveCaptureSession::StartRequest request;
    request.videoDeviceID = videoDeviceID;
    request.audioDeviceUID = audioDeviceUID;
    request.quality = quality;
    QPointer<LiveCapture> weakSelf(this);
    m_options.makeCameraSource(request, [weakSelf, quality, videoDeviceID, audioDeviceUID, destination,
                                         completion](StartedSource started) {
        // The capture may be destroyed while the camera opens. A source that did open is then
        // stopped here, as nobody else would own it, and completion is not called.
        if (!weakSelf) {
            if (started.source)
                started.source->stop();
            return;
        }
        weakSelf->finishCameraStart(std::move(started), quality, videoDeviceID, audioDeviceUID, destination,
                                    completion);
    });
}

// m_isStarting keeps a second start out until failStart or finishStart clears it. Raising the
// generation cuts off the steps of an earlier capture that still wait in later().
void LiveCapture::beginStart() {
    m_isStarting = true;
    ++m_generation;
}

void LiveCapture::finishCameraStart(StartedSource started, LiveCaptureQuality quality,
                                    const std::optional<QString>& videoDeviceID,
                                    const std::optional<QString>& audioUID,
                                    const std::optional<CaptureDestination>& destination,
                                    const std::function<void(bool)>& completion) {
    // A source without a picture size counts as failed even if it opened, because the writer is
    // created with exactly this width and height. failStart then stops it.
    if (!started.source || started.source->outputWidth() < 1 || started.source->outputHeight() < 1) {
        QString message = QStringLiteral("Could not start the camera.");
        if (!started.failureText.isEmpty())
            message += QStringLiteral("\n\n") + started.failureText;
        else
            message +=
                QStringLiteral("\n\nCheck that the device is connected, that no other app (or another "
                               "Zentu window) is using it, and that you may use the camera (members of "
                               "the video group may).");
        failStart(started, message, completion);
        return;
    }
    // Read now, because adoptStartedSource moves the source out of `started` and the log line
    // below still needs the size.
    const int width = started.source->outputWidth();
    const int height = started.source->outputHeight();
    // Sound is recorded only if the caller named an audio device and the source really delivers
    // it. A device that was asked for but did not open gives a file without sound, not a failed
    // start.
    const bool audio = audioUID.has_value() && started.includesAudio;
    // On false the failure has been reported and completion called already.
    if (!adoptStartedSource(started, destination, audio, LiveCaptureQualities::videoBitrate(quality),
                            LiveCaptureQualities::frameRate(quality), m_options.cameraWarmupSeconds,
                            completion))
        return;
    m_sourceKind = SourceKind::device;
    // Drops the address of an earlier stream, which the recovery could otherwise still read
    // through its streamURL hook.
    m_streamURL.reset();
    LiveCaptureSession::StartRequest params;
    params.videoDeviceID = videoDeviceID;
    params.audioDeviceUID = audioUID;
    params.quality = quality;
    // Keeps the request together with the device it resolved to. This must come before
    // enterCapturing, which starts the timer that can lead to a rebuild.
    m_stallRecovery->setCameraTarget(params, started.deviceID, started.deviceName);
    enterCapturing(QStringLiteral("Zentu live game capture"));
    liveLog(QStringLiteral("capture started (%1, actual %2x%3) → %4")
                .arg(LiveCaptureQualities::rawValue(quality))
                .arg(width)
                .arg(height)
                .arg(*m_activeOutputPath));
    finishStart(completion);
}

void LiveCapture::startStream(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                              const std::optional<CaptureDestination>& destination,
                              std::function<void(bool started)> completion) {
    if (!mayStart(destination, std::nullopt, completion))
        return;
    beginStart();
    // This one flag picks the source maker here and, later, the wording of a failure in
    // finishStreamStart.
    const QString scheme = url.scheme().toLower();
    const bool rtsp = scheme == QLatin1String("rtsp") || scheme == QLatin1String("rtsps");
    QPointer<LiveCapture> weakSelf(this);
    auto ready = [weakSelf, rtsp, url, credentials, destination, completion](StartedSource started) {
        if (!weakSelf) {
            if (started.source)
                started.source->stop();
            return;
        }
        weakSelf->finishStreamStart(std::move(started), rtsp, url, credentials, destination, completion);
    };
    // With no maker for the kind of address, an empty result is delivered on a later turn. It then
    // takes the ordinary path of a failed start, so completion is still called.
    if (rtsp && m_options.makeRTSPSource)
        m_options.makeRTSPSource(url, credentials, kStreamTimeoutSeconds, ready);
    else if (!rtsp && m_options.makeStreamSource)
        m_options.makeStreamSource(url, kStreamTimeoutSeconds, nullptr, ready);
    else
        QTimer::singleShot(0, this, [ready] { ready(StartedSource{}); });
}

void LiveCapture::finishStreamStart(StartedSource started, bool rtsp, const QUrl& url,
                                    const std::optional<RTSPCredentials>& credentials,
                                    const std::optional<CaptureDestination>& destination,
                                    const std::function<void(bool)>& completion) {
    if (!started.source || started.source->outputWidth() < 1 || started.source->outputHeight() < 1) {
        // The source's own reason is preferred; the general texts below are for a source that gave
        // none.
        if (!started.failureText.isEmpty()) {
            // The source knows why: a refused login, a wrong address.
            failStart(started, started.failureText, completion);
            return;
        }
        failStart(
            started,
            rtsp ? QStringLiteral("Could not start recording the feed.\n\nThe camera or server stopped "
                                  "responding while connecting. Check the address, the username and "
                                  "password, and that the camera is reachable from this computer.")
                 : QStringLiteral("Could not start recording the stream.\n\nThe stream stopped delivering "
                                  "video while connecting. Check the URL and try again."),
            completion);
        return;
    }
    const int width = started.source->outputWidth();
    const int height = started.source->outputHeight();
    // The bitrate depends on the height alone: 1920x1080 gets 4,000,000, 1280x720 gets 2,500,000,
    // and an upright 720x1280 picture gets 4,000,000 because its height is 1280. Streams are
    // written with a frame rate of 30 and no warm-up, so their first timed frame is already kept.
    if (!adoptStartedSource(started, destination, started.includesAudio,
                            height >= 1080 ? 4'000'000 : 2'500'000, 30, 0.0, completion))
        return;
    m_sourceKind = SourceKind::stream;
    m_streamURL = url;
    // As with a camera, the target must be known before the stall timer starts. The address is
    // passed in its redacted form.
    m_stallRecovery->setStreamTarget(credentials, Platform::Log::redactedUrl(url));
    enterCapturing(QStringLiteral("Zentu live stream capture"));
    liveLog(QStringLiteral("stream capture started (%1x%2) → %3")
                .arg(width)
                .arg(height)
                .arg(*m_activeOutputPath));
    finishStart(completion);
}

// Ends a start that did not work out, with or without a source. m_isStarting falls last, so a new
// start made from inside completion is still refused by mayStart.
void LiveCapture::failStart(StartedSource& started, const QString& message,
                            const std::function<void(bool)>& completion) {
    if (started.source)
        started.source->stop();
    report(message);
    completion(false);
    m_isStarting = false;
}

// Creates the writer before it takes the source: if the file cannot be made, the source is still
// in `started`, where failStart can stop it. A false return means failStart has run, so the caller
// must not call completion again.
bool LiveCapture::adoptStartedSource(StartedSource& started,
                                     const std::optional<CaptureDestination>& destination, bool audio,
                                     int bitrate, int frameRate, double warmupSeconds,
                                     const std::function<void(bool)>& completion) {
    const QString path = CaptureOutputFile::buildOutputPath(destination, m_options.now());
    const int width = started.source->outputWidth();
    const int height = started.source->outputHeight();
    m_writer = RecordingWriter::create(path, width, height, audio, RecordingWriter::Profile::liveCapture,
                                       bitrate, frameRate);
    if (!m_writer) {
        failStart(started,
                  QStringLiteral("Could not create the recording file at ") + path + QStringLiteral("."),
                  completion);
        return false;
    }
    m_writerIncludesAudio = audio;
    m_capture = std::move(started.source);
    // The tallies of retired sources belong to one capture and start from nothing with each new
    // one. Recovery does not come through here, so they survive a rebuild.
    m_retiredRestarts = {};
    m_retiredUnfetched = {};
    m_retiredHeld.reset();
    // Needs m_writer and m_writerIncludesAudio as set above, because the callbacks take both from
    // the members at the time of wiring.
    wireCallbacks(*m_capture, warmupSeconds);
    startLiveReviewEncode(width, height, audio);
    m_activeOutputPath = m_writer->outputPath();
    return true;
}

// Listeners hear of the new state before the caller's completion. As in failStart, the flag falls
// last and a start from inside completion is refused.
void LiveCapture::finishStart(const std::function<void(bool)>& completion) {
    stateChanged();
    completion(true);
    m_isStarting = false;
}

// Switches the capture on once source, writer and recovery target are in place. The flags are set
// before onStatusShow, so a callback that asks finds a running, unpaused capture, and the monitors
// come last.
void LiveCapture::enterCapturing(const QString& reason) {
    m_previewWithdrawn = false;
    m_endedByFailure = false;
    m_stallRecovery->resetLadder();
    m_isCapturing = true;
    m_isPaused = false;
    // Sleep is held off for as long as this token lives; endSleepActivity lets it go.
    m_sleepActivity = m_options.inhibitSleep(reason);
    if (onStatusShow)
        onStatusShow();
    startDiskMonitor();
    startStallMonitor();
}

// Connects a source to the current writer, for a first start and again for every rebuilt source.
// The sample callbacks hold the writer weakly and do not touch this object, so a source that still
// delivers late can neither keep the writer alive nor reach a destroyed capture.
void LiveCapture::wireCallbacks(LiveCaptureSource& source, double warmupSeconds) {
    std::weak_ptr<RecordingWriter> weakWriter = m_writer;
    // Shared, so that copies of the callback agree on the first time. Each wiring makes a new one,
    // which is why a rebuilt source goes through its warm-up again.
    auto firstFrame = std::make_shared<std::optional<Platform::MediaTime>>();
    std::shared_ptr<PictureDistortionWatch::FrameSlot> distortionSlot = m_distortionWatch->frameSlot();
    source.onVideoSample = [weakWriter, firstFrame, warmupSeconds,
                            distortionSlot](const SampleBuffer& sample) {
        const std::shared_ptr<RecordingWriter> writer = weakWriter.lock();
        if (!writer)
            return;
        const Platform::MediaTime time = sample.presentationTime();
        if (!*firstFrame)
            *firstFrame = time;
        if (!time.isValid() || !(*firstFrame)->isValid())
            return;
        // Frames of the warm-up are dropped, neither written nor offered to the distortion watch.
        // With a warm-up of 1.5 s and a first frame at 100.0, a frame at 101.25 is dropped and one
        // at 101.5 is written. With 0 the first frame passes, but one timed before it does not.
        const double elapsed = (time - **firstFrame).seconds();
        if (!std::isfinite(elapsed) || elapsed < warmupSeconds)
            return;
        distortionSlot->offer(sample.imageBuffer()); // kept only while the distortion watch is armed
        writer->appendVideo(sample);
    };
    if (m_writerIncludesAudio) {
        source.onAudioSample = [weakWriter](const SampleBuffer& sample) {
            if (const std::shared_ptr<RecordingWriter> writer = weakWriter.lock())
                writer->enqueueAudio(sample, false);
        };
    } else {
        // A file made without sound must not be sent any, whatever the source delivers.
        source.onAudioSample = nullptr;
    }
    // Lets the source ask how far the file has got. The answer is none once the writer is gone.
    source.recordedUntilProvider = [weakWriter]() -> std::optional<double> {
        const std::shared_ptr<RecordingWriter> writer = weakWriter.lock();
        return writer ? writer->recordedUntilHostSeconds() : std::nullopt;
    };
    QPointer<LiveCapture> weakSelf(this);
    // Queued to the application's thread, so the recovery, which may retire this very source,
    // never runs inside the source's own callback. Whether the capture still exists is tested only
    // there, after the hop.
    source.onRuntimeError = [weakSelf](const QString& description) {
        Platform::invokeOn(
            QCoreApplication::instance(),
            [weakSelf, description] {
                if (weakSelf)
                    weakSelf->m_stallRecovery->handleRuntimeError(description);
            },
            Qt::QueuedConnection);
    };
}

// Starts a second encoding beside the recording, fed by the writer as its sink. A review left from
// before is stopped first and its segments deleted.
void LiveCapture::startLiveReviewEncode(int width, int height, bool includesAudio) {
    if (m_liveReviewWriter)
        m_liveReviewWriter->stop(true);
    m_liveReviewWriter.reset();
    if (!m_options.liveReview || !m_writer)
        return;
    if (!includesAudio)
        RecordingWriter::appendDiagnostic(
            QStringLiteral("[Zentu.LiveHLS] capture has no audio device — "
                           "synthesising a silent track (a video-only HLS stream "
                           "never clocks)\n"));
    m_liveReviewWriter = LiveHLSWriter::create(width, height, includesAudio);
    // If no review writer could be made, the capture simply records without a live review.
    if (m_liveReviewWriter)
        m_writer->setLiveReviewSink(m_liveReviewWriter);
}

// Empties the member and takes the sink off the recording writer before the review is stopped, so
// the writer no longer feeds one that has ended. Calling it again does nothing more.
void LiveCapture::stopLiveReviewEncode(bool deleteSegments) {
    std::shared_ptr<LiveHLSWriter> review = std::move(m_liveReviewWriter);
    m_liveReviewWriter.reset();
    if (m_writer)
        m_writer->setLiveReviewSink(nullptr);
    if (review)
        review->stop(deleteSegments);
}

// Gives the seconds to add to a review time to get the recording time. With the review starting at
// 12.5 and the recording at 10.0 the offset is 2.5, so second 4 of the review is second 6.5 of the
// file. There is none until both have published a valid start, nor when the review would begin
// before the recording.
std::optional<double> LiveCapture::reviewToRecordingOffsetSeconds() const {
    if (!m_liveReviewWriter || !m_writer)
        return std::nullopt;
    const std::optional<Platform::MediaTime> origin = m_liveReviewWriter->publishedSessionOrigin();
    const std::optional<Platform::MediaTime> start = m_writer->publishedSessionStartPTS();
    if (!origin || !start || !origin->isValid() || !start->isValid())
        return std::nullopt;
    const double offset = (*origin - *start).seconds();
    if (!std::isfinite(offset) || offset < 0)
        return std::nullopt;
    return offset;
}

// --- ending -----------------------------------------------------------------------------------------

void LiveCapture::stop() {
    // The order matters. m_isCapturing falls first, so a callback below that calls stop() or
    // discard() returns at once. The finalizer is begun before onCaptureEnded and stateChanged, so
    // listeners who ask isFinalizing() see its new state. The live review is not ended here: the
    // finalizer has a hook for that.
    if (!m_isCapturing)
        return;
    m_isCapturing = false;
    m_isPaused = false;
    m_finalizer->begin(m_activeOutputPath);
    m_distortionWatch->end();
    if (onCaptureEnded)
        onCaptureEnded();
    endSleepActivity();
    stateChanged();
    // Source and writer move into locals, so the members are already empty while the source shuts
    // down. The local pointer keeps the writer alive until the finalizer takes it.
    std::unique_ptr<LiveCaptureSource> source = std::move(m_capture);
    std::shared_ptr<RecordingWriter> writer = std::move(m_writer);
    m_activeOutputPath.reset();
    const int frames = writer ? writer->appendedFrames() : 0;
    // What the source did not send, or the encoder could not take, is told once the file is saved
    // (a failure says so itself).
    const QString notice = writer && !m_endedByFailure ? unrecordedNotice(*writer, source.get()) : QString();
    // The notice above has already read the source, so only now may it stop. The view lets go of
    // its picture first, as in retireSource.
    if (source) {
        withdrawPreview();
        source->stop();
    }
    m_finalizer->finalize(writer, frames, notice);
}

// Ends more than the hold on sleep: both monitor timers go too. The next enterCapturing makes new
// ones.
void LiveCapture::endSleepActivity() {
    m_sleepActivity.reset();
    delete m_diskMonitorTimer;
    m_diskMonitorTimer = nullptr;
    delete m_stallMonitorTimer;
    m_stallMonitorTimer = nullptr;
}

// Follows the same order as stop() but keeps nothing: the finalizer is begun without a path and
// told to discard the writer.
void LiveCapture::discard() {
    if (!m_isCapturing)
        return;
    m_isCapturing = false;
    m_isPaused = false;
    m_finalizer->begin(std::nullopt);
    // Done while m_writer is still set, because the review can only be taken off the writer
    // through that member.
    stopLiveReviewEncode(true);
    m_distortionWatch->end();
    if (onCaptureEnded)
        onCaptureEnded();
    endSleepActivity();
    stateChanged();
    std::unique_ptr<LiveCaptureSource> source = std::move(m_capture);
    std::shared_ptr<RecordingWriter> writer = std::move(m_writer);
    m_activeOutputPath.reset();
    if (source) {
        withdrawPreview();
        source->stop();
    }
    m_finalizer->discard(writer);
}

void LiveCapture::discardWithConfirmation() {
    if (!m_isCapturing)
        return;
    // Without a confirmDiscard handler nothing is discarded. If the capture ends while the
    // question is open, discard() finds m_isCapturing false and leaves the saved recording alone.
    if (confirmDiscard && confirmDiscard())
        discard();
}

// Only the writer is told to pause. The source is not touched and goes on delivering, so resuming
// needs no new start.
void LiveCapture::togglePause() {
    if (!m_isCapturing)
        return;
    m_isPaused = !m_isPaused;
    if (m_writer)
        m_writer->setPaused(m_isPaused);
    if (onStatusPaused)
        onStatusPaused(m_isPaused);
    stateChanged();
}

// --- the disk ---------------------------------------------------------------------------------------

void LiveCapture::startDiskMonitor() {
    delete m_diskMonitorTimer;
    m_diskMonitorTimer = new QTimer(this);
    connect(m_diskMonitorTimer, &QTimer::timeout, this, &LiveCapture::checkDiskSpaceMidGame);
    // The option is in seconds and the timer takes milliseconds: 2.5 becomes 2500.
    m_diskMonitorTimer->start(int(std::lround(m_options.diskCheckSeconds * 1000)));
}

void LiveCapture::checkDiskSpaceMidGame() {
    if (!m_isCapturing || !m_activeOutputPath)
        return;
    // The volume the recording is written on.
    const std::optional<qint64> free = m_options.freeSpace(*m_activeOutputPath);
    // An unknown amount lets the capture run on. The limit itself ends it: 299,999,999 free bytes
    // stop the capture, 300,000,000 do not.
    if (!free || *free > CaptureOutputFile::kRunningMinimumFreeBytes)
        return;
    liveLog(QStringLiteral("disk nearly full (%1 bytes free) — stopping capture").arg(*free));
    // Copied because stop() clears m_activeOutputPath, and the message afterwards still needs the
    // path.
    const QString recordingPath = *m_activeOutputPath;
    stop();
    // Told as a movie that found no room is: once the recording is handed over and the project saved.
    tellStoppedForFullDisk(recordingPath, FullDiskStop::nearlyFull);
}

// Reached from the disk monitor with nearlyFull and from the recovery with noRoom. A handler, when
// set, takes over the telling completely; the built-in text is the fallback, and for noRoom it
// says that the recording was kept.
void LiveCapture::tellStoppedForFullDisk(const QString& recordingPath, FullDiskStop why) {
    if (onStoppedForFullDisk)
        onStoppedForFullDisk(recordingPath, why);
    else
        report(why == FullDiskStop::nearlyFull ? diskAlmostFullText() : fullDiskText(recordingPath, true));
}

// --- the stall watchdog -----------------------------------------------------------------------------

void LiveCapture::startStallMonitor() {
    // The watch is restarted before the new timer can tick, so the first check already works from
    // this start.
    m_stallRecovery->restartWatch();
    delete m_stallMonitorTimer;
    m_stallMonitorTimer = new QTimer(this);
    connect(m_stallMonitorTimer, &QTimer::timeout, this, &LiveCapture::checkFrameStall);
    m_stallMonitorTimer->start(int(std::lround(m_options.stallTickSeconds * 1000)));
}

// Needs no test of m_isCapturing, because the timer that calls it is removed when a capture ends.
// What counts as a stall, and what follows from it, is decided in the recovery.
void LiveCapture::checkFrameStall() {
    m_stallRecovery->checkFrameStall();
}
