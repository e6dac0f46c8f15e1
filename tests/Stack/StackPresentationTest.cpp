#include "Stack/StackPresentation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Kind = StackPresentationSelectionScope::Kind;
namespace Builder = StackPresentationSequenceBuilder;

const QUrl kGame = QUrl::fromLocalFile(QStringLiteral("/videos/game.mov"));
const QUrl kSecondHalf = QUrl::fromLocalFile(QStringLiteral("/videos/second half.mov"));
constexpr double kPresentationNaN = std::numeric_limits<double>::quiet_NaN();

StackItem clip(double start, double end) {
    return StackItem::make(StackItemContent::clip({QUuid::createUuid(), kGame, start, end, start, end}));
}

StackItem stopFrame(double seconds) {
    return StackItem::make(StackItemContent::stopFrame({kGame, 4, seconds, QStringLiteral("f.png")}));
}

// Rows A (clip 2 s, stop frame 1.5 s), B (empty), C (clip 4 s, clip 0.5 s).
struct StackFixture {
    StackFixture() {
        StackRow a = StackRow::make(QStringLiteral("A"));
        a.items = {clip(10, 12), stopFrame(1.5)};
        StackRow b = StackRow::make(QStringLiteral("B"));
        StackRow c = StackRow::make(QStringLiteral("C"));
        c.items = {clip(20, 24), clip(30, 30.5)};
        stack.rows = {a, b, c};
    }
    QUuid row(size_t r) const { return stack.rows[r].id; }
    QUuid item(size_t r, size_t i) const { return stack.rows[r].items[i].id; }

    Stack stack = Stack::make(kGame);
};

std::vector<QUuid> itemIds(const StackPresentationSequence& sequence) {
    std::vector<QUuid> ids;
    for (const StackPresentationItem& item : sequence.items) {
        ids.push_back(item.stackItem.id);
    }
    return ids;
}

std::vector<double> starts(const StackPresentationSequence& sequence) {
    std::vector<double> values;
    for (const StackPresentationItem& item : sequence.items) {
        values.push_back(item.cumulativeStart);
    }
    return values;
}

TEST(StackPresentationSequence, BuildsFromTheStackInLayoutOrderWhateverWasSelected) {
    const StackFixture f;
    struct Case {
        const char* name;
        QSet<QUuid> items;
        QSet<QUuid> rows;
        Kind kind;
        std::vector<QUuid> expected;
    };
    const Case cases[] = {
        {"nothing selected plays every item",
         {},
         {},
         Kind::wholeStack,
         {f.item(0, 0), f.item(0, 1), f.item(2, 0), f.item(2, 1)}},
        {"rows win over clips and play all their items",
         {f.item(0, 0)},
         {f.row(2)},
         Kind::selectedRows,
         {f.item(2, 0), f.item(2, 1)}},
        {"rows play top to bottom",
         {},
         {f.row(2), f.row(0)},
         Kind::selectedRows,
         {f.item(0, 0), f.item(0, 1), f.item(2, 0), f.item(2, 1)}},
        {"clips across rows play in layout order",
         {f.item(2, 1), f.item(0, 1), f.item(2, 0)},
         {},
         Kind::selectedItems,
         {f.item(0, 1), f.item(2, 0), f.item(2, 1)}},
    };
    for (const Case& c : cases) {
        const std::optional<StackPresentationSequence> sequence = Builder::build(f.stack, c.items, c.rows);
        ASSERT_TRUE(sequence) << c.name;
        EXPECT_EQ(sequence->scope.kind(), c.kind) << c.name;
        EXPECT_EQ(itemIds(*sequence), c.expected) << c.name;
        EXPECT_EQ(sequence->initialTotalTime, 0) << c.name;
    }
}

TEST(StackPresentationSequence, ASelectionThatMatchesNothingPlaysNothing) {
    const StackFixture f;
    EXPECT_FALSE(Builder::build(f.stack, {}, {f.row(1)})) << "only an empty row";
    EXPECT_FALSE(Builder::build(f.stack, {QUuid::createUuid()}, {})) << "a clip no longer in the stack";
    EXPECT_FALSE(Builder::build(Stack::make(kGame), {}, {})) << "an empty stack";
}

TEST(StackPresentationSequence, ItemsFollowOneAnotherByClipSpanAndStopFrameDuration) {
    const StackFixture f;
    const StackPresentationSequence sequence = *Builder::build(f.stack, {}, {});
    EXPECT_EQ(starts(sequence), (std::vector<double>{0, 2, 3.5, 7.5}));
    EXPECT_DOUBLE_EQ(sequence.totalDuration(), 8);
    EXPECT_EQ(sequence.items[1].stackItem, f.stack.rows[0].items[1]) << "a copy of the stored item";
    EXPECT_EQ(StackPresentationSequence{}.totalDuration(), 0);
}

TEST(StackPresentationSequence, FindsTheItemAtATotalTime) {
    const StackFixture f;
    const StackPresentationSequence sequence = *Builder::build(f.stack, {}, {}); // 0, 2, 3.5, 7.5 … 8
    struct Case {
        double time;
        qsizetype index;
        double local;
    };
    const Case cases[] = {
        {-5, 0, 0},  {kPresentationNaN, 0, 0},
        {0, 0, 0},   {1.25, 0, 1.25},
        {2, 1, 0},   {3.4, 1, 1.4},
        {3.5, 2, 0}, {7.9, 3, 0.4},
        {8, 3, 0.5}, {18, 3, 0.5},
    };
    for (const Case& c : cases) {
        const auto found = sequence.item(c.time);
        ASSERT_TRUE(found) << c.time;
        EXPECT_EQ(found->index, c.index) << c.time;
        EXPECT_NEAR(found->localTime, c.local, 1e-9) << c.time;
        EXPECT_EQ(found->item, sequence.items[size_t(c.index)]) << c.time;
    }
    EXPECT_FALSE(StackPresentationSequence{}.item(1));
}

TEST(StackPresentationSequence, AZeroLengthItemAnswersOnlyWhenLast) {
    Stack stack = Stack::make(kGame);
    StackRow row = StackRow::make(QStringLiteral("A"));
    row.items = {clip(5, 7), clip(9, 9), clip(1, 2), stopFrame(0)};
    stack.rows = {row};
    const StackPresentationSequence sequence = *Builder::build(stack, {}, {});
    EXPECT_EQ(sequence.item(2)->index, 2) << "the empty clip between is skipped";
    EXPECT_EQ(sequence.item(3)->index, 3) << "the empty last item takes the end";
    EXPECT_EQ(sequence.item(2.5)->index, 2);
}

VideoTag tag(const QString& title, double timestamp, std::optional<double> duration = 2,
             const QUrl& video = kGame) {
    VideoTag made;
    made.id = QUuid::createUuid();
    made.title = title;
    made.timestamp = timestamp;
    made.duration = duration;
    made.videoURL = video;
    return made;
}

std::vector<QUuid> sourceTags(const StackPresentationSequence& sequence) {
    std::vector<QUuid> ids;
    for (const StackPresentationItem& item : sequence.items) {
        ids.push_back(item.stackItem.content.asClip()->sourceTagId);
    }
    return ids;
}

TEST(StackPresentationSequence, OrdersTagsByListedRowsThenTheRestByTime) {
    const std::vector<VideoTag> tags = {
        tag("Shot", 50), tag("Pass", 40),   tag("Foul", 30),    tag("Pass", 10),
        tag("Shot", 5),  tag("Corner", 20), tag("Pass", 10, 1),
    };
    struct Case {
        const char* name;
        QStringList rowOrder;
        std::vector<size_t> expected;
    };
    const Case cases[] = {
        {"listed rows first, by time, equal starts in input order", {"Pass", "Shot"}, {3, 6, 1, 4, 0, 5, 2}},
        {"a label listed twice counts once; an unknown label adds nothing",
         {"Shot", "Nobody", "Shot"},
         {4, 0, 3, 6, 5, 2, 1}},
        {"nothing listed: every tag by time", {}, {4, 3, 6, 5, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<QUuid> expected;
        for (size_t index : c.expected) {
            expected.push_back(tags[index].id);
        }
        const std::optional<StackPresentationSequence> sequence =
            Builder::buildFromTrack(tags, c.rowOrder, kGame);
        ASSERT_TRUE(sequence) << c.name;
        EXPECT_EQ(sequence->scope.kind(), Kind::trackSelection) << c.name;
        EXPECT_EQ(sourceTags(*sequence), expected) << c.name;
    }
    EXPECT_FALSE(Builder::buildFromTrack({}, {"Pass"}, kGame));
}

TEST(StackPresentationSequence, TagsBecomeClipsOfTheirOwnVideo) {
    VideoTag first = tag("Pass", 12, 2.5, kGame);
    first.notes = QStringLiteral("Button: Pass | Lead: 2s | watch the run");
    first.appliedLabels = {
        AssignedTagLabel{QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Good"), {}}};
    VideoTag second = tag("Pass", 30, std::nullopt, kSecondHalf);
    second.notes = QStringLiteral("Button: Pass | Lead: 2s");
    const VideoTag third = tag("Pass", 40, 0, QUrl());
    const VideoTag fourth = tag("Pass", 50, -1, kSecondHalf);

    const StackPresentationSequence sequence =
        *Builder::buildFromTrack({first, second, third, fourth}, {"Pass"}, kGame);
    struct Expected {
        QUrl video;
        double start;
        double end;
        double cumulativeStart;
    };
    const Expected expected[] = {
        {kGame, 12, 14.5, 0},
        {kSecondHalf, 30, 33, 2.5}, // no duration: 3 s
        {kGame, 40, 43, 5.5},       // no video of its own: the one given
        {kSecondHalf, 50, 53, 8.5},
    };
    ASSERT_EQ(sequence.items.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        const StackClip& made = *sequence.items[i].stackItem.content.asClip();
        EXPECT_EQ(made.videoURL, expected[i].video) << i;
        EXPECT_EQ(made.trimStart, expected[i].start) << i;
        EXPECT_EQ(made.originalTagStart, expected[i].start) << i;
        EXPECT_EQ(made.trimEnd, expected[i].end) << i;
        EXPECT_EQ(made.originalTagEnd, expected[i].end) << i;
        EXPECT_EQ(sequence.items[i].cumulativeStart, expected[i].cumulativeStart) << i;
        EXPECT_TRUE(sequence.items[i].stackItem.labelsDetached) << i;
    }
    EXPECT_DOUBLE_EQ(sequence.totalDuration(), 11.5);
    EXPECT_EQ(sequence.items[0].stackItem.note, QStringLiteral("watch the run"));
    EXPECT_EQ(sequence.items[0].stackItem.appliedLabels, first.appliedLabels);
    EXPECT_EQ(sequence.items[1].stackItem.note, std::nullopt) << "only generated notes";
    EXPECT_NE(sequence.items[0].stackItem.id, sequence.items[1].stackItem.id);
}

TEST(StackPresentationSequence, TheWholeVideoStartsAtThePlayheadOnlyInsideIt) {
    struct Case {
        double duration;
        double startAt;
        std::optional<double> initial; // none: nothing to play
    };
    const Case cases[] = {
        {60, 12, 12},
        {60, 0, 0},
        {60, -3, 0},
        {60, kPresentationNaN, 0},
        {60, 59.95, 0},
        {60, 59.85, 59.85},
        {60, 90, 0},
        {60, std::numeric_limits<double>::infinity(), 0},
        {0, 5, std::nullopt},
        {-1, 0, std::nullopt},
        {kPresentationNaN, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<StackPresentationSequence> sequence =
            Builder::buildFromWholeVideo(kGame, c.duration, c.startAt);
        ASSERT_EQ(sequence.has_value(), c.initial.has_value()) << c.duration << " " << c.startAt;
        if (!sequence) {
            continue;
        }
        EXPECT_EQ(sequence->scope.kind(), Kind::wholeVideo);
        EXPECT_EQ(sequence->initialTotalTime, *c.initial) << c.startAt;
        ASSERT_EQ(sequence->items.size(), 1u);
        const StackClip& whole = *sequence->items[0].stackItem.content.asClip();
        EXPECT_EQ(whole.videoURL, kGame);
        EXPECT_EQ(whole.trimStart, 0);
        EXPECT_EQ(whole.trimEnd, c.duration);
        EXPECT_EQ(whole.originalTagEnd, c.duration);
        EXPECT_FALSE(whole.sourceTagId.isNull());
    }
}

TEST(StackPresentationSequence, ScopesCompareByKindAndIds) {
    const QUuid id = QUuid::createUuid();
    using Scope = StackPresentationSelectionScope;
    EXPECT_EQ(Scope::selectedRows({id}), Scope::selectedRows({id}));
    EXPECT_NE(Scope::selectedRows({id}), Scope::selectedItems({id}));
    EXPECT_NE(Scope::selectedRows({id}), Scope::selectedRows({QUuid::createUuid()}));
    EXPECT_NE(Scope::wholeStack(), Scope::trackSelection());
}

} // namespace
