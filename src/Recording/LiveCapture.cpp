#include "Recording/LiveCapture.h"

#include "Platform/HandOver.h"
#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/PreviewSurface.h"
#include "Platform/Media/SampleBuffer.h"
#include "Platform/NotificationCenter.h"
#include "Platform/StandardPaths.h"
#include "Recording/LiveCaptureNetworkSources.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/RecordingWriter.h"
#include "Recording/SleepInhibitor.h"
#include "Recording/USBDeviceReset.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QStorageInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Platform::Media::SampleBuffer;

namespace {
const QString kLivePrefix = QStringLiteral("[Zentu.Live]");
const QString kStateNotification = QStringLiteral("ZentuLiveCaptureStateDidChange");
const QString kStillSaving =
    QStringLiteral("Zentu is still saving the previous capture. Try again in a moment.");
const QString kNoPicture = QStringLiteral(
    "This source never sent a picture, so there was nothing to record. Check the address, and if the "
    "connection is slow, give it longer before starting.");
constexpr int kProgressFrames = 10;
constexpr double kStallSeconds = 12.0;
constexpr double kSourceAliveSeconds = 6.0;
// Data that keeps arriving holds the stall verdict only while it still makes pictures: a link that
// has received bytes but given no picture for this long records nothing (a trickle, not a slow link).
constexpr double kPictureHoldLimitSeconds = 30.0;
// The link badge says the capture waits for its source once no picture came for this long (a
// stream's segments may come a few seconds apart).
constexpr double kWaitingNoticeSeconds = 8.0;
// After an outage the badge keeps its count and the time not recorded this long.
constexpr double kOutageNoteSeconds = 60.0;
constexpr double kStreamTimeoutSeconds = 15.0;

void liveLog(const QString& text) {
    Platform::Log::info(kLivePrefix, text);
}

void diagnostic(const QString& text) {
    RecordingWriter::appendDiagnostic(kLivePrefix + QLatin1Char(' ') + text + QLatin1Char('\n'));
}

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

bool defaultIsReadableMovie(const QString& path) {
    if (!QFileInfo(path).isFile())
        return false;
    const auto asset =
        Platform::Media::MediaAsset::loadSync(Platform::Media::MediaLocation::localFile(path), 3000);
    return asset && asset->status() == Platform::Media::MediaAsset::Status::Loaded &&
           asset->duration().isValid() && asset->duration().seconds() > 0;
}

// "42 s", "1 min 25 s".
QString spokenDuration(double seconds) {
    const long total = std::max(1L, std::lround(seconds));
    if (total < 60)
        return QStringLiteral("%1 s").arg(total);
    return QStringLiteral("%1 min %2 s").arg(total / 60).arg(total % 60);
}

QString shortSeconds(double seconds) {
    QString text = QString::number(seconds, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
} // namespace

LiveCapture::LiveCapture()
    : LiveCapture(Options()) {}

LiveCapture::LiveCapture(Options options)
    : m_options(std::move(options)) {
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
    if (!m_options.isReadableMovie)
        m_options.isReadableMovie = defaultIsReadableMovie;
    if (!m_options.clock)
        m_options.clock = [] { return Platform::Media::HostClock::nowSeconds(); };
    if (!m_options.now)
        m_options.now = [] { return QDateTime::currentDateTime(); };
    if (!m_options.inhibitSleep)
        m_options.inhibitSleep = [](const QString& reason) -> std::shared_ptr<void> {
            return std::shared_ptr<SleepInhibitor>(SleepInhibitor::begin(reason));
        };
    m_stallLastProgressAt = now();
    PictureDistortionWatch::Host host;
    host.schedule = [this](double seconds, std::function<void()> step) {
        later(seconds, m_generation, std::move(step));
    };
    host.isCapturing = [this] { return m_isCapturing; };
    host.mayCure = [this] { return !m_recoveryInProgress && !m_awaitingDevice; };
    host.cureRebuild = [this](bool usbReset, bool matchSerialToken) {
        beginCureRebuild(usbReset, matchSerialToken);
    };
    host.presentAdvice = [this](const QString& message) { report(message); };
    m_distortionWatch =
        std::make_unique<PictureDistortionWatch>(std::move(host), m_options.distortionCheckDelays);
}

// A pending finalize still finishes its file; its completion then only logs.
LiveCapture::~LiveCapture() {
    *m_alive = false;
    retireSource();
    stopLiveReviewEncode(true); // its session folder goes with the capture
}

void LiveCapture::retireSource() {
    if (!m_capture)
        return;
    withdrawPreview();
    m_capture->stop();
    m_capture.reset();
}

void LiveCapture::withdrawPreview() {
    if (m_previewWithdrawn)
        return; // the view holds no picture of the source already
    m_previewWithdrawn = true;
    if (onPreviewWithdrawn)
        onPreviewWithdrawn();
}

double LiveCapture::now() const {
    return m_options.clock();
}

void LiveCapture::later(double seconds, int generation, std::function<void()> step) {
    QTimer::singleShot(int(std::lround(seconds * 1000)), this, [this, generation, step = std::move(step)] {
        if (generation == m_generation)
            step();
    });
}

double LiveCapture::liveEdgeSeconds() const {
    return m_writer ? m_writer->liveEdgeSeconds() : 0.0;
}

bool LiveCapture::isStreamOverHTTP() const {
    if (m_sourceKind != SourceKind::stream || !m_streamURL)
        return false;
    const QString scheme = m_streamURL->scheme().toLower();
    return scheme != QLatin1String("rtsp") && scheme != QLatin1String("rtsps");
}

LinkStatus LiveCapture::linkStatus() const {
    const LinkStatus source = m_capture ? m_capture->linkStatus() : LinkStatus::quiet();
    if (!m_isCapturing || !m_writer)
        return source;
    const std::optional<double> sincePicture = m_writer->secondsSinceLastPicture();
    const bool waiting = m_recoveryInProgress || m_awaitingDevice || !m_capture ||
                         (!m_isPaused && sincePicture && *sincePicture >= kWaitingNoticeSeconds);
    if (waiting) {
        QString subject;
        if (m_recoveryInProgress)
            subject = m_sourceKind == SourceKind::device ? QStringLiteral("RESTARTING CAMERA")
                                                         : QStringLiteral("RECONNECTING");
        else
            subject = isStreamOverHTTP() ? QStringLiteral("WAITING FOR STREAM")
                                         : QStringLiteral("WAITING FOR CAMERA");
        return LinkStatus::warning(LinkNote{
            subject, QStringLiteral("%1s NOT RECORDED").arg(std::lround(sincePicture.value_or(0.0)))});
    }
    if (!source.isQuiet())
        return source;
    const int outages = m_writer->outageCount();
    if (const std::optional<double> sinceOutage = m_writer->secondsSinceOutageEnded();
        outages > 0 && sinceOutage && *sinceOutage < kOutageNoteSeconds)
        return LinkStatus::note(QStringLiteral("%1 OUTAGE%2 • %3s NOT RECORDED")
                                    .arg(outages)
                                    .arg(outages == 1 ? QString() : QStringLiteral("S"))
                                    .arg(std::lround(m_writer->unrecordedSeconds())));
    return source;
}

QString LiveCapture::unrecordedNotice(int outages, double seconds) const {
    const QString source = m_sourceKind == SourceKind::device ? QStringLiteral("camera")
                           : isStreamOverHTTP()               ? QStringLiteral("stream")
                                                              : QStringLiteral("network camera");
    return QStringLiteral("Part of the game was not recorded.\n\nThe %1 sent no picture %2, for %3 in all. "
                          "The recording is black there, or leaves out a short stretch; everything else was "
                          "saved.")
        .arg(source, outages <= 1 ? QStringLiteral("once") : QStringLiteral("%1 times").arg(outages),
             spokenDuration(seconds));
}

void LiveCapture::report(const QString& message) {
    liveLog(QStringLiteral("error alert: ") + message.left(80));
    if (presentError) {
        QPointer<LiveCapture> weakSelf(this);
        QTimer::singleShot(0, this, [weakSelf, message] {
            if (weakSelf && weakSelf->presentError)
                weakSelf->presentError(message);
        });
    }
}

void LiveCapture::stateChanged() {
    Platform::NotificationCenter::defaultCenter().post(kStateNotification, this);
}

// --- starting ---------------------------------------------------------------------------------------

bool LiveCapture::mayStart(const std::optional<CaptureDestination>& destination, const QString& lowDiskText,
                           const std::function<void(bool)>& completion) {
    if (m_isCapturing || m_isStarting) {
        completion(false);
        return false;
    }
    if (m_isFinalizing) {
        report(kStillSaving);
        completion(false);
        return false;
    }
    if (lowDiskRefusal(destination ? std::optional<QString>(destination->directory) : std::nullopt)) {
        report(lowDiskText);
        completion(false);
        return false;
    }
    return true;
}

bool LiveCapture::lowDiskRefusal(const std::optional<QString>& directory) const {
    const std::optional<qint64> free =
        m_options.freeSpace(directory.value_or(Platform::StandardPaths::movies()));
    return free && *free <= CaptureOutputFile::kStartMinimumFreeBytes;
}

QString LiveCapture::lowDiskText(std::optional<LiveCaptureQuality> quality) {
    if (!quality)
        return QStringLiteral("Not enough free disk space to record (less than 2 GB available).\n\nA stream "
                              "recording needs roughly 1–2 GB per hour. Free up space and try again.");
    return QStringLiteral(
               "Not enough free disk space to record (less than 2 GB available).\n\nA game "
               "recording at this quality needs roughly %1 GB per hour. Free up space and try again.")
        .arg(double(LiveCaptureQualities::bytesPerHour(*quality)) / 1e9, 0, 'f', 1);
}

bool LiveCapture::refuseForLowDisk(const QString& directory, std::optional<LiveCaptureQuality> quality) {
    if (!lowDiskRefusal(directory))
        return false;
    report(lowDiskText(quality));
    return true;
}

void LiveCapture::start(const std::optional<QString>& videoDeviceID,
                        const std::optional<QString>& audioDeviceUID, LiveCaptureQuality quality,
                        const std::optional<CaptureDestination>& destination,
                        std::function<void(bool started)> completion) {
    if (!mayStart(destination, lowDiskText(quality), completion))
        return;
    beginStart();
    LiveCaptureSession::StartRequest request;
    request.videoDeviceID = videoDeviceID;
    request.audioDeviceUID = audioDeviceUID;
    request.quality = quality;
    QPointer<LiveCapture> weakSelf(this);
    m_options.makeCameraSource(request, [weakSelf, quality, videoDeviceID, audioDeviceUID, destination,
                                         completion](StartedSource started) {
        if (!weakSelf) {
            if (started.source)
                started.source->stop();
            return;
        }
        weakSelf->finishCameraStart(std::move(started), quality, videoDeviceID, audioDeviceUID, destination,
                                    completion);
    });
}

void LiveCapture::beginStart() {
    m_isStarting = true;
    ++m_generation;
}

void LiveCapture::finishCameraStart(StartedSource started, LiveCaptureQuality quality,
                                    const std::optional<QString>& videoDeviceID,
                                    const std::optional<QString>& audioUID,
                                    const std::optional<CaptureDestination>& destination,
                                    const std::function<void(bool)>& completion) {
    if (!started.source || started.source->outputWidth() < 1 || started.source->outputHeight() < 1) {
        if (started.source)
            started.source->stop();
        QString message = QStringLiteral("Could not start the camera.");
        if (!started.failureText.isEmpty())
            message += QStringLiteral("\n\n") + started.failureText;
        else
            message +=
                QStringLiteral("\n\nCheck that the device is connected, that no other app (or another "
                               "Zentu window) is using it, and that you may use the camera (members of "
                               "the video group may).");
        report(message);
        completion(false);
        m_isStarting = false;
        return;
    }
    const QString path = CaptureOutputFile::buildOutputPath(destination, m_options.now());
    const int width = started.source->outputWidth();
    const int height = started.source->outputHeight();
    const bool audio = audioUID.has_value() && started.includesAudio;
    if (!makeWriter(path, width, height, audio, LiveCaptureQualities::videoBitrate(quality),
                    LiveCaptureQualities::frameRate(quality))) {
        started.source->stop();
        report(QStringLiteral("Could not create the recording file at ") + path + QStringLiteral("."));
        completion(false);
        m_isStarting = false;
        return;
    }
    m_writerIncludesAudio = audio;
    m_capture = std::move(started.source);
    wireCallbacks(*m_capture, m_options.cameraWarmupSeconds);
    startLiveReviewEncode(width, height, audio);
    m_activeOutputPath = m_writer->outputPath();
    m_sourceKind = SourceKind::device;
    m_streamURL.reset();
    LiveCaptureSession::StartRequest params;
    params.videoDeviceID = videoDeviceID;
    params.audioDeviceUID = audioUID;
    params.quality = quality;
    m_startParams = params;
    m_lastDeviceID = started.deviceID;
    m_lastDeviceName = started.deviceName;
    enterCapturing(QStringLiteral("Zentu live game capture"));
    liveLog(QStringLiteral("capture started (%1, actual %2x%3) → %4")
                .arg(LiveCaptureQualities::rawValue(quality))
                .arg(width)
                .arg(height)
                .arg(*m_activeOutputPath));
    stateChanged();
    completion(true);
    m_isStarting = false;
}

void LiveCapture::startStream(const QUrl& url, const std::optional<RTSPCredentials>& credentials,
                              const std::optional<CaptureDestination>& destination,
                              std::function<void(bool started)> completion) {
    if (!mayStart(destination, lowDiskText(std::nullopt), completion))
        return;
    beginStart();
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
    if (rtsp && m_options.makeRTSPSource)
        m_options.makeRTSPSource(url, credentials, kStreamTimeoutSeconds, ready);
    else if (!rtsp && m_options.makeStreamSource)
        m_options.makeStreamSource(url, kStreamTimeoutSeconds, ready);
    else
        QTimer::singleShot(0, this, [ready] { ready(StartedSource{}); });
}

void LiveCapture::finishStreamStart(StartedSource started, bool rtsp, const QUrl& url,
                                    const std::optional<RTSPCredentials>& credentials,
                                    const std::optional<CaptureDestination>& destination,
                                    const std::function<void(bool)>& completion) {
    if (!started.source || started.source->outputWidth() < 1 || started.source->outputHeight() < 1) {
        if (started.source)
            started.source->stop();
        if (!started.failureText.isEmpty()) {
            report(started.failureText); // the source knows why: a refused login, a wrong address
            completion(false);
            m_isStarting = false;
            return;
        }
        report(rtsp ? QStringLiteral("Could not start recording the feed.\n\nThe camera or server stopped "
                                     "responding while connecting. Check the address, the username and "
                                     "password, and that the camera is reachable from this computer.")
                    : QStringLiteral("Could not start recording the stream.\n\nThe stream stopped delivering "
                                     "video while connecting. Check the URL and try again."));
        completion(false);
        m_isStarting = false;
        return;
    }
    const bool audio = started.includesAudio;
    const QString path = CaptureOutputFile::buildOutputPath(destination, m_options.now());
    const int width = started.source->outputWidth();
    const int height = started.source->outputHeight();
    if (!makeWriter(path, width, height, audio, height >= 1080 ? 4'000'000 : 2'500'000, 30)) {
        started.source->stop();
        report(QStringLiteral("Could not create the recording file at ") + path + QStringLiteral("."));
        completion(false);
        m_isStarting = false;
        return;
    }
    m_writerIncludesAudio = audio;
    m_capture = std::move(started.source);
    wireCallbacks(*m_capture, 0.0);
    startLiveReviewEncode(width, height, audio);
    m_activeOutputPath = m_writer->outputPath();
    m_sourceKind = SourceKind::stream;
    m_streamURL = url;
    m_streamCredentials = credentials;
    m_startParams.reset();
    m_lastDeviceID.reset();
    m_lastDeviceName = Platform::Log::redactedUrl(url);
    enterCapturing(QStringLiteral("Zentu live stream capture"));
    liveLog(QStringLiteral("stream capture started (%1x%2) → %3")
                .arg(width)
                .arg(height)
                .arg(*m_activeOutputPath));
    stateChanged();
    completion(true);
    m_isStarting = false;
}

bool LiveCapture::makeWriter(const QString& path, int width, int height, bool audio, int bitrate,
                             int frameRate) {
    m_writer = RecordingWriter::create(path, width, height, audio, RecordingWriter::Profile::liveCapture,
                                       bitrate, frameRate);
    return m_writer != nullptr;
}

void LiveCapture::enterCapturing(const QString& reason) {
    m_previewWithdrawn = false;
    m_endedByFailure = false;
    m_recoveryStage = 0;
    m_awaitingDevice = false;
    m_waitRetryUseUSBReset = false;
    m_recoveryInProgress = false;
    m_isCapturing = true;
    m_isPaused = false;
    m_sleepActivity = m_options.inhibitSleep(reason);
    if (onStatusShow)
        onStatusShow();
    startDiskMonitor();
    startStallMonitor();
}

void LiveCapture::wireCallbacks(LiveCaptureSource& source, double warmupSeconds) {
    std::weak_ptr<RecordingWriter> weakWriter = m_writer;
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
        source.onAudioSample = nullptr;
    }
    QPointer<LiveCapture> weakSelf(this);
    source.onRuntimeError = [weakSelf](const QString& description) {
        Platform::invokeOn(
            QCoreApplication::instance(),
            [weakSelf, description] {
                if (weakSelf)
                    weakSelf->handleRuntimeError(description);
            },
            Qt::QueuedConnection);
    };
}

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
    if (m_liveReviewWriter)
        m_writer->setLiveReviewSink(m_liveReviewWriter);
}

void LiveCapture::stopLiveReviewEncode(bool deleteSegments) {
    std::shared_ptr<LiveHLSWriter> review = std::move(m_liveReviewWriter);
    m_liveReviewWriter.reset();
    if (m_writer)
        m_writer->setLiveReviewSink(nullptr);
    if (review)
        review->stop(deleteSegments);
}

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
    if (!m_isCapturing)
        return;
    m_isCapturing = false;
    m_isPaused = false;
    beginFinalizing(true);
    m_distortionWatch->end();
    if (onCaptureEnded)
        onCaptureEnded();
    endSleepActivity();
    stateChanged();
    std::unique_ptr<LiveCaptureSource> source = std::move(m_capture);
    std::shared_ptr<RecordingWriter> writer = std::move(m_writer);
    m_activeOutputPath.reset();
    const int frames = writer ? writer->appendedFrames() : 0;
    // What the source did not send is told once the file is saved (a failure says so itself).
    const int outages = writer && !m_endedByFailure ? writer->outageCount() : 0;
    const double unrecorded = outages > 0 ? writer->unrecordedSeconds() : 0.0;
    const QString notice = unrecorded >= 1.0 ? unrecordedNotice(outages, unrecorded) : QString();
    if (source) {
        withdrawPreview();
        source->stop();
    }
    const int generation = m_generation;
    if (writer) {
        std::weak_ptr<bool> alive = m_alive;
        writer->finalize([this, alive, generation, frames, notice](std::optional<QString> path) {
            if (alive.expired()) {
                if (path)
                    liveLog(QStringLiteral("saved ") + *path);
                return;
            }
            deliverFinalized(generation, path, frames);
            if (path && !notice.isEmpty())
                report(notice);
        });
        // The review encoder stops once the writer has reported; keep it until then.
        m_writer = nullptr;
    } else {
        diagnostic(QStringLiteral("stop() with no writer — nothing to finalize"));
        if (onStatusHide)
            onStatusHide(std::nullopt);
        stopLiveReviewEncode(true);
        endFinalizing(generation);
    }
}

void LiveCapture::deliverFinalized(int generation, const std::optional<QString>& path, int frames) {
    if (std::find(m_deliveredGenerations.begin(), m_deliveredGenerations.end(), generation) !=
        m_deliveredGenerations.end()) {
        if (path)
            liveLog(QStringLiteral("late report of a capture already handed over: ") + *path);
        return;
    }
    m_deliveredGenerations.push_back(generation);
    if (generation == m_generation && onStatusHide)
        onStatusHide(path);
    if (!path) {
        report(frames == 0 ? kNoPicture : QStringLiteral("The live capture failed to finalize."));
    } else {
        m_lastOutputPath = *path;
        liveLog(QStringLiteral("saved ") + *path);
        diagnostic(QStringLiteral("saved ") + *path);
        if (onFinalized)
            onFinalized(*path);
    }
    if (generation == m_generation) {
        stopLiveReviewEncode(true);
        later(m_options.finalizeSettleSeconds, generation, [this, generation] { endFinalizing(generation); });
    }
}

void LiveCapture::beginFinalizing(bool keepFile) {
    m_isFinalizing = true;
    delete m_finalizeWatchdog;
    m_finalizeWatchdog = new QTimer(this);
    m_finalizeWatchdog->setSingleShot(true);
    const int generation = m_generation;
    const std::optional<QString> path = keepFile ? m_activeOutputPath : std::nullopt;
    connect(m_finalizeWatchdog, &QTimer::timeout, this, [this, generation, path] {
        if (!m_isFinalizing || generation != m_generation)
            return;
        diagnostic(
            QStringLiteral("FINALIZE WATCHDOG fired after %1s — the writer never reported back. "
                           "Clearing isFinalizing so captures are not blocked app-wide; the file may be "
                           "incomplete.")
                .arg(m_options.finalizeWatchdogSeconds, 0, 'g', 3));
        liveLog(QStringLiteral("finalize watchdog fired — clearing isFinalizing"));
        // The file as it stands is kept when it can be read: no recording is forgotten.
        if (path && m_options.isReadableMovie(*path))
            deliverFinalized(generation, path, 1);
        else if (std::find(m_deliveredGenerations.begin(), m_deliveredGenerations.end(), generation) ==
                 m_deliveredGenerations.end())
            liveLog(QStringLiteral("finalize watchdog: no readable file to keep"));
        endFinalizing(generation);
    });
    m_finalizeWatchdog->start(int(std::lround(m_options.finalizeWatchdogSeconds * 1000)));
}

void LiveCapture::endFinalizing(int generation) {
    if (generation != m_generation)
        return;
    if (m_finalizeWatchdog) {
        m_finalizeWatchdog->stop();
        m_finalizeWatchdog->deleteLater();
        m_finalizeWatchdog = nullptr;
    }
    if (!m_isFinalizing)
        return;
    m_isFinalizing = false;
    stateChanged();
}

void LiveCapture::endSleepActivity() {
    m_sleepActivity.reset();
    delete m_diskMonitorTimer;
    m_diskMonitorTimer = nullptr;
    delete m_stallMonitorTimer;
    m_stallMonitorTimer = nullptr;
}

void LiveCapture::discard() {
    if (!m_isCapturing)
        return;
    m_isCapturing = false;
    m_isPaused = false;
    beginFinalizing(false);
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
    const int generation = m_generation;
    if (writer) {
        std::weak_ptr<bool> alive = m_alive;
        writer->discard([this, alive, generation] {
            if (alive.expired())
                return;
            m_deliveredGenerations.push_back(generation);
            if (generation == m_generation && onStatusHide)
                onStatusHide(std::nullopt);
            liveLog(QStringLiteral("capture discarded"));
            later(m_options.finalizeSettleSeconds, generation,
                  [this, generation] { endFinalizing(generation); });
        });
    } else {
        diagnostic(QStringLiteral("discard() with no writer — nothing to discard"));
        if (onStatusHide)
            onStatusHide(std::nullopt);
        endFinalizing(generation);
    }
}

void LiveCapture::discardWithConfirmation() {
    if (!m_isCapturing)
        return;
    if (confirmDiscard && confirmDiscard())
        discard();
}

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
    m_diskMonitorTimer->start(int(std::lround(m_options.diskCheckSeconds * 1000)));
}

void LiveCapture::checkDiskSpaceMidGame() {
    if (!m_isCapturing || !m_activeOutputPath)
        return;
    // The volume the recording is written on.
    const std::optional<qint64> free = m_options.freeSpace(*m_activeOutputPath);
    if (!free || *free > CaptureOutputFile::kRunningMinimumFreeBytes)
        return;
    liveLog(QStringLiteral("disk nearly full (%1 bytes free) — stopping capture").arg(*free));
    stop();
    report(QStringLiteral("The disk is almost full, so the live capture was stopped and saved.\n\nEverything "
                          "recorded up to this point is safe. Free up space before starting a new capture."));
}

// --- the stall watchdog -----------------------------------------------------------------------------

void LiveCapture::startStallMonitor() {
    m_stallLastEdge = 0;
    m_stallLastFrameCount = 0;
    m_stallLastProgressAt = now();
    m_lastPictureAt = now();
    delete m_stallMonitorTimer;
    m_stallMonitorTimer = new QTimer(this);
    connect(m_stallMonitorTimer, &QTimer::timeout, this, &LiveCapture::checkFrameStall);
    m_stallMonitorTimer->start(int(std::lround(m_options.stallTickSeconds * 1000)));
}

void LiveCapture::checkFrameStall() {
    if (!m_isCapturing)
        return;
    if (m_writer && m_writer->writerStatus() == RecordingWriter::WriterStatus::failed) {
        liveLog(QStringLiteral("watchdog: writer failed — stopping and saving the fragmented file"));
        const std::optional<Platform::Media::MediaError> error = m_writer->writerError();
        const QString folder = m_activeOutputPath ? QFileInfo(*m_activeOutputPath).absolutePath() : QString();
        m_endedByFailure = true;
        stop();
        if (error && error->code == static_cast<int>(Platform::Media::MediaErrorCode::DiskFull)) {
            // Not the camera's fault: the disk the movie is written to has no room left.
            const QString volume = QStorageInfo(folder).rootPath();
            report(
                QStringLiteral("The disk is full, so the live capture stopped.\n\nThe recording is written "
                               "to %1%2, and that disk has no room left. Everything recorded until then "
                               "is saved. Free up space there before starting a new capture.")
                    .arg(folder, volume.isEmpty()
                                     ? QString()
                                     : QStringLiteral(" (on the disk mounted at %1)").arg(volume)));
            return;
        }
        if (onRuntimeFailure)
            onRuntimeFailure(
                QStringLiteral("The recording engine failed mid-game. Everything up to the failure "
                               "was kept"));
        return;
    }
    if (m_recoveryInProgress || m_awaitingDevice)
        return;
    const int frames = m_writer ? m_writer->appendedFrames() : 0;
    if (m_isPaused) {
        m_stallLastProgressAt = now();
        m_lastPictureAt = now();
        m_stallLastFrameCount = frames;
        return;
    }
    const int delta = frames - m_stallLastFrameCount;
    m_stallLastFrameCount = frames;
    m_stallLastEdge = liveEdgeSeconds();
    if (delta > 0)
        m_lastPictureAt = now();
    if (delta >= kProgressFrames) {
        m_stallLastProgressAt = now();
        if (m_recoveryStage != 0)
            liveLog(QStringLiteral("frames flowing again after recovery stage %1").arg(m_recoveryStage));
        m_recoveryStage = 0;
        m_waitRetryUseUSBReset = false;
        if (m_previewWithdrawn && m_capture) {
            // The stalled source came back by itself: its picture is shown again.
            m_previewWithdrawn = false;
            if (onPreviewLayerReplaced)
                onPreviewLayerReplaced(m_capture->displayLayer());
        }
        return;
    }
    if (now() - m_stallLastProgressAt < kStallSeconds)
        return;
    if (m_capture) {
        // The verdict is on pictures: bytes that keep coming hold it only while they still make one.
        const bool picturesComing = now() - m_lastPictureAt < kPictureHoldLimitSeconds;
        const std::optional<double> progress = m_capture->lastSourceProgressAt();
        if (progress && now() - *progress < kSourceAliveSeconds && !picturesComing)
            liveLog(QStringLiteral("watchdog: the source still receives data but sent no picture for %1s — "
                                   "a trickle, not a slow link")
                        .arg(std::lround(now() - m_lastPictureAt)));
        if (progress && now() - *progress < kSourceAliveSeconds && picturesComing) {
            m_stallLastProgressAt = now();
            if (!m_loggedSlowLinkHold) {
                m_loggedSlowLinkHold = true;
                diagnostic(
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
    diagnostic(QStringLiteral("watchdog: source starved (%1 frames/tick) at edge %2s, stage %3")
                   .arg(delta)
                   .arg(shortSeconds(m_stallLastEdge))
                   .arg(m_recoveryStage));
    escalateStalledCapture();
}

void LiveCapture::handleRuntimeError(const QString& description) {
    liveLog(QStringLiteral("runtime error: ") + description);
    if (m_isCapturing && !m_recoveryInProgress && !m_awaitingDevice)
        escalateStalledCapture();
}

bool LiveCapture::deviceStillPresent() const {
    for (const Platform::Media::CaptureDevice& camera : m_options.listCameras()) {
        if ((m_lastDeviceID && camera.uniqueID == *m_lastDeviceID) ||
            (m_lastDeviceName && camera.name == *m_lastDeviceName))
            return true;
    }
    return false;
}

void LiveCapture::escalateStalledCapture() {
    if (m_writer)
        m_writer->beginBlackFill();
    // The stalled source's last picture does not stand still under the LIVE badge while the ladder
    // runs: the view shows none until a source delivers again.
    withdrawPreview();
    using StallEscalation::Action;
    const bool present = m_sourceKind == SourceKind::stream || deviceStillPresent();
    switch (StallEscalation::decide(m_sourceKind, present, m_recoveryStage, liveEdgeSeconds())) {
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

void LiveCapture::waitForDeviceReturn() {
    if (m_awaitingDevice)
        return;
    m_awaitingDevice = true;
    m_distortionWatch->resetCure();
    const QString name = m_lastDeviceName.value_or(QStringLiteral("the camera"));
    liveLog(QStringLiteral("waiting for %1 to come back — recording black meanwhile").arg(name));
    diagnostic(QStringLiteral("wait mode: watching for %1").arg(name));
    pollForDevice(m_generation);
}

void LiveCapture::pollForDevice(int generation) {
    later(m_options.waitPollSeconds, generation, [this, generation] {
        if (!m_isCapturing || !m_awaitingDevice)
            return;
        if (m_sourceKind != SourceKind::stream && !deviceStillPresent()) {
            pollForDevice(generation);
            return;
        }
        m_awaitingDevice = false;
        const bool old = m_waitRetryUseUSBReset;
        m_waitRetryUseUSBReset = !old;
        const QString name = m_lastDeviceName.value_or(QStringLiteral("the camera"));
        const QString text = name + QStringLiteral(" is back — reattaching") +
                             (old ? QStringLiteral(" with USB reset") : QString());
        liveLog(text);
        diagnostic(text);
        m_stallLastProgressAt = now();
        attemptRecovery(old);
    });
}

void LiveCapture::attemptRecovery(bool usbReset, bool matchSerialToken) {
    if (m_sourceKind == SourceKind::stream) {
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
    diagnostic(QStringLiteral("recovery stage %1: %2").arg(stage).arg(label));
    retireSource();
    const std::optional<QString> deviceID = m_lastDeviceID ? m_lastDeviceID : m_startParams->videoDeviceID;
    const std::optional<QString> name = m_lastDeviceName;
    const int generation = m_generation;
    const bool reset =
        usbReset && (deviceID || name) &&
        m_options.resetUSBDevice(deviceID.value_or(QString()), name.value_or(QString()), matchSerialToken);
    auto rebuild = [this, deviceID, name, stage, generation] {
        if (!m_isCapturing || !m_writer) {
            m_recoveryInProgress = false;
            return;
        }
        LiveCaptureSession::StartRequest request = *m_startParams;
        request.videoDeviceID = deviceID;
        request.videoDeviceName = name;
        request.strictVideoDevice = true;
        QPointer<LiveCapture> weakSelf(this);
        m_options.makeCameraSource(request, [weakSelf, stage, generation](StartedSource started) {
            if (!weakSelf || generation != weakSelf->m_generation) {
                if (started.source)
                    started.source->stop();
                return;
            }
            weakSelf->installRecovered(std::move(started), stage, weakSelf->m_options.rebuildWarmupSeconds);
        });
    };
    // A re-enumerated device leaves the list and comes back: the strict start waits until it is
    // listed again (or the checks run out).
    if (reset)
        later(m_options.usbReappearPollSeconds, generation,
              [this, generation, rebuild] { awaitReappearance(generation, 1, rebuild); });
    else
        later(m_options.recoverySettleSeconds, generation, rebuild);
}

bool LiveCapture::isListed(const std::optional<QString>& deviceID, const std::optional<QString>& name) const {
    for (const Platform::Media::CaptureDevice& camera : m_options.listCameras()) {
        if ((deviceID && camera.uniqueID == *deviceID) || (name && camera.name == *name))
            return true;
    }
    return false;
}

void LiveCapture::awaitReappearance(int generation, int check, std::function<void()> rebuild) {
    if (!m_isCapturing) {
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
    later(m_options.usbReappearPollSeconds, generation,
          [this, generation, check, rebuild = std::move(rebuild)]() mutable {
              awaitReappearance(generation, check + 1, std::move(rebuild));
          });
}

void LiveCapture::attemptStreamRecovery() {
    if (!m_streamURL) {
        giveUpOnStalledCapture();
        return;
    }
    const int stage = ++m_recoveryStage;
    m_recoveryInProgress = true;
    // As every other line: without a login, and without a query (some cameras carry one there).
    liveLog(QStringLiteral("recovery stage %1: stream reconnect to %2")
                .arg(stage)
                .arg(Platform::Log::redactedUrl(*m_streamURL)));
    retireSource();
    const int generation = m_generation;
    later(m_options.recoverySettleSeconds, generation, [this, stage, generation] {
        if (!m_isCapturing || !m_writer) {
            m_recoveryInProgress = false;
            return;
        }
        QPointer<LiveCapture> weakSelf(this);
        auto ready = [weakSelf, stage, generation](StartedSource started) {
            if (!weakSelf || generation != weakSelf->m_generation) {
                if (started.source)
                    started.source->stop();
                return;
            }
            weakSelf->installRecovered(std::move(started), stage, 0.0);
        };
        const QString scheme = m_streamURL->scheme().toLower();
        const bool rtsp = scheme == QLatin1String("rtsp") || scheme == QLatin1String("rtsps");
        if (rtsp && m_options.makeRTSPSource)
            m_options.makeRTSPSource(*m_streamURL, m_streamCredentials, kStreamTimeoutSeconds, ready);
        else if (!rtsp && m_options.makeStreamSource)
            m_options.makeStreamSource(*m_streamURL, kStreamTimeoutSeconds, ready);
        else
            ready(StartedSource{});
    });
}

void LiveCapture::installRecovered(StartedSource started, int stage, double warmup) {
    m_stallLastProgressAt = now();
    m_recoveryInProgress = false;
    if (!m_isCapturing || !m_writer) {
        if (started.source)
            started.source->stop();
        return;
    }
    const bool stream = m_sourceKind == SourceKind::stream;
    if (!started.source) {
        const QString text = QStringLiteral("recovery stage %1: %2 did not come back")
                                 .arg(stage)
                                 .arg(stream ? QStringLiteral("stream") : QStringLiteral("device"));
        liveLog(text);
        if (!stream)
            diagnostic(text);
        // A stream that is still away is tried again at the wait mode's next poll, not only at
        // the next stall verdict (12 s and a tick later): it is reattached within a few seconds
        // of coming back, whenever in the ladder that happens.
        if (stream && liveEdgeSeconds() > 0)
            waitForDeviceReturn();
        return;
    }
    m_capture = std::move(started.source);
    m_previewWithdrawn = false;
    wireCallbacks(*m_capture, warmup);
    m_capture->setLiveAudioMuted(liveAudioMuted);
    if (!stream) {
        if (started.deviceID)
            m_lastDeviceID = started.deviceID;
        if (started.deviceName)
            m_lastDeviceName = started.deviceName;
        const QString text = QStringLiteral("recovery stage %1: session rebuilt on %2")
                                 .arg(stage)
                                 .arg(m_lastDeviceName.value_or(QStringLiteral("?")));
        liveLog(text);
        diagnostic(text +
                   QStringLiteral(" (%1x%2)").arg(m_capture->outputWidth()).arg(m_capture->outputHeight()));
        m_capture->connectPreviewForDisplay();
    } else {
        liveLog(QStringLiteral("recovery stage %1: stream reconnected (%2x%3)")
                    .arg(stage)
                    .arg(m_capture->outputWidth())
                    .arg(m_capture->outputHeight()));
    }
    if (onPreviewLayerReplaced)
        onPreviewLayerReplaced(m_capture->displayLayer());
    stateChanged();
    if (!stream)
        m_distortionWatch->arm();
}

void LiveCapture::beginCureRebuild(bool usbReset, bool matchSerialToken) {
    if (m_capture) {
        if (const LivePreview preview = m_capture->displayLayer(); preview.surface)
            preview.surface->clear(); // the distorted picture is not shown while the session is rebuilt
    }
    attemptRecovery(usbReset, matchSerialToken);
    later(m_options.cureBlackFillDelaySeconds, m_generation, [this] {
        if (m_isCapturing && m_writer)
            m_writer->beginBlackFill();
    });
}

void LiveCapture::giveUpOnStalledCapture() {
    const double edge = liveEdgeSeconds();
    if (m_writer && edge > 0) {
        liveLog(
            QStringLiteral("recovery exhausted at edge %1s — stopping and saving").arg(shortSeconds(edge)));
        m_endedByFailure = true;
        stop();
        if (onRuntimeFailure)
            onRuntimeFailure(QStringLiteral("The device stopped delivering frames and could not be revived"));
        return;
    }
    liveLog(QStringLiteral("recovery exhausted with no frames ever — discarding dead capture"));
    discard();
    report(
        QStringLiteral("The video source never delivered a frame, so the capture was stopped. Nothing was "
                       "recorded.\n\nZentu already tried restarting the device. Check that no other app is "
                       "using it; as a last resort, unplug and reconnect it."));
}
