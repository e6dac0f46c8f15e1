#include "Stack/FrameCaptureUtility.h"

#include "Platform/FileOperations.h"
#include "Platform/Media/ImageGenerator.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/SafePath.h"
#include "Platform/SerialQueue.h"
#include "Shared/PersistenceManager.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/StableTextHash.h"
#include "Stack/GaussianBlur.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <memory>

namespace {

const QString kFramesFolder = QStringLiteral("stack-frames");

QString hashFolderOf(const QUrl& videoURL) {
    return stableTextHashText(videoURL.toString(QUrl::FullyEncoded));
}

std::optional<QByteArray> encodedPng(const QImage& image) {
    if (image.isNull()) {
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        return std::nullopt;
    }
    return bytes;
}

// Written in full beside the target, then renamed over it: a failed write leaves the old file.
bool writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

QString FrameCaptureUtility::framesDirectory(const QUrl& videoURL) {
    const QString folder = PersistenceManager::shared().url(kFramesFolder, hashFolderOf(videoURL));
    QDir().mkpath(folder);
    return folder;
}

QString FrameCaptureUtility::frameFilename(const QUuid& itemId) {
    return itemId.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".png");
}

std::optional<QString> FrameCaptureUtility::framePath(const QUrl& videoURL, const QString& filename) {
    if (!ProjectPackageSupport::isAcceptableFrameName(filename)) {
        return std::nullopt;
    }
    framesDirectory(videoURL);
    return Platform::SafePath::resolveInside(PersistenceManager::shared().baseDirectory(),
                                             kFramesFolder + u'/' + hashFolderOf(videoURL) + u'/' + filename);
}

std::optional<QString> FrameCaptureUtility::saveFrameImage(const QImage& image, const QUuid& itemId,
                                                           const QUrl& videoURL) {
    const QString filename = frameFilename(itemId);
    const std::optional<QString> path = framePath(videoURL, filename);
    const std::optional<QByteArray> png = encodedPng(image);
    if (!path || !png || !writeAtomically(*path, *png)) {
        return std::nullopt;
    }
    return filename;
}

QString FrameCaptureUtility::storableImageName(const QString& proposed) {
    const qsizetype dot = proposed.lastIndexOf(u'.');
    QString extension = dot > 0 ? proposed.mid(dot) : QString();
    if (extension.size() > 8 || !Platform::SafePath::isSingleComponent(extension)) {
        extension.clear();
    }
    const QString stem = proposed.left(proposed.size() - extension.size());
    const int reserve = int(extension.toUtf8().size());
    return Platform::SafePath::fileNameComponent(stem, QStringLiteral("picture"), reserve) + extension;
}

bool FrameCaptureUtility::saveImageAnnotation(const QImage& image, const QString& filename,
                                              const QUrl& videoURL) {
    const std::optional<QString> path = framePath(videoURL, filename);
    if (!path) {
        return false;
    }
    if (Platform::FileOperations::exists(*path)) {
        return true;
    }
    const std::optional<QByteArray> png = encodedPng(image);
    return png && writeAtomically(*path, *png);
}

void FrameCaptureUtility::deleteFrameImage(const QString& filename, const QUrl& videoURL) {
    if (const std::optional<QString> path = framePath(videoURL, filename)) {
        QFile::remove(*path);
    }
}

namespace {

// Takes the frame out of a loaded asset. The generator must outlive its request, and nobody else
// holds it: its own completion keeps it and, on the main thread, hands it to a later pass of the
// event loop to be destroyed (destroying it joins its worker thread, which must not happen on that
// thread or inside the delivery that the generator itself is making).
void generateFrame(std::unique_ptr<Platform::Media::ImageGenerator> made, Platform::MediaTime time,
                   std::function<void(std::optional<QImage> image)> completion) {
    using Platform::Media::GeneratedImage;
    using Platform::Media::ImageGenerator;
    auto holder = std::make_shared<std::unique_ptr<ImageGenerator>>(std::move(made));
    ImageGenerator& generator = **holder;
    generator.setToleranceBefore(Platform::MediaTime::zero());
    generator.setToleranceAfter(Platform::MediaTime::zero());
    generator.generateImage(
        time, [holder, completion = std::move(completion)](std::optional<GeneratedImage> image) {
            std::shared_ptr<ImageGenerator> finished(holder->release());
            Platform::runOnMain([finished] {});
            if (completion) {
                completion(image ? std::optional<QImage>(image->image) : std::nullopt);
            }
        });
}

} // namespace

void FrameCaptureUtility::captureFrame(const QUrl& videoURL, Platform::MediaTime time,
                                       std::function<void(std::optional<QImage> image)> completion) {
    using Platform::Media::ImageGenerator;
    using Platform::Media::MediaAsset;
    // A frame a player shows lies inside the video: the generator takes that picture as it is,
    // without probing or reading the file.
    if (ImageGenerator::isShownByAPlayer(videoURL, time)) {
        generateFrame(std::make_unique<ImageGenerator>(videoURL), time, std::move(completion));
        return;
    }
    // The asset is probed first (off the main thread) so a time outside the video fails as it
    // should, instead of answering with the last frame; the generator reads through the container
    // the probe opened.
    MediaAsset::loadForPlayback(
        Platform::Media::MediaLocation::localFile(videoURL),
        [time, completion = std::move(completion)](const std::shared_ptr<MediaAsset>& asset) {
            const double end = asset->effectiveVideoDurationSeconds();
            const bool inside = asset->status() == MediaAsset::Status::Loaded && time.isNumeric() &&
                                time.seconds() >= 0 && (end <= 0 || time.seconds() < end);
            if (!inside) {
                if (completion) {
                    completion(std::nullopt);
                }
                return;
            }
            generateFrame(std::make_unique<ImageGenerator>(asset), time, completion);
        });
}

QImage FrameCaptureUtility::blurImage(const QImage& image, double radius) {
    return GaussianBlur::blurred(image, radius);
}

bool FrameCaptureUtility::hasPngSignature(const QByteArray& bytes) {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return bytes.startsWith(signature);
}

std::optional<QByteArray> FrameCaptureUtility::readFrameFile(const QUrl& videoURL, const QString& filename) {
    const std::optional<QString> path = framePath(videoURL, filename);
    if (!path) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes =
        Platform::FileOperations::readRegularFile(*path, ProjectPackageSupport::kMaxFrameBytes);
    if (!bytes || !hasPngSignature(*bytes)) {
        return std::nullopt;
    }
    return bytes;
}

FrameCaptureUtility::WriteResult FrameCaptureUtility::writeFrameFileIfMissing(const QUrl& videoURL,
                                                                              const QString& filename,
                                                                              const QByteArray& png) {
    if (!hasPngSignature(png) || png.size() > ProjectPackageSupport::kMaxFrameBytes) {
        return WriteResult::failed;
    }
    const std::optional<QString> path = framePath(videoURL, filename);
    if (!path) {
        return WriteResult::failed;
    }
    if (Platform::FileOperations::exists(*path)) {
        return WriteResult::alreadyPresent;
    }
    return writeAtomically(*path, png) ? WriteResult::written : WriteResult::failed;
}
