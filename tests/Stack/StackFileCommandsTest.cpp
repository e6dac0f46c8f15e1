// The window's stack-file import through its question and alerts (answered by the test): the three
// ways in, undo of "Replace Current", stills written only once the user chose to import, stills
// recovered from a project package, bookmarks and the prompt for missing sources.
#include "StackManagerFixture.h"

#include "Document/ProjectDocument.h"
#include "ProjectCommands/StackFileCommands.h"
#include "Shared/ProjectPackageSupport.h"
#include "Shared/ZentuCrypto.h"
#include "Stack/FrameCaptureUtility.h"
#include "support/FakeInterchangeDialogs.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTest>

using TestSupport::FakeInterchangeDialogs;

namespace {

const QByteArray kStillPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("a picture");

QStringList namesOf(const Stack& stack) {
    QStringList names;
    for (const StackRow& row : stack.rows) {
        names << row.name + QLatin1Char(':') + QString::number(row.items.size());
    }
    return names;
}

} // namespace

class StackFileCommandsTest : public StackManagerTest {
protected:
    StackFileCommandsTest() {
        shown = std::make_shared<StackManager>(Stack::make());
        wire(*shown);
        commands = std::make_unique<StackFileCommands>(StackFileCommands::Context{
            [this]() -> std::shared_ptr<StackManager> { return hasVideo ? shown : nullptr; },
            [this] { return &document; }, dialogs, undo, [this](const QString& name) { switchedTo << name; },
            [this] { ++menuRefreshes; }, [] {}, [] {},
            [this](const std::vector<QString>& keys, ProjectDocument&) { relocated = keys; }});
    }

    QUrl temporaryVideo(const QString& name, bool exists) {
        const QString path = temp.filePath(name);
        if (exists) {
            temp.write(name, "movie");
        }
        return QUrl::fromLocalFile(path);
    }

    // A stack file of rows named `rows`, one clip each on `video`, written where `path` says.
    QString writeStackFile(const QString& relativePath, const QStringList& rows, const QUrl& video,
                           std::optional<std::pair<QString, QByteArray>> frame = std::nullopt) {
        Stack stack = Stack::make();
        for (const QString& name : rows) {
            StackRow row = StackRow::make(name);
            row.items.push_back(clip(1, 3, QUuid::createUuid(), video));
            stack.rows.push_back(row);
        }
        if (frame) {
            stack.rows.front().items.push_back(
                StackItem::make(StackItemContent::stopFrame({video, 2, 3, frame->first})));
            stack.embeddedFrames = std::map<QString, QByteArray>{{frame->first, frame->second}};
        }
        return temp.write(relativePath, ZentuCrypto::seal(stack.encode()));
    }

    void install(const QStringList& rows) {
        Stack stack = Stack::make();
        for (const QString& name : rows) {
            StackRow row = StackRow::make(name);
            row.items.push_back(clip(0, 1, QUuid::createUuid(), temporaryVideo("own.mov", true)));
            stack.rows.push_back(row);
        }
        shown->replaceStack(stack);
    }

    // Imports `path`; waits for the file to be read, then for the question (when `question`).
    void import(const QString& path, bool question = true) {
        const size_t alerts = dialogs->alerts.size();
        const int finished = completions;
        commands->importStackFile(path, [this] { ++completions; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs->alerts.size() > alerts || completions > finished; },
                                    10000));
        if (question) {
            ASSERT_GT(dialogs->alerts.size(), alerts);
        }
    }

    TestSupport::TempDir temp;
    ProjectDocument document;
    std::shared_ptr<StackManager> shown;
    bool hasVideo = true;
    std::shared_ptr<FakeInterchangeDialogs> dialogs = std::make_shared<FakeInterchangeDialogs>();
    std::unique_ptr<StackFileCommands> commands;
    QStringList switchedTo;
    int menuRefreshes = 0;
    int completions = 0;
    std::vector<QString> relocated;
};

TEST_F(StackFileCommandsTest, ExportsTheStackAndReadsItBack) {
    install({"Mine", "Other"});
    commands->exportStack();
    ASSERT_EQ(dialogs->savePanels.size(), 1u);
    EXPECT_TRUE(dialogs->savePanels[0].proposedName.endsWith(QStringLiteral("_stack.zentu-stack")));
    dialogs->answerFile(temp.filePath("out.zentu-stack"));
    EXPECT_EQ(namesOf(StackManager::decodeStack(temp.filePath("out.zentu-stack"))),
              QStringList({"Mine:1", "Other:1"}));
    commands->exportStack();
    dialogs->answerFile(temp.filePath("no such folder/out.zentu-stack"));
    EXPECT_EQ(dialogs->alertMessages(), QStringList({"Export Failed"}));
    hasVideo = false;
    commands->exportStack();
    EXPECT_EQ(dialogs->savePanels.size(), 2u);
}

TEST_F(StackFileCommandsTest, NeedsAVideoFirst) {
    hasVideo = false;
    commands->importStack();
    commands->importStackFile(temp.filePath("any.zentu-stack"), [this] { ++completions; });
    EXPECT_EQ(dialogs->alertMessages(), QStringList({"Open a Video First", "Open a Video First"}));
    EXPECT_EQ(dialogs->alerts[0].text, StackFileCommands::needsFootageText());
    EXPECT_TRUE(dialogs->openPanels.empty());
    EXPECT_EQ(completions, 1);
}

TEST_F(StackFileCommandsTest, RefusesFilesItCannotTakeAndChangesNothing) {
    install({"Mine"});
    const Stack before = shown->stack();
    Stack remote = Stack::make();
    StackRow row = StackRow::make("R");
    row.items.push_back(clip(0, 1, QUuid::createUuid(), QUrl(QStringLiteral("https://example.com/v.mp4"))));
    remote.rows.push_back(row);
    const QUrl video = temporaryVideo("source.mov", true);
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", temp.filePath("missing.zentu-stack")},
        {"not a stack", temp.write("junk.zentu-stack", "junk")},
        {"a video that is not a file", temp.write("web.zentu-stack", remote.encode())},
        {"a still named to leave its folder",
         writeStackFile("escape.zentu-stack", {"R"}, video,
                        std::make_pair(QStringLiteral("../escape.png"), kStillPng))},
    };
    for (const auto& c : cases) {
        dialogs->alerts.clear();
        completions = 0;
        import(c.path);
        EXPECT_EQ(dialogs->alertMessages(), QStringList({"Couldn’t Import Stack"})) << c.name;
        EXPECT_EQ(completions, 1) << c.name;
    }
    EXPECT_EQ(shown->stack(), before);
    EXPECT_FALSE(QFile::exists(QDir(FrameCaptureUtility::framesDirectory(video)).filePath("../escape.png")));
}

TEST_F(StackFileCommandsTest, AnEmptyStackTakesTheFileWithoutAsking) {
    const QUrl video = temporaryVideo("source.mov", true);
    import(writeStackFile("plain.zentu-stack", {"A", "B"}, video), false);
    EXPECT_TRUE(dialogs->alerts.empty());
    EXPECT_EQ(namesOf(shown->stack()), QStringList({"A:1", "B:1"}));
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(document.videoBookmarks.count(ProjectPackageSupport::keyOf(video)), 1u);
}

TEST_F(StackFileCommandsTest, StillsAreWrittenOnlyOnceTheUserChoseToImport) {
    install({"Mine"});
    const QUrl video = temporaryVideo("stills.mov", true);
    const QString path = writeStackFile("stills.zentu-stack", {"A"}, video,
                                        std::make_pair(QStringLiteral("still.png"), kStillPng));
    const QString still =
        QDir(FrameCaptureUtility::framesDirectory(video)).filePath(QStringLiteral("still.png"));
    import(path);
    EXPECT_EQ(dialogs->alerts[0].buttons,
              QStringList({"Merge into Current", "Import as New Stack", "Replace Current", "Cancel"}));
    EXPECT_FALSE(QFile::exists(still)); // read, not yet written
    dialogs->answerAlert(3);
    EXPECT_FALSE(QFile::exists(still));
    EXPECT_EQ(completions, 1);

    import(path);
    dialogs->answerAlert(0);
    EXPECT_TRUE(QFile::exists(still));
    EXPECT_EQ(namesOf(shown->stack()), QStringList({"Mine:1", "A:2"}));
}

TEST_F(StackFileCommandsTest, ImportAsNewNamesTheStackAfterTheFile) {
    install({"Mine"});
    document.currentStackName = QStringLiteral("Current");
    document.stacksData[QStringLiteral("Game")] = Stack::make().encode();
    document.stacksData[QStringLiteral("Game 2")] = Stack::make().encode();
    import(writeStackFile("Game.zentu-stack", {"A"}, temporaryVideo("v.mov", true)));
    dialogs->answerAlert(1);
    EXPECT_EQ(switchedTo, QStringList({"Game 3"}));
    EXPECT_EQ(menuRefreshes, 1);
    ASSERT_EQ(document.stacksData.count(QStringLiteral("Game 3")), 1u);
    EXPECT_EQ(namesOf(Stack::decode(document.stacksData.at(QStringLiteral("Game 3")))), QStringList({"A:1"}));
    EXPECT_EQ(namesOf(Stack::decode(document.stacksData.at(QStringLiteral("Current")))),
              QStringList({"Mine:1"}));
    EXPECT_EQ(namesOf(shown->stack()), QStringList({"Mine:1"})); // the shown stack itself is not touched
    EXPECT_EQ(
        StackFileCommands::newStackName(QStringLiteral("/x/.zentu-stack"), {}, QStringLiteral("Default")),
        QStringLiteral("Imported Stack"));
    EXPECT_EQ(StackFileCommands::newStackName(QStringLiteral("/x/Default.zentu-stack"), {},
                                              QStringLiteral("Default")),
              QStringLiteral("Default 2"));
}

TEST_F(StackFileCommandsTest, ReplaceCurrentCanBeUndoneAndRedone) {
    install({"Mine", "Other"});
    const Stack before = shown->stack();
    import(writeStackFile("new.zentu-stack", {"A"}, temporaryVideo("v.mov", true)));
    step([&] { dialogs->answerAlert(2); });
    const Stack after = shown->stack();
    EXPECT_EQ(namesOf(after), QStringList({"A:1"}));
    EXPECT_EQ(undo->undoActionName(), QStringLiteral("Replace Stack"));
    undo->undo();
    EXPECT_EQ(shown->stack(), before);
    undo->redo();
    EXPECT_EQ(shown->stack(), after);
}

TEST_F(StackFileCommandsTest, RecoversStillsFromTheEnclosingPackage) {
    const QUrl video = temporaryVideo("bundle.mov", true);
    const QString outer = QStringLiteral("Outer.zentu/inner/Inner.zentu/");
    temp.write(outer + "frames/kept.png", kStillPng);
    temp.write(outer + "frames/new.png", kStillPng);
    temp.write("Outer.zentu/frames/new.png", QByteArray("\x89PNG\r\n\x1a\nouter", 13));
    temp.write("secret.png", kStillPng);
    QFile::link(temp.filePath("secret.png"), temp.filePath(outer + "frames/linked.png"));
    FrameCaptureUtility::writeFrameFileIfMissing(video, QStringLiteral("kept.png"),
                                                 QByteArray("\x89PNG\r\n\x1a\nmine", 12));
    Stack stack = Stack::make();
    StackRow row = StackRow::make("R");
    for (const char* name : {"kept.png", "new.png", "linked.png", "absent.png"}) {
        row.items.push_back(
            StackItem::make(StackItemContent::stopFrame({video, 1, 2, QString::fromLatin1(name)})));
    }
    stack.rows.push_back(row);
    const QString stackFile = temp.write(outer + "stacks/Exported.zentu-stack", "");
    StackFileCommands::recoverBundledFrames(stack, stackFile);
    const QDir frames(FrameCaptureUtility::framesDirectory(video));
    QFile kept(frames.filePath("kept.png"));
    QFile added(frames.filePath("new.png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly) && added.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().endsWith("mine")); // never overwritten
    EXPECT_EQ(added.readAll(), kStillPng);        // from the innermost package
    EXPECT_FALSE(frames.exists("linked.png"));
    EXPECT_FALSE(frames.exists("absent.png"));

    const QUrl outside = temporaryVideo("loose.mov", true);
    Stack loose = Stack::make();
    StackRow looseRow = StackRow::make("R");
    looseRow.items.push_back(StackItem::make(StackItemContent::stopFrame({outside, 1, 2, "new.png"})));
    loose.rows.push_back(looseRow);
    StackFileCommands::recoverBundledFrames(loose, temp.filePath("loose.zentu-stack"));
    EXPECT_FALSE(QDir(FrameCaptureUtility::framesDirectory(outside)).exists("new.png"));
}

TEST_F(StackFileCommandsTest, AsksToLocateMissingSources) {
    const QUrl present = temporaryVideo("here.mov", true);
    const QUrl zebra = temporaryVideo("zebra.mov", false);
    const QUrl alpha = temporaryVideo("alpha.mov", false);
    Stack stack = Stack::make();
    StackRow row = StackRow::make("R");
    for (const QUrl& url : {zebra, present, alpha, zebra}) {
        row.items.push_back(clip(0, 1, QUuid::createUuid(), url));
    }
    stack.rows.push_back(row);
    dialogs->modalAnswer = 0;
    import(temp.write("missing.zentu-stack", ZentuCrypto::seal(stack.encode())), false);
    ASSERT_EQ(dialogs->modalAlerts.size(), 1u);
    const auto& prompt = dialogs->modalAlerts.front();
    EXPECT_EQ(prompt.message, QStringLiteral("2 clip sources aren’t on this computer"));
    EXPECT_EQ(prompt.text,
              QStringLiteral("The imported stack references video files that couldn’t be found:\n\n"
                             "• alpha.mov\n• zebra.mov\n\nLocate them now to restore clip playback, "
                             "or do it later via the same prompt on reopen."));
    EXPECT_EQ(prompt.buttons, QStringList({"Locate…", "Later"}));
    EXPECT_EQ(relocated, (std::vector<QString>{ProjectPackageSupport::keyOf(zebra),
                                               ProjectPackageSupport::keyOf(alpha)}));
    EXPECT_EQ(completions, 1);
}
