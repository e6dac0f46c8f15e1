/*
 * Fixes the base folder path when the shared instance is first made, then builds file paths
 * beneath it.
 */
#include "Shared/PersistenceManager.h"

#include "Platform/StandardPaths.h"

#include <QDir>

PersistenceManager& PersistenceManager::shared() {
    // A function-local static: created once, thread-safe.
    static PersistenceManager instance;
    return instance;
}

PersistenceManager::PersistenceManager()
    : m_baseDirectory(QDir::cleanPath(Platform::StandardPaths::documents() + QStringLiteral("/Morvantis"))) {
    createBaseDirectoryIfNeeded();
}

void PersistenceManager::createBaseDirectoryIfNeeded() const {
    QDir().mkpath(m_baseDirectory);
}

QString PersistenceManager::url(const QString& subfolder, const QString& filename) const {
    const QString folder = m_baseDirectory + u'/' + subfolder;
    // Runs on each call, so a subfolder deleted meanwhile is made again; an existing one is left
    // alone.
    QDir().mkpath(folder);
    return folder + u'/' + filename;
}
