/*
 * Checks a probe that collects preview, commit and gap times during a drag and sums them up in one
 * line. Each event is recorded with three clock readings: start, preview done and commit done. A
 * summary appears when there were enough events and they were slow enough; readings that run
 * backwards are left out.
 */
#include "Track/TrimDragProbe.h"

#include <gtest/gtest.h>

namespace {

// Clock readings are in nanoseconds, so this is one millisecond.
constexpr std::uint64_t kMs = 1'000'000;

// Events 16 ms apart with the given preview and commit times in milliseconds.
TrimDragProbe probeOf(const std::vector<std::pair<double, double>>& steps, int tags = 10) {
    TrimDragProbe probe;
    probe.tagCount = tags;
    std::uint64_t at = 1000 * kMs;
    for (const auto& [preview, commit] : steps) {
        // Scales before converting to an integer, so fractions of a millisecond are kept.
        const auto previewDone = at + std::uint64_t(preview * kMs);
        probe.record(at, previewDone, previewDone + std::uint64_t(commit * kMs));
        at += 16 * kMs;
    }
    return probe;
}

} // namespace

TEST(TrimDragProbeTest, ReportsOnlyLongAndSlowDrags) {
    struct Case {
        const char* name;
        int events;
        double preview;
        double commit;
        bool reported;
    };
    // Four events are too few, however slow. With five, 2 + 7 = 9 ms per event is reported while 2
    // + 6 = 8 ms is not, so the threshold itself doesn't count as slow.
    const std::vector<Case> cases{
        {"four slow events", 4, 20, 20, false},
        {"five events over the threshold", 5, 2, 7, true},
        {"five events at the threshold", 5, 2, 6, false},
    };
    for (const Case& c : cases) {
        const auto probe =
            probeOf(std::vector<std::pair<double, double>>(size_t(c.events), {c.preview, c.commit}));
        EXPECT_EQ(probe.summary().has_value(), c.reported) << c.name;
    }
}

TEST(TrimDragProbeTest, SummaryLine) {
    std::vector<std::pair<double, double>> steps;
    for (int i = 1; i <= 10; ++i) {
        steps.emplace_back(i, 8);
    }
    const auto probe = probeOf(steps, 340);
    // A gap needs two events, so ten events give nine.
    EXPECT_EQ(probe.gapMs.size(), 9u);
    EXPECT_EQ(probe.summary(),
              QString("trim drag: 10 events over 340 tags | preview mean 5.50 p90 10.00 max 10.00 ms"
                      " | commit mean 8.00 p90 8.00 max 8.00 ms"
                      " | gap between events mean 16.00 p90 16.00 max 16.00 ms"));

    std::vector<std::pair<double, double>> twenty;
    for (int i = 1; i <= 20; ++i) {
        twenty.emplace_back(1, i);
    }
    // For the values 1 to 20, p90 is the 19th in sorted order; for the ten values above it was the
    // 10th.
    EXPECT_TRUE(probeOf(twenty).summary()->contains("commit mean 10.50 p90 19.00 max 20.00 ms"));
}

TEST(TrimDragProbeTest, ReadingsOutOfOrderAreSkipped) {
    TrimDragProbe probe;
    probe.record(10 * kMs, 12 * kMs, 13 * kMs);
    probe.record(9 * kMs, 12 * kMs, 13 * kMs);  // earlier than the previous start
    probe.record(20 * kMs, 19 * kMs, 21 * kMs); // preview before start
    // A bad reading is dropped whole: neither its preview time nor a gap to it is kept.
    EXPECT_EQ(probe.previewMs.size(), 1u);
    EXPECT_TRUE(probe.gapMs.empty());
}
