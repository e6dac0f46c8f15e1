#pragma once

#include "App/MainWindowPanes.h"
#include "Stack/StackTypes.h"
#include "Tagging/VideoTag.h"
#include "Track/TrackStackTransfer.h"

#include <QPoint>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class MainWindowContext;
class QMimeData;

// Timeline tags into the current stack: the "Add to Stack" command and drops of the timeline's drag
// on the stack pane. A commit is one stack-manager batch and one undo step of its own. Main thread
// only.
class TimelineToStackTransfer {
public:
    explicit TimelineToStackTransfer(MainWindowContext& context);

    // --- what the window installs ----------------------------------------------------------------------
    // A presentation runs or is starting: the command is refused then. Unset: none runs.
    std::function<bool()> presentingProvider;
    // A command did nothing: the window says why (and beeps).
    std::function<void(const QString& reason)> onRefuse;
    // The tag the track edits now, added when nothing is selected. Unset: none.
    std::function<std::optional<VideoTag>()> editedTagProvider;
    // A tag's start on the timeline's one global timeline. Unset: its own timestamp.
    std::function<double(const VideoTag& tag)> tagGlobalStartProvider;
    // Clips were added: the window lets go of the edited tag and of the other panes' selections (the
    // input context is the stack's already).
    std::function<void()> onTransferred;

    // "Add to Stack": the timeline's selected tags (else the edited one) into the stack; refused with
    // a reason when there is nothing to add or no stack.
    void addSelectedTagToStack();
    TrackStackTransfer::ResolvedSelection
    resolveCurrentTrackStackTransfer(const std::optional<VideoTag>& fallbackTag);
    // The drag's tags that this window holds, resolved; none when nothing can be added.
    std::optional<TrackStackTransfer::ResolvedSelection> resolveDraggedTrackTags(const QMimeData* data);
    // While a drag is over the stack pane: true (copy) when it carries tags that can be added.
    bool handleTrackDragUpdate(const QMimeData* data, const QPoint& locationInWindow);
    // True when the drop was taken and added at least one clip.
    bool handleTrackDragDrop(const QMimeData* data);

private:
    // Where the commit left what it made, for its undo and redo.
    struct TransferredClip {
        StackItem item;
        QUuid rowId;
        qint64 index = 0;
    };
    struct TransferredRow {
        StackRow row; // without its items: the clips come back through their own records
        qint64 index = 0;
    };
    struct TransferRecords {
        std::vector<TransferredClip> clips;
        std::vector<TransferredRow> rows;
    };

    static void removeTransfer(StackManager& manager, const TransferRecords& records);
    static void restoreTransfer(StackManager& manager, const TransferRecords& records);
    static TransferRecords recordsAfterCommit(const Stack& stack, const std::set<QUuid>& rowsBefore,
                                              const std::vector<QUuid>& addedIds);

    void refuse(const QString& reason);
    double globalStart(const VideoTag& tag) const;
    std::vector<QUuid> commitTrackTransferToStack(const TrackStackTransfer::ResolvedSelection& selection,
                                                  const std::optional<StackPane::DropTarget>& preciseTarget,
                                                  const QString& actionName);

    MainWindowContext& m_context;
};
