#include "TagStoreFixture.h"

TEST_F(TagStoreTest, DeleteTagsNamesTheStepByWhatItRemoved) {
    const VideoTag a = makeTag("A", 1, 1), b = makeTag("B", 2, 1), c = makeTag("C", 3, 1);
    seed({a, b, c});
    const QUuid ghost = QUuid::createUuid();
    step([&] { store->deleteTags({c.id, ghost, a.id}); });
    EXPECT_EQ(take(), QStringList({"data", "notify", "tagsDeleted:C,A"}));
    EXPECT_EQ(undo->undoActionName(), "Delete 2 Tags");
    EXPECT_EQ(titles(), QStringList({"B"}));

    undo->undo();
    EXPECT_EQ(titles(), QStringList({"B", "C", "A"})); // back at the end
    EXPECT_EQ(take(), QStringList({"data", "notify", "restored:C,A"}));
    undo->redo();
    EXPECT_EQ(titles(), QStringList({"B"}));
    EXPECT_EQ(undo->undoActionName(), "Delete 2 Tags");

    step([&] { store->deleteTags({b.id}); });
    EXPECT_EQ(undo->undoActionName(), "Delete Tag");
    take();
    store->deleteTags({ghost});
    store->deleteTags({});
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(TagStoreTest, DeleteTagAndItsUndo) {
    const VideoTag a = makeTag("A", 1, 1), b = makeTag("B", 2, 1);
    seed({a, b});
    step([&] { store->deleteTag(a.id); });
    EXPECT_EQ(take(), QStringList({"data", "notify", "deleted:A"}));
    EXPECT_EQ(undo->undoActionName(), "Delete Tag");
    for (int round = 0; round < 2; ++round) {
        undo->undo();
        EXPECT_EQ(titles(), QStringList({"B", "A"}));
        EXPECT_EQ(store->tags()[1], a);
        undo->redo();
        EXPECT_EQ(titles(), QStringList({"B"}));
    }
    store->deleteTag(QUuid::createUuid());
    take();
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(TagStoreTest, RepeatedIdsAreFoundInListOrder) {
    VideoTag first = makeTag("First", 1, 1);
    VideoTag twin = first;
    twin.title = "Twin";
    seed({makeTag("Other", 0, 1), first, twin});
    EXPECT_EQ(store->tag(first.id)->title, "First");
    store->deleteTags({first.id, first.id});
    EXPECT_EQ(titles(), QStringList({"Other"}));
}

TEST_F(TagStoreTest, RestoreTagsSkipsTagsThatAreThere) {
    const VideoTag a = makeTag("A", 1, 1);
    seed({a});
    store->restoreTags({a});
    EXPECT_TRUE(events.isEmpty());
    const VideoTag b = makeTag("B", 1, 1);
    store->restoreTags({b, b, a});
    EXPECT_EQ(titles(), QStringList({"A", "B"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(TagStoreTest, InsertCopiesRoundsTimesAndUndoesAsADeletion) {
    const QUuid category = QUuid::createUuid();
    const std::vector<TrackRowCopy::Recipe> recipes{
        {"Row", 10.0004, 2.0002, category, "Button: Row", video(), QUuid::createUuid()},
        {"Row", 20, std::nullopt, category, "", video(), QUuid::createUuid()},
        {"Row", std::nan(""), 1.0, category, "", video(), QUuid::createUuid()}};
    std::vector<VideoTag> copies;
    step([&] { copies = store->insertCopies(recipes, TrackRowCopy::actionName(2)); });
    ASSERT_EQ(copies.size(), 2u); // the recipe without a usable time is skipped
    EXPECT_EQ(copies[0].timestamp, 10.0);
    EXPECT_EQ(copies[0].duration, 2.0);
    EXPECT_FALSE(copies[1].duration);
    EXPECT_TRUE(copies[0].appliedLabels.empty());
    EXPECT_FALSE(copies[0].sourceButtonId);
    EXPECT_EQ(take(), QStringList({"data", "notify", "restored:Row,Row", "data"}));
    EXPECT_EQ(undo->undoActionName(), "Copy 2 Tags to Row");

    undo->undo();
    EXPECT_TRUE(store->tags().empty());
    undo->redo();
    ASSERT_EQ(store->tags().size(), 2u);
    EXPECT_EQ(store->tags()[0].id, copies[0].id);

    EXPECT_TRUE(store->insertCopies({}, "x").empty());
    EXPECT_EQ(store->tags().size(), 2u);
}

TEST_F(TagStoreTest, TimeShiftUndoAndRedoCarryTheCallersName) {
    const VideoTag a = makeTag("A", 3, 1), b = makeTag("B", 10, 2);
    seed({a, b});
    step([&] {
        store->applyTimeShift({{a.id, 0.5}, {QUuid::createUuid(), 1}, {b.id, 7.5}, {a.id, std::nan("")}},
                              "Move 2 Tags");
    });
    EXPECT_EQ(take(), QStringList({"data", "notify", "retimed:A,B", "data"}));
    EXPECT_EQ(store->tags()[0].timestamp, 0.5);
    EXPECT_EQ(store->tags()[1].timestamp, 7.5);
    EXPECT_EQ(store->tags()[1].duration, 2.0);
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(undo->undoActionName(), "Move 2 Tags");
        undo->undo();
        EXPECT_EQ(store->tags()[0].timestamp, 3.0);
        EXPECT_EQ(store->tags()[1].timestamp, 10.0);
        EXPECT_EQ(undo->redoActionName(), "Move 2 Tags");
        undo->redo();
        EXPECT_EQ(store->tags()[0].timestamp, 0.5);
    }
    take();
    store->applyTimeShift({{QUuid::createUuid(), 1}}, "Move Tag");
    store->applyTimeShift({}, "Move Tag");
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(TagStoreTest, RemapVideoURLAndTagsForAVideo) {
    const QUrl spaced = QUrl::fromLocalFile("/videos/My Game.mp4");
    seed({makeTag("A", 1, 1, QUuid(), spaced), makeTag("B", 1, 1, QUuid(), video("other.mp4"))});
    EXPECT_EQ(titles(store->tags(QUrl("file:///videos/My%20Game.mp4"))), "A");

    store->remapVideoURL(spaced, spaced);
    store->remapVideoURL(video("absent.mp4"), video("new.mp4"));
    EXPECT_TRUE(events.isEmpty());
    store->remapVideoURL(spaced, video("moved.mp4"));
    EXPECT_EQ(take(), QStringList({"data", "notify", "data"}));
    EXPECT_EQ(store->tags()[0].videoURL, video("moved.mp4"));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(TagStoreTest, SetDataAlwaysReports) {
    const std::vector<TagCategory> categories{{QUuid::createUuid(), "C", {}, true}};
    store->setData({makeTag("A", 1, 1)}, categories);
    EXPECT_EQ(take(), QStringList({"categories:C", "data", "notify"}));
    store->setData(store->tags(), store->categories());
    EXPECT_EQ(take(), QStringList({"categories:C", "data", "notify"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(TagStoreTest, AMixedSessionUndoesAndRedoesToTheSameStates) {
    const TagCategory shots{QUuid::createUuid(), "Shots", {}, true};
    std::vector<std::vector<VideoTag>> states{store->tags()};
    step([&] { store->addCategory(shots); });
    step([&] { store->addTag(seconds(1), shots.id, "S", "", video(), seconds(2)); });
    states.push_back(store->tags());
    step([&] { store->addTag(seconds(5), shots.id, "T", "", video(), seconds(2)); });
    states.push_back(store->tags());
    const QUuid t = store->tags()[1].id;
    step([&] { store->applyTimeShift({{t, 9}}, "Move Tag"); });
    states.push_back(store->tags());
    step([&] { store->deleteTags({store->tags()[0].id}); });
    states.push_back(store->tags());

    // Undone deletions come back at the end of the list, so states are compared in title order.
    auto sameTiming = [](std::vector<VideoTag> a, std::vector<VideoTag> b) {
        if (a.size() != b.size()) {
            return false;
        }
        const auto byTitle = [](const VideoTag& x, const VideoTag& y) { return x.title < y.title; };
        std::sort(a.begin(), a.end(), byTitle);
        std::sort(b.begin(), b.end(), byTitle);
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].title != b[i].title || a[i].timestamp != b[i].timestamp ||
                a[i].duration != b[i].duration) {
                return false;
            }
        }
        return true;
    };
    for (int round = 0; round < 2; ++round) {
        for (size_t i = states.size() - 1; i > 1; --i) {
            undo->undo();
            EXPECT_TRUE(sameTiming(store->tags(), states[i - 1])) << i;
        }
        for (size_t i = 2; i < states.size(); ++i) {
            undo->redo();
            EXPECT_TRUE(sameTiming(store->tags(), states[i])) << i;
        }
    }
}
