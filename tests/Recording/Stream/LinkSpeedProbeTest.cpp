/*
 * Tests the speed probe in two parts: the pure choice of a starting rung from a measured rate, and
 * real timed downloads from a local test server. The choice compares the measurement with what
 * each rung needs; the downloads check when measuring stops and which side of the link is then
 * called slow. Only the second part depends on the clock, so its limits are loose.
 */
#include "Recording/Stream/LinkSpeedProbe.h"
#include "StreamTestServer.h"
#include "support/TempDir.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace LinkSpeedProbe;
using Platform::Media::StreamDownload;

namespace {

// The width follows from the height at 16:9 in whole numbers, so 720 gives 1280. Without a height
// both stay empty, which makes the note fall back to the bit rate.
StreamProbe::Variant rung(double bandwidth, std::optional<int> height) {
    return {QUrl(QStringLiteral("http://cdn.example/%1.m3u8").arg(bandwidth)), bandwidth,
            height ? std::optional<int>(*height * 16 / 9) : std::nullopt, height};
}

} // namespace

TEST(LinkSpeedProbe, ChoosesTheStartingRung) {
    // Needed rates: 800 kbit/s -> 250,000 B/s, 2.5 Mbit/s -> 781,250 B/s, 5 Mbit/s -> 1,562,500 B/s.
    const std::vector<StreamProbe::Variant> ladder = {rung(800000, std::nullopt), rung(2500000, 720),
                                                      rung(5000000, 1080)};
    // The bit rate in bytes times 2.5: 800,000 / 8 = 100,000, and 2.5 times that is 250,000.
    EXPECT_DOUBLE_EQ(neededRate(ladder[0]), 250000.0);
    struct Case {
        const char* name;
        std::optional<Measurement> measured;
        int index;
        std::optional<QString> note;
        bool below;
    };
    // A measurement holds bytes per second, seconds and bytes. 800,000 clears the middle rung's
    // 781,250 but not the top's 1,562,500, so index 1 is chosen. The inconclusive 100,000 is under
    // every rung's need, yet the top is kept, as with no measurement.
    const std::vector<Case> cases = {
        {"no measurement", std::nullopt, 2, std::nullopt, false},
        {"fast enough for the top", Measurement{1600000, 1.0, 1600000}, 2, std::nullopt, false},
        {"inconclusive: short and small", Measurement{100000, 0.7, 100000}, 2, std::nullopt, false},
        {"the middle fits", Measurement{800000, 1.0, 800000}, 1, QString("RECORDING 720p"), false},
        {"no height: the label", Measurement{300000, 1.0, 300000}, 0, QString("RECORDING 800 kbps"), false},
        {"below every rung", Measurement{1000, 2.5, 2500}, 0, QString("RECORDING 800 kbps"), true},
    };
    for (const auto& c : cases) {
        const auto choice = choose(ladder, c.measured);
        ASSERT_TRUE(choice) << c.name;
        EXPECT_EQ(choice->variant, ladder[c.index]) << c.name;
        EXPECT_EQ(choice->note, c.note) << c.name;
        EXPECT_EQ(choice->belowEveryRung, c.below) << c.name;
    }
    // An empty ladder has nothing to choose from and gives no choice.
    EXPECT_FALSE(choose({}, Measurement{1, 1, 1}));
    // A lone rung is taken even when the link is too slow for it, and unlike a top rung the link
    // can carry, it gets a note.
    const auto single = choose({rung(5000000, 1080)}, Measurement{1000, 2.5, 2500});
    EXPECT_EQ(single->note, QString("RECORDING 1080p"));
    EXPECT_TRUE(single->belowEveryRung);
}

TEST(LinkSpeedProbe, MeasuresWithinItsBudget) {
    TestSupport::TempDir folder;
    folder.write("big.bin", QByteArray(8 << 20, 'b'));
    folder.write("small.bin", QByteArray(100000, 'b'));
    StreamTest::Server server(folder.path());
    auto request = [&](const QString& path) {
        StreamDownload::Request r;
        r.url = server.url(path);
        r.rules.allowsLocalAddresses = true;
        // Longer than the 2 s budget and the 3 s limit below, so the silent case must be ended by
        // the budget and not by this timeout.
        r.timeoutMs = 8000;
        return r;
    };
    struct Case {
        const char* name;
        QString path;
        double clearsAt;
        bool answered;
        double minSeconds, maxSeconds;
    };
    // The lower limits matter too: the fast case may not answer before 0.4 s, and the silent and
    // slow ones must use the full 2 s. The small file can never reach 1e12, so only its own end
    // can finish it early.
    const std::vector<Case> cases = {
        {"fast: early verdict", "/_/slow/500000", 1000.0, true, 0.4, 1.5},
        {"finished by itself: at the next step", "/small.bin", 1e12, true, 0.05, 1.5},
        {"404: nothing, at once", "/_/status/404", 1000.0, false, 0.0, 1.5},
        {"silent: nothing after the budget", "/_/silent", 1000.0, false, 2.0, 3.0},
        {"slow: what came within the budget", "/_/slow/40000", 1e9, true, 2.0, 3.0},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const auto m = measure(request(c.path), c.clearsAt, 2.0);
        const double took = clock.elapsed() / 1000.0;
        EXPECT_EQ(m.has_value(), c.answered) << c.name;
        EXPECT_GE(took, c.minSeconds) << c.name;
        EXPECT_LE(took, c.maxSeconds) << c.name;
        // The band runs from a quarter to twice the 40,000 in the path, leaving room for uneven
        // timing.
        if (m && c.path == "/_/slow/40000") {
            EXPECT_GT(m->bytesPerSecond, 10000) << c.name;
            EXPECT_LT(m->bytesPerSecond, 80000) << c.name;
        }
    }
    // Which side is slow: none without a control address; a fast control means the stream's link.
    EXPECT_EQ(measureSide(1000.0, std::nullopt).side, Side::undecided);
    Platform::Media::StreamAddressRules local{true};
    const auto fast = measureSide(1000.0, server.url("/big.bin"), local);
    EXPECT_EQ(fast.side, Side::streamsLink);
    ASSERT_TRUE(fast.control);
    // The file is 8 MiB, so the limit on the download is what keeps the count down.
    EXPECT_LE(fast.control->bytes, 524288);
    // Here the control download itself falls far short of the wanted rate, so this computer's
    // connection is named.
    EXPECT_EQ(measureSide(1e9, server.url("/_/slow/40000"), local).side, Side::coachsConnection);
}
