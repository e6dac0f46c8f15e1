// The save pipeline around the package write: one save at a time with a deferred save and a
// watchdog, the rescue of a failed save through the safe write, and what the document does once a
// save has finished (adopting the packaged videos, titles, stale backups, diagnostics).
#include "Document/ProjectDocument.h"

#include "Platform/FileOperations.h"
#include "Platform/SafePath.h"
#include "Platform/SerialQueue.h"
#include "Shared/ProjectPackageSupport.h"
#include "Utilities/Diagnostics.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <limits>
#include <sys/stat.h>

using namespace ProjectPackageSupport;
using Platform::DocumentError;
using Platform::SaveOperation;

namespace {

QString describe(const DocumentError& error) {
    return QStringLiteral("%1 [%2 %3]").arg(error.description(), error.domain()).arg(error.code());
}

// The outside file may go only when the packaged copy holds the same data: the same file (a hard
// link) or, after a copy, the same size.
bool copyMatchesOriginal(const QString& copy, const QString& original) {
    struct stat a {};
    struct stat b {};
    if (::stat(QFile::encodeName(copy).constData(), &a) != 0 ||
        ::stat(QFile::encodeName(original).constData(), &b) != 0) {
        return false;
    }
    return (a.st_dev == b.st_dev && a.st_ino == b.st_ino) || a.st_size == b.st_size;
}

// A file inside a project package (this one's or another's, possibly open in another window)
// belongs to that project: it is copied into a new project, never moved out of its own.
bool isInsideProjectPackage(const QString& path) {
    const QString suffix = u'.' + ProjectDocument::fileExtension();
    for (const QString& form : {QFileInfo(path).absoluteFilePath(), QFileInfo(path).canonicalFilePath()}) {
        for (QString folder = QFileInfo(QDir::cleanPath(form)).absolutePath(); !form.isEmpty();
             folder = QFileInfo(folder).absolutePath()) {
            if (folder.endsWith(suffix, Qt::CaseInsensitive) && QFileInfo(folder).isDir())
                return true;
            if (QDir(folder).isRoot())
                break;
        }
    }
    return false;
}

// Whether the original of a video the user let be moved may go now that its copy is in place.
bool mayRemoveOriginal(const QString& copy, const QString& original) {
    return !isInsideProjectPackage(original) && copyMatchesOriginal(copy, original);
}

bool movesDocument(SaveOperation operation) {
    return operation == SaveOperation::save || operation == SaveOperation::saveAs ||
           operation == SaveOperation::autosaveInPlace;
}

} // namespace

void ProjectDocument::saveDocument() {
    if (m_isSaveInFlight) {
        // However many arrive during one save, they make one deferred save.
        m_saveRequestedDuringSave = true;
        return;
    }
    Platform::Document::saveDocument();
}

void ProjectDocument::save(const QString& destination, const QString& type, SaveOperation operation,
                           Completion completion) {
    const quint64 saveId = beginSaveInFlight();
    const std::optional<QString> backup = backupFileURL();
    const bool existedBeforeSave = !backup || Platform::FileOperations::exists(*backup);
    QPointer<ProjectDocument> self(this);
    Platform::Document::save(destination, type, operation,
                             [self, saveId, destination, type, operation, existedBeforeSave,
                              completion](const std::optional<DocumentError>& error) {
                                 if (observeRawSaveError) {
                                     observeRawSaveError(error, operation);
                                 }
                                 Platform::runOnMain([self, saveId, destination, type, operation,
                                                      existedBeforeSave, completion, error] {
                                     if (!self) {
                                         if (completion) {
                                             completion(error);
                                         }
                                         return;
                                     }
                                     self->handleSaveCompletion(saveId, destination, type, operation,
                                                                existedBeforeSave, error, completion);
                                 });
                             });
}

void ProjectDocument::handleSaveCompletion(quint64 saveId, const QString& destination, const QString& type,
                                           SaveOperation operation, bool existedBeforeSave,
                                           const std::optional<DocumentError>& error,
                                           const Completion& completion) {
    if (!error) {
        finishSuccessfulSave(saveId, destination, operation, existedBeforeSave, std::nullopt, completion);
        return;
    }
    // The rescue: one more attempt through the safe write.
    QPointer<ProjectDocument> self(this);
    const DocumentError first = *error;
    writeSafely(destination, type, operation,
                [self, saveId, destination, operation, existedBeforeSave, first,
                 completion](const std::optional<DocumentError>& rescue) {
                    if (!self) {
                        if (completion) {
                            completion(rescue);
                        }
                        return;
                    }
                    if (rescue) {
                        zentuDiagnostic(
                            QStringLiteral("Save"),
                            QStringLiteral("FAILED (op %1): %2").arg(int(operation)).arg(describe(*rescue)));
                        if (completion) {
                            completion(rescue);
                        }
                        if (self) {
                            self->endSaveInFlight(saveId);
                        }
                        return;
                    }
                    self->finishSuccessfulSave(saveId, destination, operation, existedBeforeSave, first,
                                               completion);
                });
}

void ProjectDocument::finishSuccessfulSave(quint64 saveId, const QString& destination,
                                           SaveOperation operation, bool existedBeforeSave,
                                           const std::optional<DocumentError>& rescuedError,
                                           const Completion& completion) {
    if (rescuedError && movesDocument(operation)) {
        // The safe write does not move the document; a rescued save must, as the save would have.
        setFileURL(destination);
        markSavedAt(completedWriteToken());
    }
    if (operation == SaveOperation::save || operation == SaveOperation::saveAs) {
        // A save the user asked for has written the damaged members' bytes into "damaged"; later
        // saves carry that folder over.
        m_hasUnpreservedDamage = false;
        m_preservedDamagedMembers.clear();
        m_carriedDamagedMembers.clear();
    }
    if (const std::optional<QString> package = packagePath()) {
        if (sourceGroup.entries.size() < 2) {
            adoptSingleSourceMedia(*package);
        } else {
            adoptMultiSourceMedia(*package);
        }
        if (onWindowTitleChanged) {
            onWindowTitleChanged(displayName());
        }
    }
    if (rescuedError) {
        refreshRecordedFileState();
        sweepStaleBackup(existedBeforeSave);
        zentuDiagnostic(QStringLiteral("Save"),
                        QStringLiteral("super.save errored, writeSafely rescued it (op %1): %2")
                            .arg(int(operation))
                            .arg(describe(*rescuedError)));
    } else {
        sweepStaleBackup(existedBeforeSave);
    }
    QPointer<ProjectDocument> self(this);
    if (completion) {
        completion(std::nullopt);
    }
    if (self) {
        endSaveInFlight(saveId);
    }
}

void ProjectDocument::adoptSingleSourceMedia(const QString& packagePath) {
    if (!videoURLBeforeEmbed || !embeddedVideoFilename) {
        return;
    }
    const QUrl old = *videoURLBeforeEmbed;
    videoURLBeforeEmbed.reset();
    if (videoURL != old) {
        // The user chose another video while the save ran: theirs stays.
        return;
    }
    const std::optional<QString> copy = Platform::SafePath::existingRegularFileInside(
        packagePath, kMediaFolder + u'/' + *embeddedVideoFilename, std::numeric_limits<qint64>::max());
    if (!copy || QDir::cleanPath(pathOf(old)) == *copy) {
        return;
    }
    const bool wasInsidePackage = hasPathPrefix(pathOf(old), packagePath + u'/');
    const QUrl packaged = QUrl::fromLocalFile(*copy);
    // The original outside the package goes only when the user let it be moved in this session.
    const QString oldKey = keyOf(old);
    if (!wasInsidePackage && moveEligibleSourceKeys.count(oldKey) > 0 &&
        mayRemoveOriginal(*copy, pathOf(old))) {
        QFile::remove(pathOf(old));
        moveEligibleSourceKeys.erase(oldKey);
    }
    videoURL = packaged;
    // The project's timeline names its video by key: it follows the video into the package, or tags
    // placed through it later (an import) would point at the old place and never show.
    for (SourceGroup::Entry& entry : sourceGroup.entries) {
        if (entry.sourceKey == oldKey) {
            entry.sourceKey = keyOf(packaged);
        }
    }
    if (const std::optional<QByteArray> bookmark = makeSourceBookmark(packaged)) {
        videoBookmarks[keyOf(packaged)] = *bookmark;
    }
    // So do the stored stacks, for a window that installs one anew and for the next save.
    remapStoredStackVideos([&oldKey](const QUrl& url) { return keyOf(url) == oldKey; }, packaged);
    if (onEmbeddedVideoURLChanged) {
        onEmbeddedVideoURLChanged(packaged);
    }
    scheduleAutosave();
}

void ProjectDocument::adoptMultiSourceMedia(const QString& packagePath) {
    std::vector<SourceRemap> remaps;
    const std::map<QString, QString> snapshot = embeddedSources;
    for (const auto& [key, relative] : snapshot) {
        const std::optional<QString> copy = Platform::SafePath::existingRegularFileInside(
            packagePath, relative, std::numeric_limits<qint64>::max());
        if (!copy) {
            continue;
        }
        const QUrl packaged = QUrl::fromLocalFile(*copy);
        const std::optional<QUrl> current = resolvedURL(key);
        if (!current || hasPathPrefix(pathOf(*current), packagePath)) {
            continue;
        }
        if (moveEligibleSourceKeys.count(key) > 0 && mayRemoveOriginal(*copy, pathOf(*current))) {
            QFile::remove(pathOf(*current));
        }
        const QString newKey = keyOf(packaged);
        const std::optional<QByteArray> bookmark = makeSourceBookmark(packaged);
        if (newKey == key) {
            if (bookmark) {
                videoBookmarks[key] = *bookmark;
            } else {
                videoBookmarks.erase(key);
            }
            continue;
        }
        if (const std::optional<size_t> index = sourceGroup.index(key)) {
            sourceGroup.entries[*index].sourceKey = newKey;
        }
        embeddedSources[newKey] = relative;
        embeddedSources.erase(key);
        moveEligibleSourceKeys.erase(key);
        if (bookmark) {
            videoBookmarks[newKey] = *bookmark;
        } else {
            videoBookmarks.erase(newKey);
        }
        videoBookmarks.erase(key);
        // The project's video and the stored stacks follow the source into the package, as they do
        // when the project is read again: a window that loads them anew (the video and the stack
        // after Close Video) must find the video, and the next save must not name the old place.
        if (videoURL && keyOf(*videoURL) == key) {
            videoURL = packaged;
        }
        remapStoredStackVideos([&movedKey = key](const QUrl& url) { return keyOf(url) == movedKey; },
                               packaged);
        remaps.push_back({*current, packaged});
    }
    if (remaps.empty()) {
        return;
    }
    if (onEmbeddedSourcesRemapped) {
        onEmbeddedSourcesRemapped(remaps, sourceGroup);
    }
    scheduleAutosave();
}

void ProjectDocument::sweepStaleBackup(bool existedBeforeSave) {
    const std::optional<QString> backup = backupFileURL();
    if (!backup) {
        return;
    }
    if (Platform::FileOperations::exists(*backup) && !existedBeforeSave &&
        !Platform::FileOperations::removeTree(*backup)) {
        zentuDiagnostic(
            QStringLiteral("Save"),
            QStringLiteral("stale backup %1 could not be removed: %2")
                .arg(QFileInfo(*backup).fileName(), QStringLiteral("the file system refused the removal")));
    }
}

void ProjectDocument::refreshRecordedFileState() {
    recordModificationDateFromDisk();
}
