#pragma once

#include "Input/KeyRoutingTargets.h"

class MainWindowController;

// What the key routing of one project window reaches: each key handed to the feature that owns it,
// through the window's accessors. Keys of a pane the window does not have fall through to the
// routing's defaults (nothing taken). Owned by its window and made with it. Main thread.
class WindowKeyTargets : public KeyRoutingTargets {
public:
    explicit WindowKeyTargets(MainWindowController& window);

    // --- state -----------------------------------------------------------------------------------
    bool keepKeyForDrawingTextEditor() override;
    bool isRecordingCountingDown() const override;
    bool isPresentationModeEnabled() const override;
    VideoInputContext videoInputContext() const override;

    // --- recording -------------------------------------------------------------------------------
    void cancelPendingRecordingStart() override;
    void stopRecordingIfActive() override;

    // --- transport and presentation --------------------------------------------------------------
    void menuTogglePresentation() override;
    void menuPlayPause() override;
    void menuNextFrame() override;
    void menuPreviousFrame() override;
    void menuSeekForwardHalf() override;
    void menuSeekBackwardHalf() override;
    void menuSeekForward1_5() override;
    void menuSeekBackward1_5() override;
    void menuNextPresentationItem() override;
    void menuPreviousPresentationItem() override;

    // --- stack clips and stop frames -------------------------------------------------------------
    void splitClipAtPlayhead() override;
    void addTitleCardAtPlayhead() override;
    void addStopFrameAtPlayhead() override;
    void addSelectedTagToStack() override;

    // --- copy and paste --------------------------------------------------------------------------
    bool copySelectedAnnotation() override;
    bool copySelectedStackClips() override;
    bool pasteAnnotation() override;
    bool pasteImageInStopFrame() override;
    bool pasteStackClips() override;

    // --- the Delete chain ------------------------------------------------------------------------
    bool deleteSelectedAnnotation() override;
    bool deleteSelectedStopFrame() override;
    bool deleteSelectedStackClips() override;
    bool deleteSelectedReportCell() override;
    bool shouldTrackHandleDeleteKey() override;
    bool handleTrackEditingShortcut(const QString& key, Qt::KeyboardModifiers modifiers) override;
    bool shouldBuildModeHandleDeleteKey() override;
    bool handleBuildModeDeleteKey() override;

    // --- timeline and tags -----------------------------------------------------------------------
    bool clearTrackSelectionByEscape() override;
    void addNewRowByHover() override;
    void navigateToNextTag(bool includeEnds) override;
    void navigateToPreviousTag(bool includeEnds) override;
    // While the video input goes to the stack, the boundary keys edit the selected stack item.
    void setTagStartTimeToPlayhead() override;
    void setTagEndTimeToPlayhead() override;
    void extendTagStartTime() override;
    void extendTagEndTime() override;
    void extendStartTimeSmall() override;
    void extendEndTimeSmall() override;
    void duplicateTag() override;

    // --- drawing tools ---------------------------------------------------------------------------
    bool digitKeysChooseDrawingTools() override;
    void selectDrawingTool(int index) override;

    // --- window-wide -----------------------------------------------------------------------------
    // The latest step of the window's one undo manager (WindowUndo).
    void globalUndo() override;
    void globalRedo() override;
    void switchToTagMode() override;
    void switchToBuildMode() override;

    // --- tag-button hotkeys and notes ------------------------------------------------------------
    bool handleCodingShortcut(const QString& key) override;
    bool hasSelectedStackClip() override;
    void editStackClipNote() override;
    bool hasTagForBoundaryEdit() override;
    void editTrackTagNote() override;

private:
    MainWindowController& m_window;
};
