/*
 * Lists a folder from disk, or takes members built in memory, and writes the resulting tree to a
 * new path. Listing keeps paths and kinds only; a file's bytes are fetched at read or write time
 * from held contents, a producer or the source path, tried in that order. Both directions recurse
 * through a private worker: reading carries a depth and a shared entry count, writing carries the
 * path relative to the root.
 */
#include "Platform/FileTree.h"

#include "Platform/DocumentError.h"
#include "Platform/FileOperations.h"
#include "Platform/SafePath.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>

namespace Platform {

FileTree::FileTree() = default;

FileTree FileTree::directory() {
    FileTree tree;
    tree.m_kind = Kind::directory;
    return tree;
}

FileTree FileTree::file(QByteArray contents) {
    FileTree tree;
    tree.m_kind = Kind::regularFile;
    tree.m_contents = std::move(contents);
    return tree;
}

FileTree FileTree::deferredFile(std::function<QByteArray()> produce) {
    FileTree tree;
    tree.m_kind = Kind::regularFile;
    // The result is not cached: the producer runs again for every read and every write.
    tree.m_producer = std::move(produce);
    return tree;
}

FileTree FileTree::read(const QString& path, const ReadLimits& limits) {
    // Checked here because readEntry() turns the same failure into an empty "other" member instead
    // of throwing.
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        throw DocumentError::fromErrno(errno, QStringLiteral("read"), path);
    }
    int entries = 0;
    return readEntry(path, 0, entries, limits);
}

FileTree FileTree::readEntry(const QString& path, int depth, int& entries, const ReadLimits& limits) {
    struct stat info {};
    FileTree tree;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return tree;
    }
    tree.m_sourcePath = path;
    if (S_ISREG(info.st_mode)) {
        tree.m_kind = Kind::regularFile;
        return tree;
    }
    if (!S_ISDIR(info.st_mode)) {
        return tree;
    }
    tree.m_kind = Kind::directory;
    // The root has depth 0, so with maxDepth 8 a folder eight levels down appears as a directory
    // without children.
    if (depth >= limits.maxDepth) {
        return tree;
    }
    DIR* folder = ::opendir(QFile::encodeName(path).constData());
    if (!folder) {
        return tree;
    }
    // Names are gathered and the folder closed before recursing, so one directory handle is open
    // at a time however deep the tree.
    std::vector<QString> names;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        // Unlisted names count too. Once exceeded, the count stays above the limit, so folders
        // visited later stop at their first entry.
        if (++entries > limits.maxEntries) {
            break;
        }
        const QString name = QFile::decodeName(raw);
        // Encoding the decoded name again exposes bytes that decoding changed; such a name could
        // not reopen the entry.
        if (!SafePath::isSingleComponent(name) || QFile::encodeName(name) != raw) {
            tree.m_unlistedNames.push_back(raw);
            continue;
        }
        names.push_back(name);
    }
    ::closedir(folder);
    for (const QString& name : names) {
        tree.m_children.emplace(name, readEntry(path + u'/' + name, depth + 1, entries, limits));
    }
    return tree;
}

const FileTree* FileTree::child(const QString& name) const {
    const auto found = m_children.find(name);
    return found == m_children.end() ? nullptr : &found->second;
}

bool FileTree::addChild(const QString& name, FileTree child) {
    if (m_kind != Kind::directory || !SafePath::isSingleComponent(name)) {
        return false;
    }
    m_children.insert_or_assign(name, std::move(child));
    return true;
}

bool FileTree::removeChild(const QString& name) {
    return m_children.erase(name) > 0;
}

std::optional<QByteArray> FileTree::regularFileContents(qint64 maxBytes) const {
    if (m_kind != Kind::regularFile) {
        return std::nullopt;
    }
    if (m_contents) {
        if (m_contents->size() > maxBytes) {
            return std::nullopt;
        }
        return m_contents;
    }
    if (m_producer) {
        try {
            QByteArray bytes = m_producer();
            return bytes.size() > maxBytes ? std::nullopt : std::optional<QByteArray>(std::move(bytes));
        } catch (const DocumentError&) {
            return std::nullopt;
        }
    }
    return FileOperations::readRegularFile(m_sourcePath, maxBytes);
}

void FileTree::write(const QString& path, const WriteHook& beforeWritingFile) const {
    writeAt(path, QString(), beforeWritingFile);
}

void FileTree::writeAt(const QString& path, const QString& relative, const WriteHook& hook) const {
    switch (m_kind) {
    case Kind::other:
        return;
    case Kind::regularFile: {
        // Runs before the file is created, so a throw leaves no trace of this file, while earlier
        // siblings stay.
        if (hook) {
            hook(relative);
        }
        // Flushed later, all together, by the caller (FileOperations::flushTree).
        if (m_contents) {
            FileOperations::writeNewFile(path, *m_contents, FileOperations::Flush::later);
        } else if (m_producer) {
            FileOperations::writeNewFile(path, m_producer(), FileOperations::Flush::later);
        } else {
            // Bytes are read from the original location now, so it must still exist when the tree
            // is written.
            FileOperations::streamCopy(m_sourcePath, path);
        }
        return;
    }
    case Kind::directory:
        FileOperations::makeDirectory(path);
        for (const auto& [name, child] : m_children) {
            child.writeAt(path + u'/' + name, relative.isEmpty() ? name : relative + u'/' + name, hook);
        }
        return;
    }
}

} // namespace Platform
