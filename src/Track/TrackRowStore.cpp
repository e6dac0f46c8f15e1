/*
 * Keeps rows in a vector in insertion order, while each row's order number, separate from its
 * place in the vector, says where the timeline shows it. Edits find their row by label through
 * TextEquality, or by id, write into m_rows and then call changed(). Creating, deleting and
 * pruning also register an undo handler, which registers its own reverse when it takes effect;
 * this is how undo turns into redo.
 */
#include "Track/TrackRowStore.h"

#include "Platform/UndoManager.h"
#include "Shared/TextEquality.h"

#include <algorithm>
#include <numeric>

TrackRowStore::TrackRowStore(std::vector<TrackRow> rows)
    : m_rows(std::move(rows)) {}

TrackRowStore::~TrackRowStore() {
    // No handler may run later against a store that no longer exists.
    if (auto manager = attachedUndoManager()) {
        // The handlers capture a raw `this`, which does not keep the store alive.
        manager->removeAllActions(this);
    }
}

std::shared_ptr<Platform::UndoManager> TrackRowStore::attachedUndoManager() const {
    // Null when no manager was set or it is already gone; otherwise the caller's shared_ptr keeps
    // it alive while a handler is registered.
    return undoManager.lock();
}

void TrackRowStore::changed() {
    if (onChange) {
        onChange();
    }
}

// The first match wins. The index holds only until the next insert or erase in m_rows.
std::optional<size_t> TrackRowStore::indexOfLabel(const QString& label) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (TextEquality::equal(m_rows[i].label, label)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> TrackRowStore::indexOfId(const QUuid& id) const {
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id) {
            return i;
        }
    }
    return std::nullopt;
}

TrackRow TrackRowStore::ensureRow(const QString& label, const CodableColor& color,
                                  const CodableColor& textColor, int order) {
    const std::optional<size_t> found = indexOfLabel(label);
    if (found) {
        // A row keeps its place: a tag pressed or imported later does not move it.
        return m_rows[*found];
    }
    // A new row goes below every row there is, so no row jumps and no two share an order.
    int placed = order;
    if (!m_rows.empty()) {
        // With orders 2, 7 and 4 the new row gets 8, and `order` is ignored.
        placed = std::max_element(m_rows.begin(), m_rows.end(),
                                  [](const TrackRow& a, const TrackRow& b) { return a.order < b.order; })
                     ->order +
                 1;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TrackRow row{QUuid::createUuid(), label, color, textColor, placed, now, now};
    m_rows.push_back(row);
    registerUndoCreate(row);
    changed();
    // A copy, since a reference into m_rows could dangle once the vector grows.
    return row;
}

// Distinct numbers are left alone, gaps included: 1, 5, 9 stays as it is. Calling changed() is
// left to the caller.
bool TrackRowStore::makeOrdersUnique() {
    QSet<int> seen;
    bool shared = false;
    for (const TrackRow& row : m_rows) {
        if (seen.contains(row.order)) {
            shared = true;
            break;
        }
        seen.insert(row.order);
    }
    if (!shared) {
        return false;
    }
    // Numbered 1, 2, 3 … in the order the timeline shows them: by order, then age, then place.
    std::vector<size_t> shown(m_rows.size());
    // Indices are sorted instead of the rows themselves, so m_rows keeps its insertion order.
    std::iota(shown.begin(), shown.end(), size_t(0));
    // Example: orders 3, 1, 3, with the third row older than the first, sort to indices 1, 2, 0,
    // and the rows end up with orders 3, 1, 2.
    std::stable_sort(shown.begin(), shown.end(), [this](size_t a, size_t b) {
        const TrackRow& first = m_rows[a];
        const TrackRow& second = m_rows[b];
        if (first.order != second.order) {
            return first.order < second.order;
        }
        return first.createdAt < second.createdAt;
    });
    for (size_t position = 0; position < shown.size(); ++position) {
        m_rows[shown[position]].order = int(position) + 1;
    }
    return true;
}

void TrackRowStore::applyShownOrder(const QStringList& labels) {
    std::vector<size_t> shown(m_rows.size());
    std::iota(shown.begin(), shown.end(), size_t(0));
    // indexOf gives -1 for an unlisted label; labels.size() puts such rows behind the listed ones,
    // tied, so their old order decides. With labels B, A and rows A 1, C 2, B 3, the result is B
    // 1, A 2, C 3.
    const auto listedAt = [&labels](const TrackRow& row) {
        const qsizetype at = labels.indexOf(row.label);
        return at < 0 ? labels.size() : at;
    };
    std::stable_sort(shown.begin(), shown.end(), [&](size_t a, size_t b) {
        const TrackRow& first = m_rows[a];
        const TrackRow& second = m_rows[b];
        if (listedAt(first) != listedAt(second)) {
            return listedAt(first) < listedAt(second);
        }
        if (first.order != second.order) {
            return first.order < second.order;
        }
        return first.createdAt < second.createdAt;
    });
    bool anyChanged = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (size_t position = 0; position < shown.size(); ++position) {
        TrackRow& row = m_rows[shown[position]];
        // Only rows whose number really changes are stamped, so applying the same order twice
        // reports nothing the second time.
        if (row.order != int(position) + 1) {
            row.order = int(position) + 1;
            row.modifiedAt = now;
            anyChanged = true;
        }
    }
    if (anyChanged) {
        changed();
    }
}

bool TrackRowStore::renameRow(const QString& from, const QString& to) {
    if (TextEquality::equal(from, to)) {
        return false;
    }
    const std::optional<size_t> found = indexOfLabel(from);
    // Both checks come before the first write, so a refused rename leaves the store untouched.
    if (!found || indexOfLabel(to)) {
        return false; // two rows are never merged by a rename
    }
    m_rows[*found].label = to;
    m_rows[*found].modifiedAt = QDateTime::currentDateTimeUtc();
    changed();
    return true;
}

void TrackRowStore::recolorRow(const QString& label, const CodableColor& color,
                               const CodableColor& textColor) {
    const std::optional<size_t> found = indexOfLabel(label);
    // An unknown label is ignored without a call to onChange; a known row is stamped and reported
    // even when its colours stay the same.
    if (!found) {
        return;
    }
    TrackRow& row = m_rows[*found];
    row.color = color;
    row.textColor = textColor;
    row.modifiedAt = QDateTime::currentDateTimeUtc();
    changed();
}

// Works in two passes: named rows take their new number, then clashes are renumbered. Rows A 1, B
// 2, C 3 with {A: 3} become 3, 2, 3, and then B gets 1 while A and C get 2 and 3 by age.
// makeOrdersUnique() stands first in its `||`, so a change in the first pass cannot skip it.
void TrackRowStore::resyncOrders(const QHash<QString, int>& orders) {
    QHash<QString, int> canonicalOrders;
    for (auto it = orders.begin(); it != orders.end(); ++it) {
        canonicalOrders.insert(TextEquality::canonical(it.key()), it.value());
    }
    bool anyChanged = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (TrackRow& row : m_rows) {
        const auto it = canonicalOrders.constFind(TextEquality::canonical(row.label));
        if (it != canonicalOrders.constEnd() && it.value() != row.order) {
            row.order = it.value();
            row.modifiedAt = now;
            anyChanged = true;
        }
    }
    // Buttons of different tag-window rows may share a number; the rows never do.
    anyChanged = makeOrdersUnique() || anyChanged;
    if (anyChanged) {
        changed();
    }
}

void TrackRowStore::removeEmptyRows(const QSet<QString>& labelsInUse) {
    QSet<QString> canonicalLabels;
    for (const QString& label : labelsInUse) {
        canonicalLabels.insert(TextEquality::canonical(label));
    }
    // The full list is copied before the erase, because undo puts back the whole vector, places
    // included.
    std::vector<TrackRow> before = m_rows;
    // An empty `labelsInUse` removes every row.
    const auto removed = std::erase_if(m_rows, [&](const TrackRow& row) {
        return !canonicalLabels.contains(TextEquality::canonical(row.label));
    });
    if (removed == 0) {
        return;
    }
    registerUndoBulkReplace(std::move(before));
    changed();
}

void TrackRowStore::replaceAll(const std::vector<TrackRow>& rows) {
    std::vector<TrackRow> kept;
    QSet<QString> seen;
    for (const TrackRow& row : rows) {
        const QString label = TextEquality::canonical(row.label);
        if (!seen.contains(label)) {
            seen.insert(label);
            kept.push_back(row);
        }
    }
    // Assigned only after the loop, so `rows` may even be this store's own rows().
    m_rows = std::move(kept);
    makeOrdersUnique(); // rows saved with shared numbers keep the order they were shown in
    changed();
}

void TrackRowStore::deleteRow(const TrackRow& row) {
    const std::optional<size_t> found = indexOfId(row.id);
    if (!found) {
        return;
    }
    // Copied from the store, not from `row`, which may predate a rename or recolour; undo then
    // restores the latest state.
    const TrackRow removed = m_rows[*found];
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*found));
    registerUndoDelete(removed, *found);
    changed();
}

void TrackRowStore::registerUndoCreate(const TrackRow& row) {
    auto manager = attachedUndoManager();
    if (!manager) {
        return;
    }
    // The row is looked up again by id when the handler runs, since its index may have shifted by
    // then.
    manager->registerUndo(this, [this, row] {
        const std::optional<size_t> found = indexOfId(row.id);
        if (!found) {
            return;
        }
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*found));
        registerUndoDelete(row, *found);
        changed();
    });
}

void TrackRowStore::registerUndoDelete(const TrackRow& row, size_t index) {
    auto manager = attachedUndoManager();
    if (!manager) {
        return;
    }
    manager->registerUndo(this, [this, row, index] {
        if (indexOfLabel(row.label)) {
            // The label came back meanwhile: keep one row per label, but keep undo and redo alternating.
            registerUndoCreate(row);
            return;
        }
        // Rows may have gone since the delete: a row removed from index 5 goes to the end when
        // only 3 are left.
        const size_t at = std::min(index, m_rows.size());
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(at), row);
        makeOrdersUnique(); // a row made meanwhile may have taken its number
        registerUndoCreate(row);
        changed();
    });
}

// Undo and redo are the same swap of whole lists. After A, B, C was pruned to A, undo restores all
// three and hands the list with A alone to the next handler.
void TrackRowStore::registerUndoBulkReplace(std::vector<TrackRow> before) {
    auto manager = attachedUndoManager();
    if (!manager) {
        return;
    }
    manager->registerUndo(this, [this, before = std::move(before)] {
        // The move leaves m_rows unspecified, so it is assigned again before anything reads it.
        std::vector<TrackRow> current = std::move(m_rows);
        m_rows = before;
        registerUndoBulkReplace(std::move(current));
        changed();
    });
}
