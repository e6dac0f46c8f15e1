/*
 * Checks the shortcut registry: what a new manager holds, which registrations it refuses, how it
 * orders the entries of one key and how raw numbers become priorities. The tests register on
 * managers of their own, so entries from one test can't reach another. The last test lets
 * TrackEditingShortcuts fill a registry for a window that counts its calls, then destroys that
 * window and calls the recorded handlers again.
 */
#include "Input/KeyboardShortcutManager.h"
#include "Input/KeyRoutingTargets.h"
#include "Input/TrackEditingShortcuts.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::vector<ShortcutPriority> prioritiesOf(const KeyboardShortcutManager& manager, const QString& key) {
    std::vector<ShortcutPriority> priorities;
    for (const auto& registration : manager.getShortcuts(key)) {
        priorities.push_back(registration.priority);
    }
    return priorities;
}

TEST(KeyboardShortcutManager, StartsInTheGlobalContextWithoutDebugging) {
    KeyboardShortcutManager manager;
    EXPECT_EQ(manager.activeContext(), "global");
    EXPECT_FALSE(manager.debugMode());
    EXPECT_TRUE(manager.registeredKeys().empty());
    // Two calls must give the same object, not two equal ones, hence the comparison of addresses.
    EXPECT_EQ(&KeyboardShortcutManager::shared(), &KeyboardShortcutManager::shared());
}

TEST(KeyboardShortcutManager, RefusesASecondRegistrationOfTheSamePriorityAndContext) {
    KeyboardShortcutManager manager;
    int firstCalls = 0;
    EXPECT_TRUE(manager.registerShortcut("cmd+i", ShortcutPriority::application, "application", "first", [&] {
        ++firstCalls;
        return true;
    }));
    EXPECT_FALSE(manager.registerShortcut("cmd+i", ShortcutPriority::application, "application", "second",
                                          [] { return false; }));
    // The handler is called as well as the description read, to show that the stored function is
    // also the first one: it answers true and counts, while the second would answer false.
    const auto list = manager.getShortcuts("cmd+i");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].description, "first");
    EXPECT_TRUE(list[0].handler());
    EXPECT_EQ(firstCalls, 1);
}

TEST(KeyboardShortcutManager, KeepsEachKeysListInPriorityOrderAndEqualOnesInArrivalOrder) {
    KeyboardShortcutManager manager;
    const auto none = [] { return true; };
    // Arrival order is template_, system, application, so a list that merely appended would fail
    // the check below. The common context "a" causes no refusal because the priorities differ.
    EXPECT_TRUE(manager.registerShortcut("tab", ShortcutPriority::template_, "a", "", none));
    EXPECT_TRUE(manager.registerShortcut("tab", ShortcutPriority::system, "a", "", none));
    EXPECT_TRUE(manager.registerShortcut("tab", ShortcutPriority::application, "a", "", none));
    EXPECT_EQ(
        prioritiesOf(manager, "tab"),
        (std::vector{ShortcutPriority::system, ShortcutPriority::application, ShortcutPriority::template_}));

    EXPECT_TRUE(manager.registerShortcut("escape", ShortcutPriority::context, "timeline", "one", none));
    // Same key and priority as the entry before, but another context, so it is accepted.
    EXPECT_TRUE(manager.registerShortcut("escape", ShortcutPriority::context, "stack", "two", none));
    const auto escape = manager.getShortcuts("escape");
    ASSERT_EQ(escape.size(), 2u);
    EXPECT_EQ(escape[0].context, "timeline");
    EXPECT_EQ(escape[1].context, "stack");
}

TEST(KeyboardShortcutManager, PrioritiesHaveTheirRawValues) {
    EXPECT_EQ(shortcutPriorityFromRawValue(0), ShortcutPriority::system);
    EXPECT_EQ(shortcutPriorityFromRawValue(3), ShortcutPriority::template_);
    // 4 and -1 lie just outside the range at either end and give no priority.
    EXPECT_EQ(shortcutPriorityFromRawValue(4), std::nullopt);
    EXPECT_EQ(shortcutPriorityFromRawValue(-1), std::nullopt);
}

// A window that counts the registry actions it receives.
class CountingWindow : public QObject, public KeyRoutingTargets {
public:
    int undos = 0;
    int nextWithEnds = 0;
    void globalUndo() override { ++undos; }
    // A call with false leaves the count alone, so a count of 1 proves that alt+tab asks for the
    // variant with ends.
    void navigateToNextTag(bool includeEnds) override { nextWithEnds += includeEnds ? 1 : 0; }
};

TEST(TrackEditingShortcuts, RecordsFourteenEntriesOnceAndHoldTheFirstWindowWeakly) {
    KeyboardShortcutManager manager;
    auto first = std::make_unique<CountingWindow>();
    // The window is passed twice because it plays both parts, the QObject and the
    // KeyRoutingTargets.
    TrackEditingShortcuts::registerAll(manager, first.get(), first.get());
    EXPECT_EQ(manager.registeredKeys().size(), 14u);
    const auto undo = manager.getShortcuts("cmd+z");
    ASSERT_EQ(undo.size(), 1u);
    EXPECT_EQ(undo[0].description, "Global Undo");
    EXPECT_EQ(undo[0].priority, ShortcutPriority::application);
    EXPECT_EQ(undo[0].context, "application");

    // A second window's entries are refused; the first window's stay recorded.
    CountingWindow second;
    TrackEditingShortcuts::registerAll(manager, &second, &second);
    EXPECT_EQ(manager.getShortcuts("alt+tab").size(), 1u);

    // Called after the second registration was tried, so the counts below show which window the
    // entries still serve.
    EXPECT_TRUE(undo[0].handler());
    EXPECT_TRUE(manager.getShortcuts("alt+tab")[0].handler());
    EXPECT_EQ(first->undos, 1);
    EXPECT_EQ(first->nextWithEnds, 1);

    // The registry outlives the first window: its handlers then do nothing and still answer true.
    first.reset();
    EXPECT_TRUE(manager.getShortcuts("cmd+z")[0].handler());
    EXPECT_TRUE(manager.getShortcuts("alt+tab")[0].handler());
    // A refused window doesn't step in for the first one, not even after that one is gone.
    EXPECT_EQ(second.undos, 0);
}

} // namespace
