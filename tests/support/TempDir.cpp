/*
 * Gives a test its own temporary folder, with helpers that write files into it and list a folder's
 * contents.
 */
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace TestSupport {

TempDir::TempDir()
    : m_dir(QDir::tempPath() + "/zentu-test-XXXXXX") {
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    m_path = m_dir.path();
}

QString TempDir::filePath(const QString& name) const {
    return QDir(m_path).filePath(name);
}

QString TempDir::write(const QString& name, const QByteArray& bytes) const {
    const QString path = filePath(name);
    // Creates missing parent folders, so `name` may contain subfolders, as in "a/b.txt".
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QStringList folderEntries(const QString& folder) {
    // Hidden entries are included so that leftover dot files show up, and sorting by name keeps
    // comparisons stable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace TestSupport
