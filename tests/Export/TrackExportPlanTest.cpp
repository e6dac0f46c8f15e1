// The plan of a tag export: stretches per file, merged where they overlap, and the missing videos.
#include "Export/TrackExportPlan.h"
#include "Export/ExportTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using Platform::MediaTime;

namespace {

// Gives tags to TrackExportPlan::make() together with a resolver that plays the part of the file
// lookup, and compares the planned stretches in seconds. The paths under /videos are only names;
// no movie is made for them. Beside the merging, the tests cover tags whose video the resolver
// does not find and tags whose times are not finite. A tag's duration is optional here, because
// one without it is a moment with a fixed length.
VideoTag tag(const QString& file, double start, std::optional<double> duration) {
    VideoTag t;
    t.id = QUuid::createUuid();
    t.timestamp = start;
    t.duration = duration;
    t.videoURL = QUrl::fromLocalFile("/videos/" + file);
    return t;
}

// Every tag resolves to its own file except those of the files named missing.
std::function<std::optional<QUrl>(const VideoTag&)> resolver(const QStringList& missing = {}) {
    // The list is captured by value, because the returned function outlives the argument, which
    // may be a temporary.
    return [missing](const VideoTag& t) -> std::optional<QUrl> {
        if (missing.contains(t.videoURL.fileName()))
            return std::nullopt;
        return t.videoURL;
    };
}

struct Stretch {
    QString file;
    double start;
    double end;
};

// Keeps the order of the plan's segments, since the expected lists check the order as well as the
// times.
std::vector<Stretch> stretches(const TrackExportPlan::Plan& plan) {
    std::vector<Stretch> result;
    for (const auto& s : plan.segments)
        result.push_back({s.sourceURL.fileName(), s.range.start.seconds(), s.range.end().seconds()});
    return result;
}

} // namespace

TEST(TrackExportPlan, MergesOverlappingStretchesOfOneFileInTagOrder) {
    struct Case {
        const char* name;
        std::vector<VideoTag> tags;
        std::vector<Stretch> expected;
    };
    // A stretch grows to take in a later tag of the same file that overlaps it, and keeps its
    // place: 10 to 15 with 12 to 18 becomes 10 to 18, still ahead of b.mp4. In the widened case, 4
    // to 11 overlaps both earlier stretches but joins only the first, so 0 to 11 and 10 to 15 stay
    // separate. The empty range 5 to 5 lies inside 4 to 6 and becomes it.
    const std::vector<Case> cases{
        {"nothing", {}, {}},
        {"a moment lasts 3 s", {tag("a.mp4", 7, std::nullopt)}, {{"a.mp4", 7, 10}}},
        {"overlap", {tag("a.mp4", 10, 5), tag("a.mp4", 12, 8)}, {{"a.mp4", 10, 20}}},
        {"touching stays apart",
         {tag("a.mp4", 10, 5), tag("a.mp4", 15, 5)},
         {{"a.mp4", 10, 15}, {"a.mp4", 15, 20}}},
        {"other files in between",
         {tag("a.mp4", 10, 5), tag("b.mp4", 0, 5), tag("a.mp4", 12, 6)},
         {{"a.mp4", 10, 18}, {"b.mp4", 0, 5}}},
        {"a widened stretch is not compared again",
         {tag("a.mp4", 0, 5), tag("a.mp4", 10, 5), tag("a.mp4", 4, 7)},
         {{"a.mp4", 0, 11}, {"a.mp4", 10, 15}}},
        {"an empty range is widened by a later tag over it",
         {tag("a.mp4", 5, 0), tag("a.mp4", 4, 2)},
         {{"a.mp4", 4, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TrackExportPlan::Plan plan = TrackExportPlan::make(c.tags, resolver());
        const std::vector<Stretch> got = stretches(plan);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].file, c.expected[i].file);
            EXPECT_DOUBLE_EQ(got[i].start, c.expected[i].start);
            EXPECT_DOUBLE_EQ(got[i].end, c.expected[i].end);
        }
        EXPECT_TRUE(plan.missingNames.isEmpty());
    }
}

TEST(TrackExportPlan, ListsMissingVideosOnceSortedAndCountsTheirTags) {
    const std::vector<VideoTag> tags{tag("game1.mp4", 0, 2), tag("kept.mp4", 1, 2), tag("a.mp4", 3, 2),
                                     tag("game1.mp4", 9, 2)};
    // Two tags of game1.mp4 and one of a.mp4 make 3 tags but only 2 names. The plan is still made,
    // with a segment for the tag that could be resolved.
    const TrackExportPlan::Plan plan = TrackExportPlan::make(tags, resolver({"game1.mp4", "a.mp4"}));
    EXPECT_EQ(plan.missingNames, (QStringList{"a.mp4", "game1.mp4"}));
    EXPECT_EQ(plan.missingTagCount, 3);
    ASSERT_EQ(plan.segments.size(), 1u);
    EXPECT_EQ(plan.segments.front().sourceURL.fileName(), "kept.mp4");

    // Unicode scalar order, not the locale's: "Z" before "a", and "é" (NFC) after "z".
    QStringList names{"zeta.mp4", "\u00e9t\u00e9.mp4", "Zulu.mp4", "alpha.mp4"};
    TrackExportPlan::sortByScalars(names);
    EXPECT_EQ(names, (QStringList{"Zulu.mp4", "alpha.mp4", "zeta.mp4", "\u00e9t\u00e9.mp4"}));
}

TEST(TrackExportPlan, RefusesTimesThatAreNotNumbers) {
    // The first tag has no usable start and the second no finite end, so both are refused and
    // counted, and the third is planned alone.
    const std::vector<VideoTag> tags{tag("a.mp4", std::nan(""), 2), tag("a.mp4", 1, INFINITY),
                                     tag("a.mp4", 4, 1)};
    const TrackExportPlan::Plan plan = TrackExportPlan::make(tags, resolver());
    EXPECT_EQ(plan.refusedTagCount, 2);
    ASSERT_EQ(plan.segments.size(), 1u);
    // 4 s is written as 2400 units of 1/600 s, so the start is compared as a media time and not as
    // rounded seconds.
    EXPECT_EQ(plan.segments.front().range.start, MediaTime(4 * 600, 600));
}
