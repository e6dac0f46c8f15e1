/*
 * Keeps one capture's files in a folder of its own, and clears away such folders once no running
 * capture holds them. An flock on a hidden file inside the folder tells the two cases apart:
 * create() takes it and the object keeps its descriptor open until it is destroyed, while the
 * sweep deletes only folders whose lock it can take itself. Deleting is a separate step, since the
 * destructor lets go of the lock but leaves the files, which a later sweep can then collect.
 */
#include "Recording/LiveReviewFolder.h"

#include "Platform/StandardPaths.h"
#include "Recording/RecordingWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char* const kLockFileName = ".lock";

// QUuid also parses the form in braces, which is 38 characters long; the length check leaves only
// the bare form that create() makes. Either letter case passes.
bool isUuidName(const QString& name) {
    return !QUuid::fromString(name).isNull() && name.size() == 36;
}

// A session folder's lock, held by the instance whose capture writes into it.
int takeSessionLock(const QString& folder, bool wait) {
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(kLockFileName));
    // O_CREAT matters to the sweep too: a session folder without a lock file gets one here, so it
    // can be locked and counts as orphaned.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // The lock belongs to this open descriptor, so the system drops it when the process ends, even
    // by a crash. A second open of the same file conflicts even within one process, so a sweep
    // here also passes over this program's own running capture.
    if (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

QString LiveReviewFolder::rootDirectory() {
    const QString movies = Platform::StandardPaths::movies();
    if (movies.isEmpty())
        return {};
    return movies + QStringLiteral("/Zentu/.live-review");
}

std::unique_ptr<LiveReviewFolder> LiveReviewFolder::create(const QString& root) {
    if (root.isEmpty())
        return nullptr;
    // The root must be a real folder of ours: never a link that leads elsewhere.
    if (QFileInfo(root).isSymLink() || !QDir().mkpath(root) || QFileInfo(root).isSymLink())
        return nullptr;
    // Set separately because mkpath leaves the mode to the umask and does not change a root that
    // already exists.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path =
        root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkdir(path))
        return nullptr;
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const int lockFile = takeSessionLock(path, false);
    if (lockFile < 0) {
        QDir(path).removeRecursively();
        return nullptr;
    }
    return std::unique_ptr<LiveReviewFolder>(new LiveReviewFolder(path, lockFile));
}

LiveReviewFolder::LiveReviewFolder(QString path, int lockFile)
    : m_path(std::move(path))
    , m_lockFile(lockFile) {}

LiveReviewFolder::~LiveReviewFolder() {
    if (m_lockFile >= 0)
        ::close(m_lockFile);
}

// Not synced to the disk: the folder lives only as long as its capture (after a crash the next launch
// sweeps it), and a sync waits for whatever else the disk is writing, the recording above all.
bool LiveReviewFolder::writeFileAtomically(const QString& name, const QByteArray& bytes) const {
    const QByteArray target = QFile::encodeName(m_path + QLatin1Char('/') + name);
    // For "index.m3u8" this is ".index.m3u8.part". It lies in the same folder because rename
    // replaces a file in one step only within one file system. The name is fixed, so two writes of
    // the same file must not overlap.
    const QByteArray part = QFile::encodeName(m_path + QStringLiteral("/.") + name + QStringLiteral(".part"));
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    while (written < bytes.size()) {
        // A write may take only part: of 100 bytes with 60 taken, the next turn starts at byte 60
        // and asks for 40.
        const ssize_t count = ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        written += count;
    }
    // The close comes first in the condition so that it runs even after a short write; an error it
    // reports also keeps the old target in place.
    const bool complete = ::close(fd) == 0 && written == bytes.size();
    if (!complete || ::rename(part.constData(), target.constData()) != 0) {
        ::unlink(part.constData());
        return false;
    }
    return true;
}

void LiveReviewFolder::remove() const {
    QDir(m_path).removeRecursively();
}

LiveReviewFolder::Listing LiveReviewFolder::listing(qsizetype count) const {
    QFileInfoList entries = QDir(m_path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // Plain text order, so "seg10.m4s" comes before "seg2.m4s".
    std::stable_sort(entries.begin(), entries.end(),
                     [](const QFileInfo& a, const QFileInfo& b) { return a.fileName() < b.fileName(); });
    Listing listing;
    listing.entries = entries.size();
    for (qsizetype i = 0; i < std::min<qsizetype>(entries.size(), count); ++i) {
        const QFileInfo& entry = entries[i];
        // A link whose target is missing shows -1, which tells it from an empty file's 0.
        listing.first
            << QStringLiteral("%1:%2").arg(entry.fileName()).arg(entry.exists() ? entry.size() : -1);
    }
    return listing;
}

void LiveReviewFolder::sweepOrphans(const QString& rootFolder) {
    const QString root = rootFolder.isEmpty() ? rootDirectory() : rootFolder;
    if (root.isEmpty() || QFileInfo(root).isSymLink() || !QFileInfo(root).isDir())
        return; // a root that is a link is never swept through
    const QFileInfoList entries = QDir(root).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    int swept = 0;
    qint64 bytes = 0;
    for (const QFileInfo& entry : entries) {
        // Only the session folders this writer makes; a link is never followed nor removed here.
        if (entry.isSymLink() || !entry.isDir() || !isUuidName(entry.fileName()))
            continue;
        const int lock = takeSessionLock(entry.absoluteFilePath(), false);
        if (lock < 0)
            continue; // its capture runs in another instance (or its lock cannot be read)
        // Added up before the removal, while the sizes can still be read; files in subfolders are
        // not counted.
        for (const QFileInfo& child :
             QDir(entry.absoluteFilePath())
                 .entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
            bytes += child.isSymLink() ? 0 : child.size();
        QDir(entry.absoluteFilePath()).removeRecursively();
        ::close(lock);
        ++swept;
    }
    if (swept == 0)
        return;
    // Whole megabytes, rounded down: 1500000 bytes are logged as 1 MB, and less than 1048576 as 0
    // MB.
    RecordingWriter::appendDiagnostic(
        QStringLiteral("[Zentu.LiveHLS] swept %1 orphaned live-review director%2 (%3 MB)\n")
            .arg(swept)
            .arg(swept == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
            .arg(bytes / 1048576));
}
