/*
 * Stands in for a project window in the key routing tests. A test sets `state`, sends a key, and
 * compares `log` with the calls it expects, in order. One object is both the router and its key
 * targets, and its default player writes into the same log, so the calls to all three appear in
 * one sequence. Plain queries are answered from `state` and leave no entry; actions and consumers
 * do leave one.
 */
#pragma once

#include "Input/InputRouter.h"
#include "Input/KeyRoutingTargets.h"

#include <QSet>
#include <QStringList>

// A player that writes each command it receives into a shared log.
class LoggingPlayer : public VideoControlActions {
public:
    // Keeps a reference to the caller's list, which must therefore outlive the player.
    explicit LoggingPlayer(QStringList& log)
        : m_log(log) {}
    void togglePlayPause() override { m_log << "player.togglePlayPause"; }
    void nextFrame() override { m_log << "player.nextFrame"; }
    void previousFrame() override { m_log << "player.previousFrame"; }
    // Direction and seconds become part of the entry, so forward by 0.5 gives "player.seek forward
    // 0.5" and a wrong amount shows up as a different string.
    void seek(Direction direction, double seconds) override {
        m_log << QString("player.seek %1 %2")
                     .arg(direction == Direction::forward ? "forward" : "backward")
                     .arg(seconds);
    }
    void scrub(Direction direction, double velocity) override {
        m_log << QString("player.scrub %1 %2")
                     .arg(direction == Direction::forward ? "forward" : "backward")
                     .arg(velocity);
    }

private:
    QStringList& m_log;
};

// A project window as the routing sees it: its state is set by the test, every action and consumer it
// is offered is logged, and a consumer answers true when its log entry is in `answers`.
class FakeInputWindow : public InputRouter, public KeyRoutingTargets {
public:
    // The defaults describe a window in the track context with a player and nothing selected, so a
    // test names only what differs. Designated initializers must follow the order of these fields,
    // which matters when a field is added or moved.
    struct State {
        bool hasPlayer = true;
        bool presentation = false;
        bool countingDown = false;
        bool stackContext = false;
        bool timelineSelection = false;
        bool buildModeSelection = false;
        bool drawingTextEditorOpen = false;
        bool selectedStackClip = false;
        bool tagForBoundaryEdit = false;
        bool drawing = false; // a stop frame on screen or a drawing tool active
        // Holds whole log entries, arguments included: "hotkey q" makes handleCodingShortcut
        // accept q and no other key. An entry with a slip in it matches nothing, and the consumer
        // then simply refuses.
        QSet<QString> answers;
    };

    State state;
    // Declared before loggingPlayer, which binds a reference to it; members are built in this
    // order and destroyed in reverse.
    QStringList log;
    // This reference and the `player` pointer lead into this very object, so a copy of the fake
    // would go on using the log and player of the one it was copied from.
    LoggingPlayer loggingPlayer{log};
    // The player handed out while one is active; the logging player unless a test sets a real one.
    VideoControlActions* player = &loggingPlayer;

    // With hasPlayer false the result is null even when a test has set a real player.
    VideoControlActions* activePlayerForInput() override { return state.hasPlayer ? player : nullptr; }
    // The fake is its own target, so this is never null here; a router without targets needs a
    // class of its own.
    KeyRoutingTargets* keyRoutingTargets() override { return this; }

    bool keepKeyForDrawingTextEditor() override { return state.drawingTextEditorOpen; }
    bool isRecordingCountingDown() const override { return state.countingDown; }
    bool isPresentationModeEnabled() const override { return state.presentation; }
    // A single flag chooses between the two contexts used in the tests, stack and track.
    VideoInputContext videoInputContext() const override {
        return state.stackContext ? VideoInputContext::stack : VideoInputContext::track;
    }
    // Only tells whether the timeline wants Delete. The offer itself arrives through
    // handleTrackEditingShortcut and is logged there.
    bool shouldTrackHandleDeleteKey() override { return state.timelineSelection; }
    bool shouldBuildModeHandleDeleteKey() override { return state.buildModeSelection; }
    bool hasSelectedStackClip() override { return state.selectedStackClip; }
    bool hasTagForBoundaryEdit() override { return state.tagForBoundaryEdit; }
    bool digitKeysChooseDrawingTools() override { return state.drawing; }

    // From here on the void overrides use act and the bool ones use answer. A void action can't
    // refuse a key; the log is the only sign that it was called.
    void cancelPendingRecordingStart() override { act("cancelPendingRecordingStart"); }
    void stopRecordingIfActive() override { act("stopRecordingIfActive"); }
    void menuTogglePresentation() override { act("menuTogglePresentation"); }
    void menuPlayPause() override { act("menuPlayPause"); }
    void menuNextFrame() override { act("menuNextFrame"); }
    void menuPreviousFrame() override { act("menuPreviousFrame"); }
    void menuSeekForwardHalf() override { act("menuSeekForwardHalf"); }
    void menuSeekBackwardHalf() override { act("menuSeekBackwardHalf"); }
    void menuSeekForward1_5() override { act("menuSeekForward1_5"); }
    void menuSeekBackward1_5() override { act("menuSeekBackward1_5"); }
    void toggleStackMode() override { act("toggleStackMode"); }
    void menuNextPresentationItem() override { act("menuNextPresentationItem"); }
    void menuPreviousPresentationItem() override { act("menuPreviousPresentationItem"); }
    void duplicateTag() override { act("duplicateTag"); }
    // The index is logged as it arrives, counted from zero: the digit 1 is expected as
    // "selectDrawingTool 0".
    void selectDrawingTool(int index) override { act(QString("selectDrawingTool %1").arg(index)); }
    void splitClipAtPlayhead() override { act("splitClipAtPlayhead"); }
    void addTitleCardAtPlayhead() override { act("addTitleCardAtPlayhead"); }
    void extendStartTimeSmall() override { act("extendStartTimeSmall"); }
    void extendEndTimeSmall() override { act("extendEndTimeSmall"); }
    void addStopFrameAtPlayhead() override { act("addStopFrameAtPlayhead"); }
    void addSelectedTagToStack() override { act("addSelectedTagToStack"); }
    bool copySelectedAnnotation() override { return answer("copySelectedAnnotation"); }
    bool copySelectedStackClips() override { return answer("copySelectedStackClips"); }
    bool pasteAnnotation() override { return answer("pasteAnnotation"); }
    bool pasteImageInStopFrame() override { return answer("pasteImageInStopFrame"); }
    bool pasteStackClips() override { return answer("pasteStackClips"); }
    bool deleteSelectedAnnotation() override { return answer("deleteSelectedAnnotation"); }
    bool deleteSelectedStopFrame() override { return answer("deleteSelectedStopFrame"); }
    bool deleteSelectedStackClips() override { return answer("deleteSelectedStackClips"); }
    bool deleteSelectedReportCell() override { return answer("deleteSelectedReportCell"); }
    // The modifiers are left out of the entry, so the log can't tell shift+left from left; both
    // read "handleTrackEditingShortcut left".
    bool handleTrackEditingShortcut(const QString& key, Qt::KeyboardModifiers) override {
        return answer("handleTrackEditingShortcut " + key);
    }
    bool handleBuildModeDeleteKey() override { return answer("handleBuildModeDeleteKey"); }
    bool clearLabelSearchByHover() override { return answer("clearLabelSearchByHover"); }
    bool clearTrackSelectionByEscape() override { return answer("clearTrackSelectionByEscape"); }
    void addNewRowByHover() override { act("addNewRowByHover"); }
    // The two variants get names of their own, so a test sees from the entry whether tag ends were
    // included.
    void navigateToNextTag(bool includeEnds) override { act(includeEnds ? "nextTagWithEnds" : "nextTag"); }
    void navigateToPreviousTag(bool includeEnds) override {
        act(includeEnds ? "previousTagWithEnds" : "previousTag");
    }
    void setTagStartTimeToPlayhead() override { act("setTagStartTimeToPlayhead"); }
    void setTagEndTimeToPlayhead() override { act("setTagEndTimeToPlayhead"); }
    void extendTagStartTime() override { act("extendTagStartTime"); }
    void extendTagEndTime() override { act("extendTagEndTime"); }
    void globalUndo() override { act("globalUndo"); }
    void globalRedo() override { act("globalRedo"); }
    void switchToTagMode() override { act("switchToTagMode"); }
    void switchToBuildMode() override { act("switchToBuildMode"); }
    // The prefix is "hotkey", not the method's name, and `answers` must use it too, as in "hotkey
    // shift+!".
    bool handleCodingShortcut(const QString& key) override { return answer("hotkey " + key); }
    void editStackClipNote() override { act("editStackClipNote"); }
    void editTrackTagNote() override { act("editTrackTagNote"); }

private:
    void act(const QString& entry) { log << entry; }
    // Logs before it decides, so refused offers show in the log as well and a test can check the
    // whole chain a key went through. With `answers` empty each consumer refuses.
    bool answer(const QString& entry) {
        log << entry;
        return state.answers.contains(entry);
    }
};
