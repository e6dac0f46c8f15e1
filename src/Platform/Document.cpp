/*
 * Takes each write from the main thread to a writer thread and back: startWrite() assembles a plan
 * and queues the disk work, and finishWriteOnMain() applies the result, runs the completion and
 * starts the next write. m_writing is set from assembly until just before the completion, and
 * requests made meanwhile wait in m_pendingWrites. The writer works on captured values, the shared
 * plan and the cancel flag, not on the document's fields. The edited state is the difference
 * between two counters, so changes made during a write still count as unsaved after it.
 */
#include "Platform/Document.h"

#include "Platform/SerialQueue.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace Platform {
namespace {

DocumentError unexpected(const std::exception& error) {
    return DocumentError(DocumentError::fileWriteFailed, QString::fromLocal8Bit(error.what()));
}

// recordingOutcome() recognises this code and does not record it as a failed save.
DocumentError documentClosed() {
    return DocumentError(DocumentError::userCancelled,
                         QStringLiteral("The document was closed while it was saved."));
}

} // namespace

Document::Document(QObject* parent)
    : QObject(parent)
    , m_cancelled(std::make_shared<std::atomic_bool>(false)) {}

Document::~Document() {
    // A copy in progress stops at its next chunk. The queued write still runs (and posts its
    // completion) so that no caller waits for ever; then the writer thread is joined.
    m_cancelled->store(true);
    // The writer is created by the first write, so a document that never got that far has nothing
    // to join.
    if (m_writer) {
        m_writer->drain();
        m_writer.reset();
    }
    // Writes that never started still owe their callers a completion; it arrives on the main
    // thread after this object is gone.
    for (PendingWrite& pending : m_pendingWrites) {
        // Captures the completion alone and not the document, which no longer exists when this
        // runs.
        runOnMain([completion = std::move(pending.completion)] {
            if (completion) {
                completion(documentClosed());
            }
        });
    }
}

void Document::setFileURL(std::optional<QString> path) {
    if (path) {
        // A relative path is resolved against the current directory and dot segments are removed:
        // "/a/b/../c" becomes "/a/c".
        path = QDir::cleanPath(QFileInfo(*path).absoluteFilePath());
    }
    m_fileURL = std::move(path);
}

QString Document::displayName() const {
    if (!m_fileURL) {
        return QStringLiteral("Untitled");
    }
    const QFileInfo info(*m_fileURL);
    // Only the last extension is dropped: "plan.v2.ext" shows as "plan.v2".
    return info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
}

void Document::updateChangeCount(ChangeKind kind) {
    // Taken before the counters move, so that setEditedFromTokens() can tell a flip from a repeat.
    // With both at 3, the first change (4 against 3) notifies and the second (5 against 3) does
    // not.
    const bool wasEdited = isDocumentEdited();
    if (kind == ChangeKind::done) {
        ++m_changeToken;
    } else {
        m_savedToken = m_changeToken;
    }
    setEditedFromTokens(wasEdited);
}

void Document::markSavedAt(quint64 token) {
    const bool wasEdited = isDocumentEdited();
    // The cap keeps the saved token from passing the change token, which would make an unchanged
    // document look edited.
    m_savedToken = std::min(token, m_changeToken);
    setEditedFromTokens(wasEdited);
}

void Document::setEditedFromTokens(bool wasEdited) {
    if (wasEdited != isDocumentEdited() && onEditedChanged) {
        onEditedChanged(isDocumentEdited());
    }
}

void Document::readFromURL(const QString& path, const QString& type) {
    // Throws when reading fails, so the location, type and change count then stay as they were.
    readContents(path, type);
    adoptReadLocation(path, type);
}

void Document::readContents(const QString& path, const QString& type) {
    // A save interrupted between its renames may have left the package only in a sibling.
    recoverInterruptedSave(path);
    const FileTree package = FileTree::read(path);
    read(package, type);
}

void Document::adoptReadLocation(const QString& path, const QString& type) {
    setFileURL(path);
    m_fileType = type;
    // Comes after read(), so changes counted while the document was being filled do not leave it
    // edited.
    updateChangeCount(ChangeKind::cleared);
    recordModificationDateFromDisk();
}

PackageWritePlan Document::prepareWrite(const QString&, const QString& type, SaveOperation,
                                        const std::optional<QString>& originalContentsURL) {
    PackageWritePlan plan;
    plan.members = fileWrapper(type);
    // Media come from the document's own package only, wherever the new one is written.
    plan.carriedFrom = originalContentsURL.value_or(QString());
    return plan;
}

void Document::finishWrite(const PackageWritePlan&, const PackageWriteReport&, const QString&,
                           SaveOperation) {}

void Document::save(const QString& destination, const QString& type, SaveOperation operation,
                    Completion completion) {
    enqueueWrite(destination, type, operation, WriteKind::save, std::move(completion));
}

void Document::writeSafely(const QString& destination, const QString& type, SaveOperation operation,
                           Completion completion) {
    // The write kind makes finishWriteOnMain() leave location and saved token alone; finishWrite()
    // still runs.
    enqueueWrite(destination, type, operation, WriteKind::writeSafely, std::move(completion));
}

void Document::autosave(Completion completion) {
    if (!m_fileURL) {
        runOnMain([completion = std::move(completion)] {
            if (completion) {
                completion(
                    DocumentError(DocumentError::fileWriteFailed,
                                  QStringLiteral("A document that was never saved cannot be autosaved.")));
            }
        });
        return;
    }
    save(*m_fileURL, fileType(), SaveOperation::autosaveInPlace,
         recordingOutcome(false, std::move(completion)));
}

void Document::saveDocument() {
    if (m_fileURL) {
        save(*m_fileURL, fileType(), SaveOperation::save, recordingOutcome(true, {}));
        return;
    }
    saveDocumentAs();
}

void Document::saveDocumentAs() {
    if (!saveLocationProvider) {
        return;
    }
    const std::optional<QString> location = saveLocationProvider(displayName());
    // Cancelling records no outcome, so lastSaveError() keeps its earlier value.
    if (!location) {
        return;
    }
    save(*location, fileType(), SaveOperation::saveAs, recordingOutcome(true, {}));
}

Document::Completion Document::recordingOutcome(bool askedByUser, Completion completion) {
    // The completion can run after the document is destroyed, so it holds a guarded pointer
    // instead of this.
    QPointer<Document> self(this);
    return
        [self, askedByUser, completion = std::move(completion)](const std::optional<DocumentError>& error) {
            // A write given up because the document went away is no outcome of the document's.
            const bool givenUp = error && error->domain() == QLatin1String(DocumentError::kDomain) &&
                                 error->code() == DocumentError::userCancelled;
            if (self && !givenUp) {
                // Must be read before the new outcome overwrites it. When autosaves fail twice in
                // a row, the first is shown and the second only recorded, still marked as not
                // shown, so presentLastSaveError() can bring it up later. A failed save command is
                // shown every time.
                const bool wasFailing = self->m_lastSaveError.has_value();
                self->m_lastSaveError = error;
                self->m_lastSaveErrorShown = false;
                if (error && (askedByUser || !wasFailing)) {
                    self->presentLastSaveError();
                }
                // Checked again because showing the error may run the event loop, in which the
                // document can be destroyed.
                if (self && self->onSaveFinished) {
                    self->onSaveFinished(error);
                }
            }
            if (completion) {
                completion(error);
            }
        };
}

void Document::presentLastSaveError() {
    if (!m_lastSaveError || m_lastSaveErrorShown || !onPresentError) {
        return;
    }
    // Set before the callback, so a nested call made while the error is on screen returns at the
    // check above.
    m_lastSaveErrorShown = true;
    // A copy: showing the error may run the event loop, in which another save may finish.
    const DocumentError error = *m_lastSaveError;
    onPresentError(error);
}

void Document::enqueueWrite(QString destination, QString type, SaveOperation operation, WriteKind kind,
                            Completion completion) {
    // A waiting request holds no package yet. It is assembled when its turn comes and so includes
    // the edits made while it waited.
    if (!m_writing) {
        startWrite(std::move(destination), std::move(type), operation, kind, std::move(completion));
        return;
    }
    // One write at a time per document; the next one starts when this one has been handled.
    m_pendingWrites.push_back(
        {std::move(destination), std::move(type), operation, kind, std::move(completion)});
}

void Document::startNextWrite() {
    if (m_writing || m_pendingWrites.empty()) {
        return;
    }
    PendingWrite next = std::move(m_pendingWrites.front());
    m_pendingWrites.pop_front();
    startWrite(std::move(next.destination), std::move(next.type), next.operation, next.kind,
               std::move(next.completion));
}

void Document::startWrite(QString destination, QString type, SaveOperation operation, WriteKind kind,
                          Completion completion) {
    // Set before prepareWrite(), so a save requested during assembly is queued instead of starting
    // a second write.
    m_writing = true;
    QPointer<Document> self(this);
    auto plan = std::make_shared<PackageWritePlan>();
    try {
        *plan = prepareWrite(destination, type, operation, m_fileURL);
    } catch (const DocumentError& error) {
        // A failed assembly ends in finishWriteOnMain() as well; otherwise m_writing would stay
        // set and the queue would stall. It passes token 0 and no plan, as no package was made.
        runOnMain([self, destination, operation, kind, error, completion = std::move(completion)]() mutable {
            if (!self) {
                if (completion) {
                    completion(error);
                }
                return;
            }
            self->finishWriteOnMain(destination, operation, kind, 0, nullptr, std::nullopt, error,
                                    std::move(completion));
        });
        return;
    } catch (const std::exception& error) {
        const DocumentError mapped = unexpected(error);
        runOnMain([self, destination, operation, kind, mapped, completion = std::move(completion)]() mutable {
            if (!self) {
                if (completion) {
                    completion(mapped);
                }
                return;
            }
            self->finishWriteOnMain(destination, operation, kind, 0, nullptr, std::nullopt, mapped,
                                    std::move(completion));
        });
        return;
    }
    // Read after prepareWrite(), so the token covers the changes the package was built from. Edits
    // made later raise m_changeToken above it.
    const quint64 token = m_changeToken;
    m_assembledToken = token;
    if (onSaveStage) {
        // Both hooks are copied into the plan, so the writer thread can call them without reaching
        // into the document.
        auto planHook = plan->onStage;
        auto documentHook = onSaveStage;
        plan->onStage = [planHook, documentHook](SaveStage stage, const QString& detail) {
            if (planHook) {
                planHook(stage, detail);
            }
            documentHook(stage, detail);
        };
    }
    if (!m_writer) {
        m_writer = std::make_unique<SerialQueue>(QStringLiteral("zentu.document.write"));
    }
    // The task shares ownership of the flag, so the raw pointer given to the copy control stays
    // valid for the whole write.
    auto cancelled = m_cancelled;
    m_writer->async([self, destination, operation, kind, token, plan, cancelled,
                     completion = std::move(completion)]() mutable {
        // Writer thread: only the plan and the file system are touched here.
        std::optional<PackageWriteReport> report;
        std::optional<DocumentError> error;
        // Failures are turned into a value here, so that the step back to the main thread is still
        // posted and the completion gets its error.
        try {
            FileOperations::CopyControl control;
            control.cancelled = cancelled.get();
            report = writePackageSafely(destination, *plan, control);
        } catch (const DocumentError& failure) {
            error = failure;
        } catch (const std::exception& failure) {
            error = unexpected(failure);
        }
        runOnMain([self, destination, operation, kind, token, plan, report = std::move(report),
                   error = std::move(error), completion = std::move(completion)]() mutable {
            if (!self) {
                if (completion) {
                    // Even a write that succeeded reports documentClosed() here, because
                    // finishWrite() can no longer run for it.
                    completion(error ? *error : documentClosed());
                }
                return;
            }
            self->finishWriteOnMain(destination, operation, kind, token, plan, std::move(report),
                                    std::move(error), std::move(completion));
        });
    });
}

void Document::finishWriteOnMain(QString destination, SaveOperation operation, WriteKind kind, quint64 token,
                                 std::shared_ptr<PackageWritePlan> plan,
                                 std::optional<PackageWriteReport> report, std::optional<DocumentError> error,
                                 Completion completion) {
    if (!error && report && plan) {
        // Runs before the location changes, so an override still sees the old fileURL() and gets
        // the new place as `destination`.
        finishWrite(*plan, *report, destination, operation);
        const bool movesDocument = operation == SaveOperation::save || operation == SaveOperation::saveAs ||
                                   operation == SaveOperation::autosaveInPlace;
        if (kind == WriteKind::save && movesDocument) {
            setFileURL(destination);
            // Uses the token of the package and not the current one: written at 5 with edits up to
            // 7 since, the document stays edited.
            markSavedAt(token);
            recordModificationDateFromDisk();
        }
    }
    // Cleared before the completion, so a save requested from inside it starts at once, ahead of
    // the waiting ones; startNextWrite() then sees m_writing set and leaves the queue alone.
    m_writing = false;
    m_completedToken = token;
    // The completion may destroy the document, so the queue is touched only if it still exists.
    QPointer<Document> self(this);
    if (completion) {
        completion(error);
    }
    if (self) {
        startNextWrite();
    }
}

void Document::recordModificationDateFromDisk() {
    if (!m_fileURL) {
        return;
    }
    const QFileInfo info(*m_fileURL);
    // When the package is missing, the last known date is kept.
    if (info.exists()) {
        m_fileModificationDate = info.lastModified().toUTC();
    }
}

} // namespace Platform
