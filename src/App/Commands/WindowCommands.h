#pragma once

#include "Annotations/DrawingTool.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class AnnotationOverlayView;
class MainWindowContext;

// The window's small commands: closing parts of the project view (the video, the timeline, the stack,
// the tag window's template; closing changes what the window shows, nothing is deleted from the
// project), the drawing tools of the menu, the digit keys and the control bar's picker, duplicating
// the timeline's tag, the stack's movie export, and the refusal of a command that cannot run. Main
// thread only; its undo steps hold it weakly.
class WindowCommands : public QObject {
    Q_OBJECT
public:
    explicit WindowCommands(MainWindowContext& context);
    ~WindowCommands() override;

    // --- what the window installs ----------------------------------------------------------------------
    // Starts a movie export of the stack in mode 0 (single video), 1 (row by row) or 2 (clips).
    // Installed by the window's stack export (wireStackExport()); unset, the export commands are not
    // offered.
    std::function<void(int mode)> stackExportPerformer;
    // Shows the export mode dialog (single movie, row by row, clips); installed with the performer.
    std::function<void()> onShowStackExportDialog;
    // Sounds the system beep; a test seam, unset the default QApplication::beep() sounds.
    std::function<void()> systemBeep;
    // Closing the video or the track lets go of the timeline's edited tag.
    std::function<void()> onEditedTagCleared;
    // Closing the video: the window forgets the video it shows.
    std::function<void()> onVideoForgotten;
    // Closing the video: the window forgets its stack manager and the frames it cached of stack clips.
    std::function<void()> onStackForgotten;
    // The closed track came back while no video shows: the window loads this video again.
    std::function<void(const QUrl& video)> onReloadVideo;

    // --- closing -----------------------------------------------------------------------------------------
    // Not undoable: every undo step of the window goes with the video.
    void menuCloseVideo();
    // The closed track came back (its arrow): after Close Video the video comes back with it (the
    // project's own video, else the one closed), so the track shows its tags again.
    void trackReopened();
    // Undo brings the rows back.
    void menuCloseTrack();
    // Undo brings the stack's content back.
    void menuCloseStack();
    // Undo re-applies the template (also when the user declined to close it).
    void menuCloseTemplate();

    // --- drawing tools -----------------------------------------------------------------------------------
    // The menu's tool `tag` (its place in the command table's tool list); the active tool again
    // switches drawing off.
    void menuSelectTool(int tag);
    // The control bar's tool picker: segment 0 … 4 is freehand, line, arrow, circle, highlight.
    void toolPickerChanged(int segmentIndex);
    // A stop frame is on screen or a drawing tool is active: the digit keys choose drawing tools.
    bool digitKeysChooseDrawingTools() const;

    // --- the timeline and the stack ----------------------------------------------------------------------
    void menuDuplicateTag();
    // The export mode dialog belongs to the export feature; until it exists this command is not
    // offered (see the command table).
    void menuExportStack();
    // Hands a stack with something to export to stackExportPerformer.
    void menuExportStackInMode(int mode);

    // --- refusals ----------------------------------------------------------------------------------------
    // Sounds the beep (systemBeep, else the system's).
    void beep();
    // A command the user gave did nothing: the beep, and `reason` over the player for a few seconds.
    void refuseCommand(const QString& reason);

private:
    // Sets the overlay's tool; switching drawing on drops the selection of a drawing.
    static void applyTool(AnnotationOverlayView& overlay, DrawingTool tool);

    MainWindowContext& m_context;
    // The video Close Video closed, until the track comes back or another video is shown.
    std::optional<QUrl> m_closedVideo;
};
