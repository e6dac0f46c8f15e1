#pragma once

#include "Stack/StackTypes.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

class MainWindowContext;
class StackManager;

// Stop frames and title cards put into the stack at the playhead, pictures dropped on a stop frame,
// and the drawings on stop frames stored in their stack items. Main thread only; captures in flight,
// undo steps and the overlay's reports hold the feature weakly.
class StopFrameEditing : public QObject {
    Q_OBJECT
public:
    explicit StopFrameEditing(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // A presentation runs or is starting: nothing is inserted then. Unset: none runs.
    std::function<bool()> presentingProvider;
    // A presentation is on screen: hidden stop frames' drawings are not stored then. Unset: none is.
    std::function<bool()> presentationActiveProvider;
    // A command did nothing: the window says why (and beeps).
    std::function<void(const QString& reason)> onRefuse;
    // The drawings of the stop frame on screen are stored in its item (before an undo takes it out,
    // and when the overlay reports an edit).
    std::function<void()> onSaveShownStopFrameDrawings;
    // A stack alert on the window (message, informative text).
    std::function<void(const QString& message, const QString& informativeText)> onStackAlert;
    // The program's own files were dropped on the stop frame's still: the window's general drop.
    std::function<void(const QList<QUrl>& urls)> onFilesDropped;

    // The frame under the playhead as a 2-second stop frame inside the clip under the playhead (the
    // clip split around it; at the clip's first or last tenth of a second just before or after it),
    // else at the end of the row "Stop Frames". The capture answers later; the insertion uses what
    // the playhead and the selection were when the command was given. When it cannot be done the
    // window beeps and says why.
    void addStopFrameAtPlayhead();
    // The same with the frame blurred, and a "Title" drawing opened for typing on it.
    void addTitleCardAtPlayhead();
    // Stores `image` as a new stop frame's picture and puts the stop frame into `clipId` split at
    // `splitTime` (`at` when none), or at the end of "Stop Frames" without a clip, with one undo step
    // named `actionName`. `sourceURL` is the stop frame's video (the window's when none). The new
    // stop frame's id, selected; none when nothing was inserted (nothing is left behind then).
    std::optional<QUuid> insertStopFrame(const QImage& image, double at, const std::optional<QUuid>& clipId,
                                         const std::optional<QUrl>& sourceURL, const QString& actionName,
                                         std::optional<double> splitTime = std::nullopt);
    // The player's stop-frame still takes dropped pictures as drawings and the program's own files
    // as a general drop. Run when a video is loaded.
    void setupStopFrameImageDrop();

    // Gives the player's drawing overlay its handlers: edits on a stop frame are stored in its stack
    // item, and the keyboard returns to the window when a text edit ends.
    void installAnnotationOverlayHandlers();
    // Stores the drawings of a stop frame that is not on screen (an undo or redo reached it).
    void saveStopFrameAnnotations(const QUuid& itemId);
    // An inline drawing text edit is open in this window: the key is left to it.
    bool keepKeyForDrawingTextEditor() const;

private:
    struct ItemPlace {
        QUuid rowId;
        qint64 index = 0;
    };
    static std::optional<ItemPlace> placeOf(const Stack& stack, const QUuid& itemId);
    static std::optional<ItemPlace> placeBesideClip(const Stack& stack, const QUuid& clipId,
                                                    double splitTime);
    // An undo or redo step's stack edit: one batch, inside the editor's structural change so that the
    // editor reconciles its clip views, then the given item selected without a seek.
    static void applyUndoEdit(const QPointer<StopFrameEditing>& feature, StackManager& manager,
                              const std::function<void()>& edit, const std::optional<QUuid>& select);
    // What an undo takes out of the stack is kept as it stands then (drawings, notes and labels made
    // since included), so that the redo puts back exactly those items under the same ids.
    static void captureEditsBeforeUndo(const QPointer<StopFrameEditing>& feature);

    bool presenting() const;
    void refuse(const QString& reason);
    void insertStopFrameAtPlayhead(bool titleCard);
    void registerStandaloneStopFrameUndo(const StackItem& stopFrame, const QString& actionName);
    void registerSplitStopFrameUndo(const StackItem& left, const StackItem& stopFrame, const StackItem& right,
                                    const QString& actionName);

    MainWindowContext& m_context;
};
