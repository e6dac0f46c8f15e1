/*
 * Runs the four timing edits of a TagManager against one table of cases. For each row a single tag
 * is seeded, one edit is made, and the tag's times, the reports and the modification date are
 * compared with the row. An edit either goes through and reports once, or is refused and leaves
 * tag and log untouched. updateTagTiming() repairs a reversed span, whereas the trim and extend
 * calls refuse a result that is too short.
 */
#include "TagStoreFixture.h"

using Platform::MediaTime;

namespace {
// Selects the store method that a row exercises, and with it the meaning of the times in the row.
enum class Op { timing, trimStart, trimEnd, extend };

// One row of the table. The meaning of a depends on op: the new start for timing, the target
// position for the trims, the amount for extend. The trims and extend dereference it, so their
// rows must set it. b and c are read for timing alone, and minStart for timing and trimStart.
struct TimingCase {
    const char* what;
    double start;
    std::optional<double> duration;
    Op op;
    std::optional<MediaTime> a; // startTime / to / by
    std::optional<MediaTime> b; // endTime
    std::optional<MediaTime> c; // duration
    std::optional<MediaTime> videoDuration;
    std::optional<MediaTime> minStart;
    // Expected afterwards; a refused edit leaves the tag as it was and reports nothing.
    double expectedStart;
    // Empty for a tag that marks a moment and has no span.
    std::optional<double> expectedDuration;
    bool reported;
};

void PrintTo(const TimingCase& c, std::ostream* os) {
    *os << c.what;
}

// Shortens the rows for the optional MediaTime columns. The tag's own durations are optional
// doubles and therefore spell out std::nullopt.
const std::optional<MediaTime> none = std::nullopt;
} // namespace

class TimingEdits : public TagStoreTest, public ::testing::WithParamInterface<TimingCase> {};

TEST_P(TimingEdits, StayInBoundsAndNeverLeaveAnEmptySpan) {
    const TimingCase& c = GetParam();
    const VideoTag tag = makeTag("T", c.start, c.duration);
    // Seeding puts the tag in place without a report or an undo entry, so the checks below see the
    // edit alone.
    seed({tag});
    switch (c.op) {
    case Op::timing:
        store->updateTagTiming(tag.id, c.a, c.b, c.c, c.videoDuration, c.minStart);
        break;
    case Op::trimStart:
        store->trimTagStart(tag.id, *c.a, c.videoDuration, c.minStart);
        break;
    case Op::trimEnd:
        store->trimTagEnd(tag.id, *c.a, c.videoDuration);
        break;
    case Op::extend:
        store->extendTag(tag.id, *c.a, c.videoDuration);
        break;
    }
    const VideoTag& after = store->tags().at(0);
    EXPECT_NEAR(after.timestamp, c.expectedStart, 1e-9);
    // An ASSERT, because the dereference below needs both durations to be present.
    ASSERT_EQ(after.duration.has_value(), c.expectedDuration.has_value());
    if (c.expectedDuration) {
        EXPECT_NEAR(*after.duration, *c.expectedDuration, 1e-9);
    }
    if (c.reported) {
        EXPECT_EQ(take(), QStringList({"data", "notify", "updated:T"}));
        // The edit can fall in the same millisecond in which the tag was made. Taking one
        // millisecond off the old date lets equal dates pass while an older one still fails.
        EXPECT_GT(after.modifiedAt, tag.modifiedAt.addMSecs(-1));
    } else {
        // Prints the log on failure, to show which reports a refused edit sent.
        EXPECT_TRUE(events.isEmpty()) << events.join(' ').toStdString();
        EXPECT_EQ(after.modifiedAt, tag.modifiedAt);
    }
    EXPECT_FALSE(undo->canUndo()); // callers register their own undo
}

// Most rows start from a tag running from 10 s to 15 s. Moving the start keeps the end: a start of
// -3 s without a video length gives 18 s, and a minStart of 4 s gives 11 s. If the end would lie
// before the start, as with 8 s against 10 s, the span becomes 0.1 s. With a length of 60 s the
// last position is 35999/600 s. Extending 50 s to 70 s by one second therefore shortens the tag to
// about 9.9983 s. Trimming the start to 14.9 s would leave only 0.1 s and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimingEdits,
    ::testing::Values(TimingCase{"end before start gives 0.1 s", 10, 5.0, Op::timing, none, seconds(8), none,
                                 none, none, 10, 0.1, true},
                      TimingCase{"end before start, clamped", 10, 5.0, Op::timing, none, seconds(8), none,
                                 seconds(60), none, 10, 0.1, true},
                      TimingCase{"start past the end drags the end along", 10, 5.0, Op::timing, seconds(20),
                                 none, none, none, none, 20, 0.1, true},
                      TimingCase{"duration wins over end", 10, 5.0, Op::timing, none, seconds(30), seconds(4),
                                 seconds(60), none, 10, 4.0, true},
                      TimingCase{"end past the video", 10, 5.0, Op::timing, none, seconds(75), none,
                                 seconds(60), none, 10, 35999.0 / 600 - 10, true},
                      TimingCase{"negative start clamps to 1/600 s", 10, 5.0, Op::timing, seconds(-3), none,
                                 none, seconds(60), none, 1.0 / 600, 15 - 1.0 / 600, true},
                      TimingCase{"minStart is the floor", 10, 5.0, Op::timing, seconds(1), none, none,
                                 seconds(60), seconds(4), 4, 11.0, true},
                      TimingCase{"without a length nothing clamps", 10, 5.0, Op::timing, seconds(-3), none,
                                 none, none, none, -3, 18.0, true},
                      TimingCase{"an indefinite length clamps nothing", 10, 5.0, Op::timing, seconds(-3),
                                 none, none, MediaTime::indefinite(), none, -3, 18.0, true},
                      TimingCase{"only the video length: nothing to do", 10, 5.0, Op::timing, none, none,
                                 none, seconds(60), none, 10, 5.0, false},
                      TimingCase{"zero duration refused", 10, 5.0, Op::timing, none, none, seconds(0), none,
                                 none, 10, 5.0, false},
                      TimingCase{"negative duration refused", 10, 5.0, Op::timing, none, none, seconds(-2),
                                 none, none, 10, 5.0, false},
                      TimingCase{"duration ending past the video's end from a start beyond it refused", 70,
                                 5.0, Op::timing, none, none, seconds(3), seconds(60), none, 70, 5.0, false},
                      TimingCase{"not a number refused", 10, 5.0, Op::timing, MediaTime::invalid(), none,
                                 none, none, none, 10, 5.0, false},
                      TimingCase{"trim start later", 10, 5.0, Op::trimStart, seconds(12), none, none, none,
                                 none, 12, 3.0, true},
                      TimingCase{"trim start earlier refused", 10, 5.0, Op::trimStart, seconds(8), none, none,
                                 none, none, 10, 5.0, false},
                      TimingCase{"trim start leaving 0.1 s refused", 10, 5.0, Op::trimStart, seconds(14.9),
                                 none, none, none, none, 10, 5.0, false},
                      TimingCase{"trim start of a moment refused", 10, std::nullopt, Op::trimStart,
                                 seconds(12), none, none, none, none, 10, std::nullopt, false},
                      TimingCase{"trim end earlier", 10, 5.0, Op::trimEnd, seconds(12), none, none, none,
                                 none, 10, 2.0, true},
                      TimingCase{"trim end later, clamped", 10, 5.0, Op::trimEnd, seconds(80), none, none,
                                 seconds(60), none, 10, 35999.0 / 600 - 10, true},
                      TimingCase{"trim end 0.05 s after the start refused", 10, 5.0, Op::trimEnd,
                                 seconds(10.05), none, none, none, none, 10, 5.0, false},
                      TimingCase{"trim end makes a moment a span", 10, std::nullopt, Op::trimEnd, seconds(12),
                                 none, none, none, none, 10, 2.0, true},
                      TimingCase{"extend by a frame", 10, 5.0, Op::extend, MediaTime(20, 600), none, none,
                                 seconds(60), none, 10, 5.0 + 20.0 / 600, true},
                      TimingCase{"extend stops at the end", 50, 9.99, Op::extend, seconds(1), none, none,
                                 seconds(60), none, 50, 35999.0 / 600 - 50, true},
                      TimingCase{"a tag past the end is shortened to it", 50, 20.0, Op::extend, seconds(1),
                                 none, none, seconds(60), none, 50, 35999.0 / 600 - 50, true},
                      TimingCase{"extending a tag that starts past the end refused", 70, 5.0, Op::extend,
                                 seconds(1), none, none, seconds(60), none, 70, 5.0, false},
                      TimingCase{"shrinking to nothing refused", 10, 1.0, Op::extend, seconds(-1), none, none,
                                 none, none, 10, 1.0, false}));

// A tag with another id is present, so an edit that ignored the id would find something to change
// and show up in the log.
TEST_F(TagStoreTest, TimingEditsOfAnUnknownTagDoNothing) {
    seed({makeTag("T", 1, 1)});
    store->updateTagTiming(QUuid::createUuid(), seconds(2), seconds(3), std::nullopt);
    store->trimTagStart(QUuid::createUuid(), seconds(1));
    store->trimTagEnd(QUuid::createUuid(), seconds(5));
    store->extendTag(QUuid::createUuid(), seconds(1));
    EXPECT_TRUE(events.isEmpty());
}
