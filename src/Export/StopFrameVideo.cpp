#include "Export/StopFrameVideo.h"

#include "Export/StackExportError.h"
#include "Platform/Log.h"
#include "Platform/Media/AssetWriter.h"
#include "Platform/SerialQueue.h"

#include <QFile>
#include <QPainter>

#include <cmath>
#include <condition_variable>
#include <mutex>

using Platform::MediaTime;
using Platform::Media::AssetWriter;

namespace StopFrameVideo {

int frameCount(double durationSeconds) {
    if (!std::isfinite(durationSeconds) || durationSeconds <= 0)
        return 0;
    // 2.0 s gives 60 frames, 2.01 s gives 61; a sliver of floating-point noise adds none.
    return static_cast<int>(std::ceil(durationSeconds * kFramesPerSecond - 1e-9));
}

void generate(const QImage& image, double durationSeconds, const QString& outputPath,
              const std::atomic<bool>* cancelled) {
    const auto failed = [&](const QString& why) {
        Platform::Log::warning(QStringLiteral("[Zentu]"), QStringLiteral("stop frame movie: %1").arg(why));
        QFile::remove(outputPath);
        throw StackExportError(StackExportError::Case::stopFrameGenerationFailed);
    };
    const int width = image.width() - image.width() % 2;
    const int height = image.height() - image.height() % 2;
    if (image.isNull() || width <= 0 || height <= 0)
        failed(QStringLiteral("the still has no usable size"));
    const int frames = frameCount(durationSeconds);
    if (frames <= 0)
        failed(QStringLiteral("the still is shown for no time"));
    QImage picture = image.size() == QSize(width, height)
                         ? image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                         : image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Transparent parts of a still show black, as they would over the picture of a player.
    if (picture.hasAlphaChannel()) {
        QImage opaque(picture.size(), QImage::Format_RGB32);
        opaque.fill(Qt::black);
        QPainter(&opaque).drawImage(0, 0, picture);
        picture = opaque;
    }

    AssetWriter::Settings settings;
    settings.path = outputPath;
    settings.optimizeForNetworkUse = false;
    AssetWriter::VideoSettings video;
    video.size = QSize(width, height);
    video.frameDuration = MediaTime(1, kFramesPerSecond);
    video.averageBitRate = 0; // the encoder chooses
    // A still repeated: the fastest preset costs next to nothing per repeated frame and keeps the
    // picture; the movie is re-encoded into the export anyway.
    video.preset = QStringLiteral("ultrafast");
    video.maxKeyFrameInterval = kFramesPerSecond;
    settings.video = video;
    Platform::Media::MediaError error;
    std::shared_ptr<AssetWriter> writer = AssetWriter::create(settings, &error);
    if (!writer || !writer->startWriting())
        failed(writer ? writer->error().value_or(error).description : error.description);

    std::mutex mutex;
    std::condition_variable changed;
    bool pumped = false;
    bool finished = false;
    {
        auto queue = std::make_shared<Platform::SerialQueue>(QStringLiteral("com.zentu.stopframe.writer"));
        auto counter = std::make_shared<int>(0);
        const auto signal = [&](bool& flag) {
            {
                std::lock_guard lock(mutex);
                flag = true;
            }
            changed.notify_all();
        };
        // The pump runs on the queue only, so the counter needs no lock.
        writer->requestMediaDataWhenReady(AssetWriter::Input::video, queue, [&, counter] {
            if (pumped)
                return;
            while (writer->isReadyForMoreMediaData(AssetWriter::Input::video)) {
                if ((cancelled && cancelled->load()) || *counter >= frames) {
                    writer->markAsFinished(AssetWriter::Input::video);
                    signal(pumped);
                    return;
                }
                Platform::Media::VideoSample sample;
                sample.image = picture;
                sample.time = MediaTime(*counter, kFramesPerSecond);
                if (!writer->appendVideo(std::move(sample)))
                    break;
                ++*counter;
            }
            if (writer->status() != AssetWriter::Status::writing)
                signal(pumped);
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return pumped; });
        lock.unlock();
        writer->requestMediaDataWhenReady(AssetWriter::Input::video, nullptr, nullptr);
        queue->stop();
    }
    if (cancelled && cancelled->load()) {
        writer->cancelWriting();
        failed(QStringLiteral("cancelled"));
    }
    writer->finishWriting([&] {
        {
            std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return finished; });
    lock.unlock();
    if (writer->status() != AssetWriter::Status::completed)
        failed(writer->error() ? writer->error()->description : QStringLiteral("writing failed"));
}

} // namespace StopFrameVideo
