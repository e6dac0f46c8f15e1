#pragma once

#include "Track/SelectionScope.h"

#include <QHash>
#include <QUuid>

#include <optional>
#include <vector>

// The selection loop's stretches kept up to date one tag at a time. The members stay sorted in both
// orders the scope needs (row then start, and start then end), so after an edit of a few tags the
// scope is rebuilt in one pass without sorting or walking the tag store: a playback tick that follows
// an edit stays cheap with tens of thousands of selected tags. Pure logic, main thread.
class SelectionScopeTracker {
public:
    struct Member {
        qint64 row = 0;   // row position; a title missing from the row order comes after every row
        double start = 0; // global seconds
        double end = 0;
        QUuid id;
    };

    // Replaces every member; `members` come in store order, which breaks ties of row and start.
    void reset(const std::vector<Member>& members);
    // Drops the member with `id`, if any, then adds `member` when given. An updated member keeps its
    // place among ties; a new one comes after every earlier member (a new tag ends the store).
    void update(const QUuid& id, const std::optional<Member>& member);
    qsizetype size() const { return static_cast<qsizetype>(m_byRow.size()); }

    // The merged stretches in row order, equal to SelectionScope(ranges of the members in row order).
    SelectionScope scope() const;

private:
    struct Slot {
        Member member;
        quint64 sequence = 0; // store order
    };
    bool rowOrdered(int a, int b) const;
    bool startOrdered(int a, int b) const;
    void insertSorted(int slot);
    void eraseSorted(int slot);

    std::vector<Slot> m_slots;
    std::vector<int> m_freeSlots;
    QHash<QUuid, int> m_slotOfId;
    std::vector<int> m_byRow;   // slots by row, start, store order
    std::vector<int> m_byStart; // slots by start, end, store order
    quint64 m_nextSequence = 0;
};
