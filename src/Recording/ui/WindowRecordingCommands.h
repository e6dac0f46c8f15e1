#pragma once

#include "Recording/ui/PiPCameraView.h"
#include "Recording/ui/RecordingDevicesMenu.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class InterchangeDialogs;
class RecordingCoordinator;

namespace Platform::Media {
class CameraPreview;
}

// A main window's side of screen recording: the Recording menu's commands, the camera and
// microphone choices, the camera picture over the window, and what the window's key handling and
// the program's quit ask of a recording. The window owns one; it creates the window's recording
// coordinator on the first Start Recording and keeps it for the window's life. Main thread.
class WindowRecordingCommands : public RecordingDeviceDelegate,
                                public std::enable_shared_from_this<WindowRecordingCommands> {
public:
    // What the window has. Every hook is installed by the project window's recording feature
    // (App/Recording/WindowRecording) that owns these commands; an unset one reads as "no" or does
    // nothing.
    struct Context {
        QPointer<QWidget> window;                    // the top-level window
        std::shared_ptr<InterchangeDialogs> dialogs; // its alerts
        // The content area: recorded, and host of the camera picture (the window when unset).
        std::function<QWidget*()> contentProvider;
        // Presentation mode is active or about to start.
        std::function<bool()> presentationActiveProvider;
        std::function<void()> exitPresentationMode;
        std::function<void()> enterWindowedPresentationForRecording;
        // A presentation sequence can be built from the window's current stack.
        std::function<bool()> canPresentProvider;
        // The window's live capture is running (Start Recording is then unavailable).
        std::function<bool()> liveCaptureRunningProvider;
    };

    // The state the window's menu validation shows for one of these commands.
    struct MenuState {
        bool enabled = false;
        QString title;
        bool checked = false;
    };

    explicit WindowRecordingCommands(Context context);
    ~WindowRecordingCommands() override;
    WindowRecordingCommands(const WindowRecordingCommands&) = delete;
    WindowRecordingCommands& operator=(const WindowRecordingCommands&) = delete;

    // --- the Recording menu
    void menuToggleRecording();
    void menuPauseRecording();
    void menuDiscardRecording();
    void menuToggleCamera();
    void menuSelectCamera(const std::optional<QString>& uniqueID);
    void menuSelectMicrophone(const std::optional<QString>& uniqueID);
    void menuShowRecordingsFolder();
    void menuRevealLastRecording();
    void menuOpenLastRecording();
    // Titles, check marks and enabled states by action name ("menuToggleRecording", …); none for an
    // action that is not one of these.
    std::optional<MenuState> menuState(const QString& action) const;
    // The Camera and Microphone submenus ("cameraDevices", "microphoneDevices"); makes this window
    // the receiver of their choices.
    void fillDeviceMenu(const QString& content, QMenu* menu);
    // The window appeared: its choices go here from now on.
    void becomeDeviceDelegate();

    // --- RecordingDeviceDelegate
    void selectCamera(const std::optional<QString>& uniqueID) override;
    void selectMicrophone(const std::optional<QString>& uniqueID) override;

    // --- key handling and the program's quit
    bool isRecordingCountingDown() const;
    void cancelPendingRecordingStart();
    // Escape in presentation mode: stops a running recording.
    void stopRecordingIfActive();
    // A recording (or its start) is under way, or its file is still being finished.
    bool isRecording() const;
    bool isFinalizing() const;

    // --- the camera picture, shown when the coordinator has started the camera
    void showPiP(const std::shared_ptr<Platform::Media::CameraPreview>& preview);
    void hidePiP();
    PiPCameraView* pipView() const { return m_pipView; }

    RecordingCoordinator* recordingCoordinator() const { return m_coordinator.get(); }
    // Made on first use with the window's context (tests reach it to give it their sources).
    RecordingCoordinator& ensureCoordinator();

    // Test seams: the file manager's reveal, opening a file or folder with the desktop's default
    // application, and the full-screen state of the window.
    std::function<void(const QString& path)> revealFile;
    std::function<void(const QString& path)> openWithDefaultApplication;
    std::function<bool()> fullScreenProvider;
    std::function<void(bool fullScreen)> setFullScreen;
    int fullScreenPollMs = 150;
    int presentationSettleMs = 350;

private:
    void startRecordingInWindowedPresentation(int attempts);
    QWidget* host() const;

    Context m_context;
    std::unique_ptr<RecordingCoordinator> m_coordinator;
    QPointer<PiPCameraView> m_pipView;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
