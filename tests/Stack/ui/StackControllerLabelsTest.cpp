#include "Controls/ui/MultiSelectLabelPopover.h"
#include "Controls/ui/TestEvents.h"
#include "StackControllerFixture.h"
#include "TagWindows/CustomTagTypes.h"
#include "Tagging/TagManager.h"
#include "Utilities/SystemColors.h"

#include <QMenu>
#include <QTest>

namespace {

AssignedTagLabel labelsTestLabel(const CustomTagButton& button) {
    return {QUuid::createUuid(), button.id, button.label, QDateTime::currentDateTimeUtc()};
}

CustomTagButton labelsTestButton(const QString& name) {
    CustomTagButton button;
    button.id = QUuid::createUuid();
    button.label = name;
    button.color = CodableColor{0.2, 0.6, 0.9, 1};
    return button;
}

QStringList labelsTestMenuTitles(const QMenu& menu) {
    QStringList titles;
    for (const QAction* action : menu.actions()) {
        if (!action->isSeparator()) {
            titles << action->text();
        }
    }
    return titles;
}

QAction* labelsTestMenuItem(const QMenu& menu, const QString& title) {
    for (QAction* action : menu.actions()) {
        if (action->text() == title) {
            return action;
        }
    }
    return nullptr;
}

// A pane over three clips made from tags labelled Corner, Header and Corner, the third with a note
// of its own, and a tag store that knows those tags and a category named like the first row.
class StackControllerLabelsTest : public StackControllerFixture {
protected:
    void SetUp() override {
        corner = labelsTestButton("Corner");
        header = labelsTestButton("Header");
        buttons = {corner, header};
        Stack stack = fixtureStack({{4, 4}, {4}});
        std::vector<VideoTag> tags;
        const std::vector<CustomTagButton> tagLabels{corner, header, corner};
        size_t index = 0;
        for (StackRow& row : stack.rows) {
            for (StackItem& item : row.items) {
                VideoTag tag;
                tag.id = item.content.asClip()->sourceTagId;
                tag.appliedLabels = {labelsTestLabel(tagLabels[index++])};
                tags.push_back(tag);
            }
        }
        stack.rows[1].items[0].note = QStringLiteral("keeper rushed out");
        tagStore.setData(tags, {TagCategory{QUuid::createUuid(), "Row 1", CodableColor{1, 0, 0, 1}}});
        load(stack);
        controller = std::make_unique<StackController>(container.get(), manager, &tagStore);
        StackController* raw = controller.get();
        manager->onStackChanged = [raw](const Stack&) { raw->handleStackModelChanged(); };
        controller->labelButtonsProvider = [this] { return buttons; };
        controller->reloadClips();
    }

    TagManager tagStore;
    CustomTagButton corner, header;
    std::vector<CustomTagButton> buttons;
};

TEST_F(StackControllerLabelsTest, TheLabelSearchDimsClipsThatMissAndAnEmptySearchUndimsAll) {
    const struct {
        const char* text;
        bool dimmed[3];
    } cases[] = {
        {"corner", {false, true, false}},
        {"keeper", {true, true, false}}, // only the note matches
        {"head", {true, false, true}},
        {"", {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        controller->applyLabelFilter(c.text);
        EXPECT_EQ(view(0, 0)->isDimmedBySearch(), c.dimmed[0]);
        EXPECT_EQ(view(0, 1)->isDimmedBySearch(), c.dimmed[1]);
        EXPECT_EQ(view(1, 0)->isDimmedBySearch(), c.dimmed[2]);
        EXPECT_EQ(view(0, 1)->alphaValue(), c.dimmed[1] ? 0.25 : 1.0);
    }
}

TEST_F(StackControllerLabelsTest, ItemsShowTheirTagsLabelsUntilDetached) {
    EXPECT_EQ(controller->effectiveLabels(item(0, 0)).at(0).labelNameSnapshot, "Corner");
    manager->updateItemLabels(item(0, 0).id, {}); // detaches the item with no labels
    EXPECT_TRUE(controller->effectiveLabels(item(0, 0)).empty());
    controller->applyLabelFilter("corner");
    EXPECT_TRUE(view(0, 0)->isDimmedBySearch());
}

TEST_F(StackControllerLabelsTest, ContextMenuSelectsAnUnselectedClipAloneAndKeepsASelection) {
    int deletes = 0;
    controller->onDeleteSelectionRequested = [&] { ++deletes; };
    controller->selectedItemIds = {item(0, 0).id, item(0, 1).id};
    std::unique_ptr<QMenu> menu = controller->makeClipContextMenu(item(0, 1).id, view(0, 1));
    EXPECT_EQ(controller->selectedItemIds, (QSet<QUuid>{item(0, 0).id, item(0, 1).id}));
    ASSERT_NE(labelsTestMenuItem(*menu, "Delete"), nullptr);
    labelsTestMenuItem(*menu, "Delete")->trigger();
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(labelsTestMenuTitles(*menu).first(), "Labels…");

    menu = controller->makeClipContextMenu(item(1, 0).id, view(1, 0));
    EXPECT_EQ(controller->selectedItemIds, QSet<QUuid>{item(1, 0).id});

    buttons.clear(); // no label buttons: no labels entry
    menu = controller->makeClipContextMenu(item(1, 0).id, view(1, 0));
    EXPECT_FALSE(labelsTestMenuTitles(*menu).contains("Labels…"));
}

TEST_F(StackControllerLabelsTest, LabelsPopoverTicksTheEffectiveLabelsAndReportsOnlyTheChanges) {
    std::vector<std::pair<QUuid, QStringList>> requests;
    controller->onStackItemLabelBatchToggleRequested = [&](const QUuid& id,
                                                           const std::vector<CustomTagButton>& b) {
        QStringList names;
        for (const CustomTagButton& button : b) {
            names << button.label;
        }
        requests.emplace_back(id, names);
    };
    ASSERT_TRUE(controller->showLabelsMenu(item(0, 1).id, view(0, 1), QPoint(5, 5)));
    auto* popover = qobject_cast<MultiSelectLabelPopover*>(controller->labelPopover());
    ASSERT_NE(popover, nullptr);
    EXPECT_FALSE(popover->isRowSelected(0)); // Corner
    EXPECT_TRUE(popover->isRowSelected(1));  // Header, inherited from the tag
    TestEvents::click(popover->rows().at(0), {5, 5});
    popover->popover()->close();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].first, item(0, 1).id);
    EXPECT_EQ(requests[0].second, QStringList{"Corner"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return controller->labelPopover() == nullptr; }, 1000));

    // Closed without a change: nothing reported.
    ASSERT_TRUE(controller->showLabelsMenu(item(0, 0).id, view(0, 0), QPoint(5, 5)));
    qobject_cast<MultiSelectLabelPopover*>(controller->labelPopover())->popover()->close();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(controller->showLabelsMenu(QUuid::createUuid(), view(0, 0), QPoint(5, 5)));
}

TEST_F(StackControllerLabelsTest, RowColoursComeFromTheTagStoreAndFallBackToGrey) {
    EXPECT_EQ(controller->rowColor(stack().rows[0]), QColor::fromRgbF(1, 0, 0, 1));
    EXPECT_EQ(controller->rowColor(stack().rows[1]), SystemColors::gray());
    EXPECT_EQ(controller->rowTextColor(stack().rows[0]), QColor(Qt::white));
    controller->allTagWindowButtonsProvider = [] {
        CustomTagButton named = labelsTestButton("ROW 1");
        named.buttonStyle.textColor = CodableColor{0, 1, 0, 1};
        return std::vector<CustomTagButton>{named};
    };
    EXPECT_EQ(controller->rowTextColor(stack().rows[0]), QColor::fromRgbF(0, 1, 0, 1));
    VideoTag fromCategory;
    fromCategory.categoryId = tagStore.categories().front().id;
    EXPECT_EQ(controller->resolveFrozenTextColor(fromCategory), (CodableColor{0, 1, 0, 1}));
}

} // namespace
