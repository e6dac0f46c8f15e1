#pragma once

#include "Platform/DocumentError.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

namespace Platform {

// Small file-system steps of the safe write, on POSIX calls. None follows a symbolic link unless
// it says so. Any thread; each call is synchronous.
namespace FileOperations {

// Lets a long copy stop early and tell how far it got. Both members may be left empty.
struct CopyControl {
    const std::atomic_bool* cancelled = nullptr;
    // Called on the copying thread with bytes copied so far and the total.
    std::function<void(qint64 done, qint64 total)> onProgress;
};

enum class PlaceResult { linked, copied, failed };

// True when something (of any kind, links included) exists at `path`.
bool exists(const QString& path);
// True when `path` (followed if it is a link) is a regular file.
bool isRegularFile(const QString& path);
// True when `path` itself is a directory (a link to one is not).
bool isDirectory(const QString& path);
// Size of a regular file, or nullopt.
std::optional<qint64> regularFileSize(const QString& path);

// Creates `path` and its missing parents (mode 0755). Throws DocumentError.
void createDirectories(const QString& path);

// Writes `bytes` to a new file at `path` (failing when it exists) and flushes it to disk.
// Throws DocumentError; a partly written file is removed.
void writeNewFile(const QString& path, const QByteArray& bytes);

// Reads a regular file without following a link at `path`, refusing more than `maxBytes`.
// nullopt when it is not a readable regular file or is too large.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

// Copies the bytes of `source` to a new file `target` in the kernel (copy_file_range) or in 1 MiB
// chunks, never holding the whole file in memory; flushes `target`. Throws DocumentError (also when
// cancelled); a partial target is removed.
void streamCopy(const QString& source, const QString& target, const CopyControl& control = {});

// A hard link of `source` at `target`; when linking fails (another file system, no link support),
// a streamed copy. The target must not exist. Never throws.
PlaceResult linkOrCopy(const QString& source, const QString& target, const CopyControl& control = {});

// Recreates the regular files below `sourceFolder` at the same relative paths below `targetFolder`
// by hard link, copying where linking fails. Links and special files are skipped, as are files
// already present at the target. Returns how many files were placed.
int carryOverFiles(const QString& sourceFolder, const QString& targetFolder, const CopyControl& control = {});

// Swaps two existing paths atomically (renameat2 with RENAME_EXCHANGE). Where the file system
// cannot exchange, falls back to two renames through `fallbackScratch`. Throws DocumentError.
void exchange(const QString& first, const QString& second, const QString& fallbackScratch);

// Moves `source` to `target`, failing when `target` exists. Throws DocumentError.
void renameNoReplace(const QString& source, const QString& target);

// Removes a file, a link or a whole folder without following links. Returns false when something
// remained; a missing path counts as removed.
bool removeTree(const QString& path);

// Flushes a folder's entries to disk (after creating, renaming or removing inside it).
void syncDirectory(const QString& path);

} // namespace FileOperations

} // namespace Platform
