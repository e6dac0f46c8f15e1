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

// The steps a test can make fail (see setFaultInjector).
enum class Step { makeDirectory, write, link, copy, flush, rename, exchange };
// Called before every step with the path it works on; a non-zero result is taken as the errno
// of a failure of that step. Tests only; any thread.
using FaultInjector = std::function<int(Step step, const QString& path)>;
// Installs (or, with an empty function, removes) the process-wide fault injector.
void setFaultInjector(FaultInjector injector);

// True when something (of any kind, links included) exists at `path`.
bool exists(const QString& path);
// True when `path` (followed if it is a link) is a regular file.
bool isRegularFile(const QString& path);
// True when `path` itself is a directory (a link to one is not).
bool isDirectory(const QString& path);
// Whether two paths name the same file once made absolute (against the working folder); links are
// not followed and nothing is read from the disk.
bool samePath(const QString& a, const QString& b);
// Whether two paths reach one file on the disk: the same path, or two names of one file (a hard
// link, as a save makes of a movie it takes into a project's package; links followed).
bool sameFile(const QString& a, const QString& b);
// Size of a regular file, or nullopt.
std::optional<qint64> regularFileSize(const QString& path);

// Creates `path` and its missing parents (mode 0755). Throws DocumentError.
void createDirectories(const QString& path);

// Creates one folder (mode 0755); fails when something exists at `path`. Throws DocumentError.
void makeDirectory(const QString& path);

// When a new file's bytes reach the disk: before writeNewFile returns, or later, through
// flushTree() (which lets one save flush all its files together).
enum class Flush { now, later };

// Writes `bytes` to a new file at `path` (failing when it exists) and flushes it to disk (or only
// starts the write-back, with Flush::later). Throws DocumentError; a partly written file is removed.
void writeNewFile(const QString& path, const QByteArray& bytes, Flush flush = Flush::now);

// Reads a regular file without following a link at `path`, refusing more than `maxBytes`. Never
// blocks on a FIFO or device put in a file's place. nullopt when it is not a readable regular
// file or is too large.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);
// The first `headBytes` bytes (fewer for a shorter file) of a regular file of at most `maxBytes`,
// opened as readRegularFile() opens it; nullopt when it is not such a file.
std::optional<QByteArray> readRegularFileHead(const QString& path, qint64 maxBytes, qint64 headBytes);

// Copies the bytes of `source` to a new file `target` in the kernel (copy_file_range) or in 1 MiB
// chunks, never holding the whole file in memory; flushes `target`. Throws DocumentError (also when
// cancelled); a partial target is removed.
void streamCopy(const QString& source, const QString& target, const CopyControl& control = {});

// A hard link of `source` at `target`; when linking fails (another file system, no link support),
// a streamed copy. The target must not exist. A link at `source` is never followed: only a
// regular file is placed. Never throws.
PlaceResult linkOrCopy(const QString& source, const QString& target, const CopyControl& control = {});

// Recreates the entries below `sourceFolder` at the same relative paths below `targetFolder`:
// regular files by hard link, copying where linking fails; links as links (never followed) and
// FIFOs as FIFOs, so nothing the folder held is lost. Entries already present at the target are
// skipped. Returns how many files were placed. Throws DocumentError when a
// folder cannot be listed or made or a file can be neither linked nor copied: nothing is left out
// silently.
int carryOverFiles(const QString& sourceFolder, const QString& targetFolder, const CopyControl& control = {});

// Recreates the entry at `nativeSource` (a native, byte path: names need not be UTF-8) at
// `nativeTarget` untouched, without following links: regular files by hard link or copy, folders
// with all they hold, links as links and FIFOs as FIFOs. Throws DocumentError when something cannot
// be recreated. Returns how many entries were placed.
int carryOverEntry(const QByteArray& nativeSource, const QByteArray& nativeTarget,
                   const CopyControl& control = {});

// Swaps two existing paths atomically (renameat2 with RENAME_EXCHANGE). Where the file system
// cannot exchange, falls back to two renames through `fallbackScratch`. Throws DocumentError.
void exchange(const QString& first, const QString& second, const QString& fallbackScratch);

// Moves `source` to `target`, failing when `target` exists. Throws DocumentError.
void renameNoReplace(const QString& source, const QString& target);

// Removes a file, a link or a whole folder without following links. Returns false when something
// remained; a missing path counts as removed.
bool removeTree(const QString& path);

// Flushes a folder's entries to disk (after creating, renaming or removing inside it). Throws
// DocumentError when the folder cannot be opened or flushed.
void syncDirectory(const QString& path);

// Flushes every regular file and folder below `root` (and `root` itself) to disk, folders after
// their contents, without following links. Throws DocumentError on the first failure.
void flushTree(const QString& root);

} // namespace FileOperations

} // namespace Platform
