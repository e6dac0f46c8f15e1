#pragma once

#include <QObject>

#include <functional>
#include <memory>

class InterchangeDialogs;
class MainWindowCommandTable;
class MainWindowContext;
class QMenu;
class QString;
class WindowRecordingCommands;

// A project window's screen recording: the Recording menu's commands and their states, the Camera
// and Microphone submenus, and what the key routing, the window's close and the shell's capture
// hooks ask of a recording. It owns the window's WindowRecordingCommands, made on first use for
// the top-level window the view is in (the window has been built around the view by then), with
// the view as the recorded content and host of the camera picture. Main thread only; every hook it
// hands the commands holds it weakly.
class WindowRecording : public QObject {
    Q_OBJECT
public:
    explicit WindowRecording(MainWindowContext& context);
    ~WindowRecording() override;

    // --- what the window installs ----------------------------------------------------------------------
    // A presentation runs or waits for the window's full screen. Unset: none.
    std::function<bool()> presentationActiveProvider;
    std::function<void()> exitPresentationMode;
    // Starts a presentation inside the window (never full screen), where the recording sees it.
    std::function<void()> enterWindowedPresentationForRecording;
    // The window has something to present. Unset: nothing, so Start Recording is not offered.
    std::function<bool()> canPresentProvider;
    // The window's live capture runs (Start Recording is then not offered). Unset: none runs.
    std::function<bool()> liveCaptureRunningProvider;
    // The recording's alerts; unset, sheets on the window (tests give their own before first use).
    std::shared_ptr<InterchangeDialogs> dialogs;

    // The Recording menu's rows of the window's command table: their commands, and their states read
    // from the recording (once, at the window's set-up).
    void registerCommands(MainWindowCommandTable& commands);
    // The window appeared: the Camera and Microphone choices come here from now on.
    void windowDidAppear();
    // The window goes: a recording in progress is stopped and its file kept, a start is called off.
    void windowWillClose();
    // The shell's submenus "cameraDevices" and "microphoneDevices", filled as they open.
    void fillDeviceMenu(const QString& content, QMenu* menu);

    // --- what the key routing and the shell ask ------------------------------------------------------------
    bool isRecordingCountingDown() const;
    void cancelPendingRecordingStart();
    void stopRecordingIfActive();
    // A recording, its countdown or its start is under way.
    bool isRecording() const;
    // A stopped recording's file is still being written.
    bool isFinalizing() const;
    // Calls off a start in progress and stops a running recording (its file is kept).
    void stop();

    // The window's recording commands, made on first use.
    WindowRecordingCommands& commands();

private:
    MainWindowContext& m_context;
    std::shared_ptr<WindowRecordingCommands> m_commands;
};
