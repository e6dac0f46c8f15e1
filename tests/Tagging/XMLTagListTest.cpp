// The instance XML writer and reader: the exact layout other tools read, hand-written documents in
// that layout, damaged documents, and round trips through our own writer and reader.
#include "TagListFixtures.h"

#include "Tagging/ForeignTagImporter.h"
#include "Tagging/XMLExporter.h"
#include "Tagging/XMLImporter.h"

#include "Tagging/TagListText.h"

#include <gtest/gtest.h>

using namespace TagListFixtures;

namespace {

// Builds text to put straight after an element name: a count of 2 gives ` a0="0" a1="1"`. The
// numbered names keep the attributes distinct, because XML forbids repeating a name within one
// element and a repeat would make the document malformed for a different reason.
QByteArray manyAttributes(int count) {
    QByteArray attributes;
    for (int i = 0; i < count; ++i) {
        attributes += " a" + QByteArray::number(i) + "=\"" + QByteArray::number(i) + "\"";
    }
    return attributes;
}

} // namespace

namespace {

QByteArray utf8(const QString& text) {
    return text.toUtf8();
}

// The error a reader throws for `bytes`, as "domain code".
QString errorOf(const QByteArray& bytes) {
    // Catches just the reader's own error type; any other exception escapes and fails the test.
    // The text "no error" matches none of the expected values, so a document that is wrongly
    // accepted shows up as a mismatch.
    try {
        XMLImporter::parse(bytes);
    } catch (const ZentuError& error) {
        return error.domain() + QLatin1Char(' ') + QString::number(error.code());
    }
    return QStringLiteral("no error");
}

} // namespace

TEST(XMLExporter, WritesTheLayoutLineForLine) {
    // Given out of time order on purpose: the output is sorted by start, so Pass at 3 s becomes ID
    // 1 and Shot becomes ID 2. Shot has no duration, so it is written two seconds long, 12.5 to
    // 14.5, with a moment element to tell it from a real two-second tag. Its empty second label is
    // left out, and its notes become a last label in the group Notes.
    VideoTag shot = tag(QStringLiteral("Shot"), 12.5, std::nullopt, {QStringLiteral("Left"), QString()},
                        QStringLiteral("good"));
    VideoTag pass = tag(QStringLiteral("Pass"), 3, 1.25);
    // Colours are written on a 16-bit scale: 1 gives 65535, and 0.5 gives 32767.5, which rounds to
    // 32768. Without a source group the times are written as they are.
    const QString xml =
        XMLExporter::generateXML({shot, pass}, {row(QStringLiteral("Shot"), {1, 0.5, 0}, 2)}, std::nullopt);
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                            "<file>\n"
                                            "  <SORT_INFO>\n"
                                            "    <sort_type>sort order</sort_type>\n"
                                            "  </SORT_INFO>\n"
                                            "  <ALL_INSTANCES>\n"
                                            "    <instance>\n"
                                            "      <ID>1</ID>\n"
                                            "      <start>3.000</start>\n"
                                            "      <end>4.250</end>\n"
                                            "      <code>Pass</code>\n"
                                            "    </instance>\n"
                                            "    <instance>\n"
                                            "      <ID>2</ID>\n"
                                            "      <start>12.500</start>\n"
                                            "      <end>14.500</end>\n"
                                            "      <moment>1</moment>\n"
                                            "      <code>Shot</code>\n"
                                            "      <label>\n"
                                            "        <text>Left</text>\n"
                                            "      </label>\n"
                                            "      <label>\n"
                                            "        <group>Notes</group>\n"
                                            "        <text>good</text>\n"
                                            "      </label>\n"
                                            "    </instance>\n"
                                            "  </ALL_INSTANCES>\n"
                                            "  <ROWS>\n"
                                            "    <row>\n"
                                            "      <code>Shot</code>\n"
                                            "      <R>65535</R>\n"
                                            "      <G>32768</G>\n"
                                            "      <B>0</B>\n"
                                            "    </row>\n"
                                            "  </ROWS>\n"
                                            "</file>\n");
    EXPECT_EQ(xml, expected);
    // Pins the byte length of everything before the first instance: 39 + 7 + 14 + 38 + 15 + 18 =
    // 131, line breaks included. The search text starts with the indentation, so those four spaces
    // are not counted.
    EXPECT_EQ(xml.left(xml.indexOf(QStringLiteral("    <instance>"))).toUtf8().size(), 131);
}

// Late is first in the input but sits 10 s into the second video, which begins after the 600 s of
// the first, so it lands at 610 and gets ID 3. Same A lies on a video outside the group and Same B
// on the first one; both are at 5 s, and their input order has to survive the sort.
TEST(XMLExporter, PlacesTagsOnTheExportTimelineInStableOrder) {
    SourceGroup group;
    group.append(video(QStringLiteral("first.mp4")).toString(QUrl::FullyEncoded), 600);
    group.append(video(QStringLiteral("second.mp4")).toString(QUrl::FullyEncoded), 300);
    const std::vector<VideoTag> tags = {
        tag(QStringLiteral("Late"), 10, 1, {}, {}, video(QStringLiteral("second.mp4"))),
        tag(QStringLiteral("Same A"), 5, 1, {}, {}, video(QStringLiteral("elsewhere.mp4"))),
        tag(QStringLiteral("Same B"), 5, 1, {}, {}, video(QStringLiteral("first.mp4"))),
    };
    const QString xml = XMLExporter::generateXML(tags, {}, group);
    EXPECT_LT(xml.indexOf(QStringLiteral("<code>Same A</code>")),
              xml.indexOf(QStringLiteral("<code>Same B</code>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<ID>3</ID>\n      <start>610.000</start>")));
    // With no rows to write, the ROWS element still appears as an opening and a closing line.
    EXPECT_TRUE(xml.contains(QStringLiteral("  </ALL_INSTANCES>\n  <ROWS>\n  </ROWS>\n</file>\n")));
}

// Markup characters become entities in a single pass, so text that already reads "&lt;" gets its
// ampersand escaped and comes back unchanged. Tab and line feed stay as they are, but a carriage
// return needs a character reference, because an XML parser turns a literal CR LF into a plain LF.
// Characters that XML 1.0 does not allow, such as the bell, U+FFFF and half of a surrogate pair,
// become U+FFFD, while a complete pair is kept.
TEST(XMLExporter, EscapesMarkupAndWhatXmlCannotCarry) {
    const struct {
        QString text;
        QString escaped;
    } cases[] = {
        {QStringLiteral("Tom & Jerry's <b>"), QStringLiteral("Tom &amp; Jerry&apos;s &lt;b&gt;")},
        {QStringLiteral("&lt; \"q\""), QStringLiteral("&amp;lt; &quot;q&quot;")},
        {QStringLiteral("é\tline\nnext"), QStringLiteral("é\tline\nnext")},
        {QStringLiteral("a\r\nb"), QStringLiteral("a&#13;\nb")},
        {QStringLiteral("bell\x07") + QChar(0xffff), QStringLiteral("bell\uFFFD\uFFFD")},
        {QString(QChar(0xd800)) + QStringLiteral("x"), QStringLiteral("\uFFFDx")},
        {QStringLiteral("\U0001F3C6 cup"), QStringLiteral("\U0001F3C6 cup")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XMLExporter::escapingXMLCharacters(c.text), c.escaped) << c.text.toStdString();
    }
}

// Rows are sorted by the number given last to row, then by label: z and a share 1 and come out as
// a, z, although z was given first. Attack and attack share 3, and the capital goes first.
// Components outside 0 to 1 are clamped before scaling, so -0.2 gives 0 and 1.3 gives 65535.
TEST(XMLExporter, SortsRowsAndClampsTheirColours) {
    const QString xml =
        XMLExporter::generateXML({},
                                 {row(QStringLiteral("b"), {-0.2, 1.3, 0.5}, 2),
                                  row(QStringLiteral("z"), {}, 1), row(QStringLiteral("a"), {}, 1),
                                  row(QStringLiteral("attack"), {}, 3), row(QStringLiteral("Attack"), {}, 3)},
                                 std::nullopt);
    QStringList order;
    // No tags are exported here, so each code element belongs to a row. The 6 is the length of
    // "<code>", and the label runs from there to the next "<".
    for (qsizetype at = xml.indexOf(QStringLiteral("<code>")); at >= 0;
         at = xml.indexOf(QStringLiteral("<code>"), at + 1)) {
        order << xml.mid(at + 6, xml.indexOf(u'<', at + 6) - at - 6);
    }
    EXPECT_EQ(order, QStringList({"a", "z", "b", "Attack", "attack"}));
    EXPECT_TRUE(xml.contains(QStringLiteral("<R>0</R>\n      <G>65535</G>\n      <B>32768</B>")));
}

// Covers a document that departs from our own layout: padded numbers, repeated texts, a label
// without text, CDATA, a wrongly capitalised element and incomplete rows. Unusable parts are
// dropped one by one while the rest of the document is still read.
TEST(XMLImporter, ReadsAnotherToolsDocument) {
    const QByteArray document =
        utf8(QStringLiteral("<file><ALL_INSTANCES>"
                            "<instance><ID>7</ID><start> 12.5 </start><end>15</end><code>Shot (2)</code>"
                            "<label><group>Player</group><text>John</text></label>"
                            "<label><group>notes</group><text>first</text></label>"
                            "<label><group>Notes</group><text>second</text></label>"
                            "<label><group>Team</group></label>"
                            "<label><text>a</text><text>b</text></label></instance>"
                            "<instance><start>bad</start><end>3</end><code>Dropped</code></instance>"
                            "<instance><start>1</start><code><![CDATA[Hidden]]></code></instance>"
                            "<Instance><start>2</start></Instance>"
                            "</ALL_INSTANCES><ROWS>"
                            "<row><code>Shot (2)</code><R>255</R><G>128</G><B>0</B></row>"
                            "<row><code>Half</code><R>255.0</R><G>1</G><B>1</B></row>"
                            "<row><R>1</R><G>1</G><B>1</B></row>"
                            "</ROWS></file>"));
    const TagExportData data = XMLImporter::parse(document);
    // Two of the four candidates remain. The start "bad" is no number, and Instance with a capital
    // is not the element instance, because names are case-sensitive.
    ASSERT_EQ(data.tags.size(), 2u);
    const VideoTag& shot = data.tags[0];
    EXPECT_EQ(shot.title, QStringLiteral("Shot (2)"));
    EXPECT_DOUBLE_EQ(shot.timestamp, 12.5);
    // The file stores an end, not a length: 15 - 12.5 = 2.5.
    EXPECT_DOUBLE_EQ(shot.duration.value_or(-1), 2.5);
    // The Team label has no text and yields nothing; where a label has two texts, the last one
    // wins.
    EXPECT_EQ(labelsOf(shot), QStringList({"John", "b"}));
    // The group name Notes is matched without regard to case. Such texts are joined in document
    // order behind the button name instead of becoming labels.
    EXPECT_EQ(shot.notes, QStringLiteral("Button: Shot (2) | first | second"));
    const VideoTag& cdata = data.tags[1];
    // CDATA content is not taken as the code, so the title falls back to this default.
    EXPECT_EQ(cdata.title, QStringLiteral("Imported"));
    EXPECT_FALSE(cdata.duration.has_value()); // no end: 0, before the start, so a moment
    ASSERT_TRUE(data.trackRows);
    const TrackRow& shotRow = data.trackRows->front();
    EXPECT_EQ(shotRow.label, QStringLiteral("Shot (2)"));
    // No component in this document exceeds 255, so colours are read on the 8-bit scale: 255 is
    // full red and 128 is 128 / 255.
    EXPECT_DOUBLE_EQ(shotRow.color.red, 1.0);
    EXPECT_DOUBLE_EQ(shotRow.color.green, 128.0 / 255);
    EXPECT_DOUBLE_EQ(shotRow.color.blue, 0.0);
    // The row without a code is dropped too. Imported has no row in the file, so one is added
    // after those that were read.
    EXPECT_EQ(rowLabels(data), QStringList({"Shot (2)", "Imported"})); // "Half" has no whole R
}

// The same 255 that means full red in an 8-bit document is 255 / 65535 here, about 0.004. The
// instance and the rows stand directly under file, so the enclosing ALL_INSTANCES and ROWS
// elements are not required.
TEST(XMLImporter, AComponentAbove255SwitchesEveryRowTo16Bits) {
    const TagExportData data =
        XMLImporter::parse("<file><instance><start>0</start><code>A</code></instance>"
                           "<row><code>A</code><R>65535</R><G>0</G><B>0</B></row>"
                           "<row><code>B</code><R>255</R><G>300</G><B>0</B></row></file>");
    EXPECT_DOUBLE_EQ(data.trackRows->at(0).color.red, 1.0);
    EXPECT_DOUBLE_EQ(data.trackRows->at(1).color.red, 255.0 / 65535);
}

TEST(XMLImporter, ReadsAttributesUpToTheBoundAndSkipsMarkupThatIsNoTag) {
    // Equals signs in comments, CDATA, declarations and quoted values are no attributes.
    const QByteArray noise = "<!-- " + QByteArray(200, '=') + " --><?pi " + QByteArray(200, '=') + "?>";
    const QByteArray bytes = "<?xml version=\"1.0\"?>" + noise + "<file a=\"" + QByteArray(200, '=') +
                             "\"><instance" + manyAttributes(TagListText::kMaxXmlAttributes) +
                             "><start>1</start><code><![CDATA[" + QByteArray(200, '=') +
                             "]]>X</code></instance></file>";
    // The instance carries exactly the allowed number of attributes, so the bound itself is still
    // accepted; RefusesDamagedAndHostileDocuments checks one more than that.
    EXPECT_EQ(XMLImporter::parse(bytes).tags.size(), 1u);
}

// Two thousand labels must come back as "n0 | n1 | … | n1999". The comparison uses userNotes,
// which leaves out the "Button: …" part that the reader puts in front of the stored notes.
TEST(XMLImporter, JoinsEveryNotesLabelOfAnInstanceInOrder) {
    QByteArray bytes = "<file><instance><start>1</start><code>A</code>";
    QStringList notes;
    for (int i = 0; i < 2000; ++i) {
        bytes += "<label><group>Notes</group><text>n" + QByteArray::number(i) + "</text></label>";
        notes << QStringLiteral("n%1").arg(i);
    }
    bytes += "</instance></file>";
    EXPECT_EQ(XMLImporter::parse(bytes).tags.at(0).userNotes(), notes.join(QStringLiteral(" | ")));
}

// Separates two outcomes. Code 2 means that the document itself is refused: malformed, cut short,
// in an undeclared encoding, using an entity whether declared or not, or over the attribute bound.
// Code 3 means that it could be read but gave no usable instance. Infinite, huge and NaN starts
// end up there because each drops the only instance of its document, and a valid row alone is not
// enough either.
TEST(XMLImporter, RefusesDamagedAndHostileDocuments) {
    const struct {
        const char* name;
        // Held as a byte array because the UTF-16 case contains zero bytes. Its length, 12 for six
        // characters, is passed explicitly, since a plain C string would end at the first zero.
        QByteArray bytes;
        QString error;
    } cases[] = {
        {"unescaped ampersand", "<file><instance><start>1</start><code>Tom & Jerry</code></instance></file>",
         "XMLImporter 2"},
        {"cut short", "<file><instance><start>1</start><code>Shot</co", "XMLImporter 2"},
        {"UTF-16 without a declaration", QByteArray("<\0f\0i\0l\0e\0>\0", 12), "XMLImporter 2"},
        {"internal entity",
         "<!DOCTYPE file [<!ENTITY a \"aaaa\">]><file><instance><start>1</start>"
         "<code>&a;</code></instance></file>",
         "XMLImporter 2"},
        {"external entity",
         "<!DOCTYPE file [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<file><instance><start>1</start><code>&x;</code></instance></file>",
         "XMLImporter 2"},
        {"undeclared entity", "<file><instance><start>1</start><code>&x;</code></instance></file>",
         "XMLImporter 2"},
        {"no instances", "<file><row><code>A</code><R>1</R><G>1</G><B>1</B></row></file>", "XMLImporter 3"},
        {"infinite start", "<file><instance><start>inf</start></instance></file>", "XMLImporter 3"},
        {"absurd start", "<file><instance><start>1e300</start></instance></file>", "XMLImporter 3"},
        {"not a number", "<file><instance><start>nan</start></instance></file>", "XMLImporter 3"},
        {"an element with too many attributes",
         "<file><instance" + manyAttributes(TagListText::kMaxXmlAttributes + 1) +
             "><start>1</start></instance></file>",
         "XMLImporter 2"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf(c.bytes), c.error) << c.name;
    }
}

TEST(XMLImporter, AnUnreadableFileIsError1) {
    try {
        XMLImporter::parseTagData(QStringLiteral("/nonexistent/list.xml"));
        // Without this line the test would also pass if nothing were thrown.
        FAIL();
    } catch (const ZentuError& error) {
        EXPECT_EQ(error.code(), XMLImporter::cannotOpen);
        EXPECT_EQ(error.text(), QStringLiteral("Couldn’t open the file."));
    }
}

// A project whose rows share colours (new buttons are all blue) reads back with its rows in the
// order it wrote them: the timeline's order, not regrouped by colour.
TEST(XMLTagList, RowsComeBackInTheOrderWritten) {
    // Three of the four rows share this colour and Shot A stands between them, so grouping by
    // colour would move it and change the order.
    const CodableColor blue{0, 0.48, 1, 1};
    const std::vector<TrackRow> rows = {
        row(QStringLiteral("Defence"), blue, 1), row(QStringLiteral("Shot A"), {1, 0.23, 0.19, 1}, 2),
        row(QStringLiteral("Attack"), blue, 3), row(QStringLiteral("Goal A"), blue, 4)};
    const TagExportData back = XMLImporter::parse(
        XMLExporter::generateXML({tag(QStringLiteral("Corner"), 1, 1)}, rows, std::nullopt).toUtf8());
    // Corner has a tag but no row in the input, so the reader adds its row after the four that
    // were written.
    EXPECT_EQ(rowLabels(back), QStringList({"Defence", "Shot A", "Attack", "Goal A", "Corner"}));
}

// Compares values after a full trip, including the changes that are expected. The writer sorts by
// start, so the tags return as Pass, Shot, Bell and the indexes below differ from the input. The
// CR LF in the notes survives because the carriage return is written as a character reference,
// while the bell character comes back as U+FFFD.
TEST(XMLTagList, RoundTripsThroughOurWriterAndReader) {
    const QString notes = QStringLiteral("two lines\r\nand a \"quote\" & <tag>");
    const std::vector<VideoTag> tags = {
        tag(QStringLiteral("Shot; wide"), 10, std::nullopt, {QStringLiteral("a; b"), QStringLiteral("=1+1")},
            notes),
        tag(QStringLiteral("Bell\x07"), 20.25, 3.5),
        tag(QStringLiteral("Pass"), 0, 0.1),
    };
    // Rows so dark that every component stays below 256 on the 16-bit scale.
    const std::vector<TrackRow> rows = {row(QStringLiteral("Shot; wide"), {0.001, 0.002, 0.003}, 1),
                                        row(QStringLiteral("Pass"), {0, 0, 0.0005}, 2)};
    // The largest component is written as 0.003 × 65535 ≈ 197. In a document from elsewhere a
    // maximum below 256 selects the 8-bit scale, which would turn it into about 0.77, so this trip
    // shows that our own files keep the 16-bit scale.
    const TagExportData back =
        XMLImporter::parse(XMLExporter::generateXML(tags, rows, std::nullopt).toUtf8());
    ASSERT_EQ(back.tags.size(), 3u);
    EXPECT_EQ(back.tags[0].title, QStringLiteral("Pass"));
    EXPECT_DOUBLE_EQ(back.tags[0].duration.value_or(-1), 0.1);
    EXPECT_EQ(back.tags[1].title, QStringLiteral("Shot; wide"));
    // The file holds an end of 12 s for it, yet no duration of 2 s may appear.
    EXPECT_FALSE(back.tags[1].duration.has_value()); // a moment stays a moment
    EXPECT_EQ(labelsOf(back.tags[1]), QStringList({"a; b", "=1+1"}));
    EXPECT_EQ(back.tags[1].userNotes(), notes);
    EXPECT_EQ(back.tags[2].title, QStringLiteral("Bell\uFFFD"));
    EXPECT_DOUBLE_EQ(back.tags[2].timestamp, 20.25);
    EXPECT_DOUBLE_EQ(back.tags[2].duration.value_or(-1), 3.5);
    ASSERT_TRUE(back.trackRows);
    // Only the first two are compared, because a title without a written row gets a row added
    // behind them.
    EXPECT_EQ(rowLabels(back).mid(0, 2), QStringList({"Shot; wide", "Pass"}));
    // Rounding to a whole 16-bit step costs less than one step: 197 / 65535 is about 0.003006.
    EXPECT_NEAR(back.trackRows->at(0).color.blue, 0.003, 1.0 / 65535);
    EXPECT_NEAR(back.trackRows->at(1).color.blue, 0.0005, 1.0 / 65535);
}
