#pragma once

#include "Stack/StackTypes.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class UndoManager;
}

// How a stack file joins the active stack.
enum class ImportMergeMode { replace, merge };

// The only writer of a window's active stack. Every change of rows, items, trims, notes, labels,
// drawings and titles goes through one of its operations; views and commands read `stack()` and
// never change a Stack themselves.
//
// Every edit ends in the change epilogue: the save step (onDataChanged) then the notify step
// (onStackChanged). While a batch or an interactive edit is open both are held back and run once
// when the outermost one closes. Operations that register undo put exactly one action on the undo
// manager; undoing it restores through the manager's own operations (which then register nothing)
// and registers one redo action under the same name.
//
// Edits are refused at this boundary when they would store a time that is not a finite number or
// a video URL that is not a file: URL (such a stack could not be saved, or would point the player
// anywhere). A refused edit changes nothing and calls nothing.
//
// Main thread only; callbacks run synchronously inside the editing call or the batch close.
class StackManager {
public:
    struct FrameFile {
        QString filename;
        QUrl videoURL;
        friend bool operator==(const FrameFile&, const FrameFile&) = default;
    };
    struct SplitPieces {
        StackItem left;
        StackItem right;
    };
    struct SplitPiecesWithStopFrame {
        StackItem left;
        StackItem stopFrame;
        StackItem right;
    };

    explicit StackManager(Stack stack);
    // Removes every undo action that targets this manager.
    ~StackManager();
    StackManager(const StackManager&) = delete;
    StackManager& operator=(const StackManager&) = delete;

    const Stack& stack() const { return m_stack; }

    // The row's place in the stack, or none when no row has the id.
    std::optional<size_t> rowIndex(const QUuid& rowId) const;

    // Notify step: a copy of the stack as it stands after the edit.
    std::function<void(const Stack& stack)> onStackChanged;
    // Save step: the stack must be stored with the project.
    std::function<void()> onDataChanged;
    // The distinct source videos of an imported stack file; installed by the stack-file import
    // (StackFileCommands) for the import it runs.
    std::function<void(const std::vector<QUrl>& videoURLs)> onImportedSources;
    // The window's undo manager, held weakly; without one edits are made without undo.
    std::weak_ptr<Platform::UndoManager> undoManager;
    // Length and earliest usable time of a source video, consulted by trim edits.
    std::function<std::optional<double>(const QUrl& videoURL)> sourceDurationProvider;
    std::function<std::optional<double>(const QUrl& videoURL)> sourceFloorProvider;

    // --- batching ----------------------------------------------------------------------------------
    // Runs `body` with the epilogue held back; nests. Undo actions inside are registered at once.
    void performBatch(const std::function<void()>& body);
    // A trim drag: holds one batch level until endInteractiveEdit(); trims and durations made
    // meanwhile register no undo (the gesture's owner registers one step for the drag).
    void beginInteractiveEdit();
    void endInteractiveEdit();
    bool isInteractiveEditOpen() const { return m_isInteractiveEditOpen; }

    // --- rows --------------------------------------------------------------------------------------
    // The first row named `name`; when there is none, a new row with the category and colour is
    // appended. No epilogue (callers run one), no undo.
    StackRow rowForName(const QString& name, const std::optional<QUuid>& categoryId = std::nullopt,
                        const std::optional<CodableColor>& frozenTextColor = std::nullopt);
    // Puts the rows in the order of `names` (see StackRowOrdering). No undo.
    void reorderRows(const QStringList& names);
    void renameRow(const QUuid& rowId, const QString& newName); // "Rename Row"
    void insertRow(const StackRow& row, qint64 index);          // no undo
    void removeRow(const QUuid& rowId);                         // "Delete Row"
    void moveRow(qint64 from, qint64 to);                       // "Move Row"; `to` is a gap
    // The save step alone (held back inside a batch): for edits made without an epilogue, such as a
    // row added through rowForName. Sends no change report.
    void save();

    // --- items -------------------------------------------------------------------------------------
    // A clip spanning the tag at the end of the row named `rowName` (made when missing). "Add Clip";
    // redo puts back the same item. None when the times are not finite or the URL is not a file.
    std::optional<StackItem> addClipFromTag(const QUuid& sourceTagId, const QUrl& videoURL, double tagStart,
                                            double tagEnd, const QString& rowName, const QUuid& categoryId,
                                            const std::optional<CodableColor>& frozenTextColor,
                                            const std::vector<AssignedTagLabel>& appliedLabels,
                                            const std::optional<QString>& note);
    void appendStandaloneStopFrame(const StackItem& item, const QString& rowName); // no undo
    // Refused when the item's id is anywhere in the stack. No undo.
    void insertItem(const StackItem& item, const QUuid& rowId, qint64 index);
    void removeItem(const QUuid& itemId); // "Delete Item"
    // `index` counts the target row without the moved item. "Move Item".
    void moveItem(const QUuid& itemId, const QUuid& toRowId, qint64 index);
    // Moves the items (kept in the given order; unknown and repeated ids skipped) as one block so
    // that the first stands at `index` of the target row counted without any of them. One "Move
    // Item" step; undo puts every item back where it stood. False, changing nothing, when the row
    // is gone or no item is found.
    bool moveItems(const std::vector<QUuid>& itemIds, const QUuid& toRowId, qint64 index);
    std::optional<StackItem> item(const QUuid& itemId) const;
    // Replaces an item's drawings; save step only.
    void updateAnnotations(const QUuid& itemId, const std::vector<SerializableAnnotation>& annotations);

    // --- item properties ---------------------------------------------------------------------------
    // Absent edges keep their value; the start is raised to the source floor, the end lowered to the
    // source length; refused when less than 0.1 s remains. "Edit Trim" outside interactive edits.
    void updateTrim(const QUuid& itemId, std::optional<double> trimStart, std::optional<double> trimEnd);
    // At least 0.1 s. "Edit Duration" outside interactive edits.
    void updateStopFrameDuration(const QUuid& itemId, double displayDuration);
    // Stores the labels and detaches the item from its source tag's labels.
    void updateItemLabels(const QUuid& itemId, const std::vector<AssignedTagLabel>& appliedLabels);
    void setNote(const QUuid& itemId, const std::optional<QString>& note);
    std::optional<QString> note(const QUuid& itemId) const;
    void updateItemContent(const QUuid& itemId, const StackItemContent& content);
    // Sets the text of every title-card drawing of the item.
    void setTitleCardText(const QUuid& itemId, const QString& text);
    // Stops a title slide following its row's name; save step only.
    void clearAutoTitle(const QUuid& itemId);
    void setShowsClipNotes(bool shows);

    // --- split and merge ---------------------------------------------------------------------------
    // Cuts a clip more than 0.1 s inside its trim; the pieces take its place with new ids and keep
    // its note and labels. No undo (the commands register their own).
    std::optional<SplitPieces> splitClip(const QUuid& itemId, double splitTime);
    std::optional<SplitPiecesWithStopFrame> splitClipAndInsertStopFrame(const QUuid& itemId, double splitTime,
                                                                        const StackItem& stopFrameItem);
    // Joins the items at index-1 and index of the row when they are clips of one tag whose trims
    // meet (within 1 ms). Returns the joined clip (new id).
    std::optional<StackItem> autoMergeAdjacentClips(const QUuid& rowId, qint64 index);

    // --- stack files -------------------------------------------------------------------------------
    // The stills a stack refers to: each stop frame's own image, then its image drawings, in stack
    // order, repeats kept. Reads nothing from disk.
    static std::vector<FrameFile> referencedFrameFiles(const Stack& stack);
    // Writes the active stack, with its stills embedded, as a sealed stack file (atomically).
    // Throws ZentuError.
    void exportStack(const QString& path) const;
    // Reads and checks a stack file; writes nothing. The result has no embedded frames.
    // Throws ZentuError for an unreadable, damaged or unacceptable file.
    static Stack decodeStack(const QString& path);
    // Writes the file's stills where missing, then replaces the active stack or merges the file's
    // rows into it. Throws ZentuError before the stack changes. No undo.
    void importStack(const QString& path, ImportMergeMode mode);

    // --- relink ------------------------------------------------------------------------------------
    // Points the items of the video at `from` (and items whose own file is missing but has `from`'s
    // file name) at `to`, and copies their stills into `to`'s frames folder. Notify step only.
    void remapVideoURL(const QUrl& from, const QUrl& to);

    // --- whole stack -------------------------------------------------------------------------------
    // Puts `stack` in place of the active stack exactly as given (the undo of a whole-stack change
    // brings back what was there). Refused, changing nothing, when it holds a time that is not
    // finite, a video that is not a file or an unusable still name. Save and notify steps; no undo.
    void replaceStack(Stack stack);

private:
    enum class Epilogue { saveAndNotify, saveOnly, notifyOnly };
    struct Location {
        size_t row = 0;
        size_t item = 0;
    };

    void flushPendingWork();
    void runEpilogue(Epilogue epilogue);
    // One undo action for `name`: `undo` runs with the manager's own registration off, then one
    // redo action is registered that runs `redo` (a forward operation, which registers anew).
    void registerUndoStep(const QString& name, std::function<void()> undo, std::function<void()> redo);
    void runWithoutUndo(const std::function<void()>& body);
    bool registersUndo() const;

    std::optional<size_t> rowIndexForName(const QString& name) const;
    std::optional<Location> locate(const QUuid& itemId) const;
    bool containsItem(const QUuid& itemId) const;
    void stampItem(const Location& location);
    void addClipItem(const StackItem& item, const QString& rowName, const std::optional<QUuid>& categoryId,
                     const std::optional<CodableColor>& frozenTextColor);
    void applyImport(Stack imported, ImportMergeMode mode);

    Stack m_stack;
    qint64 m_batchDepth = 0;
    bool m_pendingSave = false;
    bool m_pendingNotify = false;
    bool m_isInteractiveEditOpen = false;
    int m_undoSuppression = 0;
};
