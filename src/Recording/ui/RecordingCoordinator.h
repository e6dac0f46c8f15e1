#pragma once

#include "Recording/ui/RecordingCountdownOverlay.h"
#include "Recording/ui/RecordingStatusItem.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class InterchangeDialogs;
class RecordingScreenSource;
class RecordingWriter;
class QTimer;

namespace Platform::Media {
class CameraCapture;
class CameraPreview;
class MicCapture;
} // namespace Platform::Media

// Records one main window into an MPEG-4 movie: the window's content as the picture, the
// microphone as the sound, and, with "Include Camera" on, the camera as a circle inside the window
// (so the camera reaches the movie only through the picture). A recording passes through starting,
// a 3-2-1 countdown, recording (optionally paused) and finalizing; the movie is then shown in the
// file manager. One capture runs in the whole program at a time (CaptureActivity).
//
// Main thread. The pictures and the sound go from their sources' threads straight to the writer.
class RecordingCoordinator {
public:
    // What the window gives it.
    struct Context {
        QPointer<QWidget> window;                    // the window recorded
        std::shared_ptr<InterchangeDialogs> dialogs; // its alerts
        // The window's content area (recorded, and host of the camera picture); the window when unset.
        // Installed by WindowRecordingCommands from the main window's own context.
        std::function<QWidget*()> contentProvider;
    };

    explicit RecordingCoordinator(Context context);
    ~RecordingCoordinator();
    RecordingCoordinator(const RecordingCoordinator&) = delete;
    RecordingCoordinator& operator=(const RecordingCoordinator&) = delete;

    // --- what the window reads
    bool isRecording() const { return m_isRecording; }
    bool isPaused() const { return m_isPaused; }
    bool isFinalizing() const { return m_isFinalizing; }
    bool isCountingDown() const { return m_isCountingDown; }
    bool isStarting() const { return m_isStarting; }
    const std::optional<QString>& lastOutputPath() const { return m_lastOutputPath; }
    Platform::Media::CameraCapture* camera() const { return m_camera.get(); }
    RecordingWriter* writer() const { return m_writer.get(); }
    RecordingStatusItem& statusItem() { return m_statusItem; }
    RecordingCountdownOverlay* countdown() const { return m_countdown; }

    // --- the window's hooks (installed by WindowRecordingCommands)
    // Shows the camera picture for `preview` over the content; removes it.
    std::function<void(const std::shared_ptr<Platform::Media::CameraPreview>& preview)> onShowPiP;
    std::function<void()> onHidePiP;
    // Shows a saved recording selected in the file manager (Platform::FileManagerReveal unless a test
    // replaces it).
    std::function<void(const QString& path)> revealFile;
    // The picture source; the program's windows on X11 unless a test gives another.
    std::function<std::unique_ptr<RecordingScreenSource>()> screenSourceFactory;
    // How long each countdown number and the pause after the last one show (tests shorten them).
    int countdownStepMs = 1000;
    int countdownTailMs = 400;
    int finalizingHoldMs = 800;

    // --- commands
    void start();
    void stop();
    void discard();
    void discardWithConfirmation();
    void cancelPendingStart();
    void togglePause();
    void applyCameraToggleIfRecording();
    void applyCameraDeviceSelection();
    void startCameraAndShowPiP(std::function<void()> then = {});
    void stopCameraAndHidePiP();

    // Where the next recording goes: Movies/"Zentu"/<date>_recording.mp4, or with the time when that
    // name is taken (the writer adds a number when that is taken too).
    static QString buildOutputPath();
    // Waits, running the event loop, until every recording being finalized has its file (or
    // `timeoutMs` passed): the shell calls it before the program ends, so no movie is left without
    // its index. True when none is left.
    static bool waitForFinalizingRecordings(int timeoutMs);

private:
    // Why the writer failed while recording: its disk filled up, or another reason (its text).
    struct WriterFailure {
        bool diskFull = false;
        QString reason;
    };
    // The note over the window that says where a stopped recording was saved, under `headline`.
    void showFinishedNotice(const QString& headline, const QString& path);
    void presentStoppedEarly(const WriterFailure& failure, const QString& path, std::optional<double> length);
    struct SampleRoute;
    void runCountdown(int number);
    void beginRecording();
    void finishStop(bool keep);
    void abandonStart();
    void failPendingStart(const QString& text);
    void stopAfterWriterFailure();
    void presentError(const QString& text);
    void presentNotice(const QString& message, const QString& text);
    void installCountdownKeyMonitor();
    void removeCountdownKeyMonitor();

    Context m_context;
    bool m_isRecording = false;
    bool m_isPaused = false;
    bool m_isFinalizing = false;
    bool m_isCountingDown = false;
    bool m_isStarting = false;
    bool m_micRunning = false;
    std::optional<QString> m_lastOutputPath;
    std::optional<WriterFailure> m_writerFailure; // why the recording being stopped ended by itself
    std::unique_ptr<RecordingScreenSource> m_screen;
    std::unique_ptr<Platform::Media::MicCapture> m_mic;
    std::unique_ptr<Platform::Media::CameraCapture> m_camera;
    std::shared_ptr<RecordingWriter> m_writer;
    std::shared_ptr<SampleRoute> m_route;
    QSize m_size;
    RecordingStatusItem m_statusItem;
    QPointer<RecordingCountdownOverlay> m_countdown;
    std::unique_ptr<QTimer> m_sweepTimer;
    std::unique_ptr<QObject> m_keyMonitor;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0); // delayed steps check it
};
