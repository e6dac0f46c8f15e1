// The package writer and reader.
#include "ProjectTestSupport.h"

#include "support/TempDir.h"

#include "Platform/FileBookmark.h"
#include "Shared/StableTextHash.h"
#include "Stack/FrameCaptureUtility.h"

#include <QDir>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ProjectTests;
using ProjectPackageSupport::keyOf;

namespace {

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Rows are saved to the whole second: their times are taken so, from one reading of the clock.
TrackRow row(const QString& label) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime wholeSecond = now.addMSecs(-now.time().msec());
    return {QUuid::createUuid(), label, {1, 0, 0, 1}, {1, 1, 1, 1}, 2, wholeSecond, wholeSecond};
}

void writeFrame(const QUrl& video, const QString& name, const QByteArray& bytes) {
    QFile file(FrameCaptureUtility::framesDirectory(video) + "/" + name);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
}

} // namespace

TEST(ProjectPackageTest, AnInitialDocumentWritesOnlyItsFixedMembers) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    ASSERT_FALSE(saveAndWait(document, dir.filePath("New.zentu")));
    const QString package = dir.filePath("New.zentu");
    EXPECT_EQ(entries(package),
              (QStringList{"active_stack.txt", "stacks", "track.zentu-track", "track_rows.json"}));
    EXPECT_TRUE(entries(package + "/stacks").isEmpty());
    EXPECT_EQ(openedMember(package + "/active_stack.txt"), "Default");
    EXPECT_TRUE(readFile(package + "/track.zentu-track").startsWith(ZentuCrypto::magic()))
        << "members are sealed";
    const QJsonObject rows = QJsonDocument::fromJson(openedMember(package + "/track_rows.json")).object();
    EXPECT_EQ(rows["rows"].toArray().size(), 0);
    EXPECT_TRUE(openedMember(package + "/track.zentu-track").contains("\n")) << "pretty-printed";
}

TEST(ProjectPackageTest, EverythingTheProjectHeldOpensInALaterRun) {
    TestSupport::TempDir dir;
    const QUrl video = QUrl::fromLocalFile(dir.write("videos/game.mov", "v"));
    const QUrl second = QUrl::fromLocalFile(dir.write("videos/second.mov", "w"));
    ProjectDocument document;
    document.tagsData.categories = {{QUuid::createUuid(), "Pass", {0, 1, 0, 1}, true}};
    VideoTag tag = makeTag("Pass", video, 12.25, 3.5, "Button: Pass");
    tag.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0), Qt::UTC);
    tag.modifiedAt = tag.createdAt;
    document.tagsData.tags = {tag};
    document.trackRowStore.replaceAll({row("Pass"), row("Shot")});
    document.stacksData["Game"] = stackWith({clipItem(video), stopFrameItem(video, "f.png")}, video);
    document.stacksData["Half"] = stackWith({clipItem(second)}, second);
    document.currentStackName = "Half";
    document.previousStackName = "Game";
    document.activeReportName = "Passing";
    document.templateRef = TemplateRef{"Match", QUuid::createUuid(), "/t/Match.zentu-tags", "tag"};
    document.videoDurationSeconds = 95.36;
    document.sourceGroup.append(keyOf(video), 95.36);
    document.sourceGroup.append(keyOf(second), 12);
    document.registerVideoSource(video, false);
    document.registerVideoSource(second, false);
    writeFrame(video, "f.png", pngBytes("png bytes"));
    const SourceGroup sourcesAsSaved = document.sourceGroup;
    const auto bookmarksAsSaved = document.videoBookmarks;
    const auto stacksAsSaved = document.stacksData;
    ASSERT_FALSE(saveAndWait(document, dir.filePath("Game.zentu")));

    const auto reopened = openPackage(dir.filePath("Game.zentu"));
    EXPECT_EQ(reopened->tagsData.tags, document.tagsData.tags);
    EXPECT_EQ(reopened->tagsData.categories, document.tagsData.categories);
    EXPECT_EQ(reopened->trackRowStore.rows(), document.trackRowStore.rows());
    EXPECT_EQ(reopened->stacksData, stacksAsSaved);
    EXPECT_EQ(reopened->currentStackName, "Half");
    EXPECT_EQ(reopened->previousStackName, "Game");
    EXPECT_EQ(reopened->activeReportName, "Passing");
    EXPECT_EQ(reopened->templateRef, document.templateRef);
    EXPECT_EQ(reopened->videoDurationSeconds, 95.36);
    // After the write the open document moved to the packaged copies; the package holds the
    // sources (and the stacks' videos) as they were when it was written, with the planned copies.
    EXPECT_EQ(reopened->sourceGroup, sourcesAsSaved);
    EXPECT_EQ(reopened->videoBookmarks, bookmarksAsSaved);
    EXPECT_EQ(reopened->embeddedSources,
              (std::map<QString, QString>{
                  {keyOf(video), "media/" + stableTextHashText(keyOf(video)) + "/game.mov"},
                  {keyOf(second), "media/" + stableTextHashText(keyOf(second)) + "/second.mov"}}));
    EXPECT_FALSE(reopened->isDocumentEdited());
    EXPECT_TRUE(reopened->damagedMembers().empty());
    EXPECT_EQ(readFile(dir.filePath("Game.zentu/frames/f.png")), pngBytes("png bytes"))
        << "frames are stored plain";
}

TEST(ProjectPackageTest, BookmarkMembersAreNamedByTheHashAndReadByContent) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    document.videoBookmarks = {{"", "empty key"}, {"abc", "abc bookmark"}};
    ASSERT_FALSE(saveAndWait(document, dir.filePath("B.zentu")));
    EXPECT_EQ(entries(dir.filePath("B.zentu/bookmarks")),
              (QStringList{"193485963.bookmark", "5381.bookmark"}));
    const QJsonObject entry =
        QJsonDocument::fromJson(openedMember(dir.filePath("B.zentu/bookmarks/193485963.bookmark"))).object();
    EXPECT_EQ(entry["key"], "abc");
    EXPECT_EQ(QByteArray::fromBase64(entry["bookmark"].toString().toLatin1()), "abc bookmark");
    // The reader never interprets member names.
    QFile::rename(dir.filePath("B.zentu/bookmarks/5381.bookmark"), dir.filePath("B.zentu/bookmarks/renamed"));
    EXPECT_EQ(openPackage(dir.filePath("B.zentu"))->videoBookmarks, document.videoBookmarks);
}

TEST(ProjectPackageTest, EmptyStacksAreDroppedAndTheActiveOneFollows) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    document.stacksData["Default"] = emptyStack();
    document.stacksData["Game"] = stackWith({clipItem(QUrl::fromLocalFile("/v.mov"))});
    ASSERT_FALSE(saveAndWait(document, dir.filePath("S.zentu")));
    EXPECT_EQ(entries(dir.filePath("S.zentu/stacks")), QStringList{"Game.zentu-stack"});
    EXPECT_EQ(openedMember(dir.filePath("S.zentu/active_stack.txt")), "Game");
    EXPECT_EQ(openPackage(dir.filePath("S.zentu"))->currentStackName, "Game");
}

TEST(ProjectPackageTest, ReaderChoosesTheCurrentStack) {
    TestSupport::TempDir dir;
    const QByteArray clips = stackWith({clipItem(QUrl::fromLocalFile("/v.mov"))});
    dir.write("P.zentu/stacks/b.zentu-stack", ZentuCrypto::seal(clips));
    dir.write("P.zentu/stacks/a.zentu-stack", clips); // plain members are read as well
    dir.write("P.zentu/stacks/x.zentu-stack.zentu-stack", ZentuCrypto::seal(clips));
    dir.write("P.zentu/stacks/notes.txt", "ignored");
    dir.write("P.zentu/active_stack.txt", "missing");
    const auto document = openPackage(dir.filePath("P.zentu"));
    EXPECT_EQ(document->currentStackName, "a");
    EXPECT_EQ(document->stacksData.count("x"), 1u);
    EXPECT_EQ(document->stacksData.size(), 3u);
}

TEST(ProjectPackageTest, TextMembersAndDurations) {
    struct Case {
        QByteArray stored;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"abc", std::nullopt},  {"-3", std::nullopt},       {"0", std::nullopt},     {" 12.5 \n", 12.5},
        {"inf", std::nullopt},  {"nan", std::nullopt},      {"1e999", std::nullopt}, {"5400.0", 5400.0},
        {"12,5", std::nullopt}, {"\xff\xfe", std::nullopt},
    };
    for (const Case& c : cases) {
        TestSupport::TempDir dir;
        dir.write("D.zentu/video_duration.txt", ZentuCrypto::seal(c.stored));
        EXPECT_EQ(openPackage(dir.filePath("D.zentu"))->videoDurationSeconds, c.expected)
            << c.stored.toStdString();
    }

    TestSupport::TempDir dir;
    ProjectDocument document;
    for (double bad :
         {0.0, -1.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        document.videoDurationSeconds = bad;
        ASSERT_FALSE(saveAndWait(document, dir.filePath("D.zentu")));
        EXPECT_FALSE(QFile::exists(dir.filePath("D.zentu/video_duration.txt")));
    }
    document.videoDurationSeconds = 5400;
    ASSERT_FALSE(saveAndWait(document, dir.filePath("D.zentu")));
    EXPECT_EQ(openedMember(dir.filePath("D.zentu/video_duration.txt")), "5400.0");

    TestSupport::TempDir texts;
    texts.write("T.zentu/previous_stack.txt", ZentuCrypto::seal(""));
    texts.write("T.zentu/active_report.txt", ZentuCrypto::seal(""));
    const auto read = openPackage(texts.filePath("T.zentu"));
    EXPECT_EQ(read->previousStackName, QString(""));
    EXPECT_FALSE(read->activeReportName);
}

TEST(ProjectPackageTest, TemplateReferenceOrTheOlderTagWindowFolder) {
    TestSupport::TempDir dir;
    const TemplateRef reference{"Match", QUuid::createUuid(), std::nullopt};
    dir.write("Both.zentu/template_ref.json", ZentuCrypto::seal(reference.encode()));
    dir.write("Both.zentu/tag_window_configs/Old.zentu-tags", "old");
    const auto both = openPackage(dir.filePath("Both.zentu"));
    EXPECT_EQ(both->templateRef, reference);
    EXPECT_TRUE(both->legacyTagWindowConfigs.empty());

    dir.write("Legacy.zentu/template_ref.json/inside", "a folder, not a file");
    dir.write("Legacy.zentu/tag_window_configs/Old.zentu-tags", ZentuCrypto::seal("old"));
    dir.write("Legacy.zentu/tag_window_configs/readme.txt", "ignored");
    const auto legacy = openPackage(dir.filePath("Legacy.zentu"));
    EXPECT_FALSE(legacy->templateRef);
    EXPECT_EQ(legacy->legacyTagWindowConfigs, (std::map<QString, QByteArray>{{"Old", "old"}}));
}

TEST(ProjectPackageTest, NotAFolderFailsAndAnEmptyFolderKeepsDefaults) {
    TestSupport::TempDir dir;
    const QString file = dir.write("File.zentu", "plain");
    ProjectDocument document;
    try {
        document.readFromURL(file, ProjectDocument::typeName());
        FAIL();
    } catch (const Platform::DocumentError& error) {
        EXPECT_EQ(error.description(), "Invalid project package format");
        EXPECT_EQ(error.domain(), "ProjectDocument");
        EXPECT_EQ(error.code(), 1);
    }
    QDir().mkpath(dir.filePath("Empty.zentu"));
    const auto empty = openPackage(dir.filePath("Empty.zentu"));
    EXPECT_EQ(empty->currentStackName, "Default");
    EXPECT_TRUE(empty->stacksData.empty());
}

TEST(ProjectPackageTest, FramesAreStoredOnceAndRestoredWithoutOverwriting) {
    TestSupport::TempDir dir;
    const QUrl video = QUrl::fromLocalFile("/frames-test/game.mov");
    writeFrame(video, "shared.png", pngBytes("original"));
    ProjectDocument document;
    document.stacksData["Game"] =
        stackWith({stopFrameItem(video, "shared.png"), stopFrameItem(video, "shared.png"),
                   stopFrameItem(video, "absent.png")});
    ASSERT_FALSE(saveAndWait(document, dir.filePath("F.zentu")));
    EXPECT_EQ(entries(dir.filePath("F.zentu/frames")), QStringList{"shared.png"});

    // Reading writes a frame back only where the store lacks it.
    QFile::remove(FrameCaptureUtility::framesDirectory(video) + "/shared.png");
    openPackage(dir.filePath("F.zentu"));
    EXPECT_EQ(readFile(FrameCaptureUtility::framesDirectory(video) + "/shared.png"), pngBytes("original"));
    writeFrame(video, "shared.png", pngBytes("newer"));
    openPackage(dir.filePath("F.zentu"));
    EXPECT_EQ(readFile(FrameCaptureUtility::framesDirectory(video) + "/shared.png"), pngBytes("newer"));
}

TEST(ProjectPackageTest, EmbeddedVideoNameComesFromTheMediaFolder) {
    TestSupport::TempDir dir;
    dir.write("M.zentu/media/123/other.mov", "hashed folder");
    dir.write("M.zentu/media/notes.txt", "x");
    dir.write("M.zentu/media/Game.MOV", "v");
    EXPECT_EQ(openPackage(dir.filePath("M.zentu"))->embeddedVideoFilename, "Game.MOV");
}

TEST(ProjectPackageTest, ForeignBundlesRelinkTheirEmbeddedSources) {
    TestSupport::TempDir dir;
    const QUrl outside = QUrl::fromLocalFile("/Volumes/Card/game.mov");
    ProjectDocument source;
    source.tagsData.tags = {makeTag("Pass", outside)};
    source.stacksData["Game"] = stackWith({stopFrameItem(outside, "frame.png")});
    writeFrame(QUrl::fromLocalFile(dir.filePath("Foreign.zentu/media/game.mov")), "unused.png", "x");
    writeFrame(outside, "frame.png", pngBytes("frame"));
    ASSERT_FALSE(saveAndWait(source, dir.filePath("Foreign.zentu")));
    dir.write("Foreign.zentu/media/game.mov", "embedded copy");

    const auto foreign = ProjectDocument::readForeignBundle(dir.filePath("Foreign.zentu"));
    const QUrl embedded = QUrl::fromLocalFile(dir.filePath("Foreign.zentu/media/game.mov"));
    EXPECT_EQ(foreign->fileURL(), dir.filePath("Foreign.zentu"));
    EXPECT_EQ(foreign->videoURL, embedded);
    EXPECT_EQ(foreign->tagsData.tags[0].videoURL, embedded);
    EXPECT_EQ(foreign->sourceGroup.orderedKeys(), QStringList{keyOf(embedded)});
    EXPECT_EQ(foreign->videoBookmarks.count(keyOf(embedded)), 1u);
    EXPECT_THROW(ProjectDocument::readForeignBundle(dir.filePath("Nothing.zentu")), Platform::DocumentError);
}

TEST(ProjectPackageTest, RehydratingFramesFillsOnlyWhatTheStoreLacks) {
    TestSupport::TempDir dir;
    const QUrl video = QUrl::fromLocalFile("/rehydrate/game.mov");
    ProjectDocument document;
    document.stacksData["Game"] =
        stackWith({stopFrameItem(video, "new.png"), stopFrameItem(video, "kept.png"),
                   stopFrameItem(video, "absent.png")});
    document.rehydrateBundledFrames(); // never saved: nothing to do
    EXPECT_FALSE(QFile::exists(FrameCaptureUtility::framesDirectory(video) + "/new.png"));

    document.setFileURL(dir.filePath("R.zentu"));
    dir.write("R.zentu/frames/new.png", pngBytes("from package"));
    dir.write("R.zentu/frames/kept.png", pngBytes("from package"));
    writeFrame(video, "kept.png", "already there");
    document.rehydrateBundledFrames();
    EXPECT_EQ(readFile(FrameCaptureUtility::framesDirectory(video) + "/new.png"), pngBytes("from package"));
    EXPECT_EQ(readFile(FrameCaptureUtility::framesDirectory(video) + "/kept.png"), "already there");
    EXPECT_FALSE(QFile::exists(FrameCaptureUtility::framesDirectory(video) + "/absent.png"));
}
