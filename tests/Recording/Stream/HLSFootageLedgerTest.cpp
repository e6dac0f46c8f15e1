#include "Recording/Stream/HLSFootageLedger.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using Segment = HLSPlaylist::Segment;
using Verdict = HLSFootageLedger::Verdict;
using Listing = HLSFootageLedger::Listing;

// Half-second segments numbered from `first`, one file each.
std::vector<Segment> list(std::int64_t first, int count, const QString& prefix = QStringLiteral("seg")) {
    std::vector<Segment> segments;
    for (std::int64_t n = first; n < first + count; ++n) {
        Segment segment;
        segment.url = QUrl(QStringLiteral("http://127.0.0.1/%1%2.ts").arg(prefix).arg(n));
        segment.duration = 0.5;
        segment.sequence = n;
        segments.push_back(segment);
    }
    return segments;
}

double seconds(const Segment& segment) {
    return segment.duration;
}

} // namespace

// What a list says of the numbers it shares with those listed before, however long ago: the ledger
// keeps every number the capture listed, so an older list that reaches far back is known by its word.
TEST(HLSFootageLedger, TellsAnOlderListByWhatWasListedUnderItsNumbers) {
    HLSFootageLedger ledger;
    for (std::int64_t first = 0; first <= 200; first += 4)
        ledger.noteListed(list(first, 20), 0, 0, seconds);
    struct Row {
        const char* name;
        std::vector<Segment> answer;
        Listing listing;
    };
    std::vector<Segment> otherwise = list(10, 20);
    otherwise[5].discontinuity = true;
    std::vector<Segment> renamed = list(10, 20, QStringLiteral("new"));
    const Row rows[] = {
        {"a list from the capture's first seconds", list(0, 20), Listing::asBefore},
        {"one a few numbers behind", list(190, 20), Listing::asBefore},
        {"one with a break where there was none", otherwise, Listing::otherwise},
        {"one under other names", renamed, Listing::otherwise},
        {"one that reaches behind every number listed", list(-40, 20), Listing::beyondWhatWasListed},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(ledger.listingOf(row.answer), row.listing);
    }
    ledger.forget();
    EXPECT_EQ(ledger.listingOf(list(0, 20)), Listing::beyondWhatWasListed)
        << "a restart forgets the numbering";
}

// The verdict on a list whose numbering went back rests on footage: first bytes under a number
// recorded, else the newest segment's clock against where the numbers put it, else whether a stream
// restarted since could have made what it lists.
TEST(HLSFootageLedger, AListWhoseNumberingWentBackIsARestartOnlyWhereItsFootageSaysSo) {
    const HLSFootageLedger::ExpectedClock at40{40.0, 10.0};
    struct Row {
        const char* name;
        HLSFootageLedger::Evidence evidence;
        Verdict verdict;
    };
    const Row rows[] = {
        {"listed as before, the same first bytes", {Listing::asBefore, true}, Verdict::olderList},
        {"listed as before, other first bytes (a restart under the same names)",
         {Listing::asBefore, false},
         Verdict::restarted},
        {"listed as before, first bytes not to be had",
         {Listing::asBefore, std::nullopt},
         Verdict::olderList},
        {"listed otherwise", {Listing::otherwise, true}, Verdict::restarted},
        {"behind everything listed, a clock that does not fit its numbers",
         {Listing::beyondWhatWasListed, std::nullopt, 1.4, at40, 10.0, 30.0},
         Verdict::restarted},
        {"behind everything listed, a clock that fits, more than could be made since the stream last moved",
         {Listing::beyondWhatWasListed, std::nullopt, 40.3, at40, 10.0, 0.5},
         Verdict::olderList},
        {"behind everything listed, a clock that fits, what a restart could have made meanwhile",
         {Listing::beyondWhatWasListed, std::nullopt, 40.3, at40, 1.0, 20.0},
         Verdict::restarted},
        {"behind everything listed, no clock, more than could be made since",
         {Listing::beyondWhatWasListed, std::nullopt, std::nullopt, std::nullopt, 4.0, 0.4},
         Verdict::olderList},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(HLSFootageLedger::verdictOn(row.evidence), row.verdict);
    }
}

// Where an older list's numbers put a segment's clock, from the nearest number whose clock is known;
// and when a segment most likely came, from the readings that first listed it.
TEST(HLSFootageLedger, PlacesNumbersOnTheClockAndInTime) {
    HLSFootageLedger ledger;
    ledger.noteListed(list(100, 6), 9.0, 10.0, seconds);
    ledger.noteLeadingDigest(105, "d105");
    ledger.noteClock(105, 52.9);
    const auto half = [](std::int64_t) { return 0.5; };
    EXPECT_DOUBLE_EQ(ledger.expectedClock(90, half)->seconds, 52.9 - 7.5);
    EXPECT_DOUBLE_EQ(ledger.expectedClock(90, half)->distanceSeconds, 7.5);
    EXPECT_DOUBLE_EQ(ledger.expectedClock(110, half)->seconds, 52.9 + 2.5);
    EXPECT_FALSE(HLSFootageLedger().expectedClock(90, half).has_value());

    // A first reading lists six at once: each came that much footage before the newest.
    EXPECT_DOUBLE_EQ(*ledger.cameAt(105), 10.0);
    EXPECT_DOUBLE_EQ(*ledger.cameAt(100), 10.0 - 2.5);
    // The next reading lists one more: it came after the reading before was asked for, half way to
    // this one (a second at most).
    ledger.noteListed(list(101, 6), 10.6, 11.0, seconds);
    EXPECT_DOUBLE_EQ(*ledger.cameAt(106), 11.0 - 0.5 * (11.0 - 9.0));
    EXPECT_EQ(ledger.firstListed(105)->listedAt, 10.0) << "a number is first listed once";
}
