#pragma once

#include "Input/InputContext.h"

#include <QString>
#include <Qt>

// What a project window offers the key routing and its shortcut registry: the state the routing
// reads and the consumers it tries in order. Every consumer that answers a Boolean answers true only
// when it acted, so the routing can try the next one. The defaults take nothing and do nothing, so a
// window can fill in its panes as they arrive. Main thread.
class KeyRoutingTargets {
public:
    virtual ~KeyRoutingTargets() = default;

    // --- state ----------------------------------------------------------------------------------
    // True while a drawing's inline text editor is open in this window; the window puts the focus
    // back on the editor first. The key is then left to the editor.
    virtual bool keepKeyForDrawingTextEditor() { return false; }
    virtual bool isRecordingCountingDown() const { return false; }
    // Presentation mode running or about to start.
    virtual bool isPresentationModeEnabled() const { return false; }
    virtual VideoInputContext videoInputContext() const { return VideoInputContext::track; }

    // --- recording --------------------------------------------------------------------------------
    virtual void cancelPendingRecordingStart() {}
    virtual void stopRecordingIfActive() {}

    // --- transport (the window's menu actions; TransportCommands carries them out) ------------------
    virtual void menuTogglePresentation() {}
    virtual void menuPlayPause() {}
    virtual void menuNextFrame() {}
    virtual void menuPreviousFrame() {}
    virtual void menuSeekForwardHalf() {}
    virtual void menuSeekBackwardHalf() {}
    virtual void menuSeekForward1_5() {}
    virtual void menuSeekBackward1_5() {}
    // Flips the stack editor between play and edit mode; nothing without a stack editor.
    virtual void toggleStackMode() {}
    // While presenting: the start of the next item, the start of the one before (or of the item on
    // screen when it has played for a while).
    virtual void menuNextPresentationItem() {}
    virtual void menuPreviousPresentationItem() {}

    // --- stack clips and stop frames ----------------------------------------------------------------
    virtual void splitClipAtPlayhead() {}
    virtual void addTitleCardAtPlayhead() {}
    virtual void extendStartTimeSmall() {} // by 2.5 s
    virtual void extendEndTimeSmall() {}   // by 2.5 s
    virtual void addStopFrameAtPlayhead() {}
    virtual void addSelectedTagToStack() {}

    // --- copy and paste (each answers whether it copied or pasted) ----------------------------------
    virtual bool copySelectedAnnotation() { return false; }
    virtual bool copySelectedStackClips() { return false; }
    virtual bool pasteAnnotation() { return false; }
    virtual bool pasteImageInStopFrame() { return false; }
    virtual bool pasteStackClips() { return false; }

    // --- the Delete chain (the drawings on the player are cleared by the routing itself) --------------
    virtual bool deleteSelectedAnnotation() { return false; }
    virtual bool deleteSelectedStopFrame() { return false; }
    virtual bool deleteSelectedStackClips() { return false; }
    virtual bool deleteSelectedReportCell() { return false; }
    // The timeline has a selection; also decides whether Escape and the arrows go to its editor.
    virtual bool shouldTrackHandleDeleteKey() { return false; }
    // Key names: "delete", "backspace", "escape", "left", "right", "down", "up".
    virtual bool handleTrackEditingShortcut(const QString& key, Qt::KeyboardModifiers modifiers) {
        (void)key;
        (void)modifiers;
        return false;
    }
    virtual bool shouldBuildModeHandleDeleteKey() { return false; }
    virtual bool handleBuildModeDeleteKey() { return false; }

    // --- timeline and tags ------------------------------------------------------------------------
    virtual bool clearLabelSearchByHover() { return false; }
    virtual bool clearTrackSelectionByEscape() { return false; }
    virtual void addNewRowByHover() {}
    virtual void navigateToNextTag(bool includeEnds) { (void)includeEnds; }
    virtual void navigateToPreviousTag(bool includeEnds) { (void)includeEnds; }
    virtual void setTagStartTimeToPlayhead() {}
    virtual void setTagEndTimeToPlayhead() {}
    virtual void extendTagStartTime() {} // by 5 s
    virtual void extendTagEndTime() {}   // by 5 s
    virtual void selectAllTags() {}
    virtual void clearAllTagSelections() {}
    // Ctrl+D: a copy of the tag being edited at the playhead.
    virtual void duplicateTag() {}

    // --- drawing tools --------------------------------------------------------------------------------
    // True while the user is drawing: a stop frame is shown or a drawing tool is active. The keys 1-6
    // then choose the drawing tools, as the Annotations menu names them, instead of pressing the tag
    // buttons that share them.
    virtual bool digitKeysChooseDrawingTools() { return false; }
    // The Annotations menu's tool of this index (0 freehand … 5 text); the active tool again switches
    // drawing off.
    virtual void selectDrawingTool(int index) { (void)index; }

    // --- window-wide -------------------------------------------------------------------------------
    virtual void globalUndo() {}
    virtual void globalRedo() {}
    // Sent to the first responder that handles "switchToTagMode:" / "switchToBuildMode:".
    virtual void switchToTagMode() {}
    virtual void switchToBuildMode() {}

    // --- tag-button hotkeys and notes -------------------------------------------------------------
    // The tag window's coding-shortcut action for `key` ("shift+1", "q"): its answer, or false when the
    // tag window or the entry is missing.
    virtual bool handleCodingShortcut(const QString& key) {
        (void)key;
        return false;
    }
    // The note key: the stack editor has a selected clip / the timeline has a tag for boundary editing.
    virtual bool hasSelectedStackClip() { return false; }
    virtual void editStackClipNote() {}
    virtual bool hasTagForBoundaryEdit() { return false; }
    virtual void editTrackTagNote() {}
};
