#include "StackManagerFixture.h"

namespace {

SerializableAnnotation drawing(bool titleCard, const QString& text) {
    SerializableAnnotation annotation;
    annotation.kind = SerializableAnnotation::Kind::label;
    annotation.isTitleCard = titleCard;
    annotation.text = text;
    return annotation;
}

} // namespace

class StackTrimTest : public StackManagerTest {
protected:
    void SetUp() override {
        Stack stack = Stack::make();
        StackRow row = StackRow::make("A");
        row.items = {clip(4, 6), stopFrame(3)};
        stack.rows = {row};
        manager = std::make_unique<StackManager>(stack);
        wire(*manager);
        ageDates();
        clipId = this->row(0).items[0].id;
        frameId = this->row(0).items[1].id;
        manager->sourceDurationProvider = [this](const QUrl&) { return length; };
        manager->sourceFloorProvider = [this](const QUrl&) { return floor; };
    }
    QUuid clipId;
    QUuid frameId;
    std::optional<double> length;
    std::optional<double> floor;
};

TEST_F(StackTrimTest, TrimsAreClampedToTheSourceAndRefusedBelowATenthOfASecond) {
    const struct {
        std::optional<double> length;
        std::optional<double> floor;
        std::optional<double> start;
        std::optional<double> end;
        std::pair<double, double> stored; // {4, 6}: refused
    } cases[] = {
        {8.0, {}, {}, 10.0, {4, 8}},   {{}, {}, -3.0, {}, {0, 6}},  {0.0, {}, {}, 500.0, {4, 500}},
        {{}, {}, {}, 500.0, {4, 500}}, {{}, {}, 2.0, 2.05, {4, 6}}, {{}, {}, 5.5, {}, {5.5, 6}},
        {{}, 5.95, 1.0, {}, {4, 6}},   {{}, {}, {}, {}, {4, 6}},    {{}, 1.0, 0.5, 3.0, {1, 3}},
        {{}, {}, 7.0, 9.0, {7, 9}}, // nothing holds a trim to the tag's span
    };
    for (const auto& test : cases) {
        SetUp();
        length = test.length;
        floor = test.floor;
        step([&] { manager->updateTrim(clipId, test.start, test.end); });
        EXPECT_EQ(trimOf(*manager->item(clipId)), test.stored);
        const bool applied = manager->item(clipId)->modifiedAt > oldDate();
        EXPECT_EQ(undo->canUndo(), applied);
        EXPECT_EQ(events.isEmpty(), !applied);
        undo->removeAllActions();
    }
}

TEST_F(StackTrimTest, TrimUndoAndRedoRestoreTheStoredValues) {
    length = 8.0;
    step([&] { manager->updateTrim(clipId, std::nullopt, 10.0); });
    EXPECT_EQ(undo->undoActionName(), "Edit Trim");
    EXPECT_GT(row(0).modifiedAt, oldDate());
    EXPECT_GT(manager->stack().modifiedAt, oldDate());
    undo->undo();
    EXPECT_EQ(trimOf(*manager->item(clipId)), std::make_pair(4.0, 6.0));
    EXPECT_FALSE(undo->canUndo());
    undo->redo();
    EXPECT_EQ(trimOf(*manager->item(clipId)), std::make_pair(4.0, 8.0));
    EXPECT_EQ(undo->undoActionName(), "Edit Trim");

    // An unchanged trim is still an edit.
    undo->removeAllActions();
    events.clear();
    step([&] { manager->updateTrim(clipId, std::nullopt, std::nullopt); });
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_TRUE(undo->canUndo());
}

TEST_F(StackTrimTest, InteractiveTrimsRegisterNothingAndFlushAtTheEnd) {
    manager->beginInteractiveEdit();
    manager->updateTrim(clipId, 4.5, std::nullopt);
    manager->updateTrim(clipId, 5.0, std::nullopt);
    manager->updateStopFrameDuration(frameId, 4);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(undo->canUndo());
    manager->endInteractiveEdit();
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_EQ(trimOf(*manager->item(clipId)), std::make_pair(5.0, 6.0));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackTrimTest, DurationsAndTrimsApplyOnlyToTheirKind) {
    manager->updateTrim(frameId, 1, 2);
    manager->updateStopFrameDuration(clipId, 2);
    manager->updateStopFrameDuration(frameId, 0.05);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(undo->canUndo());

    step([&] { manager->updateStopFrameDuration(frameId, 0.1); });
    EXPECT_EQ(manager->item(frameId)->content.runningTime(), 0.1);
    EXPECT_EQ(undo->undoActionName(), "Edit Duration");
    undo->undo();
    EXPECT_EQ(manager->item(frameId)->content.runningTime(), 3);
    undo->redo();
    EXPECT_EQ(manager->item(frameId)->content.runningTime(), 0.1);
}

TEST_F(StackManagerTest, LabelsNotesAndContentAreEditsWithoutUndo) {
    resetWithRows({"A"}, 1);
    ageDates();
    const QUuid id = row(0).items[0].id;
    manager->updateItemLabels(id, {});
    EXPECT_TRUE(manager->item(id)->labelsDetached);
    EXPECT_TRUE(manager->item(id)->appliedLabels.empty());
    EXPECT_GT(row(0).modifiedAt, oldDate());

    manager->setNote(id, "Watch the 6");
    manager->setNote(id, "Watch the 6");
    EXPECT_EQ(manager->note(id), "Watch the 6");
    manager->setNote(id, std::nullopt);
    EXPECT_FALSE(manager->note(id));
    EXPECT_FALSE(manager->note(QUuid::createUuid()));

    const StackItemContent frame = StackItemContent::stopFrame({video(), 2, 4, "x.png"});
    manager->updateItemContent(id, frame);
    EXPECT_EQ(manager->item(id)->content, frame);
    EXPECT_EQ(events.size(), 10); // five edits, each saving and notifying
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(StackManagerTest, TitleCardsAutoTitlesAndTheClipNotesFlag) {
    resetWithRows({"A"}, 2);
    Stack stack = manager->stack();
    stack.rows[0].items[0].annotations = {drawing(true, "Old"), drawing(false, "Keep"), drawing(true, "Old")};
    stack.rows[0].items[0].autoTitle = true;
    manager = std::make_unique<StackManager>(stack);
    wire(*manager);
    ageDates();
    const QUuid titled = row(0).items[0].id;

    manager->setTitleCardText(titled, "Attack");
    const std::vector<SerializableAnnotation> drawings = manager->item(titled)->annotations;
    EXPECT_EQ(drawings[0].text, "Attack");
    EXPECT_EQ(drawings[1].text, "Keep");
    EXPECT_EQ(drawings[2].text, "Attack");
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    events.clear();
    manager->setTitleCardText(row(0).items[1].id, "Nothing");
    EXPECT_TRUE(events.isEmpty());

    ageDates();
    manager->clearAutoTitle(titled);
    EXPECT_EQ(events, QStringList({"data"}));
    EXPECT_EQ(row(0).modifiedAt, oldDate());
    EXPECT_GT(manager->stack().modifiedAt, oldDate());
    manager->clearAutoTitle(titled);
    EXPECT_EQ(events.size(), 1);

    events.clear();
    manager->setShowsClipNotes(true);
    manager->setShowsClipNotes(true);
    EXPECT_TRUE(manager->stack().showsClipNotes);
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_FALSE(undo->canUndo());
}
