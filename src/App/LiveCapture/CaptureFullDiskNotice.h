#pragma once

#include "Platform/DocumentError.h"
#include "Recording/LiveCapture.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class MainWindowContext;
class ProjectDocument;

// When the disk a live capture records to fills up, the capture stops and the project's own saves
// on that disk fail too. The window then tells it once, in one message, when it knows the outcome:
// that the disk is full, where the recording is kept, whether the project is saved, and what to do.
// A capture the disk check stopped in time (the disk almost full) whose recording is kept and whose
// project did not meet the full disk (saved, no file, or its save failed otherwise or came late) is
// told in the check's own short words instead.
//
// Until then the failures that the message tells are held back: the project's saves that found no
// room (also those of a running capture, a while, for the stop its movie's failure brings) and the
// capture's own report of its movie. A held save failure that no stop follows is told as usual.
//
// Part of its WindowLiveCapture. Main thread.
class CaptureFullDiskNotice : public QObject {
    Q_OBJECT
public:
    // `alert`: the window's alert; `presentSaveFailure`: the window's own message for a failed save.
    CaptureFullDiskNotice(MainWindowContext& context,
                          std::function<void(const QString& title, const QString& text)> alert,
                          std::function<void(const Platform::DocumentError& error)> presentSaveFailure);
    ~CaptureFullDiskNotice() override;

    // How long a save failure of a running capture is held for the stop that follows: the watchdog
    // sees the movie's failure within a tick (5 s) of the disk filling. Tests shorten it.
    int holdMilliseconds = 15000;
    // How long the message waits for the project's save after the recording is handed over (a
    // project that does not autosave is told without it).
    int saveWaitMilliseconds = 10000;

    // A save of the project failed (`capturing`: a capture runs): true when the failure is held
    // back to be told in the message.
    bool holdSaveFailure(const Platform::DocumentError& error, bool capturing);
    // The capture stopped because the disk of its movie (`recordingPath`) is full, or almost.
    void captureStopped(const QString& recordingPath,
                        LiveCapture::FullDiskStop why = LiveCapture::FullDiskStop::noRoom);
    // Whether the capture's own reports are told in the message (while it finalises its movie).
    bool holdsCaptureReports() const { return m_phase == Phase::finalizing; }
    // The capture stopped finalising; `savedPath`: the movie it handed over last.
    void finalizingEnded(const std::optional<QString>& savedPath);

private:
    enum class Phase { idle, finalizing, savingProject };
    void projectSaveFinished(const std::optional<Platform::DocumentError>& error);
    // `projectFoundNoRoom`: the project's save after the stop failed for lack of room, so its latest
    // changes are only in the window.
    void present(const QString& project, const QString& advice, bool projectFoundNoRoom);
    void timerFired();
    void releaseDocument();

    MainWindowContext& m_context;
    std::function<void(const QString& title, const QString& text)> m_alert;
    std::function<void(const Platform::DocumentError& error)> m_presentSaveFailure;
    Phase m_phase = Phase::idle;
    QString m_recordingPath;
    LiveCapture::FullDiskStop m_why = LiveCapture::FullDiskStop::noRoom;
    bool m_kept = false;
    std::optional<Platform::DocumentError> m_heldSaveFailure;
    QPointer<ProjectDocument> m_document; // whose save the message waits for
    QTimer m_timer;                       // the hold of a save failure, or the wait for the save
};
