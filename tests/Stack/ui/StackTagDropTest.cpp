#include "Stack/StackManager.h"
#include "Stack/ui/StackContainerView.h"
#include "Stack/ui/StackController.h"
#include "Stack/ui/StackRowView.h"
#include "Tagging/VideoTag.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown stack pane with rows "Shot" (two clips) and "Pass" (one clip) and a controller over a
// real manager. Row views come from the container; tags are dropped by window points.
class StackTagDropTest : public ::testing::Test {
protected:
    StackTagDropTest() {
        Stack stack = Stack::make();
        for (const auto& [name, count] : {std::pair{QString("Shot"), 2}, std::pair{QString("Pass"), 1}}) {
            StackRow row = StackRow::make(name);
            for (int i = 0; i < count; ++i) {
                row.items.push_back(StackItem::make(
                    StackItemContent::clip({QUuid::createUuid(), QUrl::fromLocalFile("/clips/match.mp4"),
                                            10.0 * i, 10.0 * i + 4, 0, 4})));
            }
            stack.rows.push_back(row);
        }
        container.resize(900, 300);
        container.show();
        manager = std::make_shared<StackManager>(stack);
        controller = std::make_unique<StackController>(&container, manager, nullptr);
        container.reloadRows(manager->stack());
        QApplication::processEvents();
    }

    static VideoTag tagDropTag(const QString& title, std::optional<double> duration,
                               const QString& notes = {}) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.timestamp = 20;
        tag.duration = duration;
        tag.categoryId = QUuid::createUuid();
        tag.title = title;
        tag.notes = notes;
        tag.videoURL = QUrl::fromLocalFile("/clips/match.mp4");
        return tag;
    }

    // A window point `dy` points below the top of row `row` (24 points per row), 300 points in.
    QPointF overRow(size_t row, double dy = 12) const {
        const StackRowView* view = container.rowView(manager->stack().rows[row].id);
        return view->mapTo(view->window(), QPointF(300, dy));
    }

    const StackRow& row(size_t index) const { return manager->stack().rows.at(index); }

    StackContainerView container;
    std::shared_ptr<StackManager> manager;
    std::unique_ptr<StackController> controller;
};

TEST_F(StackTagDropTest, DragOverARowShowsTheLineAndOnlyARowTheBandTouchesIsATarget) {
    const std::vector<VideoTag> tags{tagDropTag("Shot", 6)};
    ASSERT_TRUE(controller->updateExternalTrackDrag(tags, overRow(1)));
    ASSERT_TRUE(controller->currentExternalDropTarget());
    EXPECT_EQ(controller->currentExternalDropTarget()->rowId, row(1).id);
    ASSERT_TRUE(controller->insertionIndicator);
    EXPECT_TRUE(controller->insertionIndicator->isVisible());
    // 11 points below the last row the 20-point band touches nothing, and there is no fallback.
    EXPECT_FALSE(controller->updateExternalTrackDrag(tags, overRow(1, 24 + 11)));
    EXPECT_FALSE(controller->insertionIndicator->isVisible());
    // Leaving the pane removes the line; coming back starts a new drag.
    controller->clearExternalTrackDrag();
    EXPECT_FALSE(controller->insertionIndicator);
    EXPECT_FALSE(controller->isExternalTrackDragActive);
    EXPECT_TRUE(controller->updateExternalTrackDrag(tags, overRow(0)));
    EXPECT_TRUE(controller->isExternalTrackDragActive);
    // An empty list starts nothing.
    controller->clearExternalTrackDrag();
    EXPECT_FALSE(controller->updateExternalTrackDrag({}, overRow(0)));
    EXPECT_FALSE(controller->isExternalTrackDragActive);
}

TEST_F(StackTagDropTest, TagsAtASlotBecomeContiguousClipsAndMomentsAreSkipped) {
    const std::vector<VideoTag> tags{tagDropTag("Shot", 6, "Late run"), tagDropTag("Shot", std::nullopt),
                                     tagDropTag("Pass", 2)};
    qint64 index = 0;
    for (const VideoTag& tag : tags) {
        if (controller->addTagToStack(tag, row(0).id, index)) {
            ++index;
        }
    }
    ASSERT_EQ(row(0).items.size(), 4u);
    EXPECT_EQ(row(0).items[0].content.asClip()->sourceTagId, tags[0].id);
    EXPECT_EQ(row(0).items[1].content.asClip()->sourceTagId, tags[2].id);
    const StackItem& made = row(0).items[0];
    EXPECT_DOUBLE_EQ(made.content.asClip()->trimStart, 20);
    EXPECT_DOUBLE_EQ(made.content.asClip()->trimEnd, 26);
    EXPECT_DOUBLE_EQ(made.content.asClip()->originalTagEnd, 26);
    EXPECT_TRUE(made.labelsDetached);
    EXPECT_EQ(made.note, QString("Late run"));
    EXPECT_FALSE(row(0).items[1].note);
}

TEST_F(StackTagDropTest, ASlotInAVanishedRowAddsNothingAndReportsFailure) {
    const Stack before = manager->stack();
    EXPECT_FALSE(controller->addTagToStack(tagDropTag("Shot", 6), QUuid::createUuid(), 0));
    EXPECT_EQ(manager->stack(), before);
}

TEST_F(StackTagDropTest, FirstTagSetsTheTimelineExtentAndANewTitleMakesItsRow) {
    ASSERT_EQ(controller->virtualTimelineDuration(), 0);
    const VideoTag tag = tagDropTag("Corner", 6);
    const std::optional<StackItem> item = controller->addTagToStack(tag);
    ASSERT_TRUE(item);
    EXPECT_DOUBLE_EQ(controller->virtualTimelineDuration(), 40); // 6 s is 15 % of 40 s
    ASSERT_EQ(manager->stack().rows.size(), 3u);
    EXPECT_EQ(row(2).name, "Corner");
    EXPECT_EQ(row(2).sourceCategoryId, tag.categoryId);
    EXPECT_EQ(row(2).items.front().id, item->id);
    controller->addTagToStack(tagDropTag("Shot", 2), row(0).id, 0);
    EXPECT_DOUBLE_EQ(controller->virtualTimelineDuration(), 40);
    EXPECT_FALSE(controller->addTagToStack(tagDropTag("Shot", 0)));
}

} // namespace
