#include "App/LiveCapture/CaptureFullDiskNotice.h"

#include "App/MainWindowContext.h"
#include "Document/ProjectDocument.h"
#include "Document/SaveErrorText.h"
#include "Platform/FileOperations.h"
#include "Recording/LiveLog.h"

#include <QFileInfo>

#include <utility>

CaptureFullDiskNotice::CaptureFullDiskNotice(
    MainWindowContext& context, std::function<void(const QString& title, const QString& text)> alert,
    std::function<void(const Platform::DocumentError& error)> presentSaveFailure)
    : m_context(context)
    , m_alert(std::move(alert))
    , m_presentSaveFailure(std::move(presentSaveFailure)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CaptureFullDiskNotice::timerFired);
}

CaptureFullDiskNotice::~CaptureFullDiskNotice() {
    releaseDocument();
}

bool CaptureFullDiskNotice::holdSaveFailure(const Platform::DocumentError& error, bool capturing) {
    if (!saveFailedForLackOfRoom(error))
        return false;
    if (m_phase != Phase::idle)
        return true; // the message says what became of the project
    if (!capturing)
        return false;
    // The movie is written to the same disk: its failure, and the stop, follow within a tick.
    m_heldSaveFailure = error;
    m_timer.start(holdMilliseconds);
    return true;
}

void CaptureFullDiskNotice::captureStopped(const QString& recordingPath, LiveCapture::FullDiskStop why) {
    m_phase = Phase::finalizing;
    m_recordingPath = recordingPath;
    m_why = why;
    m_kept = false;
    // What became of the project is told with the stop, once the project's next save has ended.
    m_heldSaveFailure.reset();
    m_timer.stop();
}

void CaptureFullDiskNotice::finalizingEnded(const std::optional<QString>& savedPath) {
    if (m_phase != Phase::finalizing)
        return;
    m_kept = savedPath && Platform::FileOperations::samePath(*savedPath, m_recordingPath) &&
             QFileInfo(*savedPath).isFile();
    ProjectDocument* document = m_context.currentDocument();
    if (!document || !document->fileURL()) {
        present({}, {}, false);
        return;
    }
    if (!document->isDocumentEdited() && !document->lastSaveError()) {
        present(QStringLiteral("The project “%1” is saved.").arg(document->displayName()), {}, false);
        return;
    }
    // The recording handed over marked the project changed; its autosave tells whether it found room.
    m_phase = Phase::savingProject;
    m_document = document;
    QPointer<CaptureFullDiskNotice> weakSelf(this);
    document->onSaveFinished = [weakSelf](const std::optional<Platform::DocumentError>& error) {
        if (weakSelf)
            weakSelf->projectSaveFinished(error);
    };
    if (!document->isSaveInFlight() && !document->isAutosaveScheduled())
        document->scheduleAutosave();
    m_timer.start(saveWaitMilliseconds);
}

void CaptureFullDiskNotice::projectSaveFinished(const std::optional<Platform::DocumentError>& error) {
    if (m_phase != Phase::savingProject || !m_document)
        return;
    const QString name = m_document->displayName();
    if (!error && m_document->isDocumentEdited()) {
        // Changed again while it saved (the finished movie measured, its tags cut to it): the
        // message tells the save that holds those changes too, within the same wait.
        if (!m_document->isSaveInFlight() && !m_document->isAutosaveScheduled())
            m_document->scheduleAutosave();
        return;
    }
    if (!error) {
        present(QStringLiteral("The project “%1” is saved.").arg(name), {}, false);
    } else if (saveFailedForLackOfRoom(*error)) {
        present(
            QStringLiteral("The project “%1” couldn't be saved there: its latest changes are still open "
                           "in this window.")
                .arg(name),
            QStringLiteral("Free up space on that disk, then choose File ▸ Save to save the project. Start "
                           "a new capture only once there is room."),
            true);
    } else {
        // A save that failed for another reason is told on its own, as saves tell it; the disk
        // check's words on the capture still hold.
        present({}, {}, false);
    }
}

void CaptureFullDiskNotice::timerFired() {
    if (m_phase == Phase::savingProject) {
        // No save came (a project that does not autosave, or a save still running): the message
        // goes without it, and a save that fails later is told on its own.
        present({}, {}, false);
        return;
    }
    if (m_phase == Phase::idle && m_heldSaveFailure) {
        // No stop followed: the project's failure is told as any other.
        const Platform::DocumentError error = *std::exchange(m_heldSaveFailure, std::nullopt);
        if (m_presentSaveFailure)
            m_presentSaveFailure(error);
    }
}

void CaptureFullDiskNotice::present(const QString& project, const QString& advice, bool projectFoundNoRoom) {
    // The disk check's words ("stopped and saved", "everything recorded is safe") hold only when
    // the recording is kept and the project's changes did not meet the full disk; otherwise the
    // message says what became of each.
    const bool checkStoppedInTime =
        m_why == LiveCapture::FullDiskStop::nearlyFull && m_kept && !projectFoundNoRoom;
    const QString title =
        checkStoppedInTime ? QStringLiteral("Live Capture Error") : QStringLiteral("Live Capture Stopped");
    const QString text = checkStoppedInTime
                             ? LiveCapture::diskAlmostFullText()
                             : LiveCapture::fullDiskText(m_recordingPath, m_kept, project, advice);
    m_phase = Phase::idle;
    m_timer.stop();
    m_heldSaveFailure.reset();
    releaseDocument();
    liveLog(QStringLiteral("full disk: ") + text.left(120));
    if (m_alert)
        m_alert(title, text);
}

void CaptureFullDiskNotice::releaseDocument() {
    if (m_document)
        m_document->onSaveFinished = nullptr;
    m_document.clear();
}
