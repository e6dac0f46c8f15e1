#include "Recording/Stream/ClimbGovernor.h"

#include <gtest/gtest.h>

using Decision = ClimbGovernor::Decision::Kind;
using Outcome = ClimbGovernor::ProbeOutcome;

TEST(ClimbGovernor, CalmSpacingAndTwoGoodProbes) {
    ClimbGovernor climb(0);
    climb.noteFailedSeconds(0, 0);
    EXPECT_EQ(climb.decide(10).kind, Decision::waitForCalm);
    EXPECT_DOUBLE_EQ(climb.decide(10).quietSeconds, 10);
    ASSERT_EQ(climb.decide(30).kind, Decision::probe);
    EXPECT_EQ(climb.noteProbe(1500.0, 1000.0, 31), Outcome::waitForSecond);
    EXPECT_EQ(climb.decide(60).kind, Decision::tooSoon) << "a minute between probes";
    ASSERT_EQ(climb.decide(90).kind, Decision::probe);
    EXPECT_EQ(climb.noteProbe(1000.0, 1000.0, 91), Outcome::climb) << "at the threshold is good";
    EXPECT_EQ(climb.goodProbes, 0);

    // After the climb: no probe for a minute and 30 s of calm again.
    climb.rebaseline(100);
    EXPECT_EQ(climb.decide(120).kind, Decision::waitForCalm);
    EXPECT_EQ(climb.decide(140).kind, Decision::tooSoon);
    EXPECT_EQ(climb.decide(160).kind, Decision::probe);
}

TEST(ClimbGovernor, FailuresShortfallsAndStaleProbesStartAgain) {
    struct Case {
        const char* name;
        double secondProbeAt;
        std::optional<double> firstRate, secondRate;
        bool failedBetween;
        Outcome second;
    };
    const std::vector<Case> cases = {
        {"two good, 100 s apart", 130, 1600, 1600, false, Outcome::climb},
        {"two good, 200 s apart: the first is stale", 230, 1600, 1600, false, Outcome::waitForSecond},
        {"no answer in between", 130, std::nullopt, 1600, false, Outcome::waitForSecond},
        {"1.4x the need against 1.5x", 130, 1600, 1400, false, Outcome::shortfall},
        {"footage failed in between", 130, 1600, 1600, true, Outcome::waitForSecond},
    };
    for (const auto& c : cases) {
        ClimbGovernor climb(0);
        climb.noteFailedSeconds(0, 0);
        ASSERT_EQ(climb.decide(30).kind, Decision::probe) << c.name;
        climb.noteProbe(c.firstRate, 1500.0, 30);
        if (c.failedBetween) {
            climb.noteFailedSeconds(2.0, c.secondProbeAt - 40);
            EXPECT_EQ(climb.decide(c.secondProbeAt - 40).kind, Decision::waitForCalm) << c.name;
        }
        // The probe is taken whatever the decision says, to see what the count alone does.
        EXPECT_EQ(climb.noteProbe(c.secondRate, 1500.0, c.secondProbeAt), c.second) << c.name;
    }
}
