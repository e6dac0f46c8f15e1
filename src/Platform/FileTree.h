#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace Platform {

// Limits applied while reading a tree from disk.
struct FileTreeReadLimits {
    int maxDepth = 8;
    int maxEntries = 200000;
};

// A tree of named members, the in-memory form of a folder package: folders, regular files and
// "other" entries (links, devices) that a reader sees but never follows. A file member holds its
// bytes, or, when read from disk, the path it will read them from on demand, so listing a package
// never loads its videos. Plain value; main thread or any one thread at a time.
class FileTree {
public:
    enum class Kind { directory, regularFile, other };

    using ReadLimits = FileTreeReadLimits;

    // Called before each file is written, with its path relative to the tree's root; may throw a
    // DocumentError to make the write fail there (tests inject failures this way).
    using WriteHook = std::function<void(const QString& relativePath)>;

    FileTree();
    static FileTree directory();
    static FileTree file(QByteArray contents);
    // A file whose bytes are made only when they are needed: when the tree is written (on the
    // writing thread) or read. `produce` must use nothing but what it captured; it may throw a
    // DocumentError, which fails the write.
    static FileTree deferredFile(std::function<QByteArray()> produce);

    // Reads the folder (or file) at `path` without following links: folders become directory
    // members, regular files lazy file members, everything else "other". Entries beyond the limits
    // are left out. Throws DocumentError when `path` itself cannot be read.
    static FileTree read(const QString& path, const ReadLimits& limits = {});

    Kind kind() const { return m_kind; }
    bool isDirectory() const { return m_kind == Kind::directory; }
    bool isRegularFile() const { return m_kind == Kind::regularFile; }

    // Children of a directory, by name; empty for other kinds.
    const std::map<QString, FileTree>& children() const { return m_children; }
    const FileTree* child(const QString& name) const;
    // Adds or replaces a child. Refuses (returns false) names that are not a single component and
    // does nothing unless this is a directory.
    bool addChild(const QString& name, FileTree child);
    bool removeChild(const QString& name);

    // The bytes of a regular file; nullopt for other kinds, when reading fails, or when the file
    // is larger than `maxBytes`. A member read from disk is read now, without following links.
    std::optional<QByteArray> regularFileContents(qint64 maxBytes = kDefaultMaxFileBytes) const;
    // For members read from disk (of any kind): where they live. Empty for members built in memory.
    const QString& sourcePath() const { return m_sourcePath; }
    // For folders read from disk: the names (as bytes) of entries that are not children because
    // their names are not UTF-8 or not a safe single component. A reader that must account for
    // everything in a folder finds them here.
    const std::vector<QByteArray>& unlistedNames() const { return m_unlistedNames; }

    // Writes the tree at `path`, which must not exist: folders are created, files written new,
    // "other" members skipped. The caller flushes the written tree (FileOperations::flushTree). Throws
    // DocumentError on the first failure and leaves what was written so far for the caller to remove.
    void write(const QString& path, const WriteHook& beforeWritingFile = {}) const;

    // Largest member we load into memory by default.
    static constexpr qint64 kDefaultMaxFileBytes = qint64(512) << 20;

private:
    static FileTree readEntry(const QString& path, int depth, int& entries, const ReadLimits& limits);
    void writeAt(const QString& path, const QString& relative, const WriteHook& hook) const;

    Kind m_kind = Kind::other;
    std::map<QString, FileTree> m_children;
    std::optional<QByteArray> m_contents;
    std::function<QByteArray()> m_producer;
    QString m_sourcePath;
    std::vector<QByteArray> m_unlistedNames;
};

} // namespace Platform
