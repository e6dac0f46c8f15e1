/*
 * Checks which tags a track row shows and in what order, and then the times, texts and drag chords
 * of the instance boxes. The row tests pass a list of tags together with the timeline's sources,
 * which decide both whether a tag belongs and where its start lies. The box tests are plain tables
 * of input and expected result, with no shared state.
 */
#include "Track/TrackRowContent.h"
#include "Track/InstanceBoxText.h"

#include <gtest/gtest.h>

namespace {

// The notes are the given prefix plus the title, so the default gives "Button: Shot". With another
// prefix the tag no longer counts as a button tag, and no row shows it.
VideoTag rowContentTag(const QString& title, double start, const char* url = "file:///v/a.mp4",
                       const QString& notes = QStringLiteral("Button: ")) {
    VideoTag tag;
    tag.id = QUuid::createUuid();
    tag.title = title;
    tag.timestamp = start;
    tag.notes = notes + title;
    tag.videoURL = QUrl(url);
    return tag;
}

TimelineSources rowContentSingleVideo() {
    TimelineSources sources;
    sources.videoURL = QUrl("file:///v/a.mp4");
    sources.duration = 100;
    return sources;
}

// Of the seven tags, one fails on its notes, one on the case of its title and one on its video,
// which leaves four.
TEST(TrackRowContentTest, RowShowsOnlyItsButtonTagsOfTheTimelineInStartOrder) {
    VideoTag late = rowContentTag("Shot", 30);
    VideoTag first = rowContentTag("Shot", 10);
    VideoTag tieA = rowContentTag("Shot", 20);
    VideoTag tieB = rowContentTag("Shot", 20);
    VideoTag imported = rowContentTag("Shot", 5, "file:///v/a.mp4", QStringLiteral("Imported "));
    VideoTag otherCase = rowContentTag("shot", 5);
    VideoTag otherVideo = rowContentTag("Shot", 5, "file:///v/b.mp4");
    const std::vector<VideoTag> tags{late, first, tieA, imported, otherCase, otherVideo, tieB};

    const auto row = TrackRowContent::rowTags(tags, "Shot", rowContentSingleVideo());
    ASSERT_EQ(row.size(), 4u);
    EXPECT_EQ(row[0].id, first.id);
    EXPECT_EQ(row[1].id, tieA.id); // equal starts keep the store's order
    EXPECT_EQ(row[2].id, tieB.id);
    EXPECT_EQ(row[3].id, late.id);

    const auto byRow = TrackRowContent::tagsByRow(tags, rowContentSingleVideo());
    EXPECT_EQ(byRow.value("Shot").size(), 4u);
    // Grouping is case-sensitive as well: "shot" gets an entry of its own instead of joining
    // "Shot".
    EXPECT_EQ(byRow.value("shot").size(), 1u);
}

// A tag's place is its source's offset plus its own start. The second video begins at 100 s, so a
// start of 5 s there comes after 90 s in the first, although 5 is the smaller number. A tag whose
// video is not in the group is dropped.
TEST(TrackRowContentTest, MultiSourceRowsOrderByGlobalStart) {
    TimelineSources sources;
    sources.videoURL = QUrl("file:///v/a.mp4");
    sources.sourceGroup = SourceGroup{};
    sources.sourceGroup->append("file:///v/a.mp4", 100);
    sources.sourceGroup->append("file:///v/b.mp4", 50);
    const VideoTag onSecond = rowContentTag("Shot", 5, "file:///v/b.mp4"); // global 105
    const VideoTag onFirst = rowContentTag("Shot", 90, "file:///v/a.mp4"); // global 90
    const VideoTag outside = rowContentTag("Shot", 1, "file:///v/c.mp4");
    const auto row = TrackRowContent::rowTags({onSecond, onFirst, outside}, "Shot", sources);
    ASSERT_EQ(row.size(), 2u);
    EXPECT_EQ(row[0].id, onFirst.id);
    EXPECT_EQ(row[1].id, onSecond.id);
}

// Both formats cut the time, so 75.25 s gives "1:15.2" and "01:15". Hours appear from 3600 s on.
// Below that, only the smart form pads the minutes to two digits.
TEST(InstanceBoxTextTest, TimesAndTexts) {
    struct Case {
        double seconds;
        const char* tenths;
        const char* smart;
    };
    const Case cases[] = {
        {75.25, "1:15.2", "01:15"},     {3725.5, "1:02:05.5", "1:02:05"}, {0, "0:00.0", "00:00"},
        {59.99, "0:59.9", "00:59"}, // cut, never rounded
        {65.25, "1:05.2", "01:05"},     {600, "10:00.0", "10:00"},        {3599.95, "59:59.9", "59:59"},
        {3600, "1:00:00.0", "1:00:00"}, {3725.9, "1:02:05.9", "1:02:05"}, {36000.5, "10:00:00.5", "10:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstanceBoxText::formatTimeWithTenths(c.seconds), c.tenths) << c.seconds;
        EXPECT_EQ(InstanceBoxText::formatSmartTime(c.seconds), c.smart) << c.seconds;
    }
    // Negative and NaN times fall back to zero instead of printing a broken time.
    EXPECT_EQ(InstanceBoxText::formatSmartTime(-1), "00:00");
    EXPECT_EQ(InstanceBoxText::formatSmartTime(std::numeric_limits<double>::quiet_NaN()), "00:00");

    // Without labels the separator is left out too.
    EXPECT_EQ(InstanceBoxText::displayText(2, {}), "2");
    EXPECT_EQ(InstanceBoxText::displayText(2, {"Pass", "Long"}), "2 | Pass, Long");

    VideoTag moment = rowContentTag("Shot", 3725.5);
    // A tag without a duration reads "Instant".
    EXPECT_EQ(InstanceBoxText::tooltip("Shot", moment),
              "Shot\nTime: 1:02:05.5\nDuration: Instant\nButton: Shot");
    moment.duration = 4.25;
    EXPECT_TRUE(InstanceBoxText::tooltip("Shot", moment).contains("Duration: 0:04.2"));
    // A start that is not finite shows as dashes, and the tooltip is still built.
    moment.timestamp = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(InstanceBoxText::tooltip("Shot", moment).contains("Time: --"));
}

// The chord depends on the exact set of Control, Alt, Shift and Meta. The keypad flag is ignored,
// but adding Meta to Control cancels the chord, and without Control there is none.
TEST(InstanceBoxTextTest, DragChords) {
    struct Case {
        Qt::KeyboardModifiers modifiers;
        std::optional<TrackDragChord> chord;
    };
    const Case cases[] = {
        {Qt::ControlModifier, TrackDragChord::toStack},
        {Qt::ControlModifier | Qt::KeypadModifier, TrackDragChord::toStack},
        {Qt::ControlModifier | Qt::AltModifier, TrackDragChord::copyToRow},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, TrackDragChord::slide},
        {Qt::ControlModifier | Qt::MetaModifier, std::nullopt},
        {Qt::ShiftModifier, std::nullopt},
        {Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstanceBoxText::chord(c.modifiers), c.chord) << c.modifiers.toInt();
    }
}

} // namespace
