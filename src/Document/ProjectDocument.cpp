#include "Document/ProjectDocument.h"

#include "Platform/HandOver.h"
#include "Platform/Log.h"
#include "Utilities/Diagnostics.h"

#include <QPointer>

namespace {

constexpr int kAutosaveDelayMs = 1000;
constexpr int kSaveWatchdogMs = 30000;

} // namespace

std::function<void(const std::optional<Platform::DocumentError>&, Platform::SaveOperation)>
    ProjectDocument::observeRawSaveError;

const QString& ProjectDocument::typeName() {
    static const QString name = QStringLiteral("com.tovaldri.Zentu.project");
    return name;
}

const QString& ProjectDocument::fileExtension() {
    static const QString extension = QStringLiteral("zentu");
    return extension;
}

QString ProjectDocument::fileNameExtension(const QString&, Platform::SaveOperation) {
    return fileExtension();
}

ProjectDocument::ProjectDocument(QObject* parent)
    : Platform::Document(parent) {
    Platform::Document::setFileType(typeName());
    // Main-run-loop timers owned by the document: a closed document can never be saved by them.
    m_autosaveTimer.setSingleShot(true);
    m_autosaveTimer.setInterval(kAutosaveDelayMs);
    connect(&m_autosaveTimer, &QTimer::timeout, this, &ProjectDocument::autosaveStep);
    m_saveInFlightWatchdog.setSingleShot(true);
    m_saveInFlightWatchdog.setInterval(kSaveWatchdogMs);
    connect(&m_saveInFlightWatchdog, &QTimer::timeout, this, &ProjectDocument::saveWatchdogFired);
}

ProjectDocument::~ProjectDocument() {
    m_copiesCancelled->store(true);
    if (m_copyQueue) {
        // Lets a copy in progress stop at its next chunk and post its completion.
        m_copyQueue->drain();
    }
}

bool ProjectDocument::hasContent() const {
    if (fileURL() || videoURL || !tagsData.tags.empty() || !stacksData.empty()) {
        return true;
    }
    return isDocumentEdited();
}

// --- change reports and autosave ------------------------------------------------------------------

void ProjectDocument::notifyDataChanged() {
    if (m_isSaving) {
        // Changes caused while the package is assembled (onWillSave) are part of that package.
        return;
    }
    updateChangeCount(ChangeKind::done);
    scheduleAutosave();
}

void ProjectDocument::scheduleAutosave() {
    m_autosaveTimer.start();
}

void ProjectDocument::autosaveStep() {
    if (!fileURL()) {
        // A project that was never saved is saved only when the user asks.
        return;
    }
    if (m_isSaveInFlight) {
        m_autosaveTimer.start();
        return;
    }
    if (m_hasUnpreservedDamage) {
        // The package holds members this run could not read; writing over them needs the user.
        return;
    }
    QPointer<ProjectDocument> self(this);
    autosave([self](const std::optional<Platform::DocumentError>& error) {
        if (self) {
            self->autosaveCompleted(!error);
        }
    });
}

void ProjectDocument::autosaveCompleted(bool) {
    // Nothing to mark: the platform document marked the changes of that very write as saved when
    // it finished. By the time this posted completion runs the next write may be assembled, and
    // its token must not count as saved (its package may never be written here).
}

void ProjectDocument::setTemplateRef(const QString& name, const QUuid& id,
                                     const std::optional<QString>& sourcePath) {
    // The tag window's mode stays with the project whichever template it shows.
    templateRef = TemplateRef{name, id, sourcePath, templateRef ? templateRef->tagWindowMode : std::nullopt};
    notifyDataChanged();
}

void ProjectDocument::clearTemplateRef() {
    templateRef.reset();
    notifyDataChanged();
}

// --- the save guard --------------------------------------------------------------------------------

quint64 ProjectDocument::beginSaveInFlight() {
    m_isSaveInFlight = true;
    m_guardSaveId = ++m_nextSaveId;
    m_saveInFlightWatchdog.start();
    return m_guardSaveId;
}

void ProjectDocument::endSaveInFlight(quint64 saveId) {
    if (saveId != m_guardSaveId) {
        // A newer save holds the guard; only its own completion may end it.
        Platform::Log::info(
            QStringLiteral("[Zentu]"),
            QStringLiteral("save %1 finished while save %2 runs").arg(saveId).arg(m_guardSaveId));
        return;
    }
    m_saveInFlightWatchdog.stop();
    m_isSaveInFlight = false;
    if (m_saveRequestedDuringSave) {
        m_saveRequestedDuringSave = false;
        QPointer<ProjectDocument> self(this);
        Platform::invokeOn(
            this,
            [self] {
                if (self) {
                    self->saveDocument();
                }
            },
            Qt::QueuedConnection);
    }
}

void ProjectDocument::saveWatchdogFired() {
    if (!m_isSaveInFlight) {
        return;
    }
    zentuDiagnostic(QStringLiteral("Save"), QStringLiteral("save %1 still running after %2 s")
                                                .arg(m_guardSaveId)
                                                .arg(m_saveInFlightWatchdog.interval() / 1000.0));
    if (isWriting()) {
        // The write is still going (a long copy): freeing the guard now would let a second write
        // start on the same package. Keep waiting for its own completion.
        m_saveInFlightWatchdog.start();
        return;
    }
    // Nothing writes any more and no completion came: the guard can go without risk.
    endSaveInFlight(m_guardSaveId);
}
