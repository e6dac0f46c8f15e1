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
    missingSource,  // no regular file at the source
    refused,        // the target path would leave the package's "media" folder
    failed,         // linking and copying failed
};

// Everything one write needs, assembled on the main thread and then handed to the writer.
struct PackageWritePlan {
    FileTree members;
    // Package-relative paths below "media" removed after the old media were carried over.
    std::vector<QString> removals;
    std::vector<MediaPlacement> placements;
    // Folders of the old package whose files are carried over into the new one by hard link (a save
    // in place keeps its "media"; a copy written to a new place starts from nothing).
    QStringList carriedFolders{QStringLiteral("media")};
    // Fail the whole write, before the swap, when a placement could not be made.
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
// where linking fails), the planned removals and placements run, everything is flushed, and the
// two packages are swapped atomically (renameat2 RENAME_EXCHANGE; a plain rename when there was
// no old package). Only then is the old package removed. On any failure before the swap the new
// package is removed and the old one is untouched. Throws DocumentError. Runs on any one thread.
PackageWriteReport writePackageSafely(const QString& destination, const PackageWritePlan& plan,
                                      const FileOperations::CopyControl& control = {});

// The hidden sibling paths a write of `destination` uses: the new package while it is written
// (and the old one after the swap), and the scratch path of the two-rename fallback.
QString packageSavingPath(const QString& destination);
QString packageScratchPath(const QString& destination);

} // namespace Platform
