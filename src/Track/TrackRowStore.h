#pragma once

#include "Tagging/TrackRow.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace Platform {
class UndoManager;
}

// The project's timeline rows, one per label, in the order they were added. Each row has an order of
// its own (no two share one) that stays put: a new row goes below the others, and only the user's
// edits (the tag window's button order, a reorder) change it. Every change is reported
// through onChange; creating, deleting and pruning rows register undo handlers (without action names:
// they join the undo group of the user step that caused them). Main thread.
class TrackRowStore {
public:
    explicit TrackRowStore(std::vector<TrackRow> rows = {});
    ~TrackRowStore();
    TrackRowStore(const TrackRowStore&) = delete;
    TrackRowStore& operator=(const TrackRowStore&) = delete;

    const std::vector<TrackRow>& rows() const { return m_rows; }

    // Called after every change of rows(); runs on the main thread inside the operation.
    std::function<void()> onChange;
    // The window's undo manager, held weakly; without one, changes are made without undo handlers.
    std::weak_ptr<Platform::UndoManager> undoManager;

    // The row with `label`, unchanged when it exists; else created (undoable) with `order` in an empty
    // store and below every other row otherwise.
    TrackRow ensureRow(const QString& label, const CodableColor& color, const CodableColor& textColor,
                       int order);
    // Refused (false) when the labels are equal, no row has the old label, or a row already has the
    // new one; the caller aborts its rename then.
    bool renameRow(const QString& from, const QString& to);
    void recolorRow(const QString& label, const CodableColor& color, const CodableColor& textColor);
    // Label → order; shared numbers are then made unique in the shown order. onChange once when any
    // row changed.
    void resyncOrders(const QHash<QString, int>& orders);
    // The user's order of the shown rows: the listed labels are numbered 1, 2, 3 … in the listed
    // order, the other rows after them in their own order. onChange when an order changed; no undo
    // (the caller's reorder has its own).
    void applyShownOrder(const QStringList& labels);
    // Removes the rows whose label no tag carries (undoable in one step).
    void removeEmptyRows(const QSet<QString>& labelsInUse);
    // Takes the first row of each label from `rows`, numbering shared orders apart in the shown
    // order; not undoable.
    void replaceAll(const std::vector<TrackRow>& rows);
    // Removes the row with `row`'s id (undoable).
    void deleteRow(const TrackRow& row);

private:
    std::shared_ptr<Platform::UndoManager> attachedUndoManager() const;
    void changed();
    // Renumbers 1, 2, 3 … in the shown order when two rows share an order; true when it did.
    bool makeOrdersUnique();
    std::optional<size_t> indexOfLabel(const QString& label) const;
    std::optional<size_t> indexOfId(const QUuid& id) const;
    void registerUndoCreate(const TrackRow& row);
    void registerUndoDelete(const TrackRow& row, size_t index);
    void registerUndoBulkReplace(std::vector<TrackRow> before);

    std::vector<TrackRow> m_rows;
};
