// The recording writer's construction, controls, live edge, finalize and discard. The video path is
// in RecordingWriterVideo.cpp, the audio path and silence in RecordingWriterAudio.cpp.
#include "Recording/RecordingWriter.h"

#include "Platform/Log.h"
#include "Platform/Media/PcmConverter.h"
#include "Platform/QueueTimer.h"
#include "Platform/SerialQueue.h"
#include "Recording/RecordingDiagnosticLog.h"
#include "Recording/RecordingWriterSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/buffer.h>
}

using Platform::MediaTime;
using Platform::Media::AssetWriter;

namespace {

std::atomic<int> launchSessionCount{0};

struct ClaimedFile {
    QString path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Creates the file exclusively; a taken name gets "_2", "_3"… before its extension.
std::optional<ClaimedFile> claimFile(const QString& wanted) {
    const QFileInfo info(wanted);
    const QString folder = info.absolutePath();
    const QString base = info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    for (int attempt = 1; attempt <= 999; ++attempt) {
        const QString candidate = attempt == 1 ? info.absoluteFilePath()
                                               : folder + QLatin1Char('/') + base + QLatin1Char('_') +
                                                     QString::number(attempt) + extension;
        const int fd =
            ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return std::nullopt;
        }
        struct stat status {};
        const bool known = ::fstat(fd, &status) == 0;
        ::close(fd);
        if (!known)
            return std::nullopt;
        return ClaimedFile{candidate, static_cast<std::uint64_t>(status.st_dev),
                           static_cast<std::uint64_t>(status.st_ino)};
    }
    return std::nullopt;
}

bool removeIfSameFile(const QString& path, std::uint64_t device, std::uint64_t inode) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    if (static_cast<std::uint64_t>(status.st_dev) != device ||
        static_cast<std::uint64_t>(status.st_ino) != inode)
        return false; // someone else's file now: never ours to remove
    return QFile::remove(path);
}

} // namespace

// One finalize's hand-back: delivered once, on the main thread.
struct FinalizeDelivery {
    std::function<void(std::optional<QString>)> completion;
    bool done = false;                          // main thread only
    std::atomic<bool> handedOver{false};        // a file went to the caller: it is never removed afterwards
    std::shared_ptr<RecordingWriter> keepAlive; // until the asset writer has reported back

    void deliver(std::optional<QString> path) {
        if (done)
            return;
        done = true;
        if (path)
            handedOver = true;
        if (completion)
            completion(std::move(path));
    }
};

// --- construction ------------------------------------------------------------------------------------

RecordingWriter::RecordingWriter(QString outputPath, Profile profile, int width, int height, Options options)
    : m_outputPath(std::move(outputPath))
    , m_profile(profile)
    , m_configuredWidth(width)
    , m_configuredHeight(height)
    , m_sessionIndex(++launchSessionCount)
    , m_options(std::move(options))
    , m_queue(std::make_shared<Platform::SerialQueue>(QStringLiteral("zentu.recording.writer"))) {}

std::shared_ptr<RecordingWriter> RecordingWriter::create(const QString& outputPath, int width, int height,
                                                         bool includesAudio, Profile profile,
                                                         int videoBitrate, int expectedFrameRate,
                                                         Options options) {
    const int evenWidth = std::max(2, width - width % 2);
    const int evenHeight = std::max(2, height - height % 2);
    const int frameRate = std::clamp(expectedFrameRate, 1, 240);
    std::optional<ClaimedFile> claimed = claimFile(outputPath);
    std::shared_ptr<RecordingWriter> self(new RecordingWriter(claimed ? claimed->path : outputPath, profile,
                                                              evenWidth, evenHeight, std::move(options)));
    if (!claimed) {
        self->log(QStringLiteral(" init: movie writer creation failed for ") + outputPath);
        return nullptr;
    }
    self->m_fileDevice = claimed->device;
    self->m_fileInode = claimed->inode;

    const bool live = profile == Profile::liveCapture;
    AssetWriter::Settings settings;
    settings.path = self->m_outputPath;
    settings.fileType = live ? AssetWriter::FileType::quickTimeMovie : AssetWriter::FileType::mpeg4;
    settings.optimizeForNetworkUse = false;
    // Both are written in fragments, so a recording cut off by a crash or a full disk reads up to its
    // last fragment; a screen recording becomes an ordinary MPEG-4 movie when it is finished.
    settings.movieFragmentIntervalSeconds = RecordingWriterSupport::kFragmentSeconds;
    settings.finishesWithIndexInFront = !live;
    settings.expectsMediaDataInRealTime = true;
    settings.removesFileOnFailure = false; // the writer removes its own file, and only its own
    AssetWriter::VideoSettings video;
    video.size = QSize(evenWidth, evenHeight);
    video.frameDuration = MediaTime(1, frameRate);
    video.averageBitRate = std::max(0, videoBitrate);
    video.maxKeyFrameInterval = 2 * frameRate;
    // Pictures in order: reordered ones at the start of a fragmented movie lose their times.
    video.allowsFrameReordering = false;
    video.preset = live ? RecordingWriterSupport::kLivePreset : RecordingWriterSupport::kScreenPreset;
    video.timeScale = RecordingWriterSupport::kVideoTimeScale;
    video.scalesOtherSizes = true;
    video.maxEncoderThreads = live ? RecordingWriterSupport::kLiveEncoderThreads : 0;
    video.lowLatency = live;
    settings.video = video;
    if (includesAudio)
        settings.audio = AssetWriter::AudioSettings{RecordingWriterSupport::kAudioSampleRate, 2, 128'000};

    Platform::Media::MediaError error;
    self->m_writer = AssetWriter::create(settings, &error);
    if (!self->m_writer) {
        self->log(QStringLiteral(" init: movie writer creation failed for ") + self->m_outputPath);
        removeIfSameFile(self->m_outputPath, self->m_fileDevice, self->m_fileInode);
        return nullptr;
    }
    self->m_hasAudioInput = includesAudio;
    self->m_pcm =
        std::make_unique<Platform::Media::PcmConverter>(RecordingWriterSupport::kAudioSampleRate, 2);
    const bool started = self->m_writer->startWriting();
    self->log(QStringLiteral(" init: startWriting=%1 status=%2 includesAudio=%3 size=%4x%5 error=%6")
                  .arg(started ? QStringLiteral("true") : QStringLiteral("false"), self->statusNumber(),
                       includesAudio ? QStringLiteral("true") : QStringLiteral("false"))
                  .arg(evenWidth)
                  .arg(evenHeight)
                  .arg(self->errorText()));
    if (!started) {
        removeIfSameFile(self->m_outputPath, self->m_fileDevice, self->m_fileInode);
        return nullptr;
    }
    return self;
}

std::shared_ptr<RecordingWriter> RecordingWriter::create(const QString& outputPath, int width, int height,
                                                         bool includesAudio, Profile profile,
                                                         int videoBitrate, int expectedFrameRate) {
    return create(outputPath, width, height, includesAudio, profile, videoBitrate, expectedFrameRate,
                  Options());
}

RecordingWriter::~RecordingWriter() {
    m_blackFillTimer.reset();
    if (m_ownedPixelBufferPool)
        av_buffer_pool_uninit(&m_ownedPixelBufferPool);
    if (m_queue && m_queue->isCurrent()) {
        // Released by a work item of its own queue: the queue cannot join itself, so the main thread
        // ends it (the tasks still queued find the writer gone). Without an event loop it is left.
        std::shared_ptr<Platform::SerialQueue> queue = std::move(m_queue);
        if (QCoreApplication::instance())
            Platform::runOnMain([queue] { queue->stop(); });
        else
            new std::shared_ptr<Platform::SerialQueue>(std::move(queue)); // deliberately kept
    }
}

template <typename Work>
void RecordingWriter::schedule(Work work) {
    std::weak_ptr<RecordingWriter> weak = weak_from_this();
    m_queue->async([weak, work = std::move(work)]() mutable {
        if (std::shared_ptr<RecordingWriter> self = weak.lock())
            work(*self);
    });
}

void RecordingWriter::log(const QString& text) const {
    appendDiagnostic(QStringLiteral("[Zentu.Recording] session#") + QString::number(m_sessionIndex) + text +
                     QLatin1Char('\n'));
}

double RecordingWriter::hostNow() const {
    return m_options.hostClock ? m_options.hostClock() : Platform::Media::HostClock::nowSeconds();
}

QString RecordingWriter::statusNumber() const {
    return QString::number(static_cast<int>(m_writer ? m_writer->status() : WriterStatus::unknown));
}

QString RecordingWriter::errorText() const {
    const auto error = m_writer ? m_writer->error() : std::nullopt;
    return error ? error->description : QStringLiteral("nil");
}

// --- feeding and controls --------------------------------------------------------------------------------

void RecordingWriter::appendVideo(SampleBuffer sample) {
    schedule(
        [sample = std::move(sample)](RecordingWriter& self) mutable { self.handleVideo(std::move(sample)); });
}

void RecordingWriter::enqueueAudio(SampleBuffer sample, bool held) {
    schedule([sample = std::move(sample), held](RecordingWriter& self) mutable {
        self.handleAudio(std::move(sample), held);
    });
}

void RecordingWriter::setPaused(bool paused) {
    schedule([paused](RecordingWriter& self) {
        self.m_paused = paused;
        self.log(paused ? QStringLiteral(" paused") : QStringLiteral(" resumed"));
    });
}

void RecordingWriter::beginBlackFill() {
    schedule([](RecordingWriter& self) { self.startBlackFill(); });
}

// --- read from any thread ----------------------------------------------------------------------------------

double RecordingWriter::liveEdgeSeconds() const {
    std::lock_guard lock(m_edgeLock);
    if (m_blackFillActive)
        return std::max(m_liveEdgeSeconds, m_blackFillBaseEdge + (hostNow() - m_blackFillAnchorHost));
    return m_liveEdgeSeconds;
}

std::optional<double> RecordingWriter::recordedUntilHostSeconds() const {
    std::lock_guard lock(m_edgeLock);
    if (!m_recordedUntilHost)
        return std::nullopt;
    // The fill writes black on from the last real picture as the clock runs, a tick at a time.
    if (m_blackFillActive)
        return std::max(*m_recordedUntilHost,
                        m_blackFillBaseSampleTime + (hostNow() - m_blackFillAnchorHost));
    return m_recordedUntilHost;
}

int RecordingWriter::appendedFrames() const {
    std::lock_guard lock(m_edgeLock);
    return m_appendedFrames;
}

int RecordingWriter::outageCount() const {
    std::lock_guard lock(m_edgeLock);
    return m_outageCount + (m_blackFillActive && !m_blackFillContinuesOutage ? 1 : 0);
}

double RecordingWriter::unrecordedSeconds() const {
    std::lock_guard lock(m_edgeLock);
    return m_unrecordedSeconds +
           (m_blackFillActive ? std::max(0.0, hostNow() - m_blackFillCountedFromHost) : 0.0);
}

std::optional<double> RecordingWriter::secondsSinceLastPicture() const {
    std::lock_guard lock(m_edgeLock);
    if (m_lastPictureHost <= 0)
        return std::nullopt;
    return std::max(0.0, hostNow() - m_lastPictureHost);
}

std::optional<double> RecordingWriter::secondsSinceOutageEnded() const {
    std::lock_guard lock(m_edgeLock);
    if (m_outageEndedHost <= 0 || m_blackFillActive)
        return std::nullopt;
    return std::max(0.0, hostNow() - m_outageEndedHost);
}

RecordingWriter::DroppedPictures RecordingWriter::droppedPictures() const {
    std::lock_guard lock(m_edgeLock);
    DroppedPictures dropped{m_droppedPictures, m_droppedPictureSeconds, std::nullopt};
    if (m_lastDroppedPictureHost > 0)
        dropped.secondsSinceLast = std::max(0.0, hostNow() - m_lastDroppedPictureHost);
    return dropped;
}

std::optional<MediaTime> RecordingWriter::publishedSessionStartPTS() const {
    std::lock_guard lock(m_edgeLock);
    return m_publishedSessionStartPTS;
}

RecordingWriter::WriterStatus RecordingWriter::writerStatus() const {
    return m_writer->status();
}

std::optional<Platform::Media::MediaError> RecordingWriter::writerError() const {
    return m_writer->error();
}

std::shared_ptr<LiveReviewSink> RecordingWriter::liveReviewSink() const {
    std::lock_guard lock(m_sinkLock);
    return m_liveReviewSink;
}

void RecordingWriter::setLiveReviewSink(std::shared_ptr<LiveReviewSink> sink) {
    std::lock_guard lock(m_sinkLock);
    m_liveReviewSink = std::move(sink);
}

RecordingWriter::FillMode RecordingWriter::fillMode() const {
    std::lock_guard lock(m_edgeLock);
    return m_fillMode;
}

void RecordingWriter::setFillMode(FillMode mode) {
    std::lock_guard lock(m_edgeLock);
    m_fillMode = mode;
}

void RecordingWriter::handToSink(const SampleBuffer& sample, bool video) {
    // Under the sink lock: once setLiveReviewSink(nullptr) has returned, the old sink gets nothing.
    std::lock_guard lock(m_sinkLock);
    if (!m_liveReviewSink)
        return;
    if (video)
        m_liveReviewSink->appendVideo(sample);
    else
        m_liveReviewSink->appendAudio(sample);
}

void RecordingWriter::waitUntilIdle() {
    m_queue->drain();
}

bool RecordingWriter::isReadyForMoreVideo() const {
    return m_writer->isReadyForMoreMediaData(AssetWriter::Input::video);
}

bool RecordingWriter::isReadyForMoreAudio() const {
    return m_writer->isReadyForMoreMediaData(AssetWriter::Input::audio);
}

RecordingWriter::Counters RecordingWriter::counters() {
    Counters snapshot;
    m_queue->sync([&] {
        snapshot = m_counts;
        snapshot.gatedAudioHeld = static_cast<int>(m_gatedAudio.size());
        snapshot.audioMediaWrittenSeconds = m_audioMediaWritten.seconds();
        snapshot.totalPauseOffset = m_totalPauseOffset;
        snapshot.lastWrittenVideoPTS = m_lastWrittenVideoPTS;
        snapshot.lastWrittenAudioEndPTS = m_lastWrittenAudioEndPTS;
        snapshot.audioAbandoned = m_audioAbandoned;
    });
    return snapshot;
}

// --- shared -----------------------------------------------------------------------------------------------

void RecordingWriter::appendDiagnostic(const QString& text) {
    RecordingDiagnosticLog::append(text);
}

QString RecordingWriter::diagnosticLogPath() {
    return RecordingDiagnosticLog::path();
}

std::optional<RecordingWriter::SampleBuffer> RecordingWriter::retimed(const SampleBuffer& sample,
                                                                      MediaTime time) {
    if (!sample.isValid() || !time.isValid())
        return std::nullopt;
    // The buffer keeps one entry per sample: its duration stays that of one sample.
    return sample.withTiming(time, sample.sampleDuration());
}

QString RecordingWriter::fillModeName(FillMode mode) {
    switch (mode) {
    case FillMode::videoAndSilence:
        return QStringLiteral("videoAndSilence");
    case FillMode::videoOnly:
        return QStringLiteral("videoOnly");
    case FillMode::silenceOnly:
        return QStringLiteral("silenceOnly");
    }
    return {};
}

// --- finalize and discard ----------------------------------------------------------------------------------

void RecordingWriter::finalize(std::function<void(std::optional<QString> path)> completion) {
    log(QStringLiteral(" finalize requested"));
    auto delivery = std::make_shared<FinalizeDelivery>();
    delivery->completion = std::move(completion);
    delivery->keepAlive = shared_from_this();
    std::weak_ptr<AssetWriter> asset = m_writer;
    const QString path = m_outputPath;
    const int index = m_sessionIndex;
    const int timeoutMs = static_cast<int>(m_options.finalizeTimeoutSeconds * 1000);
    Platform::runOnMainAfter(timeoutMs, [delivery, asset, path, index] {
        if (delivery->done)
            return;
        const std::shared_ptr<AssetWriter> writer = asset.lock();
        const QString prefix = QStringLiteral("[Zentu.Recording] session#") + QString::number(index);
        if (writer && writer->isFileReadable()) {
            appendDiagnostic(prefix +
                             QStringLiteral(" finalize TIMED OUT — surfacing fragmented file as-is\n"));
            delivery->deliver(path);
        } else {
            // Handing over a file no reader can open would report a failure as success.
            appendDiagnostic(
                prefix +
                QStringLiteral(" finalize TIMED OUT — file not readable yet, waiting for the writer\n"));
        }
    });
    std::shared_ptr<RecordingWriter> self = shared_from_this();
    m_queue->async([self, delivery] { self->finalizeOnQueue(delivery); });
}

void RecordingWriter::finalizeOnQueue(const std::shared_ptr<FinalizeDelivery>& delivery) {
    stopBlackFillLocked(QStringLiteral("finalize"));
    if (m_stopped) {
        appendDiagnostic(QStringLiteral("[Zentu.Recording] finalize: already stopped\n"));
        Platform::runOnMain([delivery] {
            delivery->deliver(std::nullopt);
            delivery->keepAlive.reset();
        });
        return;
    }
    releaseGatedAudioNow(); // the source's last sound, held while its picture stalled, is kept
    m_stopped = true;
    // The summary is two entries: every entry of the log is one line.
    log(QStringLiteral(" finalize: pre-mark status=%1 appended=%2 notReady=%3 droppedAfterFail=%4")
            .arg(statusNumber())
            .arg(m_counts.videoAppended)
            .arg(m_counts.videoDroppedNotReady)
            .arg(m_counts.videoDroppedFailed));
    log(QStringLiteral(" finalize: audio appended=%1 droppedBeforeStart=%2 heldReleased=%3 heldUnreleased=%4 "
                       "heldOverBudget=%5 droppedBackwards=%6 droppedPaused=%7 droppedNotReady=%8 waited=%9 "
                       "waitPeak=%10s")
            .arg(m_counts.audioAppended)
            .arg(m_counts.audioDroppedBeforeStart)
            .arg(m_counts.gatedAudioReleased)
            .arg(static_cast<int>(m_gatedAudio.size()))
            .arg(m_counts.gatedAudioDroppedOverBudget)
            .arg(m_counts.audioDroppedBackwards)
            .arg(m_counts.audioDroppedPaused)
            .arg(m_counts.audioDroppedNotReady)
            .arg(m_counts.audioWaited)
            .arg(RecordingWriterSupport::fixed(m_counts.audioWaitPeakSeconds, 2)));
    padTracksToCommonEnd();
    flushPendingAudio(); // the sound that waited for the encoder goes in before the tracks end
    m_writer->markAsFinished(AssetWriter::Input::video);
    if (m_hasAudioInput)
        m_writer->markAsFinished(AssetWriter::Input::audio);
    log(QStringLiteral(" finalize: post-mark status=") + statusNumber());

    AssetWriter* asset = m_writer.get(); // alive while the delivery keeps this writer
    const QString path = m_outputPath;
    const bool live = m_profile == Profile::liveCapture;
    const std::uint64_t device = m_fileDevice;
    const std::uint64_t inode = m_fileInode;
    m_writer->finishWriting([this, asset, delivery, path, live, device, inode] {
        // On the asset writer's thread.
        const auto status = asset->status();
        const auto error = asset->error();
        const QString line = QStringLiteral(" finished status=%1 error=%2")
                                 .arg(static_cast<int>(status))
                                 .arg(error ? error->description : QStringLiteral("nil"));
        log(line);
        Platform::Log::info(QStringLiteral("[Zentu.Recording]"),
                            QStringLiteral("session#") + QString::number(m_sessionIndex) + line);
        std::optional<QString> result;
        if (status == WriterStatus::completed)
            result = path;
        // A failed finish (or a writer that failed before, on a full disk) keeps the fragments written:
        // any of a live capture, at least one of a screen recording (a bare header is no movie).
        if (!result && (live || asset->isFileReadable())) {
            const qint64 size = QFileInfo(path).size();
            if (size >= 1) {
                log(QStringLiteral(" finalize failed but keeping fragmented file (%1 bytes)").arg(size));
                result = path;
            }
        }
        if (status == WriterStatus::completed && !live) {
            // Rewritten with its index in front, the movie is a new file under the same name: that
            // file is the writer's own from now on.
            struct stat finished {};
            if (::stat(QFile::encodeName(path).constData(), &finished) == 0) {
                const auto ownDevice = static_cast<std::uint64_t>(finished.st_dev);
                const auto ownInode = static_cast<std::uint64_t>(finished.st_ino);
                schedule([ownDevice, ownInode](RecordingWriter& self) {
                    self.m_fileDevice = ownDevice;
                    self.m_fileInode = ownInode;
                });
            }
        }
        if (!result && !delivery->handedOver)
            removeIfSameFile(path, device, inode);
        Platform::runOnMain([delivery, result] {
            delivery->deliver(result);
            delivery->keepAlive.reset();
        });
    });
}

void RecordingWriter::discard(std::function<void()> completion) {
    std::shared_ptr<RecordingWriter> self = shared_from_this();
    m_queue->async([self, completion = std::move(completion)]() mutable {
        self->discardOnQueue(std::move(completion));
    });
}

void RecordingWriter::discardOnQueue(std::function<void()> completion) {
    stopBlackFillLocked(QStringLiteral("discard"));
    auto finish = [completion = std::move(completion)](std::shared_ptr<RecordingWriter> keep) mutable {
        Platform::runOnMain([completion = std::move(completion), keep = std::move(keep)]() mutable {
            if (completion)
                completion();
            keep.reset();
        });
    };
    if (m_stopped) {
        removeOwnFile();
        finish(shared_from_this());
        return;
    }
    m_stopped = true;
    m_writer->cancelWriting();
    std::shared_ptr<RecordingWriter> keep = shared_from_this();
    m_writer->finishWriting([this, keep, finish = std::move(finish)]() mutable {
        removeOwnFile();
        log(QStringLiteral(" discarded (file removed)"));
        finish(std::move(keep));
    });
}

bool RecordingWriter::removeOwnFile() const {
    return removeIfSameFile(m_outputPath, m_fileDevice, m_fileInode);
}
