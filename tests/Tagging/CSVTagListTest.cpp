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

// Joins domain and text with ": " into one string, so a single comparison in the tests below
// checks both that the parser threw and what it said. When the parse succeeds the result is "no
// error", which matches no expected message. An exception of another type passes through and fails
// the test.
QString errorText(const QByteArray& bytes) {
    try {
        TagCSVImporter::parse(bytes);
    } catch (const ZentuError& error) {
        return error.domain() + QStringLiteral(": ") + error.text();
    }
    return QStringLiteral("no error");
}

// The domain is the import front's even though the tests call TagCSVImporter::parse directly: the
// reader reports its errors under that name.
const QString kNoRows = QStringLiteral("ForeignTagImporter: The CSV contains no tag rows.");

} // namespace

TEST(CSVExporter, WritesTheLayoutLineForLine) {
    // The order of the append calls is the order on the export timeline, so second.mp4 begins at
    // 600 s and its tag at 10 s is expected at 610.000.
    SourceGroup group;
    group.append(SourceGroup::keyOf(video(QStringLiteral("first.mp4"))), 600);
    group.append(SourceGroup::keyOf(video(QStringLiteral("second.mp4"))), 300);
    // The list is deliberately not in output order: the third tag has to move ahead of the second.
    // The first tag names no video and is expected under game.mp4, which is not in the group, so
    // it keeps its own 5 s.
    const std::vector<VideoTag> tags = {
        tag(QStringLiteral("Shot, wide"), 5, std::nullopt,
            {QStringLiteral("A"), QString(), QStringLiteral("B")}, QStringLiteral("said \"go\"")),
        tag(QStringLiteral(" Pass "), 10, 2.5, {}, QStringLiteral("line\nbreak"),
            video(QStringLiteral("second.mp4"))),
        tag(QStringLiteral("=SUM(A1)"), 5, 1, {QStringLiteral("-x"), QStringLiteral("y")},
            QStringLiteral("@home"), video(QStringLiteral("first.mp4"))),
    };
    // A comma, a quote or a line break puts a cell in quotes, with inner quotes doubled, while the
    // spaces around " Pass " stay without quoting. The empty label between A and B is left out.
    // The apostrophe stands before the whole labels cell, giving '-x; y, and not before each
    // label. The two records at 5.000 keep the order of the list.
    EXPECT_EQ(CSVExporter::generateCSV(tags, group),
              QStringLiteral("Source File,Row,Start (s),End (s),Duration (s),Labels,Notes\n"
                             "game.mp4,\"Shot, wide\",5.000,5.000,0.000,A; B,\"said \"\"go\"\"\"\n"
                             "first.mp4,'=SUM(A1),5.000,6.000,1.000,'-x; y,'@home\n"
                             "second.mp4, Pass ,610.000,612.500,2.500,,\"line\nbreak\"\n"));
    // With no tags the header line is still written, with its line break.
    EXPECT_EQ(CSVExporter::generateCSV({}, std::nullopt), CSVExporter::header() + QLatin1Char('\n'));
}

// One record per tag: its start on the export timeline (its own time plus the lengths of the sources
// before its video), under the file name of its own video.
TEST(CSVExporter, WritesEachTagOnceAtItsStartOnTheExportTimeline) {
    SourceGroup group;
    group.append(SourceGroup::keyOf(video(QStringLiteral("first.mp4"))), 600);
    group.append(SourceGroup::keyOf(video(QStringLiteral("second.mp4"))), 300);
    const QUrl first = video(QStringLiteral("first.mp4"));
    const QUrl second = video(QStringLiteral("second.mp4"));
    // Each case gives one tag and the single record expected for it. The join case starts at 595 s
    // and ends at 605 s, past the 600 s boundary, and still gives one record with its full 10 s.
    const struct {
        const char* name;
        VideoTag tag;
        std::optional<SourceGroup> group;
        QString line;
    } cases[] = {
        {"a tag at 10 s on the second of two videos, the first 600 s long", tag("B", 10, 1, {}, {}, second),
         group, "second.mp4,B,610.000,611.000,1.000,,"},
        {"on the first video", tag("A", 10, 1, {}, {}, first), group, "first.mp4,A,10.000,11.000,1.000,,"},
        {"a moment", tag("M", 5, std::nullopt, {}, {}, first), group, "first.mp4,M,5.000,5.000,0.000,,"},
        {"across the join: one record", tag("J", 595, 10, {}, {}, first), group,
         "first.mp4,J,595.000,605.000,10.000,,"},
        {"kept on its video past that video's end", tag("C", 650, 2, {}, {}, first), group,
         "first.mp4,C,650.000,652.000,2.000,,"},
        {"a video that is not a source", tag("F", 20, 1, {}, {}, video(QStringLiteral("other.mp4"))), group,
         "other.mp4,F,20.000,21.000,1.000,,"},
        {"a source's file name in another folder is another video",
         tag("N", 20, 1, {}, {}, QUrl::fromLocalFile(QStringLiteral("/copies/second.mp4"))), group,
         "second.mp4,N,20.000,21.000,1.000,,"},
        {"without a source group", tag("G", 10, 1, {}, {}, second), std::nullopt,
         "second.mp4,G,10.000,11.000,1.000,,"},
    };
    for (const auto& c : cases) {
        // The whole output is compared, not just a line looked up in it, so a tag written twice or
        // split at the join would fail here too.
        EXPECT_EQ(CSVExporter::generateCSV({c.tag}, c.group), CSVExporter::header() + u'\n' + c.line + u'\n')
            << c.name;
    }
    // Sorted by that start, stably: tags with the same start keep the store's order.
    const std::vector<VideoTag> tags = {
        tag("Late", 5, 1, {}, {}, second), tag("Same1", 605, 1, {}, {}, first),
        tag("Early", 10, 1, {}, {}, first), tag("Same2", 5, 1, {}, {}, second)};
    QStringList order;
    // mid(1, 4) skips the header and takes the four records, which also leaves out the empty piece
    // that split gives after the final line break.
    for (const QString& line : CSVExporter::generateCSV(tags, group).split(u'\n').mid(1, 4)) {
        // Fields 1 and 2, counted from zero, are the row name and the start. Cutting at plain
        // commas works because no cell here is quoted.
        order << line.section(u',', 1, 2);
    }
    EXPECT_EQ(order, QStringList({"Early,10.000", "Late,605.000", "Same1,605.000", "Same2,605.000"}));
}

// Times on the 1/600 s grid rarely fall on a millisecond. Start, end and duration are each rounded on
// their own: the duration column is the tag's length, even where End − Start of the written values
// differs from it by a millisecond.
TEST(CSVExporter, EachNumberIsRoundedOnItsOwn) {
    // In the first case the start 0.001667 becomes 0.002, the end 0.003333 becomes 0.003 and the
    // length 0.001667 becomes 0.002, although the written start and end are only 0.001 apart.
    // Computing the duration from the rounded columns would break this row.
    const struct {
        double start;
        double duration;
        const char* written; // start,end,duration
    } cases[] = {
        {1.0 / 600, 1.0 / 600, "0.002,0.003,0.002"},
        {127.5 + 1.0 / 600, 5.0 / 600, "127.502,127.510,0.008"},
        {119, 5, "119.000,124.000,5.000"},
        {5, 0, "5.000,5.000,0.000"},
    };
    for (const auto& c : cases) {
        const QString csv = CSVExporter::generateCSV({tag(QStringLiteral("Shot"), c.start, c.duration)}, {});
        // Section 1 is the line after the header. The title holds neither a comma nor a line
        // break, so fields 2 to 4 of that line are start, end and duration.
        const QString row = csv.section(u'\n', 1, 1);
        EXPECT_EQ(row.section(u',', 2, 4), QString::fromLatin1(c.written)) << c.start << " " << c.duration;
    }
}

// A cell beginning with =, +, -, @ or a tab gets an apostrophe in front. To stay reversible, a
// cell that already reads '=x gets a second one, since otherwise reading it back would give =x. A
// plain 'x is left alone both ways, because no guarded character follows its apostrophe, and a
// leading space keeps =x from being guarded.
TEST(CSVExporter, GuardsFormulaCellsReversibly) {
    const struct {
        QString cell;
        QString written;
    } cases[] = {
        {"=1+1", "'=1+1"}, {"+44", "'+44"}, {"-5", "'-5"},  {"@x", "'@x"},  {"\tx", "'\tx"},
        {"'=x", "''=x"},   {"'x", "'x"},    {"a=b", "a=b"}, {" =x", " =x"}, {"", ""},
    };
    for (const auto& c : cases) {
        // Both directions are checked on the same pair: what the guard writes must be turned back
        // into exactly the original cell.
        EXPECT_EQ(CSVExporter::guardedCell(c.cell), c.written) << c.cell.toStdString();
        EXPECT_EQ(CSVExporter::unguardedCell(c.written), c.cell) << c.cell.toStdString();
    }
}

TEST(TagCSVImporter, CutsRecordsByUserPerceivedCharacters) {
    // A combining acute accent. Placed after a comma it forms one user-perceived character with
    // it, so that comma no longer equals the delimiter and "a," + accent + "b" stays one field.
    const QString combining = QStringLiteral("\u0301");
    // Blank lines and a line holding only "" give no record, while ",," gives one record of three
    // empty fields. Quotes have meaning only at the start of a field: in a"b the quote is kept as
    // text, and in "ab"cd the text after the closing quote is appended.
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
        // The splitter is given its delimiter and checks no header, so these texts can be bare
        // records.
        EXPECT_EQ(TagCSVImporter::parseRecords(c.text, u','), c.records) << c.name;
    }
}

TEST(TagCSVImporter, ReadsTheOtherVendorsLayout) {
    // The header is cut at semicolons and has seven columns; the first three are the name, the
    // start and the length in milliseconds, the others labels. The last four rows give no tag: a
    // decimal comma, a space before the number, an empty name and a missing duration field.
    const QByteArray file = "Name;Position;Duration;Team;Player;Extra;More\n"
                            "Shot (2);12500;3000\n"
                            "Pass;1000;-400;pass;Team A;Team A;;x;Extra\n"
                            "Late;-1000;500\n"
                            "Comma;1,5;100\n"
                            "Space; 100;100\n"
                            ";100;100\n"
                            "Short;1\n";
    const TagExportData data = TagCSVImporter::parse(file);
    // The count shows that the four unusable rows were left out without failing the file.
    ASSERT_EQ(data.tags.size(), 3u);
    // The counter " (2)" is stripped from the name. Tags stay in file order here: Shot at 12.5 s
    // comes before Pass at 1 s.
    EXPECT_EQ(data.tags[0].title, QStringLiteral("Shot"));
    EXPECT_DOUBLE_EQ(data.tags[0].timestamp, 12.5);
    EXPECT_DOUBLE_EQ(data.tags[0].duration.value_or(-1), 3);
    EXPECT_EQ(data.tags[1].title, QStringLiteral("Pass"));
    // A length of -400 ms makes the tag a moment; the row itself is kept.
    EXPECT_FALSE(data.tags[1].duration.has_value());
    // Of the cells under label columns, "pass" repeats the title apart from case and is dropped,
    // the second "Team A" is a duplicate and the empty cell gives nothing.
    EXPECT_EQ(labelsOf(data.tags[1]), QStringList({"Team A"})); // "x" lies beyond the header
    EXPECT_DOUBLE_EQ(data.tags[2].timestamp, 0);                // -1 s moves to 0 and keeps its half second
    EXPECT_DOUBLE_EQ(data.tags[2].duration.value_or(-1), 0.5);
}

TEST(TagCSVImporter, DecodesByTheFilesEncodingAndCountsRowsThatAreNotText) {
    const QByteArray own = "Source File,Row,Start (s),End (s),Duration (s),Labels,Notes\n"
                           "v.mp4,Caf\xc3\xa9,1,2,1,,\n";
    // The size has to be passed because UTF-16 text holds zero bytes, at which a plain char
    // pointer would end. The two lines are 23 and 9 code units of two bytes each, so changing the
    // text means changing these counts.
    const QByteArray utf16 =
        QByteArray("\xff\xfe") +
        QByteArray(reinterpret_cast<const char*>(QStringLiteral("Name,Position,Duration\n"
                                                                "Café,0,0\n")
                                                     .utf16()),
                   23 * 2 + 9 * 2);
    // A single invalid byte must not turn the whole file into Latin-1 when valid multi-byte
    // sequences are present: Naïve still reads correctly after the bad row. In the last case the
    // stray byte sits on the second physical line of a quoted cell, and the whole record is
    // dropped and counted once.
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
        // A new control for each case, so the count of one file does not carry over into the next.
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
    // The row ends with its own line break, so repeating it gives exactly kMaxInstances records
    // after the header.
    const QByteArray atLimit = "Name,Position,Duration\n" + row.repeated(TagListText::kMaxInstances);
    EXPECT_EQ(TagCSVImporter::parse(atLimit).tags.size(), size_t(TagListText::kMaxInstances));
    // One row more refuses the whole file instead of cutting the list short. The number is spelled
    // out here and not built from kMaxInstances, so a changed limit has to be carried into this
    // text as well.
    EXPECT_EQ(errorText(atLimit + row),
              QStringLiteral("ForeignTagImporter: The file holds more than 1,000,000 tags, more than a "
                             "project can keep."));
}

TEST(TagCSVImporter, ReportsFilesItCannotUse) {
    // The text is compared character for character, including the long dash and the typographic
    // apostrophe.
    const QString unknown = QStringLiteral("ForeignTagImporter: Unrecognized CSV layout — the file doesn’t "
                                           "match a tag-list format Zentu can read.");
    // A known header without a usable row gives the "no tag rows" error, as does an empty file; a
    // header that fits neither layout gives the other one. Names are not trimmed, so " Position"
    // is unknown, and our own header needs Notes as its seventh column. A start of inf or 1e300
    // makes a row unusable just as the text x does.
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

// Our own layout: the row name is the code, the start and end are the times (on the export
// timeline), the labels are cut at "; ". The Source File and Duration (s) columns are not read.
TEST(TagCSVImporter, OwnRowsTakeTheirTimesLabelsAndNotes) {
    const QByteArray header = "Source File,Row,Start (s),End (s),Duration (s),Labels,Notes\n";
    // The length comes from end minus start: 612.5 - 610 = 2.5, and 3 - 1 = 2 even where the
    // duration column says 99. An end before the start gives a moment. Five fields are enough for
    // a row, and the spaces around " Five " are trimmed.
    const struct {
        const char* name;
        QByteArray row;
        QString title;
        double start;
        std::optional<double> duration;
        QStringList labels;
        QString notes;
    } cases[] = {
        {"a tag of the second video, on the export timeline",
         "second.mp4,Shot,610.000,612.500,2.500,A; B,good",
         "Shot",
         610,
         2.5,
         {"A", "B"},
         "good"},
        {"the same times under another file name",
         "first.mp4,Shot,610.000,612.500,2.500,,",
         "Shot",
         610,
         2.5,
         {},
         {}},
        {"no file name", ",Shot,610.000,612.500,2.500,,", "Shot", 610, 2.5, {}, {}},
        {"a duration column that disagrees is not read", "v.mp4,Pass,1.000,3.000,99,,", "Pass", 1, 2, {}, {}},
        {"end before start: a moment at the start", "v.mp4,Back,5,4,x,,", "Back", 5, std::nullopt, {}, {}},
        {"five fields: no labels, empty notes", "v.mp4, Five ,1,2,1", "Five", 1, 1, {}, {}},
        {"labels trimmed, empty pieces left out, duplicates kept",
         "v.mp4,L,1,2,1, a ;  ; a ;  spaced  ,",
         "L",
         1,
         1,
         {"a", "a", "spaced"},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The byte order mark is put in front of each file, so these cases also show that it does
        // not become part of the first header name.
        const TagExportData data = TagCSVImporter::parse("\xef\xbb\xbf" + header + c.row + "\n");
        ASSERT_EQ(data.tags.size(), 1u);
        const VideoTag& read = data.tags[0];
        EXPECT_EQ(read.title, c.title);
        EXPECT_DOUBLE_EQ(read.timestamp, c.start);
        // Presence is compared separately, and value_or then lets the next line compare the values
        // without reading an empty optional.
        EXPECT_EQ(read.duration.has_value(), c.duration.has_value());
        EXPECT_DOUBLE_EQ(read.duration.value_or(-1), c.duration.value_or(-1));
        EXPECT_EQ(labelsOf(read), c.labels);
        EXPECT_EQ(read.userNotes(), c.notes);
        EXPECT_EQ(read.videoURL, ForeignTagImporter::placeholderVideoURL()); // placed by the import
    }
    // The header's names are compared ignoring case, and more columns may follow.
    EXPECT_EQ(TagCSVImporter::parse("SOURCE FILE;row;Start (s);End (s);Duration (s);Labels;Notes;More\n"
                                    "v;A;1;2;1;;\n")
                  .tags.size(),
              1u);
}

TEST(CSVTagList, RoundTripsThroughOurWriterAndReader) {
    // A CRLF inside a cell has to come back as it is; normalising line breaks on either side would
    // fail the last check.
    const QString notes = QStringLiteral("two\r\nlines, \"quoted\"");
    // The times are multiples of 1/600 s (3.25 is 1950/600) and have at most three decimals, so
    // neither the grid nor the rounding in the file changes them.
    const std::vector<VideoTag> tags = {
        tag(QStringLiteral("=Shot"), 3.25, std::nullopt,
            {QStringLiteral("a; b"), QStringLiteral("c;"), QStringLiteral("-d")}, notes),
        tag(QStringLiteral("Pass"), 1, 2.5, {QStringLiteral("+1")}, QStringLiteral("@x")),
        tag(QStringLiteral("Line\u2028break"), 9, 1),
    };
    // Without a source group the written starts are the tags' own times, which is what makes them
    // comparable after reading.
    const QByteArray file = "\xef\xbb\xbf" + CSVExporter::generateCSV(tags, std::nullopt).toUtf8();
    const TagExportData back = ForeignTagImporter::parseTagData(file, QStringLiteral("tags.csv"));
    ASSERT_EQ(back.tags.size(), 3u);
    // The tags come back in the writer's order, by start: Pass at 1, =Shot at 3.25 and this one at
    // 9. Its title holds a line separator, which must not end the record when read.
    EXPECT_EQ(back.tags[2].title, QStringLiteral("Line\u2028break"));
    EXPECT_EQ(back.tags[0].title, QStringLiteral("Pass"));
    EXPECT_DOUBLE_EQ(back.tags[0].duration.value_or(-1), 2.5);
    EXPECT_EQ(labelsOf(back.tags[0]), QStringList({"+1"}));
    EXPECT_EQ(back.tags[0].userNotes(), QStringLiteral("@x"));
    EXPECT_EQ(back.tags[1].title, QStringLiteral("=Shot"));
    EXPECT_DOUBLE_EQ(back.tags[1].timestamp, 3.25);
    // A moment is written with equal start and end, and equal times read back as no duration.
    EXPECT_FALSE(back.tags[1].duration.has_value());
    // Two labels hold the separator or a part of it, and the third starts with a guarded
    // character. All must return as three labels, so the writer and reader have to agree on how
    // such labels are marked.
    EXPECT_EQ(labelsOf(back.tags[1]), QStringList({"a; b", "c;", "-d"}));
    EXPECT_EQ(back.tags[1].userNotes(), notes);
}
