// The CSV writer and reader: our layout line for line, the other vendor's Name/Position/Duration
// layout, the record splitter, damaged files, and round trips through our writer and reader.
#include "TagListFixtures.h"

#include "Tagging/CSVExporter.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/TagCSVImporter.h"
#include "Tagging/TagListText.h"
#include "Tagging/TagManager.h"

#include <gtest/gtest.h>

using namespace TagListFixtures;

namespace {

QString errorText(const QByteArray& bytes) {
    try {
        TagCSVImporter::parse(bytes);
    } catch (const ZentuError& error) {
        return error.domain() + QStringLiteral(": ") + error.text();
    }
    return QStringLiteral("no error");
}

const QString kNoRows = QStringLiteral("ForeignTagImporter: The CSV contains no tag rows.");

} // namespace

TEST(CSVExporter, WritesTheLayoutLineForLine) {
    SourceGroup group;
    group.append(video(QStringLiteral("first.mp4")).toString(QUrl::FullyEncoded), 600);
    group.append(video(QStringLiteral("second.mp4")).toString(QUrl::FullyEncoded), 300);
    const std::vector<VideoTag> tags = {
        tag(QStringLiteral("Shot, wide"), 5, std::nullopt,
            {QStringLiteral("A"), QString(), QStringLiteral("B")}, QStringLiteral("said \"go\"")),
        tag(QStringLiteral(" Pass "), 10, 2.5, {}, QStringLiteral("line\nbreak"),
            video(QStringLiteral("second.mp4"))),
        tag(QStringLiteral("=SUM(A1)"), 5, 1, {QStringLiteral("-x"), QStringLiteral("y")},
            QStringLiteral("@home"), video(QStringLiteral("first.mp4"))),
    };
    EXPECT_EQ(CSVExporter::generateCSV(tags, group),
              QStringLiteral("Source File,Row,Start (s),End (s),Duration (s),Labels,Notes\n"
                             "game.mp4,\"Shot, wide\",5.000,5.000,0.000,A; B,\"said \"\"go\"\"\"\n"
                             "first.mp4,'=SUM(A1),5.000,6.000,1.000,'-x; y,'@home\n"
                             "second.mp4, Pass ,10.000,12.500,2.500,,\"line\nbreak\"\n"));
    EXPECT_EQ(CSVExporter::generateCSV({}, std::nullopt), CSVExporter::header() + QLatin1Char('\n'));
}

// In a project of two videos each tag is written under the video its start lies in, with that
// video's own time, in the order of the project's timeline: a tag moved on its video past that
// video's end lies in the next one; a tag of a video that is not a source, or past every source,
// keeps its own video and time.
TEST(CSVExporter, EachTagIsFiledUnderTheVideoItLiesInWithThatVideosTime) {
    SourceGroup group;
    group.append(video(QStringLiteral("first.mp4")).toString(QUrl::FullyEncoded), 600);
    group.append(video(QStringLiteral("second.mp4")).toString(QUrl::FullyEncoded), 300);
    group.append(video(QStringLiteral("unknown length.mp4")).toString(QUrl::FullyEncoded), 0);
    const QUrl first = video(QStringLiteral("first.mp4"));
    const QUrl second = video(QStringLiteral("second.mp4"));
    const struct {
        const char* name;
        VideoTag tag;
        QString line;
    } cases[] = {
        {"on the first video", tag("A", 10, 1, {}, {}, first), "first.mp4,A,10.000,11.000,1.000,,"},
        {"on the second video", tag("B", 10, 1, {}, {}, second), "second.mp4,B,10.000,11.000,1.000,,"},
        {"kept on the first past its end", tag("C", 650, 2, {}, {}, first),
         "second.mp4,C,50.000,52.000,2.000,,"},
        {"on the seam", tag("D", 600, std::nullopt, {}, {}, first), "second.mp4,D,0.000,0.000,0.000,,"},
        {"past every source", tag("E", 950, 1, {}, {}, first), "first.mp4,E,950.000,951.000,1.000,,"},
        {"a video that is not a source", tag("F", 20, 1, {}, {}, video(QStringLiteral("other.mp4"))),
         "other.mp4,F,20.000,21.000,1.000,,"},
        {"a source of unknown length", tag("G", 3, 1, {}, {}, video(QStringLiteral("unknown length.mp4"))),
         "unknown length.mp4,G,3.000,4.000,1.000,,"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSVExporter::generateCSV({c.tag}, group), CSVExporter::header() + u'\n' + c.line + u'\n')
            << c.name;
    }
    // The records follow the project's timeline: 10 s, 600 s (the seam), 610 s, 650 s.
    const QString all =
        CSVExporter::generateCSV({cases[2].tag, cases[1].tag, cases[3].tag, cases[0].tag}, group);
    EXPECT_EQ(all.split(u'\n').mid(1, 4),
              QStringList({cases[0].line, cases[3].line, cases[1].line, cases[2].line}));
}

// A tag kept whole across the join of two videos (a lag running past the end of the first, or a
// toggle held across the join or across a seek) lies on the video it starts in with an end past that
// video's length. Another tool reading the list takes each row's times on the file it names: such a
// tag is written once per video it covers, each record in that video's own time.
TEST(CSVExporter, ATagAcrossAJoinIsWrittenOncePerVideoInThatVideosTime) {
    SourceGroup group;
    group.append(video(QStringLiteral("first.mp4")).toString(QUrl::FullyEncoded), 90);
    group.append(video(QStringLiteral("second.mp4")).toString(QUrl::FullyEncoded), 30);
    group.append(video(QStringLiteral("third.mp4")).toString(QUrl::FullyEncoded), 60);
    const QUrl first = video(QStringLiteral("first.mp4"));
    const QUrl second = video(QStringLiteral("second.mp4"));
    const QUrl third = video(QStringLiteral("third.mp4"));
    const struct {
        const char* name;
        VideoTag tag;
        QStringList lines;
    } cases[] = {
        {"inside the first video", tag("A", 10, 5, {}, {}, first), {"first.mp4,A,10.000,15.000,5.000,,"}},
        {"ending on the join", tag("E", 85, 5, {}, {}, first), {"first.mp4,E,85.000,90.000,5.000,,"}},
        {"across the join",
         tag("B", 8.385, 93.868, {"Left"}, "quick", first),
         {"first.mp4,B,8.385,90.000,81.615,Left,quick", "second.mp4,B,0.000,12.253,12.253,Left,quick"}},
        {"a toggle opened at 80 s and closed at 100 s, past the join",
         tag("T", 80, 20, {}, {}, first),
         {"first.mp4,T,80.000,90.000,10.000,,", "second.mp4,T,0.000,10.000,10.000,,"}},
        {"across two joins",
         tag("C", 85, 40, {}, {}, first),
         {"first.mp4,C,85.000,90.000,5.000,,", "second.mp4,C,0.000,30.000,30.000,,",
          "third.mp4,C,0.000,5.000,5.000,,"}},
        {"from the second video into the third",
         tag("S", 25, 10, {}, {}, second),
         {"second.mp4,S,25.000,30.000,5.000,,", "third.mp4,S,0.000,5.000,5.000,,"}},
        {"past the end of the last video: kept as it is",
         tag("L", 55, 10, {}, {}, third),
         {"third.mp4,L,55.000,65.000,10.000,,"}},
        {"a video that is not a source",
         tag("F", 80, 20, {}, {}, video(QStringLiteral("other.mp4"))),
         {"other.mp4,F,80.000,100.000,20.000,,"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSVExporter::generateCSV({c.tag}, group),
                  CSVExporter::header() + u'\n' + c.lines.join(u'\n') + u'\n')
            << c.name;
    }
    // The record after the join takes its place in the timeline's order: after a tag at 85 s of
    // the first video, before one at 5 s of the second.
    const std::vector<VideoTag> tags = {tag("Z", 5, 1, {}, {}, second), tag("T", 80, 20, {}, {}, first),
                                        tag("Y", 85, 1, {}, {}, first)};
    EXPECT_EQ(CSVExporter::generateCSV(tags, group).split(u'\n').mid(1, 4),
              QStringList({"first.mp4,T,80.000,90.000,10.000,,", "first.mp4,Y,85.000,86.000,1.000,,",
                           "second.mp4,T,0.000,10.000,10.000,,", "second.mp4,Z,5.000,6.000,1.000,,"}));
}

// Times on the 1/600 s grid rarely fall on a millisecond: start, end and duration each rounded on
// their own could disagree by one. The duration written is End − Start of the written values.
TEST(CSVExporter, DurationIsEndMinusStartToTheMillisecond) {
    const struct {
        double start;
        double duration;
        const char* written; // start,end,duration
    } cases[] = {
        {1.0 / 600, 1.0 / 600, "0.002,0.003,0.001"},
        {127.5 + 1.0 / 600, 5.0 / 600, "127.502,127.510,0.008"},
        {119, 5, "119.000,124.000,5.000"},
        {5, 0, "5.000,5.000,0.000"},
    };
    for (const auto& c : cases) {
        const QString csv = CSVExporter::generateCSV({tag(QStringLiteral("Shot"), c.start, c.duration)}, {});
        const QString row = csv.section(u'\n', 1, 1);
        EXPECT_EQ(row.section(u',', 2, 4), QString::fromLatin1(c.written)) << c.start << " " << c.duration;
    }
}

TEST(CSVExporter, GuardsFormulaCellsReversibly) {
    const struct {
        QString cell;
        QString written;
    } cases[] = {
        {"=1+1", "'=1+1"}, {"+44", "'+44"}, {"-5", "'-5"},  {"@x", "'@x"},  {"\tx", "'\tx"},
        {"'=x", "''=x"},   {"'x", "'x"},    {"a=b", "a=b"}, {" =x", " =x"}, {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CSVExporter::guardedCell(c.cell), c.written) << c.cell.toStdString();
        EXPECT_EQ(CSVExporter::unguardedCell(c.written), c.cell) << c.cell.toStdString();
    }
}

TEST(TagCSVImporter, CutsRecordsByUserPerceivedCharacters) {
    const QString combining = QStringLiteral("\u0301");
    const struct {
        const char* name;
        QString text;
        std::vector<QStringList> records;
    } cases[] = {
        {"blank lines and no final break", "\n\na,b\r\n\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"quoted delimiter, line break, doubled quote",
         "\"x,y\",\"1\n2\",\"say \"\"hi\"\"\"\n",
         {{"x,y", "1\n2", "say \"hi\""}}},
        {"text after a closing quote joins the field", "\"ab\"cd,e", {{"abcd", "e"}}},
        {"a quote inside a field is ordinary", "a\"b,c", {{"a\"b", "c"}}},
        {"empty fields kept", ",,", {{"", "", ""}}},
        {"a line of one empty quoted field gives nothing", "\"\"\nx", {{"x"}}},
        {"unclosed quote ends with the text", "\"open,still", {{"open,still"}}},
        {"delimiter with a combining mark is a character",
         "a," + combining + "b,c",
         {{"a," + combining + "b", "c"}}},
        {"paragraph separator ends a line", QStringLiteral("a\u2029b"), {{"a"}, {"b"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TagCSVImporter::parseRecords(c.text, u','), c.records) << c.name;
    }
}

TEST(TagCSVImporter, ReadsTheOtherVendorsLayout) {
    const QByteArray file = "Name;Position;Duration;Team;Player;Extra;More\n"
                            "Shot (2);12500;3000\n"
                            "Pass;1000;-400;pass;Team A;Team A;;x;Extra\n"
                            "Late;-1000;500\n"
                            "Comma;1,5;100\n"
                            "Space; 100;100\n"
                            ";100;100\n"
                            "Short;1\n";
    const TagExportData data = TagCSVImporter::parse(file);
    ASSERT_EQ(data.tags.size(), 3u);
    EXPECT_EQ(data.tags[0].title, QStringLiteral("Shot"));
    EXPECT_DOUBLE_EQ(data.tags[0].timestamp, 12.5);
    EXPECT_DOUBLE_EQ(data.tags[0].duration.value_or(-1), 3);
    EXPECT_EQ(data.tags[1].title, QStringLiteral("Pass"));
    EXPECT_FALSE(data.tags[1].duration.has_value());
    EXPECT_EQ(labelsOf(data.tags[1]), QStringList({"Team A"})); // "x" lies beyond the header
    EXPECT_DOUBLE_EQ(data.tags[2].timestamp, 0);                // -1 s moves to 0 and keeps its half second
    EXPECT_DOUBLE_EQ(data.tags[2].duration.value_or(-1), 0.5);
}

TEST(TagCSVImporter, DecodesByTheFilesEncodingAndCountsRowsThatAreNotText) {
    const QByteArray own = "Source File,Row,Start (s),End (s),Duration (s),Labels,Notes\n"
                           "v.mp4,Caf\xc3\xa9,1,2,1,,\n";
    const QByteArray utf16 =
        QByteArray("\xff\xfe") +
        QByteArray(reinterpret_cast<const char*>(QStringLiteral("Name,Position,Duration\n"
                                                                "Café,0,0\n")
                                                     .utf16()),
                   23 * 2 + 9 * 2);
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList titles;
        int rowsNotText;
    } cases[] = {
        {"UTF-8 with its mark", "\xef\xbb\xbf" + own, {"Café"}, 0},
        {"UTF-8 without a mark", own, {"Café"}, 0},
        {"Latin-1: no multi-byte sequence anywhere", "Name,Position,Duration\nCaf\xe9,0,0\n", {"Café"}, 0},
        {"UTF-16 with its mark", utf16, {"Café"}, 0},
        {"UTF-8 with one stray byte in one row",
         own + "v.mp4,Bad\xe9,1,2,1,,\n" + "v.mp4,Na\xc3\xafve,3,4,1,,\n",
         {"Café", "Naïve"},
         1},
        {"UTF-8 with a stray byte inside a quoted line break",
         own + "v.mp4,\"Two\nli\xffnes\",1,2,1,,\nv.mp4,After,3,4,1,,\n",
         {"Café", "After"},
         1},
    };
    for (const auto& c : cases) {
        TagListReadControl control;
        QStringList titles;
        for (const VideoTag& tag : TagCSVImporter::parse(c.bytes, &control).tags) {
            titles << tag.title;
        }
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_EQ(control.rowsNotText, c.rowsNotText) << c.name;
    }
}

TEST(TagCSVImporter, RefusesMoreInstancesThanAProjectCanKeep) {
    const QByteArray row = "A,0,0\n";
    const QByteArray atLimit = "Name,Position,Duration\n" + row.repeated(TagListText::kMaxInstances);
    EXPECT_EQ(TagCSVImporter::parse(atLimit).tags.size(), size_t(TagListText::kMaxInstances));
    EXPECT_EQ(errorText(atLimit + row),
              QStringLiteral("ForeignTagImporter: The file holds more than 1,000,000 tags, more than a "
                             "project can keep."));
}

TEST(TagCSVImporter, ReportsFilesItCannotUse) {
    const QString unknown = QStringLiteral("ForeignTagImporter: Unrecognized CSV layout — the file doesn’t "
                                           "match a tag-list format Zentu can read.");
    const struct {
        const char* name;
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"empty", "", kNoRows},
        {"header only", "Name,Position,Duration\n", kNoRows},
        {"no usable row", "Name,Position,Duration\nA,x,1\nB,inf,1\nC,1e300,1\n", kNoRows},
        {"spaces after commas", "Name, Position, Duration\nA,1,1\n", unknown},
        {"own header cut short", "Source File,Row,Start (s),End (s),Duration (s),Labels\nv,A,1,2,1,x\n",
         unknown},
        {"instance XML", "<file><instance><start>1</start></instance></file>\nx\n", unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorText(c.bytes), c.error) << c.name;
    }
}

TEST(TagCSVImporter, OwnRowsTakeTheirTimesLabelsAndNotes) {
    const QByteArray file = "SOURCE FILE;row;Start (s);End (s);Duration (s);Labels;Notes;More\n"
                            "v;Back;5;4;x;;\n"
                            "v; Five ;1;2\n"
                            "v;Labels;1;2;1; a ;  b  ; a ;  spaced  \n";
    const TagExportData data = TagCSVImporter::parse(file);
    ASSERT_EQ(data.tags.size(), 2u);
    EXPECT_EQ(data.tags[0].title, QStringLiteral("Back"));
    EXPECT_DOUBLE_EQ(data.tags[0].timestamp, 5);
    EXPECT_FALSE(data.tags[0].duration.has_value()); // an end before the start makes a moment
    EXPECT_EQ(data.tags[1].title, QStringLiteral("Labels"));
    EXPECT_EQ(labelsOf(data.tags[1]), QStringList({"a"}));
    EXPECT_EQ(data.tags[1].userNotes(), QStringLiteral("b"));
}

// What a project of two videos writes comes back onto the same videos at the same times when the
// list is imported into it: the reader takes each row's "Source File" to the source of that name.
TEST(CSVTagList, AListOfTwoVideosComesBackOntoThoseVideos) {
    SourceGroup group;
    group.append(video(QStringLiteral("first.mp4")).toString(QUrl::FullyEncoded), 600);
    group.append(video(QStringLiteral("second.mp4")).toString(QUrl::FullyEncoded), 300);
    const QUrl first = video(QStringLiteral("first.mp4"));
    const QUrl second = video(QStringLiteral("second.mp4"));
    const std::vector<VideoTag> tags = {tag("A", 10, 1, {}, {}, first), tag("B", 10, 2, {}, {}, second),
                                        tag("C", 650, 2, {}, {}, first), tag("D", 595, 10, {}, {}, first)};
    const QByteArray file = "\xef\xbb\xbf" + CSVExporter::generateCSV(tags, group).toUtf8();
    const TagExportData read = ForeignTagImporter::parseTagData(file, QStringLiteral("tags.csv"));
    TagManager store;
    store.importTagsWithRemap(read, first, 0, group);
    QStringList placed;
    for (const VideoTag& back : store.tags()) {
        placed << QStringLiteral("%1 %2 %3 %4")
                      .arg(back.title, back.videoURL.fileName())
                      .arg(back.timestamp)
                      .arg(back.duration.value_or(0));
    }
    // D ran on across the join: it comes back as one tag on each video, over the same stretch.
    EXPECT_EQ(placed, QStringList({"A first.mp4 10 1", "D first.mp4 595 5", "D second.mp4 0 5",
                                   "B second.mp4 10 2", "C second.mp4 50 2"}));
}

TEST(CSVTagList, RoundTripsThroughOurWriterAndReader) {
    const QString notes = QStringLiteral("two\r\nlines, \"quoted\"");
    const std::vector<VideoTag> tags = {
        tag(QStringLiteral("=Shot"), 3.25, std::nullopt,
            {QStringLiteral("a; b"), QStringLiteral("c;"), QStringLiteral("-d")}, notes),
        tag(QStringLiteral("Pass"), 1, 2.5, {QStringLiteral("+1")}, QStringLiteral("@x")),
        tag(QStringLiteral("Line\u2028break"), 9, 1),
    };
    const QByteArray file = "\xef\xbb\xbf" + CSVExporter::generateCSV(tags, std::nullopt).toUtf8();
    const TagExportData back = ForeignTagImporter::parseTagData(file, QStringLiteral("tags.csv"));
    ASSERT_EQ(back.tags.size(), 3u);
    EXPECT_EQ(back.tags[2].title, QStringLiteral("Line\u2028break"));
    EXPECT_EQ(back.tags[0].title, QStringLiteral("Pass"));
    EXPECT_DOUBLE_EQ(back.tags[0].duration.value_or(-1), 2.5);
    EXPECT_EQ(labelsOf(back.tags[0]), QStringList({"+1"}));
    EXPECT_EQ(back.tags[0].userNotes(), QStringLiteral("@x"));
    EXPECT_EQ(back.tags[1].title, QStringLiteral("=Shot"));
    EXPECT_DOUBLE_EQ(back.tags[1].timestamp, 3.25);
    EXPECT_FALSE(back.tags[1].duration.has_value());
    EXPECT_EQ(labelsOf(back.tags[1]), QStringList({"a; b", "c;", "-d"}));
    EXPECT_EQ(back.tags[1].userNotes(), notes);
}
