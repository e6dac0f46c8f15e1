#pragma once

#include "Stack/StackTypes.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MainWindowContext;
class StackManager;
class StackPane;

namespace Platform {
class UndoManager;
}

// The window's commands that change which items the shown stack holds and where: deleting clips or
// rows (joining the pieces of a split clip again), the clip clipboard, moves and copy drags.
//
// Each command is one undo step registered by the window. The stack manager is detached from the
// undo manager while a command or its undo and redo change the stack, so none of its own actions
// joins the step, and redo puts back the very items undo took away (same ids). Compound edits run
// in one stack-manager batch inside the editor's structural change. No undo step ever deletes a
// frame file: a video's frames folder is shared by every stack and project of that video. Main
// thread only.

class StackClipEditing : public QObject {
    Q_OBJECT
public:
    // One row's share of the clip clipboard: complete item values taken at copy time.
    struct StackClipboardRow {
        QUuid rowId;
        std::vector<StackItem> items;
    };

    explicit StackClipEditing(MainWindowContext& context);
    ~StackClipEditing() override;

    // --- what the window installs ----------------------------------------------------------------------
    // A presentation runs or is starting: the commands do nothing then. Unset: none runs.
    std::function<bool()> presentingProvider;
    // Stores the drawings of the stop frame on screen (before a deletion, so its undo brings them back).
    std::function<void()> onSaveStopFrameDrawings;
    // Takes a stop frame off the screen (the stack changes under it).
    std::function<void()> onLeaveStopFrameDisplay;

    // Deletes the selected rows ("Delete Row") or else the selected items ("Delete Clips"), joining
    // the two pieces of a split clip that a deleted stop frame leaves side by side. False when the
    // command does not apply or the selection names nothing in the stack.
    bool deleteSelectedStackClips();
    // Fills the window's clip clipboard with the selected items; false without a selected item.
    bool copySelectedStackClips();
    // Copies of the clipboard's items at the ends of the rows they came from ("Paste Clips"); false
    // when the clipboard is empty or none of its rows is in the stack any more.
    bool pasteStackClips();
    // The window's private clip clipboard (never the system pasteboard, never saved).
    const std::vector<StackClipboardRow>& stackClipboard() const { return m_stackClipboard; }
    // The stack editor's drops: one dragged clip, several as one block (both "Move Clip"), and
    // copies inserted from `index` on ("Copy Clip"). Each is one undo step.
    void handleStackClipMove(const QUuid& itemId, const QUuid& toRowId, qint64 index);
    void handleStackClipsMove(const std::vector<QUuid>& itemIds, const QUuid& toRowId, qint64 index);
    void handleStackClipsCopyDrag(const std::vector<QUuid>& sourceItemIds, const QUuid& toRowId,
                                  qint64 index);

private:
    // What one deletion removed and joined, kept by its undo step.
    struct StackDeletion;
    // A copy the window inserted and where it went: its undo takes it out, its redo puts it back.
    struct StackInsertedCopy {
        StackItem item;
        QUuid rowId;
        qint64 index = 0;
    };
    // Keeps the manager's own undo actions out of the window's step while it lives.
    class UndoDetach;

    // Two pieces of one clip meet when the left one ends within this of where the right one starts.
    static constexpr double kJoinTolerance = 0.001;

    bool commandApplies(bool needsStackManager) const;
    void registerStackDeletionUndo(const std::shared_ptr<StackDeletion>& deletion);
    void registerStackCopiesUndo(const QString& actionName, const std::vector<StackInsertedCopy>& copies);
    void moveStackItems(const std::vector<QUuid>& itemIds, const QUuid& toRowId, qint64 index);

    // Where items and rows are, and what a deletion takes (read from the stack before any change).
    static std::optional<qint64> indexInRow(const Stack& stack, const QUuid& rowId, const QUuid& itemId);
    static std::optional<std::pair<QUuid, qint64>> locateItem(const Stack& stack, const QUuid& itemId);
    static bool piecesMeet(const StackItem& left, const StackItem& right);
    static std::optional<QUuid> fallbackSelection(const Stack& stack, const QSet<QUuid>& selected);
    static std::shared_ptr<StackDeletion> collectDeletion(const Stack& stack, const QSet<QUuid>& items,
                                                          const QSet<QUuid>& rows);
    static void removeItems(StackManager& manager, StackDeletion& deletion, bool firstTime);
    static void restoreItems(StackManager& manager, const StackDeletion& deletion);
    static void removeRows(StackManager& manager, const StackDeletion& deletion);
    // A compound edit of `manager`: one batch, inside the editor's structural change when the window
    // shows that manager's stack.
    static void structuralEdit(StackClipEditing* feature, StackManager& manager,
                               const std::function<void()>& body);
    static void registerGrouped(Platform::UndoManager* undo, const std::function<void()>& registration);
    static StackPane* shownPane(StackClipEditing* feature, const StackManager& manager);
    static StackItem copyOf(const StackItem& source);

    MainWindowContext& m_context;
    std::vector<StackClipboardRow> m_stackClipboard;
};
