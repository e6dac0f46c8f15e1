/*
 * Picks the path of a new capture's movie and measures the room left on a volume. Both work with
 * paths that may not exist yet: the first makes the folder but not the file, the second climbs to
 * a parent that exists.
 */
#include "Recording/CaptureOutputFile.h"

#include "Platform/SafePath.h"
#include "Platform/StandardPaths.h"
#include "Utilities/DefaultFileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace CaptureOutputFile {

QString buildOutputPath(const std::optional<CaptureDestination>& destination, const QDateTime& now) {
    if (destination && !destination->baseName.isEmpty() &&
        Platform::SafePath::isSingleComponent(destination->baseName + QStringLiteral(".mov"))) {
        QDir().mkpath(destination->directory);
        const QDir folder(destination->directory);
        const QString candidate = folder.filePath(destination->baseName + QStringLiteral(".mov"));
        if (!QFileInfo::exists(candidate))
            return candidate;
        // With base name "demo" already taken, a start at 14:05:09 gives "demo_140509.mov".
        return folder.filePath(destination->baseName + QLatin1Char('_') +
                               now.toString(QStringLiteral("HHmmss")) + QStringLiteral(".mov"));
    }
    const QString folderPath = QDir(Platform::StandardPaths::movies()).filePath(QStringLiteral("Zentu"));
    QDir().mkpath(folderPath);
    const QDir folder(folderPath);
    const QString candidate =
        folder.filePath(DefaultFileName::make(QStringLiteral("capture"), now) + QStringLiteral(".mov"));
    if (!QFileInfo::exists(candidate))
        return candidate;
    return folder.filePath(DefaultFileName::makeUnique(QStringLiteral("capture"), now) +
                           QStringLiteral(".mov"));
}

std::optional<qint64> freeDiskSpaceBytes(const QString& path) {
    QFileInfo info(path);
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        // The root is its own parent, so this ends the climb where the loop would otherwise never
        // finish.
        if (parent == info.absoluteFilePath() || parent.isEmpty())
            return std::nullopt;
        info = QFileInfo(parent);
    }
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(info.absoluteFilePath()).constData(), &volume) != 0)
        return std::nullopt;
    // Available blocks are counted in units of f_frsize: 1,000 blocks of 4,096 bytes give
    // 4,096,000. Casting before the multiplication keeps it in 64 bits.
    return qint64(volume.f_bavail) * qint64(volume.f_frsize);
}

} // namespace CaptureOutputFile
