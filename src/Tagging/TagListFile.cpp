#include "Tagging/TagListFile.h"

#include "Platform/FileOperations.h"
#include "Shared/ZentuError.h"

#include <QFileInfo>

namespace TagListFile {

QByteArray read(const QString& path, qint64 maxBytes) {
    // The user chose the path: a link to a list elsewhere is fine, but what it leads to must be a
    // regular file, opened without blocking.
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty() || !Platform::FileOperations::isRegularFile(target)) {
        throw ZentuError(QStringLiteral("TagListFile"), 1, QStringLiteral("The file could not be found."));
    }
    if (std::optional<QByteArray> bytes = Platform::FileOperations::readRegularFile(target, maxBytes)) {
        return *bytes;
    }
    const std::optional<qint64> size = Platform::FileOperations::regularFileSize(target);
    if (size && *size > maxBytes) {
        throw ZentuError(QStringLiteral("TagListFile"), 2,
                         QStringLiteral("The file is too large to import."));
    }
    throw ZentuError(QStringLiteral("TagListFile"), 3, QStringLiteral("The file could not be read."));
}

} // namespace TagListFile
