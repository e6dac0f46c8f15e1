/*
 * Checks how media times are built from seconds, compared, added, rescaled and clamped. Times made
 * from seconds count 600 ticks a second, while sums and comparisons have to hold across differing
 * scales. Invalid, infinite and indefinite values join the same ordering, and clamping relies on
 * that order.
 */
#include "Platform/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using Platform::MediaTime;

TEST(MediaTime, FromSecondsRoundsToTheNearestTick) {
    struct Case {
        double seconds;
        std::int64_t value;
    };
    // 0.0008 s is 0.48 tick and gives 0, while 0.0009 s is 0.54 tick and gives 1; negative times
    // mirror this.
    const Case cases[] = {{0.0, 0},      {1.0, 600},        {0.0008, 0},      {0.0009, 1},
                          {-0.0009, -1}, {1.0 / 29.97, 20}, {3600.5, 2160300}};
    for (const Case& c : cases) {
        const MediaTime time = MediaTime::fromSeconds(c.seconds);
        EXPECT_TRUE(time.isNumeric());
        EXPECT_EQ(time.value(), c.value) << c.seconds;
        EXPECT_EQ(time.timeScale(), 600);
    }
    EXPECT_FALSE(MediaTime::fromSeconds(std::nan("")).isValid());
    EXPECT_FALSE(MediaTime::fromSeconds(std::numeric_limits<double>::infinity()).isValid());
    // Finite, but 6e32 ticks do not fit in 64 bits.
    EXPECT_FALSE(MediaTime::fromSeconds(1e30).isValid());
}

TEST(MediaTime, ComparesAndAddsAcrossTimeScales) {
    const MediaTime a(1, 30);   // 1/30 s
    const MediaTime b(20, 600); // 1/30 s
    const MediaTime c(1001, 30000);
    EXPECT_EQ(a, b);
    EXPECT_LT(a, c); // 1001/30000 is a little over 1/30
    // 5/150 + 6/150: the sum is a whole number of ticks at neither 30 nor 25, so it needs a common
    // scale.
    const MediaTime sum = a + MediaTime(1, 25);
    EXPECT_EQ(sum, MediaTime(11, 150));
    EXPECT_DOUBLE_EQ(sum.seconds(), 11.0 / 150);
    EXPECT_EQ(MediaTime(1, 2) - MediaTime(1, 3), MediaTime(1, 6));
    EXPECT_EQ(MediaTime(3, 90000).convertScale(600).value(), 0);
    EXPECT_EQ(MediaTime(75, 90000).convertScale(600).value(), 1); // 0.5 tick rounds away from zero
}

TEST(MediaTime, InvalidAndIndefiniteTimesBehave) {
    const MediaTime invalid;
    const MediaTime indefinite = MediaTime::indefinite();
    EXPECT_FALSE(invalid.isValid());
    EXPECT_TRUE(indefinite.isValid());
    EXPECT_FALSE(indefinite.isNumeric());
    EXPECT_TRUE(std::isnan(indefinite.seconds()));
    // With the next two checks this fixes one order: invalid, numbers, positive infinity,
    // indefinite.
    EXPECT_LT(invalid, MediaTime::zero());
    EXPECT_LT(MediaTime(1'000'000, 1), MediaTime::positiveInfinity());
    EXPECT_LT(MediaTime::positiveInfinity(), indefinite);
    EXPECT_FALSE((MediaTime(1, 1) + invalid).isValid());
    EXPECT_TRUE((MediaTime(1, 1) + indefinite).isIndefinite());
    EXPECT_EQ(indefinite, MediaTime::indefinite());
}

TEST(MediaTime, ClampsIntoARange) {
    const MediaTime start(10, 1);
    const MediaTime end(20, 1);
    EXPECT_EQ(MediaTime(5, 1).clamped(start, end), start);
    EXPECT_EQ(MediaTime(25, 1).clamped(start, end), end);
    EXPECT_EQ(MediaTime(15, 1).clamped(start, end), MediaTime(15, 1));
    // An indefinite end sorts above the numbers, so it sets no upper limit.
    EXPECT_EQ(MediaTime(25, 1).clamped(start, MediaTime::indefinite()), MediaTime(25, 1));
    EXPECT_TRUE(MediaTime::indefinite().clamped(start, end).isIndefinite());
}
