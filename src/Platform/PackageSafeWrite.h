#pragma once

#include "Platform/FileOperations.h"
#include "Platform/FileTree.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace Platform {

// Stages of one package write, reported to PackageWritePlan::onStage on the writing thread.
enum class SaveStage {
    writingMember,  // about to write one member (detail: its relative path)
    membersWritten, // the new package is complete beside the old one, media not yet placed
    placingMedia,   // about to place one planned media file (detail: its index in the plan)
    mediaPlaced,    // media carried over and placed in the new package
    beforeSwap,     // everything flushed; the old package is still in place
    afterSwap,      // the new package is in place; the old one sits at the scratch path
    finished,       // the old package has been removed
};

// A media file to place in the new package: `sourcePath` (outside or inside the old package) is
// hard-linked, or copied, to `relativeTarget` below the package's "media" folder.
struct MediaPlacement {
    QString sourcePath;
    QString relativeTarget;
};

enum class PlacementOutcome {
    alreadyPresent, // the target existed (carried over from the old package)
    placed,         // linked or copied now
    missingSource,  // nothing at the source
    refused,        // the target path would leave "media", or the source is a link or not a file
    failed,         // linking and copying failed (this fails the whole write)
};

// An entry of the old package that is carried into the new one untouched (see carryOverEntry):
// `nativeSource` is its absolute path, `relativeTarget` its place in the new package, both as bytes
// (names need not be UTF-8). A source that no longer exists is skipped.
struct CarriedEntry {
    QByteArray nativeSource;
    QByteArray relativeTarget;
};

// Everything one write needs, assembled on the main thread and then handed to the writer.
struct PackageWritePlan {
    FileTree members;
    // Package-relative paths below "media" removed after the old media were carried over.
    std::vector<QString> removals;
    std::vector<MediaPlacement> placements;
    // The document's own package, whose `carriedFolders` are carried over into the new one by hard
    // link; empty for none. Never the destination unless it is the document's own package: another
    // project's files must not slip into this one.
    QString carriedFrom;
    QStringList carriedFolders{QStringLiteral("media")};
    std::vector<CarriedEntry> carriedEntries;
    // Fail the whole write, before the swap, also when a placement's source is missing or refused
    // (a placement that fails to link and copy always fails it).
    bool placementsRequired = false;
    // Called on the writing thread at every stage; may throw a DocumentError to fail the write
    // there (before the swap only). Tests use it to inject failures and to stop a process.
    std::function<void(SaveStage, const QString& detail)> onStage;
};

struct PackageWriteReport {
    std::vector<PlacementOutcome> placements; // in plan order
    bool oldPackageRemoved = true;
};

// The safe write of a folder package: the new package is written beside `destination` (a hidden
// sibling), the files of the old package's "media" folder are carried over by hard link (copied
// where linking fails), the planned removals and placements run, everything is flushed, the new
// package is renamed to its "complete" sibling name and the two packages are swapped atomically
// (renameat2 RENAME_EXCHANGE, or two renames where the file system cannot exchange; a plain rename
// when there was no old package). Only then is the old package removed. On any failure before the
// swap the new package is removed and the old one is untouched. Writes of one destination never
// overlap: one lock per path in this process, and an advisory lock (flock) against other
// processes. Throws DocumentError. Runs on any thread.
PackageWriteReport writePackageSafely(const QString& destination, const PackageWritePlan& plan,
                                      const FileOperations::CopyControl& control = {});

// Puts back the newest complete version when a write was interrupted while `destination` was
// missing (between the two renames of the fallback, or before the first rename into place), then
// removes what the interrupted write left beside it (its lock file, its unfinished package).
// Returns true when it restored one. Does nothing while a writer in any process holds the write
// lock, and never waits for it; never throws.
bool recoverInterruptedSave(const QString& destination);

// The hidden sibling paths a write of `destination` uses: the new package while it is written,
// the complete new package before the swap (and the old one after it), the scratch path of the
// two-rename fallback, and the lock file.
QString packageSavingPath(const QString& destination);
QString packageCompletePath(const QString& destination);
QString packageScratchPath(const QString& destination);
QString packageLockPath(const QString& destination);

} // namespace Platform
