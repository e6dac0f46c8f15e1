// The one message of a live capture stopped by a full disk: what became of the recording and of
// the project, told once the project's save after the stop has ended; and the project's save
// failures that the message holds back.
#include "App/LiveCapture/CaptureFullDiskNotice.h"
#include "App/AppDelegate.h"
#include "App/MainWindow.h"
#include "App/MainWindowController.h"
#include "Document/ProjectDocument.h"
#include "Platform/DocumentError.h"
#include "Recording/LiveCapture.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <cerrno>

using Platform::DocumentError;

namespace {

class CaptureFullDiskNoticeTest : public ::testing::Test {
protected:
    void SetUp() override { openWindow(); }
    void TearDown() override { closeWindow(); }
    // A window with a new project, its notice telling into `said` and `toldOnItsOwn`.
    void openWindow() {
        said.clear();
        toldOnItsOwn.clear();
        delegate = std::make_unique<AppDelegate>();
        MainWindow::installWindowHooks(delegate->windowHooks);
        delegate->terminate = [] {};
        document = delegate->newEmptyProject();
        ASSERT_NE(document, nullptr);
        window = qobject_cast<MainWindow*>(delegate->window(document));
        ASSERT_NE(window, nullptr);
        notice = std::make_unique<CaptureFullDiskNotice>(
            window->controller(),
            [this](const QString& title, const QString& text) {
                said << title + ": " + text;
                unsavedWhenTold = document->isDocumentEdited();
            },
            [this](const DocumentError& error) { toldOnItsOwn << error.description(); });
        recording = folder.filePath(QStringLiteral("Game.mov"));
        QFile movie(recording);
        ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
        movie.write("fragments");
    }
    void closeWindow() {
        notice.reset();
        delegate.reset();
    }
    // The project is a package in the test folder, saved as it stands.
    void saveProject() {
        const QString package = folder.filePath(QStringLiteral("Game.zentu"));
        ASSERT_TRUE(QDir().mkpath(package));
        document->setFileURL(package);
        document->saveDocument();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !document->isSaveInFlight() && !document->isDocumentEdited(); }, 20000));
    }
    DocumentError noRoom() const {
        return DocumentError::fromErrno(ENOSPC, QStringLiteral("write"),
                                        folder.filePath(QStringLiteral("Game.zentu")));
    }

    TestSupport::TempDir folder;
    std::unique_ptr<AppDelegate> delegate;
    ProjectDocument* document = nullptr;
    MainWindow* window = nullptr;
    std::unique_ptr<CaptureFullDiskNotice> notice;
    QString recording;
    QStringList said;
    bool unsavedWhenTold = false; // the project had changes unsaved when the message was told
    QStringList toldOnItsOwn;
};

} // namespace

// Once the recording is handed over (or not), the message says where it is kept and what became of
// the project: saved already, saved by the save that follows (by the next one when it changed again
// meanwhile: the measured movie cuts its tags), or a window that has no project file. A project told
// saved has no change left unsaved.
TEST_F(CaptureFullDiskNoticeTest, TheMessageSaysWhatIsKeptWhere) {
    enum class Project { saved, changedThenSaved, changedAgainWhileSaving, none };
    struct Case {
        const char* name;
        Project project;
        bool handedOver;
        QStringList has;
        QStringList hasNot;
    };
    const Case cases[] = {
        {"a saved project", Project::saved, true, {"kept in “Game.mov”", "The project “Game” is saved."}, {}},
        {"a project changed by the hand-over",
         Project::changedThenSaved,
         true,
         {"kept in “Game.mov”", "The project “Game” is saved."},
         {}},
        {"a project changed again while that save ran",
         Project::changedAgainWhileSaving,
         true,
         {"kept in “Game.mov”", "The project “Game” is saved."},
         {}},
        {"no project file", Project::none, true, {"kept in “Game.mov”"}, {"project"}},
        {"a recording that could not be kept", Project::saved, false, {"could not be kept"}, {"kept in"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeWindow();
        openWindow();
        if (c.project != Project::none)
            saveProject();
        notice->captureStopped(recording);
        EXPECT_TRUE(notice->holdsCaptureReports()) << "the capture's own reports wait for the message";
        if (c.project != Project::saved)
            document->notifyDataChanged();
        notice->finalizingEnded(c.handedOver ? std::optional<QString>(recording) : std::nullopt);
        if (c.project == Project::changedAgainWhileSaving) {
            // The notice hears of the save after a change that the save did not hold.
            ASSERT_TRUE(document->onSaveFinished);
            document->onSaveFinished = [this, tellNotice = document->onSaveFinished,
                                        first = true](const std::optional<DocumentError>& error) mutable {
                if (std::exchange(first, false))
                    document->notifyDataChanged();
                tellNotice(error);
            };
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 20000));
        if (said.front().contains(QStringLiteral("is saved."))) {
            EXPECT_FALSE(unsavedWhenTold) << "told saved with a change unsaved";
        }
        QTest::qWait(50);
        ASSERT_EQ(said.size(), 1) << said.join(u'|').toStdString();
        const QString& text = said.front();
        EXPECT_TRUE(text.startsWith(QStringLiteral("Live Capture Stopped: The disk is full")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(folder.path())) << text.toStdString();
        EXPECT_TRUE(
            text.contains(QStringLiteral("Free up space on that disk before starting a new capture.")))
            << text.toStdString();
        for (const QString& words : c.has)
            EXPECT_TRUE(text.contains(words)) << words.toStdString() << " in " << text.toStdString();
        for (const QString& words : c.hasNot)
            EXPECT_FALSE(text.contains(words)) << words.toStdString() << " in " << text.toStdString();
        EXPECT_FALSE(notice->holdsCaptureReports());
        EXPECT_TRUE(toldOnItsOwn.isEmpty());
    }
}

// The disk check stops a capture while some room is left: with the recording kept and nothing of the
// project lost to the full disk, the message is the check's own ("almost full", "stopped and saved"),
// also when the project's save after the stop failed for another reason (told on its own, as saves
// are) or did not come in time; where those words would be false (the recording lost, the project's
// changes left in the window for lack of room), it says what became of each, as for a full disk.
TEST_F(CaptureFullDiskNoticeTest, TheDiskChecksStopSaysStoppedAndSavedOnlyWhereItIs) {
    const QString almostFull = QStringLiteral("Live Capture Error: ") + LiveCapture::diskAlmostFullText();
    const QString fullDisk = QStringLiteral("Live Capture Stopped: The disk is full");
    // What the project's save after the stop does: none needed (saved as it stands), or the change
    // the hand-over made is saved with the outcome given.
    enum class Save { notNeeded, failsOtherwise, findsNoRoom, comesTooLate };
    const struct {
        const char* name;
        bool projectFile;
        bool handedOver;
        Save save;
        QString starts;
    } cases[] = {
        {"kept, the project saved", true, true, Save::notNeeded, almostFull},
        {"kept, no project file", false, true, Save::notNeeded, almostFull},
        {"kept, the project's save failed for another reason", true, true, Save::failsOtherwise, almostFull},
        {"kept, the project's save did not come in time", true, true, Save::comesTooLate, almostFull},
        {"kept, the project's save found no room", true, true, Save::findsNoRoom, fullDisk},
        {"not kept", true, false, Save::notNeeded, fullDisk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        closeWindow();
        openWindow();
        if (c.projectFile)
            saveProject();
        notice->saveWaitMilliseconds = 100;
        notice->captureStopped(recording, LiveCapture::FullDiskStop::nearlyFull);
        if (c.save != Save::notNeeded)
            document->notifyDataChanged();
        notice->finalizingEnded(c.handedOver ? std::optional<QString>(recording) : std::nullopt);
        if (c.save != Save::notNeeded) {
            // The notice hears of the save's outcome from the document, or of none in time.
            ASSERT_TRUE(document->onSaveFinished);
            const auto tellNotice = std::exchange(document->onSaveFinished, nullptr);
            if (c.save == Save::failsOtherwise)
                tellNotice(DocumentError::fromErrno(EACCES, QStringLiteral("write"), folder.path()));
            else if (c.save == Save::findsNoRoom)
                tellNotice(noRoom());
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 20000));
        QTest::qWait(150);
        ASSERT_EQ(said.size(), 1) << said.join(u'|').toStdString();
        EXPECT_TRUE(said.front().startsWith(c.starts)) << said.front().toStdString();
        const QString mustSay = c.save == Save::findsNoRoom ? QStringLiteral("couldn't be saved there")
                                : !c.handedOver             ? QStringLiteral("could not be kept")
                                                            : QString();
        EXPECT_TRUE(said.front().contains(mustSay)) << said.front().toStdString();
        EXPECT_TRUE(toldOnItsOwn.isEmpty()) << "no failure the notice held back";
    }
}

// A save that found no room while a capture runs waits for the stop the full disk brings: told in
// the message when it comes, on its own when none comes. Any other failure, and one without a
// capture, is told at once.
TEST_F(CaptureFullDiskNoticeTest, ASaveThatFoundNoRoomWaitsForTheCapturesStop) {
    saveProject();
    notice->holdMilliseconds = 50;
    EXPECT_FALSE(notice->holdSaveFailure(
        DocumentError::fromErrno(EACCES, QStringLiteral("write"), folder.path()), true));
    EXPECT_FALSE(notice->holdSaveFailure(noRoom(), false));

    // No stop follows: the failure is told as any other.
    EXPECT_TRUE(notice->holdSaveFailure(noRoom(), true));
    EXPECT_TRUE(toldOnItsOwn.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toldOnItsOwn.isEmpty(); }, 5000));
    EXPECT_EQ(toldOnItsOwn, QStringList{noRoom().description()});
    EXPECT_TRUE(said.isEmpty());

    // The stop follows: the failure is the message's, and so are those until it is told.
    toldOnItsOwn.clear();
    EXPECT_TRUE(notice->holdSaveFailure(noRoom(), true));
    notice->captureStopped(recording);
    EXPECT_TRUE(notice->holdSaveFailure(noRoom(), false));
    QTest::qWait(150);
    EXPECT_TRUE(toldOnItsOwn.isEmpty());
    notice->finalizingEnded(recording);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !said.isEmpty(); }, 20000));
    EXPECT_TRUE(toldOnItsOwn.isEmpty());
    EXPECT_EQ(said.size(), 1);
}
