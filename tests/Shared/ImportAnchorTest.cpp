// The moments an import offers for lining up with the playhead, their texts, and the offset a
// choice gives.
#include "Tagging/ImportAnchor.h"
#include "Tagging/TagListReadControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Each tag gets a random id, so tags with equal titles and starts can still be told apart.
VideoTag tag(const QString& title, double start) {
    VideoTag made;
    made.id = QUuid::createUuid();
    made.title = title;
    made.timestamp = start;
    return made;
}

// The simplest global start: the tag's own time, with no offset for its source.
double ownTime(const VideoTag& tag) {
    return tag.timestamp;
}

QStringList titles(const std::vector<ImportAnchorCandidate>& candidates) {
    QStringList list;
    for (const ImportAnchorCandidate& candidate : candidates) {
        list << candidate.displayTitle();
    }
    return list;
}

} // namespace

TEST(ImportAnchorCandidate, ListsMomentsByStartAndNumbersRepeatedTitles) {
    // Deliberately out of order, so the places in the data differ from those in the list: tags[1],
    // the Goal at 10 s, becomes the first tag row.
    const TagExportData data{
        {}, {tag("Goal", 30), tag("Goal", 10), tag("B", 20), tag("A", 20), tag("Goal", 20)}, {}};
    const std::vector<ImportAnchorCandidate> list = ImportAnchorCandidate::list(data, ownTime);
    // Three tags share 20 s and are ordered by title. Numbers are given after sorting: the Goal at
    // 10 s has none, the one at 20 s is Goal 2, and the one at 30 s is Goal 3, though it comes
    // first in the data.
    EXPECT_EQ(titles(list), QStringList({"Start of their track  ·  0:00.0", "Goal  ·  0:10.0", "A  ·  0:20.0",
                                         "B  ·  0:20.0", "Goal 2  ·  0:20.0", "Goal 3  ·  0:30.0"}));
    EXPECT_EQ(list[0], ImportAnchorCandidate::trackStartRow());
    // The track's start is no tag, so its row carries a fixed id that is the same in each list.
    EXPECT_EQ(list[0].id, QUuid(QStringLiteral("00000000-0000-0000-0000-00000000BEEF")));
    EXPECT_EQ(list[1].anchor, ImportAnchor::Anchor::tag(data.tags[1].id));
    EXPECT_EQ(list[5].occurrence, 3);
    // Without tags there is nothing to line up, and the row for the track's start is left out too.
    EXPECT_TRUE(ImportAnchorCandidate::list(TagExportData{}, ownTime).empty());
}

TEST(ImportAnchorCandidate, EqualStartsAndTitlesKeepFileOrder) {
    const TagExportData data{{}, {tag("Same", 5), tag("Same", 5)}, {}};
    const std::vector<ImportAnchorCandidate> list = ImportAnchorCandidate::list(data, ownTime);
    // Row 0 is the track's start, so the tags begin at row 1.
    EXPECT_EQ(list[1].id, data.tags[0].id);
    EXPECT_EQ(list[2].id, data.tags[1].id);
    EXPECT_EQ(list[2].occurrence, 2);
}

// Listed on a worker as part of an import's job: the job's progress moves forward to the end, and a
// cancelled job stops with its cancellation.
TEST(ImportAnchorCandidate, ListingReportsProgressAndStopsWhenCancelled) {
    TagExportData data;
    for (int i = 0; i < 30'000; ++i) {
        // The starts run backwards from 15000 s to 0.5 s, so the sort has to reverse the data, and
        // each of the 8 titles repeats 3750 times.
        data.tags.push_back(tag(QStringLiteral("Drill %1").arg(i % 8), (30'000 - i) * 0.5));
    }
    TagListReadControl control;
    std::vector<double> shares;
    control.onProgress = [&shares](double share) { shares.push_back(share); };
    // One row more than there are tags, for the start of the track.
    EXPECT_EQ(ImportAnchorCandidate::list(data, ownTime, &control).size(), data.tags.size() + 1);
    // Equal neighbours pass; a share smaller than the one before it fails.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GE(shares.size(), 3u);
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);

    // Cancelled before the call, so the listing has to notice it by itself and throw instead of
    // returning a partial list.
    control.cancel();
    try {
        ImportAnchorCandidate::list(data, ownTime, &control);
        ADD_FAILURE() << "a cancelled listing went on";
    } catch (const ZentuError& error) {
        EXPECT_TRUE(TagListReadControl::isCancellation(error));
    }
}

TEST(ImportAnchorCandidate, ClockTexts) {
    // Minutes are not split into hours: 3725.5 s is 62 × 60 + 5.5, so 62:05.5. Rounding to tenths
    // comes before the split into minutes, so 59.96 gives 1:00.0 and not 0:60.0. Negative times
    // show as zero, but negative infinity shows dashes, as do the other values that are not finite
    // or are too large.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {0, "0:00.0"},         {5, "0:05.0"},          {83.5, "1:23.5"},  {3725.5, "62:05.5"},
        {-4, "0:00.0"},        {59.96, "1:00.0"},      {59.94, "0:59.9"}, {119.99, "2:00.0"},
        {0.04, "0:00.0"},      {9.96, "0:10.0"},       {1e12, "--:--.-"}, {std::nan(""), "--:--.-"},
        {INFINITY, "--:--.-"}, {-INFINITY, "--:--.-"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImportAnchorCandidate::timecode(c.seconds), QString::fromUtf8(c.text)) << c.seconds;
    }
}

TEST(ImportAnchor, OffsetLinesTheAnchorUpWithThePlayhead) {
    // The later tag comes first, so taking the first tag as the earliest would fail.
    const TagExportData data{{}, {tag("Late", 40), tag("Early", 25)}, {}};
    const auto withSourceOffset = [](const VideoTag& t) { return t.timestamp + 100; };
    // The offset is the playhead minus the anchor's global start: 100 − 40 = 60 for the late tag,
    // and 10 − 40 = −30 when the playhead is before it. An unknown id falls back to the earliest
    // tag, 100 − 25 = 75. With the source offset that tag starts at 125, so a playhead at 200
    // gives 75 again.
    const struct {
        const char* name;
        ImportAnchor choice;
        double playhead;
        ImportAnchor::GlobalStart globalStart;
        double offset;
    } cases[] = {
        {"keep", ImportAnchor::keepOriginal(), 100, ownTime, 0},
        {"tag ahead", ImportAnchor::playhead(ImportAnchor::Anchor::tag(data.tags[0].id)), 100, ownTime, 60},
        {"tag behind", ImportAnchor::playhead(ImportAnchor::Anchor::tag(data.tags[0].id)), 10, ownTime, -30},
        {"unknown tag lines up the earliest",
         ImportAnchor::playhead(ImportAnchor::Anchor::tag(QUuid::createUuid())), 100, ownTime, 75},
        {"track start", ImportAnchor::playhead(ImportAnchor::Anchor::trackStart()), 100, ownTime, 100},
        {"earliest on the global timeline", ImportAnchor::playhead(ImportAnchor::Anchor::earliestTag()), 200,
         withSourceOffset, 75},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.choice.offset(data, c.playhead, c.globalStart), c.offset) << c.name;
    }
    const TagExportData empty;
    // With no tags there is no earliest one to move, so the offset is 0. The track's start needs
    // no tag and still moves to the playhead.
    EXPECT_EQ(ImportAnchor::playhead(ImportAnchor::Anchor::earliestTag()).offset(empty, 50, ownTime), 0);
    EXPECT_EQ(ImportAnchor::playhead(ImportAnchor::Anchor::trackStart()).offset(empty, 50, ownTime), 50);
}
