#pragma once

#include "Platform/MediaTime.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

// The frame store: still images of stop frames, title-card backdrops and pasted pictures, kept as
// PNG files in one folder per source video below the persistence base folder
// ("stack-frames"/<stable hash of the video URL's text>). It also grabs exact frames from videos
// and blurs images. Stateless; every function is static.
//
// A still's file name always comes through the checked look-up: it must be an acceptable frame
// name, and the folders on the way must be real folders, not links, so a name read from a stack
// file or a package can never reach outside the frames folder. Stills are written atomically.
//
// Main thread, except blurImage() and the pure helpers, which any thread may call.
class FrameCaptureUtility {
public:
    FrameCaptureUtility() = delete;

    enum class WriteResult { written, alreadyPresent, failed };

    // The folder of `videoURL`'s stills, created (with parents) when missing; a failure to create
    // it is ignored and the path is returned all the same.
    static QString framesDirectory(const QUrl& videoURL);

    // The still name of a stack item: its id in upper case with hyphens, then ".png".
    static QString frameFilename(const QUuid& itemId);

    // Writes `image` as the item's still, replacing an earlier one. The file name, or none when the
    // image cannot be encoded or the file cannot be written.
    static std::optional<QString> saveFrameImage(const QImage& image, const QUuid& itemId,
                                                 const QUrl& videoURL);
    // A still name that can be stored, made from a proposed one (a dropped file's name behind a
    // unique prefix): control characters and "/" become "_", and a name too long for one file-name
    // component is shortened before its extension, so its unique start and its extension stay.
    static QString storableImageName(const QString& proposed);
    // Writes a pasted picture under `filename` unless a file of that name is already there (a
    // picture stored once is never rewritten). False when it cannot be encoded or written.
    static bool saveImageAnnotation(const QImage& image, const QString& filename, const QUrl& videoURL);
    // Removes a still; a missing file or any failure is ignored.
    static void deleteFrameImage(const QString& filename, const QUrl& videoURL);

    // Decodes the exact frame shown at `time` (zero tolerance), upright and at full size, on a
    // worker thread. `completion` runs exactly once, on the main thread, with none on failure.
    static void captureFrame(const QUrl& videoURL, Platform::MediaTime time,
                             std::function<void(std::optional<QImage> image)> completion);

    // A Gaussian-blurred copy with the edges repeated outward; the input itself when it cannot be
    // blurred. Any thread.
    static QImage blurImage(const QImage& image, double radius);

    // --- checked access for stills named by files, packages and merges ----------------------------
    // True when `bytes` begin with the PNG signature.
    static bool hasPngSignature(const QByteArray& bytes);
    // The path of `filename` in `videoURL`'s folder, or none when the name is not acceptable or a
    // link lies on the way.
    static std::optional<QString> framePath(const QUrl& videoURL, const QString& filename);
    // The bytes of a still: a regular PNG file of at most ProjectPackageSupport::kMaxFrameBytes.
    static std::optional<QByteArray> readFrameFile(const QUrl& videoURL, const QString& filename);
    // Writes PNG bytes under `filename` unless something of that name is there already. Bytes
    // that are not a PNG or are too large are refused (failed).
    static WriteResult writeFrameFileIfMissing(const QUrl& videoURL, const QString& filename,
                                               const QByteArray& png);
};
