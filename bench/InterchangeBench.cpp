// Tag-list interchange at 100,000 tags: reading instance XML beside a bare QXmlStreamReader pass over
// the same bytes (the reference), reading CSV beside a plain RFC 4180 split of the same bytes into
// fields (its reference), writing both, and reading 50 MB ".duvovuve" files built to be as hard as
// possible for the event search. Every input is made before its timing starts, and each read runs for
// at least two seconds, so that the reader and its reference are timed with the memory as warm.
//
// The whole import of a CSV list of 100,000 and 1,000,000 rows into a project, as the window runs it
// (read, the check that the project can still be saved, the alignment answered at once, the tags
// worked out and added, the rows), beside the reader alone and beside reopening a project that holds
// the same tags; and the same list into a project of a shorter video, where the rows past its end
// are fitted to it and most are left out as already held. The alignment sheet's moments listed from
// the read list, as the reading's last part does on the worker.
#include "BenchMain.h"

#include "Document/ProjectDocument.h"
#include "Platform/PackageSafeWrite.h"
#include "ProjectCommands/TagImportCommands.h"
#include "Tagging/CSVExporter.h"
#include "Tagging/DuvovuveImporter.h"
#include "Tagging/ForeignTagImporter.h"
#include "Tagging/InterchangeDialogs.h"
#include "Tagging/TagCSVImporter.h"
#include "Tagging/TagManager.h"
#include "Tagging/XMLExporter.h"
#include "Tagging/XMLImporter.h"
#include "Track/TrackRowStore.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <map>

namespace {

constexpr int kTagCount = 100'000;
constexpr qsizetype kAdversarialBytes = qsizetype(50) << 20;

const QUrl& benchVideo() {
    static const QUrl video = QUrl::fromLocalFile(QStringLiteral("/home/coach/Matches/2026-03-05 Final.mp4"));
    return video;
}

// A project's worth of tags: twelve rows, one or two labels each, a user note on every third.
std::vector<VideoTag> makeTags(int count) {
    std::vector<VideoTag> made;
    made.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        VideoTag tag;
        tag.id = QUuid::createUuid();
        tag.title = QStringLiteral("Button %1").arg(i % 12);
        tag.timestamp = i * 0.37;
        tag.duration = (i % 5 == 0) ? std::nullopt : std::optional<double>(4.5 + i % 7);
        tag.videoURL = benchVideo();
        tag.notes = QStringLiteral("Button: ") + tag.title;
        if (i % 3 == 0) {
            tag.notes += QStringLiteral(" | counter attack, player %1").arg(i % 23);
        }
        tag.appliedLabels.push_back({QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Good"), {}});
        if (i % 2 == 0) {
            tag.appliedLabels.push_back(
                {QUuid::createUuid(), QUuid::createUuid(), QStringLiteral("Left"), {}});
        }
        made.push_back(std::move(tag));
    }
    return made;
}

const std::vector<VideoTag>& tags() {
    static const std::vector<VideoTag> list = makeTags(kTagCount);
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
    const QByteArray& bytes = xmlFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(XMLImporter::parse(bytes));
    }
    reportBytes(state, bytes.size());
}
BENCHMARK(BM_ReadInstanceXML)->Unit(benchmark::kMillisecond)->MinTime(2);

// The reference: the same bytes through QXmlStreamReader, every token read and nothing kept.
void BM_BareXmlStreamReaderPass(benchmark::State& state) {
    const QByteArray& bytes = xmlFile();
    for (auto _ : state) {
        QXmlStreamReader reader(bytes);
        qint64 tokens = 0;
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    reportBytes(state, xmlFile().size());
}
BENCHMARK(BM_BareXmlStreamReaderPass)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReadCSV(benchmark::State& state) {
    const QByteArray& bytes = csvFile();
    for (auto _ : state) {
        benchmark::DoNotOptimize(TagCSVImporter::parse(bytes));
    }
    reportBytes(state, bytes.size());
}
BENCHMARK(BM_ReadCSV)->Unit(benchmark::kMillisecond)->MinTime(2);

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
    const QByteArray& bytes = csvFile();
    if (splitRfc4180(bytes).size() != std::size_t(kTagCount) + 1) {
        state.SkipWithError("the split does not give a header and one record a tag");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(splitRfc4180(bytes));
    }
    reportBytes(state, bytes.size());
}
BENCHMARK(BM_PlainCsvSplit)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_WriteInstanceXML(benchmark::State& state) {
    const std::vector<TrackRow> rowList = rows();
    benchmark::DoNotOptimize(tags().size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(XMLExporter::generateXMLUtf8(tags(), rowList, std::nullopt));
    }
}
BENCHMARK(BM_WriteInstanceXML)->Unit(benchmark::kMillisecond);

void BM_WriteCSV(benchmark::State& state) {
    benchmark::DoNotOptimize(tags().size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(CSVExporter::generateCSV(tags(), std::nullopt).toUtf8());
    }
}
BENCHMARK(BM_WriteCSV)->Unit(benchmark::kMillisecond);

void readDuvovuve(benchmark::State& state, const QByteArray& bytes) {
    // `bytes` is made by the caller before this runs.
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

// --- a large import, as the window runs it -----------------------------------------------------

// The window's panels and alerts, answered at once: the alignment keeps the list's own times.
class AnsweringDialogs : public InterchangeDialogs {
public:
    void chooseFile(const OpenPanel&, std::function<void(std::optional<QString>)> completion) override {
        completion(std::nullopt);
    }
    void chooseSaveLocation(const SavePanel&,
                            std::function<void(std::optional<QString>)> completion) override {
        completion(std::nullopt);
    }
    void showAlert(AlertStyle, const QString& message, const QString& text, const QStringList&,
                   std::function<void(int)> completion) override {
        told << message + QStringLiteral(": ") + text;
        completion(0);
    }
    int askModal(AlertStyle, const QString&, const QString&, const QStringList&) override { return 0; }
    void chooseImportAnchor(SharedImportAnchorCandidates candidates, const QString&,
                            std::function<void(std::optional<ImportAnchor>)> completion) override {
        offered = candidates ? candidates->size() : 0;
        completion(ImportAnchor::keepOriginal());
    }

    QStringList told;
    size_t offered = 0;
};

// One CSV list file of `count` rows as our CSV writer writes it, kept for the whole run.
const QString& csvListFile(int count) {
    static QTemporaryDir dir;
    static std::map<int, QString> paths;
    auto found = paths.find(count);
    if (found == paths.end()) {
        const QString path = dir.filePath(QStringLiteral("list-%1.csv").arg(count));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("\xef\xbb\xbf" + CSVExporter::generateCSV(makeTags(count), std::nullopt).toUtf8()) <
                0) {
            qFatal("cannot write the list");
        }
        found = paths.emplace(count, path).first;
    }
    return found->second;
}

// A project window's tag store and rows for `document`, as the window makes them on opening it,
// with the store's change callback the window installs: the document takes a copy of the tags.
struct OpenProject {
    explicit OpenProject(ProjectDocument& document)
        : store(std::make_shared<TagManager>(document.tagsData.tags, document.tagsData.categories)) {
        rows.replaceAll(document.trackRowStore.rows());
        store->onDataChanged = [this, &document] {
            document.tagsData = TagExportData{store->categories(), store->tags(), std::nullopt};
        };
    }
    std::shared_ptr<TagManager> store;
    TrackRowStore rows;
};

// The import of File ▸ Import ▸ Tags from File… into `project`, to its end. False, with the
// benchmark skipped, when it stopped before the alignment dialog.
bool importList(OpenProject& project, ProjectDocument& document, const QString& path,
                benchmark::State& state) {
    const auto dialogs = std::make_shared<AnsweringDialogs>();
    TagImportCommands commands({project.store,
                                &project.rows,
                                [&document] { return &document; },
                                [] { return std::optional<QUrl>(benchVideo()); },
                                [] { return 0.0; },
                                {},
                                dialogs});
    bool done = false;
    commands.importTagDataFile(path, [&done] { done = true; });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (dialogs->offered == 0) {
        state.SkipWithError(qPrintable(QStringLiteral("the import stopped: ") + dialogs->told.join(u' ')));
        return false;
    }
    return true;
}

// A project of one video `share` as long as a list of `count` rows (0.37 s apart).
void describeVideo(ProjectDocument& document, int count, double share) {
    document.videoURL = benchVideo();
    document.videoDurationSeconds = count * 0.37 * share + 60;
}

// Imports the list of state.range(0) rows into a new project of one video `share` as long as the
// list; `expected` tags (0: any number) come in.
void importIntoNewProject(benchmark::State& state, double share, size_t expected) {
    const int count = int(state.range(0));
    const QString& path = csvListFile(count);
    for (auto _ : state) {
        state.PauseTiming();
        auto document = std::make_unique<ProjectDocument>();
        describeVideo(*document, count, share);
        auto project = std::make_unique<OpenProject>(*document);
        state.ResumeTiming();
        if (!importList(*project, *document, path, state)) {
            break;
        }
        state.PauseTiming();
        state.counters["tags"] = double(project->store->tags().size());
        if (expected && project->store->tags().size() != expected) {
            state.SkipWithError("not every row came in");
            break;
        }
        project.reset(); // the store and its copies go outside the timing
        document.reset();
        state.ResumeTiming();
    }
}

void BM_ImportCsvList(benchmark::State& state) {
    importIntoNewProject(state, 1.0, size_t(state.range(0)));
}
BENCHMARK(BM_ImportCsvList)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same list into a project whose video is 60 % as long: the rows past its end are fitted to the
// end, where most of them become the same tag and are left out as already held (the counter "tags"
// says how many came in).
void BM_ImportCsvListPastTheVideosEnd(benchmark::State& state) {
    importIntoNewProject(state, 0.6, 0);
}
BENCHMARK(BM_ImportCsvListPastTheVideosEnd)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reader's own share: the same file read and parsed into tag data.
void BM_ReadCsvList(benchmark::State& state) {
    const QString& path = csvListFile(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ForeignTagImporter::parseTagData(path));
    }
}
BENCHMARK(BM_ReadCsvList)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The alignment sheet's moments worked out from the same list as read, on the worker, by the rule
// that places them on a project of one video: the last part of the reading before the sheet shows.
void BM_ListImportAnchorCandidates(benchmark::State& state) {
    const int count = int(state.range(0));
    const TagExportData data = ForeignTagImporter::parseTagData(csvListFile(count));
    SourceGroup group;
    group.append(SourceGroup::keyOf(benchVideo()), count * 0.37 + 60);
    for (auto _ : state) {
        std::vector<ImportAnchorCandidate> listed =
            ImportAnchorCandidate::list(data, TagManager::importedGlobalStartRule(group));
        state.PauseTiming();
        state.counters["moments"] = double(listed.size());
        listed = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListImportAnchorCandidates)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reference: reopening a saved project that holds the tags such an import leaves, as the
// window does (the package read, then the window's tag store and rows made from it).
void BM_ReopenProjectWithTheTags(benchmark::State& state) {
    const int count = int(state.range(0));
    QTemporaryDir dir;
    const QString package = dir.filePath(QStringLiteral("Imported.zentu"));
    {
        ProjectDocument document;
        describeVideo(document, count, 1.0);
        OpenProject project(document);
        if (!importList(project, document, csvListFile(count), state)) {
            return;
        }
        document.tagsData = TagExportData{project.store->categories(), project.store->tags(), std::nullopt};
        document.trackRowStore.replaceAll(project.rows.rows());
        Platform::PackageWritePlan plan;
        plan.members = document.fileWrapper(ProjectDocument::typeName());
        Platform::writePackageSafely(package, plan);
    }
    for (auto _ : state) {
        auto reader = std::make_unique<ProjectDocument>();
        reader->readFromURL(package, ProjectDocument::typeName());
        auto project = std::make_unique<OpenProject>(*reader);
        state.PauseTiming();
        if (project->store->tags().size() != size_t(count)) {
            state.SkipWithError("the project did not open with every tag");
            break;
        }
        // Taken apart outside the timing, as the import's project is.
        project.reset();
        reader.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReopenProjectWithTheTags)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

ZENTU_BENCHMARK_MAIN();
