/*
 * Decides whether an export may write to a path by resolving the output once and comparing it with
 * the sources, then with the protected folders; the first conflict supplies the message.
 */
#include "Export/ExportDestination.h"

#include <QDir>
#include <QFileInfo>

namespace ExportDestination {

QString resolved(const QString& path) {
    const QFileInfo info(path);
    // Only the folder is resolved: the output may not exist yet, and canonicalFilePath() is empty
    // for a missing file.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

std::optional<QString> refusal(const QString& outputPath, const QStringList& sources,
                               const QStringList& protectedFolders) {
    const QString output = resolved(outputPath);
    for (const QString& source : sources) {
        if (source.isEmpty())
            continue;
        const QString canonical = QFileInfo(source).canonicalFilePath();
        // Compares both the source's own place and, when it exists, the file its link leads to.
        if (output == resolved(source) || (!canonical.isEmpty() && output == canonical))
            return QStringLiteral("Choose a file that is not one of the videos the export is made from.");
    }
    for (const QString& folder : protectedFolders) {
        if (folder.isEmpty())
            continue;
        QString base = QFileInfo(folder).canonicalFilePath();
        if (base.isEmpty())
            base = QFileInfo(folder).absoluteFilePath();
        // The added slash keeps siblings apart: with base /a/P, /a/P/x.mp4 is refused but
        // /a/P2/x.mp4 is not.
        if (output == base || output.startsWith(base + QLatin1Char('/')))
            return QStringLiteral("Choose a place outside the open project.");
    }
    return std::nullopt;
}

} // namespace ExportDestination
