/*
 * Drives a TagSelectionManager with made-up ids and checks the selected set, the order of
 * selection and the calls to onSelectionChanged. One test runs a table of single operations, each
 * on a new manager with a given starting set. The other chains operations on one manager and reads
 * selectionOrder between them.
 */
#include "TagWindows/TagSelectionManager.h"

#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

TEST(TagSelectionManager, ReportsOnlyRealChangesExceptToggle) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid unknown = QUuid::createUuid();
    const struct {
        const char* what;
        QSet<QUuid> before;
        std::function<void(TagSelectionManager&)> operation;
        QSet<QUuid> after;
        bool reports;
    } cases[] = {
        {"select the only selected", {a}, [&](auto& m) { m.selectSingle(a); }, {a}, false},
        {"select one of two", {a, b}, [&](auto& m) { m.selectSingle(a); }, {a}, true},
        {"toggle in", {}, [&](auto& m) { m.toggleSelection(a); }, {a}, true},
        {"toggle out", {a}, [&](auto& m) { m.toggleSelection(a); }, {}, true},
        {"set the same",
         {a, b},
         [&](auto& m) {
             // The same two ids in the other order: the comparison is between sets, so nothing is
             // reported.
             m.setSelection({b, a});
         },
         {a, b},
         false},
        {"set empty", {a}, [&](auto& m) { m.setSelection({}); }, {}, true},
        {"clear empty", {}, [&](auto& m) { m.clearSelection(); }, {}, false},
        {"clear", {a, b}, [&](auto& m) { m.clearSelection(); }, {}, true},
        {"unknown id is kept", {}, [&](auto& m) { m.selectSingle(unknown); }, {unknown}, true},
    };
    for (const auto& c : cases) {
        TagSelectionManager manager;
        // The starting set goes in before the callback is attached, so it does not count as a
        // report.
        manager.setSelection(c.before);
        std::vector<QSet<QUuid>> reports;
        manager.onSelectionChanged = [&](const QSet<QUuid>& ids) { reports.push_back(ids); };
        c.operation(manager);
        EXPECT_EQ(manager.selectedButtons(), c.after) << c.what;
        // Asserted, since front() on an empty vector is undefined. Going from two ids to one also
        // counts as one change, told once with the final set.
        ASSERT_EQ(reports.size(), c.reports ? 1u : 0u) << c.what;
        if (c.reports) {
            EXPECT_EQ(reports.front(), c.after) << c.what;
        }
        EXPECT_EQ(manager.hasSelection(), !c.after.isEmpty());
        EXPECT_EQ(manager.selectionCount(), c.after.size());
    }
}

TEST(TagSelectionManager, KeepsTheOrderInWhichButtonsWereSelected) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const QUuid c = QUuid::createUuid();
    TagSelectionManager manager;
    manager.selectSingle(b);
    manager.toggleSelection(a);
    manager.toggleSelection(c);
    EXPECT_EQ(manager.selectionOrder(), (std::vector<QUuid>{b, a, c}));
    manager.toggleSelection(a);
    EXPECT_EQ(manager.selectionOrder(), (std::vector<QUuid>{b, c}));
    // From b, c: b drops out, c keeps its place and a goes to the end. A QSet has no order of its
    // own, so a single new id keeps the result definite.
    manager.setSelection({c, a});
    EXPECT_EQ(manager.selectionOrder(), (std::vector<QUuid>{c, a})) << "those that stay, then the new ones";
    manager.clearSelection();
    EXPECT_TRUE(manager.selectionOrder().empty());
}
