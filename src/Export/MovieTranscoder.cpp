/*
 * Reads a composition, burns overlays into its pictures and writes the result under a temporary
 * name, which becomes the requested path only once writing has completed. run prepares the reader,
 * the writer and the shared state, then blocks while the writer calls a video pump and an audio
 * pump on separate queues. Each pump moves samples until the writer has enough, the track ends or
 * something stops it, and flags its track as done. With both flags set, run judges the outcome
 * from the cancel flag and the two statuses.
 */
#include "Export/MovieTranscoder.h"

#include "Export/YuvOverlay.h"
#include "Platform/Media/AssetWriter.h"
#include "Platform/SerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QUuid>

#include <condition_variable>
#include <filesystem>
#include <mutex>

using Platform::MediaTime;
using Platform::SerialQueue;
using Platform::Media::AssetReader;
using Platform::Media::AssetWriter;
using Platform::Media::MediaError;
using Platform::Media::MediaErrorCode;
using Platform::Media::VideoSample;

namespace {

constexpr int kMovieMaxKeyFrameInterval = 30;

// What the two pumps share. They run on their own queues; `done` flags are read by the waiting
// thread under the mutex.
struct TranscodeState {
    std::unique_ptr<AssetReader> reader;
    std::shared_ptr<AssetWriter> writer;
    std::optional<MovieOverlay> mark;
    std::vector<MovieOverlay> bands;
    std::optional<YuvOverlay> markYuv;
    // Parallel to `bands`: burnIn uses one index for both, so they must keep the same order and
    // length.
    std::vector<YuvOverlay> bandsYuv;
    MovieTranscoder::Progress progress;
    double durationSeconds = 0;
    // Owned by the caller of run and read from both queues; null means the export cannot be
    // cancelled.
    const std::atomic<bool>* cancelled = nullptr;

    std::mutex mutex;
    std::condition_variable changed;
    bool videoDone = false;
    bool audioDone = false;

    bool isCancelled() const { return cancelled && cancelled->load(); }

    void finish(AssetWriter::Input input) {
        {
            // Changing the flag under the mutex keeps run from missing it between testing its
            // condition and falling asleep.
            std::lock_guard lock(mutex);
            (input == AssetWriter::Input::video ? videoDone : audioDone) = true;
        }
        changed.notify_all();
    }
    bool isDone(AssetWriter::Input input) {
        std::lock_guard lock(mutex);
        return input == AssetWriter::Input::video ? videoDone : audioDone;
    }

    void stopBoth() {
        reader->cancelReading();
        writer->cancelWriting();
    }

    const MovieOverlay* bandAt(MediaTime time, std::size_t* index) const {
        // The first match wins where ranges overlap, and a band without a range is not shown.
        for (std::size_t i = 0; i < bands.size(); ++i) {
            if (bands[i].range && bands[i].range->contains(time)) {
                *index = i;
                return &bands[i];
            }
        }
        return nullptr;
    }

    // The mark and the matching band drawn into the picture; the picture unchanged when nothing is
    // burnt in or when it cannot be copied.
    VideoSample burnIn(VideoSample sample) const {
        std::size_t bandIndex = 0;
        const MovieOverlay* band = bandAt(sample.time, &bandIndex);
        if (!mark && !band)
            return sample;
        if (!sample.image.isNull()) {
            // Drawing goes to a deep copy, so pixels shared with other holders of the picture stay
            // as they are.
            QImage picture = sample.image.copy();
            QPainter painter(&picture);
            if (mark)
                painter.drawImage(mark->topLeft, mark->image);
            // Drawn after the mark, so the band covers it where they overlap; the YUV branch keeps
            // the same order.
            if (band)
                painter.drawImage(band->topLeft, band->image);
            painter.end();
            sample.image = std::move(picture);
            return sample;
        }
        // The clone only references the same buffers; av_frame_make_writable copies them when they
        // are shared, so blending does not alter the frame others hold.
        Platform::Media::FramePtr copy(av_frame_clone(sample.frame.get()));
        if (!copy || av_frame_make_writable(copy.get()) < 0)
            return sample;
        if (markYuv)
            markYuv->blendInto(copy.get());
        if (band)
            bandsYuv[bandIndex].blendInto(copy.get());
        if (auto shared = Platform::Media::shareFrame(copy.get()))
            sample.frame = std::move(shared);
        return sample;
    }
};

void transcodeVideoPump(const std::shared_ptr<TranscodeState>& t) {
    if (t->isDone(AssetWriter::Input::video))
        return; // asked again after it ended
    AssetWriter& writer = *t->writer;
    // Leaving this loop because the writer has enough is normal: the track is not flagged as done,
    // and the pump is called again later.
    while (writer.isReadyForMoreMediaData(AssetWriter::Input::video)) {
        if (t->isCancelled()) {
            // Flags nothing as done by itself; the status test after the loop does that once the
            // writer is no longer writing.
            t->stopBoth();
            break;
        }
        std::optional<VideoSample> sample = t->reader->copyNextVideoSample();
        // The end of the track, a read failure and a cancelled reader all look alike here; run
        // tells them apart by the reader's status.
        if (!sample) {
            writer.markAsFinished(AssetWriter::Input::video);
            t->finish(AssetWriter::Input::video);
            return;
        }
        // Read before the sample is moved into burnIn.
        const double seconds = sample->time.seconds();
        if (!writer.appendVideo(t->burnIn(std::move(*sample))))
            break; // the writer failed: its status says why
        // Called on the video queue, not on run's thread. In a 10-second movie a sample at 2.5
        // seconds reports 0.25; without a known duration it reports 0.
        if (t->progress)
            t->progress(t->durationSeconds > 0 ? seconds / t->durationSeconds : 0);
    }
    // A stopped writer takes no more samples, so the track must be ended here, or run would wait
    // for it forever.
    if (writer.status() != AssetWriter::Status::writing) {
        t->reader->cancelReading();
        t->finish(AssetWriter::Input::video);
    }
}

void transcodeAudioPump(const std::shared_ptr<TranscodeState>& t) {
    if (t->isDone(AssetWriter::Input::audio))
        return;
    AssetWriter& writer = *t->writer;
    while (writer.isReadyForMoreMediaData(AssetWriter::Input::audio)) {
        if (t->isCancelled()) {
            t->stopBoth();
            break;
        }
        std::optional<Platform::Media::AudioSample> sample = t->reader->copyNextAudioSample();
        if (!sample) {
            writer.markAsFinished(AssetWriter::Input::audio);
            t->finish(AssetWriter::Input::audio);
            return;
        }
        if (!writer.appendAudio(std::move(*sample)))
            break;
    }
    // Covers a writer stopped from the video side as well; a flag left unset would keep run
    // waiting.
    if (writer.status() != AssetWriter::Status::writing)
        t->finish(AssetWriter::Input::audio);
}

MediaError transcodeCancelledError() {
    return Platform::Media::makeMediaError(MediaErrorCode::Cancelled,
                                           QStringLiteral("The export was cancelled."));
}

} // namespace

namespace MovieTranscoder {

QString partialPathFor(const QString& outputPath) {
    const QFileInfo output(outputPath);
    // The same folder as the output keeps the final rename within one directory, and the UUID
    // keeps simultaneous exports apart.
    return output.dir().filePath(QStringLiteral(".zentu-export-") +
                                 QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".mp4"));
}

std::optional<MediaError> run(const MovieTranscodeRequest& request, const Progress& progress,
                              const std::atomic<bool>* cancelled) {
    AssetReader::Settings readerSettings;
    readerSettings.passDecodedPictures = true;
    MediaError error;
    auto t = std::make_shared<TranscodeState>();
    t->reader = AssetReader::open(request.composition, readerSettings, request.assets, &error);
    if (!t->reader)
        return error;
    const QSize size = t->reader->renderSize();
    // Checked before the writer is created, so a size such as 1921 × 1080 is refused without
    // starting a file.
    if (size.width() <= 0 || size.height() <= 0 || size.width() % 2 != 0 || size.height() % 2 != 0)
        return Platform::Media::makeMediaError(MediaErrorCode::InvalidComposition,
                                               QStringLiteral("The movie's picture size is not even."));

    AssetWriter::Settings settings;
    settings.path = partialPathFor(request.outputPath);
    settings.optimizeForNetworkUse = true;
    AssetWriter::VideoSettings video;
    video.size = size;
    video.frameDuration = t->reader->frameDuration();
    video.averageBitRate = request.videoBitRate;
    video.maxKeyFrameInterval = kMovieMaxKeyFrameInterval;
    settings.video = video;
    if (t->reader->hasAudio())
        settings.audio = AssetWriter::AudioSettings{};
    t->writer = AssetWriter::create(settings, &error);
    if (!t->writer)
        return error;
    t->mark = request.mark;
    t->bands = request.bands;
    // The overlays are prepared once for the movie's size and not again for each frame.
    if (t->mark)
        t->markYuv.emplace(t->mark->image, t->mark->topLeft, size);
    for (const MovieOverlay& band : t->bands)
        t->bandsYuv.emplace_back(band.image, band.topLeft, size);
    t->progress = progress;
    t->durationSeconds = t->reader->duration().seconds();
    t->cancelled = cancelled;
    // No audio pump will be started, so its flag is set now, or the wait below would not end.
    if (!t->reader->hasAudio())
        t->audioDone = true;

    if (!t->writer->startWriting())
        return t->writer->error().value_or(Platform::Media::makeMediaError(
            MediaErrorCode::WriteFailed, QStringLiteral("Writing did not start.")));
    {
        // The queues are stopped (and joined) before `t` goes: no pump outlives this call.
        auto videoQueue = std::make_shared<SerialQueue>(QStringLiteral("com.zentu.export.video"));
        auto audioQueue = std::make_shared<SerialQueue>(QStringLiteral("com.zentu.export.audio"));
        t->writer->requestMediaDataWhenReady(AssetWriter::Input::video, videoQueue,
                                             [t] { transcodeVideoPump(t); });
        if (t->reader->hasAudio())
            t->writer->requestMediaDataWhenReady(AssetWriter::Input::audio, audioQueue,
                                                 [t] { transcodeAudioPump(t); });
        std::unique_lock lock(t->mutex);
        // The condition also covers pumps that finished before the wait began, and wake-ups
        // without cause.
        t->changed.wait(lock, [&] { return t->videoDone && t->audioDone; });
        // Released before the queues are joined: a pump called once more takes this mutex in
        // isDone, and joining it with the lock held would deadlock.
        lock.unlock();
        // Break the writer's hold on the pumps (they hold the shared state, which holds the writer).
        t->writer->requestMediaDataWhenReady(AssetWriter::Input::video, nullptr, nullptr);
        t->writer->requestMediaDataWhenReady(AssetWriter::Input::audio, nullptr, nullptr);
        videoQueue->stop();
        audioQueue->stop();
    }

    const auto readerStatus = t->reader->status();
    // Tested before the statuses, because a cancel also stops the reader and writer and could
    // otherwise be reported as a failure.
    if (t->isCancelled()) {
        t->writer->cancelWriting();
        return transcodeCancelledError();
    }
    // A failed read ends the pumps just as the end of the movie does, so without this test a
    // shortened movie would be finished as if complete.
    if (readerStatus == AssetReader::Status::failed) {
        t->writer->cancelWriting();
        return t->reader->error();
    }
    if (const auto writerError = t->writer->error(); t->writer->status() == AssetWriter::Status::failed)
        return writerError;
    if (readerStatus != AssetReader::Status::completed) {
        t->writer->cancelWriting();
        return Platform::Media::makeMediaError(
            MediaErrorCode::DecodeFailed, QStringLiteral("The sources stopped before the end of the movie."));
    }

    std::mutex finishMutex;
    std::condition_variable finished;
    bool done = false;
    // The callback uses this function's locals by reference, so run must not return before it has
    // been called; the wait below sees to that.
    t->writer->finishWriting([&] {
        {
            std::lock_guard lock(finishMutex);
            done = true;
        }
        finished.notify_all();
    });
    {
        std::unique_lock lock(finishMutex);
        finished.wait(lock, [&] { return done; });
    }
    if (t->writer->status() != AssetWriter::Status::completed)
        return t->writer->error().value_or(
            Platform::Media::makeMediaError(MediaErrorCode::WriteFailed, QStringLiteral("Writing failed.")));
    // A cancel that came while finishing still counts. The file is already complete, so it is
    // removed directly.
    if (t->isCancelled()) {
        QFile::remove(settings.path);
        return transcodeCancelledError();
    }
    std::error_code renameError;
    // On POSIX systems this replaces an existing file in one step, where QFile::rename would
    // refuse; an earlier movie at that path stays until the new one is complete.
    std::filesystem::rename(QFile::encodeName(settings.path).toStdString(),
                            QFile::encodeName(request.outputPath).toStdString(), renameError);
    if (renameError) {
        // The finished movie is given up when it cannot be moved, so that no hidden partial file
        // stays in the user's folder.
        QFile::remove(settings.path);
        return Platform::Media::makeMediaError(MediaErrorCode::WriteFailed,
                                               QStringLiteral("The movie could not be put in its place (%1).")
                                                   .arg(QString::fromStdString(renameError.message())));
    }
    return std::nullopt;
}

} // namespace MovieTranscoder
