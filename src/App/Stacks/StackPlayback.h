#pragma once

#include "Platform/Media/Composition.h"
#include "Platform/MediaTime.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>

class MainWindowContext;
struct Stack;
struct StackItem;

// Playing what the stack selects: a clip's span on the player's timeline (the composition's when
// the clip's video is one of the project's sources, else its own file), a stop frame's still with
// its drawings over the muted player, the boundary frames kept ready beside a stop frame, moving on
// to the neighbouring item when playback leaves one, and the editor's play and edit modes. Owns the
// frames kept ready, the mute state a run of stop frames saved and the way the next stop frame is
// entered. Main thread only; seeks and captures in flight hold the feature weakly.
class StackPlayback : public QObject {
    Q_OBJECT
public:
    explicit StackPlayback(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // A presentation runs or is starting: the stop frame's Delete and Paste are left alone then.
    // Unset: none runs.
    std::function<bool()> presentingProvider;
    // A presentation is on screen: the drawings on screen belong to it and are not stored. Unset:
    // none is.
    std::function<bool()> presentationActiveProvider;
    // The stack took the selection: the window clears the other panes' selections.
    std::function<void()> onStackTakesSelection;
    // Deletes the stack editor's selected items; whether it took the command. Unset: false.
    std::function<bool()> deleteSelectedClipsProvider;
    // Loads the player with `url` (or `composition` of the project's sources) without resuming
    // playback, seeking to `seekTo` once loaded.
    std::function<void(const QUrl& url, std::optional<Platform::Media::Composition> composition,
                       std::optional<Platform::MediaTime> seekTo)>
        onLoadPlayer;
    // The project's sources laid end to end; none with fewer than two. Unset: none.
    std::function<std::optional<Platform::Media::Composition>()> continuousCompositionProvider;
    // The project's video is in the player again: the overlays and the timeline's place follow it.
    std::function<void(const QUrl& url)> onProjectVideoShown;
    // The control bar and the ruler show a seek's target before it lands.
    std::function<void(Platform::MediaTime time)> onShowSeekTarget;

    // --- selecting items ---------------------------------------------------------------------------------
    // A clip chosen in the stack editor: its span becomes the control bar's range and the player
    // seeks to `seekTarget` (seconds on the clip's own video).
    void handleStackClipSelected(const QUuid& itemId, double trimStart, double trimEnd, double seekTarget);
    // A stop frame chosen in the stack editor: its still and drawings over the muted player.
    void handleStopFrameSelected(const QUuid& itemId, const QString& imageFilename, const QUrl& videoURL,
                                 double captureTime, double displayDuration);
    // Playback left the current stack clip (the control bar's boundary check): moves to the
    // neighbouring clip in that direction.
    void handleBoundaryCrossed(bool forward);
    // Each player tick: the stack pane's playhead follows the player inside the clip the window plays
    // from the stack (the one playing, else the clip the playhead commands act on); none outside the
    // stack's context.
    void followPlayhead();
    // The stack editor switched between play and edit mode: outside edit mode the control bar moves
    // on at a clip's end, and the selected clip is shown again in the new mode.
    void handleStackModeToggled(bool editMode);
    bool stackEditMode() const { return m_stackEditMode; }

    // --- the stop frame on screen ------------------------------------------------------------------------
    // Stores the drawings on the stop frame shown in its item; `endingEdit` commits an open text edit
    // first, else its text is only taken over.
    void saveCurrentStopFrameAnnotations(bool endingEdit);
    // Takes a stop frame off the screen: the still goes, the drawings leave stop-frame mode (so they
    // do not stay over the video) and the sound comes back. Store its drawings first.
    void leaveStopFrameDisplay();
    // Delete and Paste while a stop frame is on screen; each answers whether it took the command.
    bool deleteSelectedAnnotation();
    bool deleteSelectedStopFrame();
    bool pasteImageInStopFrame();
    // The player's mute state before the current run of stop frames muted it; none outside a run.
    std::optional<bool> stopFramePreMuteState() const { return m_stopFramePreMuteState; }
    // The next stop frame shown is entered at its end (playback going backwards reached it).
    bool stopFrameSeekToEnd() const { return m_stopFrameSeekToEnd; }
    void setStopFrameSeekToEnd(bool atEnd) { m_stopFrameSeekToEnd = atEnd; }

    // --- the frames kept ready beside a stop frame ---------------------------------------------------
    // Captures the first frame of the next clip and the last of the previous one, so that leaving the
    // stop frame shows the clip at once while its seek lands.
    void precacheAdjacentFrames(const QUuid& itemId);
    void cacheAdjacentClipFrame(const QUuid& itemId, const QImage& frame);
    void clearAdjacentClipFrames() { m_adjacentClipFrameCache.clear(); }
    const std::map<QUuid, QImage>& adjacentClipFrameCache() const { return m_adjacentClipFrameCache; }

    // --- the player ----------------------------------------------------------------------------------------
    // Where a stack item's video starts on the player's timeline and whether it is loaded there.
    struct StackItemPlacement {
        double offset = 0;
        bool playable = true; // false: the item's own file is missing and another one is loaded
    };
    StackItemPlacement placeStackItemVideo(const std::optional<QUrl>& videoURL);
    // When the player holds a file that is not the project's video (a stack clip or a presentation
    // loaded it), loads the project's video (or its sources' composition) again at `timelineSeconds`
    // of the timeline and answers true; false when the player shows the project's video already.
    bool showProjectVideoForTimeline(double timelineSeconds);

private:
    static Platform::MediaTime playbackSeconds(double seconds);
    static std::optional<QUrl> itemVideoURL(const StackItem& item);
    // The stack editor's neighbours wrap around at the ends (the last item's next is the first);
    // playback moving on at a boundary stops there instead of running round the stack for ever.
    static bool wrapsAround(const Stack& stack, const QUuid& current, const QUuid& next, bool forward,
                            const std::optional<QUuid>& withinRow);
    bool presenting() const;
    void takeSelection();
    void loadPlayer(const QUrl& url, std::optional<Platform::Media::Composition> composition,
                    std::optional<Platform::MediaTime> seekTo);

    MainWindowContext& m_context;
    // Outside edit mode the control bar moves on to the next source at a boundary.
    bool m_stackEditMode = false;
    bool m_stopFrameSeekToEnd = false;
    std::optional<bool> m_stopFramePreMuteState;
    std::map<QUuid, QImage> m_adjacentClipFrameCache;
};
