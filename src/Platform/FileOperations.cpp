/*
 * Creates, reads, copies, swaps, flushes and removes files and folders through Linux system calls,
 * with most failures thrown as DocumentError carrying the errno. Carrying a folder over walks it
 * recursively and places regular files by hard link, falling back to a stream copy, which itself
 * tries a kernel copy before a read and write loop. New files are opened exclusively and unlinked
 * again when writing them fails. The steps that change or flush files consult one process-wide
 * fault injector, guarded by a mutex, whose errno stands in for a failed system call.
 */
#include "Platform/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform::FileOperations {
namespace {

constexpr size_t kChunkBytes = 1 << 20;
// Cancellation and progress are handled between chunks, so this bounds how much is still copied
// after a cancel. A 20 MiB file takes at least three calls: 8, 8 and 4 MiB.
constexpr size_t kKernelChunkBytes = size_t(8) << 20;
// The top folder has depth 0, so an entry at depth 17 makes carryEntry() throw ELOOP.
constexpr int kMaxCarryDepth = 16;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// A function-local static is constructed on first use, so the mutex is ready even for a call made
// while other globals are still being initialized.
std::mutex& injectorMutex() {
    static std::mutex mutex;
    return mutex;
}

FaultInjector& injectorSlot() {
    static FaultInjector injector;
    return injector;
}

// The errno a test injects into this step, or 0.
int injectedFault(Step step, const QString& path) {
    // The injector is copied under the lock and called outside it, so an injector that is slow or
    // calls setFaultInjector() itself does not deadlock or hold up other threads.
    FaultInjector injector;
    {
        std::lock_guard lock(injectorMutex());
        injector = injectorSlot();
    }
    return injector ? injector(step, path) : 0;
}

// Throws the injected failure of a step, if any.
void failIfInjected(Step step, const QString& path, const char* action) {
    if (const int error = injectedFault(step, path)) {
        throw DocumentError::fromErrno(error, QString::fromLatin1(action), path);
    }
}

// Flushes an open descriptor; throws on failure.
void flushDescriptor(int fd, const QString& path) {
    failIfInjected(Step::flush, path, "flush");
    // write() may leave the data in the page cache; fsync() waits until the kernel has handed it
    // to the storage device, and late write errors can surface here.
    if (::fsync(fd) != 0) {
        throw DocumentError::fromErrno(errno, QStringLiteral("flush"), path);
    }
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd) {}
    ~Descriptor() { reset(); }
    // A copy would close the same number twice, possibly after it had been reused for another
    // file.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports whether the close succeeded (a late write error surfaces here).
    bool close() {
        const int fd = m_fd;
        // Cleared before closing, so that the destructor does not repeat even a failed close; the
        // number may by then belong to another file. Closing an empty Descriptor counts as
        // success.
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }
    void reset() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = -1;
    }

private:
    int m_fd;
};

// write() may take fewer bytes than asked, so the loop advances by what was taken: if 60 of 100
// bytes go out, the next round offers the remaining 40. An interrupted call is simply repeated.
// The injector is asked once per call, not once per round.
void writeAll(int fd, const char* data, size_t size, const QString& path) {
    failIfInjected(Step::write, path, "write");
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw DocumentError::fromErrno(errno, QStringLiteral("write"), path);
        }
        data += written;
        size -= size_t(written);
    }
}

// The flag is optional. Both copy loops poll it before each chunk, and the exception unwinds
// through streamCopyNative(), whose handler unlinks the unfinished target.
void checkCancelled(const CopyControl& control, const QString& target) {
    if (control.cancelled && control.cancelled->load()) {
        throw DocumentError(DocumentError::userCancelled,
                            QStringLiteral("Copying “%1” was cancelled.").arg(target));
    }
}

// Copies with copy_file_range; returns false when the kernel cannot do it for these files (the
// caller then copies through user space from the current offsets).
bool kernelCopy(int in, int out, qint64 total, qint64& done, const CopyControl& control,
                const QString& target) {
    while (done < total) {
        checkCancelled(control, target);
        const size_t want = size_t(std::min<qint64>(total - done, qint64(kKernelChunkBytes)));
        // Null offsets make the kernel use and advance the descriptors' own file positions, which
        // is what lets userSpaceCopy() take over on the same two descriptors.
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
        if (copied < 0) {
            if (errno == EINTR) {
                continue;
            }
            // These values mean that the kernel or file system does not support the call for this
            // pair of files. They lead to the fallback only before the first byte; after that they
            // are thrown like other errors.
            if (done == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                return false;
            }
            throw DocumentError::fromErrno(errno, QStringLiteral("copy to"), target);
        }
        if (copied == 0) {
            break; // the source shrank while copying
        }
        done += copied;
        if (control.onProgress) {
            control.onProgress(done, total);
        }
    }
    return true;
}

// Reads to the end of the file rather than to `total`, so a source that grew is copied with its
// new bytes. Progress then raises the total: with total 100 and done 130 it reports 130 of 130,
// not more than the whole.
void userSpaceCopy(int in, int out, qint64 total, qint64& done, const CopyControl& control,
                   const QString& source, const QString& target) {
    std::vector<char> buffer(kChunkBytes);
    for (;;) {
        checkCancelled(control, target);
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw DocumentError::fromErrno(errno, QStringLiteral("read"), source);
        }
        if (got == 0) {
            break;
        }
        // Step::write is consulted here once per chunk, whereas kernelCopy() does not pass through
        // writeAll(); a test that wants a write fault during a copy has to reach this loop.
        writeAll(out, buffer.data(), size_t(got), target);
        done += got;
        if (control.onProgress) {
            control.onProgress(done, std::max(total, done));
        }
    }
}

// Declared ahead for carryEntry(); the definition follows in a later block of the unnamed
// namespace.
PlaceResult linkOrCopyNative(const QByteArray& source, const QByteArray& target, const CopyControl& control);
// The errno behind the last failed copy of linkOrCopyNative on this thread, for the caller's error.
thread_local int lastPlaceError = 0;
void streamCopyNative(const QByteArray& nativeSource, const QByteArray& nativeTarget,
                      const CopyControl& control);

// lstat() sees the entry itself, so a dangling link counts as existing and nothing is placed over
// it.
bool existsNative(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0;
}

// All names are gathered and the handle closed before the caller recurses, so a deep tree does not
// hold one open descriptor per level.
std::vector<QByteArray> listNative(const QByteArray& folder) {
    DIR* directory = ::opendir(folder.constData());
    if (!directory) {
        throw DocumentError::fromErrno(errno, QStringLiteral("list"), QFile::decodeName(folder));
    }
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(directory);
    return names;
}

void makeDirectoryNative(const QByteArray& path) {
    makeDirectory(QFile::decodeName(path));
}

// Recreates one entry, without following links: a regular file by link or copy, a folder with
// everything in it; links and special entries only when `options.keepSpecial` is set (as links
// and FIFOs; a device is not recreated). Native (byte) paths, so names that are not UTF-8 survive.
int carryEntry(const QByteArray& from, const QByteArray& to, const CopyControl& control, bool keepSpecial,
               int depth) {
    if (depth > kMaxCarryDepth) {
        throw DocumentError::fromErrno(ELOOP, QStringLiteral("carry over"), QFile::decodeName(from));
    }
    struct stat info {};
    if (::lstat(from.constData(), &info) != 0) {
        throw DocumentError::fromErrno(errno, QStringLiteral("read"), QFile::decodeName(from));
    }
    if (S_ISDIR(info.st_mode)) {
        struct stat existing {};
        // An existing target folder is merged into. A link in its place is refused even when it
        // leads to a folder, since lstat() reports the link; otherwise the entries would land
        // outside the target tree.
        if (::lstat(to.constData(), &existing) != 0) {
            makeDirectoryNative(to);
        } else if (!S_ISDIR(existing.st_mode)) {
            throw DocumentError::fromErrno(ENOTDIR, QStringLiteral("carry over"), QFile::decodeName(to));
        }
        // Folders themselves are not counted: one holding two files and a subfolder with one more
        // file yields 3, and an empty one yields 0 although it is recreated.
        int placed = 0;
        for (const QByteArray& name : listNative(from)) {
            placed += carryEntry(from + '/' + name, to + '/' + name, control, keepSpecial, depth + 1);
        }
        return placed;
    }
    // What already stands in the target wins and is not counted, so files written there beforehand
    // survive the carry-over.
    if (existsNative(to)) {
        return 0;
    }
    if (S_ISREG(info.st_mode)) {
        // linkOrCopyNative() sets this only when a copy fails, and returns failed on other paths
        // too. Without the reset, an errno left by an earlier file on this thread could be
        // reported for this one.
        lastPlaceError = 0;
        if (linkOrCopyNative(from, to, control) == PlaceResult::failed) {
            DocumentError error(DocumentError::fileWriteFailed,
                                QStringLiteral("Could not carry “%1” over into the new version.")
                                    .arg(QFile::decodeName(from)));
            error.setSystemError(lastPlaceError); // a full disk reads as one to the user
            throw error;
        }
        return 1;
    }
    if (!keepSpecial) {
        return 0;
    }
    if (S_ISLNK(info.st_mode)) {
        // A link may report size 0, hence the 4096 fallback. readlink() cuts a long target
        // silently, and the spare byte reveals that: for size 5 the buffer holds 6, so length 5 is
        // complete, while 6 means the target has changed and may be cut.
        QByteArray linkTarget(qsizetype(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(from.constData(), linkTarget.data(), size_t(linkTarget.size()));
        if (length < 0 || length >= linkTarget.size() ||
            ::symlink(linkTarget.left(length).constData(), to.constData()) != 0) {
            throw DocumentError::fromErrno(length < 0 ? errno : EIO, QStringLiteral("carry over"),
                                           QFile::decodeName(from));
        }
        return 1;
    }
    if (S_ISFIFO(info.st_mode)) {
        // Only the permission bits are passed on, and the process umask can still clear some of
        // them.
        if (::mkfifo(to.constData(), info.st_mode & 0777) != 0) {
            throw DocumentError::fromErrno(errno, QStringLiteral("carry over"), QFile::decodeName(from));
        }
        return 1;
    }
    return 0;
}

// Returning 0 whatever remove() reports keeps nftw() walking, so one entry that cannot be deleted
// does not spare the rest. removeTree() learns the outcome by looking for the root afterwards.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

} // namespace

// An empty function turns injection off. A step that has already copied the previous injector may
// still call it after this returns.
void setFaultInjector(FaultInjector injector) {
    std::lock_guard lock(injectorMutex());
    injectorSlot() = std::move(injector);
}

// A dangling link exists in this sense, because lstat() does not look at its target; an empty path
// does not.
bool exists(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(encoded(path).constData(), &info) == 0;
}

// Follows links, unlike exists() and isDirectory(): a link to a regular file passes here, while a
// link to a folder is not a directory there.
bool isRegularFile(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::stat(encoded(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Compares absolute paths as text without resolving links; two names of one file are matched only
// by sameFile().
bool samePath(const QString& a, const QString& b) {
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

// Device and inode also match hard links and links that lead to the same file. Paths that cannot
// be statted are the same only when their absolute spelling is.
bool sameFile(const QString& a, const QString& b) {
    if (samePath(a, b))
        return true;
    struct stat first {};
    struct stat second {};
    return !a.isEmpty() && !b.isEmpty() && ::stat(encoded(a).constData(), &first) == 0 &&
           ::stat(encoded(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// An empty file gives 0, which is distinct from nullopt for a path that holds no regular file.
std::optional<qint64> regularFileSize(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(encoded(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return qint64(info.st_size);
}

// Builds the path up part by part. For "/a/b" the parts are "", "a" and "b": the first leaves
// `current` empty and is skipped, then "/a" and "/a/b" are created in turn. Folders made before a
// failure are left in place.
void createDirectories(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    QString current;
    const QStringList parts = clean.split(u'/');
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            current += u'/';
        }
        current += parts.at(i);
        if (current.isEmpty() || current == QLatin1String("/")) {
            continue;
        }
        const int injected = injectedFault(Step::makeDirectory, current);
        if (!injected && ::mkdir(encoded(current).constData(), 0755) == 0) {
            continue;
        }
        // Saved first, because the stat() below may overwrite errno.
        const int error = injected ? injected : errno;
        struct stat info {};
        // An existing folder is fine, and since stat() follows links, so is a link to one.
        // Anything else under that name is reported as ENOTDIR, which says more than "file
        // exists".
        if (error == EEXIST && ::stat(encoded(current).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        throw DocumentError::fromErrno(error == EEXIST ? ENOTDIR : error, QStringLiteral("create the folder"),
                                       current);
    }
}

// Creates one level only: the parent has to exist, and an existing folder is an error here, unlike
// in createDirectories().
void makeDirectory(const QString& path) {
    failIfInjected(Step::makeDirectory, path, "create the folder");
    if (::mkdir(encoded(path).constData(), 0755) != 0) {
        throw DocumentError::fromErrno(errno, QStringLiteral("create the folder"), path);
    }
}

// O_EXCL makes an existing entry an error, and that error is thrown before the try block. The
// unlink in the handler is therefore reached only after this call has created the file, and does
// not delete one that was there before.
void writeNewFile(const QString& path, const QByteArray& bytes, Flush flush) {
    Descriptor fd(
        ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) {
        throw DocumentError::fromErrno(errno, QStringLiteral("create"), path);
    }
    try {
        writeAll(fd.get(), bytes.constData(), size_t(bytes.size()), path);
        if (flush == Flush::now) {
            flushDescriptor(fd.get(), path);
        } else {
            // Start the write-back now; flushTree() waits for it with the package's other files.
            ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        if (!fd.close()) {
            throw DocumentError::fromErrno(errno, QStringLiteral("close"), path);
        }
    } catch (...) {
        fd.reset();
        ::unlink(encoded(path).constData());
        throw;
    }
}

std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes) {
    // Non-blocking open: a FIFO put where a file was listed must not stall the reader.
    Descriptor fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
        return std::nullopt;
    }
    struct stat info {};
    // Type and size are taken from the open descriptor rather than the path, so they describe the
    // very file that is read. The limit is applied before the buffer is allocated.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qint64 done = 0;
    // Reads no further than the size seen by fstat(): a file that grew is cut there, and one that
    // shrank yields the shorter content. A read error gives nullopt instead of partial bytes.
    while (done < qint64(info.st_size)) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, size_t(info.st_size - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? std::optional<QByteArray>(bytes.left(qsizetype(done))) : std::nullopt;
        }
        done += got;
    }
    return bytes;
}

// `maxBytes` limits the whole file, not the head: a larger file gives nullopt even if the wanted
// head is small.
std::optional<QByteArray> readRegularFileHead(const QString& path, qint64 maxBytes, qint64 headBytes) {
    Descriptor fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd.valid()) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        return std::nullopt;
    }
    // A 100-byte file asked for 4096 bytes gets a 100-byte buffer, and a negative request gets an
    // empty one. The buffer starts uninitialized, so an early end of file must cut it to `done`.
    QByteArray head(qsizetype(std::clamp<qint64>(headBytes, 0, info.st_size)), Qt::Uninitialized);
    qint64 done = 0;
    while (done < head.size()) {
        const ssize_t got = ::read(fd.get(), head.data() + done, size_t(head.size() - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return got == 0 ? std::optional<QByteArray>(head.left(qsizetype(done))) : std::nullopt;
        }
        done += got;
    }
    return head;
}

void streamCopy(const QString& source, const QString& target, const CopyControl& control) {
    streamCopyNative(encoded(source), encoded(target), control);
}

namespace {

void streamCopyNative(const QByteArray& nativeSource, const QByteArray& nativeTarget,
                      const CopyControl& control) {
    const QString source = QFile::decodeName(nativeSource);
    const QString target = QFile::decodeName(nativeTarget);
    failIfInjected(Step::copy, target, "copy to");
    Descriptor in(::open(nativeSource.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!in.valid()) {
        throw DocumentError::fromErrno(errno, QStringLiteral("open"), source);
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw DocumentError::fromErrno(EINVAL, QStringLiteral("copy"), source);
    }
    Descriptor out(
        ::open(nativeTarget.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!out.valid()) {
        throw DocumentError::fromErrno(errno, QStringLiteral("create"), target);
    }
    try {
        qint64 done = 0;
        const qint64 total = qint64(info.st_size);
        // A false return implies that `done` is still 0 and both file positions are untouched, so
        // the second copy starts at the beginning.
        if (!kernelCopy(in.get(), out.get(), total, done, control, target)) {
            userSpaceCopy(in.get(), out.get(), total, done, control, source, target);
        }
        // Flushed before success is reported, so a copied file needs no later flush for its
        // contents; its name still depends on the folder being flushed.
        flushDescriptor(out.get(), target);
        if (!out.close()) {
            throw DocumentError::fromErrno(errno, QStringLiteral("close"), target);
        }
    } catch (...) {
        out.reset();
        ::unlink(nativeTarget.constData());
        throw;
    }
}

// Tries a hard link first, which costs no data blocks. Both names then share one inode, so writing
// to either in place changes both; replace a linked file by a new one instead. Failure is
// returned, not thrown.
PlaceResult linkOrCopyNative(const QByteArray& source, const QByteArray& target, const CopyControl& control) {
    struct stat info {};
    if (existsNative(target) || ::lstat(source.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return PlaceResult::failed;
    }
    // Not following: a link swapped in after the check is placed as a link, which no reader follows.
    const int injected = injectedFault(Step::link, QFile::decodeName(target));
    if (!injected && ::linkat(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), 0) == 0) {
        return PlaceResult::linked;
    }
    const int error = injected ? injected : errno;
    // With the target taken or a path missing, a copy would fail as well. Other errors, such as
    // EXDEV between two file systems, only rule out the link, so the copy is tried.
    if (error == EEXIST || error == ENOENT) {
        return PlaceResult::failed;
    }
    try {
        streamCopyNative(source, target, control);
        return PlaceResult::copied;
    } catch (const DocumentError& copyError) {
        lastPlaceError = copyError.systemError();
        return PlaceResult::failed;
    }
}

} // namespace

PlaceResult linkOrCopy(const QString& source, const QString& target, const CopyControl& control) {
    return linkOrCopyNative(encoded(source), encoded(target), control);
}

int carryOverFiles(const QString& sourceFolder, const QString& targetFolder, const CopyControl& control) {
    // A missing source folder means there is nothing to carry over, not an error; the target is
    // then not created either.
    if (!exists(sourceFolder)) {
        return 0;
    }
    if (!isDirectory(sourceFolder)) {
        throw DocumentError::fromErrno(ENOTDIR, QStringLiteral("carry over"), sourceFolder);
    }
    return carryEntry(encoded(sourceFolder), encoded(targetFolder), control, true, 0);
}

// RENAME_EXCHANGE swaps the two names in one atomic step, so both exist throughout. The fallback
// needs three renames and has moments when a name is absent; `fallbackScratch` must be unused,
// since the first rename refuses to replace it.
void exchange(const QString& first, const QString& second, const QString& fallbackScratch) {
    const int injected = injectedFault(Step::exchange, second);
    if (!injected && ::renameat2(AT_FDCWD, encoded(first).constData(), AT_FDCWD, encoded(second).constData(),
                                 RENAME_EXCHANGE) == 0) {
        return;
    }
    const int error = injected ? injected : errno;
    // An injected EINVAL, ENOSYS or EOPNOTSUPP sends a test into the fallback even where the file
    // system supports the exchange.
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
        throw DocumentError::fromErrno(error, QStringLiteral("replace"), second);
    }
    // No exchange on this file system: second -> scratch, first -> second, scratch -> first.
    renameNoReplace(second, fallbackScratch);
    try {
        // If this move fails, `second` is absent while its content sits under the scratch name, so
        // the handler moves it back before passing the error on.
        renameNoReplace(first, second);
    } catch (...) {
        ::rename(encoded(fallbackScratch).constData(), encoded(second).constData());
        throw;
    }
    renameNoReplace(fallbackScratch, first);
}

// A plain rename() silently replaces an existing file; the RENAME_NOREPLACE flag makes the kernel
// refuse with EEXIST instead.
void renameNoReplace(const QString& source, const QString& target) {
    failIfInjected(Step::rename, target, "move into place");
    if (::renameat2(AT_FDCWD, encoded(source).constData(), AT_FDCWD, encoded(target).constData(),
                    RENAME_NOREPLACE) == 0) {
        return;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
        if (exists(target)) {
            error = EEXIST;
        } else if (::rename(encoded(source).constData(), encoded(target).constData()) == 0) {
            return;
        } else {
            error = errno;
        }
    }
    throw DocumentError::fromErrno(error, QStringLiteral("move into place"), target);
}

bool removeTree(const QString& path) {
    if (!exists(path)) {
        return true;
    }
    // A link to a folder lands here, so only the link is removed and the folder it leads to keeps
    // its contents. For real folders, FTW_DEPTH visits children before their parent, which must be
    // empty to be removed, and FTW_PHYS keeps the walk from following links.
    if (!isDirectory(path)) {
        ::unlink(encoded(path).constData());
        return !exists(path);
    }
    ::nftw(encoded(path).constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
    return !exists(path);
}

// Flushing a file does not secure its name: after a create or rename, the folder that holds the
// entry has to be flushed too.
void syncDirectory(const QString& path) {
    Descriptor fd(::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        throw DocumentError::fromErrno(errno, QStringLiteral("open the folder"), path);
    }
    flushDescriptor(fd.get(), path);
}

namespace {

// Goes depth first: the contents of a folder are flushed before the folder itself, so its entries
// reach the disk after the files they name.
void flushEntry(const QByteArray& path, int depth) {
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0) {
        throw DocumentError::fromErrno(errno, QStringLiteral("flush"), QFile::decodeName(path));
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        return; // a link or special entry: its directory entry is flushed with its folder
    }
    if (S_ISDIR(info.st_mode)) {
        // Folders down to depth 24 are accepted, eight more than carryEntry() allows, so a carried
        // tree may sit some levels below the root flushed here.
        if (depth > kMaxCarryDepth + 8) {
            throw DocumentError::fromErrno(ELOOP, QStringLiteral("flush"), QFile::decodeName(path));
        }
        for (const QByteArray& name : listNative(path)) {
            flushEntry(path + '/' + name, depth + 1);
        }
    }
    // If the entry was swapped since lstat(), O_NOFOLLOW refuses a link, O_DIRECTORY refuses a
    // non-folder, and O_NONBLOCK keeps a FIFO from stalling the open.
    const int flags =
        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | (S_ISDIR(info.st_mode) ? O_DIRECTORY : 0);
    Descriptor fd(::open(path.constData(), flags));
    if (!fd.valid()) {
        throw DocumentError::fromErrno(errno, QStringLiteral("flush"), QFile::decodeName(path));
    }
    flushDescriptor(fd.get(), QFile::decodeName(path));
}

} // namespace

void flushTree(const QString& root) {
    flushEntry(encoded(root), 0);
}

// A missing source throws here, because carryEntry() fails at its lstat(), whereas
// carryOverFiles() returns 0 for it. The source may be a single file as well as a folder.
int carryOverEntry(const QByteArray& nativeSource, const QByteArray& nativeTarget,
                   const CopyControl& control) {
    return carryEntry(nativeSource, nativeTarget, control, true, 0);
}

} // namespace Platform::FileOperations
