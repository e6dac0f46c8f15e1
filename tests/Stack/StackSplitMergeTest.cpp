#include "StackManagerFixture.h"

TEST_F(StackManagerTest, SplitCutsStrictlyInsideTheMargins) {
    const struct {
        double start;
        double end;
        double cut;
        bool cuts;
    } cases[] = {
        {10, 20, 12.5, true},    {10, 20, 10.1, false}, {10, 20, 19.9, false}, {10, 20, 10.2, true},
        {5, 5.15, 5.075, false}, {10, 20, 25, false},   {10, 20, 9, false},
    };
    for (const auto& test : cases) {
        resetWithRows({"A"});
        StackItem original = clip(test.start, test.end);
        original.note = "Press";
        original.appliedLabels = {{QUuid::createUuid(), QUuid::createUuid(), "Left", oldDate()}};
        original.labelsDetached = true;
        manager->insertItem(original, row(0).id, 0);
        events.clear();
        const auto pieces = manager->splitClip(original.id, test.cut);
        EXPECT_EQ(pieces.has_value(), test.cuts) << test.start << " " << test.cut;
        if (!pieces) {
            EXPECT_TRUE(events.isEmpty());
            EXPECT_EQ(row(0).items, std::vector<StackItem>{original});
            continue;
        }
        EXPECT_EQ(itemIds(0), (std::vector<QUuid>{pieces->left.id, pieces->right.id}));
        EXPECT_FALSE(manager->item(original.id));
        EXPECT_EQ(trimOf(pieces->left), std::make_pair(test.start, test.cut));
        EXPECT_EQ(trimOf(pieces->right), std::make_pair(test.cut, test.end));
        for (const StackItem& piece : {pieces->left, pieces->right}) {
            EXPECT_EQ(piece.note, "Press");
            EXPECT_EQ(piece.appliedLabels, original.appliedLabels);
            EXPECT_TRUE(piece.labelsDetached);
            EXPECT_EQ(piece.content.asClip()->originalTagStart, test.start);
        }
        EXPECT_EQ(events, QStringList({"data", "stack"}));
        EXPECT_FALSE(undo->canUndo());
    }
}

TEST_F(StackManagerTest, SplitWithAStopFramePutsItBetweenThePieces) {
    resetWithRows({"A"}, 3);
    const std::vector<QUuid> before = itemIds(0);
    const StackItem frame = stopFrame();
    const auto pieces = manager->splitClipAndInsertStopFrame(before[1], 12.5, frame);
    ASSERT_TRUE(pieces);
    EXPECT_EQ(itemIds(0),
              (std::vector<QUuid>{before[0], pieces->left.id, frame.id, pieces->right.id, before[2]}));
    EXPECT_EQ(pieces->stopFrame, frame);
    EXPECT_FALSE(manager->splitClip(frame.id, 5.5));
    EXPECT_FALSE(manager->splitClipAndInsertStopFrame(before[0], 2.5, frame)) << "the stop frame is there";
}

TEST_F(StackManagerTest, AutoMergeJoinsTouchingPiecesOfOneTag) {
    const QUuid tag = QUuid::createUuid();
    const struct {
        StackItem first;
        StackItem second;
        qint64 index;
        bool merges;
    } cases[] = {
        {clip(0, 5, tag), clip(5, 9, tag), 1, true},      {clip(0, 5, tag), clip(5.002, 9, tag), 1, false},
        {clip(0, 5, tag), clip(5.0005, 9, tag), 1, true}, {clip(0, 5, tag), clip(5, 9, tag), 0, false},
        {clip(0, 5, tag), clip(5, 9, tag), 2, false},     {clip(0, 5, tag), clip(5, 9), 1, false},
        {clip(0, 5, tag), stopFrame(), 1, false},
    };
    for (const auto& test : cases) {
        resetWithRows({"A"});
        manager->insertItem(test.first, row(0).id, 0);
        manager->insertItem(test.second, row(0).id, 1);
        events.clear();
        const auto merged = manager->autoMergeAdjacentClips(row(0).id, test.index);
        EXPECT_EQ(merged.has_value(), test.merges);
        if (merged) {
            EXPECT_EQ(itemIds(0), std::vector<QUuid>{merged->id});
            EXPECT_EQ(trimOf(*merged), std::make_pair(0.0, 9.0));
            EXPECT_NE(merged->id, test.first.id);
            EXPECT_EQ(events, QStringList({"data", "stack"}));
        } else {
            EXPECT_EQ(itemIds(0).size(), 2u);
            EXPECT_TRUE(events.isEmpty());
        }
    }
    EXPECT_FALSE(manager->autoMergeAdjacentClips(QUuid::createUuid(), 1));
}

TEST_F(StackManagerTest, AutoMergeTakesTheFirstNoteAndLabelsThatExist) {
    const QUuid tag = QUuid::createUuid();
    const AssignedTagLabel label{QUuid::createUuid(), QUuid::createUuid(), "Right", oldDate()};
    const struct {
        std::optional<QString> firstNote;
        std::optional<QString> secondNote;
        bool firstHasLabels;
        bool secondHasLabels;
        std::optional<QString> note;
        bool labels;
    } cases[] = {
        {{}, "B", false, true, "B", true},
        {"A", "B", true, false, "A", true},
        {{}, {}, false, false, {}, false},
    };
    for (const auto& test : cases) {
        resetWithRows({"A"});
        StackItem first = clip(0, 5, tag);
        StackItem second = clip(5, 9, tag);
        first.note = test.firstNote;
        second.note = test.secondNote;
        if (test.firstHasLabels) {
            first.appliedLabels = {label};
            first.labelsDetached = true;
        }
        if (test.secondHasLabels) {
            second.appliedLabels = {label};
            second.labelsDetached = true;
        }
        manager->insertItem(first, row(0).id, 0);
        manager->insertItem(second, row(0).id, 1);
        const auto merged = manager->autoMergeAdjacentClips(row(0).id, 1);
        ASSERT_TRUE(merged);
        EXPECT_EQ(merged->note, test.note);
        EXPECT_EQ(merged->labelsDetached, test.labels);
        EXPECT_EQ(merged->appliedLabels.size(), test.labels ? 1u : 0u);
    }
}

TEST_F(StackManagerTest, SplitThenMergeGivesBackTheClip) {
    resetWithRows({"A"}, 1);
    StackItem original = row(0).items[0];
    const auto pieces = manager->splitClip(original.id, 2.5);
    ASSERT_TRUE(pieces);
    const auto merged = manager->autoMergeAdjacentClips(row(0).id, 1);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->content, original.content);
    EXPECT_NE(merged->id, original.id);
}
