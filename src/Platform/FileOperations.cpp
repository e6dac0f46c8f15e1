#include "Platform/FileOperations.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform::FileOperations {
namespace {

constexpr size_t kChunkBytes = 1 << 20;
constexpr size_t kKernelChunkBytes = size_t(8) << 20;
constexpr int kMaxCarryDepth = 16;

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes now and reports whether the close succeeded (a late write error surfaces here).
    bool close() {
        const int fd = m_fd;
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

void writeAll(int fd, const char* data, size_t size, const QString& path) {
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
        const ssize_t copied = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
        if (copied < 0) {
            if (errno == EINTR) {
                continue;
            }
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
        writeAll(out, buffer.data(), size_t(got), target);
        done += got;
        if (control.onProgress) {
            control.onProgress(done, std::max(total, done));
        }
    }
}

int carryOver(const QString& source, const QString& target, const CopyControl& control, int depth) {
    if (depth > kMaxCarryDepth) {
        return 0;
    }
    DIR* directory = ::opendir(encoded(source).constData());
    if (!directory) {
        return 0;
    }
    std::vector<QString> names;
    while (const dirent* entry = ::readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String("..")) {
            names.push_back(name);
        }
    }
    ::closedir(directory);
    int placed = 0;
    for (const QString& name : names) {
        const QString from = source + u'/' + name;
        const QString to = target + u'/' + name;
        struct stat info {};
        if (::lstat(encoded(from).constData(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (::mkdir(encoded(to).constData(), 0755) != 0 && errno != EEXIST) {
                continue;
            }
            if (isDirectory(to)) {
                placed += carryOver(from, to, control, depth + 1);
            }
        } else if (S_ISREG(info.st_mode) && !exists(to)) {
            // The source is a regular file (checked without following), so a plain link is safe.
            if (::link(encoded(from).constData(), encoded(to).constData()) == 0) {
                ++placed;
            } else if (errno != EEXIST) {
                try {
                    streamCopy(from, to, control);
                    ++placed;
                } catch (const DocumentError&) {}
            }
        }
    }
    return placed;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

} // namespace

bool exists(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(encoded(path).constData(), &info) == 0;
}

bool isRegularFile(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::stat(encoded(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isDirectory(const QString& path) {
    struct stat info {};
    return !path.isEmpty() && ::lstat(encoded(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<qint64> regularFileSize(const QString& path) {
    struct stat info {};
    if (path.isEmpty() || ::stat(encoded(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return qint64(info.st_size);
}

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
        if (::mkdir(encoded(current).constData(), 0755) == 0) {
            continue;
        }
        const int error = errno;
        struct stat info {};
        if (error == EEXIST && ::stat(encoded(current).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
            continue;
        }
        throw DocumentError::fromErrno(error == EEXIST ? ENOTDIR : error, QStringLiteral("create the folder"),
                                       current);
    }
}

void writeNewFile(const QString& path, const QByteArray& bytes) {
    Descriptor fd(
        ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid()) {
        throw DocumentError::fromErrno(errno, QStringLiteral("create"), path);
    }
    try {
        writeAll(fd.get(), bytes.constData(), size_t(bytes.size()), path);
        if (::fsync(fd.get()) != 0) {
            throw DocumentError::fromErrno(errno, QStringLiteral("flush"), path);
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
    Descriptor fd(::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxBytes) {
        return std::nullopt;
    }
    QByteArray bytes;
    bytes.resize(qsizetype(info.st_size));
    qint64 done = 0;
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

void streamCopy(const QString& source, const QString& target, const CopyControl& control) {
    Descriptor in(::open(encoded(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        throw DocumentError::fromErrno(errno, QStringLiteral("open"), source);
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        throw DocumentError::fromErrno(EINVAL, QStringLiteral("copy"), source);
    }
    Descriptor out(
        ::open(encoded(target).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!out.valid()) {
        throw DocumentError::fromErrno(errno, QStringLiteral("create"), target);
    }
    try {
        qint64 done = 0;
        const qint64 total = qint64(info.st_size);
        if (!kernelCopy(in.get(), out.get(), total, done, control, target)) {
            userSpaceCopy(in.get(), out.get(), total, done, control, source, target);
        }
        if (::fsync(out.get()) != 0) {
            throw DocumentError::fromErrno(errno, QStringLiteral("flush"), target);
        }
        if (!out.close()) {
            throw DocumentError::fromErrno(errno, QStringLiteral("close"), target);
        }
    } catch (...) {
        out.reset();
        ::unlink(encoded(target).constData());
        throw;
    }
}

PlaceResult linkOrCopy(const QString& source, const QString& target, const CopyControl& control) {
    if (exists(target)) {
        return PlaceResult::failed;
    }
    // Follow a link at the source: the target must hold the video itself, not a link to it.
    if (::linkat(AT_FDCWD, encoded(source).constData(), AT_FDCWD, encoded(target).constData(),
                 AT_SYMLINK_FOLLOW) == 0) {
        return PlaceResult::linked;
    }
    if (errno == EEXIST || errno == ENOENT) {
        return PlaceResult::failed;
    }
    try {
        streamCopy(source, target, control);
        return PlaceResult::copied;
    } catch (const DocumentError&) {
        return PlaceResult::failed;
    }
}

int carryOverFiles(const QString& sourceFolder, const QString& targetFolder, const CopyControl& control) {
    if (!isDirectory(sourceFolder)) {
        return 0;
    }
    if (::mkdir(encoded(targetFolder).constData(), 0755) != 0 && errno != EEXIST) {
        return 0;
    }
    if (!isDirectory(targetFolder)) {
        return 0;
    }
    return carryOver(sourceFolder, targetFolder, control, 0);
}

void exchange(const QString& first, const QString& second, const QString& fallbackScratch) {
    if (::renameat2(AT_FDCWD, encoded(first).constData(), AT_FDCWD, encoded(second).constData(),
                    RENAME_EXCHANGE) == 0) {
        return;
    }
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
        throw DocumentError::fromErrno(error, QStringLiteral("replace"), second);
    }
    // No exchange on this file system: second -> scratch, first -> second, scratch -> first.
    renameNoReplace(second, fallbackScratch);
    try {
        renameNoReplace(first, second);
    } catch (...) {
        ::rename(encoded(fallbackScratch).constData(), encoded(second).constData());
        throw;
    }
    renameNoReplace(fallbackScratch, first);
}

void renameNoReplace(const QString& source, const QString& target) {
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
    if (!isDirectory(path)) {
        ::unlink(encoded(path).constData());
        return !exists(path);
    }
    ::nftw(encoded(path).constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
    return !exists(path);
}

void syncDirectory(const QString& path) {
    Descriptor fd(::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) {
        ::fsync(fd.get());
    }
}

} // namespace Platform::FileOperations
