#include "StackManagerFixture.h"

#include "Shared/ProjectPackageSupport.h"
#include "Shared/ZentuCrypto.h"
#include "Stack/FrameCaptureUtility.h"
#include "Stack/StackContentChecks.h"
#include "Stack/StackFileError.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <random>

#include <sys/stat.h>

namespace {

QImage picture(QRgb colour) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
}

const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("rest of a picture");

} // namespace

// Each test works with its own video URLs, so the frame-store folders of one test are its own.
class StackFilesTest : public StackManagerTest {
protected:
    StackFilesTest()
        : videoA(QUrl::fromLocalFile(temp.filePath("a.mov")))
        , videoB(QUrl::fromLocalFile(temp.filePath("b.mov"))) {}

    // A stop frame on `url` with its still stored, and an image drawing stored beside it.
    StackItem storedStopFrame(const QUrl& url, QRgb colour) {
        StackItem item = StackItem::make(StackItemContent::stopFrame({url, 4, 3, QString()}));
        const std::optional<QString> name =
            FrameCaptureUtility::saveFrameImage(picture(colour), item.id, url);
        EXPECT_TRUE(name);
        item.content = StackItemContent::stopFrame({url, 4, 3, *name});
        SerializableAnnotation pasted;
        pasted.kind = SerializableAnnotation::Kind::image;
        pasted.imageFilename = item.id.toString(QUuid::WithoutBraces) + "_pasted.png";
        EXPECT_TRUE(FrameCaptureUtility::saveImageAnnotation(picture(~colour), *pasted.imageFilename, url));
        item.annotations = {pasted};
        return item;
    }

    void install(const Stack& stack) {
        manager = std::make_unique<StackManager>(stack);
        wire(*manager);
        events.clear();
    }

    QString writeStackText(const QJsonObject& object) {
        return temp.write("crafted.zentu-stack", ZentuCrypto::seal(QJsonDocument(object).toJson()));
    }

    TestSupport::TempDir temp;
    QUrl videoA;
    QUrl videoB;
};

TEST_F(StackFilesTest, ReferencedFramesListStillsAndImageDrawingsOfStopFramesOnly) {
    StackRow row = StackRow::make("A");
    StackItem frame = StackItem::make(StackItemContent::stopFrame({videoA, 1, 2, "one.png"}));
    SerializableAnnotation pasted;
    pasted.kind = SerializableAnnotation::Kind::image;
    pasted.imageFilename = "two.png";
    SerializableAnnotation arrow;
    arrow.kind = SerializableAnnotation::Kind::arrow;
    arrow.imageFilename = "ignored.png";
    frame.annotations = {arrow, pasted, pasted};
    StackItem unnamed = StackItem::make(StackItemContent::stopFrame({videoB, 1, 2, QString()}));
    unnamed.annotations = {pasted};
    StackItem clipWithDrawing = clip(0, 1);
    clipWithDrawing.annotations = {pasted};
    row.items = {clipWithDrawing, frame, unnamed};
    Stack stack = Stack::make();
    stack.rows = {row};
    EXPECT_EQ(StackManager::referencedFrameFiles(stack),
              (std::vector<StackManager::FrameFile>{
                  {"one.png", videoA}, {"two.png", videoA}, {"two.png", videoA}, {"two.png", videoB}}));
}

TEST_F(StackFilesTest, AStackFileCarriesItsStillsThroughExportAndImport) {
    Stack stack = Stack::make(videoA);
    StackRow row = StackRow::make("Press");
    row.items = {clip(1, 4, QUuid::createUuid(), videoA), storedStopFrame(videoA, 0xff102030),
                 storedStopFrame(videoB, 0xff405060)};
    row.items[0].note = "Watch the 6";
    stack.rows = {row};
    stack.showsClipNotes = true;
    install(stack);

    std::map<QString, QByteArray> stills;
    for (const auto& file : StackManager::referencedFrameFiles(stack)) {
        stills[file.filename] = *FrameCaptureUtility::readFrameFile(file.videoURL, file.filename);
    }
    ASSERT_EQ(stills.size(), 4u);
    const QString path = temp.filePath("out.zentu-stack");
    manager->exportStack(path);
    EXPECT_TRUE(fileBytes(path).startsWith(ZentuCrypto::magic()));
    EXPECT_EQ(manager->stack(), stack) << "export leaves the stack alone";

    // The stills are gone from disk; the check decode writes none of them back.
    for (const auto& file : StackManager::referencedFrameFiles(stack)) {
        FrameCaptureUtility::deleteFrameImage(file.filename, file.videoURL);
    }
    const Stack checked = StackManager::decodeStack(path);
    EXPECT_EQ(checked, stack);
    EXPECT_FALSE(checked.embeddedFrames);
    EXPECT_TRUE(filesIn(FrameCaptureUtility::framesDirectory(videoA)).isEmpty());

    std::vector<QUrl> reported;
    install(Stack::make());
    manager->onImportedSources = [&](const std::vector<QUrl>& urls) { reported = urls; };
    manager->importStack(path, ImportMergeMode::replace);
    Stack imported = manager->stack();
    EXPECT_GT(imported.modifiedAt, stack.modifiedAt);
    imported.modifiedAt = stack.modifiedAt;
    EXPECT_EQ(imported, stack);
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_EQ(reported.size(), 2u);
    for (const auto& file : StackManager::referencedFrameFiles(stack)) {
        EXPECT_EQ(FrameCaptureUtility::readFrameFile(file.videoURL, file.filename), stills[file.filename]);
    }
}

// What we write, we read: the name a picture dropped on a stop frame is stored under, whatever its
// file was called, is one the stack reader takes, through a stack file's export and import.
TEST_F(StackFilesTest, ADroppedPicturesStoredNameReadsBackThroughAStackFile) {
    const QStringList dropped = {QStringLiteral("tab\there.png"),
                                 QStringLiteral("line\nbreak.png"),
                                 QStringLiteral("bell\x07.png"),
                                 QStringLiteral("x.p\tng"),
                                 QStringLiteral("\t.png"),
                                 QStringLiteral("next\u0085line.png"),
                                 QStringLiteral("e\u0301t\u00e9.png"),
                                 QString(300, u'\u00e9') + QStringLiteral(".png"),
                                 QStringLiteral(".."),
                                 QStringLiteral("dots...")};
    for (const QString& name : dropped) {
        SCOPED_TRACE(name.toStdString());
        // As the stop frame's drop names it: a unique start, then the dropped file's name.
        const QString stored = FrameCaptureUtility::storableImageName(
            QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'_' + name);
        ASSERT_TRUE(FrameCaptureUtility::saveImageAnnotation(picture(0xff336699), stored, videoA));
        StackItem item = storedStopFrame(videoA, 0xff102030);
        item.annotations.front().imageFilename = stored;
        Stack stack = Stack::make(videoA);
        StackRow row = StackRow::make("Drills");
        row.items = {item};
        stack.rows = {row};
        EXPECT_FALSE(StackContentChecks::problemWith(stack).has_value());

        install(stack);
        const QString path = temp.filePath("dropped.zentu-stack");
        manager->exportStack(path);
        FrameCaptureUtility::deleteFrameImage(stored, videoA);
        Stack read;
        ASSERT_NO_THROW(read = StackManager::decodeStack(path));
        EXPECT_EQ(read, stack);
        install(Stack::make());
        manager->importStack(path, ImportMergeMode::replace);
        EXPECT_TRUE(FrameCaptureUtility::readFrameFile(videoA, stored).has_value());
    }
}

// Any name at all: the stored name is one the readers take, and one the file system gives back as
// it was written, so the picture stored under it is found again by it.
TEST_F(StackFilesTest, EveryStoredPictureNameIsOneTheReadersAndTheFileSystemTakeBack) {
    const std::vector<char16_t> pieces = {u'a',      u'.',      u'/',      u'\t',     u'\n',   u' ',
                                          u'\u00e9', u'\u0301', u'\u2028', u'\u0085', u'\x7f', u'\ufffe',
                                          0xd83d,    0xde00,    0xdc00,    u'\0'};
    std::mt19937 random{7};
    for (int round = 0; round < 4000; ++round) {
        QString name;
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i) {
            name += QChar(pieces[random() % pieces.size()]);
        }
        if (random() % 3 == 0) {
            name += QString(int(random() % 300), u'x');
        }
        const QString stored = FrameCaptureUtility::storableImageName(name);
        ASSERT_TRUE(ProjectPackageSupport::isAcceptableFrameName(stored)) << round;
        ASSERT_EQ(QFile::decodeName(QFile::encodeName(stored)), stored) << round;
    }
}

TEST_F(StackFilesTest, ImportKeepsStillsAlreadyOnDiskAndServesEveryVideoOfAName) {
    StackItem first = StackItem::make(StackItemContent::stopFrame({videoA, 1, 2, "shared.png"}));
    StackItem second = StackItem::make(StackItemContent::stopFrame({videoB, 1, 2, "shared.png"}));
    ASSERT_EQ(FrameCaptureUtility::writeFrameFileIfMissing(videoA, "shared.png", kPng),
              FrameCaptureUtility::WriteResult::written);
    Stack stack = Stack::make(videoA);
    StackRow row = StackRow::make("R");
    row.items = {first, second};
    stack.rows = {row};
    install(stack);
    const QString path = temp.filePath("shared.zentu-stack");
    manager->exportStack(path);

    const QByteArray local = kPng + "local";
    QFile::remove(FrameCaptureUtility::framesDirectory(videoA) + "/shared.png");
    QFile keep(FrameCaptureUtility::framesDirectory(videoA) + "/shared.png");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write(local);
    keep.close();
    install(Stack::make());
    manager->importStack(path, ImportMergeMode::replace);
    EXPECT_EQ(FrameCaptureUtility::readFrameFile(videoA, "shared.png"), local);
    EXPECT_EQ(FrameCaptureUtility::readFrameFile(videoB, "shared.png"), kPng);
}

TEST_F(StackFilesTest, AStackWithoutReadableStillsIsWrittenWithoutTheKey) {
    Stack stack = Stack::make(videoA);
    StackRow row = StackRow::make("R");
    row.items = {StackItem::make(StackItemContent::stopFrame({videoA, 1, 2, "missing.png"})), clip(0, 1)};
    stack.rows = {row};
    install(stack);
    const QString path = temp.filePath("plain.zentu-stack");
    manager->exportStack(path);
    const QJsonObject object = QJsonDocument::fromJson(ZentuCrypto::open(fileBytes(path))).object();
    EXPECT_FALSE(object.contains("embeddedFrames"));
    EXPECT_TRUE(object.contains("rows"));

    // A plain, unsealed stack text reads like a sealed one.
    const QString plain = temp.write("plain.json", stack.encode());
    EXPECT_EQ(StackManager::decodeStack(plain), stack);
}

TEST_F(StackFilesTest, CraftedFilesAreRefusedWithNothingWritten) {
    const QString name = "AAAAAAAA-0000-0000-0000-000000000001.png";
    const auto stackText = [&](const QString& stillName, const QString& key, const QByteArray& bytes,
                               const QUrl& url) {
        Stack stack = Stack::make(videoA);
        StackRow row = StackRow::make("R");
        row.items = {StackItem::make(StackItemContent::stopFrame({url, 1, 2, stillName}))};
        stack.rows = {row};
        QJsonObject object = stack.toJson();
        object.insert("embeddedFrames", QJsonObject{{key, QString::fromLatin1(bytes.toBase64())}});
        return object;
    };
    QByteArray oversized = kPng;
    oversized.resize(ProjectPackageSupport::kMaxFrameBytes + 1, 'x');
    const struct {
        const char* what;
        QJsonObject text;
    } cases[] = {
        {"dot-dot", stackText("../" + name, "../" + name, kPng, videoA)},
        {"slash", stackText("sub/" + name, "sub/" + name, kPng, videoA)},
        {"embedded key only", stackText(name, "../../escape.png", kPng, videoA)},
        {"not a png", stackText(name, name, "GIF89a not a png", videoA)},
        {"oversized", stackText(name, name, oversized, videoA)},
        {"web video", stackText(name, name, kPng, QUrl("https://example.com/v.mp4"))},
    };
    resetWithRows({"Mine"}, 1);
    const Stack before = manager->stack();
    for (const auto& test : cases) {
        const QString path = writeStackText(test.text);
        EXPECT_THROW(StackManager::decodeStack(path), ZentuError) << test.what;
        EXPECT_THROW(manager->importStack(path, ImportMergeMode::merge), ZentuError) << test.what;
        EXPECT_EQ(manager->stack(), before) << test.what;
        EXPECT_TRUE(events.isEmpty()) << test.what;
        EXPECT_TRUE(filesIn(FrameCaptureUtility::framesDirectory(videoA)).isEmpty()) << test.what;
        EXPECT_TRUE(filesIn(FrameCaptureUtility::framesDirectory(videoA) + "/..").filter("escape").isEmpty())
            << test.what;
    }
}

// Only a regular file is read: a FIFO is never waited on, a link to a device never read, and every
// refusal is the program's own error. A file the user reaches through a link is read from its target.
TEST_F(StackFilesTest, OnlyRegularFilesAreReadAndEveryRefusalIsAZentuError) {
    resetWithRows({"Mine"}, 1);
    const Stack before = manager->stack();
    const QString fifo = temp.filePath("pipe.zentu-stack");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString zero = temp.filePath("zero.zentu-stack");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString folder = temp.filePath("folder.zentu-stack");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dangling = temp.filePath("dangling.zentu-stack");
    ASSERT_TRUE(QFile::link(temp.filePath("nowhere"), dangling));
    for (const QString& path : {fifo, zero, folder, dangling, temp.filePath("missing.zentu-stack")}) {
        EXPECT_THROW(StackManager::decodeStack(path), StackFileError) << path.toStdString();
        EXPECT_THROW(manager->importStack(path, ImportMergeMode::merge), StackFileError)
            << path.toStdString();
        EXPECT_EQ(manager->stack(), before);
    }

    Stack stack = Stack::make(videoA);
    stack.rows = {StackRow::make("Linked")};
    install(stack);
    const QString exported = temp.filePath("real.zentu-stack");
    manager->exportStack(exported);
    const QString link = temp.filePath("link.zentu-stack");
    ASSERT_TRUE(QFile::link(exported, link));
    EXPECT_EQ(StackManager::decodeStack(link).rows.at(0).name, "Linked");
}

TEST_F(StackFilesTest, ASymlinkedFramesFolderStopsTheImportWithNothingWritten) {
    const QString name = "AAAAAAAA-0000-0000-0000-000000000002.png";
    Stack stack = Stack::make(videoA);
    StackRow row = StackRow::make("R");
    row.items = {StackItem::make(StackItemContent::stopFrame({videoB, 1, 2, name}))};
    stack.rows = {row};
    stack.embeddedFrames = std::map<QString, QByteArray>{{name, kPng}};
    const QString path = temp.write("linked.zentu-stack", ZentuCrypto::seal(stack.encode()));

    const QString folder = FrameCaptureUtility::framesDirectory(videoB);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    const QString elsewhere = temp.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, folder));

    resetWithRows({"Mine"}, 1);
    const Stack before = manager->stack();
    try {
        manager->importStack(path, ImportMergeMode::merge);
        ADD_FAILURE() << "the import went ahead";
    } catch (const StackFileError& error) {
        EXPECT_EQ(error.code(), StackFileError::writeFailed);
    }
    EXPECT_EQ(manager->stack(), before);
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(filesIn(elsewhere).isEmpty());
    EXPECT_FALSE(FrameCaptureUtility::readFrameFile(videoB, name));
    QFile::remove(folder);
}

TEST_F(StackFilesTest, MergeAppendsNewRowsAndKeepsIdsUnique) {
    // The active stack: rows A and B. The file: A again (one item already held, one new), a row C
    // whose id the active stack's B already uses, and a new row D.
    resetWithRows({"A", "B"}, 1);
    const StackRow rowA = row(0);
    const StackRow rowB = row(1);
    Stack file = Stack::make(videoA);
    file.showsClipNotes = true;
    StackRow fileA = StackRow::make("A");
    const StackItem newInA = clip(30, 31, QUuid::createUuid(), videoA);
    fileA.items = {rowA.items[0], newInA};
    StackRow fileC = StackRow::make("C");
    fileC.id = rowB.id;
    fileC.items = {clip(40, 41, QUuid::createUuid(), videoB)};
    StackRow fileD = StackRow::make("D");
    file.rows = {fileA, fileC, fileD};
    const QString path = temp.write("merge.zentu-stack", ZentuCrypto::seal(file.encode()));

    std::vector<std::vector<QUrl>> reports;
    manager->onImportedSources = [&](const std::vector<QUrl>& urls) { reports.push_back(urls); };
    manager->performBatch([&] {
        manager->importStack(path, ImportMergeMode::merge);
        EXPECT_TRUE(events.isEmpty());
    });
    EXPECT_EQ(events, QStringList({"data", "stack"}));
    EXPECT_EQ(rowNames(), QStringList({"A", "B", "C", "D"}));
    EXPECT_EQ(itemIds(0), (std::vector<QUuid>{rowA.items[0].id, newInA.id}));
    EXPECT_NE(row(2).id, rowB.id);
    EXPECT_EQ(row(2).items, fileC.items);
    EXPECT_FALSE(manager->stack().showsClipNotes) << "merging keeps the active stack's flag";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].size(), 3u); // the file's clips: videos of rowA's clip, A and B

    // Everything survives the next read of the stack.
    EXPECT_EQ(Stack::decode(manager->stack().encode()), manager->stack());

    // Merging it again adds nothing: every item is held and every row name is there.
    events.clear();
    manager->importStack(path, ImportMergeMode::merge);
    EXPECT_EQ(itemIds(0).size(), 2u);
    EXPECT_EQ(row(2).items.size(), 1u);
}

TEST_F(StackFilesTest, ReplaceTakesTheFilesVideoAndFlagAndBadFilesChangeNothing) {
    Stack file = Stack::make(videoB);
    file.showsClipNotes = true;
    const QString path = temp.write("replace.zentu-stack", ZentuCrypto::seal(file.encode()));
    resetWithRows({"A"}, 1);
    bool reported = false;
    manager->onImportedSources = [&](const std::vector<QUrl>&) { reported = true; };
    manager->importStack(path, ImportMergeMode::replace);
    EXPECT_EQ(manager->stack().videoURL, videoB);
    EXPECT_TRUE(manager->stack().showsClipNotes);
    EXPECT_TRUE(manager->stack().rows.empty());
    EXPECT_FALSE(reported) << "a file without items names no sources";

    resetWithRows({"A"}, 1);
    const Stack before = manager->stack();
    const QString damaged = temp.write("damaged.zentu-stack", ZentuCrypto::magic() + QByteArray(40, 'x'));
    const QString missingKeys = temp.write("keys.zentu-stack", R"({"rows":[]})");
    for (const QString& bad : {damaged, missingKeys, temp.filePath("absent.zentu-stack")}) {
        EXPECT_THROW(manager->importStack(bad, ImportMergeMode::replace), ZentuError);
        EXPECT_EQ(manager->stack(), before);
    }
    EXPECT_TRUE(events.isEmpty());
    EXPECT_THROW(manager->exportStack(temp.filePath("no/such/folder/x.zentu-stack")), StackFileError);
}
