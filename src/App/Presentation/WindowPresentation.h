#pragma once

#include "Annotations/DrawingTool.h"
#include "Input/InputContext.h"
#include "Platform/MediaTime.h"
#include "Stack/StackPresentation.h"

#include <QObject>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class MainWindowCommandTable;
class MainWindowContext;
class PresentationPlayback;
class QWidget;
class TransportCommands;

// A project window's presentation sessions: what a presentation plays (the stack, else the timeline's
// selected tags, else the whole video), entering and leaving a session (through the window's full
// screen, or inside the window for a screen recording) and giving the editor back afterwards. The
// timed playback of the sequence is its PresentationPlayback, which it owns and drives. Main thread
// only; every deferred step holds the feature weakly.
//
// Full screen is asked of the top-level window; the session starts (or ends) when the window reports
// its state change. QWidget reports it synchronously, so on this platform the wait is usually empty,
// but a window that is slow to change, and tests, see the pending states.
class WindowPresentation : public QObject {
    Q_OBJECT
public:
    // The session's state (the sequence and its clock are the playback's).
    struct State {
        bool active = false;
        bool pendingEnter = false;
        bool pendingExit = false;
        std::optional<VideoInputContext> previousInputContext;
        bool wasWindowFullscreen = false;
        std::optional<double> previousLineWidth;
        std::optional<DrawingTool> previousTool;
        std::optional<Platform::MediaTime> savedVideoTime;
    };

    explicit WindowPresentation(MainWindowContext& context);
    ~WindowPresentation() override;

    // --- what the window installs ----------------------------------------------------------------------
    // Stores the drawings of the stop frame on screen and ends its edit (before a session starts).
    std::function<void()> onSaveStopFrameDrawings;
    // After a session in the stack context: nothing was selected in the stack editor.
    std::function<void()> onStackSelectionCleared;
    // After a session in the stack context: shows the first item of a selected row.
    std::function<void(const QUuid& rowId)> onShowFirstClipInRow;
    // Asks the window to enter (true) or leave full screen; the session follows the window-state
    // change the window then reports. A test seam: unset, the window's full-screen state flag; tests
    // hold the change back to stand between the request and the window's answer.
    std::function<void(QWidget& window, bool fullScreen)> windowFullScreenRequester;

    // The presentation commands of the transport and the menu (once, at the window's set-up).
    void registerCommands(MainWindowCommandTable& commands, TransportCommands& transport);

    // The timed playback of the session's sequence (its hooks are the window's to install).
    PresentationPlayback& playback() const { return *m_playback; }

    // --- state -----------------------------------------------------------------------------------------
    const State& state() const { return m_state; }
    // Tests stage a session through this instead of entering one; the program never does.
    State& stateForTesting() { return m_state; }
    bool isPresentationModeActive() const { return m_state.active; }
    // A session runs or waits for the window's full screen.
    bool isPresentationModeEnabled() const { return m_state.active || m_state.pendingEnter; }
    // The stack item of the entry on screen; none outside a session.
    std::optional<StackItem> currentPresentationStackItem() const;

    // --- sessions ---------------------------------------------------------------------------------------
    void enterPresentationMode();
    // A session played inside the window, where a screen recording captures it (the recording's
    // commands start it); leaving never touches the window's full screen.
    void enterWindowedPresentationForRecording();
    void exitPresentationMode();
    std::optional<StackPresentationSequence> buildPresentationSequence();
    std::optional<StackPresentationSequence> buildTrackSelectionPresentationSequence(const QUrl& videoURL);
    void startPresentationSession();
    void finalizePresentationExit();
    void restoreEditorStateAfterPresentation();
    // The window's full-screen changes (seen through its window-state events).
    void handleWindowDidEnterFullScreen();
    void handleWindowDidExitFullScreen();
    // The top-level window the view is in (the view itself before it is placed); null before
    // loadView().
    QWidget* presentationWindow() const;
    // Watches the window's state changes; repeated calls install one filter.
    void watchPresentationWindow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows or hides the menu bar of the window the view is in, when it has one.
    void setWindowMenuBarShown(bool shown);
    // The common start of both enter operations; false when nothing is to be presented.
    bool preparePresentationEnter();
    void requestWindowFullScreen(bool fullScreen);
    void saveStopFrameDrawings();
    // Restores the track context: the player back where it stood before the presentation.
    void restoreTrackContextAfterPresentation();
    // Restores the stack context: the stack editor's selection shown again.
    void restoreStackContextAfterPresentation();

    // The first of `ids` in the stack's layout order (rows top to bottom, items left to right); for
    // rows, the first selected row.
    static std::optional<QUuid> firstInStackOrder(const Stack& stack, const QSet<QUuid>& ids, bool rows);

    MainWindowContext& m_context;
    State m_state;
    std::unique_ptr<PresentationPlayback> m_playback;
};
