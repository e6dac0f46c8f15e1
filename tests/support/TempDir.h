#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// A temporary folder removed when the object goes away.
class TempDir {
public:
    TempDir();
    const QString& path() const { return m_path; }
    // The absolute path of `name` inside the folder.
    QString filePath(const QString& name) const;
    // Writes `bytes` to `name` (creating parent folders) and returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Every entry of `folder`, hidden ones too, in name order.
QStringList folderEntries(const QString& folder);

} // namespace TestSupport
