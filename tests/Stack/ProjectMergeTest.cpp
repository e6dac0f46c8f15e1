/*
 * Checks how an incoming project is folded into a base one, one kind of content at a time: source
 * durations, track rows, categories, tags and stacks. The helpers build fixtures with fixed dates
 * and fresh ids, and flatten results into short strings such as "Pass:2", so one comparison covers
 * both content and order. Two results feed later steps: the category lists decide which category a
 * tag ends up in, and the renewed ids from the tag merge must be handed to the stack merge so that
 * clips still find their tags. Stacks travel as encoded bytes, so tests can tell an untouched
 * stack from one that was decoded and written again.
 */
#include "Stack/ProjectMerge.h"

#include "Stack/StackTypes.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Fixtures are stamped with this old date, so a modifiedAt later than it shows that the merge
// itself changed the object.
const QDateTime kEarly = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
const QDateTime kLate = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
const QUrl kVideo = QUrl::fromLocalFile("/videos/game.mov");

// The id is new on each call, so two rows with one label can match by label alone. The date passed
// in serves as both creation and modification time.
TrackRow trackRow(const QString& label, int order = 1, const QDateTime& created = kEarly) {
    return {QUuid::createUuid(), label, {1, 0, 0, 1}, {1, 1, 1, 1}, order, created, created};
}

// Gives "label:order" in the sequence of the rows, so a wrong position and a wrong order number
// both fail the same comparison.
QStringList labels(const std::vector<TrackRow>& rows) {
    QStringList list;
    for (const TrackRow& row : rows) {
        list << row.label + ":" + QString::number(row.order);
    }
    return list;
}

// The default id is made anew at each call, because C++ evaluates default arguments per call. Pass
// an id to build two categories that share one.
TagCategory category(const QString& name, QUuid id = QUuid::createUuid()) {
    return {id, name, {0, 0, 1, 1}, true};
}

// Title, duration and dates are fixed, so two calls with the same start, video and category give
// duplicates by content even though their ids differ.
VideoTag tag(double start, const QUrl& url = kVideo, QUuid categoryId = QUuid(),
             QUuid id = QUuid::createUuid()) {
    VideoTag made;
    made.id = id;
    made.timestamp = start;
    made.duration = 2;
    made.categoryId = categoryId;
    made.title = "Pass";
    made.videoURL = url;
    made.createdAt = kEarly;
    made.modifiedAt = kEarly;
    return made;
}

// The id is set after make() so that a test can choose it. Two calls with the same tag give two
// different items unless the id is passed too.
StackItem clipOf(const QUuid& tagId, QUuid id = QUuid::createUuid()) {
    StackItem item = StackItem::make(StackItemContent::clip({tagId, kVideo, 0, 1, 0, 1}));
    item.id = id;
    return item;
}

StackRow stackRow(const QString& name, std::vector<StackItem> items,
                  std::optional<CodableColor> colour = {}) {
    StackRow row = StackRow::make(name, std::nullopt, colour);
    row.items = std::move(items);
    return row;
}

// The dates are overwritten after make() so that the modifiedAt checks have a known starting
// point.
QByteArray stackBytes(std::vector<StackRow> rows) {
    Stack stack = Stack::make(kVideo);
    stack.createdAt = kEarly;
    stack.modifiedAt = kEarly;
    stack.rows = std::move(rows);
    return stack.encode();
}

// Gives "name:item count" per row. It reads through decode(), so items that decoding throws away
// are not counted.
QStringList rowsOf(const QByteArray& bytes) {
    QStringList list;
    for (const StackRow& row : Stack::decode(bytes).rows) {
        list << row.name + ":" + QString::number(row.items.size());
    }
    return list;
}

} // namespace

// A base duration counts as missing when it is zero or negative: with 0 or -1 in the base, the
// incoming 30 is taken, while 12 stands against 30. NaN in the base is not treated as missing, and
// an incoming NaN does not replace a 0.
TEST(ProjectMergeTest, SourcesKeepBaseOrderAndGainOnlyMissingDurations) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double base;
        double incoming;
        double merged;
    } cases[] = {{12, 30, 12}, {0, 30, 30}, {-1, 30, 30}, {0, 0, 0}, {kNaN, 30, kNaN}, {0, kNaN, 0}};
    for (const auto& test : cases) {
        SourceGroup base{{{"file:///a.mov", test.base}}};
        // The incoming group lists b before a, so finding a first in the result shows that base
        // entries lead and new ones are appended.
        SourceGroup incoming{{{"file:///b.mov", 5}, {"file:///a.mov", test.incoming}}};
        const SourceGroup merged = ProjectMerge::mergedSourceGroup(base, incoming);
        ASSERT_EQ(merged.entries.size(), 2u);
        EXPECT_EQ(merged.entries[0].sourceKey, "file:///a.mov");
        EXPECT_EQ(merged.entries[1].sourceKey, "file:///b.mov");
        // NaN is not equal to itself, so this case needs isnan() rather than EXPECT_EQ.
        if (std::isnan(test.merged)) {
            EXPECT_TRUE(std::isnan(merged.entries[0].duration));
        } else {
            EXPECT_EQ(merged.entries[0].duration, test.merged) << test.base << " " << test.incoming;
        }
    }
}

TEST(ProjectMergeTest, RowsAreDroppedByLabelAndSortedByTemplate) {
    const std::vector<TrackRow> base = {trackRow("Shot", 2), trackRow("Pass", 1)};
    const std::vector<TrackRow> incoming = {trackRow("Pass", 9), trackRow("Foul", 1, kLate),
                                            trackRow("Foul", 3), trackRow("Run", 2, kEarly)};
    // With an empty template nothing is sorted or renumbered: Shot:2 stays ahead of Pass:1.
    // Incoming Pass:9 gives way to the base row, and Foul:3 gives way to Foul:1, so labels are
    // also compared among the incoming rows.
    EXPECT_EQ(labels(ProjectMerge::mergedTrackRows(base, incoming, {})),
              QStringList({"Shot:2", "Pass:1", "Foul:1", "Run:2"}));

    const auto merged = ProjectMerge::mergedTrackRows(base, incoming, {{"Shot", 0}, {"Foul", 1}});
    // Orders: Shot 0, Pass 1 (early), Foul 1 (late), Run 2 (kept, not in the template).
    EXPECT_EQ(labels(merged), QStringList({"Shot:0", "Pass:1", "Foul:1", "Run:2"}));
    // Shot moved from order 2 to 0, so it gets the current time. Pass kept order 1 and therefore
    // keeps its old date.
    EXPECT_GT(merged[0].modifiedAt, kLate);
    EXPECT_EQ(merged[1].modifiedAt, kEarly);

    // Equal order and date: base rows first.
    const auto tied = ProjectMerge::mergedTrackRows({trackRow("B", 1)}, {trackRow("A", 1)}, {{"Z", 0}});
    EXPECT_EQ(labels(tied), QStringList({"B:1", "A:1"}));
}

// Incoming categories are compared with the base alone, by id or by name. The two new Foul
// categories therefore both survive, unlike track rows, where a repeated incoming label is
// dropped.
TEST(ProjectMergeTest, CategoriesAreDroppedByBaseIdOrName) {
    const TagCategory pass = category("Pass");
    const TagCategory shot = category("Shot");
    const TagCategory sameId = category("Renamed", pass.id);
    const TagCategory sameName = category("Shot");
    const TagCategory fresh = category("Foul");
    const TagCategory freshTwin = category("Foul");
    const auto merged = ProjectMerge::mergedCategories({pass, shot}, {sameId, sameName, fresh, freshTwin});
    EXPECT_EQ(merged, (std::vector<TagCategory>{pass, shot, fresh, freshTwin}));
}

// Only the same tag is left out: the same video, title, category (after mapping), start and
// duration. Another tag starting at the same moment of the same video is kept.
TEST(ProjectMergeTest, TagsMergeDroppingOnlyTrueDuplicatesWithCategoriesMapped) {
    const TagCategory basePass = category("Pass");
    const TagCategory baseShot = category("Shot");
    const TagCategory incomingPass = category("Pass");               // new id, base name
    const TagCategory incomingShot = category("Other", baseShot.id); // base id, other name
    const TagCategory incomingNew = category("Foul");
    // In neither category list, so there is nothing to map it to and the tag keeps it as it is.
    const QUuid unknownCategory = QUuid::createUuid();
    const std::vector<VideoTag> base = {tag(1.5, kVideo, basePass.id)};
    const auto titled = [](VideoTag made, const QString& title) {
        made.title = title;
        return made;
    };
    const auto lasting = [](VideoTag made, std::optional<double> duration) {
        made.duration = duration;
        return made;
    };

    // The category column holds the id expected after mapping, and is read just for tags that are
    // added. In the first case incomingPass maps by name to basePass, which makes the tag equal to
    // the base one. At the same 1.5 seconds a Foul tag is kept, because its category has no base
    // match and so still differs.
    const struct {
        VideoTag incoming;
        bool added;
        QUuid category;
    } cases[] = {
        {tag(1.5, kVideo, incomingPass.id), false, {}},
        {tag(1.5, kVideo, basePass.id), false, {}},
        {titled(tag(1.5, kVideo, basePass.id), "Shot"), true, basePass.id},
        {tag(1.5, kVideo, incomingNew.id), true, incomingNew.id},
        {lasting(tag(1.5, kVideo, basePass.id), 3), true, basePass.id},
        {lasting(tag(1.5, kVideo, basePass.id), std::nullopt), true, basePass.id},
        {tag(1.5, QUrl::fromLocalFile("/videos/other.mov"), incomingPass.id), true, basePass.id},
        {tag(2.5, kVideo, incomingShot.id), true, baseShot.id},
        {tag(3.5, kVideo, incomingNew.id), true, incomingNew.id},
        {tag(4.5, kVideo, unknownCategory), true, unknownCategory},
    };
    for (const auto& test : cases) {
        // The same tag is passed in twice. A total of 2 rather than 3 shows that a tag is also
        // checked against those just added, and the empty renewedIds shows that the dropped copy's
        // repeated id caused no renewal.
        const auto merged =
            ProjectMerge::mergedTags(base, {test.incoming, test.incoming}, {basePass, baseShot},
                                     {incomingPass, incomingShot, incomingNew});
        ASSERT_EQ(merged.tags.size(), test.added ? 2u : 1u) << test.incoming.timestamp;
        EXPECT_EQ(merged.tags[0], base[0]);
        if (test.added) {
            EXPECT_EQ(merged.tags[1].categoryId, test.category);
            EXPECT_EQ(merged.tags[1].id, test.incoming.id);
            EXPECT_EQ(merged.tags[1].timestamp, test.incoming.timestamp);
        }
        EXPECT_TRUE(merged.renewedIds.empty());
    }
}

TEST(ProjectMergeTest, AnIncomingTagWhoseIdTheBaseUsesIsRenewedAndItsClipsFollow) {
    const QUuid sharedId = QUuid::createUuid();
    // The incoming tag at 1 second is a true duplicate and is dropped. The one at 7 seconds is
    // different but carries an id the base already uses, so it gets a new id, and renewedIds
    // records the pair from old to new.
    const auto merged = ProjectMerge::mergedTags(
        {tag(1, kVideo, QUuid(), sharedId)},
        {tag(1, kVideo, QUuid(), sharedId), tag(7, kVideo, QUuid(), sharedId)}, {}, {});
    ASSERT_EQ(merged.tags.size(), 2u);
    ASSERT_EQ(merged.renewedIds.size(), 1u);
    const QUuid fresh = merged.renewedIds.at(sharedId);
    EXPECT_EQ(merged.tags[1].id, fresh);
    EXPECT_NE(fresh, sharedId);

    // The tag merge has to run first, since its map is what redirects the clip. Without it the
    // clip would still point to sharedId, which now belongs to the base tag at 1 second.
    const std::map<QString, QByteArray> stacks = ProjectMerge::mergedStacks(
        {}, {{"Game", stackBytes({stackRow("Pass", {clipOf(sharedId)})})}}, {}, merged.renewedIds);
    EXPECT_EQ(Stack::decode(stacks.at("Game")).rows[0].items[0].content.asClip()->sourceTagId, fresh);
}

TEST(ProjectMergeTest, StacksFoldByNameRowNameAndColour) {
    const CodableColor red{1, 0, 0, 1};
    const QUuid tagId = QUuid::createUuid();
    // Held by the base, so this item's id is already taken. Clips made later from the same tagId
    // have other ids and count as separate items.
    const StackItem shared = clipOf(tagId);
    const StackRow basePass = stackRow("Pass", {shared});
    const QByteArray base = stackBytes({basePass, stackRow("Shot", {})});
    // Has the base row's id under another name: name and colour must decide the match, not the id.
    StackRow clashingRow = stackRow("Renamed", {clipOf(tagId)});
    clashingRow.id = basePass.id;

    // Rows are matched by name and colour, items by id. In the first case shared is skipped and
    // the other clip is added, so Pass goes from 1 to 2. An unmatched row is added even when it
    // ends up empty, as in New:0.
    const struct {
        const char* what;
        std::vector<StackRow> incoming;
        QStringList rows;
    } cases[] = {
        {"held items are skipped", {stackRow("Pass", {shared, clipOf(tagId)})}, {"Pass:2", "Shot:0"}},
        {"another colour is another row",
         {stackRow("Pass", {clipOf(tagId)}, red)},
         {"Pass:1", "Shot:0", "Pass:1"}},
        {"all duplicates, no match", {stackRow("New", {shared})}, {"Pass:1", "Shot:0", "New:0"}},
        {"all duplicates, a match", {stackRow("Shot", {shared})}, {"Pass:1", "Shot:0"}},
        {"a clashing row id", {clashingRow}, {"Pass:1", "Shot:0", "Renamed:1"}},
        {"an item twice",
         {stackRow("Pass", {clipOf(tagId, QUuid(shared.id))}), stackRow("X", {shared})},
         {"Pass:1", "Shot:0", "X:0"}},
    };
    for (const auto& test : cases) {
        const auto merged =
            ProjectMerge::mergedStacks({{"Game", base}}, {{"Game", stackBytes(test.incoming)}}, {});
        ASSERT_EQ(merged.size(), 1u);
        // Decoding drops repeated ids: whatever the fold adds must survive it.
        EXPECT_EQ(rowsOf(merged.at("Game")), test.rows) << test.what;
        // Holds for the case that adds nothing as well: a stack present on both sides is restamped
        // whenever it is folded.
        EXPECT_GT(Stack::decode(merged.at("Game")).modifiedAt, kEarly) << test.what;
    }
}

TEST(ProjectMergeTest, StacksAreAddedKeptOrDroppedWhole) {
    const QByteArray good = stackBytes({stackRow("Pass", {clipOf(QUuid::createUuid())})});
    Stack web = Stack::decode(good);
    // One clip with a web address is enough to keep the entire stack out; the item is not simply
    // removed.
    web.rows[0].items[0].content.setVideoURL(QUrl("https://example.com/v.mp4"));
    Stack escaping = Stack::decode(good);
    // The image name climbs out of its folder with "..", which also rejects the stack as a whole.
    escaping.rows[0].items = {StackItem::make(StackItemContent::stopFrame({kVideo, 1, 2, "../x.png"}))};

    // Base entries are kept even when unreadable, so Broken is not replaced by the good incoming
    // stack of that name. Incoming entries must decode and pass the checks before they are added.
    const auto merged = ProjectMerge::mergedStacks({{"Broken", "not json"}, {"Kept", good}},
                                                   {{"Broken", good},
                                                    {"New", good},
                                                    {"Web", web.encode()},
                                                    {"Escaping", escaping.encode()},
                                                    {"Junk", "{"}},
                                                   {});
    EXPECT_EQ(merged.at("Broken"), "not json");
    EXPECT_EQ(merged.at("Kept"), good);
    EXPECT_EQ(merged.at("New"), good);
    EXPECT_EQ(merged.count("Web"), 0u);
    EXPECT_EQ(merged.count("Escaping"), 0u);
    EXPECT_EQ(merged.count("Junk"), 0u);
}

// Named rows gather where the first of them stood: X, B, Y, A with the template A, B becomes X, A,
// B, Y. Both base and incoming stacks go through this step, and bytes that cannot be decoded pass
// through unchanged.
TEST(ProjectMergeTest, ATemplateOrderReordersEveryStackAndKeepsOrderedBytes) {
    const QByteArray ordered = stackBytes({stackRow("A", {}), stackRow("B", {})});
    const QByteArray unordered =
        stackBytes({stackRow("X", {}), stackRow("B", {}), stackRow("Y", {}), stackRow("A", {})});
    const auto merged =
        ProjectMerge::mergedStacks({{"One", ordered}, {"Bad", "x"}}, {{"Two", unordered}}, {"A", "B"});
    // Already in template order, so the bytes must be identical, with no new modification date.
    EXPECT_EQ(merged.at("One"), ordered);
    EXPECT_EQ(merged.at("Bad"), "x");
    EXPECT_EQ(rowsOf(merged.at("Two")), QStringList({"X:0", "A:0", "B:0", "Y:0"}));
    EXPECT_GT(Stack::decode(merged.at("Two")).modifiedAt, kEarly);
}
