/*
 * Turns a file path into a small JSON bookmark and back into a path. Creating one stats the file
 * and stores its absolute path with its device and inode numbers; resolving checks the bytes
 * strictly, then compares those numbers with what the disk holds now. Both directions share one
 * regular-file check, so folders and devices are neither recorded nor returned. Nothing is kept
 * between calls: the state lives in the bookmark bytes.
 */
#include "Platform/FileBookmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <dirent.h>
#include <sys/stat.h>

namespace Platform {
namespace {

constexpr auto kKind = "zentu-file-bookmark";
constexpr int kVersion = 1;
// Bookmarks are tiny; anything larger is not one of ours.
constexpr qsizetype kMaxBookmarkBytes = 64 * 1024;

// The validated contents of a bookmark; parse() hands one out only with an absolute path and two
// readable numbers.
struct Recorded {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
};

std::optional<Recorded> parse(const QByteArray& bookmark) {
    if (bookmark.isEmpty() || bookmark.size() > kMaxBookmarkBytes) {
        return std::nullopt;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bookmark, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    // A missing key reads as an empty string or 0, so JSON without these two fields is refused
    // here too.
    if (object.value("kind").toString() != QLatin1String(kKind) ||
        object.value("version").toInt() != kVersion) {
        return std::nullopt;
    }
    Recorded recorded;
    recorded.path = object.value("path").toString();
    bool deviceOk = false;
    bool inodeOk = false;
    recorded.device = object.value("device").toString().toULongLong(&deviceOk);
    recorded.inode = object.value("inode").toString().toULongLong(&inodeOk);
    if (!deviceOk || !inodeOk || !recorded.path.startsWith(u'/')) {
        return std::nullopt;
    }
    return recorded;
}

// stat() follows links, so a link to a regular file passes, and the identity is that of its
// target.
std::optional<struct stat> statRegular(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return info;
}

// Inode numbers are unique only within one file system, so the device has to match as well.
bool matches(const struct stat& info, const Recorded& recorded) {
    return quint64(info.st_dev) == recorded.device && quint64(info.st_ino) == recorded.inode;
}

// Looks for the recorded identity among the entries of the recorded folder (a rename in place).
std::optional<QString> findRenamed(const Recorded& recorded) {
    const QString folder = QFileInfo(recorded.path).absolutePath();
    DIR* directory = ::opendir(QFile::encodeName(folder).constData());
    if (!directory) {
        return std::nullopt;
    }
    std::optional<QString> found;
    int seen = 0;
    while (const dirent* entry = ::readdir(directory)) {
        if (++seen > FileBookmark::kMaxFolderEntriesSearched) {
            break;
        }
        // readdir() already supplies the inode, so only entries that match it cost a stat; device
        // and file type are then confirmed before the name is accepted.
        if (quint64(entry->d_ino) != recorded.inode) {
            continue;
        }
        const QString candidate = folder + u'/' + QFile::decodeName(entry->d_name);
        if (const auto info = statRegular(candidate); info && matches(*info, recorded)) {
            found = candidate;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

} // namespace

std::optional<QByteArray> FileBookmark::create(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const auto info = statRegular(absolute);
    if (!info) {
        return std::nullopt;
    }
    QJsonObject object;
    object.insert("kind", QLatin1String(kKind));
    object.insert("version", kVersion);
    object.insert("path", absolute);
    // 64-bit identities do not fit a JSON number exactly; keep them as decimal text.
    object.insert("device", QString::number(quint64(info->st_dev)));
    object.insert("inode", QString::number(quint64(info->st_ino)));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Example: /a/x was recorded with inode 42 and renamed to /a/y, and a new /a/x has inode 50. The
// first check fails, the folder search finds 42, and /a/y is returned as stale. Without /a/y, the
// new /a/x is returned as stale.
std::optional<FileBookmark::Resolution> FileBookmark::resolve(const QByteArray& bookmark) {
    const std::optional<Recorded> recorded = parse(bookmark);
    if (!recorded) {
        return std::nullopt;
    }
    const auto atPath = statRegular(recorded->path);
    if (atPath && matches(*atPath, *recorded)) {
        return Resolution{recorded->path, false};
    }
    if (std::optional<QString> renamed = findRenamed(*recorded)) {
        return Resolution{*renamed, true};
    }
    if (atPath) {
        return Resolution{recorded->path, true};
    }
    return std::nullopt;
}

std::optional<QString> FileBookmark::recordedPath(const QByteArray& bookmark) {
    const std::optional<Recorded> recorded = parse(bookmark);
    if (!recorded) {
        return std::nullopt;
    }
    return recorded->path;
}

} // namespace Platform
