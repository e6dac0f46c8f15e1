#pragma once

#include "Annotations/DrawingTool.h"
#include "Input/InputContext.h"
#include "Platform/MediaTime.h"
#include "Stack/StackPresentation.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class MainWindowCommandTable;
class MainWindowContext;
class QWidget;
class TransportCommands;

// A project window's presentation: what it plays (the stack, else the timeline's selected tags, else
// the whole video), entering and leaving a session (through the window's full screen, or inside the
// window for a screen recording), the timed playback of the sequence on the window's one player, and
// giving the editor back afterwards. Main thread only; every deferred step (timer, seek completion,
// panel callbacks) holds the feature weakly.
//
// Full screen is asked of the top-level window; the session starts (or ends) when the window reports
// its state change. QWidget reports it synchronously, so on this platform the wait is usually empty,
// but a window that is slow to change, and tests, see the pending states.
class WindowPresentation : public QObject {
    Q_OBJECT
public:
    // The session's state. The presentation plays exactly while playbackStartDate is set.
    struct State {
        bool active = false;
        bool pendingEnter = false;
        bool pendingExit = false;
        std::optional<VideoInputContext> previousInputContext;
        std::optional<StackPresentationSequence> sequence;
        qsizetype currentIndex = 0;
        std::optional<double> pendingSeekLocalTime;
        double displayedElapsed = 0;
        double elapsedWhenPaused = 0;
        double playbackAnchorElapsed = 0;
        std::optional<std::chrono::steady_clock::time_point> playbackStartDate;
        // Exists only while the presentation plays.
        std::unique_ptr<QTimer> displayTimer;
        std::optional<bool> preStopFrameMuteState;
        bool wasWindowFullscreen = false;
        std::optional<double> previousLineWidth;
        std::optional<DrawingTool> previousTool;
        std::optional<Platform::MediaTime> savedVideoTime;
        // The clip on screen has no playable file: the player stands still and the wall clock runs.
        bool presentedClipUnplayable = false;
    };

    explicit WindowPresentation(MainWindowContext& context);
    ~WindowPresentation() override;

    // --- what the window installs ----------------------------------------------------------------------
    // Stores the drawings of the stop frame on screen and ends its edit (before a session starts).
    std::function<void()> onSaveStopFrameDrawings;
    // Shows the clip-note band for the item on screen.
    std::function<void(const std::optional<StackItem>& item)> onShowClipNote;
    // Loads a stack item's video into the player when it holds another; false when the item's own
    // file is missing (the player then stands still). Unset: every item counts as playable.
    std::function<bool(const std::optional<QUrl>& videoURL)> onPlaceItemVideo;
    // After a session in the stack context: nothing was selected in the stack editor.
    std::function<void()> onStackSelectionCleared;
    // After a session in the stack context: shows the first item of a selected row.
    std::function<void(const QUuid& rowId)> onShowFirstClipInRow;
    // Asks the window to enter (true) or leave full screen; the session follows the window-state
    // change the window then reports. A test seam: unset, the window's full-screen state flag; tests
    // hold the change back to stand between the request and the window's answer.
    std::function<void(QWidget& window, bool fullScreen)> windowFullScreenRequester;

    // The presentation commands of the transport and the menu (once, at the window's set-up), and the
    // presentation's share of the player's time updates.
    void registerCommands(MainWindowCommandTable& commands, TransportCommands& transport);
    void installPlayback();

    // --- state -----------------------------------------------------------------------------------------
    const State& state() const { return m_state; }
    // Tests stage a session through this instead of entering one; the program never does.
    State& stateForTesting() { return m_state; }
    bool isPresentationModeActive() const { return m_state.active; }
    // A session runs or waits for the window's full screen.
    bool isPresentationModeEnabled() const { return m_state.active || m_state.pendingEnter; }
    // The stack item of the entry on screen; none outside a session.
    std::optional<StackItem> currentPresentationStackItem() const;

    // --- sessions (WindowPresentation.cpp) -----------------------------------------------------------------
    void enterPresentationMode();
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

    // --- playback (WindowPresentationPlayback.cpp) ----------------------------------------------------
    // The item at the current index; none without a sequence or outside it.
    std::optional<StackPresentationItem> currentPresentationItem() const;
    double currentPresentationElapsed() const;
    // Puts the item at a total time on screen (a clip on the player, a stop frame as a still).
    void configurePresentation(double totalTime, bool forceSeek);
    void seekPresentation(double totalTime);
    void togglePresentationPlayback();
    void pausePresentationPlayback();
    void resumePresentationPlayback();
    void stepPresentationFrame(bool forward);
    // Down / Page Down and Up / Page Up while presenting: the start of the next item; the start of
    // the item before, or of the item on screen once it has played for a second. Nothing past the
    // last item.
    void stepPresentationItem(bool forward);
    void startPresentationDisplayTimer();
    // Stops and drops the display timer (pausing, leaving, starting a session).
    void invalidatePresentationDisplayTimer();
    void handlePresentationDisplayTick();
    std::optional<double> nextClipPrerollTime(qsizetype afterIndex, const QUrl& currentVideoURL) const;
    // The player time of a local time on a source video (its offset on the joined timeline added).
    double playerSeekCoordinate(const QUrl& source, double local) const;
    void handlePresentationTimeUpdate(Platform::MediaTime time);
    // The control panel's presentation timeline: what it shows and where its slider seeks. Both hold
    // the feature weakly.
    std::function<std::optional<std::pair<double, double>>()> presentationDisplayProvider();
    std::function<void(double)> presentationSeekHandler();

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

    // The item at the current index without a copy (the clock reads it on every tick).
    const StackPresentationItem* presentedItem() const;
    bool isPresentationPlaying() const { return m_state.playbackStartDate.has_value(); }
    bool placeItemVideo(const QUrl& videoURL);
    void presentClip(const StackPresentationItem& item, double localTime);
    void presentStopFrame(const StackPresentationItem& item, qsizetype index, bool forceSeek);
    void restorePresentedStopFrameDrawings(const StackItem& item, const QUrl& videoURL);
    // A clip seek has finished: only for the item it was made for, and only while the session runs.
    void finishPresentationClipSeek(qsizetype index, bool wasPlaying);
    void setPresentationPlayerPlaying(bool playing);

    // The first of `ids` in the stack's layout order (rows top to bottom, items left to right); for
    // rows, the first selected row.
    static std::optional<QUuid> firstInStackOrder(const Stack& stack, const QSet<QUuid>& ids, bool rows);
    static Platform::MediaTime mediaTime(double seconds);
    static double clamped(double value, double total);
    static double secondsSince(std::chrono::steady_clock::time_point start);

    MainWindowContext& m_context;
    State m_state;
};
