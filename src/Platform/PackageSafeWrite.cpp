#include "Platform/PackageSafeWrite.h"

#include "Platform/Log.h"
#include "Platform/SafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

constexpr auto kMediaFolder = "media";

void report(const PackageWritePlan& plan, SaveStage stage, const QString& detail = {}) {
    if (plan.onStage) {
        plan.onStage(stage, detail);
    }
}

QString cleanTarget(const QString& destination) {
    return QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
}

QString sibling(const QString& destination, const char* suffix) {
    const QFileInfo info(destination);
    return info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(suffix);
}

// One writer per package path: threads of this process wait for each other here, and other
// processes on the flock of the lock file beside the package. The lock file is removed while the
// lock is held; a waiter that then finds its file unlinked tries again with the new one.
class PackageWriteLock {
public:
    enum class Wait { untilFree, never };

    // With Wait::never the lock is taken only when no writer holds it now, in this process or
    // another (see isHeld); nothing waits.
    explicit PackageWriteLock(const QString& target, Wait wait = Wait::untilFree)
        : m_target(target) {
        {
            std::unique_lock lock(mutex());
            if (wait == Wait::never && busy().count(m_target) > 0) {
                return;
            }
            condition().wait(lock, [this] { return busy().count(m_target) == 0; });
            busy().insert(m_target);
        }
        try {
            lockFile(wait);
        } catch (...) {
            release();
            throw;
        }
        if (m_fd < 0) {
            release();
        }
    }
    ~PackageWriteLock() {
        if (m_fd < 0) {
            return;
        }
        ::unlink(QFile::encodeName(packageLockPath(m_target)).constData());
        ::close(m_fd);
        release();
    }
    bool isHeld() const { return m_fd >= 0; }
    PackageWriteLock(const PackageWriteLock&) = delete;
    PackageWriteLock& operator=(const PackageWriteLock&) = delete;

private:
    static std::mutex& mutex() {
        static std::mutex instance;
        return instance;
    }
    static std::condition_variable& condition() {
        static std::condition_variable instance;
        return instance;
    }
    static std::set<QString>& busy() {
        static std::set<QString> paths;
        return paths;
    }

    void lockFile(Wait wait) {
        const QByteArray path = QFile::encodeName(packageLockPath(m_target));
        const int operation = wait == Wait::never ? LOCK_EX | LOCK_NB : LOCK_EX;
        for (;;) {
            m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
            if (m_fd < 0) {
                throw DocumentError::fromErrno(errno, QStringLiteral("lock"), m_target);
            }
            while (::flock(m_fd, operation) != 0) {
                if (errno == EWOULDBLOCK && wait == Wait::never) {
                    // A live writer holds it: its file and its siblings are its own.
                    ::close(m_fd);
                    m_fd = -1;
                    return;
                }
                if (errno != EINTR) {
                    const int error = errno;
                    ::close(m_fd);
                    m_fd = -1;
                    throw DocumentError::fromErrno(error, QStringLiteral("lock"), m_target);
                }
            }
            struct stat held {};
            struct stat named {};
            if (::fstat(m_fd, &held) == 0 && ::lstat(path.constData(), &named) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                return;
            }
            ::close(m_fd); // the previous holder removed this file meanwhile
        }
    }

    void release() {
        {
            std::lock_guard lock(mutex());
            busy().erase(m_target);
        }
        condition().notify_all();
    }

    QString m_target;
    int m_fd = -1;
};

// The absolute target of a package-relative path that must stay below "media".
std::optional<QString> mediaTarget(const QString& package, const QString& relative) {
    if (!relative.startsWith(QLatin1String(kMediaFolder) + u'/')) {
        return std::nullopt;
    }
    return SafePath::resolveInside(package, relative);
}

PlacementOutcome place(const QString& package, const MediaPlacement& placement,
                       const FileOperations::CopyControl& control) {
    const std::optional<QString> target = mediaTarget(package, placement.relativeTarget);
    if (!target) {
        return PlacementOutcome::refused;
    }
    if (FileOperations::exists(*target)) {
        return PlacementOutcome::alreadyPresent;
    }
    if (!FileOperations::exists(placement.sourcePath)) {
        return PlacementOutcome::missingSource;
    }
    // Only a regular file itself: a link in the source's place is never followed out of it.
    struct stat info {};
    if (::lstat(QFile::encodeName(placement.sourcePath).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return PlacementOutcome::refused;
    }
    FileOperations::createDirectories(QFileInfo(*target).absolutePath());
    // The parent was just created or checked by resolveInside; re-check that no link crept in.
    if (!SafePath::resolveInside(package, placement.relativeTarget)) {
        return PlacementOutcome::refused;
    }
    return FileOperations::linkOrCopy(placement.sourcePath, *target, control) ==
                   FileOperations::PlaceResult::failed
               ? PlacementOutcome::failed
               : PlacementOutcome::placed;
}

// True when a native relative path has only plain components (no "", "." or "..").
bool isPlainNativeRelative(const QByteArray& relative) {
    if (relative.isEmpty() || relative.startsWith('/')) {
        return false;
    }
    for (const QByteArray& part : relative.split('/')) {
        if (part.isEmpty() || part == "." || part == ".." || part.contains('\0')) {
            return false;
        }
    }
    return true;
}

void carryEntry(const QString& saving, const CarriedEntry& entry,
                const FileOperations::CopyControl& control) {
    struct stat info {};
    if (::lstat(entry.nativeSource.constData(), &info) != 0 && errno == ENOENT) {
        return;
    }
    const qsizetype slash = entry.relativeTarget.lastIndexOf('/');
    const QString parent = slash < 0 ? QString() : QFile::decodeName(entry.relativeTarget.left(slash));
    // The parent folders are names the program writes ("damaged", "stacks"): plain text.
    if (!isPlainNativeRelative(entry.relativeTarget) ||
        (!parent.isEmpty() && !SafePath::resolveInside(saving, parent))) {
        throw DocumentError::fromErrno(EINVAL, QStringLiteral("carry over"),
                                       QFile::decodeName(entry.relativeTarget));
    }
    if (!parent.isEmpty()) {
        FileOperations::createDirectories(saving + u'/' + parent);
    }
    FileOperations::carryOverEntry(entry.nativeSource, QFile::encodeName(saving) + '/' + entry.relativeTarget,
                                   control);
}

// Restores a complete version when nothing is at `target`; the caller holds the lock.
bool restoreComplete(const QString& target) {
    if (FileOperations::exists(target)) {
        return false;
    }
    // The complete new version first (the fallback stopped between its renames, or the first save
    // stopped before its rename), then the old one that the fallback moved aside.
    for (const QString& candidate : {packageCompletePath(target), packageScratchPath(target)}) {
        if (!FileOperations::isDirectory(candidate)) {
            continue;
        }
        try {
            FileOperations::renameNoReplace(candidate, target);
            FileOperations::syncDirectory(QFileInfo(target).absolutePath());
            Log::warning(
                QStringLiteral("[Zentu]"),
                QStringLiteral("restored %1 from an interrupted save").arg(QFileInfo(target).fileName()));
            return true;
        } catch (const DocumentError& error) {
            Log::warning(QStringLiteral("[Zentu]"),
                         QStringLiteral("could not restore %1: %2").arg(target, error.description()));
            return false;
        }
    }
    return false;
}

// The new packages that writes of `target` began beside it. Matched by prefix, not by a name
// filter: a project's name may hold wildcard characters.
QStringList savingSiblings(const QString& target) {
    const QFileInfo info(target);
    const QDir folder(info.absolutePath());
    const QString prefix = u'.' + info.fileName() + QLatin1String(".saving");
    QStringList paths;
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(prefix)) {
            paths << folder.filePath(name);
        }
    }
    return paths;
}

// What earlier, interrupted writes left beside the package. A sibling is removed only when a
// complete version stands at `target`: until then it may be the only complete copy.
void removeLeftovers(const QString& target) {
    for (const QString& path : savingSiblings(target)) {
        FileOperations::removeTree(path);
    }
    if (FileOperations::exists(target)) {
        FileOperations::removeTree(packageCompletePath(target));
        FileOperations::removeTree(packageScratchPath(target));
    }
}

// Whether anything an earlier write uses sits beside the package: its lock file, its new package
// while written, complete, or set aside.
bool hasLeftovers(const QString& target) {
    return !savingSiblings(target).isEmpty() || FileOperations::exists(packageLockPath(target)) ||
           FileOperations::exists(packageCompletePath(target)) ||
           FileOperations::exists(packageScratchPath(target));
}

// Swaps the complete new package into place. On failure nothing complete is removed: when the
// target went missing half-way, the complete version is put back at once.
void swapIntoPlace(const QString& complete, const QString& target) {
    if (!FileOperations::exists(target)) {
        FileOperations::renameNoReplace(complete, target);
        return;
    }
    try {
        FileOperations::exchange(complete, target, packageScratchPath(target));
    } catch (...) {
        restoreComplete(target);
        throw;
    }
}

} // namespace

QString packageSavingPath(const QString& destination) {
    return sibling(destination, ".saving");
}

QString packageCompletePath(const QString& destination) {
    return sibling(destination, ".saved");
}

QString packageScratchPath(const QString& destination) {
    return sibling(destination, ".swap");
}

QString packageLockPath(const QString& destination) {
    return sibling(destination, ".lock");
}

bool recoverInterruptedSave(const QString& destination) {
    const QString target = cleanTarget(destination);
    if (!hasLeftovers(target)) {
        return false;
    }
    try {
        // Only a write that is over left these: one under way in any process holds the lock, and
        // its siblings are left to it.
        PackageWriteLock lock(target, PackageWriteLock::Wait::never);
        if (!lock.isHeld()) {
            return false;
        }
        const bool restored = restoreComplete(target);
        removeLeftovers(target);
        return restored;
    } catch (const DocumentError& error) {
        Log::warning(QStringLiteral("[Zentu]"),
                     QStringLiteral("could not clear what an interrupted save left beside %1: %2")
                         .arg(QFileInfo(target).fileName(), error.description()));
        return false;
    }
}

PackageWriteReport writePackageSafely(const QString& destination, const PackageWritePlan& plan,
                                      const FileOperations::CopyControl& control) {
    const QString target = cleanTarget(destination);
    const QString saving = packageSavingPath(target);
    const QString complete = packageCompletePath(target);
    const QString parent = QFileInfo(target).absolutePath();
    PackageWriteLock lock(target);
    restoreComplete(target);
    removeLeftovers(target);

    PackageWriteReport result;
    try {
        plan.members.write(
            saving, [&plan](const QString& relative) { report(plan, SaveStage::writingMember, relative); });
        report(plan, SaveStage::membersWritten);

        if (!plan.carriedFrom.isEmpty() && FileOperations::isDirectory(plan.carriedFrom)) {
            const QString from = cleanTarget(plan.carriedFrom);
            for (const QString& folder : plan.carriedFolders) {
                if (SafePath::isSingleComponent(folder)) {
                    FileOperations::carryOverFiles(from + u'/' + folder, saving + u'/' + folder, control);
                }
            }
        }
        for (const CarriedEntry& entry : plan.carriedEntries) {
            carryEntry(saving, entry, control);
        }
        for (const QString& relative : plan.removals) {
            if (const std::optional<QString> path = mediaTarget(saving, relative)) {
                FileOperations::removeTree(*path);
            }
        }
        for (const MediaPlacement& placement : plan.placements) {
            report(plan, SaveStage::placingMedia, QString::number(result.placements.size()));
            result.placements.push_back(place(saving, placement, control));
            const PlacementOutcome outcome = result.placements.back();
            const bool fatal = outcome == PlacementOutcome::failed ||
                               (plan.placementsRequired && outcome != PlacementOutcome::placed &&
                                outcome != PlacementOutcome::alreadyPresent);
            if (fatal) {
                throw DocumentError(
                    DocumentError::fileWriteFailed,
                    QStringLiteral("Could not copy “%1” into the package.").arg(placement.sourcePath));
            }
        }
        // Every file and folder entry of the new package reaches the disk before it can replace
        // the old one; a failed flush fails the write.
        FileOperations::flushTree(saving);
        report(plan, SaveStage::mediaPlaced);
        report(plan, SaveStage::beforeSwap);
        // From this rename on, the new package counts as complete (see restoreComplete).
        FileOperations::renameNoReplace(saving, complete);
    } catch (...) {
        FileOperations::removeTree(saving);
        throw;
    }
    try {
        swapIntoPlace(complete, target);
    } catch (...) {
        if (FileOperations::exists(target)) {
            FileOperations::removeTree(complete);
        }
        throw;
    }
    // The old package now sits at `complete`. It goes only once the swap is on disk; until then a
    // failure keeps it there (the next write removes it, as the package stands complete).
    FileOperations::syncDirectory(parent);
    try {
        report(plan, SaveStage::afterSwap);
    } catch (...) {}
    result.oldPackageRemoved = FileOperations::removeTree(complete);
    if (!result.oldPackageRemoved) {
        Log::warning(QStringLiteral("[Zentu]"),
                     QStringLiteral("the previous version of %1 could not be removed")
                         .arg(QFileInfo(target).fileName()));
    }
    try {
        report(plan, SaveStage::finished);
    } catch (...) {}
    return result;
}

} // namespace Platform
