// The project window's live capture and the disk: a capture refused for lack of room writes nothing
// first, and a disk that fills during a capture is told once, with the recording's tags kept within
// the movie that reached the disk.
#include "App/LiveCapture/WindowLiveCapture.h"
#include "Document/ProjectDocument.h"
#include "Recording/LiveCapture.h"
#include "Recording/RecordingWriter.h"
#include "Tagging/TagManager.h"

#include "FakeFootageDialogs.h"
#include "WindowLiveCaptureFixture.h"
#include "support/EventWait.h"
#include "support/FileSizeLimit.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using Platform::MediaTime;

// A capture that would be refused for lack of room writes nothing first: the project named in the
// save panel is not saved, and the user learns why.
TEST_F(WindowLiveCaptureTest, ACaptureRefusedForRoomWritesNoProjectFirst) {
    auto dialogs = std::make_shared<FakeFootageDialogs>();
    window->controller().setFootageDialogs(dialogs);
    const QString chosen = folder.filePath(QStringLiteral("Final.zentu"));
    dialogs->saveLocation = chosen;
    live().coordinator().options().freeSpace = [](const QString&) -> std::optional<qint64> {
        return 1'500'000'000;
    };
    LiveSourceChoice choice;
    choice.videoID = QStringLiteral("stand-in:window-test");
    live().startWithChoice(choice);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return !alerts.isEmpty() && !live().coordinator().isStarting(); }));
    ASSERT_EQ(dialogs->savePanels.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(chosen)) << "no project package";
    EXPECT_FALSE(document->fileURL().has_value());
    EXPECT_FALSE(live().coordinator().isCapturing());
    EXPECT_FALSE(live().coordinator().isStarting());
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts[0].startsWith(QStringLiteral("Live Capture Error: Not enough free disk space")))
        << alerts[0].toStdString();
}

// A disk that fills while the game is recorded stops the capture and says so in one message, once the
// recording is handed over and the project's save after it has ended: where the recording is kept,
// whether the project's changes could be saved beside it, and what to do. The disk check that found
// too little left, with the recording kept and the project saved, says it in its own words: the
// disk is almost full, the capture stopped and saved. The project's own failed saves are told in
// the message, not in a sheet of their own. The recording's tags end
// where its movie ends, which may be short of the edge the capture had reached, also in the project
// saved afterwards.
TEST_F(WindowLiveCaptureTest, ADiskThatFillsDuringACaptureIsToldInOneMessage) {
    enum class Way { writeFails, checkFindsTooLittle };
    struct Case {
        const char* name;
        Way way;
        bool projectFindsRoom;
        QString project; // what the message says of the project; empty: the disk check's own words
    };
    const Case cases[] = {
        {"a write of the movie finds no room, nor the project's save", Way::writeFails, false,
         QStringLiteral("The project “Full” couldn't be saved there")},
        {"the disk check finds too little, the project's save no room", Way::checkFindsTooLittle, false,
         QStringLiteral("The project “Full” couldn't be saved there")},
        {"the disk check finds too little, the project saves", Way::checkFindsTooLittle, true, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString games = folder.filePath(QStringLiteral("case %1").arg(++index));
        ASSERT_TRUE(QDir().mkpath(games));
        if (document->fileURL())
            openProject(); // each case in a window of its own
        alerts.clear();
        auto dialogs = std::make_shared<FakeFootageDialogs>();
        window->controller().setFootageDialogs(dialogs);
        std::optional<qint64> freeBytes; // unknown until the check is to find too little
        live().coordinator().options().freeSpace = [&](const QString&) { return freeBytes; };
        startCapture(QStringLiteral("Full"), games);
        LiveCapture& capture = live().coordinator();
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > 1.0; }, 20000));
        const QString recording = *capture.activeOutputPath();
        // A tag that runs on past the end of what will be recorded.
        TagManager& tags = *window->controller().tagManager;
        const VideoTag across =
            VideoTag::make(MediaTime::fromSeconds(0.5, 600), QUuid::createUuid(), QStringLiteral("Goal"), {},
                           QUrl::fromLocalFile(recording), MediaTime::fromSeconds(500.0, 600), std::nullopt,
                           {}, QDateTime::currentDateTime());
        tags.setTags({across});
        double edgeAtStop = 0;
        {
            // No file of the process grows from now on: the movie and the project's saves find no room.
            std::optional<TestSupport::FileSizeLimit> full;
            if (!c.projectFindsRoom) {
                full.emplace(64);
                ASSERT_TRUE(full->active());
                document->notifyDataChanged(); // an edit: its autosave fails while the capture runs
                ASSERT_TRUE(QTest::qWaitFor([&] { return document->lastSaveError().has_value(); }, 20000));
            }
            edgeAtStop = capture.liveEdgeSeconds();
            if (c.way == Way::writeFails) {
                // On a busy machine the watchdog may have stopped the capture on the writer's failure
                // already, while the autosave's was awaited.
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] {
                        return !capture.isCapturing() ||
                               (capture.writer() &&
                                capture.writer()->writerStatus() == RecordingWriter::WriterStatus::failed);
                    },
                    20000));
                if (capture.isCapturing()) {
                    edgeAtStop = capture.liveEdgeSeconds();
                    capture.checkFrameStall();
                }
            } else {
                freeBytes = 299'999'999;
                capture.checkDiskSpaceMidGame();
            }
            EXPECT_FALSE(capture.isCapturing());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 60000));
        }
        QTest::qWait(200); // nothing else follows
        ASSERT_EQ(alerts.size(), 1) << alerts.join(QStringLiteral(" | ")).toStdString();
        const QString& said = alerts.front();
        if (c.project.isEmpty()) {
            EXPECT_EQ(said, QStringLiteral("Live Capture Error: ") + LiveCapture::diskAlmostFullText());
        } else {
            EXPECT_TRUE(said.startsWith(QStringLiteral("Live Capture Stopped: The disk is full")))
                << said.toStdString();
            EXPECT_TRUE(said.contains(QStringLiteral("kept in “Full.mov”, in ") +
                                      QFileInfo(recording).absolutePath()))
                << said.toStdString();
            EXPECT_TRUE(said.contains(c.project)) << said.toStdString();
            EXPECT_EQ(said.contains(QStringLiteral("choose File ▸ Save")), !c.projectFindsRoom)
                << said.toStdString();
        }
        EXPECT_TRUE(dialogs->sheetAlerts.empty()) << dialogs->sheetAlerts.front().message.toStdString();
        EXPECT_TRUE(QFileInfo(recording).size() > 0) << "the recording is kept";

        // The finished movie, measured, is the project's video (a save with room took a copy into
        // the project). The tag ends where the capture stopped: not past the movie, nor before the
        // edge it had reached when told to stop (a movie written whole passes that edge by its last
        // picture and by those still on their way to the writer, more of them on a busy machine).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return document->videoURL && window->controller().shownVideoURL() == document->videoURL &&
                       document->videoURL->fileName() == QFileInfo(recording).fileName() &&
                       document->videoDurationSeconds.has_value();
            },
            20000));
        const double length = *document->videoDurationSeconds;
        const auto endOfTag = [&](const std::vector<VideoTag>& all) {
            const auto found = std::find_if(all.begin(), all.end(),
                                            [&](const VideoTag& tag) { return tag.id == across.id; });
            return found == all.end() ? -1.0 : found->timestamp + found->duration.value_or(0.0);
        };
        const auto atTheEnd = [&](double end) {
            return end <= length + 0.002 && end >= std::min(length, edgeAtStop) - 0.002;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return atTheEnd(endOfTag(tags.tags())); }, 5000))
            << "the tag ends at " << endOfTag(tags.tags()) << " s, the movie at " << length
            << " s, the capture's edge was " << edgeAtStop << " s";

        // With room again, the project saves, and holds the tag as cut.
        document->saveDocument();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return !document->isSaveInFlight() && !document->isDocumentEdited() &&
                       !document->lastSaveError();
            },
            20000));
        EXPECT_TRUE(dialogs->sheetAlerts.empty());
        ProjectDocument reopened;
        reopened.readFromURL(*document->fileURL(), ProjectDocument::typeName());
        EXPECT_TRUE(atTheEnd(endOfTag(reopened.tagsData.tags))) << endOfTag(reopened.tagsData.tags);
    }
}
