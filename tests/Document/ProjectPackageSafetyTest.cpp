// Hostile and damaged packages, and saves stopped part-way.
#include "ProjectTestSupport.h"

#include "support/TempDir.h"

#include "Platform/PackageSafeWrite.h"
#include "Shared/PersistenceManager.h"
#include "Shared/StableTextHash.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ProjectTests;
using Platform::SaveOperation;
using ProjectPackageSupport::keyOf;

namespace {

// Every file below `folder` with its bytes, to prove that nothing there changed.
std::map<QString, QByteArray> snapshot(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files[path] = readFile(path);
    }
    return files;
}

} // namespace

TEST(ProjectPackageSafetyTest, ACraftedPackageReadsAndWritesNothingOutsideIt) {
    TestSupport::TempDir dir;
    const QString outside = dir.filePath("outside");
    dir.write("outside/secret.txt", "secret");
    dir.write("outside/victim.mov", "victim");
    const QString package = dir.filePath("Crafted.zentu");
    QDir().mkpath(package + "/media");

    // Links out of the package where members and copies are expected.
    QFile::link(outside + "/secret.txt", package + "/track.zentu-track");
    QFile::link(outside, package + "/stacks");
    QFile::link(outside + "/victim.mov", package + "/media/game.mov");
    QFile::link(outside, package + "/media/linked");
    // Traversal names in the tables and in a stack's frames.
    const QUrl source = QUrl::fromLocalFile(dir.write("card/source.mov", "source"));
    QJsonObject table{{keyOf(source), "../outside/planted.mov"},
                      {"file:///card/b.mov", "media/../../outside/b.mov"},
                      {"file:///card/c.mov", "/etc/passwd"},
                      {"file:///card/d.mov", "media/linked/victim.mov"}};
    writeSealed(package + "/embedded_sources.json", QJsonDocument(table).toJson());
    QDir().mkpath(package + "/frames");
    dir.write("Crafted.zentu/frames/evil.png", "png");
    // Wrong kinds and text that is not UTF-8.
    QDir().mkpath(package + "/active_stack.txt");
    dir.write("Crafted.zentu/bookmarks", "a file where a folder belongs");
    dir.write("Crafted.zentu/previous_stack.txt", QByteArray("\xff\xfe\x80", 3));
    dir.write("Crafted.zentu/active_report.txt", QByteArray("\xc3\x28", 2));
    const QString frameStore = PersistenceManager::shared().baseDirectory();
    const auto outsideBefore = snapshot(outside);
    const auto frameStoreBefore = snapshot(frameStore);

    std::unique_ptr<ProjectDocument> document;
    ASSERT_NO_THROW(document = openPackage(package));
    EXPECT_TRUE(document->tagsData.tags.empty());
    EXPECT_TRUE(document->stacksData.empty());
    EXPECT_FALSE(document->embeddedVideoFilename) << "a link is not an embedded video";
    EXPECT_FALSE(document->previousStackName);
    EXPECT_FALSE(document->activeReportName);
    EXPECT_FALSE(document->embeddedMediaURL(keyOf(source)).has_value() &&
                 document->embeddedMediaURL(keyOf(source))->toLocalFile().startsWith(outside));
    EXPECT_FALSE(document->embeddedMediaURL("file:///card/d.mov"));
    EXPECT_FALSE(document->applyEmbeddedSourceRemap());

    // A stack whose frame names try to leave the frame store, saved and read again.
    document->stacksData["Game"] =
        stackWith({stopFrameItem(source, "../../../../escape.png"), stopFrameItem(source, "evil.png")});
    document->sourceGroup.append(keyOf(source), 1);
    document->sourceGroup.append("file:///card/b.mov", 1);
    ASSERT_FALSE(saveAndWait(*document, package, SaveOperation::save));
    openPackage(package);

    EXPECT_EQ(snapshot(outside), outsideBefore);
    const auto frameStoreAfter = snapshot(frameStore);
    for (const auto& [path, bytes] : frameStoreAfter) {
        if (frameStoreBefore.count(path) == 0) {
            EXPECT_TRUE(path.endsWith("/evil.png"))
                << "only the well-named frame was restored: " << path.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("escape.png")));
    EXPECT_FALSE(QFile::exists(QDir::cleanPath(frameStore + "/../escape.png")));
}

TEST(ProjectPackageSafetyTest, ADamagedMemberIsReportedKeptAndNeverAutosavedOver) {
    TestSupport::TempDir dir;
    const QString package = dir.filePath("Damaged.zentu");
    ProjectDocument original;
    original.tagsData.tags = {makeTag("Pass", QUrl::fromLocalFile("/v.mov"))};
    ASSERT_FALSE(saveAndWait(original, package));
    // Flip bytes inside the sealed box: the seal no longer opens.
    QByteArray damaged = readFile(package + "/track.zentu-track");
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    dir.write("Damaged.zentu/track.zentu-track", damaged);

    const auto document = openPackage(package);
    ASSERT_EQ(document->damagedMembers().size(), 1u);
    EXPECT_EQ(document->damagedMembers()[0].member, "track.zentu-track");
    EXPECT_TRUE(document->tagsData.tags.empty());

    // Edits are kept in memory, but the autosave leaves the damaged package alone.
    document->notifyDataChanged();
    spin(1500);
    EXPECT_EQ(readFile(package + "/track.zentu-track"), damaged);
    EXPECT_TRUE(document->isDocumentEdited());

    // A save the user asks for writes the project and keeps the damaged bytes beside it.
    document->saveDocument();
    ASSERT_TRUE(waitUntil([&] { return !document->isSaveInFlight(); }));
    const QStringList kept = QDir(package + "/damaged").entryList(QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(kept[0].startsWith("track.zentu-track-")) << kept[0].toStdString();
    EXPECT_EQ(readFile(package + "/damaged/" + kept[0]), damaged);
    const auto reopened = openPackage(package);
    EXPECT_TRUE(reopened->damagedMembers().empty());
    reopened->notifyDataChanged();
    ASSERT_TRUE(waitUntil([&] { return !reopened->isDocumentEdited(); }, 5000)) << "autosave runs again";
    EXPECT_EQ(readFile(package + "/damaged/" + kept[0]), damaged) << "carried by every later save";
}

TEST(ProjectPackageSafetyTest, UndecodableDataMembersCountAsDamaged) {
    struct Case {
        QString member;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"track.zentu-track", R"({"categories":[],"tags":[{"id":"nope"}]})"},
        {"track_rows.json", R"({"rows":"not an array"})"},
        {"sources.json", R"({"entries":[{"sourceKey":"k","duration":"long"}]})"},
        {"embedded_sources.json", R"({"k":42})"},
        {"template_ref.json", R"({"name":"no id"})"},
        {"bookmarks/1.bookmark", R"({"key":"k"})"},
    };
    for (const Case& c : cases) {
        TestSupport::TempDir dir;
        dir.write("P.zentu/" + c.member, ZentuCrypto::seal(c.bytes));
        const auto document = openPackage(dir.filePath("P.zentu"));
        ASSERT_EQ(document->damagedMembers().size(), 1u) << c.member.toStdString();
        EXPECT_EQ(document->damagedMembers()[0].member, c.member);
    }
}

TEST(ProjectPackageSafetyTest, ASaveStoppedAtAnyStageLeavesACompletePackage) {
    const Platform::SaveStage stages[] = {
        Platform::SaveStage::writingMember, Platform::SaveStage::membersWritten,
        Platform::SaveStage::mediaPlaced,   Platform::SaveStage::beforeSwap,
        Platform::SaveStage::afterSwap,     Platform::SaveStage::finished};
    for (Platform::SaveStage stopAt : stages) {
        TestSupport::TempDir dir;
        const QString package = dir.filePath("Game.zentu");
        const QUrl video = QUrl::fromLocalFile(dir.write("videos/game.mov", QByteArray(50000, 'v')));
        {
            ProjectDocument old;
            old.activeReportName = "old";
            old.videoURL = video;
            ASSERT_FALSE(saveAndWait(old, package));
        }

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child writes the new version and dies at the chosen stage, as a killed process would.
            PlannableDocument next;
            next.activeReportName = "new";
            next.videoURL = QUrl::fromLocalFile(package + "/media/game.mov");
            next.setFileURL(package);
            Platform::PackageWritePlan plan =
                next.prepareWrite(package, ProjectDocument::typeName(), SaveOperation::save, package);
            plan.onStage = [stopAt](Platform::SaveStage stage, const QString&) {
                if (stage == stopAt) {
                    ::_exit(0);
                }
            };
            try {
                Platform::writePackageSafely(package, plan);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(3);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the child reached the stage";

        const auto reopened = openPackage(package);
        ASSERT_TRUE(reopened->activeReportName);
        const bool isOld = *reopened->activeReportName == "old";
        const bool isNew = *reopened->activeReportName == "new";
        EXPECT_TRUE(isOld || isNew);
        EXPECT_TRUE(reopened->damagedMembers().empty());
        EXPECT_EQ(readFile(package + "/media/game.mov").size(), 50000) << "media survive either way";
        const bool swapped =
            stopAt == Platform::SaveStage::afterSwap || stopAt == Platform::SaveStage::finished;
        EXPECT_EQ(isNew, swapped) << int(stopAt);

        // The next save clears what the stopped one left beside the package.
        reopened->activeReportName = "after";
        ASSERT_FALSE(saveAndWait(*reopened, package, SaveOperation::save));
        EXPECT_EQ(TestSupport::folderEntries(dir.path()), (QStringList{"Game.zentu", "videos"}));
        EXPECT_EQ(openPackage(package)->activeReportName, "after");
    }
}

TEST(ProjectPackageSafetyTest, StackNamesThatCannotBeFileNamesStayInsideTheStacksFolder) {
    TestSupport::TempDir dir;
    ProjectDocument document;
    const QByteArray clips = stackWith({clipItem(QUrl::fromLocalFile("/v.mov"))});
    document.stacksData["../../escape"] = clips; // arrived through a merge, not typed
    document.stacksData["Game"] = clips;
    ASSERT_FALSE(saveAndWait(document, dir.filePath("S.zentu")));
    EXPECT_EQ(QDir(dir.filePath("S.zentu/stacks")).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(TestSupport::folderEntries(dir.path()), QStringList{"S.zentu"});
    EXPECT_EQ(openPackage(dir.filePath("S.zentu"))->stacksData.size(), 2u) << "nothing lost";
}
