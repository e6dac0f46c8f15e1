/*
 * Checks how tags from a file's data enter the store and how they leave it as a sealed track file.
 * An import merges categories by name, gives each added tag a fresh id, places it on the target
 * video or on a source of a group, skips tags the store already holds, and forms one undo step.
 * The matching and timing rules are also tested directly through `matchedSourceKey` and
 * `importedGlobalStartRule`. The export tests decode what was written and compare it with the
 * store, and check that a failed export throws.
 */
#include "TagStoreFixture.h"

#include "Shared/ZentuCrypto.h"
#include "support/TempDir.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace {

// Sources in a group are keyed by URL text, so tests that expect a QUrl parse this key back.
QString key(const char* name) {
    return JsonCoding::urlString(QUrl::fromLocalFile(QStringLiteral("/videos/") + QString::fromLatin1(name)));
}

// On the group's common timeline the first source covers 0 to 100 s and the second 100 to 300 s.
// The expected positions below rest on these lengths.
SourceGroup twoHalves() {
    SourceGroup group;
    group.append(key("first.mp4"), 100);
    group.append(key("second.mp4"), 200);
    return group;
}

} // namespace

class TagImport : public TagStoreTest {
protected:
    // The two categories differ in name, colour and flag, so a mix-up shows when they are
    // compared. GoogleTest builds a new fixture object for each test, which gives them new ids
    // each time.
    TagCategory categoryA{QUuid::createUuid(), "A", {1, 0, 0, 1}, true};
    TagCategory categoryB{QUuid::createUuid(), "B", {0, 1, 0, 1}, false};

    // Both categories go into the data even when the tags use only one, so an import can add a
    // category that no tag refers to.
    TagExportData file(std::vector<VideoTag> tags) const {
        return {{categoryA, categoryB}, std::move(tags), {}};
    }

    // Runs the import as one step and returns how many tags had to be adjusted, not how many were
    // added. Tags go to target.mp4 unless a group is given.
    int import(const TagExportData& data, double offset = 0,
               std::optional<SourceGroup> group = std::nullopt) {
        int adjusted = 0;
        step([&] { adjusted = store->importTagsWithRemap(data, video("target.mp4"), offset, group); });
        return adjusted;
    }
};

TEST_F(TagImport, AppendsFreshTagsAsOneUndoableStep) {
    const TagExportData data =
        file({makeTag("A1", 1, 2, categoryA.id), makeTag("A2", 5, std::nullopt, categoryA.id),
              makeTag("B1", 9, 1, categoryB.id)});
    // Three tags come in and the result is still 0, since none needed its time changed.
    EXPECT_EQ(import(data), 0);
    EXPECT_EQ(take(), QStringList({"data", "notify", "categories:A,B"}));
    ASSERT_EQ(store->tags().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NE(store->tags()[i].id, data.tags[i].id);
        EXPECT_EQ(store->tags()[i].videoURL, video("target.mp4"));
    }
    EXPECT_EQ(store->categories()[0], categoryA);
    EXPECT_EQ(undo->undoActionName(), "Import 3 Tags");
    const std::vector<VideoTag> imported = store->tags();

    // One undo takes back the tags and the categories together, as both came in the same step.
    undo->undo();
    EXPECT_TRUE(store->tags().empty());
    EXPECT_TRUE(store->categories().empty());
    EXPECT_EQ(take(), QStringList({"data", "notify", "categories:", "tagsDeleted:A1,A2,B1", "data"}));
    undo->redo();
    EXPECT_EQ(store->tags(), imported); // the same tags, ids included
    EXPECT_EQ(take(), QStringList({"data", "notify", "categories:A,B", "restored:A1,A2,B1", "data"}));
    undo->undo();
    undo->redo();
    EXPECT_EQ(store->tags(), imported);
}

TEST_F(TagImport, CategoriesMergeByName) {
    // Same name as the file's first category but another id and colour. Only "B" is new, so the
    // store ends with two categories, and the imported tag is pointed at the id the store already
    // had.
    const TagCategory existing{QUuid::createUuid(), "A", {0, 0, 1, 1}, true};
    seed({}, {existing});
    import(file({makeTag("A1", 1, 2, categoryA.id)}));
    ASSERT_EQ(store->categories().size(), 2u);
    EXPECT_EQ(store->categories()[0].color, existing.color); // the store's category keeps its colour
    EXPECT_EQ(store->tags()[0].categoryId, existing.id);
}

TEST_F(TagImport, ACollidingCategoryIdGetsAFreshOneAndUndoRemovesOnlyWhatWasAdded) {
    const TagCategory existing{categoryA.id, "Existing", {}, true}; // same id, other name
    seed({makeTag("Mine", 50, 1, existing.id)}, {existing});
    import(file({makeTag("A1", 1, 2, categoryA.id)}));
    // Names decide what is merged, so both of the file's categories are added beside "Existing".
    // "A" can't keep its id, which is taken, and its tag has to follow it to the new one;
    // otherwise it would land in "Existing".
    ASSERT_EQ(store->categories().size(), 3u);
    const TagCategory& added = store->categories()[1];
    EXPECT_EQ(added.name, "A");
    EXPECT_NE(added.id, existing.id);
    EXPECT_EQ(store->tags()[1].categoryId, added.id);

    // The tag and category that were there before the import must survive its undo, even though
    // that category shares an id with one in the file.
    undo->undo();
    ASSERT_EQ(store->categories().size(), 1u);
    EXPECT_EQ(store->categories()[0], existing);
    EXPECT_EQ(titles(), QStringList({"Mine"}));
    undo->redo();
    EXPECT_EQ(store->categories().size(), 3u);
}

TEST_F(TagImport, ImportingTheSameFileTwiceAddsNothingTheSecondTime) {
    const TagExportData data = file({makeTag("A1", 1, 2, categoryA.id), makeTag("B1", 9, 1, categoryB.id)});
    import(data);
    take();
    EXPECT_EQ(import(data), 0);
    // The second import still reports its events although it adds nothing, so the events alone
    // don't mean that tags came in.
    EXPECT_EQ(take(), QStringList({"data", "notify", "categories:A,B"}));
    EXPECT_EQ(store->tags().size(), 2u);
    undo->undo(); // the first import: the second left no entry
    EXPECT_TRUE(store->tags().empty());
    EXPECT_FALSE(undo->canUndo());
}

// Only the tag the store already holds is skipped; one that differs in start (even by 0.1 s),
// duration, title or category is another tag.
TEST_F(TagImport, OnlyTheSameTagIsADuplicate) {
    // Seeded on target.mp4 because the import moves its tags there, so the first case lands on the
    // same video as the seeded tag.
    seed({makeTag("Shot", 0.5, 1, categoryA.id, video("target.mp4"))});
    struct Case {
        const char* what;
        VideoTag tag;
    };
    const Case cases[] = {
        {"the same tag", makeTag("Shot", 0.5, 1, categoryA.id)},
        {"0.1 s later", makeTag("Shot", 0.6, 1, categoryA.id)},
        {"0.05 s earlier", makeTag("Shot", 0.45, 1, categoryA.id)},
        {"longer", makeTag("Shot", 0.5, 2, categoryA.id)},
        {"a moment", makeTag("Shot", 0.5, std::nullopt, categoryA.id)},
        {"another title", makeTag("Pass", 0.5, 1, categoryA.id)},
        {"another category", makeTag("Shot", 0.5, 1, categoryB.id)},
    };
    std::vector<VideoTag> incoming;
    for (const Case& c : cases) {
        incoming.push_back(c.tag);
    }
    import(file(incoming));
    for (const Case& c : cases) {
        const auto same = [&c](const VideoTag& tag) {
            // Starts are compared with a tolerance for rounding that lies far below the 0.05 s
            // between the closest cases.
            return tag.title == c.tag.title && tag.categoryId == c.tag.categoryId &&
                   std::fabs(tag.timestamp - c.tag.timestamp) < 1e-6 && tag.duration == c.tag.duration;
        };
        const auto count = std::count_if(store->tags().begin(), store->tags().end(), same);
        EXPECT_EQ(count, 1) << c.what; // the same tag: only the one seeded
    }
    EXPECT_EQ(store->tags().size(), std::size(cases)); // the seeded tag and six imported
}

TEST_F(TagImport, WithoutAGroupOnlyNegativeStartsAreAdjusted) {
    // 50 s moved by -60 s would start at -10 s, so the tag is set to 0 and counted as adjusted.
    EXPECT_EQ(import(file({makeTag("Early", 50, 1, categoryA.id)}), -60), 1);
    EXPECT_EQ(store->tags()[0].timestamp, 0.0);
    // Without a group there is no known end, so a late start stays as it is.
    EXPECT_EQ(import(file({makeTag("Late", 5000, 1, categoryA.id)})), 0);
    EXPECT_EQ(store->tags()[1].timestamp, 5000.0);
    // Rounding 10.0004 to 10.0 and 2.0002 to 2.0 does not count as an adjustment.
    EXPECT_EQ(import(file({makeTag("Fine", 10.0004, 2.0002, categoryA.id)})), 0);
    EXPECT_EQ(store->tags()[2].timestamp, 10.0);
    EXPECT_EQ(store->tags()[2].duration, 2.0);
}

TEST_F(TagImport, PlacesTagsOnTheSourcesOfAGroupAndFitsThemIn) {
    const QUrl second = *JsonCoding::parseUrl(key("second.mp4"));
    struct Case {
        const char* what;
        VideoTag tag;
        int adjusted;
        QUrl video;
        double start;
        std::optional<double> duration;
    };
    // After each tag come the expected count of adjustments, the video, the start within that
    // video and the duration. Tags of unknown videos are read on the common timeline, which ends
    // at 300 s. A 20 s tag at 310 moves back to 180 in the second source and so ends at its 200 s.
    // A moment may sit at 200 itself. The 0.05 s tag moves to 199.9, leaving 0.1 s to the end, and
    // the tag starting right at the end stays there with its duration cut to 0.1.
    const std::vector<Case> cases{
        {"own source", makeTag("a", 10, 1, categoryA.id, second), 0, second, 10, 1.0},
        {"past the end, long", makeTag("b", 310, 20, categoryA.id, video("unknown.mp4")), 1, second, 180,
         20.0},
        {"moment past the end", makeTag("c", 350, std::nullopt, categoryA.id, video("unknown.mp4")), 1,
         second, 200, std::nullopt},
        {"short past the end", makeTag("d", 400, 0.05, categoryA.id, video("unknown.mp4")), 1, second, 199.9,
         0.05},
        {"starting at the end", makeTag("e", 300, 5, categoryA.id, video("unknown.mp4")), 1, second, 200,
         0.1},
        {"matched by file name", makeTag("f", 20, 1, categoryA.id, QUrl::fromLocalFile("/moved/second.mp4")),
         0, second, 20, 1.0},
    };
    for (const Case& c : cases) {
        // A new store for each case keeps earlier tags from counting as duplicates and makes the
        // first tag the one under test.
        TagManager fresh;
        const int adjusted = fresh.importTagsWithRemap(file({c.tag}), video("target.mp4"), 0, twoHalves());
        ASSERT_EQ(fresh.tags().size(), 1u) << c.what;
        const VideoTag& placed = fresh.tags()[0];
        EXPECT_EQ(adjusted, c.adjusted) << c.what;
        EXPECT_EQ(placed.videoURL, c.video) << c.what;
        EXPECT_NEAR(placed.timestamp, c.start, 1e-9) << c.what;
        ASSERT_EQ(placed.duration.has_value(), c.duration.has_value()) << c.what;
        if (c.duration) {
            EXPECT_NEAR(*placed.duration, *c.duration, 1e-9) << c.what;
        }
    }
}

TEST_F(TagImport, SourcesOfUnknownLengthKeepEachTagOnItsOwnSourceAndTime) {
    const QUrl first = *JsonCoding::parseUrl(key("first.mp4"));
    const QUrl second = *JsonCoding::parseUrl(key("second.mp4"));
    const QUrl third = *JsonCoding::parseUrl(key("third.mp4"));
    struct Placed {
        QUrl video;
        double start;
    };
    struct Case {
        const char* what;
        std::vector<double> lengths; // of first, second, third; 0 while not known
        std::vector<Placed> expected;
    };
    // A source of length 0 takes no room on a common timeline: with no lengths known all three
    // start at 0, and with 100, 0 and 200 the second and third both start at 100. A time there
    // can't tell them apart, so each tag has to stay with the source its own URL names.
    const std::vector<Case> cases{
        {"no length known", {0, 0, 0}, {{first, 5}, {second, 12}, {third, 30}}},
        {"only the middle length unknown", {100, 0, 200}, {{first, 5}, {second, 12}, {third, 30}}},
    };
    for (const Case& c : cases) {
        SourceGroup group;
        group.append(key("first.mp4"), c.lengths[0]);
        group.append(key("second.mp4"), c.lengths[1]);
        group.append(key("third.mp4"), c.lengths[2]);
        TagManager fresh;
        // Two tags share a title: at different times on different sources they are no duplicates.
        fresh.importTagsWithRemap(
            file({makeTag("Goal", 5, 1, categoryA.id, first), makeTag("Goal", 12, 1, categoryA.id, second),
                  makeTag("Shot", 30, std::nullopt, categoryA.id, third)}),
            video("target.mp4"), 0, group);
        ASSERT_EQ(fresh.tags().size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(fresh.tags()[i].videoURL, c.expected[i].video) << c.what << " tag " << i;
            EXPECT_NEAR(fresh.tags()[i].timestamp, c.expected[i].start, 1e-9) << c.what << " tag " << i;
        }
    }

    // A tag of no source, on a group of unknown lengths, keeps its time on the last source.
    SourceGroup unknown;
    unknown.append(key("first.mp4"), 0);
    unknown.append(key("second.mp4"), 0);
    TagManager fresh;
    // The offset still applies: 42 - 2 gives 40, and with no known length this is not cut back to
    // an end.
    fresh.importTagsWithRemap(file({makeTag("x", 42, 1, categoryA.id, video("elsewhere.mp4"))}),
                              video("target.mp4"), -2, unknown);
    ASSERT_EQ(fresh.tags().size(), 1u);
    EXPECT_EQ(fresh.tags()[0].videoURL, second);
    EXPECT_NEAR(fresh.tags()[0].timestamp, 40, 1e-9);
}

TEST_F(TagImport, SourceKeysAreMatchedByUrlThenByAUniqueFileName) {
    SourceGroup group = twoHalves();
    EXPECT_EQ(TagManager::matchedSourceKey(QUrl::fromLocalFile("/videos/first.mp4"), group),
              key("first.mp4"));
    EXPECT_EQ(TagManager::matchedSourceKey(QUrl::fromLocalFile("/elsewhere/first.mp4"), group),
              key("first.mp4"));
    EXPECT_FALSE(TagManager::matchedSourceKey(QUrl::fromLocalFile("/elsewhere/third.mp4"), group));
    // Now two sources are called first.mp4, so the name alone no longer settles which is meant,
    // and a URL from another folder matches neither.
    group.append(JsonCoding::urlString(QUrl::fromLocalFile("/copy/first.mp4")), 50);
    EXPECT_FALSE(TagManager::matchedSourceKey(QUrl::fromLocalFile("/elsewhere/first.mp4"), group));

    const VideoTag onSecond = makeTag("x", 10, 1, QUuid(), QUrl::fromLocalFile("/videos/second.mp4"));
    // The second source starts 100 s in, so 10 s within it is 110 on the common timeline. Without
    // a group, or with an empty one, the tag's own time is used.
    EXPECT_EQ(TagManager::importedGlobalStartRule(twoHalves())(onSecond), 110.0);
    EXPECT_EQ(TagManager::importedGlobalStartRule(std::nullopt)(onSecond), 10.0);
    EXPECT_EQ(TagManager::importedGlobalStartRule(SourceGroup())(onSecond), 10.0);
}

// The rule for many tags remembers the source of the video before: tags of several videos, in runs
// and alternating, each start where its own video lies (the second half 100 s in; a video of no
// source, or of a project without sources, at its own time).
TEST_F(TagImport, TheRuleForManyTagsPlacesEachAsItsOwnStartDoes) {
    struct Video {
        QUrl url;
        double startInTwoHalves;
    };
    const Video videos[] = {{QUrl::fromLocalFile("/videos/second.mp4"), 100},
                            {QUrl::fromLocalFile("/videos/first.mp4"), 0},
                            {QUrl::fromLocalFile("/elsewhere/second.mp4"), 100},
                            {QUrl::fromLocalFile("/videos/third.mp4"), 0},
                            {QUrl(), 0}};
    std::vector<std::pair<VideoTag, double>> tags;
    for (int i = 0; i < 12; ++i) {
        // The first four tags share second.mp4 as a run. From the fifth on the video changes with
        // each tag: the empty URL, then second, first, the moved second and third, and so on.
        const Video& video = videos[(i < 4 ? 0 : i) % 5];
        tags.emplace_back(makeTag("x", 5 + i, 1, QUuid(), video.url), video.startInTwoHalves);
    }
    for (const std::optional<SourceGroup>& group :
         {std::optional<SourceGroup>(twoHalves()), std::optional<SourceGroup>(SourceGroup()),
          std::optional<SourceGroup>()}) {
        const bool hasSources = group && !group->isEmpty();
        // One rule object serves all tags of a group, so whatever it remembers from one tag is
        // still there for the next. A rule made anew for each tag would not test that.
        const std::function<double(const VideoTag&)> rule = TagManager::importedGlobalStartRule(group);
        for (const auto& [tag, videoStart] : tags) {
            // Exact comparison is sound here, as the starts and offsets are whole numbers that a
            // double holds exactly.
            EXPECT_EQ(rule(tag), tag.timestamp + (hasSources ? videoStart : 0))
                << tag.videoURL.toString().toStdString();
        }
    }
}

TEST_F(TagImport, OnlyCategoriesIsStillOneStep) {
    EXPECT_EQ(import(file({})), 0);
    // The name counts tags only, so two categories without a tag still give an undo step, named
    // for zero tags.
    EXPECT_EQ(undo->undoActionName(), "Import 0 Tags");
    import(TagExportData{{}, {makeTag("x", 1, 1)}, {}});
    EXPECT_EQ(undo->undoActionName(), "Import Tag");
}

TEST_F(TagImport, ANonFiniteOffsetImportsNothing) {
    // With an offset that is not a number no start can be worked out, so the tag is left out and
    // not counted as adjusted.
    EXPECT_EQ(import(file({makeTag("x", 1, 1, categoryA.id)}), std::nan("")), 0);
    EXPECT_TRUE(store->tags().empty());
}

TEST_F(TagStoreTest, ExportWritesASealedCompactTrackFile) {
    TestSupport::TempDir dir;
    const TagCategory category{QUuid::createUuid(), "C", {}, true};
    seed({makeTag("A", 1, 2, category.id)}, {category});
    const QString path = dir.filePath("match.zentu-track");
    store->exportTags(QUrl::fromLocalFile(path), std::nullopt);

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray sealed = written.readAll();
    EXPECT_TRUE(sealed.startsWith(ZentuCrypto::magic()));
    const QByteArray json = ZentuCrypto::open(sealed);
    // Without rows the key is left out of the JSON altogether, not written as an empty list, and
    // decoding gives back no row list.
    EXPECT_FALSE(JsonCoding::parseObject(json).contains("trackRows"));
    // The date form has to be the one the export wrote, as the number stored for a date doesn't
    // say where its count begins.
    const TagExportData back = TagExportData::decode(json, JsonDateForm::secondsSinceReferenceDate);
    EXPECT_EQ(back.tags, store->tags());
    EXPECT_EQ(back.categories, store->categories());
    EXPECT_FALSE(back.trackRows);
    // An export only reads the store, so listeners hear nothing.
    EXPECT_TRUE(events.isEmpty());

    const std::vector<TrackRow> rows{{QUuid::createUuid(),
                                      "A",
                                      {},
                                      {},
                                      1,
                                      QDateTime::currentDateTimeUtc(),
                                      QDateTime::currentDateTimeUtc()}};
    // Writes to the same path again, this time with rows, so it also covers a destination that
    // already exists.
    store->exportTags(QUrl::fromLocalFile(path), rows);
    QFile rewritten(path); // the export replaced the file
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    const TagExportData withRows = TagExportData::decode(ZentuCrypto::open(rewritten.readAll()),
                                                         JsonDateForm::secondsSinceReferenceDate);
    ASSERT_TRUE(withRows.trackRows);
    EXPECT_EQ(withRows.trackRows->at(0).label, "A");
}

TEST_F(TagStoreTest, AFailedExportLeavesTheDestinationAsItWas) {
    TestSupport::TempDir dir;
    const QString path = dir.write("old.zentu-track", "previous content");
    VideoTag broken = makeTag("A", 1, 2);
    // JSON has no way to write a value that is not a number, so this tag can't be exported.
    broken.timestamp = std::nan("");
    seed({broken});
    EXPECT_THROW(store->exportTags(QUrl::fromLocalFile(path), std::nullopt), ZentuError);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The old bytes must still be there, so the export may not empty or overwrite the destination
    // before it has something valid to put in it.
    EXPECT_EQ(file.readAll(), "previous content");

    // With a tag that can be written, only the missing folder is left to make the export fail. The
    // export reports this and doesn't create the folder.
    seed({makeTag("A", 1, 2)});
    EXPECT_THROW(
        store->exportTags(QUrl::fromLocalFile(dir.filePath("missing/folder/x.zentu-track")), std::nullopt),
        ZentuError);
}
