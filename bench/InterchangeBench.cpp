// Tag-list interchange at 100,000 tags: reading instance XML beside a bare QXmlStreamReader pass over
// the same bytes (the reference), reading CSV beside a plain RFC 4180 split of the same bytes into
// fields (its reference), writing both, and reading 50 MB ".duvovuve" files built to be as hard as
// possible for the event search.
#include "BenchMain.h"

#include "Tagging/CSVExporter.h"
#include "Tagging/DuvovuveImporter.h"
#include "Tagging/TagCSVImporter.h"
#include "Tagging/XMLExporter.h"
#include "Tagging/XMLImporter.h"

#include <QXmlStreamReader>

namespace {

constexpr int kTagCount = 100'000;
constexpr qsizetype kAdversarialBytes = qsizetype(50) << 20;

// A project's worth of tags: twelve rows, one or two labels each, a user note on every third.
const std::vector<VideoTag>& tags() {
    static const std::vector<VideoTag> list = [] {
        std::vector<VideoTag> made;
        made.reserve(kTagCount);
        const QUrl video = QUrl::fromLocalFile(QStringLiteral("/home/coach/Matches/2026-03-05 Final.mp4"));
        for (int i = 0; i < kTagCount; ++i) {
            VideoTag tag;
            tag.id = QUuid::createUuid();
            tag.title = QStringLiteral("Button %1").arg(i % 12);
            tag.timestamp = i * 0.37;
            tag.duration = (i % 5 == 0) ? std::nullopt : std::optional<double>(4.5 + i % 7);
            tag.videoURL = video;
            tag.notes = QStringLiteral("Button: ") + tag.title;
            if (i % 3 == 0) {
                tag.notes += QStringLiteral(" | counter attack, player %1").arg(i % 23);
            }
            tag.appliedLabels.push_back(
                {QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Good"), {}});
            if (i % 2 == 0) {
                tag.appliedLabels.push_back(
                    {QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Left"), {}});
            }
            made.push_back(std::move(tag));
        }
        return made;
    }();
    return list;
}

std::vector<TrackRow> rows() {
    std::vector<TrackRow> made;
    for (int i = 0; i < 12; ++i) {
        made.push_back({QUuid::createUuid(),
                        QStringLiteral("Button %1").arg(i),
                        {0.1 * (i % 10), 0.5, 0.9, 1},
                        {1, 1, 1, 1},
                        i + 1,
                        {},
                        {}});
    }
    return made;
}

const QByteArray& xmlFile() {
    static const QByteArray bytes = XMLExporter::generateXMLUtf8(tags(), rows(), std::nullopt);
    return bytes;
}

const QByteArray& csvFile() {
    static const QByteArray bytes = "\xef\xbb\xbf" + CSVExporter::generateCSV(tags(), std::nullopt).toUtf8();
    return bytes;
}

QByteArray repeatedTo(const QByteArray& unit, const QByteArray& tail = {}) {
    QByteArray bytes;
    bytes.reserve(kAdversarialBytes + tail.size());
    while (bytes.size() + unit.size() <= kAdversarialBytes) {
        bytes += unit;
    }
    return bytes + tail;
}

const QByteArray kEvent = "<LIBRARY_ITEM ItemType=\"Marker\" IN=\"10000000\" OUT=\"20000000\">"
                          "<Property Name=\"Title\">Shot</Property></LIBRARY_ITEM>";

// Start markers without end markers, one complete event at the very end: an end search that runs
// to the file's end from every start would read the file once per start marker.
const QByteArray& unclosedStarts() {
    static const QByteArray bytes =
        repeatedTo("<LIBRARY_ITEM ItemType=\"Marker\" IN=\"1\" OUT=\"2\">x", kEvent);
    return bytes;
}

// Nothing but small complete events: one parse per event.
const QByteArray& manyEvents() {
    static const QByteArray bytes = repeatedTo(kEvent);
    return bytes;
}

// One start marker, 50 MB of text that is not XML, then its end marker and a good event.
const QByteArray& oneHugeFragment() {
    static const QByteArray bytes = "<LIBRARY_ITEM ItemType=\"Marker\" IN=\"1\" OUT=\"2\">" +
                                    repeatedTo("& <not xml> ") + "</LIBRARY_ITEM>" + kEvent;
    return bytes;
}

void reportBytes(benchmark::State& state, qsizetype bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_ReadInstanceXML(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(XMLImporter::parse(xmlFile()));
    }
    reportBytes(state, xmlFile().size());
}
BENCHMARK(BM_ReadInstanceXML)->Unit(benchmark::kMillisecond);

// The reference: the same bytes through QXmlStreamReader, every token read and nothing kept.
void BM_BareXmlStreamReaderPass(benchmark::State& state) {
    for (auto _ : state) {
        QXmlStreamReader reader(xmlFile());
        qint64 tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    reportBytes(state, xmlFile().size());
}
BENCHMARK(BM_BareXmlStreamReaderPass)->Unit(benchmark::kMillisecond);

void BM_ReadCSV(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(TagCSVImporter::parse(csvFile()));
    }
    reportBytes(state, csvFile().size());
}
BENCHMARK(BM_ReadCSV)->Unit(benchmark::kMillisecond);

// The reference: the same bytes decoded from UTF-8 and split by RFC 4180 into records of fields
// (quoted fields, doubled quotes, line breaks inside quotes), every field kept as a string; no
// header matching, no conversion of times or labels, no check of any kind.
std::vector<std::vector<QString>> splitRfc4180(const QByteArray& bytes) {
    const QString text = QString::fromUtf8(bytes);
    std::vector<std::vector<QString>> records;
    std::vector<QString> fields;
    QString field;
    bool quoted = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar ch = text[i];
        if (quoted) {
            if (ch != u'"') {
                field += ch;
            } else if (i + 1 < size && text[i + 1] == u'"') {
                field += ch;
                ++i;
            } else {
                quoted = false;
            }
        } else if (ch == u'"') {
            quoted = true;
        } else if (ch == u',') {
            fields.push_back(std::move(field));
            field.clear();
        } else if (ch == u'\n' || ch == u'\r') {
            if (ch == u'\r' && i + 1 < size && text[i + 1] == u'\n') {
                ++i;
            }
            fields.push_back(std::move(field));
            field.clear();
            records.push_back(std::move(fields));
            fields.clear();
        } else {
            field += ch;
        }
    }
    if (!field.isEmpty() || !fields.empty()) {
        fields.push_back(std::move(field));
        records.push_back(std::move(fields));
    }
    return records;
}

void BM_PlainCsvSplit(benchmark::State& state) {
    if (splitRfc4180(csvFile()).size() != std::size_t(kTagCount) + 1) {
        state.SkipWithError("the split does not give a header and one record a tag");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(splitRfc4180(csvFile()));
    }
    reportBytes(state, csvFile().size());
}
BENCHMARK(BM_PlainCsvSplit)->Unit(benchmark::kMillisecond);

void BM_WriteInstanceXML(benchmark::State& state) {
    const std::vector<TrackRow> rowList = rows();
    for (auto _ : state) {
        benchmark::DoNotOptimize(XMLExporter::generateXMLUtf8(tags(), rowList, std::nullopt));
    }
}
BENCHMARK(BM_WriteInstanceXML)->Unit(benchmark::kMillisecond);

void BM_WriteCSV(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(CSVExporter::generateCSV(tags(), std::nullopt).toUtf8());
    }
}
BENCHMARK(BM_WriteCSV)->Unit(benchmark::kMillisecond);

void readDuvovuve(benchmark::State& state, const QByteArray& bytes) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(DuvovuveImporter::parse(bytes, QStringLiteral("bench.duvovuve")));
    }
    reportBytes(state, bytes.size());
}

void BM_ReadDuvovuveUnclosedStarts(benchmark::State& state) {
    readDuvovuve(state, unclosedStarts());
}
BENCHMARK(BM_ReadDuvovuveUnclosedStarts)->Unit(benchmark::kMillisecond);

void BM_ReadDuvovuveManyEvents(benchmark::State& state) {
    readDuvovuve(state, manyEvents());
}
BENCHMARK(BM_ReadDuvovuveManyEvents)->Unit(benchmark::kMillisecond);

void BM_ReadDuvovuveOneHugeFragment(benchmark::State& state) {
    readDuvovuve(state, oneHugeFragment());
}
BENCHMARK(BM_ReadDuvovuveOneHugeFragment)->Unit(benchmark::kMillisecond);

} // namespace

ZENTU_BENCHMARK_MAIN();
