/*
 * Exercises the bulk edits of a tag store (deletions, restores, copies, time shifts and video
 * remaps) and what undo and redo make of them. A test seeds the store, changes it, and then
 * compares the tag list, the name of the undo step and the event log that `take` hands over.
 * Undone deletions append their tags at the end of the list instead of at their old places, which
 * shapes many of the expected orders. Two longer tests check that lookup by id keeps agreeing with
 * the list while tags come and go.
 */
#include "TagStoreFixture.h"

TEST_F(TagStoreTest, DeleteTagsNamesTheStepByWhatItRemoved) {
    const VideoTag a = makeTag("A", 1, 1), b = makeTag("B", 2, 1), c = makeTag("C", 3, 1);
    seed({a, b, c});
    const QUuid ghost = QUuid::createUuid();
    // Three ids go in but the unknown one removes nothing, so the step is named for two tags. The
    // event gives the titles in the order of the ids asked for, C before A, not in list order.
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

    // A bulk deletion of one tag takes the singular name, the same as `deleteTag` gives.
    step([&] { store->deleteTags({b.id}); });
    EXPECT_EQ(undo->undoActionName(), "Delete Tag");
    take();
    // Neither an unknown id nor an empty list may raise an event, as nothing changes.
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
    // The second round shows that a redo leaves the step fit to be undone again with the same
    // result.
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

// Two tags may share an id. Lookup gives the one that stands earlier in the list, and a bulk
// deletion removes both.
TEST_F(TagStoreTest, RepeatedIdsAreFoundInListOrder) {
    VideoTag first = makeTag("First", 1, 1);
    VideoTag twin = first;
    twin.title = "Twin";
    seed({makeTag("Other", 0, 1), first, twin});
    EXPECT_EQ(store->tag(first.id)->title, "First");
    store->deleteTags({first.id, first.id});
    EXPECT_EQ(titles(), QStringList({"Other"}));
}

TEST_F(TagStoreTest, RemovingTheFirstOfARepeatedIdFindsTheNext) {
    const TagCategory shots{QUuid::createUuid(), "Shots", {}, true};
    VideoTag first = makeTag("First", 1, 1, shots.id);
    VideoTag twin = first;
    twin.title = "Twin";
    // Outside the category the twin survives its deletion further down, which removes only the
    // first tag, so the lookup has to move on to the twin.
    twin.categoryId = QUuid();
    const std::vector<VideoTag> tags{first, makeTag("Other", 0, 1), twin};
    seed(tags, {shots});
    step([&] { store->deleteTag(first.id); });
    EXPECT_EQ(store->tag(first.id)->title, "Twin");
    undo->undo(); // the first comes back after its twin
    EXPECT_EQ(store->tag(first.id)->title, "Twin");

    // Seeding again puts the first tag back ahead of its twin, so this part starts from the
    // original order.
    seed(tags, {shots});
    store->deleteCategory(shots.id);
    EXPECT_EQ(store->tag(first.id)->title, "Twin");
}

// Every lookup by id finds its own tag whatever removals, undos and redos came before it, in a long
// mixed session over one store (titles are unique, so a tag found at a stale place shows).
TEST_F(TagStoreTest, LookupsFollowTheListThroughRemovalsUndoAndRedo) {
    const TagCategory shots{QUuid::createUuid(), "Shots", {}, true};
    std::vector<VideoTag> seeded;
    for (int i = 0; i < 40; ++i) {
        // Every fifth tag, T0 to T35, goes into the category: eight tags that one category
        // deletion takes from scattered places in the list.
        seeded.push_back(makeTag(QStringLiteral("T%1").arg(i), i, 1, i % 5 == 0 ? shots.id : QUuid()));
    }
    seed(seeded, {shots});
    // Ids stay here after their tags are deleted, so the check also covers ids that must no longer
    // be found.
    std::vector<QUuid> everId;
    for (const VideoTag& tag : seeded) {
        everId.push_back(tag.id);
    }
    // Checks both directions: each listed tag is found under its id with its own title, and each
    // id ever used is found exactly when it is listed. A failed assertion leaves only this lambda,
    // so the session goes on to the next round.
    const auto checkEveryLookup = [&](int round) {
        for (const VideoTag& tag : store->tags()) {
            const std::optional<VideoTag> found = store->tag(tag.id);
            ASSERT_TRUE(found) << round;
            EXPECT_EQ(found->title, tag.title) << round;
        }
        for (const QUuid& id : everId) {
            const bool listed = std::any_of(store->tags().begin(), store->tags().end(),
                                            [&](const VideoTag& tag) { return tag.id == id; });
            EXPECT_EQ(store->tag(id).has_value(), listed) << round;
        }
    };
    // The fixed start value gives the same choices on each run, so a failing round number can be
    // reproduced.
    unsigned seedValue = 7;
    const auto next = [&](size_t bound) {
        // Unsigned arithmetic wraps without undefined behaviour. The low bits of such a generator
        // repeat after few steps, so the shift drops them before the remainder is taken.
        seedValue = seedValue * 1103515245u + 12345u;
        return bound == 0 ? 0 : size_t(seedValue >> 8) % bound;
    };
    for (int round = 0; round < 300; ++round) {
        const std::vector<VideoTag>& tags = store->tags();
        switch (next(7)) {
        case 0:
            if (!tags.empty()) {
                step([&] { store->deleteTag(tags[next(tags.size())].id); });
            }
            break;
        case 1: {
            std::vector<QUuid> ids;
            // Draws one to four ids, and the same tag may be drawn twice, so repeated ids reach
            // the bulk deletion too. With an empty list the call gets no ids.
            for (size_t n = next(4) + 1; n > 0 && !tags.empty(); --n) {
                ids.push_back(tags[next(tags.size())].id);
            }
            step([&] { store->deleteTags(ids); });
            break;
        }
        case 2:
            step([&] {
                const auto added = store->addTag(seconds(round), QUuid(), QStringLiteral("A%1").arg(round),
                                                 "", video(), seconds(1));
                everId.push_back(added->id);
            });
            break;
        case 3:
            if (!tags.empty()) {
                const QUuid id = tags[next(tags.size())].id;
                // The edit passes the old title back and changes only the notes, which keeps
                // titles unique for the check after each round.
                const QString title = store->tag(id)->title;
                step([&] { store->updateTag(id, title, QStringLiteral("edited %1").arg(round)); });
                EXPECT_EQ(store->tag(id)->notes, QStringLiteral("edited %1").arg(round));
            }
            break;
        case 4:
            undo->undo();
            break;
        case 5:
            undo->redo();
            break;
        case 6:
            // Of the rounds that draw 6, only 6, 56, 106, 156, 206 and 256 may get here, so the
            // category's tags are seldom moved all at once.
            if (round % 50 == 6) {
                step([&] { store->deleteCategory(shots.id); });
                undo->undo();
            }
            break;
        }
        // Checking after each round ties a failure to the one operation that caused it.
        checkEveryLookup(round);
    }
}

// Thousands of removals make the index number the remaining tags afresh; lookups, appends and
// further removals carry on from there.
TEST_F(TagStoreTest, LookupsHoldAcrossManyRemovals) {
    std::vector<VideoTag> seeded;
    for (int i = 0; i < 9000; ++i) {
        seeded.push_back(makeTag(QStringLiteral("T%1").arg(i), i, 1));
    }
    seed(seeded);
    for (int round = 0; round < 3; ++round) {
        // Collects the ids before deleting, since the positions shift once tags go. Each round
        // halves the list: 9000 tags lose 4500, then one is added and one deleted, which leaves
        // 4500, then 2250, then 1125.
        std::vector<QUuid> ids;
        for (size_t i = 0; i < store->tags().size(); i += 2) {
            ids.push_back(store->tags()[i].id);
        }
        store->deleteTags(ids);
        store->addTag(seconds(round), QUuid(), QStringLiteral("A%1").arg(round), "", video(), seconds(1));
        store->deleteTag(store->tags()[1].id);
        for (const VideoTag& tag : store->tags()) {
            ASSERT_EQ(store->tag(tag.id)->title, tag.title) << round;
        }
        // The first id of the batch must stay unknown even after the remaining tags have been
        // numbered afresh.
        EXPECT_FALSE(store->tag(ids.front()));
    }
}

TEST_F(TagStoreTest, RestoreTagsSkipsTagsThatAreThere) {
    const VideoTag a = makeTag("A", 1, 1);
    seed({a});
    store->restoreTags({a});
    EXPECT_TRUE(events.isEmpty());
    const VideoTag b = makeTag("B", 1, 1);
    // One tag is added from three entries: the second B repeats an id just restored, and A is
    // already listed.
    store->restoreTags({b, b, a});
    EXPECT_EQ(titles(), QStringList({"A", "B"}));
    // A direct restore leaves no undo entry of its own.
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(TagStoreTest, InsertCopiesRoundsTimesAndUndoesAsADeletion) {
    const QUuid category = QUuid::createUuid();
    const std::vector<TrackRowCopy::Recipe> recipes{
        {"Row", 10.0004, 2.0002, category, "Button: Row", video(), QUuid::createUuid()},
        {"Row", 20, std::nullopt, category, "", video(), QUuid::createUuid()},
        {"Row", std::nan(""), 1.0, category, "", video(), QUuid::createUuid()}};
    std::vector<VideoTag> copies;
    // The caller supplies the step's name. It counts two copies here, because the third recipe has
    // a start that is not a number.
    step([&] { copies = store->insertCopies(recipes, TrackRowCopy::actionName(2)); });
    ASSERT_EQ(copies.size(), 2u); // the recipe without a usable time is skipped
    EXPECT_EQ(copies[0].timestamp, 10.0);
    EXPECT_EQ(copies[0].duration, 2.0);
    EXPECT_FALSE(copies[1].duration);
    // A copy starts without labels and without a source button.
    EXPECT_TRUE(copies[0].appliedLabels.empty());
    EXPECT_FALSE(copies[0].sourceButtonId);
    EXPECT_EQ(take(), QStringList({"data", "notify", "restored:Row,Row", "data"}));
    EXPECT_EQ(undo->undoActionName(), "Copy 2 Tags to Row");

    undo->undo();
    EXPECT_TRUE(store->tags().empty());
    undo->redo();
    ASSERT_EQ(store->tags().size(), 2u);
    // Redo brings back the copy under the id it first had, so ids held since the insertion still
    // find it.
    EXPECT_EQ(store->tags()[0].id, copies[0].id);

    EXPECT_TRUE(store->insertCopies({}, "x").empty());
    EXPECT_EQ(store->tags().size(), 2u);
}

TEST_F(TagStoreTest, TimeShiftUndoAndRedoCarryTheCallersName) {
    const VideoTag a = makeTag("A", 3, 1), b = makeTag("B", 10, 2);
    seed({a, b});
    step([&] {
        // Two of the four entries take effect: the unknown id is ignored, and the later entry for
        // A, not being a number, does not displace its 0.5.
        store->applyTimeShift({{a.id, 0.5}, {QUuid::createUuid(), 1}, {b.id, 7.5}, {a.id, std::nan("")}},
                              "Move 2 Tags");
    });
    EXPECT_EQ(take(), QStringList({"data", "notify", "retimed:A,B", "data"}));
    EXPECT_EQ(store->tags()[0].timestamp, 0.5);
    EXPECT_EQ(store->tags()[1].timestamp, 7.5);
    // A shift moves the start and leaves the duration alone.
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
    // The stored URL was made from a path with a space and the query writes it as %20, yet both
    // have to name the same video.
    EXPECT_EQ(titles(store->tags(QUrl("file:///videos/My%20Game.mp4"))), "A");

    // Neither a remap onto the same URL nor one from a video that no tag uses may report a change.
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
    // Putting the same content back still gives all three events, so listeners can't take them as
    // proof of a difference.
    store->setData(store->tags(), store->categories());
    EXPECT_EQ(take(), QStringList({"categories:C", "data", "notify"}));
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(TagStoreTest, AMixedSessionUndoesAndRedoesToTheSameStates) {
    const TagCategory shots{QUuid::createUuid(), "Shots", {}, true};
    // The first state is the empty store. Adding the category records none, so states 1 to 4
    // follow the two added tags, the shift and the deletion.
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
        // Both lists are taken by value because they are sorted here. Titles, starts and durations
        // are compared, not ids or notes.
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
        // Undoes the deletion, the shift and the second tag, ending at state 1. The steps that
        // added the category and the first tag stay in place.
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
