#include "Track/SelectionScopeTracker.h"

#include <algorithm>
#include <numeric>
#include <tuple>

bool SelectionScopeTracker::rowOrdered(int a, int b) const {
    const Slot& x = m_slots[size_t(a)];
    const Slot& y = m_slots[size_t(b)];
    return std::tie(x.member.row, x.member.start, x.sequence) <
           std::tie(y.member.row, y.member.start, y.sequence);
}

bool SelectionScopeTracker::startOrdered(int a, int b) const {
    const Slot& x = m_slots[size_t(a)];
    const Slot& y = m_slots[size_t(b)];
    return std::tie(x.member.start, x.member.end, x.sequence) <
           std::tie(y.member.start, y.member.end, y.sequence);
}

void SelectionScopeTracker::reset(const std::vector<Member>& members) {
    m_slots.clear();
    m_freeSlots.clear();
    m_slotOfId.clear();
    m_slots.reserve(members.size());
    for (const Member& member : members) {
        m_slots.push_back({member, m_nextSequence++});
    }
    m_slotOfId.reserve(qsizetype(members.size()));
    for (size_t i = 0; i < m_slots.size(); ++i) {
        m_slotOfId.insert(m_slots[i].member.id, int(i)); // a repeated id keeps its last member
    }
    m_byRow.resize(m_slots.size());
    std::iota(m_byRow.begin(), m_byRow.end(), 0);
    m_byStart = m_byRow;
    std::sort(m_byRow.begin(), m_byRow.end(), [this](int a, int b) { return rowOrdered(a, b); });
    std::sort(m_byStart.begin(), m_byStart.end(), [this](int a, int b) { return startOrdered(a, b); });
}

void SelectionScopeTracker::insertSorted(int slot) {
    m_byRow.insert(std::lower_bound(m_byRow.begin(), m_byRow.end(), slot,
                                    [this](int a, int b) { return rowOrdered(a, b); }),
                   slot);
    m_byStart.insert(std::lower_bound(m_byStart.begin(), m_byStart.end(), slot,
                                      [this](int a, int b) { return startOrdered(a, b); }),
                     slot);
}

void SelectionScopeTracker::eraseSorted(int slot) {
    // Keys are unique (the store order breaks every tie), so the lower bound is the slot itself.
    const auto row = std::lower_bound(m_byRow.begin(), m_byRow.end(), slot,
                                      [this](int a, int b) { return rowOrdered(a, b); });
    if (row != m_byRow.end() && *row == slot) {
        m_byRow.erase(row);
    } else {
        std::erase(m_byRow, slot);
    }
    const auto start = std::lower_bound(m_byStart.begin(), m_byStart.end(), slot,
                                        [this](int a, int b) { return startOrdered(a, b); });
    if (start != m_byStart.end() && *start == slot) {
        m_byStart.erase(start);
    } else {
        std::erase(m_byStart, slot);
    }
}

void SelectionScopeTracker::update(const QUuid& id, const std::optional<Member>& member) {
    const auto found = m_slotOfId.constFind(id);
    if (found != m_slotOfId.constEnd()) {
        const int slot = *found;
        eraseSorted(slot);
        if (member) {
            m_slots[size_t(slot)].member = *member;
            insertSorted(slot);
            return;
        }
        m_slotOfId.erase(found);
        m_freeSlots.push_back(slot);
        return;
    }
    if (!member) {
        return;
    }
    int slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
        m_slots[size_t(slot)] = {*member, m_nextSequence++};
    } else {
        slot = int(m_slots.size());
        m_slots.push_back({*member, m_nextSequence++});
    }
    m_slotOfId.insert(id, slot);
    insertSorted(slot);
}

SelectionScope SelectionScopeTracker::scope() const {
    if (m_byRow.empty()) {
        return SelectionScope::unrestricted();
    }
    // Stretches that overlap or touch, swept in start order; each slot notes its stretch.
    std::vector<int> stretchOfSlot(m_slots.size(), -1);
    std::vector<SelectionScope::Range> stretches;
    for (const int slot : m_byStart) {
        const Member& member = m_slots[size_t(slot)].member;
        if (stretches.empty() || member.start > stretches.back().end) {
            stretches.push_back({member.start, member.end, {}});
        } else {
            stretches.back().end = std::max(stretches.back().end, member.end);
        }
        stretchOfSlot[size_t(slot)] = int(stretches.size()) - 1;
    }
    // In row order, each stretch comes where its first member comes, and takes that member's id.
    std::vector<bool> placed(stretches.size(), false);
    std::vector<SelectionScope::Range> ordered;
    ordered.reserve(stretches.size());
    for (const int slot : m_byRow) {
        const int stretch = stretchOfSlot[size_t(slot)];
        if (!placed[size_t(stretch)]) {
            placed[size_t(stretch)] = true;
            SelectionScope::Range range = stretches[size_t(stretch)];
            range.id = m_slots[size_t(slot)].member.id;
            ordered.push_back(range);
        }
    }
    return SelectionScope::fromMerged(std::move(ordered));
}
