#include "StackControllerFixture.h"

#include <QPointer>

using StackControllerReconcileTest = StackControllerFixture;

namespace {

// The views on screen, by item id, watched for deletion.
std::map<QUuid, QPointer<StackClipView>> reconcileSnapshot(const StackController& controller) {
    std::map<QUuid, QPointer<StackClipView>> views;
    for (auto it = controller.clipViews().cbegin(); it != controller.clipViews().cend(); ++it) {
        views[it.key()] = it.value();
    }
    return views;
}

} // namespace

TEST_F(StackControllerReconcileTest, StructuralEditsPatchOrRebuild) {
    const struct {
        const char* name;
        std::function<void(StackManager&, const Stack&)> edit;
        bool rebuilds;
    } cases[] = {
        {"item added", [](StackManager& m, const Stack& s) { m.insertItem(fixtureClip(4), s.rows[0].id, 1); },
         false},
        {"item removed", [](StackManager& m, const Stack& s) { m.removeItem(s.rows[0].items[1].id); }, false},
        {"items reordered",
         [](StackManager& m, const Stack& s) { m.moveItem(s.rows[0].items[0].id, s.rows[0].id, 2); }, false},
        {"item moved to another row",
         [](StackManager& m, const Stack& s) { m.moveItem(s.rows[0].items[0].id, s.rows[1].id, 0); }, false},
        {"item trimmed", [](StackManager& m, const Stack& s) { m.updateTrim(s.rows[0].items[0].id, 11, 14); },
         false},
        {"row added", [](StackManager& m, const Stack&) { m.insertRow(StackRow::make("New"), 0); }, true},
        {"row removed", [](StackManager& m, const Stack& s) { m.removeRow(s.rows[1].id); }, true},
        {"rows reordered", [](StackManager& m, const Stack&) { m.moveRow(1, 0); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(fixtureStack({{5, 6, 7}, {8}}));
        const auto before = reconcileSnapshot(*controller);
        controller->performStructuralChange([&] { c.edit(*manager, stack()); });
        deleteRemovedViews();
        EXPECT_FALSE(controller->preferReconcile());

        // Exactly one view per item, each in its own row's clip container.
        size_t items = 0;
        for (const StackRow& row : stack().rows) {
            const StackRowView* rowView = container->rowView(row.id);
            ASSERT_TRUE(rowView);
            for (const StackItem& item : row.items) {
                ++items;
                const StackClipView* box = controller->clipView(item.id);
                ASSERT_TRUE(box);
                EXPECT_EQ(box->parentWidget(), rowView->clipContainer());
            }
        }
        EXPECT_EQ(size_t(controller->clipViews().size()), items);
        EXPECT_EQ(container->rowViews().size(), stack().rows.size());

        for (const auto& [id, view] : before) {
            if (c.rebuilds) {
                EXPECT_TRUE(view.isNull()) << "every view is rebuilt";
            } else if (controller->clipView(id)) {
                EXPECT_EQ(controller->clipView(id), view.data()) << "kept items keep their view";
            }
        }
    }
}

TEST_F(StackControllerReconcileTest, RemovalDropsTheViewAndItsSelectionAndKeepsTheOthersLook) {
    load(fixtureStack({{5, 6, 7, 8, 9}}));
    const QUuid gone1 = item(0, 1).id;
    const QUuid gone2 = item(0, 3).id;
    const QUuid kept = item(0, 4).id;
    controller->selectedItemIds = {gone1, kept};
    controller->clipView(kept)->setDimmedBySearch(true);
    controller->performStructuralChange([&] {
        manager->performBatch([&] {
            manager->removeItem(gone1);
            manager->removeItem(gone2);
        });
    });
    EXPECT_EQ(controller->clipViews().size(), 3);
    EXPECT_FALSE(controller->clipView(gone1));
    EXPECT_FALSE(controller->clipView(gone2));
    EXPECT_EQ(controller->selectedItemIds, QSet<QUuid>{kept});
    EXPECT_TRUE(controller->clipView(kept)->isDimmedBySearch());
    // Boxes follow the new order: the kept last item now stands after the second.
    EXPECT_GT(controller->clipView(kept)->x(), view(0, 1)->x());
}

TEST_F(StackControllerReconcileTest, RemovingTheLastItemRebuilds) {
    load(fixtureStack({{5}}));
    const QPointer<StackClipView> box = view(0, 0);
    controller->performStructuralChange([&] { manager->removeItem(item(0, 0).id); });
    deleteRemovedViews();
    EXPECT_TRUE(box.isNull());
    EXPECT_TRUE(controller->clipViews().isEmpty());
}

TEST_F(StackControllerReconcileTest, NestedStructuralChangesRestoreTheFlag) {
    load(fixtureStack({{5}}));
    controller->performStructuralChange([&] {
        controller->performStructuralChange([] {});
        EXPECT_TRUE(controller->preferReconcile());
    });
    EXPECT_FALSE(controller->preferReconcile());
}

TEST_F(StackControllerReconcileTest, TrimmedClipShowsItsNewSecondsWithoutTouchingOthers) {
    load(fixtureStack({{5, 6}}));
    const QPointer<StackClipView> other = view(0, 1);
    const QRect otherFrame = other->geometry();
    const QUuid id = item(0, 0).id;
    controller->applyTrimMutation(id, [&] { manager->updateTrim(id, std::nullopt, 12); });
    EXPECT_EQ(view(0, 1), other.data());
    EXPECT_DOUBLE_EQ(view(0, 0)->trimEnd, 12);
    EXPECT_DOUBLE_EQ(view(0, 0)->labelContent()->seconds, 2);
    EXPECT_LT(other->x(), otherFrame.x()) << "the shorter clip pulls its successor left";
}
