/*
 * Turns a still image into a short movie file by preparing one opaque picture with even dimensions
 * and passing it, with a frame count, to the still movie writer. The frame count comes from the
 * duration and the fixed frame rate. Input checks and writer errors leave through one local
 * function that logs, removes the output and throws.
 */
#include "Export/StopFrameVideo.h"

#include "Export/StackExportError.h"
#include "Platform/Log.h"
#include "Platform/Media/StillMovieWriter.h"

#include <QFile>
#include <QPainter>

#include <cmath>

using Platform::MediaTime;

namespace StopFrameVideo {

int frameCount(double durationSeconds) {
    if (!std::isfinite(durationSeconds) || durationSeconds <= 0)
        return 0;
    // 2.0 s gives 60 frames, 2.01 s gives 61; a sliver of floating-point noise adds none.
    return static_cast<int>(std::ceil(durationSeconds * kFramesPerSecond - 1e-9));
}

void generate(const QImage& image, double durationSeconds, const QString& outputPath,
              const std::atomic<bool>* cancelled) {
    // Throws on every call, so the code after a failed check is not reached. It removes whatever
    // is at outputPath first, so a partly written movie is not left behind.
    const auto failed = [&](const QString& why) {
        Platform::Log::warning(QStringLiteral("[Zentu]"), QStringLiteral("stop frame movie: %1").arg(why));
        QFile::remove(outputPath);
        throw StackExportError(StackExportError::Case::stopFrameGenerationFailed);
    };
    // An odd dimension loses one pixel: 1921 x 1081 becomes 1920 x 1080. A width or height of 1
    // becomes 0 and is refused below.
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
        // The premultiplied format has an alpha channel by definition, so opaque stills pass
        // through here too and come out as RGB32.
        QImage opaque(picture.size(), QImage::Format_RGB32);
        opaque.fill(Qt::black);
        // The temporary painter ends with this statement, so drawing is finished before the image
        // is assigned to picture.
        QPainter(&opaque).drawImage(0, 0, picture);
        picture = opaque;
    }

    Platform::Media::StillMovieWriter::Settings settings;
    settings.path = outputPath;
    settings.size = QSize(width, height);
    settings.frameDuration = MediaTime(1, kFramesPerSecond);
    settings.frameCount = frames;
    settings.groupLength = kFramesPerSecond;
    if (auto error = Platform::Media::StillMovieWriter::write(picture, settings, cancelled))
        failed(error->description);
}

} // namespace StopFrameVideo
