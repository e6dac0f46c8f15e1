#include "Track/SelectionScopeTracker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using Member = SelectionScopeTracker::Member;

// The scope as a full rebuild makes it: the members in store order, sorted by row then start (ties in
// store order), merged by SelectionScope.
SelectionScope rebuilt(const std::vector<Member>& storeOrder) {
    std::vector<Member> sorted = storeOrder;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Member& a, const Member& b) {
        return a.row != b.row ? a.row < b.row : a.start < b.start;
    });
    std::vector<SelectionScope::Range> ranges;
    for (const Member& member : sorted) {
        ranges.push_back({member.start, member.end, member.id});
    }
    return SelectionScope(ranges);
}

TEST(SelectionScopeTracker, MergesLikeTheScopeAndOrdersByFirstMember) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(),
                d = QUuid::createUuid();
    SelectionScopeTracker tracker;
    // Row 0: 30-40; row 1: 10-20 and 35-50 (overlaps row 0's); row 2: 60-60 touching nothing.
    tracker.reset({{1, 10, 20, a}, {0, 30, 40, b}, {1, 35, 50, c}, {2, 60, 60, d}});
    EXPECT_EQ(tracker.scope().ranges(),
              (std::vector<SelectionScope::Range>{{30, 50, b}, {10, 20, a}, {60, 60, d}}));
    tracker.update(c, std::nullopt);
    tracker.update(d, std::nullopt);
    EXPECT_EQ(tracker.scope().ranges(), (std::vector<SelectionScope::Range>{{30, 40, b}, {10, 20, a}}));
    tracker.update(a, Member{1, 20, 30, a}); // now touches b's stretch: one stretch, no confinement
    EXPECT_TRUE(tracker.scope().ranges().empty());
    EXPECT_TRUE(SelectionScopeTracker().scope().ranges().empty());
}

// Random edits (moves, removals, additions, ties and overlaps on a coarse grid) never make the kept
// scope differ from a full rebuild.
TEST(SelectionScopeTracker, EveryEditMatchesAFullRebuild) {
    std::mt19937 random(17);
    const auto pick = [&](int below) { return int(random() % unsigned(below)); };
    const auto make = [&](const QUuid& id) {
        const double start = pick(40);
        return Member{pick(4), start, start + pick(4) - (pick(10) == 0 ? 2 : 0), id};
    };
    std::vector<Member> store;
    for (int i = 0; i < 30; ++i) {
        store.push_back(make(QUuid::createUuid()));
    }
    SelectionScopeTracker tracker;
    tracker.reset(store);
    ASSERT_EQ(tracker.scope().ranges(), rebuilt(store).ranges());
    for (int step = 0; step < 400; ++step) {
        const int action = pick(3);
        if (action == 0 && !store.empty()) { // a tag leaves the selection or the store
            const size_t index = size_t(pick(int(store.size())));
            tracker.update(store[index].id, std::nullopt);
            store.erase(store.begin() + std::ptrdiff_t(index));
        } else if (action == 1) { // a tag joins, at the end of the store
            store.push_back(make(QUuid::createUuid()));
            tracker.update(store.back().id, store.back());
        } else if (!store.empty()) { // a tag is moved or retimed in place
            Member& moved = store[size_t(pick(int(store.size())))];
            moved = make(moved.id);
            tracker.update(moved.id, moved);
        }
        ASSERT_EQ(tracker.scope().ranges(), rebuilt(store).ranges()) << "step " << step;
        ASSERT_EQ(tracker.size(), qsizetype(store.size()));
    }
}

} // namespace
