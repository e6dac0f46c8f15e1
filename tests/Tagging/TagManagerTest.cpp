/*
 * Drives a TagManager through the shared fixture and checks, after an edit, the stored records,
 * the reports that went out and the undo entry left behind. The fixture's log is read with take(),
 * which also empties it, so a later check sees just what happened since. Where edits are undone
 * one by one, each ran in its own step() and one undo() call takes it back. The order of the
 * strings in an expected list matters: data first, then notify, then the specific changes.
 * Clamping of new tags to the video length is covered by a table of cases.
 */
#include "TagStoreFixture.h"

#include "Platform/UserDefaults.h"
#include "Utilities/ActivationFunnel.h"

using Platform::MediaTime;

TEST_F(TagStoreTest, StartsEmptyAndConstructionReportsNothing) {
    TagManager withTags({makeTag("A", 1, 2)});
    EXPECT_TRUE(withTags.categories().empty());
    EXPECT_EQ(withTags.tags().size(), 1u);
    EXPECT_TRUE(withTags.searchQuery().isEmpty);
    // An empty category list that is passed in stays empty, just like one that was left out.
    TagManager withEmptyList({}, std::vector<TagCategory>{});
    EXPECT_TRUE(withEmptyList.categories().empty());
    // The log also catches the general notification of stores other than the fixture's, so an
    // empty log speaks for both managers built here.
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(undo->canUndo());
}

// The typed text and the query made from it are kept side by side. "Corner-Kick!" becomes "corner
// kick" in the query: lower case, the hyphen turned into a space, the exclamation mark dropped.
// labelSearchText() still returns it as typed.
TEST_F(TagStoreTest, LabelSearchRebuildsTheQueryOnlyWhenTheTextChanges) {
    store->setLabelSearchText("Corner-Kick!");
    EXPECT_EQ(store->searchQuery().normalised, "corner kick");
    store->setLabelSearchText("Corner-Kick!");
    EXPECT_EQ(store->labelSearchText(), "Corner-Kick!");
    store->setLabelSearchText({});
    EXPECT_TRUE(store->searchQuery().isEmpty);
    // Searching does not edit the data, so it must report nothing.
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(TagStoreTest, AChangeReportsInItsFixedOrderThenRegistersUndo) {
    int publishedWrites = 0;
    // The handler runs inside addTag(), before the list is written, so it must still find the list
    // empty. The counter shows that the handler ran at all and that one add announces one write.
    QObject::connect(store.get(), &TagManager::tagsWillChange, [&] {
        EXPECT_TRUE(store->tags().empty()); // announced before the write
        ++publishedWrites;
    });
    step([&] { store->addTag(seconds(5), QUuid(), "Shot", "", video()); });
    EXPECT_EQ(take(), QStringList({"data", "notify", "added:Shot"}));
    EXPECT_EQ(publishedWrites, 1);
    EXPECT_EQ(undo->undoActionName(), "Add Tag");
}

// The general notification of a second store reaches the same log, but under its own name. Its
// data and tag reports do not appear, which lets a listener tell whose change it is hearing about.
TEST_F(TagStoreTest, NotificationsNameTheirStore) {
    TagManager other;
    other.addTag(seconds(1), QUuid(), "Elsewhere", "", video());
    EXPECT_EQ(take(), QStringList({"notify:other"}));
}

TEST_F(TagStoreTest, EditsWithoutAnUndoManagerStillReport) {
    // This clears the store's own link to the undo manager. The fixture still holds the manager,
    // so the test can check that nothing was registered with it.
    store->undoManagerProvider.reset();
    store->addTag(seconds(5), QUuid(), "Shot", "", video());
    EXPECT_EQ(take(), QStringList({"data", "notify", "added:Shot"}));
    EXPECT_FALSE(undo->canUndo());
}

// One row for addTag(). An empty videoDuration means the caller gave no length, which is different
// from passing a length that is not a usable number. The expected values are in seconds.
struct ClampCase {
    const char* what;
    MediaTime start;
    std::optional<MediaTime> duration;
    std::optional<MediaTime> videoDuration;
    double expectedStart;
    std::optional<double> expectedDuration;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's description on failure
// instead of the raw bytes of the struct.
void PrintTo(const ClampCase& c, std::ostream* os) {
    *os << c.what;
}

class AddTagClamping : public TagStoreTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(AddTagClamping, KeepsTheSpanInsideAKnownVideoLength) {
    const ClampCase& c = GetParam();
    const auto tag = store->addTag(c.start, QUuid(), "T", "", video(), c.duration, c.videoDuration);
    // Stops the test here if nothing was added, since at(0) below would throw on an empty list.
    ASSERT_TRUE(tag);
    EXPECT_DOUBLE_EQ(store->tags().at(0).timestamp, c.expectedStart);
    // Must be an ASSERT: the dereference below is only valid when both optionals hold a value.
    ASSERT_EQ(store->tags().at(0).duration.has_value(), c.expectedDuration.has_value());
    if (c.expectedDuration) {
        EXPECT_NEAR(*store->tags().at(0).duration, *c.expectedDuration, 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddTagClamping,
    ::testing::Values(
        ClampCase{"no length: kept as given", seconds(-5, 1000), seconds(3), std::nullopt, -5.0, 3.0},
        ClampCase{"start at 0", seconds(0), std::nullopt, seconds(60), 1.0 / 600, std::nullopt},
        ClampCase{"start at the very end", MediaTime(599995, 10000), std::nullopt, seconds(60), 35999.0 / 600,
                  std::nullopt},
        ClampCase{"span past the end", seconds(58), seconds(5), seconds(60), 58.0, 35999.0 / 600 - 58.0},
        ClampCase{"start kept exactly, length rounded", MediaTime(100004, 10000), MediaTime(20002, 10000),
                  seconds(60), 10.0004, 2.0},
        ClampCase{"live length is indefinite", seconds(70), seconds(5), MediaTime::indefinite(), 70.0, 5.0},
        ClampCase{"length not known", seconds(70), seconds(5), MediaTime::invalid(), 70.0, 5.0},
        ClampCase{"zero length", seconds(70), seconds(5), seconds(0), 70.0, 5.0}));

// An invalid start or an indefinite duration makes addTag() return an empty result, and it does so
// before touching the list or reporting anything.
TEST_F(TagStoreTest, AddTagRefusesTimesThatAreNotNumbers) {
    EXPECT_FALSE(store->addTag(MediaTime::invalid(), QUuid(), "T", "", video()));
    EXPECT_FALSE(store->addTag(seconds(1), QUuid(), "T", "", video(), MediaTime::indefinite()));
    EXPECT_TRUE(store->tags().empty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(TagStoreTest, AddTagUndoAndRedoAlternate) {
    const QUuid category = QUuid::createUuid();
    const QUuid button = QUuid::createUuid();
    const AssignedTagLabel label{QUuid::createUuid(), QUuid::createUuid(), "Good",
                                 QDateTime::currentDateTimeUtc()};
    step([&] {
        store->addTag(MediaTime(100004, 10000), category, "Shot", "Button: Shot", video(), seconds(2),
                      seconds(60), button, {label});
    });
    // A copy, not a reference, because the undo below removes the tag from the list.
    const VideoTag first = store->tags().at(0);
    take();
    // Several rounds are needed to show that undo registers a redo and redo registers an undo
    // again, under the same action name. One round would not notice a chain that breaks after the
    // first redo.
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(undo->undoActionName(), "Add Tag");
        undo->undo();
        EXPECT_TRUE(store->tags().empty());
        EXPECT_EQ(take(), QStringList({"data", "notify", "deleted:Shot"}));
        ASSERT_EQ(undo->redoActionName(), "Add Tag");
        undo->redo();
        ASSERT_EQ(store->tags().size(), 1u);
        const VideoTag& again = store->tags().at(0);
        EXPECT_EQ(again, first); // the very same tag comes back, id included
        // The fields are also compared one by one, so that a failure names the field that was lost
        // on the way.
        EXPECT_EQ(again.timestamp, first.timestamp);
        EXPECT_EQ(again.duration, first.duration);
        EXPECT_EQ(again.categoryId, category);
        EXPECT_EQ(again.notes, first.notes);
        EXPECT_EQ(again.sourceButtonId, button);
        EXPECT_EQ(again.appliedLabels, first.appliedLabels);
        EXPECT_EQ(take(), QStringList({"data", "notify", "added:Shot"}));
    }
}

TEST_F(TagStoreTest, AddTagRecordsTheFirstTagMilestone) {
    auto& defaults = Platform::UserDefaults::standard();
    // The milestone lives in the standard user defaults, which outlast a single test. Without
    // removing it, a date left by an earlier add would be found here instead of a new one.
    defaults.remove(ActivationFunnel::settingsKey(ActivationFunnel::Milestone::firstTagCreated));
    store->addTag(seconds(1), QUuid(), "A", "", video());
    const auto first = ActivationFunnel::date(ActivationFunnel::Milestone::firstTagCreated);
    ASSERT_TRUE(first);
    // The second tag must leave the recorded date alone, since it belongs to the first tag.
    store->addTag(seconds(2), QUuid(), "B", "", video());
    EXPECT_EQ(ActivationFunnel::date(ActivationFunnel::Milestone::firstTagCreated), first);
}

TEST_F(TagStoreTest, UpdateTagAndItsUndoRestoreExactTimes) {
    // Neither time falls on the 1/600 s grid: 10.0004 s is 6000.24 ticks and 2.0002 s is 1200.12.
    // An undo that went through such a time would bring back 10.0 and 2.0.
    VideoTag tag = makeTag("Shot", 10.0004, 2.0002);
    tag.notes = "Button: Shot | old";
    seed({tag});
    // The empty first option leaves the title as it is; only the notes are replaced.
    step([&] { store->updateTag(tag.id, std::nullopt, QStringLiteral("Button: Shot | new")); });
    EXPECT_EQ(take(), QStringList({"data", "notify", "updated:Shot"}));
    EXPECT_EQ(store->tags()[0].notes, "Button: Shot | new");
    EXPECT_EQ(store->tags()[0].timestamp, 10.0004);
    EXPECT_EQ(undo->undoActionName(), "Edit Tag");

    undo->undo();
    EXPECT_EQ(store->tags()[0].notes, "Button: Shot | old");
    EXPECT_EQ(store->tags()[0].timestamp, 10.0004); // not 10.0 as a 1/600 s time would make it
    EXPECT_EQ(store->tags()[0].duration, 2.0002);
    EXPECT_EQ(take(), QStringList({"data", "notify", "updated:Shot"}));
    undo->redo();
    EXPECT_EQ(store->tags()[0].notes, "Button: Shot | new");
    undo->undo();
    EXPECT_EQ(store->tags()[0].notes, "Button: Shot | old");
}

// An update with no values still reports and registers an undo entry, so callers who want to avoid
// that must check for changes themselves. An unknown id, in contrast, reports nothing.
TEST_F(TagStoreTest, UpdateTagWithNothingGivenStillCountsAsAnEdit) {
    const VideoTag tag = makeTag("Shot", 1, 1);
    seed({tag});
    step([&] { store->updateTag(tag.id); });
    EXPECT_EQ(take(), QStringList({"data", "notify", "updated:Shot"}));
    EXPECT_EQ(undo->undoActionName(), "Edit Tag");
    store->updateTag(QUuid::createUuid(), QStringLiteral("x"));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(TagStoreTest, CategoriesAreAddedRenamedAndDeletedWithTheirTags) {
    const TagCategory shots{QUuid::createUuid(), "Shots", {1, 0, 0, 1}, true};
    step([&] { store->addCategory(shots); });
    // The same category, id included, may be added twice: addCategory() does not look for
    // duplicates and lists both.
    step([&] { store->addCategory(shots); });
    EXPECT_EQ(take(), QStringList({"data", "notify", "categories:Shots", "data", "notify",
                                   "categories:Shots,Shots"}));

    store->updateCategory({QUuid::createUuid(), "Ghost", {}, true});
    EXPECT_TRUE(events.isEmpty());
    TagCategory recoloured = shots;
    recoloured.color = {0, 1, 0, 1};
    step([&] { store->updateCategory(recoloured); });
    // The action is called a rename even when only the colour changed.
    EXPECT_EQ(undo->undoActionName(), "Rename Category");
    undo->undo();
    EXPECT_EQ(store->categories()[0].color, shots.color);
    undo->redo();
    EXPECT_EQ(store->categories()[0].color, recoloured.color);
}

// Deletion reports each lost tag on its own and then the remaining categories. Undo reports the
// categories first, so that the returning tags already have theirs, and then all the tags in one
// list.
TEST_F(TagStoreTest, DeleteCategoryAndItsUndoAnnounceEveryTag) {
    const TagCategory shots{QUuid::createUuid(), "Shots", {}, true};
    const TagCategory passes{QUuid::createUuid(), "Passes", {}, true};
    seed({makeTag("S1", 1, 1, shots.id), makeTag("P1", 2, 1, passes.id), makeTag("S2", 3, 1, shots.id),
          makeTag("S3", 4, 1, shots.id)},
         {shots, passes});
    step([&] { store->deleteCategory(shots.id); });
    EXPECT_EQ(take(),
              QStringList({"data", "notify", "deleted:S1", "deleted:S2", "deleted:S3", "categories:Passes"}));
    EXPECT_EQ(titles(), QStringList({"P1"}));

    // Undo reports each kind of change once, as the deletion did: one data change, one list of
    // categories, the returning tags once.
    undo->undo();
    EXPECT_EQ(take(), QStringList({"data", "notify", "categories:Passes,Shots", "restored:S1,S2,S3"}));
    // Undo appends instead of inserting at the old places. The list was S1, P1, S2, S3 before the
    // deletion and is P1, S1, S2, S3 after the undo; the category likewise moves behind Passes.
    EXPECT_EQ(titles(), QStringList({"P1", "S1", "S2", "S3"}));
    EXPECT_EQ(undo->redoActionName(), "Delete Category");
    undo->redo();
    EXPECT_EQ(titles(), QStringList({"P1"}));
    EXPECT_EQ(take(),
              QStringList({"data", "notify", "deleted:S1", "deleted:S2", "deleted:S3", "categories:Passes"}));
    undo->undo();
    EXPECT_EQ(take(), QStringList({"data", "notify", "categories:Passes,Shots", "restored:S1,S2,S3"}));
    EXPECT_EQ(titles(), QStringList({"P1", "S1", "S2", "S3"}));
}

TEST_F(TagStoreTest, DeletingAnUnknownCategoryChangesAndReportsNothing) {
    // The tag refers to a category that is not in the store, and its id differs from the one
    // deleted below. It must survive.
    seed({makeTag("Orphan", 1, 1, QUuid::createUuid())});
    store->deleteCategory(QUuid::createUuid());
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(undo->canUndo());
    EXPECT_EQ(titles(), QStringList({"Orphan"}));
}

TEST_F(TagStoreTest, UndoingAddCategoryOfACategoryAlreadyGoneReportsNothing) {
    const TagCategory shots{QUuid::createUuid(), "Shots", {}, true};
    step([&] { store->addCategory(shots); });
    // With registration off, the deletion leaves the earlier "Add Category" entry on top of the
    // stack, although its category no longer exists.
    undo->disableUndoRegistration();
    store->deleteCategory(shots.id); // gone by a path that left no undo entry
    undo->enableUndoRegistration();
    take();
    ASSERT_EQ(undo->undoActionName(), "Add Category");
    undo->undo();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_FALSE(undo->canRedo()); // nothing was undone, so there is nothing to redo
    EXPECT_TRUE(store->categories().empty());
}

TEST_F(TagStoreTest, UndoingAddCategoryTakesItsTagsAlong) {
    const TagCategory shots{QUuid::createUuid(), "Shots", {}, true};
    step([&] { store->addCategory(shots); });
    // restoreTags() leaves no undo entry of its own here, so the undo below still reaches the
    // added category and has to take the tag with it.
    store->restoreTags({makeTag("S1", 1, 1, shots.id)});
    undo->undo();
    EXPECT_TRUE(store->categories().empty());
    EXPECT_TRUE(store->tags().empty());
    undo->redo();
    EXPECT_EQ(store->categories().size(), 1u);
}

// The button id decides whether two labels are the same, not the label's own id or name. Adding a
// second label of that button is ignored, and removeLabel() also takes the button id.
TEST_F(TagStoreTest, LabelsFromOneButtonAreOneLabel) {
    const VideoTag tag = makeTag("Shot", 1, 1);
    seed({tag});
    const QUuid button = QUuid::createUuid();
    const AssignedTagLabel good{QUuid::createUuid(), button, "Good", QDateTime::currentDateTimeUtc()};
    const AssignedTagLabel sameButton{QUuid::createUuid(), button, "Renamed",
                                      QDateTime::currentDateTimeUtc()};

    step([&] { store->addLabel(good, tag.id); });
    EXPECT_EQ(undo->undoActionName(), "Add Label");
    take();
    step([&] { store->addLabel(sameButton, tag.id); });
    store->removeLabel(QUuid::createUuid(), tag.id);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(undo->undoActionName(), "Add Label");

    undo->undo();
    EXPECT_TRUE(store->tags()[0].appliedLabels.empty());
    // Redo brings back the first label with its original id and date, not the "Renamed" one that
    // was ignored.
    undo->redo();
    EXPECT_EQ(store->tags()[0].appliedLabels, std::vector<AssignedTagLabel>{good});

    step([&] { store->removeLabel(button, tag.id); });
    EXPECT_EQ(undo->undoActionName(), "Remove Label");
    undo->undo();
    EXPECT_EQ(store->tags()[0].appliedLabels, std::vector<AssignedTagLabel>{good});
}

TEST_F(TagStoreTest, ToggleLabelTwiceAndItsUndo) {
    const VideoTag tag = makeTag("Shot", 1, 1);
    seed({tag});
    const AssignedTagLabel good{QUuid::createUuid(), QUuid::createUuid(), "Good",
                                QDateTime::currentDateTimeUtc()};
    // The first toggle applies the label and the second removes it. Each is a step of its own, so
    // the first undo brings the label back and the second takes it off again.
    step([&] { store->toggleLabel(good, tag.id); });
    step([&] { store->toggleLabel(good, tag.id); });
    EXPECT_TRUE(store->tags()[0].appliedLabels.empty());
    undo->undo();
    EXPECT_EQ(store->tags()[0].appliedLabels.size(), 1u);
    undo->undo();
    EXPECT_TRUE(store->tags()[0].appliedLabels.empty());
    EXPECT_EQ(undo->redoActionName(), "Toggle Label");
    undo->redo();
    EXPECT_EQ(store->tags()[0].appliedLabels.size(), 1u);
}

TEST_F(TagStoreTest, ReleasingTheStoreRemovesItsUndoActions) {
    step([&] { store->addTag(seconds(1), QUuid(), "A", "", video()); });
    ASSERT_TRUE(undo->canUndo());
    // Entries left behind would call into a destroyed store, so the store has to take them off the
    // stack when it goes.
    store.reset();
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(TagStoreTest, AReleasedUndoManagerIsNotKeptAlive) {
    std::weak_ptr<Platform::UndoManager> watch = undo;
    step([&] { store->addTag(seconds(1), QUuid(), "A", "", video()); });
    // Moves the entry to the redo side, so that the manager holds an action for the store when it
    // is released.
    undo->undo();
    undo.reset();
    // Dropping the fixture's pointer must destroy the manager, which means that neither the store
    // nor a registered action may own it.
    EXPECT_TRUE(watch.expired());
    store->addTag(seconds(2), QUuid(), "B", "", video()); // no manager: still works
    EXPECT_EQ(store->tags().size(), 1u);
}
