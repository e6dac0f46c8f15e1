#pragma once

#include <QString>

// The program's own base folder, "Morvantis" in the user's Documents folder, and file locations in
// named subfolders of it (the frame store uses "stack-frames"). One shared instance, made on first
// use; its fields never change afterwards, so any thread may use it.
class PersistenceManager {
public:
    static PersistenceManager& shared();

    const QString& baseDirectory() const { return m_baseDirectory; }

    // baseDirectory/subfolder/filename. Creates the subfolder (with parents) first, ignoring a
    // failure; the file itself is neither created nor checked.
    QString url(const QString& subfolder, const QString& filename) const;

private:
    PersistenceManager();
    void createBaseDirectoryIfNeeded() const;

    QString m_baseDirectory;
};
