// The import front: which reader a file goes to, how read instances become tags, categories and
// rows, and the order and colours of those rows.
#include "TagListFixtures.h"

#include "Tagging/ForeignTagImporter.h"
#include "Utilities/SystemColors.h"

#include "Tagging/TagListReadControl.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace TagListFixtures;

namespace {

// Builds what a reader would hand to exportData: a code and a time span, with notes and labels
// left empty for a test to fill.
ForeignInstance instance(const QString& code, double start = 0, double end = 1) {
    return ForeignInstance{start, end, code, {}, {}};
}

// One instance for each code, in the given order and with the same span, so the order of the
// resulting rows can come only from the codes and the row rules.
std::vector<ForeignInstance> instances(const QStringList& codes) {
    std::vector<ForeignInstance> list;
    for (const QString& code : codes) {
        list.push_back(instance(code));
    }
    return list;
}

CodableColor palette(size_t index) {
    return ForeignTagImporter::palette().at(index);
}

// A grey whose luminance is `luminance`.
CodableColor grey(double luminance) {
    return CodableColor{luminance, luminance, luminance, 1};
}

// Gives the domain and code of the error, or "read" when the file was accepted. With that, one
// table can hold both accepted and refused files.
QString firstError(const QByteArray& bytes, const QString& name) {
    try {
        ForeignTagImporter::parseTagData(bytes, name);
    } catch (const ZentuError& error) {
        return error.domain() + QLatin1Char(' ') + QString::number(error.code());
    }
    return QStringLiteral("read");
}

// The instance has no end element and is still expected to be readable.
const QByteArray kXmlList = "<file><instance><start>1</start><code>X</code></instance></file>";
// One row at 1000 ms. The progress test appends further rows to this text, so the line break at
// its end is needed.
const QByteArray kCsvList = "Name,Position,Duration\nX,1000,1000\n";

} // namespace

TEST(ForeignTagImporter, TriesTheReadersInTheOrderOfTheExtension) {
    // The extension picks the reader tried first, and its case does not matter. XML under .csv and
    // CSV under .xml are still read, because another reader follows when the first cannot use the
    // file. When none can, the error named in the table depends on the extension: junk gives the
    // CSV error for .csv and the XML error for .xml, .txt and no extension. The .duvovuve reader
    // has no such successor, so even a valid list of another kind fails there.
    const struct {
        QString name;
        QByteArray bytes;
        QString outcome;
    } cases[] = {
        {"list.csv", kXmlList, "read"},
        {"list.CSV", "junk", "ForeignTagImporter 1"},
        {"list.xml", kCsvList, "read"},
        {"list.xml", "junk", "XMLImporter 2"},
        {"list.txt", "junk", "XMLImporter 2"},
        {"list", "junk", "XMLImporter 2"},
        {"list.duvovuve", "junk", "ForeignTagImporter 1"},
        // A file that says what it is is not taken for another layout.
        {"list.duvovuve", kXmlList, "ForeignTagImporter 1"},
        {"list.DUVOVUVE", kCsvList, "ForeignTagImporter 1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstError(c.bytes, c.name), c.outcome) << c.name.toStdString();
    }
    // Domain and code are the same for .csv and .duvovuve junk, so only the text shows which
    // reader reported. That this call throws at all is already proved by the table.
    try {
        ForeignTagImporter::parseTagData(QByteArray("junk"), QStringLiteral("list.duvovuve"));
    } catch (const ZentuError& error) {
        EXPECT_EQ(error.text(), QStringLiteral("The file contains no readable tagged events."));
    }
}

TEST(ForeignTagImporter, AnUnreadablePathReportsTheReadError) {
    try {
        // This overload takes a path and reads the file itself. Its read error must reach the
        // caller instead of being replaced by a reader's complaint about the content.
        ForeignTagImporter::parseTagData(QStringLiteral("/nonexistent/list.csv"));
        FAIL();
    } catch (const ZentuError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("TagListFile"));
    }
}

TEST(ForeignTagImporter, MakesOneTagPerInstance) {
    // A span from -2 to 3 moves to start at 0 and keeps its 5 s. The limit for a moment lies
    // between 0.0004 and 0.0006 s and is applied before rounding: 0.0006 s is 0.36 of a 1/600
    // step, which rounds to 0, yet the tag keeps a duration of 0. A start of 1.2345 s is 740.7
    // steps and becomes 741.
    const struct {
        const char* name;
        ForeignInstance in;
        double timestamp;
        std::optional<double> duration;
    } cases[] = {
        {"negative start keeps its length", instance("A", -2, 3), 0, 5},
        {"a tiny span is a moment", instance("A", 10, 10.0004), 10, std::nullopt},
        {"just over the threshold rounds to 0", instance("A", 10, 10.0006), 10, 0.0},
        {"times on the 1/600 s grid", instance("A", 1.2345, 2.2345), 741.0 / 600, 1.0},
        {"an end before the start", instance("A", 5, 4), 5, std::nullopt},
    };
    for (const auto& c : cases) {
        const TagExportData data = ForeignTagImporter::exportData({c.in}, {});
        ASSERT_EQ(data.tags.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(data.tags[0].timestamp, c.timestamp) << c.name;
        // Compares the optionals themselves, so a missing duration and a duration of 0 count as
        // different.
        EXPECT_EQ(data.tags[0].duration, c.duration) << c.name;
    }
}

// Three instances cover full notes, no code at all and notes of spaces only, together with a row
// definition that no instance uses.
TEST(ForeignTagImporter, BuildsCategoriesNotesAndLabels) {
    ForeignInstance shot = instance("Shot");
    shot.notes = QStringLiteral("  good pass \n");
    shot.labels = {QStringLiteral(" x "), QStringLiteral(" x ")};
    ForeignInstance blank = instance("Shot");
    blank.notes = QStringLiteral("   ");
    const TagExportData data =
        ForeignTagImporter::exportData({shot, instance(""), blank}, {{QStringLiteral("Unused"), grey(0.5)}});
    ASSERT_EQ(data.tags.size(), 3u);
    // The code is put in front of the trimmed notes. With blank notes the separator is left out as
    // well, as the third tag shows.
    EXPECT_EQ(data.tags[0].notes, QStringLiteral("Button: Shot | good pass"));
    // Labels pass through unchanged here, with their spaces and duplicates; trimming them is left
    // to the readers.
    EXPECT_EQ(labelsOf(data.tags[0]), QStringList({" x ", " x "}));
    EXPECT_EQ(data.tags[1].title, QStringLiteral("Imported"));
    EXPECT_EQ(data.tags[2].notes, QStringLiteral("Button: Shot"));
    // Instances with the same code share one category.
    EXPECT_EQ(data.tags[0].categoryId, data.tags[2].categoryId);
    ASSERT_EQ(data.categories.size(), 2u); // a row definition alone gives a row but no category
    EXPECT_EQ(data.categories[1].name, QStringLiteral("Imported"));
    // Defined rows come first, followed by the codes in the order in which they first appear.
    EXPECT_EQ(rowLabels(data), QStringList({"Unused", "Shot", "Imported"}));
    for (const VideoTag& tag : data.tags) {
        EXPECT_EQ(tag.videoURL, ForeignTagImporter::placeholderVideoURL());
        EXPECT_EQ(tag.createdAt, tag.modifiedAt);
    }
    const TagExportData empty = ForeignTagImporter::exportData({}, {});
    EXPECT_TRUE(empty.tags.empty() && empty.categories.empty());
    // With no instances and no definitions the rows are absent altogether, not an empty list.
    EXPECT_FALSE(empty.trackRows.has_value());
}

TEST(ForeignTagImporter, GroupsUncolouredRowsByFamily) {
    // "Shot A" and "Goal a" share the family A, since its letter is compared ignoring case, so
    // "Goal a" moves up behind "Shot A". A name without a family letter forms a group of its own.
    const TagExportData data = ForeignTagImporter::exportData(
        instances({"Shot A", "Pass", "Goal a", "Shot B", "Foul", "Save", "Tackle", "Corner"}), {});
    EXPECT_EQ(rowLabels(data),
              QStringList({"Shot A", "Goal a", "Pass", "Shot B", "Foul", "Save", "Tackle", "Corner"}));
    // Reading through the optional relies on the row check just above, which expects eight rows.
    const std::vector<TrackRow>& rows = *data.trackRows;
    EXPECT_EQ(rows[0].color, palette(0));
    // Colours are given out by group and not by row: A takes index 0, Pass 1, B 2, Foul 3, Save 4,
    // Tackle 5 and Corner 6.
    EXPECT_EQ(rows[1].color, palette(0));
    EXPECT_EQ(rows[2].color, palette(1));
    EXPECT_EQ(rows[3].color, palette(2));
    EXPECT_EQ(rows[7].color, palette(0)); // the seventh group: the palette wraps
    // The order numbers start at 1, one higher than the index in the list.
    EXPECT_EQ(rows[0].order, 1);
    EXPECT_EQ(rows[7].order, 8);
    // A category has the colour of the row with its name.
    EXPECT_EQ(data.categories[0].color, palette(0));
}

TEST(ForeignTagImporter, KeepsDistinctRowColoursInTheirOrder) {
    const TagExportData data = ForeignTagImporter::exportData(
        instances({"Free"}), {{QStringLiteral("Dark"), grey(0.1)}, {QStringLiteral("Light"), grey(0.9)}});
    EXPECT_EQ(rowLabels(data), QStringList({"Dark", "Light", "Free"}));
    // Defined colours use up no palette entry: the third row is the first without a colour of its
    // own and starts at index 0.
    EXPECT_EQ(data.trackRows->at(2).color, palette(0));
}

// Rows the list defines keep the list's order, also when they share colours (gathering them by
// colour, lighter first, gave back rows in another order than they were written in): shared,
// nearly equal and widely different colours alike.
TEST(ForeignTagImporter, DefinedRowsKeepTheListsOrder) {
    const CodableColor shared{0.2, 0.2, 0.8, 1};
    const CodableColor sameButAlpha{0.2004, 0.2, 0.8, 0.5};
    // "Foul" is not defined in any case, so it must follow the defined rows. "Shot A" is defined
    // again in white, which neither adds a row nor changes its place or colour.
    const struct {
        const char* name;
        std::vector<ForeignRowDef> rows;
        QStringList order;
    } cases[] = {
        {"shared colours, a code defined twice",
         {{"Shot A", shared}, {"Pass B", sameButAlpha}, {"Goal A", shared}, {"Shot A", grey(1)}},
         {"Shot A", "Pass B", "Goal A", "Foul"}},
        {"nearly equal",
         {{"A", grey(0.5)}, {"B", grey(0.5008)}, {"A2", grey(0.5)}, {"B2", grey(0.5008)}},
         {"A", "B", "A2", "B2", "Foul"}},
        {"dark before light",
         {{"Dark", grey(0.1)}, {"Light", grey(0.9)}, {"Dark twin", grey(0.1)}},
         {"Dark", "Light", "Dark twin", "Foul"}},
    };
    for (const auto& c : cases) {
        const TagExportData data = ForeignTagImporter::exportData(instances({"Foul"}), c.rows);
        EXPECT_EQ(rowLabels(data), c.order) << c.name;
        EXPECT_EQ(data.trackRows->at(0).color, c.rows.front().color)
            << c.name << ": the first definition counts";
        EXPECT_EQ(data.trackRows->back().color, palette(0)) << c.name;
    }
}

TEST(ForeignTagImporter, TextColourFollowsTheRowsLuminance) {
    // Definitions without any instance still give rows, so trackRows is present here.
    const TagExportData data = ForeignTagImporter::exportData(
        {}, {{QStringLiteral("Yellow"), {1, 1, 0, 1}}, {QStringLiteral("Blue"), {0, 0, 1, 1}}});
    // Yellow is a light colour and gets black text; blue is dark and gets white.
    EXPECT_EQ(data.trackRows->at(0).textColor, (CodableColor{0, 0, 0, 1}));
    EXPECT_EQ(data.trackRows->at(1).textColor, (CodableColor{1, 1, 1, 1}));
}

TEST(ForeignTagImporter, NameRules) {
    // Only one counter is stripped, so "Shot (2) (3)" keeps its "(2)", and the brackets must hold
    // digits, which include those of other scripts. A name that is nothing but a counter becomes
    // empty. The family is a single letter after a space, given in upper case: a no-break space
    // counts, while a digit, two letters or a letter standing alone give none.
    const struct {
        QString name;
        QString withoutCounter;
        QString family;
    } cases[] = {
        {"Shot (2)", "Shot", ""},
        {"Shot(12)", "Shot", ""},
        {"Shot (2) (3)", "Shot (2)", ""},
        {"Shot (a)", "Shot (a)", ""},
        {"(4)", "", ""},
        {"  Pass B \n", "Pass B", "B"},
        {"Shot a", "Shot a", "A"},
        {"Shot 1", "Shot 1", ""},
        {"Shot AB", "Shot AB", ""},
        {"A", "A", ""},
        {"Tir\u00a0é", "Tir\u00a0é", "É"},
        {"Shot (٣)", "Shot", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ForeignTagImporter::strippingCounterSuffix(c.name), c.withoutCounter)
            << c.name.toStdString();
        EXPECT_EQ(ForeignTagImporter::familySuffix(c.name), c.family) << c.name.toStdString();
    }
    // "Goal A" moves up to the first name of its family, and names without a family keep their
    // places around it.
    EXPECT_EQ(ForeignTagImporter::suffixClustered({"Shot A", "Pass B", "Goal A", "Foul"}),
              QStringList({"Shot A", "Goal A", "Pass B", "Foul"}));
}

TEST(ForeignTagImporter, EveryReaderReportsProgressAndStopsWhenCancelled) {
    // A complete event with neither title nor category. Repeated without a root element around it,
    // it is still readable, since events are searched for one by one.
    const QByteArray duvovuve =
        "<LIBRARY_ITEM ItemType=\"Marker\" IN=\"10000000\" OUT=\"20000000\"></LIBRARY_ITEM>";
    // 20000 entries make each read long enough to report progress several times and to be
    // cancelled while it is under way.
    const struct {
        QString name;
        QByteArray bytes;
    } cases[] = {
        {"list.csv", kCsvList.repeated(1) + QByteArray("X,1000,1000\n").repeated(20000)},
        {"list.xml", "<file>" +
                         QByteArray("<instance><start>1</start><code>X</code></instance>").repeated(20000) +
                         "</file>"},
        {"list.duvovuve", duvovuve.repeated(20000)},
    };
    for (const auto& c : cases) {
        TagListReadControl control;
        std::vector<double> reported;
        control.onProgress = [&](double fraction) { reported.push_back(fraction); };
        // The CSV text already holds one row before the 20000 repeated ones, hence 20001.
        EXPECT_EQ(ForeignTagImporter::parseTagData(c.bytes, c.name, &control).tags.size(),
                  c.name == "list.csv" ? 20001u : 20000u)
            << c.name.toStdString();
        ASSERT_GE(reported.size(), 2u) << c.name.toStdString();
        // Fractions may repeat but must not fall, so a reader working in several passes has to
        // spread them over one scale.
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << c.name.toStdString();
        // A first report below one half shows that progress arrives during the work and not just
        // at its end.
        EXPECT_LT(reported.front(), 0.5) << c.name.toStdString();

        // Cancelled halfway: the read stops with the cancellation, whatever reader was at work.
        TagListReadControl cancelled;
        // The cancellation is requested from inside the progress callback, on the very control the
        // read is using. The reader therefore has to look at it again after reporting.
        cancelled.onProgress = [&](double fraction) {
            if (fraction >= 0.5) {
                cancelled.cancel();
            }
        };
        try {
            ForeignTagImporter::parseTagData(c.bytes, c.name, &cancelled);
            ADD_FAILURE() << c.name.toStdString();
        } catch (const ZentuError& error) {
            // The cancellation must come out as itself. If the import front took it for an
            // unreadable file, it would go on to the next reader or report a format error.
            EXPECT_TRUE(TagListReadControl::isCancellation(error)) << c.name.toStdString();
        }
    }
}
