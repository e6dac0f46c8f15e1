#pragma once

#include "Input/InputContext.h"
#include "Player/VideoControlActions.h"

#include <QPointer>

#include <functional>
#include <optional>

class VideoPlayerView;

// The transport and stack commands of a project window: the router and player roles the window plays
// for its input handlers, and the menu actions of the Video and Stack menus. Outside presentation
// mode they drive the window's player; while presentation mode runs (or, for seeks and scrubs, is
// about to start) they drive the presentation. The window owns one and forwards its members to it;
// the parts of the window it needs are providers and callbacks, each optional (unset: nothing there).
// Main thread.
class TransportCommands {
public:
    // `window` is what activePlayerForInput() answers during presentation (the window itself);
    // `playerProvider` answers the window's main player, or null.
    TransportCommands(VideoControlActions* window, std::function<VideoPlayerView*()> playerProvider);

    // --- presentation (filled by the window's presentation extension) ---------------------------------
    std::function<bool()> presentationActiveProvider;  // running
    std::function<bool()> presentationPendingProvider; // asked for, about to start
    // The running presentation's total duration in seconds; nothing without a sequence.
    std::function<std::optional<double>()> presentationDurationProvider;
    std::function<double()> presentationElapsedProvider;
    std::function<void(double seconds)> seekPresentation;
    std::function<void(bool forward)> stepPresentationFrame;
    std::function<void()> togglePresentationPlayback;
    std::function<void()> enterPresentationMode;
    std::function<void()> exitPresentationMode;

    // --- stack and timeline ---------------------------------------------------------------------------
    // The stack editor's edit-bar mode toggle; unset without a stack editor.
    std::function<void()> toggleStackEditorMode;
    // "Add to Stack": resolve the current track selection and commit it with that action name.
    std::function<void()> addTrackSelectionToStack;
    std::function<void()> addStopFrameAtPlayhead;
    std::function<TrackStackHover()> lastTrackStackHoverProvider;
    std::function<void()> addTimelineRow; // the timeline view's addNewRow(), unset without one
    std::function<void()> addStackRow;    // the stack editor's addNewRow(), unset without one

    bool isPresentationModeActive() const;
    bool isPresentationPending() const;
    bool isPresentationModeEnabled() const { return isPresentationModeActive() || isPresentationPending(); }

    // --- router and player role -----------------------------------------------------------------------
    VideoControlActions* activePlayerForInput() const;
    void togglePlayPause();
    void nextFrame();
    void previousFrame();
    void seek(Direction direction, double seconds);
    void scrub(Direction direction, double velocity);
    void toggleStackMode();

    // --- menu actions ---------------------------------------------------------------------------------
    void menuPlayPause() { togglePlayPause(); }
    void menuNextFrame() { nextFrame(); }
    void menuPreviousFrame() { previousFrame(); }
    void menuSeekForwardHalf() { jump(0.5); }
    void menuSeekBackwardHalf() { jump(-0.5); }
    void menuSeekForward1_5() { jump(1.5); }
    void menuSeekBackward1_5() { jump(-1.5); }
    void menuToggleMute();
    void menuAddToStack();
    void menuInsertStopFrame();
    void menuAddNewRow();
    void menuToggleStackMode();
    void menuTogglePresentation();

    // Frames a presentation scrub moves for a velocity: 1 ... 16.
    static double presentationScrubFrames(double velocity);

private:
    VideoPlayerView* player() const;
    void jump(double signedSeconds);
    void seekPlayer(Direction direction, double seconds);
    void seekPresentationBy(double signedSeconds);

    VideoControlActions* m_window = nullptr;
    std::function<VideoPlayerView*()> m_playerProvider;
};
