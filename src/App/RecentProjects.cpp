/*
 * Keeps the recent paths in the user settings alone, read afresh on every call, so no cached copy
 * can go stale.
 */
#include "App/RecentProjects.h"

#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

namespace RecentProjects {
namespace {
// Resolves "." and ".." by text, so differing spellings of one path match in removeAll.
QString normalised(const QString& path) {
    QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return absolute;
}
} // namespace

QStringList paths() {
    return Platform::UserDefaults::standard().stringList(kSettingsKey).value_or(QStringList());
}

void note(const QString& path) {
    const QString entry = normalised(path);
    QStringList list = paths();
    list.removeAll(entry);
    list.prepend(entry);
    while (list.size() > kMaxEntries) {
        list.removeLast();
    }
    Platform::UserDefaults::standard().set(kSettingsKey, list);
}

void clear() {
    Platform::UserDefaults::standard().remove(kSettingsKey);
}

QString title(const QString& path) {
    const QFileInfo info(path);
    // Only the last extension is dropped: "Cup.Final.ext" becomes "Cup.Final".
    return info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
}

} // namespace RecentProjects
