// The LIVE badge's texts and the link badge's states, as the live tick drives them.
#include "Player/ui/LiveBadges.h"

#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

// The BEHIND warning enters at 3.0 s of drift and leaves below 1.5 s, showing whole seconds with
// halves rounded away from zero; a review shows GO LIVE whatever the drift.
TEST(LiveBadgeView, DriftShowsBehindWithHysteresis) {
    struct Step {
        double drift;
        const char* label;
    };
    const std::vector<std::vector<Step>> runs = {
        {{2.9, "LIVE"}, {3.0, "BEHIND 3s"}, {2.0, "BEHIND 2s"}, {1.6, "BEHIND 2s"}, {1.4, "LIVE"}},
        {{3.0, "BEHIND 3s"}, {2.5, "BEHIND 3s"}, {3.5, "BEHIND 4s"}},
        {{std::nan(""), "LIVE"}, {4.0, "BEHIND 4s"}, {std::nan(""), "LIVE"}},
    };
    for (const std::vector<Step>& run : runs) {
        LiveBadgeView badge;
        for (const Step& step : run) {
            SCOPED_TRACE(step.drift);
            badge.driftSeconds = step.drift;
            badge.applyDrift();
            EXPECT_EQ(badge.labelText(), step.label);
        }
    }
    LiveBadgeView reviewing;
    reviewing.isPinned = false;
    reviewing.driftSeconds = 5;
    reviewing.applyDrift();
    EXPECT_EQ(reviewing.labelText(), "GO LIVE");
    reviewing.isPinned = true;
    reviewing.applyPinnedAppearance();
    EXPECT_EQ(reviewing.labelText(), "BEHIND 5s");
}

TEST(LiveBadgeView, ElapsedTimeTexts) {
    struct Case {
        double seconds;
        const char* text;
    };
    LiveBadgeView badge;
    for (const Case& c : {Case{59.9, "0:59"}, Case{3599, "59:59"}, Case{3600, "1:00:00"},
                          Case{3725, "1:02:05"}, Case{-4, "0:00"}, Case{std::nan(""), "0:00"}}) {
        SCOPED_TRACE(c.seconds);
        badge.updateElapsed(c.seconds);
        EXPECT_EQ(badge.timeText(), c.text);
    }
}

// The dot pulses once a second while pinned and stands still during a review.
// A text that widens the badge (BEHIND, a longer time) keeps its right edge in the player's corner, so
// it never reaches past the picture between two layouts of the player's overlays.
TEST(LiveBadgeView, AWiderTextKeepsTheRightEdge) {
    QWidget player;
    player.resize(400, 200);
    auto* badge = new LiveBadgeView(&player);
    badge->adjustSize();
    badge->move(390 - badge->width(), 10);
    const int narrow = badge->width();
    badge->driftSeconds = 4;
    badge->applyDrift();
    badge->updateElapsed(3 * 3600);
    EXPECT_GT(badge->width(), narrow);
    EXPECT_EQ(badge->x() + badge->width(), 390);
    badge->driftSeconds = 0;
    badge->applyDrift();
    EXPECT_EQ(badge->x() + badge->width(), 390);
}

TEST(LiveBadgeView, PulsesOnlyWhilePinned) {
    LiveBadgeView badge;
    ASSERT_TRUE(QTest::qWaitFor([&] { return badge.pulseCount() >= 1; }, 2500));
    badge.isPinned = false;
    badge.applyPinnedAppearance();
    const int pulses = badge.pulseCount();
    QTest::qWait(1200);
    EXPECT_EQ(badge.pulseCount(), pulses);
}

TEST(SlowLinkBadgeView, ShowsEachKindOfStatus) {
    struct Case {
        const char* name;
        LinkStatus status;
        const char* symbol;
        const char* subject;
        const char* separator;
        int separatorLead;
        int subjectLead;
    };
    for (const Case& c : {
             Case{"warning", LinkStatus::warning({"Slow link", "3 s late"}), "\u25B2", "Slow link", "\u2022",
                  8, 6},
             Case{"warning without detail", LinkStatus::warning({"Slow link", ""}), "\u25B2", "Slow link", "",
                  0, 6},
             Case{"note", LinkStatus::note("Reconnecting"), "", "Reconnecting", "", 0, 0},
             Case{"restored", LinkStatus::restored("Link back"), "\u2713", "Link back", "", 0, 6},
         }) {
        SCOPED_TRACE(c.name);
        SlowLinkBadgeView badge;
        badge.setStatus(c.status, false);
        EXPECT_EQ(badge.shown(), c.status);
        EXPECT_FALSE(badge.isHidden());
        EXPECT_EQ(badge.symbolText(), QString::fromUtf8(c.symbol));
        EXPECT_EQ(badge.subjectText(), c.subject);
        EXPECT_EQ(badge.separatorText(), QString::fromUtf8(c.separator));
        EXPECT_EQ(badge.separatorLead(), c.separatorLead) << "no gap after the subject without a detail";
        EXPECT_EQ(badge.subjectLead(), c.subjectLead);
    }
}

// Quiet after a warning hides at once; after a restored status it fades for 0.35 s and hides at
// 0.36 s, unless a new status arrives within that time.
TEST(SlowLinkBadgeView, QuietHidesAtOnceOrFadesAfterRestored) {
    {
        SCOPED_TRACE("after a warning");
        SlowLinkBadgeView badge;
        badge.setStatus(LinkStatus::warning({"Slow link", "x"}), true);
        badge.setStatus(LinkStatus::quiet(), true);
        EXPECT_TRUE(badge.isHidden());
        EXPECT_FALSE(badge.isFadingOut());
    }
    {
        SCOPED_TRACE("after restored");
        SlowLinkBadgeView badge;
        badge.setStatus(LinkStatus::restored("Link back"), true);
        EXPECT_TRUE(badge.isPlayingEntrance());
        badge.setStatus(LinkStatus::quiet(), true);
        EXPECT_TRUE(badge.isFadingOut());
        EXPECT_FALSE(badge.isHidden()) << "still fading";
        EXPECT_TRUE(QTest::qWaitFor([&] { return badge.isHidden(); }, 2000));
        EXPECT_FALSE(badge.isFadingOut());
    }
    {
        SCOPED_TRACE("a warning during the fade");
        SlowLinkBadgeView badge;
        badge.setStatus(LinkStatus::restored("Link back"), true);
        badge.setStatus(LinkStatus::quiet(), true);
        QTest::qWait(100);
        badge.setStatus(LinkStatus::warning({"Slow link", "y"}), true);
        QTest::qWait(500);
        EXPECT_FALSE(badge.isHidden());
        EXPECT_EQ(badge.shown(), LinkStatus::warning({"Slow link", "y"}));
    }
}
