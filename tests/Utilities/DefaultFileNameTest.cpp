/*
 * Checks that both name builders lead with a zero-padded date and that only makeUnique appends the
 * time, as _140709.
 */
#include "Utilities/DefaultFileName.h"

#include <gtest/gtest.h>

TEST(DefaultFileName, DatePrefixAndTimeSuffix) {
    const QDateTime date(QDate(2026, 3, 5), QTime(14, 7, 9), Qt::LocalTime);
    EXPECT_EQ(DefaultFileName::make("Game", date), "2026.03.05_Game");
    EXPECT_EQ(DefaultFileName::makeUnique("Game", date), "2026.03.05_Game_140709");
    EXPECT_EQ(DefaultFileName::make("a/b:c", date), "2026.03.05_a/b:c");
}
