#include "Shared/ExportDestination.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace ExportDestination {
namespace {

std::function<OpenProjects()>& openProjectsProvider() {
    static std::function<OpenProjects()> provider;
    return provider;
}

// The file a name stands for; unknown when there is none.
struct FileIdentity {
    bool known = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// The file at `path` itself, a link not followed.
std::optional<struct stat> linkStatus(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    return info;
}

FileIdentity identityOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return FileIdentity{true, info.st_dev, info.st_ino};
}

bool isSameFile(const QString& output, const FileIdentity& outputIdentity, const QString& source) {
    const QString canonical = QFileInfo(source).canonicalFilePath();
    if (output == resolved(source) || (!canonical.isEmpty() && output == canonical))
        return true;
    // Another name of the same file (a hard link) is the file too.
    if (!outputIdentity.known)
        return false;
    const FileIdentity identity = identityOf(source);
    return identity.known && identity.device == outputIdentity.device &&
           identity.inode == outputIdentity.inode;
}

} // namespace

void setOpenProjectsProvider(std::function<OpenProjects()> provider) {
    openProjectsProvider() = std::move(provider);
}

QString resolved(const QString& path) {
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

std::optional<QString> refusal(const QString& outputPath, const QStringList& sources,
                               const QStringList& protectedFolders, LinkAtDestination links) {
    const QString output = resolved(outputPath);
    const std::optional<struct stat> existing = linkStatus(output);
    const bool isLink = existing && S_ISLNK(existing->st_mode);
    if (isLink && links == LinkAtDestination::refuse)
        return QStringLiteral("“%1” is a link to another file. Choose another name.")
            .arg(QFileInfo(output).fileName());

    QStringList videos = sources;
    QStringList folders = protectedFolders;
    if (const std::function<OpenProjects()>& provider = openProjectsProvider()) {
        const OpenProjects open = provider();
        videos << open.sourceVideos;
        folders << open.packages;
    }
    // A link that is replaced leaves its target alone: only a file that is written in place is
    // compared by what it is.
    const FileIdentity outputIdentity =
        existing && !isLink ? FileIdentity{true, existing->st_dev, existing->st_ino} : FileIdentity{};
    for (const QString& source : videos) {
        if (!source.isEmpty() && isSameFile(output, outputIdentity, source))
            return QStringLiteral("Choose a file that is not one of the videos of the export or of an open "
                                  "project.");
    }
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        QString base = QFileInfo(folder).canonicalFilePath();
        if (base.isEmpty())
            base = QFileInfo(folder).absoluteFilePath();
        if (output == base || output.startsWith(base + QLatin1Char('/')))
            return QStringLiteral("Choose a place outside the open projects.");
    }
    return std::nullopt;
}

std::optional<QString> wholeFileRefusal(const QString& path) {
    return refusal(path, {}, {}, LinkAtDestination::replace);
}

std::optional<WriteFailure> writeFile(const QString& path, const QByteArray& bytes) {
    if (std::optional<QString> why = wholeFileRefusal(path))
        return WriteFailure{WriteFailure::Kind::refused, *why};
    const QString target = resolved(path);
    const QFileInfo info(target);
    const std::optional<struct stat> existing = linkStatus(target);
    if (existing && S_ISDIR(existing->st_mode))
        return WriteFailure{
            WriteFailure::Kind::refused,
            QStringLiteral("A folder named “%1” is in its place. Choose another name.").arg(info.fileName())};
    const auto failed = [&info](const QString& reason) {
        return WriteFailure{WriteFailure::Kind::failed,
                            QStringLiteral("“%1” could not be written: %2").arg(info.fileName(), reason)};
    };
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                        QStringLiteral(".XXXXXX"));
    if (!file.open())
        return failed(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush())
        return failed(file.errorString());
    if (::fsync(file.handle()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    // The file keeps the permissions of the one it replaces; a new one gets the usual ones.
    const mode_t mode = existing && S_ISREG(existing->st_mode) ? existing->st_mode & 07777 : 0644;
    if (::fchmod(file.handle(), mode) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    // rename() replaces the directory entry: a link there is replaced, its target left as it was.
    if (std::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) !=
        0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    file.setAutoRemove(false);
    return std::nullopt;
}

} // namespace ExportDestination
