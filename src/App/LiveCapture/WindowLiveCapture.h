#pragma once

#include "Platform/DocumentError.h"
#include "Platform/MediaTime.h"
#include "Platform/NotificationCenter.h"
#include "Recording/CaptureOutputFile.h"
#include "Recording/LiveSourceChoice.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class CaptureFullDiskNotice;
class LiveCapture;
class LiveCaptureCoordinator;
class LiveSourcePanel;
class MainWindowCommandTable;
class MainWindowContext;
class QWidget;
class RecordingStatusItem;
class WindowLiveSession;

// A project window's live game capture: the Recording menu's "Start Live Capture…", "Pause Live
// Capture" and "Go to Live", the tag window's mode-bar buttons and the empty player's menu item; the
// choice of source, the project saved first (the recording is kept next to it), the window's one
// LiveCapture made on first use, and the live session while it runs (WindowLiveSession): the growing
// file loaded as the window's video, the player live on the camera's own picture with review behind
// the edge, the tag window in Tag mode and the timeline growing with the recording. The finished file
// becomes the project's video. Main thread; every hook it hands out holds it weakly.
class WindowLiveCapture : public QObject {
    Q_OBJECT
public:
    struct State {
        bool isCapturing = false;
        bool isPaused = false;
        bool isFinalizing = false;
        bool isStarting = false;
        bool isStream = false; // the capture records a stream, not a camera
    };
    // The Recording menu's title of the start and stop item in `state`.
    static QString toggleTitle(const State& state);

    explicit WindowLiveCapture(MainWindowContext& context);
    ~WindowLiveCapture() override;

    // --- what the window installs
    // Loads a video as the window's own (isNewProject: it becomes the project's video).
    std::function<void(const QUrl& url, bool isNewProject)> loadVideoFile;
    // The window's screen recording runs.
    std::function<bool()> screenRecordingRunningProvider;
    // One timeline row per button of the tag window's template, when the user's setting asks for it.
    std::function<void()> applyPrepopulateIfEnabled;
    // Rebuilds the list of tag boundaries that tag navigation walks (the recording grew).
    std::function<void()> updateTagTimeBoundaries;
    // Moves the held buttons' previews on the timeline to `time` (the live edge, 30 times a second).
    std::function<void(Platform::MediaTime time)> updateTrackPreviews;
    // The coordinator was made: the shell's capture hooks read it from now on.
    std::function<void(std::shared_ptr<LiveCaptureCoordinator> coordinator)> onCoordinatorCreated;
    // A new project window that shows no video, where a capture asked for in this window starts.
    std::function<WindowLiveCapture*()> newProjectWindow;
    // The source panel; unset, the live-source panel runs modally. A test seam.
    std::function<std::optional<LiveSourceChoice>(QWidget* parent)> chooseSource;
    // Alerts and questions (tests answer them); unset, message boxes.
    std::function<void(const QString& title, const QString& text)> showAlert;
    // Returns the index of the button chosen. A test seam: unset, a message box asks.
    std::function<int(const QString& title, const QString& text, const QStringList& buttons)> ask;
    // Tells a failed save of the project as the window does (a failure held back for a capture
    // stopped by a full disk that did not follow).
    std::function<void(const Platform::DocumentError& error)> presentSaveFailure;
    // Adjusts a new capture's seams before its first start. A test seam (fake sources) the program
    // leaves unset: the capture then keeps its own camera, network-camera and stream sessions.
    std::function<void(LiveCapture& capture)> configureCapture;

    // The Recording menu's three rows and their states (once, at the window's set-up).
    void registerCommands(MainWindowCommandTable& commands);

    // --- the commands
    void menuToggleLiveCapture();
    void menuPauseLiveCapture();
    void menuGoToLive();
    // The window goes: a capture in progress is stopped and its file kept.
    void windowWillClose();

    State state() const;
    // The recording's length so far (what a seek may reach), none without a running capture.
    std::optional<double> recordingLiveEdge() const;
    // The window's capture, made on first use.
    LiveCapture& coordinator();
    bool hasCoordinator() const { return static_cast<bool>(m_capture); }
    bool isLiveSessionWired() const;
    // The running capture's item in the status area (or its small window); null before the first start.
    RecordingStatusItem* statusItem() const { return m_statusItem.get(); }
    // The live-source panel, with the network-camera half of its stream check installed.
    std::unique_ptr<LiveSourcePanel> makeSourcePanel();
    // A start in a window that stays without a panel (tests and the start carried from another
    // window): the source is given.
    void startWithChoice(const LiveSourceChoice& choice);

    // A save of the project failed: true when the failure is told later, with the message of a
    // capture stopped by a full disk (CaptureFullDiskNotice), instead of now.
    bool holdsSaveFailure(const Platform::DocumentError& error);

    // --- the live session (WindowLiveSession)
    // The window's video was measured: the end of a live session cut off by a crash is made up for.
    void shownVideoLengthKnown();
    void refreshLiveTimelineDuration();
    void attachLiveReviewPlaylistIfReady();

private:
    // `quality`: a camera's, none for a stream (the low-disk refusal says how much an hour needs).
    std::optional<CaptureDestination>
    ensureProjectDestinationForCapture(const QString& kind, std::optional<LiveCaptureQuality> quality);
    void startDeviceCapture(const LiveSourceChoice& choice, const CaptureDestination& destination);
    void startStreamCapture(const LiveSourceChoice& choice, const CaptureDestination& destination);
    void startCompleted(bool started);
    // `warning`: a "Live Capture Error" and the like; else information.
    void alert(const QString& title, const QString& text, bool warning = true);
    // The full-disk message learns that the capture has stopped finalising (no-op while it still is).
    void tellFullDiskIfFinalized();
    // The default button is the first, or the last in a question that deletes (Discard).
    int question(const QString& title, const QString& text, const QStringList& buttons);
    QWidget* window() const;

    MainWindowContext& m_context;
    std::shared_ptr<LiveCapture> m_capture;
    std::unique_ptr<RecordingStatusItem> m_statusItem;
    std::unique_ptr<WindowLiveSession> m_session;
    std::unique_ptr<CaptureFullDiskNotice> m_fullDisk;
    Platform::ObserverToken m_captureStateObserver; // the capture's state changes
};
