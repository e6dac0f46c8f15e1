// The ".duvovuve" reader on hand-written files: events read one by one, damaged ones skipped and
// counted, and a walk that stays linear however the file is broken.
#include "TagListFixtures.h"

#include "Platform/Log.h"
#include "Tagging/DuvovuveImporter.h"
#include "Tagging/TagListText.h"

#include <gtest/gtest.h>

using namespace TagListFixtures;

namespace {

// Times are in units of 1/10,000,000 s, so the defaults mean 12 s to 15 s. The inner markup is
// inserted without escaping, which lets the tests put broken XML or invalid bytes into a single
// event.
QByteArray event(const QByteArray& inner, const QByteArray& in = "120000000",
                 const QByteArray& out = "150000000") {
    return "<LIBRARY_ITEM ItemType=\"MarkerItem\" IN=\"" + in + "\" OUT=\"" + out + "\">" + inner +
           "</LIBRARY_ITEM>\n";
}

// The title is not escaped either: "Tom & Jerry" with its bare ampersand makes the event malformed
// on purpose.
QByteArray titled(const QByteArray& title) {
    return event("<Property Name=\"Title\">" + title + "</Property>");
}

QByteArray file(const QByteArray& events) {
    return "<?xml version=\"1.0\"?>\n<LIBRARY>\n" + events + "</LIBRARY>\n";
}

// Reads `bytes` and keeps the log lines written meanwhile.
class DuvovuveRead : public ::testing::Test {
protected:
    void SetUp() override {
        // The sink holds a pointer to this fixture object, so it must not outlive the test.
        Platform::Log::setSink([this](Platform::Log::Level, const QString& line) { log << line; });
    }
    // Replaces the sink with an empty one before the fixture is destroyed; a later log line would
    // otherwise write into a dead object.
    void TearDown() override { Platform::Log::setSink({}); }

    QStringList titles(const QByteArray& bytes, const QString& name = QStringLiteral("game.duvovuve")) {
        QStringList found;
        for (const VideoTag& tag : DuvovuveImporter::parse(bytes, name).tags) {
            found << tag.title;
        }
        return found;
    }

    // Filled by the sink for the length of one test. A test that reads several files has to clear
    // it between them.
    QStringList log;
};

} // namespace

TEST_F(DuvovuveRead, TurnsEventsIntoInstances) {
    // Event by event: a title with a counter and a category that repeats it; no title, so the
    // first category names the tag; neither title nor category; a filled title followed by an
    // empty one; a title in a CDATA section.
    const TagExportData data = DuvovuveImporter::parse(
        file(event("<CATEGORY>Team A</CATEGORY><CATEGORY>Shot</CATEGORY><Property Name=\"Title\">Shot "
                   "(3)</Property>") +
             event("<CATEGORY>Corner</CATEGORY><CATEGORY> Left </CATEGORY><CATEGORY>corner</CATEGORY>", "0",
                   "0") +
             event("") +
             event("<Property Name=\"Title\">First</Property><Property Name=\"Title\"></Property>") +
             event("<Property Name=\"Title\"><![CDATA[Cdata]]></Property>")),
        QStringLiteral("game.duvovuve"));
    ASSERT_EQ(data.tags.size(), 5u);
    EXPECT_EQ(data.tags[0].title, QStringLiteral("Shot"));
    // 120000000 / 10,000,000 = 12 s, and the difference to OUT, 30000000, gives the 3 s below.
    EXPECT_DOUBLE_EQ(data.tags[0].timestamp, 12);
    EXPECT_DOUBLE_EQ(data.tags[0].duration.value_or(-1), 3);
    // The category "Shot" equals the title once its counter is gone, so only "Team A" remains as a
    // label.
    EXPECT_EQ(labelsOf(data.tags[0]), QStringList({"Team A"}));
    EXPECT_EQ(data.tags[1].title, QStringLiteral("Corner"));
    // " Left " is trimmed, and "corner" is dropped because it matches the title apart from case.
    EXPECT_EQ(labelsOf(data.tags[1]), QStringList({"Left"}));
    EXPECT_EQ(data.tags[2].title, QStringLiteral("Imported"));
    // The reader's name for an event with nothing to name it; the event is kept.
    EXPECT_EQ(data.tags[3].title, QStringLiteral("First"));
    EXPECT_EQ(data.tags[4].title, QStringLiteral("Cdata"));
    // A file whose events were all read writes no log line.
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(DuvovuveRead, SkipsAndCountsDamagedEvents) {
    // A damaged event costs only itself: the reader goes on at the next opening tag, even when the
    // broken event was never closed. An event cut off by the end of the file is not counted.
    // Neither are items the search passes over, which include markers with two spaces before
    // ItemType or with IN ahead of it. Invalid bytes matter only in elements that are read, so the
    // Note case keeps its event.
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList titles;
        int damaged;
    } cases[] = {
        {"cut off inside the last event",
         file(titled("A") + titled("B")) + "<LIBRARY_ITEM ItemType=\"Marker\" IN=\"1",
         {"A", "B"},
         0},
        {"a broken event before a complete one",
         "<LIBRARY_ITEM ItemType=\"Marker\" IN=\"1\" OUT=\"2\"><Property>" + titled("After"),
         {"After"},
         1},
        {"not well-formed", file(titled("Tom & Jerry") + titled("Ok")), {"Ok"}, 1},
        {"invalid UTF-8 in a title", file(titled("Bad\xff") + titled("Ok")), {"Ok"}, 1},
        {"invalid UTF-8 in an ignored element",
         file(event("<Note>x\xffy</Note><Property Name=\"Title\">Fine</Property>")),
         {"Fine"},
         0},
        {"IN with a leading space",
         file(event("<Property Name=\"Title\">X</Property>", " 1", "2") + titled("Ok")),
         {"Ok"},
         1},
        {"no OUT",
         file("<LIBRARY_ITEM ItemType=\"Marker\" IN=\"1\"></LIBRARY_ITEM>" + titled("Ok")),
         {"Ok"},
         1},
        {"an absurd time", file(event("", "1e30", "2e30") + titled("Ok")), {"Ok"}, 1},
        {"an element with too many attributes",
         file(event("<Property Name=\"Title\"" +
                    QByteArray(" x=\"1\"").repeated(TagListText::kMaxXmlAttributes) + ">Many</Property>") +
              titled("Ok")),
         {"Ok"},
         1},
        {"not a marker, or not found by the search",
         file("<LIBRARY_ITEM ItemType=\"Clip\" IN=\"1\" OUT=\"2\"></LIBRARY_ITEM>"
              "<LIBRARY_ITEM  ItemType=\"Marker\" IN=\"1\" OUT=\"2\"></LIBRARY_ITEM>"
              "<LIBRARY_ITEM IN=\"1\" ItemType=\"Marker\" OUT=\"2\"></LIBRARY_ITEM>" +
              titled("Ok")),
         {"Ok"},
         0},
    };
    for (const auto& c : cases) {
        // The log gathers over the whole test, so without this the next case would also see the
        // lines of the previous one.
        log.clear();
        EXPECT_EQ(titles(c.bytes), c.titles) << c.name;
        if (c.damaged == 0) {
            EXPECT_TRUE(log.isEmpty()) << c.name;
        } else {
            // Comparing with a list of one string demands a single summary line for the file, not
            // one for each damaged event.
            EXPECT_EQ(log, QStringList(QStringLiteral("[DuvovuveImporter] game.duvovuve: salvaged %1 events, "
                                                      "skipped %2 damaged fragments")
                                           .arg(c.titles.size())
                                           .arg(c.damaged)))
                << c.name;
        }
    }
}

TEST_F(DuvovuveRead, LogsFileNamesWithTheirControlCharactersEscaped) {
    // The broken first event is needed to get a log line at all, since undamaged files log
    // nothing.
    titles(file(titled("Bad\xff") + titled("Ok")), QStringLiteral("evil\n[Zentu] forged.duvovuve"));
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(
        log.front().startsWith(QStringLiteral("[DuvovuveImporter] evil\\u{a}[Zentu] forged.duvovuve:")));
}

TEST_F(DuvovuveRead, AFileWithoutReadableEventsIsAnError) {
    // 33 code units of two bytes each make 66. The size must be given because of the zero bytes
    // between the letters.
    const QByteArray utf16 =
        QByteArray(reinterpret_cast<const char*>(u"<LIBRARY_ITEM ItemType=\"Marker\"/>"), 66);
    // No bytes, no events, only a damaged event, and an event in an encoding the search does not
    // match all end in the same error.
    for (const QByteArray& bytes : {QByteArray(), file(""), file(titled("Tom & Jerry")), utf16}) {
        try {
            DuvovuveImporter::parse(bytes, QStringLiteral("x.duvovuve"));
            // Records the failure without leaving the loop, so the remaining inputs are still
            // tried.
            ADD_FAILURE() << "no error for " << bytes.toStdString();
        } catch (const ZentuError& error) {
            EXPECT_EQ(error.domain(), QStringLiteral("ForeignTagImporter"));
            EXPECT_EQ(error.text(), QStringLiteral("The file contains no readable tagged events."));
        }
    }
}

TEST_F(DuvovuveRead, KeepsEachCategoryOnceAmongMany) {
    QByteArray categories;
    QStringList labels;
    // 3000 categories run twice through c0 to c1499; only the first round adds to the expected
    // labels.
    for (int i = 0; i < 3000; ++i) {
        categories += "<CATEGORY>c" + QByteArray::number(i % 1500) + "</CATEGORY>";
        if (i < 1500) {
            labels << QStringLiteral("c%1").arg(i);
        }
    }
    const TagExportData data = DuvovuveImporter::parse(file(event(categories)), QStringLiteral("x.duvovuve"));
    ASSERT_EQ(data.tags.size(), 1u);
    EXPECT_EQ(data.tags[0].title, QStringLiteral("c0"));
    // The first category became the title, so neither of its two appearances is a label and 1499
    // labels remain.
    labels.removeFirst();
    EXPECT_EQ(labelsOf(data.tags[0]), labels);
}
