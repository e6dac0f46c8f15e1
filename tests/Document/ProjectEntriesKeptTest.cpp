// Entries of a package the reader cannot use are kept aside, never dropped by a save; every member is
// read within its kind's cap; what the writer writes reads back whole; packages are read off the
// main thread.
#include "ProjectTestSupport.h"

#include "Platform/PackageSafeWrite.h"
#include "Shared/JsonCoding.h"
#include "Stack/FrameCaptureUtility.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ProjectTests;
using Platform::SaveOperation;

namespace {

QByteArray keptPngBytes() {
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A stack "Main" with one stop frame whose still "S.png" the package carries.
QByteArray keptStackWithStill(const QUrl& video, const QString& still = QStringLiteral("S.png")) {
    Stack stack = Stack::make(video);
    StackRow row = StackRow::make("Row");
    row.items = {StackItem::make(StackItemContent::stopFrame({video, 1, 2, still}))};
    stack.rows = {row};
    return stack.encode();
}

struct KeptStillPackage {
    explicit KeptStillPackage(const TestSupport::TempDir& dir)
        : video(QUrl::fromLocalFile(dir.filePath("game.mov")))
        , path(dir.filePath("P.zentu")) {
        dir.write("P.zentu/stacks/Main.zentu-stack", ZentuCrypto::seal(keptStackWithStill(video)));
        dir.write("P.zentu/active_stack.txt", ZentuCrypto::seal("Main"));
        dir.write("P.zentu/frames/S.png", keptPngBytes());
    }
    QUrl video;
    QString path;
};

void keptSaveAsTheUserDoes(ProjectDocument& document) {
    document.saveDocument();
    ASSERT_TRUE(waitUntil([&] { return !document.isSaveInFlight(); }));
}

bool keptIsDamaged(const ProjectDocument& document, const QString& member) {
    for (const ProjectDocument::DamagedMember& damaged : document.damagedMembers()) {
        if (damaged.member == member) {
            return true;
        }
    }
    return false;
}

bool keptInDamaged(const QString& package, const QString& prefix) {
    return !QDir(package + "/damaged")
                .entryList({prefix + "*"}, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty();
}

} // namespace

// Each of these is reported as damaged when the package opens, and the user's next save keeps it in
// "damaged" (the save itself succeeding); the stack and its still are read as usual.
TEST(ProjectEntriesKeptTest, EntriesTheReaderCannotUseAreReportedAndKept) {
    struct Case {
        const char* what;
        std::function<void(const TestSupport::TempDir&, const KeptStillPackage&)> make;
        QString member;   // as the damage report names it
        QString keptName; // the kept entry's name in "damaged" starts with this
        bool stackReads = true;
    };
    const Case cases[] = {
        {"an unknown top-level entry",
         [](const TestSupport::TempDir& dir, const KeptStillPackage&) {
             dir.write("P.zentu/from-a-newer-version.json", "unknown");
         },
         "from-a-newer-version.json", "from-a-newer-version.json-"},
        {"an unknown entry among the stacks",
         [](const TestSupport::TempDir& dir, const KeptStillPackage&) {
             dir.write("P.zentu/stacks/notes.txt", "n");
         },
         "stacks/notes.txt", "stacks_notes.txt-"},
        {"the active stack's text as a folder",
         [](const TestSupport::TempDir& dir, const KeptStillPackage& package) {
             QFile::remove(package.path + "/active_stack.txt");
             dir.write("P.zentu/active_stack.txt/inside.txt", "kept");
         },
         "active_stack.txt", "active_stack.txt-"},
        {"the previous stack's text as a FIFO",
         [](const TestSupport::TempDir& dir, const KeptStillPackage&) {
             ::mkfifo(QFile::encodeName(dir.filePath("P.zentu/previous_stack.txt")).constData(), 0644);
         },
         "previous_stack.txt", "previous_stack.txt-"},
        {"media as a link",
         [](const TestSupport::TempDir& dir, const KeptStillPackage& package) {
             dir.write("outside/movie.mov", "not ours");
             QFile::link(dir.filePath("outside"), package.path + "/media");
         },
         "media", "media-"},
        {"a still that is a link to an outside file",
         [](const TestSupport::TempDir& dir, const KeptStillPackage& package) {
             dir.write("outside.png", keptPngBytes());
             QFile::remove(package.path + "/frames/S.png");
             QFile::link(dir.filePath("outside.png"), package.path + "/frames/S.png");
         },
         "frames/S.png", "frames_S.png-"},
        {"a still that is not a picture",
         [](const TestSupport::TempDir& dir, const KeptStillPackage&) {
             dir.write("P.zentu/frames/S.png", "GIF89a, not ours");
         },
         "frames/S.png", "frames_S.png-"},
        {"a still no stack uses",
         [](const TestSupport::TempDir& dir, const KeptStillPackage&) {
             dir.write("P.zentu/frames/Old.png", keptPngBytes());
         },
         "frames/Old.png", "frames_Old.png-"},
        {"the frames folder as a link",
         [](const TestSupport::TempDir& dir, const KeptStillPackage& package) {
             QDir().rename(package.path + "/frames", dir.filePath("frames-elsewhere"));
             QFile::link(dir.filePath("frames-elsewhere"), package.path + "/frames");
         },
         "frames", "frames-"},
        {"a stack whose video is not a local file",
         [](const TestSupport::TempDir& dir, const KeptStillPackage&) {
             dir.write("P.zentu/stacks/Web.zentu-stack",
                       ZentuCrypto::seal(keptStackWithStill(QUrl("https://example.com/game.mov"), "W.png")));
         },
         "stacks/Web.zentu-stack", "stacks_Web.zentu-stack-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::TempDir dir;
        const KeptStillPackage package(dir);
        c.make(dir, package);
        const auto document = openPackage(package.path);
        EXPECT_TRUE(keptIsDamaged(*document, c.member));
        EXPECT_EQ(document->damagedMembers().size(), 1u);
        ASSERT_EQ(document->stacksData.count("Main"), 1u);
        EXPECT_EQ(document->stacksData.count("Web"), 0u);

        keptSaveAsTheUserDoes(*document);
        EXPECT_TRUE(keptInDamaged(package.path, c.keptName));
        EXPECT_EQ(ZentuCrypto::open(readFile(package.path + "/active_stack.txt")), "Main");
        const auto reopened = openPackage(package.path);
        EXPECT_TRUE(reopened->damagedMembers().empty());
        EXPECT_EQ(reopened->stacksData.count("Main"), 1u);
        // Later saves, a Save As among them, go on working.
        reopened->activeReportName = "next";
        EXPECT_FALSE(saveAndWait(*reopened, package.path, SaveOperation::save));
        EXPECT_FALSE(saveAndWait(*reopened, dir.filePath("Copy.zentu"), SaveOperation::saveAs));
        EXPECT_TRUE(keptInDamaged(dir.filePath("Copy.zentu"), c.keptName));
    }
}

// A package whose "media" is a link: Save As works straight away, and the new package has a real
// "media" folder.
TEST(ProjectEntriesKeptTest, SaveAsWorksWhenMediaIsALink) {
    TestSupport::TempDir dir;
    const KeptStillPackage package(dir);
    dir.write("outside/movie.mov", "not ours");
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), package.path + "/media"));
    const auto document = openPackage(package.path);
    EXPECT_TRUE(keptIsDamaged(*document, "media"));
    EXPECT_FALSE(saveAndWait(*document, dir.filePath("Elsewhere.zentu"), SaveOperation::saveAs));
    EXPECT_FALSE(QFileInfo(dir.filePath("Elsewhere.zentu/media")).isSymLink());
    EXPECT_EQ(readFile(dir.filePath("outside/movie.mov")), "not ours");
}

// One member is refused as soon as its content passes its kind's cap, however small it is on disk;
// the rest of the package still reads.
TEST(ProjectEntriesKeptTest, AMemberPastItsKindsCapIsRefusedAndTheRestReads) {
    TestSupport::TempDir dir;
    const KeptStillPackage package(dir);
    dir.write("P.zentu/stacks/Huge.zentu-stack",
              ZentuCrypto::seal(QByteArray(ProjectPackageSupport::kMaxDataMemberBytes + 1, ' ')));
    dir.write("P.zentu/track_rows.json",
              ZentuCrypto::seal(QByteArray(ProjectPackageSupport::kMaxSmallMemberBytes + 1, ' ')));
    const auto document = openPackage(package.path);
    EXPECT_TRUE(keptIsDamaged(*document, "stacks/Huge.zentu-stack"));
    EXPECT_TRUE(keptIsDamaged(*document, "track_rows.json"));
    EXPECT_EQ(document->stacksData.count("Huge"), 0u);
    EXPECT_EQ(document->stacksData.count("Main"), 1u);
}

// Saves and waits until the document writes nothing more (a save may be followed by an autosave);
// these packages are large, so the wait is long.
static std::optional<Platform::DocumentError>
keptSaveAndSettle(ProjectDocument& document, const QString& path, SaveOperation operation) {
    SaveResult result;
    document.save(path, ProjectDocument::typeName(), operation, result.completion());
    // The cap cases write over a gigabyte, which takes minutes at a sanitizer's slowdown on a busy
    // machine; a save that never ends still fails here before the shard's own time limit.
    if (!waitUntil([&] { return result.calls > 0 && !document.isSaveInFlight() && !document.isWriting(); },
                   600000)) {
        return Platform::DocumentError(Platform::DocumentError::fileWriteFailed, "the save never completed");
    }
    return result.error;
}

// Stack data that does not decode (kept and written back as it is), refused early by the JSON value
// count so that a test spends its time on the sizes only.
static QByteArray undecodableStack(qsizetype size) {
    QByteArray data(size, ' ');
    data[0] = '[';
    for (qsizetype i = 1; i + 1 < 2 * (JsonCoding::kMaxValueCount + 2); i += 2) {
        data[i] = '0';
        data[i + 1] = ',';
    }
    return data;
}

// A stack with one clip, its text padded with spaces to `size` bytes: read back as a stack.
static QByteArray paddedStack(qsizetype size) {
    const QUrl video = QUrl::fromLocalFile("/videos/match.mov");
    QByteArray data = stackWith({clipItem(video)}, video);
    return data + QByteArray(size - data.size(), ' ');
}

// The writer refuses what the reader would refuse, so a package it writes always reads back whole.
TEST(ProjectEntriesKeptTest, WhatTheWriterWritesReadsBackWhole) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Big.zentu");
    const QByteArray large = paddedStack(100 << 20);
    ProjectDocument document;
    for (const char* name : {"A", "B", "C", "D", "E"}) {
        document.stacksData[name] = large;
    }
    document.currentStackName = "A";
    ASSERT_FALSE(keptSaveAndSettle(document, package, SaveOperation::saveAs));
    const auto reopened = openPackage(package);
    EXPECT_TRUE(reopened->damagedMembers().empty());
    EXPECT_EQ(reopened->stacksData.size(), 5u);

    // One more would pass the package's budget: the save is refused and the package stays.
    document.stacksData["F"] = large;
    const std::optional<Platform::DocumentError> error =
        keptSaveAndSettle(document, package, SaveOperation::save);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Platform::DocumentError::memberTooLarge);
    EXPECT_FALSE(QFileInfo::exists(package + "/stacks/F.zentu-stack"));

    // One stack over its kind's cap is refused by itself.
    ProjectDocument single;
    single.stacksData["Huge"] = undecodableStack(ProjectPackageSupport::kMaxDataMemberBytes + 1);
    single.currentStackName = "Huge";
    const std::optional<Platform::DocumentError> tooLarge =
        keptSaveAndSettle(single, dir.filePath("Single.zentu"), SaveOperation::saveAs);
    ASSERT_TRUE(tooLarge);
    EXPECT_TRUE(tooLarge->description().contains("Huge.zentu-stack"))
        << tooLarge->description().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Single.zentu")));
}

// The tags are sealed as their text is written, never held whole, and have a cap of their own
// outside the package's budget: text past it is refused as it passes, and the package on disk stays
// as it was; tags within it save beside stacks that fill the budget.
TEST(ProjectEntriesKeptTest, TagsPastTheirCapAreRefusedAsTheyAreWrittenAndStandOutsideTheBudget) {
    const auto tagsOfText = [](int megabytes) {
        // Tags that share one long note: a little over 1 MB of text each.
        const QString note(1 << 20, u'n');
        std::vector<VideoTag> tags;
        for (int i = 0; i < megabytes; ++i) {
            VideoTag tag;
            tag.id = QUuid::createUuid();
            tag.timestamp = i;
            tag.categoryId = QUuid::createUuid();
            tag.title = QStringLiteral("Shot");
            tag.notes = note;
            tag.videoURL = QUrl::fromLocalFile("/videos/match.mov");
            tag.createdAt = tag.modifiedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
            tags.push_back(tag);
        }
        return tags;
    };
    const QByteArray largeStack = paddedStack(100 << 20);
    const struct {
        const char* name;
        int tagMegabytes;
        int largeStacks;
        std::optional<QString> error;
    } cases[] = {
        {"past the tags' cap", int(ProjectPackageSupport::kMaxTagMemberBytes >> 20) + 1, 0,
         QStringLiteral("“track.zentu-track” is too large to be saved: it holds more than 1024 MB.")},
        {"beside stacks that take most of the budget", 200, 4, std::nullopt},
    };
    for (const auto& testCase : cases) {
        TestSupport::TempDir dir;
        const QString package = dir.filePath("Tags.zentu");
        ProjectDocument document;
        document.tagsData.tags = tagsOfText(1);
        ASSERT_FALSE(keptSaveAndSettle(document, package, SaveOperation::saveAs)) << testCase.name;

        document.tagsData.tags = tagsOfText(testCase.tagMegabytes);
        for (int s = 0; s < testCase.largeStacks; ++s) {
            document.stacksData[QStringLiteral("Large %1").arg(s)] = largeStack;
            document.currentStackName = QStringLiteral("Large %1").arg(s);
        }
        const std::optional<Platform::DocumentError> error =
            keptSaveAndSettle(document, package, SaveOperation::save);
        const auto reopened = openPackage(package);
        EXPECT_TRUE(reopened->damagedMembers().empty()) << testCase.name;
        if (!testCase.error) {
            EXPECT_FALSE(error) << testCase.name << ": " << error->description().toStdString();
            EXPECT_EQ(reopened->tagsData.tags.size(), size_t(testCase.tagMegabytes)) << testCase.name;
            EXPECT_EQ(reopened->stacksData.size(), size_t(testCase.largeStacks)) << testCase.name;
            continue;
        }
        ASSERT_TRUE(error) << testCase.name;
        EXPECT_EQ(error->code(), Platform::DocumentError::memberTooLarge) << testCase.name;
        EXPECT_EQ(error->description(), *testCase.error) << testCase.name;
        EXPECT_EQ(reopened->tagsData.tags.size(), 1u) << testCase.name;
        EXPECT_TRUE(reopened->stacksData.empty()) << testCase.name;
    }
}

// A project keeps as many tags as an import lets in: a million plain tags save and open again with
// every tag, and one more is refused, naming the number, with the package on disk as it was.
TEST(ProjectEntriesKeptTest, AMillionTagsSaveAndOpenAgainAndOneMoreIsRefused) {
    VideoTag plain;
    plain.title = QStringLiteral("Pass");
    plain.videoURL = QUrl::fromLocalFile("/videos/match.mov");
    plain.categoryId = QUuid::createUuid();
    plain.createdAt = plain.modifiedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    std::vector<VideoTag> tags(size_t(TagExportData::kMaxTags), plain);
    for (size_t i = 0; i < tags.size(); ++i) {
        tags[i].id = QUuid::createUuid();
        tags[i].timestamp = double(i);
    }
    tags.front().duration = 1.5;
    tags.back().sourceButtonId = QUuid::createUuid();

    TestSupport::TempDir dir;
    const QString package = dir.filePath("Tags.zentu");
    ProjectDocument document;
    document.tagsData.categories.clear();
    document.tagsData.tags = tags;
    ASSERT_FALSE(keptSaveAndSettle(document, package, SaveOperation::saveAs));
    const QByteArray written = readFile(package + "/track.zentu-track");
    {
        const auto reopened = openPackage(package);
        EXPECT_TRUE(reopened->damagedMembers().empty());
        ASSERT_EQ(reopened->tagsData.tags.size(), tags.size());
        EXPECT_EQ(reopened->tagsData.tags.front(), tags.front());
        EXPECT_EQ(reopened->tagsData.tags.back(), tags.back());
    }

    document.tagsData.tags.push_back(plain);
    const std::optional<Platform::DocumentError> error =
        keptSaveAndSettle(document, package, SaveOperation::save);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Platform::DocumentError::memberTooLarge);
    EXPECT_EQ(error->description(), QStringLiteral("“track.zentu-track” is too large to be saved: a project "
                                                   "holds at most 1,000,000 tags."));
    EXPECT_EQ(readFile(package + "/track.zentu-track"), written);
}

// Another project's package left only in its sibling by an interrupted save is put back first.
TEST(ProjectEntriesKeptTest, AForeignPackageIsRestoredFromAnInterruptedSave) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Other.zentu");
    ProjectDocument other;
    other.stacksData["Drills"] = Stack::make().encode();
    other.currentStackName = "Drills";
    other.activeReportName = "Kept";
    ASSERT_FALSE(saveAndWait(other, package));
    ASSERT_TRUE(QDir().rename(package, Platform::packageCompletePath(package)));
    const auto foreign = ProjectDocument::readForeignBundle(package);
    EXPECT_EQ(foreign->activeReportName, "Kept");
    EXPECT_TRUE(QFileInfo(package).isDir());
}

// Copying the package's stills into the frame store never writes through a store folder that is
// a link.
TEST(ProjectEntriesKeptTest, StillsAreNeverCopiedThroughALinkedFrameStoreFolder) {
    TestSupport::TempDir dir;
    const KeptStillPackage package(dir);
    const QString store = FrameCaptureUtility::framesDirectory(package.video);
    QDir(store).removeRecursively();
    QDir().mkpath(dir.filePath("elsewhere"));
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere"), store));
    const auto document = openPackage(package.path);
    EXPECT_EQ(document->stacksData.count("Main"), 1u);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("elsewhere/S.png")));
    document->rehydrateBundledFrames();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("elsewhere/S.png")));
    QFile::remove(store);
}

// A package is read on a worker thread and handed over on the main thread, which runs on while the
// read waits; a package that cannot be read hands over its error.
TEST(ProjectEntriesKeptTest, PackagesAreReadOffTheMainThread) {
    TestSupport::TempDir dir;
    const KeptStillPackage package(dir);
    std::atomic_bool reading{false};
    std::atomic_bool release{false};
    QThread* readThread = nullptr;
    ProjectDocument::beforeBackgroundRead = [&] {
        readThread = QThread::currentThread();
        reading = true;
        while (!release) {
            QThread::msleep(1);
        }
    };
    std::unique_ptr<ProjectDocument> delivered;
    QThread* deliveryThread = nullptr;
    int deliveries = 0;
    ProjectDocument::readInBackground(package.path, [&](std::unique_ptr<ProjectDocument> document,
                                                        const std::optional<Platform::DocumentError>& error) {
        EXPECT_FALSE(error);
        delivered = std::move(document);
        deliveryThread = QThread::currentThread();
        ++deliveries;
    });
    ASSERT_TRUE(waitUntil([&] { return reading.load(); }));
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; })) << "the main thread is held";
    EXPECT_EQ(deliveries, 0);
    release = true;
    ASSERT_TRUE(waitUntil([&] { return deliveries == 1; }));
    ProjectDocument::beforeBackgroundRead = nullptr;
    EXPECT_NE(readThread, QCoreApplication::instance()->thread());
    EXPECT_EQ(deliveryThread, QCoreApplication::instance()->thread());
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->fileURL(), package.path);
    EXPECT_EQ(delivered->stacksData.count("Main"), 1u);
    EXPECT_FALSE(delivered->isDocumentEdited());

    std::optional<Platform::DocumentError> failure;
    bool failed = false;
    ProjectDocument::readForeignBundleInBackground(
        dir.filePath("Missing.zentu"),
        [&](std::unique_ptr<ProjectDocument> document, const std::optional<Platform::DocumentError>& error) {
            EXPECT_FALSE(document);
            failure = error;
            failed = true;
        });
    ASSERT_TRUE(waitUntil([&] { return failed; }));
    EXPECT_TRUE(failure);
}
