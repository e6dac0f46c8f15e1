#include "Platform/PackageSafeWrite.h"

#include "Platform/Log.h"
#include "Platform/SafePath.h"

#include <QDir>
#include <QFileInfo>

namespace Platform {
namespace {

constexpr auto kMediaFolder = "media";

void report(const PackageWritePlan& plan, SaveStage stage, const QString& detail = {}) {
    if (plan.onStage) {
        plan.onStage(stage, detail);
    }
}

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
    if (!FileOperations::isRegularFile(placement.sourcePath)) {
        return PlacementOutcome::missingSource;
    }
    try {
        FileOperations::createDirectories(QFileInfo(*target).absolutePath());
    } catch (const DocumentError&) {
        return PlacementOutcome::failed;
    }
    // The parent was just created or checked by resolveInside; re-check that no link crept in.
    if (!SafePath::resolveInside(package, placement.relativeTarget)) {
        return PlacementOutcome::refused;
    }
    return FileOperations::linkOrCopy(placement.sourcePath, *target, control) ==
                   FileOperations::PlaceResult::failed
               ? PlacementOutcome::failed
               : PlacementOutcome::placed;
}

void removeLeftovers(const QString& destination) {
    const QFileInfo info(destination);
    QDir folder(info.absolutePath());
    const QString prefix = u'.' + info.fileName() + QLatin1String(".saving");
    const QStringList names =
        folder.entryList({prefix + u'*'}, QDir::AllEntries | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        FileOperations::removeTree(folder.filePath(name));
    }
    FileOperations::removeTree(packageScratchPath(destination));
}

} // namespace

QString packageSavingPath(const QString& destination) {
    const QFileInfo info(destination);
    return info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".saving");
}

QString packageScratchPath(const QString& destination) {
    const QFileInfo info(destination);
    return info.absolutePath() + QLatin1String("/.") + info.fileName() + QLatin1String(".swap");
}

PackageWriteReport writePackageSafely(const QString& destination, const PackageWritePlan& plan,
                                      const FileOperations::CopyControl& control) {
    const QString target = QDir::cleanPath(QFileInfo(destination).absoluteFilePath());
    const QString saving = packageSavingPath(target);
    const QString parent = QFileInfo(target).absolutePath();
    // Whatever a crashed earlier write left beside the package is ours and incomplete.
    removeLeftovers(target);

    PackageWriteReport result;
    try {
        plan.members.write(
            saving, [&plan](const QString& relative) { report(plan, SaveStage::writingMember, relative); });
        report(plan, SaveStage::membersWritten);

        if (FileOperations::isDirectory(target)) {
            for (const QString& folder : plan.carriedFolders) {
                if (SafePath::isSingleComponent(folder)) {
                    FileOperations::carryOverFiles(target + u'/' + folder, saving + u'/' + folder, control);
                }
            }
        }
        for (const QString& relative : plan.removals) {
            if (const std::optional<QString> path = mediaTarget(saving, relative)) {
                FileOperations::removeTree(*path);
            }
        }
        for (const MediaPlacement& placement : plan.placements) {
            result.placements.push_back(place(saving, placement, control));
            const PlacementOutcome outcome = result.placements.back();
            if (plan.placementsRequired && outcome != PlacementOutcome::placed &&
                outcome != PlacementOutcome::alreadyPresent) {
                throw DocumentError(
                    DocumentError::fileWriteFailed,
                    QStringLiteral("Could not copy “%1” into the package.").arg(placement.sourcePath));
            }
        }
        if (FileOperations::isDirectory(saving + u'/' + QLatin1String(kMediaFolder))) {
            FileOperations::syncDirectory(saving + u'/' + QLatin1String(kMediaFolder));
        }
        FileOperations::syncDirectory(saving);
        report(plan, SaveStage::mediaPlaced);
        report(plan, SaveStage::beforeSwap);

        if (FileOperations::exists(target)) {
            FileOperations::exchange(saving, target, packageScratchPath(target));
        } else {
            FileOperations::renameNoReplace(saving, target);
        }
    } catch (...) {
        FileOperations::removeTree(saving);
        throw;
    }
    FileOperations::syncDirectory(parent);
    // From here on the new package is in place; later failures lose nothing.
    try {
        report(plan, SaveStage::afterSwap);
    } catch (...) {}
    result.oldPackageRemoved = FileOperations::removeTree(saving);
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
