#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Platform {

// A way back to a file that survives a rename inside its folder: the absolute path plus the
// file's identity (device and inode), as opaque bytes that can be stored in a project.
// Any thread; every call is a few synchronous file-system look-ups.
class FileBookmark {
public:
    struct Resolution {
        QString path;
        // The file was found at another path than the recorded one, or the recorded path now
        // holds another file; the caller may make a fresh bookmark.
        bool isStale = false;
    };

    // Bookmark bytes for an existing regular file; nullopt when the path names no such file.
    static std::optional<QByteArray> create(const QString& path);

    // The file the bookmark leads to, tried in this order: the recorded path when it still holds
    // the recorded file; the file with the recorded identity in the recorded folder (a rename);
    // the recorded path when it holds another regular file (stale). nullopt when the bytes are not
    // a bookmark or nothing is found. Never follows the bookmark outside those two places.
    static std::optional<Resolution> resolve(const QByteArray& bookmark);

    // The path recorded in the bookmark without touching the disk; nullopt for foreign bytes.
    static std::optional<QString> recordedPath(const QByteArray& bookmark);

    // Folders larger than this are not searched for a renamed file.
    static constexpr int kMaxFolderEntriesSearched = 20000;
};

} // namespace Platform
