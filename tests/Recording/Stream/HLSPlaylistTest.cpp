/*
 * Feeds small handwritten playlist texts to the HLSPlaylist parsing functions and compares what
 * comes back, without a server or any media. Most of it goes through parseSegments, which walks a
 * text line by line: tags set state such as the next number, the pending duration, range, break
 * and clock, and an address line turns that state into a Segment. Most tests check how long such
 * state lives, since a pending value belongs to one segment while the number and the end of the
 * last byte range carry on. Unreadable input is expected to give a default or an empty optional,
 * so the rows also fix what callers get for malformed lists.
 */
#include "Recording/Stream/HLSPlaylist.h"

#include <gtest/gtest.h>

#include <limits>

using namespace HLSPlaylist;

namespace {

// The path ends in a file name, so a relative address replaces index.m3u8 and "../" climbs from
// /live/v1/ to /live/.
const QUrl kBase(QStringLiteral("http://cam.example/live/v1/index.m3u8"));

// Keeps only the numbers, in list order. Comparing the whole vector also checks the count, so a
// segment dropped or added fails its row too.
std::vector<std::int64_t> sequences(const std::vector<Segment>& segments) {
    std::vector<std::int64_t> out;
    for (const auto& s : segments)
        out.push_back(s.sequence);
    return out;
}

} // namespace

// Each address takes the current number and then moves it on by one; the tag overwrites that
// number wherever it stands. In the late tag row a.ts and b.ts have already taken 0 and 1 when 50
// arrives, so only c.ts is renumbered.
TEST(HLSPlaylist, SequenceNumbersFollowTheMediaSequenceTag) {
    struct Case {
        const char* name;
        QString text;
        std::vector<std::int64_t> expected;
    };
    // The number must be readable as it stands after the colon: a blank before the 5 already makes
    // it 0. At the largest 64-bit value the count stays put, so two segments share a number there.
    // In the last row U+2028 and U+0085 end a line just as CRLF does, which gives three addresses
    // and not one.
    const std::vector<Case> cases = {
        {"no tag counts from 0", "a.ts\nb.ts\nc.ts\n", {0, 1, 2}},
        {"tag sets the first", "#EXT-X-MEDIA-SEQUENCE:1000\na.ts\nb.ts", {1000, 1001}},
        {"letters read as 0", "#EXT-X-MEDIA-SEQUENCE:abc\na.ts\nb.ts", {0, 1}},
        {"blank inside reads as 0", "#EXT-X-MEDIA-SEQUENCE: 5\na.ts", {0}},
        {"late tag renumbers what follows", "a.ts\nb.ts\n#EXT-X-MEDIA-SEQUENCE:50\nc.ts", {0, 1, 50}},
        {"too large for 64 bits reads as 0", "#EXT-X-MEDIA-SEQUENCE:99999999999999999999\na.ts", {0}},
        {"the largest number does not wrap",
         "#EXT-X-MEDIA-SEQUENCE:9223372036854775807\na.ts\nb.ts",
         {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max()}},
        {"an empty text has none", "", {}},
        {"crlf and odd newlines", "#EXT-X-MEDIA-SEQUENCE:7\r\na.ts\u2028b.ts\u0085c.ts", {7, 8, 9}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sequences(parseSegments(c.text, kBase)), c.expected) << c.name;
}

// "Whole" means that all the text between the colon and the comma has to be a number, not that
// fractions are refused: 6.006 is read, while "4x" and " 4" give 0. Blanks around the tag line
// itself do no harm.
TEST(HLSPlaylist, DurationsReadOnlyWholeNumbers) {
    struct Case {
        QString tag;
        double expected;
    };
    const std::vector<Case> cases = {
        {"#EXTINF:6.006,", 6.006}, {"#EXTINF:4", 4.0},        {"#EXTINF:,title", 0.0},
        {"#EXTINF: 4,", 0.0},      {"#EXTINF:4x,", 0.0},      {"#EXTINF:inf,", 0.0},
        {"#EXTINF:-3,", 0.0},      {"#EXTINF:2.5,live", 2.5}, {"  #EXTINF:1.5,  ", 1.5},
    };
    for (const auto& c : cases) {
        const auto segments = parseSegments(c.tag + "\na.ts\n", kBase);
        // Stops the test here on a wrong count, because the next line indexes the first segment.
        ASSERT_EQ(segments.size(), 1u) << c.tag.toStdString();
        EXPECT_DOUBLE_EQ(segments[0].duration, c.expected) << c.tag.toStdString();
    }
    // A second #EXTINF replaces the first, and a duration does not carry over to the next segment.
    // (A fault of the first does not either.)
    const auto segments = parseSegments("#EXTINF:1e308,\n#EXTINF:2,\na.ts\nb.ts\n", kBase);
    // b.ts has no #EXTINF of its own and is still a segment, with duration 0.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_DOUBLE_EQ(segments[0].duration, 2.0);
    EXPECT_FALSE(segments[0].faultyDuration);
    EXPECT_DOUBLE_EQ(segments[1].duration, 0.0);
}

// A duration the list cannot mean reads as 0 and is kept as a fault of the list: beyond twice the
// target duration and a second, beyond ten minutes without a target, negative or not finite. A
// target duration that is itself absurd is no target.
TEST(HLSPlaylist, DurationsAreBoundedByTheTargetDuration) {
    struct Case {
        const char* target; // the #EXT-X-TARGETDURATION line, or "" for none
        const char* duration;
        double expected;
        bool faulty;
    };
    // With a target of 2 the limit is 2 * 2 + 1 = 5 seconds, so 5 passes and 5.01 is a fault. A
    // target of 1e308 is dropped and the ten minute limit applies, which refuses 601. A target of
    // 0 is dropped as well: taken at its word it would allow only 1 second and refuse the 30.
    const Case cases[] = {
        {"#EXT-X-TARGETDURATION:2", "1e308", 0.0, true},
        {"#EXT-X-TARGETDURATION:2", "5", 5.0, false},
        {"#EXT-X-TARGETDURATION:2", "5.01", 0.0, true},
        {"#EXT-X-TARGETDURATION:2", "2.002", 2.002, false},
        {"#EXT-X-TARGETDURATION:2", "-1", 0.0, true},
        {"#EXT-X-TARGETDURATION:2", "inf", 0.0, true},
        {"#EXT-X-TARGETDURATION:2", "nan", 0.0, true},
        {"#EXT-X-TARGETDURATION:2", "abc", 0.0, false}, // not a number: no duration, no fault
        {"", "600", 600.0, false},
        {"", "601", 0.0, true},
        {"#EXT-X-TARGETDURATION:1e308", "601", 0.0, true},
        {"#EXT-X-TARGETDURATION:0", "30", 30.0, false},
    };
    for (const Case& c : cases) {
        // An empty target leaves a blank line in the text, which must not count as an address.
        const QString text = QStringLiteral("#EXTM3U\n%1\n#EXTINF:%2,\na.ts\n").arg(c.target, c.duration);
        SCOPED_TRACE(text.toStdString());
        const auto segments = parseSegments(text, kBase);
        ASSERT_EQ(segments.size(), 1u);
        EXPECT_DOUBLE_EQ(segments[0].duration, c.expected);
        EXPECT_EQ(segments[0].faultyDuration.has_value(), c.faulty);
        // The fault keeps the duration as the list wrote it, since its value has been replaced by
        // 0 and "nan" or "1e308" could not be told from that.
        if (c.faulty) {
            EXPECT_EQ(*segments[0].faultyDuration, QString::fromLatin1(c.duration));
        }
    }
    struct Target {
        const char* text;
        std::optional<double> expected;
    };
    // An empty expectation stands for no target at all: a tag that is missing, zero, negative,
    // absurdly large or has a blank before its number. Fractions are accepted.
    const Target targets[] = {
        {"#EXT-X-TARGETDURATION:6\n", 6.0},  {"#EXT-X-TARGETDURATION:2.5\n", 2.5},
        {"#EXT-X-TARGETDURATION:0\n", {}},   {"#EXT-X-TARGETDURATION:-2\n", {}},
        {"#EXT-X-TARGETDURATION:1e9\n", {}}, {"#EXT-X-TARGETDURATION: 6\n", {}},
        {"#EXTINF:2,\na.ts\n", {}},
    };
    for (const Target& t : targets)
        EXPECT_EQ(targetDuration(QString::fromLatin1(t.text)), t.expected) << t.text;
}

// A range without a readable offset starts where the last readable one ended. 1000@0 ends at 1000,
// so 500 covers 1000 up to 1500, and 200@x falls back to 1500 and ends at 1700. The plain segment
// and the two unreadable lengths leave that end alone, so the final 10 starts at 1700.
TEST(HLSPlaylist, ByteRangesChainFromThePreviousEnd) {
    const QString text = "#EXT-X-BYTERANGE:1000@0\nall.ts\n"
                         "#EXT-X-BYTERANGE:500\nall.ts\n"
                         "#EXT-X-BYTERANGE:200@x\nall.ts\n"
                         "plain.ts\n"
                         "#EXT-X-BYTERANGE:@40\nall.ts\n"
                         "#EXT-X-BYTERANGE:abc\nall.ts\n"
                         "#EXT-X-BYTERANGE:10\nall.ts\n";
    const auto segments = parseSegments(text, kBase);
    ASSERT_EQ(segments.size(), 7u);
    EXPECT_EQ(segments[0].byteRange, (ByteRange{1000, 0}));
    EXPECT_EQ(segments[1].byteRange, (ByteRange{500, 1000}));
    EXPECT_EQ(segments[2].byteRange, (ByteRange{200, 1500}));
    EXPECT_EQ(segments[3].byteRange, std::nullopt) << "a range is for one segment only";
    EXPECT_EQ(segments[4].byteRange, std::nullopt) << "empty length";
    EXPECT_EQ(segments[5].byteRange, std::nullopt) << "letters";
    EXPECT_EQ(segments[6].byteRange, (ByteRange{10, 1700})) << "unreadable ranges leave the end";
}

TEST(HLSPlaylist, ByteRangeTextsAndRequests) {
    struct Case {
        QString text;
        std::int64_t previousEnd;
        std::optional<ByteRange> expected;
    };
    // The previous end counts only where the offset is missing: "1000@0" ignores the 7, while
    // "500@" starts at 30. Parsing does not judge the values, so -5@2 comes back as a range, and
    // isRequestable() is what turns it down.
    const std::vector<Case> cases = {
        {"1000@0", 7, ByteRange{1000, 0}}, {"500", 1000, ByteRange{500, 1000}},
        {"500@", 30, ByteRange{500, 30}},  {"-5@2", 0, ByteRange{-5, 2}},
        {"1@2@3", 0, ByteRange{1, 2}},     {"", 0, std::nullopt},
        {"@4", 0, std::nullopt},           {" 4", 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseByteRange(c.text, c.previousEnd), c.expected) << c.text.toStdString();

    // The header names the last byte itself, not the one after it: 1000 + 500 - 1 = 1499.
    EXPECT_EQ(ByteRange({500, 1000}).headerValue(), QByteArray("bytes=1000-1499"));
    EXPECT_TRUE(ByteRange({1, 0}).isRequestable());
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // No length, a negative length, a negative start, and a range whose end would pass the largest
    // 64-bit number.
    for (const ByteRange& bad : {ByteRange{0, 0}, ByteRange{-5, 2}, ByteRange{5, -1}, ByteRange{10, max - 3}})
        EXPECT_FALSE(bad.isRequestable()) << bad.length << "@" << bad.start;
    // A range that reaches past 64 bits does not wrap the next one's start round to negative.
    const auto segments = parseSegments("#EXT-X-BYTERANGE:10@9223372036854775800\na.ts\n"
                                        "#EXT-X-BYTERANGE:10\nb.ts\n",
                                        kBase);
    // The first range would end 3 beyond the largest 64-bit value. The check below asks only that
    // the next start is not negative and fixes no exact number.
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_GE(segments[1].byteRange->start, 0);
}

TEST(HLSPlaylist, SegmentAddressesResolveAgainstThePlaylist) {
    // The duration and range tags come in either order before their address. Blanks around an
    // address are trimmed, and a full address keeps its own host and query.
    const QString text = "#EXTINF:2,\nseg1.ts\n"
                         "#EXTINF:3,\n../v2/seg2.ts\n"
                         "#EXT-X-BYTERANGE:9@1\n#EXTINF:4,\nhttp://cdn.example/x/seg3.ts?t=1\n"
                         "#EXTINF:5,\n#EXT-X-BYTERANGE:9@1\nht tp://broken\n"
                         "   seg5.ts   \n";
    const auto segments = parseSegments(text, kBase);
    // Five address lines give four segments, as the one with a blank in its scheme is no valid
    // address.
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0].url, QUrl("http://cam.example/live/v1/seg1.ts"));
    EXPECT_EQ(segments[1].url, QUrl("http://cam.example/live/v2/seg2.ts"));
    EXPECT_EQ(segments[2].url, QUrl("http://cdn.example/x/seg3.ts?t=1"));
    // The broken line used up number 3 and dropped its duration and range.
    EXPECT_EQ(segments[3].url, QUrl("http://cam.example/live/v1/seg5.ts"));
    EXPECT_EQ(segments[3].sequence, 4);
    EXPECT_DOUBLE_EQ(segments[3].duration, 0.0);
    EXPECT_EQ(segments[3].byteRange, std::nullopt);
}

// Any map line without a usable URI gives no init section, but an unreadable range costs only the
// range: the address is still returned, with no byte range.
TEST(HLSPlaylist, InitSectionFromTheFirstUnindentedMapLine) {
    struct Case {
        const char* name;
        QString text;
        std::optional<InitSection> expected;
    };
    const QUrl init("http://cam.example/live/v1/init.mp4");
    // A range without an offset has no earlier range to follow here, so it starts at 0. An
    // unclosed quote yields nothing rather than the rest of the line. In the last row the search
    // for URI= already matches inside XURI=, so init.mp4 is found before other.mp4.
    const std::vector<Case> cases = {
        {"none", "#EXTM3U\na.m4s\n", std::nullopt},
        {"empty", "", std::nullopt},
        {"quoted with range", "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"",
         InitSection{init, ByteRange{720, 0}}},
        {"range without offset starts at 0", "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720\"",
         InitSection{init, ByteRange{720, 0}}},
        {"unquoted up to the comma", "#EXT-X-MAP:URI=init.mp4,BYTERANGE=720@0",
         InitSection{init, ByteRange{720, 0}}},
        {"unreadable range", "#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"x\"", InitSection{init, std::nullopt}},
        {"unclosed quote", "#EXT-X-MAP:URI=\"init.mp4", std::nullopt},
        {"no uri", "#EXT-X-MAP:BYTERANGE=\"720@0\"", std::nullopt},
        {"indented is not seen", "  #EXT-X-MAP:URI=\"init.mp4\"", std::nullopt},
        {"first map wins", "#EXT-X-MAP:URI=\"init.mp4\"\n#EXT-X-MAP:URI=\"other.mp4\"",
         InitSection{init, std::nullopt}},
        {"plain substring search", "#EXT-X-MAP:XURI=\"init.mp4\",URI=\"other.mp4\"",
         InitSection{init, std::nullopt}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseInitSegment(c.text, kBase), c.expected) << c.name;
}

// A break and a clock belong to the segment they come before, and to no other; the tag that numbers
// the breaks is not one.
TEST(HLSPlaylist, BreaksAndClocksMarkTheSegmentAfterThem) {
    // The numbering tag begins with the same text as #EXT-X-DISCONTINUITY, so a match by prefix
    // alone would mark a.ts. c.ts shows that both marks are cleared once b.ts has taken them.
    const auto segments = parseSegments("#EXT-X-DISCONTINUITY-SEQUENCE:3\na.ts\n#EXT-X-DISCONTINUITY\n"
                                        "#EXT-X-PROGRAM-DATE-TIME:2024-05-04T12:00:02.000Z\nb.ts\nc.ts\n",
                                        kBase);
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_FALSE(segments[0].discontinuity);
    EXPECT_TRUE(segments[1].discontinuity);
    EXPECT_FALSE(segments[2].discontinuity);
    EXPECT_FALSE(segments[0].programDateTime);
    // The clock is handed on as the text in the list, not as a parsed time.
    EXPECT_EQ(segments[1].programDateTime, QString("2024-05-04T12:00:02.000Z"));
    EXPECT_FALSE(segments[2].programDateTime);
}

TEST(HLSPlaylist, EndAndEncryption) {
    EXPECT_TRUE(isEnded("#EXTM3U\na.ts\n#EXT-X-ENDLIST\n"));
    EXPECT_FALSE(isEnded("#EXTM3U\na.ts\n"));
    struct Case {
        QString text;
        std::optional<QString> expected;
    };
    // METHOD=NONE counts as unencrypted but does not end the search, so a later key line still
    // decides. A key line that names no method gives "unknown" instead of an empty result, so it
    // is not mistaken for a clear stream.
    const std::vector<Case> cases = {
        {"#EXTM3U\na.ts", std::nullopt},
        {"#EXT-X-KEY:METHOD=NONE\na.ts", std::nullopt},
        {"#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\na.ts", QString("AES-128")},
        {"#EXT-X-KEY:METHOD=NONE\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"", QString("SAMPLE-AES")},
        {"#EXT-X-KEY:URI=\"k\"", QString("unknown")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(encryptionMethod(c.text), c.expected) << c.text.toStdString();
}
