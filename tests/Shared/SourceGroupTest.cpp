/*
 * Checks how a position on one global timeline maps to a source and a local time in it, and back,
 * with sources laid end to end in entry order. The same file checks the timecode text made from a
 * media time.
 */
#include "Shared/SourceGroup.h"
#include "Shared/TimeUtilities.h"

#include <gtest/gtest.h>

#include <cmath>

using Platform::MediaTime;

namespace {
SourceGroup group(std::initializer_list<std::pair<const char*, double>> entries) {
    SourceGroup g;
    for (const auto& [key, duration] : entries) {
        g.entries.push_back({QString::fromLatin1(key), duration});
    }
    return g;
}
} // namespace

TEST(SourceGroup, EmptyGroupAnswersNothing) {
    const SourceGroup empty;
    EXPECT_TRUE(empty.orderedKeys().isEmpty());
    EXPECT_FALSE(empty.cumulativeOffset("A"));
    EXPECT_FALSE(empty.globalTime("A", 1));
    EXPECT_FALSE(empty.localTime(1));
}

// A source's end belongs to the next one: 9.999 is in A, 10 is B at 0. Times before the start and
// NaN give the first source at 0, and 45 is past the total of 30, so it gives B at its end, 20. A
// source of zero length is skipped when another follows (abc at 10 gives C) but still answers when
// it is last.
TEST(SourceGroup, GlobalToLocalWalk) {
    struct Case {
        SourceGroup group;
        double global;
        QString key;
        double local;
    };
    const SourceGroup ab = group({{"A", 10}, {"B", 20}});
    const SourceGroup abc = group({{"A", 10}, {"B", 0}, {"C", 20}});
    const SourceGroup aZero = group({{"A", 10}, {"B", 0}});
    const SourceGroup one = group({{"A", 30}});
    for (const Case& c :
         {Case{ab, 9.999, "A", 9.999}, Case{ab, 10, "B", 0}, Case{ab, -3, "A", 0}, Case{ab, 45, "B", 20},
          Case{ab, std::nan(""), "A", 0}, Case{abc, 10, "C", 0}, Case{aZero, 10, "B", 0},
          Case{aZero, 12, "B", 0}, Case{one, 50, "A", 30}, Case{one, 12, "A", 12}}) {
        const auto local = c.group.localTime(c.global);
        ASSERT_TRUE(local);
        EXPECT_EQ(local->key, c.key) << c.global;
        EXPECT_DOUBLE_EQ(local->local, c.local) << c.global;
    }
    EXPECT_EQ(ab.cumulativeOffset("B"), 10.0);
    // B starts after A's 10 seconds, so 5 seconds into B is 15.
    EXPECT_EQ(ab.globalTime("B", 5), 15.0);
    EXPECT_FALSE(ab.globalTime("C", 5));
    EXPECT_EQ(ab.index("B"), 1u);
}

// A repeated key adds no entry. A duration of 0 means not known yet: the first real value, 5400,
// replaces it, and neither 6000 nor a later 0 changes it again.
TEST(SourceGroup, AppendKeepsKnownDurations) {
    SourceGroup g;
    g.append("A", 0);
    g.append("A", 5400);
    EXPECT_EQ(g.entries[0].duration, 5400);
    g.append("A", 6000);
    g.append("A", 0);
    EXPECT_EQ(g.entries[0].duration, 5400);
    g.append("B", 0);
    EXPECT_EQ(g.orderedKeys(), QStringList({"A", "B"}));
    EXPECT_EQ(g.entries[1].duration, 0);
}

// An empty list of entries is valid, but a missing list, a missing duration or a key of the wrong
// type throws.
TEST(SourceGroup, JsonNeedsEveryKey) {
    const SourceGroup g = group({{"file:///a.mp4", 10.5}, {"file:///b.mp4", 0}});
    EXPECT_EQ(SourceGroup::fromJson(g.toJson()), g);
    EXPECT_TRUE(SourceGroup::fromJson(QJsonObject{{"entries", QJsonArray{}}}).isEmpty());
    EXPECT_THROW(SourceGroup::fromJson(QJsonObject{}), JsonDecodeError);
    EXPECT_THROW(SourceGroup::fromJson(QJsonObject{{"entries", QJsonArray{QJsonObject{{"sourceKey", "x"}}}}}),
                 JsonDecodeError);
    EXPECT_THROW(SourceGroup::fromJson(
                     QJsonObject{{"entries", QJsonArray{QJsonObject{{"sourceKey", 1}, {"duration", 1}}}}}),
                 JsonDecodeError);
}

TEST(TimeUtilities, Timecode) {
    struct Case {
        MediaTime time;
        const char* text;
    };
    // Fractions are cut, not rounded: 59.9 stays 00:59. Hours appear from 3600 seconds and may
    // pass two digits; 3725 is 3600 + 2 * 60 + 5, so 01:02:05. Negative, invalid and indefinite
    // times give 00:00.
    for (const Case& c :
         {Case{MediaTime(0, 600), "00:00"}, Case{MediaTime::fromSeconds(59.9), "00:59"},
          Case{MediaTime::fromSeconds(3599.99), "59:59"}, Case{MediaTime(3600, 1), "01:00:00"},
          Case{MediaTime(3725, 1), "01:02:05"}, Case{MediaTime(360000, 1), "100:00:00"},
          Case{MediaTime::fromSeconds(-0.5), "00:00"}, Case{MediaTime::fromSeconds(-5), "00:00"},
          Case{MediaTime::fromSeconds(-3725), "00:00"}, Case{MediaTime::invalid(), "00:00"},
          Case{MediaTime::indefinite(), "00:00"}}) {
        EXPECT_EQ(TimeUtilities::formatTimecode(c.time), QString::fromLatin1(c.text));
    }
}
