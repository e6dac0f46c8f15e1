/*
 * Carries out a window's recording commands by passing them to a RecordingCoordinator that is
 * created on demand. Starting is a chain of delayed steps: leave full screen, poll until the
 * window has left it, enter the windowed presentation, let it settle, then start the coordinator.
 * Commands other than the toggle do not create a coordinator; without one they do nothing to a
 * recording, and the queries answer no. The coordinator calls back to show or hide the camera
 * picture and to reveal a file, guarded by m_lifetime. Device and camera choices go to
 * RecordingSettings first and then to a live coordinator where that applies.
 */
#include "Recording/ui/WindowRecordingCommands.h"

#include "Platform/FileManagerReveal.h"
#include "Platform/StandardPaths.h"
#include "Recording/RecordingSettings.h"
#include "Recording/ui/DelayedStep.h"
#include "Recording/ui/PiPCameraView.h"
#include "Recording/ui/RecordingCoordinator.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QTimer>
#include <QUrl>

namespace {

// With the default poll of 150 ms this allows about 21 × 150 = 3150 ms for leaving full screen.
constexpr int kMaxFullScreenWaits = 21;

} // namespace

WindowRecordingCommands::WindowRecordingCommands(Context context)
    : m_context(std::move(context)) {
    revealFile = [](const QString& path) {
        // Created at the first reveal and shared by all windows' commands from then on.
        static Platform::FileManagerReveal reveal;
        reveal.reveal(QUrl::fromLocalFile(path));
    };
    openWithDefaultApplication = [](const QString& path) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    // The default hooks read the window through its QPointer at call time, so they answer no or do
    // nothing once it is destroyed.
    fullScreenProvider = [this] { return m_context.window && m_context.window->isFullScreen(); };
    setFullScreen = [this](bool fullScreen) {
        if (!m_context.window)
            return;
        if (fullScreen)
            m_context.window->showFullScreen();
        else
            m_context.window->showNormal();
    };
}

WindowRecordingCommands::~WindowRecordingCommands() {
    // The picture is a child of the host widget, which can outlive this object, so it has to be
    // removed here. The coordinator's onHidePiP can't do it later: m_lifetime is the last member
    // and is destroyed before m_coordinator, which silences the callbacks.
    hidePiP();
}

// Null when there is neither a content widget nor a window any more; showPiP() then gives up.
QWidget* WindowRecordingCommands::host() const {
    QWidget* content = m_context.contentProvider ? m_context.contentProvider() : nullptr;
    return content ? content : m_context.window.data();
}

RecordingCoordinator& WindowRecordingCommands::ensureCoordinator() {
    if (!m_coordinator) {
        m_coordinator = std::make_unique<RecordingCoordinator>(
            RecordingCoordinator::Context{m_context.window, m_context.dialogs, m_context.contentProvider});
        // The callbacks hold a weak reference, so they don't prolong this object's life and can
        // tell when it has ended.
        std::weak_ptr<int> alive = m_lifetime;
        m_coordinator->onShowPiP = [this,
                                    alive](const std::shared_ptr<Platform::Media::CameraPreview>& preview) {
            if (!alive.expired())
                showPiP(preview);
        };
        m_coordinator->onHidePiP = [this, alive] {
            if (!alive.expired())
                hidePiP();
        };
        m_coordinator->revealFile = [this, alive](const QString& path) {
            // The hook is looked up at the time of the call, so one replaced after the coordinator
            // was made still takes effect.
            if (!alive.expired() && revealFile)
                revealFile(path);
        };
    }
    return *m_coordinator;
}

// --- start, stop, pause, discard -----------------------------------------------------------------------

void WindowRecordingCommands::menuToggleRecording() {
    // The coordinator must exist before the delayed steps begin, because the last one tests
    // m_coordinator and does not create it.
    RecordingCoordinator& coordinator = ensureCoordinator();
    if (coordinator.isRecording()) {
        coordinator.stop();
        return;
    }
    if (fullScreenProvider && fullScreenProvider()) {
        // Presentation mode is left through its own hook when there is one; a window that is
        // merely full screen, or has no such hook, goes through setFullScreen.
        const bool presenting =
            m_context.presentationActiveProvider && m_context.presentationActiveProvider();
        if (presenting && m_context.exitPresentationMode)
            m_context.exitPresentationMode();
        else if (setFullScreen)
            setFullScreen(false);
    }
    startRecordingInWindowedPresentation(0);
}

void WindowRecordingCommands::startRecordingInWindowedPresentation(int attempts) {
    // Leaving full screen may finish after the call returns, so the state is polled. Attempts 0 to
    // 20 wait; at 21 the start goes ahead even if the window still reports full screen.
    if (fullScreenProvider && fullScreenProvider() && attempts < kMaxFullScreenWaits) {
        runLaterWhileAlive(m_lifetime, fullScreenPollMs,
                           [this, attempts] { startRecordingInWindowedPresentation(attempts + 1); });
        return;
    }
    // Asked again because presentation mode may have ended during the wait; one that is still
    // active is not entered a second time.
    const bool presenting = m_context.presentationActiveProvider && m_context.presentationActiveProvider();
    if (!presenting && m_context.enterWindowedPresentationForRecording)
        m_context.enterWindowedPresentationForRecording();
    // The window can close during the delay, so both it and the coordinator are tested again just
    // before the start.
    runLaterWhileAlive(m_lifetime, presentationSettleMs, [this] {
        if (m_context.window && m_coordinator)
            m_coordinator->start();
    });
}

void WindowRecordingCommands::menuPauseRecording() {
    if (m_coordinator && m_coordinator->isRecording())
        m_coordinator->togglePause();
}

void WindowRecordingCommands::menuDiscardRecording() {
    if (m_coordinator)
        m_coordinator->discardWithConfirmation();
}

void WindowRecordingCommands::stopRecordingIfActive() {
    // Acts on a running recording; a countdown is ended through cancelPendingRecordingStart()
    // instead.
    if (m_coordinator && m_coordinator->isRecording())
        m_coordinator->stop();
}

bool WindowRecordingCommands::isRecordingCountingDown() const {
    return m_coordinator && m_coordinator->isCountingDown();
}

void WindowRecordingCommands::cancelPendingRecordingStart() {
    if (m_coordinator)
        m_coordinator->cancelPendingStart();
}

bool WindowRecordingCommands::isRecording() const {
    // Wider than the coordinator's own isRecording(): during a countdown or a start this is
    // already true, while menuPauseRecording() and stopRecordingIfActive() still do nothing.
    return m_coordinator &&
           (m_coordinator->isRecording() || m_coordinator->isCountingDown() || m_coordinator->isStarting());
}

bool WindowRecordingCommands::isFinalizing() const {
    return m_coordinator && m_coordinator->isFinalizing();
}

// --- camera and microphone -------------------------------------------------------------------------------

void WindowRecordingCommands::menuToggleCamera() {
    // The setting changes with or without a coordinator; the second step applies it to one that
    // exists.
    RecordingSettings::setCameraEnabled(!RecordingSettings::cameraEnabled());
    if (m_coordinator)
        m_coordinator->applyCameraToggleIfRecording();
}

void WindowRecordingCommands::menuSelectCamera(const std::optional<QString>& uniqueID) {
    RecordingSettings::setCameraDeviceID(uniqueID);
    // Without a camera in the coordinator there is nothing to switch, and the choice just stays in
    // the settings.
    if (m_coordinator && m_coordinator->camera())
        m_coordinator->applyCameraDeviceSelection();
}

void WindowRecordingCommands::menuSelectMicrophone(const std::optional<QString>& uniqueID) {
    RecordingSettings::setMicDeviceID(uniqueID); // a running recording keeps its microphone
}

void WindowRecordingCommands::selectCamera(const std::optional<QString>& uniqueID) {
    menuSelectCamera(uniqueID);
}

void WindowRecordingCommands::selectMicrophone(const std::optional<QString>& uniqueID) {
    menuSelectMicrophone(uniqueID);
}

void WindowRecordingCommands::becomeDeviceDelegate() {
    // The shared menu has one delegate, so the window that called last receives the choices. It is
    // held weakly, and weak_from_this() gives an empty pointer unless a shared_ptr owns this
    // object.
    RecordingDevicesMenu::shared().deviceDelegate = weak_from_this();
}

void WindowRecordingCommands::fillDeviceMenu(const QString& content, QMenu* menu) {
    // Set before the menu is filled, so that a choice made in it reaches this window and not the
    // previous delegate.
    becomeDeviceDelegate();
    RecordingDevicesMenu::shared().fillMenu(menu, content);
}

// --- the camera picture --------------------------------------------------------------------------------

void WindowRecordingCommands::showPiP(const std::shared_ptr<Platform::Media::CameraPreview>& preview) {
    QWidget* target = host();
    if (!target)
        return;
    // Removes an earlier picture first, so at most one is shown; with no host the method has
    // already returned and the old one stays.
    hidePiP();
    auto* view = new PiPCameraView(preview, target);
    view->setGeometry(PiPCameraView::initialFrame(target->size(), RecordingSettings::savedPiPFrame()));
    view->show();
    view->raise();
    // A saved frame may come from a larger window, so the position is checked against the present
    // host once the view is in place.
    view->clampToSuperview(false);
    m_pipView = view;
}

void WindowRecordingCommands::hidePiP() {
    // Deleted at once, not through the event loop. If the host was destroyed first it took the
    // view with it, and the QPointer is already null.
    if (m_pipView)
        delete m_pipView.data();
    m_pipView = nullptr;
}

// --- files ------------------------------------------------------------------------------------------------

void WindowRecordingCommands::menuShowRecordingsFolder() {
    QString movies = Platform::StandardPaths::movies();
    // With no movies folder known and a home of "/home/ann", the base becomes "/home/ann/Movies".
    if (movies.isEmpty())
        movies = Platform::StandardPaths::home() + QStringLiteral("/Movies");
    const QString folder = movies + QStringLiteral("/Zentu");
    // Creates missing parent folders too and leaves an existing folder alone, so there is
    // something to open before the first recording.
    QDir().mkpath(folder);
    if (openWithDefaultApplication)
        openWithDefaultApplication(folder);
}

void WindowRecordingCommands::menuRevealLastRecording() {
    if (m_coordinator && m_coordinator->lastOutputPath() && revealFile)
        revealFile(*m_coordinator->lastOutputPath());
}

void WindowRecordingCommands::menuOpenLastRecording() {
    if (m_coordinator && m_coordinator->lastOutputPath() && openWithDefaultApplication)
        openWithDefaultApplication(*m_coordinator->lastOutputPath());
}

// --- menu validation -----------------------------------------------------------------------------------

std::optional<WindowRecordingCommands::MenuState>
WindowRecordingCommands::menuState(const QString& action) const {
    // Here a countdown does not count as recording, so the toggle still reads "Start Recording"
    // and Pause and Discard stay disabled.
    const bool recording = m_coordinator && m_coordinator->isRecording();
    const bool paused = recording && m_coordinator->isPaused();
    const bool hasLast = m_coordinator && m_coordinator->lastOutputPath().has_value();
    MenuState state;
    if (action == QLatin1String("menuToggleRecording")) {
        state.title = recording ? QStringLiteral("Stop Recording") : QStringLiteral("Start Recording");
        // Blocking outweighs everything else: while a file is being finished the toggle is
        // disabled even if a presentation could be built. When not blocked, a running recording
        // can be stopped without asking canPresentProvider; an unset hook there counts as no.
        const bool blocked = isFinalizing() ||
                             (m_context.liveCaptureRunningProvider && m_context.liveCaptureRunningProvider());
        state.enabled =
            !blocked && (recording || (m_context.canPresentProvider && m_context.canPresentProvider()));
    } else if (action == QLatin1String("menuPauseRecording")) {
        state.title = paused ? QStringLiteral("Resume Recording") : QStringLiteral("Pause Recording");
        state.enabled = recording;
    } else if (action == QLatin1String("menuDiscardRecording")) {
        state.title = QStringLiteral("Discard Recording");
        state.enabled = recording;
    } else if (action == QLatin1String("menuRevealLastRecording") ||
               action == QLatin1String("menuOpenLastRecording")) {
        // The title stays empty for these two, as it does for the folder and camera actions below.
        state.enabled = hasLast;
    } else if (action == QLatin1String("menuShowRecordingsFolder")) {
        state.enabled = true;
    } else if (action == QLatin1String("menuToggleCamera")) {
        state.enabled = true;
        state.checked = RecordingSettings::cameraEnabled();
    } else {
        return std::nullopt;
    }
    return state;
}
