#pragma once

#include "Platform/MediaTime.h"
#include "Stack/StackPresentation.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class MainWindowContext;

// The timed playback of a presentation sequence on the window's one player: the clock that turns the
// wall clock and the player's time into a total time, putting each item on screen (a clip on the
// player between its trim points, a stop frame as a still with its drawings over the muted player),
// the 60 Hz display timer that moves from item to item, seeks, play and pause, and frame and item
// steps. Owns the sequence and its clock; the session (WindowPresentation) loads, starts and ends it.
// Main thread only; every deferred step (timer, seek completion, control-bar callbacks) holds it
// weakly.
class PresentationPlayback : public QObject {
    Q_OBJECT
public:
    // The playback's state. It plays exactly while playbackStartDate is set.
    struct State {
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
        // The clip on screen has no playable file: the player stands still and the wall clock runs.
        bool presentedClipUnplayable = false;
    };

    explicit PresentationPlayback(MainWindowContext& context);
    ~PresentationPlayback() override;

    // --- what the session and the window install -------------------------------------------------------
    // Whether the session runs (installed by the session that owns this playback). Unset: it does not.
    std::function<bool()> sessionActiveProvider;
    // Shows the clip-note band for the item on screen.
    std::function<void(const std::optional<StackItem>& item)> onShowClipNote;
    // Loads a stack item's video into the player when it holds another; false when the item's own
    // file is missing (the player then stands still). Unset: every item counts as playable.
    std::function<bool(const std::optional<QUrl>& videoURL)> onPlaceItemVideo;

    // The presentation's share of the player's time updates (once, at the window's set-up).
    void installPlayback();

    // --- what the session drives -------------------------------------------------------------------------
    // The sequence a session about to start will play.
    void load(StackPresentationSequence sequence);
    // The session starts: the clock stands at the sequence's first time, paused, with the sound as it
    // is. Answers that time.
    double rewind();
    // The session ends: no timer, the sound as it was before the stop frames, no sequence and the clock
    // at zero.
    void unload();

    // --- state -----------------------------------------------------------------------------------------
    const State& state() const { return m_state; }
    // Tests stage a session through this instead of entering one; the program never does.
    State& stateForTesting() { return m_state; }
    // The item at the current index; none without a sequence or outside it.
    std::optional<StackPresentationItem> currentPresentationItem() const;
    double currentPresentationElapsed() const;

    // --- playback ----------------------------------------------------------------------------------------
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
    // the playback weakly.
    std::function<std::optional<std::pair<double, double>>()> presentationDisplayProvider();
    std::function<void(double)> presentationSeekHandler();

private:
    bool isSessionActive() const { return sessionActiveProvider && sessionActiveProvider(); }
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
    // Gives the player the sound it had before a run of stop frames muted it.
    void restorePreStopFrameMute();

    static Platform::MediaTime mediaTime(double seconds);
    static double clamped(double value, double total);
    static double secondsSince(std::chrono::steady_clock::time_point start);

    MainWindowContext& m_context;
    State m_state;
};
