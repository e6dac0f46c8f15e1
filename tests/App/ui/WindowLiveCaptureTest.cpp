// The project window's live capture with the stand-in camera: the Recording menu's rows and the
// hooks of the tag window and the empty player, the live session while the game is recorded (the
// player live, the growing file in the document, seeks bounded by the edge, a jump to the live edge
// and what it tells), and the stop: tags cut back to the recorded edge without inverting one, and the
// movie as the project's video. A disk without room is WindowLiveCaptureDiskTest.cpp.
#include "App/LiveCapture/WindowLiveCapture.h"
#include "App/AppDelegate.h"
#include "App/Footage/PlayerSeeking.h"
#include "App/LiveCapture/InterruptedCaptures.h"
#include "App/MainMenuBar.h"
#include "App/MainWindow.h"
#include "App/MainWindowController.h"
#include "App/MultiRowTrackControllerPane.h"
#include "App/TagWindowViewControllerPane.h"
#include "App/TimelineCommands/TagNavigation.h"
#include "App/TimelineCommands/TimelineRowCommands.h"
#include "Controls/ui/EditBarButton.h"
#include "Controls/ui/EditBarView.h"
#include "Controls/ui/TransientNotice.h"
#include "Document/ProjectDocument.h"
#include "Platform/Log.h"
#include "Platform/Media/CaptureDeviceInput.h"
#include "Player/LiveScrubSubstrate.h"
#include "Player/ui/LiveBadges.h"
#include "Player/ui/VideoPlayerEmptyStateView.h"
#include "Player/ui/VideoPlayerView.h"
#include "Recording/LiveCapture.h"
#include "Recording/LiveHLSWriter.h"
#include "Recording/RecordingWriter.h"
#include "Recording/ui/RecordingStatusItem.h"
#include "TagWindows/CustomTagTypes.h"
#include "TagWindows/TagWindowPresets.h"
#include "TagWindows/ui/TagWindowViewController.h"
#include "Tagging/TagManager.h"
#include "Track/InstanceBoxText.h"
#include "Track/ui/MultiRowTrackController.h"
#include "Track/ui/MultiRowTrackView.h"
#include "Track/ui/ProfessionalPlayhead.h"
#include "Track/ui/ProfessionalTrackHeader.h"
#include "Track/ui/TagWindowTrackRow.h"

#include "WindowLiveCaptureFixture.h"
#include "support/EventWait.h"
#include "support/LogLines.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using Platform::MediaTime;

TEST_F(WindowLiveCaptureTest, TheMenuRowsAndTheHooksAreWiredToTheWindowsCapture) {
    EXPECT_TRUE(item("menuToggleLiveCapture")->isEnabled());
    EXPECT_EQ(item("menuToggleLiveCapture")->text(), QStringLiteral("Start Live Capture…"));
    EXPECT_FALSE(item("menuPauseLiveCapture")->isEnabled());
    EXPECT_FALSE(item("menuGoToLive")->isEnabled());
    VideoPlayerView* player = window->controller().videoPlayerView();
    ASSERT_TRUE(player && player->emptyStateView());
    EXPECT_TRUE(static_cast<bool>(player->emptyStateView()->onStartLiveCapture));
    EXPECT_FALSE(window->controller().playerSeeking().recordingLiveEdgeProvider().has_value());

    // Cancelling the source choice starts nothing.
    int asked = 0;
    live().chooseSource = [&](QWidget*) -> std::optional<LiveSourceChoice> {
        ++asked;
        return std::nullopt;
    };
    live().menuToggleLiveCapture();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(live().hasCoordinator());
}

TEST_F(WindowLiveCaptureTest, ACaptureIsTaggedLiveAndBecomesTheProjectsVideoCutAtItsEdge) {
    startCapture(QStringLiteral("Final"));

    const QString recording = folder.filePath(QStringLiteral("Final.mov"));
    VideoPlayerView* player = window->controller().videoPlayerView();
    EXPECT_TRUE(player->isLiveMode());
    EXPECT_EQ(document->liveCaptureInProgressURL, QUrl::fromLocalFile(recording));
    EXPECT_EQ(item("menuToggleLiveCapture")->text(), QStringLiteral("Stop Live Capture"));
    EXPECT_TRUE(item("menuPauseLiveCapture")->isEnabled());
    EXPECT_TRUE(item("menuGoToLive")->isEnabled());
    EXPECT_TRUE(window->controller().playerSeeking().recordingLiveEdgeProvider().has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return live().coordinator().liveEdgeSeconds() > 1.0; }, 20000));

    // Three tags of the recording: inside the edge, across it, and one that starts after it.
    TagManager& tags = *window->controller().tagManager;
    const QUrl url = QUrl::fromLocalFile(recording);
    const QDateTime now = QDateTime::currentDateTime();
    auto make = [&](double start, std::optional<double> duration) {
        return VideoTag::make(
            MediaTime::fromSeconds(start, 600), QUuid::createUuid(), QStringLiteral("Goal"), {}, url,
            duration ? std::optional<MediaTime>(MediaTime::fromSeconds(*duration, 600)) : std::nullopt,
            std::nullopt, {}, now);
    };
    const VideoTag inside = make(0.2, 0.3), across = make(0.5, 500.0), after = make(400.0, 2.0);
    tags.setTags({inside, across, after});

    // The capture withdraws its source's picture before the source goes and hands over the next one.
    LiveCapture& capture = live().coordinator();
    ASSERT_TRUE(capture.onPreviewWithdrawn && capture.onPreviewLayerReplaced);
    capture.onPreviewWithdrawn();
    EXPECT_TRUE(player->isLivePreviewWithdrawn());
    EXPECT_TRUE(player->isPinnedToLiveEdge);
    capture.onPreviewLayerReplaced(capture.capture()->displayLayer());
    EXPECT_FALSE(player->isLivePreviewWithdrawn());
    EXPECT_FALSE(player->livePreview().isEmpty());
    EXPECT_TRUE(player->linkStatusProvider().isQuiet());

    // The length measured when the growing file was loaded, and a recording that is by now more
    // than a fragment longer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return document->videoDurationSeconds.has_value(); }, 20000));
    const double measuredWhileGrowing = *document->videoDurationSeconds;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return capture.liveEdgeSeconds() > std::max(1.0, measuredWhileGrowing + 0.6); }, 20000));
    const double edgeAtStop = capture.liveEdgeSeconds();
    // What the window takes for the recording's length the moment the finished file is handed over:
    // nothing yet, or the finished file's own, never the length the file had while it grew.
    std::optional<double> storedAtHandOver, shownAtHandOver;
    bool handedOver = false;
    const auto windowsHandOver = capture.onFinalized;
    ASSERT_TRUE(windowsHandOver);
    capture.onFinalized = [&, windowsHandOver](const QString& path) {
        windowsHandOver(path);
        handedOver = true;
        storedAtHandOver = document->videoDurationSeconds;
        if (const std::optional<MediaTime> shown = player->duration(); shown && shown->seconds() > 0)
            shownAtHandOver = shown->seconds();
    };

    live().menuToggleLiveCapture(); // "Stop Capture"
    EXPECT_FALSE(player->isLiveMode());
    EXPECT_FALSE(document->liveCaptureInProgressURL.has_value());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live().coordinator().isFinalizing(); }, 60000));
    ASSERT_TRUE(handedOver);
    EXPECT_FALSE(storedAtHandOver.has_value()) << *storedAtHandOver << " s, measured while it grew";
    if (shownAtHandOver) {
        EXPECT_GE(*shownAtHandOver, edgeAtStop - 0.1)
            << "the player shows a length the file had while it grew";
    }
    // The finished file is measured: that is the recording's length, on the player and the timeline.
    ASSERT_TRUE(QTest::qWaitFor([&] { return document->videoDurationSeconds.has_value(); }, 20000));
    const double edge = *document->videoDurationSeconds;
    EXPECT_EQ(window->controller().shownVideoURL(), url);
    EXPECT_GE(edge, edgeAtStop - 0.1);
    EXPECT_NEAR(player->duration().value_or(MediaTime::zero()).seconds(), edge, 0.05);
    for (const VideoTag& tag : tags.tags()) {
        const double end = tag.timestamp + tag.duration.value_or(0.0);
        EXPECT_LE(tag.timestamp, end) << tag.timestamp;
        EXPECT_LE(end, edge + 0.6) << "a tag runs past the recording: " << end << " > " << edge;
        if (tag.id == inside.id) {
            EXPECT_DOUBLE_EQ(tag.timestamp, 0.2);
            EXPECT_NEAR(end, 0.5, 0.01);
        }
        if (tag.id == after.id) {
            EXPECT_LT(tag.timestamp, end);
        }
    }
    // The timeline lays the tags out on the finished recording at once, not on the length the
    // growing file had when the live session began.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return std::abs(timelineSeconds(window->controller()) - edge) < 0.05; }, 10000))
        << timelineSeconds(window->controller()) << " s on the timeline, the recording lasts " << edge;
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QStringLiteral(" | ")).toStdString();
}

// A save while the movie is being finished takes it into the project's package: the finished movie
// is measured there all the same, and a tag that a press in the meantime laid out on the length the
// recording had while it grew is cut back to the movie's end.
TEST_F(WindowLiveCaptureTest, AMovieASaveTookIntoThePackageWhileItWasFinishedStillCutsItsTags) {
    startCapture(QStringLiteral("Moved"));
    LiveCapture& capture = live().coordinator();
    ASSERT_TRUE(QTest::qWaitFor([&] { return capture.liveEdgeSeconds() > 1.0; }, 20000));
    const auto windowsHandOver = capture.onFinalized;
    ASSERT_TRUE(windowsHandOver);
    std::optional<QString> finished;
    capture.onFinalized = [&](const QString& path) { finished = path; }; // handed over below

    live().menuToggleLiveCapture(); // "Stop Capture"
    const QUrl recording = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Moved.mov")));
    TagManager& tags = *window->controller().tagManager;
    const VideoTag pressed = VideoTag::make(
        MediaTime::fromSeconds(0.1, 600), QUuid::createUuid(), QStringLiteral("Goal"), {}, recording,
        MediaTime::fromSeconds(500.0, 600), std::nullopt, {}, QDateTime::currentDateTime());
    tags.setTags({pressed});
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.has_value(); }, 60000));
    const QUrl packaged = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Moved.zentu/media/Moved.mov")));
    document->saveDocument();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->controller().shownVideoURL() == packaged; }, 30000))
        << "the save did not take the movie into the package";

    windowsHandOver(*finished);
    ASSERT_TRUE(QTest::qWaitFor([&] { return document->videoDurationSeconds.has_value(); }, 20000))
        << "the finished movie was never measured";
    const double length = *document->videoDurationSeconds;
    EXPECT_EQ(window->controller().shownVideoURL(), packaged);
    ASSERT_EQ(tags.tags().size(), 1u);
    const VideoTag& cut = tags.tags().front();
    EXPECT_EQ(cut.videoURL, packaged);
    EXPECT_DOUBLE_EQ(cut.timestamp, 0.1);
    EXPECT_NEAR(cut.timestamp + cut.duration.value_or(0.0), length, 0.01) << "the movie lasts " << length;
}

// The Recording menu's start and stop item says what a stop would end: a stream or a camera.
TEST(WindowLiveCaptureTitles, TheStopItemNamesAStreamRecording) {
    using State = WindowLiveCapture::State;
    struct Case {
        State state;
        const char* title;
    };
    State camera;
    camera.isCapturing = true;
    State stream = camera;
    stream.isStream = true;
    State finishing;
    finishing.isFinalizing = true;
    finishing.isStream = true;
    const Case cases[] = {{State{}, "Start Live Capture…"},
                          {camera, "Stop Live Capture"},
                          {stream, "Stop Stream Recording"},
                          {finishing, "Start Live Capture…"}};
    for (const Case& c : cases)
        EXPECT_EQ(WindowLiveCapture::toggleTitle(c.state), QString::fromUtf8(c.title)) << c.title;
}

// A project cut off during its capture (the program killed) was last saved with the length its
// recording had while it grew. Opened again, the timeline takes the movie's whole length.
TEST(WindowLiveCaptureReopen, AProjectCutOffDuringItsCaptureOpensWithTheWholeRecording) {
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = 3.0;
    const QUrl movie =
        QUrl::fromLocalFile(QFileInfo(TestSupport::MediaFixtures::movie(recipe)).absoluteFilePath());
    ProjectDocument document;
    document.videoURL = movie;
    document.videoDurationSeconds = 0.5; // measured at the first fragment
    MainWindow window(document);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return std::abs(timelineSeconds(window.controller()) - 3.0) < 0.05; }, 15000))
        << timelineSeconds(window.controller()) << " s on the timeline";
    EXPECT_NEAR(document.videoDurationSeconds.value_or(0), 3.0, 0.05);
}

// A run that ends during a live session (killed, crashed) never cuts the session's tags back to what
// was recorded. When its project is opened again and the movie's length is known, that cut is made;
// a project whose recording no ended run left unfinished keeps its tags as they are.
TEST(WindowLiveCaptureReopen, TheTagsOfACaptureCutOffAreCutBackToItsMovieWhenTheProjectOpens) {
    TestSupport::MovieRecipe recipe;
    recipe.durationSeconds = 3.0;
    const QString moviePath = QFileInfo(TestSupport::MediaFixtures::movie(recipe)).absoluteFilePath();
    const QUrl movie = QUrl::fromLocalFile(moviePath);
    struct Case {
        const char* name;
        std::optional<qint64> recordedBy; // the process of the session's record, if one is left
        bool cut;
    };
    const Case cases[] = {
        {"the run that recorded it was killed", 999999999, true},
        {"an ordinary project", std::nullopt, false},
        {"a run still going records it", qint64(QCoreApplication::applicationPid()), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        QDir(InterruptedCaptures::folder()).removeRecursively();
        QString record;
        if (each.recordedBy) {
            ASSERT_TRUE(QDir().mkpath(InterruptedCaptures::folder()));
            record = InterruptedCaptures::folder() + QStringLiteral("/capture-1-1.json");
            QFile file(record);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(
                QJsonDocument(QJsonObject{{"recording", moviePath}, {"pid", *each.recordedBy}}).toJson());
        }
        ProjectDocument document;
        document.videoURL = movie;
        document.videoDurationSeconds = 0.5; // as saved while the recording grew
        const auto tag = [&](double start, double length) {
            return VideoTag::make(MediaTime::fromSeconds(start, 600), QUuid::createUuid(),
                                  QStringLiteral("Goal"), {}, movie, MediaTime::fromSeconds(length, 600),
                                  std::nullopt, {}, QDateTime::currentDateTime());
        };
        const VideoTag inside = tag(0.5, 0.5), across = tag(2.0, 4.0), after = tag(5.0, 2.0);
        document.tagsData.tags = {inside, across, after};
        MainWindow window(document);
        window.show();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::abs(timelineSeconds(window.controller()) - 3.0) < 0.05; }, 15000));
        if (each.cut) { // made, and its record ended, once the movie's length is known
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !QFile::exists(record); }));
        }
        std::map<QUuid, VideoTag> byId;
        for (const VideoTag& shown : window.controller().tagManager->tags())
            byId[shown.id] = shown;
        const auto endOf = [&](const VideoTag& original) {
            const VideoTag& now = byId.at(original.id);
            return now.timestamp + now.duration.value_or(0.0);
        };
        EXPECT_NEAR(endOf(inside), 1.0, 1e-6);
        if (each.cut) {
            EXPECT_NEAR(endOf(across), 3.0, 0.01);
            EXPECT_LE(endOf(after), 3.01);
            EXPECT_LT(byId.at(after.id).timestamp, endOf(after));
            EXPECT_TRUE(document.isDocumentEdited()) << "the cut is saved with the project";
            EXPECT_FALSE(QFile::exists(record)) << "made once";
        } else {
            EXPECT_NEAR(endOf(across), 6.0, 1e-6);
            EXPECT_NEAR(endOf(after), 7.0, 1e-6);
            EXPECT_EQ(QFile::exists(record), !record.isEmpty()) << "a running capture's record stays";
        }
    }
    QDir(InterruptedCaptures::folder()).removeRecursively();
}

// While the game is recorded the window keeps in step with it, and the end leaves nothing of the
// session behind: the growth tick rebuilds what tag navigation walks; review that reaches the end of
// the footage goes back to live once a fresh snapshot would add little (the trail counted) and
// otherwise reopens the growing file; review moves to the live-review playlist and says so; after
// the capture the playlist's failures are forgotten and the rows filled in ahead that no tag used go.
TEST_F(WindowLiveCaptureTest, TheLiveSessionKeepsInStepWithTheRecordingAndEndsClean) {
    TestSupport::LogLines log;
    startCapture(QStringLiteral("Derby"));
    const QUrl recording = QUrl::fromLocalFile(folder.filePath(QStringLiteral("Derby.mov")));
    VideoPlayerView* player = window->controller().videoPlayerView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return live().coordinator().liveEdgeSeconds() > 4.0; }, 30000));

    // Tags written whole (no per-tag report) are walked after the next growth tick.
    // Until the session ends, a record says the recording's tags may run past what is recorded.
    const auto records = [] {
        QStringList found;
        for (const QFileInfo& info : QDir(InterruptedCaptures::folder()).entryInfoList(QDir::Files)) {
            QFile file(info.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                found << QJsonDocument::fromJson(file.readAll()).object().value("recording").toString();
        }
        return found;
    };
    EXPECT_EQ(records(), QStringList{recording.toLocalFile()});

    TagManager& tags = *window->controller().tagManager;
    const VideoTag goal = VideoTag::make(
        MediaTime::fromSeconds(0.25, 600), QUuid::createUuid(), QStringLiteral("Goal"), {}, recording,
        MediaTime::fromSeconds(0.5, 600), std::nullopt, {}, QDateTime::currentDateTime());
    tags.setTags({goal});
    live().refreshLiveTimelineDuration();
    const auto& walked = window->controller().tagNavigation().tagTimeBoundaries();
    EXPECT_TRUE(std::any_of(walked.begin(), walked.end(), [&](const TagTimeBoundary& boundary) {
        return boundary.tagId == goal.id;
    })) << "tag navigation walks the recording's tags";

    // The end of the footage under review on snapshots: what a fresh snapshot would add decides.
    ASSERT_TRUE(player->unpinForDVR(MediaTime::fromSeconds(1.0, 600)));
    struct EndOfFile {
        const char* name;
        double trailSeconds; // the readable end lagged this far behind the edge at the last commit
        bool backToLive;
    };
    const EndOfFile ends[] = {
        {"4 s beyond the snapshot, 3 s of it not yet readable: back to live", 3.0, true},
        {"4 s beyond the snapshot, all but 0.2 s readable: the file is reopened", 0.2, false},
    };
    for (const EndOfFile& end : ends) {
        SCOPED_TRACE(end.name);
        if (player->isPinnedToLiveEdge) {
            ASSERT_TRUE(player->unpinForDVR(MediaTime::fromSeconds(1.0, 600)));
        }
        player->pendingReadySeek.reset();
        player->dvrVideoEndSeconds = player->liveEdgeSeconds() - 4.0;
        player->lastReadableTrailSeconds = end.trailSeconds;
        ASSERT_TRUE(player->onEndOfFile);
        player->onEndOfFile();
        EXPECT_EQ(player->isPinnedToLiveEdge, end.backToLive);
        EXPECT_EQ(player->pendingReadySeek.has_value(), !end.backToLive)
            << "a fresh snapshot at the same time";
    }
    player->repinToLiveEdge(false);

    // A held button's preview rides the live edge with the display tick alone: the player's own
    // tick, which tells its time a few times a second, is held still meanwhile.
    {
        const auto held = CustomTagButton::make(QStringLiteral("Press"), std::nullopt, 0, 0, Qt::blue, true,
                                                CustomTagButtonKind::tag, LabelAssignmentMode::latestEngaged,
                                                TagBehavior::singlePress);
        auto* playerTick = player->findChild<QTimer*>(QStringLiteral("liveTick"));
        ASSERT_NE(playerTick, nullptr);
        playerTick->stop();
        const double start = live().coordinator().liveEdgeSeconds();
        window->controller().rowCommands().handlePreviewTagStarted(held, MediaTime::fromSeconds(start, 600));
        const auto preview = [&]() -> std::optional<TagWindowTrackRow::PreviewSnapshot> {
            for (TagWindowTrackRow* row : timeline().trackView()->rows())
                if (row->button().label == held.label)
                    return row->previewSnapshot();
            return std::nullopt;
        };
        ASSERT_TRUE(preview().has_value());
        const double later = start + 0.5;
        ASSERT_TRUE(QTest::qWaitFor([&] { return live().coordinator().liveEdgeSeconds() > later; }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return preview() && preview()->current >= later; }, 5000))
            << "the preview stands at " << (preview() ? preview()->current : -1.0) << " s";
        EXPECT_LE(preview()->current, live().coordinator().liveEdgeSeconds()) << "never past the edge";
        window->controller().rowCommands().handlePreviewTagStopped(held);
        playerTick->start();
    }

    // The live-review playlist, once published, takes over the review.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            live().attachLiveReviewPlaylistIfReady();
            return player->isLiveHLSEngineActive;
        },
        30000));
    EXPECT_TRUE(
        log.lines().filter(QStringLiteral("[Zentu.Live] live review now on the HLS playlist")).size() == 1)
        << log.all().toStdString();

    // A row filled in ahead from the template that no tag uses, beside the row of the tag.
    const auto button = [](const QString& label) {
        return CustomTagButton::make(label, std::nullopt, 0, 0, Qt::red, true, CustomTagButtonKind::tag,
                                     LabelAssignmentMode::latestEngaged, TagBehavior::singlePress);
    };
    timeline().prepopulateRows({button(QStringLiteral("Goal")), button(QStringLiteral("Corner"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return timelineRows().contains(QStringLiteral("Corner")); }, 5000));

    player->liveHLSFailureCount = 3; // as after three failures of the playlist
    live().menuToggleLiveCapture();  // "Stop Capture"
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live().coordinator().isFinalizing(); }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->controller().shownVideoURL() == recording; }, 20000));
    EXPECT_EQ(player->liveHLSFailureCount, 0) << "the next capture may review on its playlist again";
    EXPECT_FALSE(player->isLiveHLSEngineActive);
    EXPECT_FALSE(player->scrubSubstrate());
    EXPECT_FALSE(player->scrubSubstrateSuspended);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !timelineRows().contains(QStringLiteral("Corner")); }, 5000))
        << timelineRows().join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(timelineRows().contains(QStringLiteral("Goal")));
    EXPECT_TRUE(records().isEmpty()) << "the session ended here: nothing left to mend";
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join(QStringLiteral(" | ")).toStdString();
}

// A click on the ruler leaves the live edge for a paused review there: the time box over the row
// labels shows where the playhead went at once, and still once the player has got there, whether
// the review reads the growing file or the live-review playlist.
TEST_F(WindowLiveCaptureTest, AClickOnTheRulerShowsTheReviewPositionInTheTimeBox) {
    window->resize(1280, 760);
    startCapture(QStringLiteral("Ruler"));
    VideoPlayerView* player = window->controller().videoPlayerView();
    ProfessionalTrackHeader* ruler = timeline().trackView()->header();
    player->liveHLSFailureCount = 3; // review stays on the growing file until the case wants the playlist
    // A tag of the game: the timeline shows its rows and ruler.
    window->controller().tagManager->setTags(
        {VideoTag::make(MediaTime::fromSeconds(0.5, 600), QUuid::createUuid(), QStringLiteral("Goal"), {},
                        QUrl::fromLocalFile(*live().coordinator().activeOutputPath()),
                        MediaTime::fromSeconds(0.5, 600), std::nullopt, {}, QDateTime::currentDateTime())});
    ASSERT_TRUE(QTest::qWaitFor([&] { return live().coordinator().liveEdgeSeconds() > 6.0; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ruler->isVisible() && ruler->scale().trackWidth > 400; }, 10000))
        << ruler->scale().trackWidth;
    struct Case {
        const char* name;
        bool onPlaylist;
        double share; // of the ruler's track, from its left end
    };
    const Case cases[] = {
        {"reviewing the growing file", false, 0.3},
        {"reviewing on the live-review playlist", true, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onPlaylist) {
            player->liveHLSFailureCount = 0;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    live().attachLiveReviewPlaylistIfReady();
                    return player->isLiveHLSEngineActive;
                },
                30000));
        }
        player->repinToLiveEdge(false);
        ProfessionalPlayhead* playhead = timeline().trackView()->playhead();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const double at = playhead->currentTime().seconds();
                return at > player->liveEdgeSeconds() - 1.0 &&
                       ruler->timerText() == InstanceBoxText::formatSmartTime(at);
            },
            10000))
            << "the ruler follows the live edge";
        const QString atTheEdge = ruler->timerText();

        const TimelineRulerScale& scale = ruler->scale();
        const QPoint at(int(scale.columnWidth + c.share * scale.trackWidth), ruler->height() / 2);
        QTest::mousePress(ruler, Qt::LeftButton, {}, at);
        QTest::mouseRelease(ruler, Qt::LeftButton, {}, at);
        ASSERT_FALSE(player->isPinnedToLiveEdge);
        const double target = playhead->currentTime().seconds();
        const QString shown = InstanceBoxText::formatSmartTime(target);
        ASSERT_NE(shown, atTheEdge) << "the click is too near the edge to tell the two apart";
        EXPECT_EQ(ruler->timerText(), shown) << "at once";
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return std::abs(player->playerState.currentTime.seconds() - target) < 0.1; }, 20000))
            << "the player stands at " << player->playerState.currentTime.seconds() << " s, not " << target;
        QTest::qWait(300); // the timeline takes the player's time again 0.1 s after the click
        EXPECT_EQ(ruler->timerText(), shown) << "once the player is there";
    }
    live().menuToggleLiveCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live().coordinator().isFinalizing(); }, 60000));
}

// The indicators of a running capture: the recording window (the status item without a status area)
// and the LIVE badge count one clock, the recording's length; paused, the badge does not say LIVE;
// and the recording window, always on top, leaves the tag pane's close button free.
TEST_F(WindowLiveCaptureTest, TheIndicatorsShowOneClockThePauseAndLeaveTheCloseButtonFree) {
    auto* tagPane = dynamic_cast<TagWindowViewControllerPane*>(window->controller().tagWindowPane());
    ASSERT_TRUE(tagPane && tagPane->controller());
    tagPane->controller()->adoptPreset(TagWindowPresets::all().front());
    window->showMaximized();
    startCapture(QStringLiteral("Indicators"));
    VideoPlayerView* player = window->controller().videoPlayerView();
    RecordingStatusItem* item = live().statusItem();
    ASSERT_TRUE(item && item->isShown());
    ASSERT_TRUE(QTest::qWaitFor([&] { return live().coordinator().liveEdgeSeconds() > 2.0; }, 30000));

    for (int sample = 0; sample < 3; ++sample) {
        const double edge = live().coordinator().liveEdgeSeconds();
        EXPECT_NEAR(item->currentElapsed(), edge, 0.1) << "the recording window and the LIVE badge disagree";
        QTest::qWait(400);
    }

    LiveBadgeView* badge = player->liveBadge();
    ASSERT_TRUE(badge);
    live().menuPauseLiveCapture();
    ASSERT_TRUE(live().coordinator().isPaused());
    player->liveTick();
    EXPECT_EQ(badge->labelText(), QStringLiteral("PAUSED"));
    EXPECT_TRUE(item->headerText().startsWith(QStringLiteral("Paused")));
    live().menuPauseLiveCapture();
    player->liveTick();
    EXPECT_EQ(badge->labelText(), QStringLiteral("LIVE"));

    QWidget* recordingWindow = item->fallbackWindow();
    ASSERT_TRUE(recordingWindow) << "the offscreen platform has no status area";
    EditBarButton* close = tagPane->controller()->modeToggleBar()->closeButton();
    ASSERT_TRUE(close && close->isVisible());
    const QRect closeOnScreen(close->mapToGlobal(QPoint(0, 0)), close->size());
    EXPECT_FALSE(recordingWindow->frameGeometry().intersects(closeOnScreen))
        << "the recording window covers the close button";
    live().menuToggleLiveCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live().coordinator().isFinalizing(); }, 60000));
}

namespace {

// How the stand-in's jump back ends: landed, or not, with why when the source says.
struct JumpOutcome {
    bool lands = true;
    QString why;
};

// The stand-in camera, whose picture has drifted 12 s behind the live edge and whose jump back
// lands there or not as the test says (as a stream's preview whose seek finds no picture there).
class DriftingSource : public LiveCaptureSource {
public:
    DriftingSource(std::unique_ptr<LiveCaptureSource> camera, std::shared_ptr<JumpOutcome> lands)
        : m_camera(std::move(camera))
        , m_lands(std::move(lands)) {
        m_camera->onVideoSample = [this](const Platform::Media::SampleBuffer& sample) {
            onVideoSample(sample);
        };
        m_camera->onAudioSample = [this](const Platform::Media::SampleBuffer& sample) {
            onAudioSample(sample);
        };
        m_camera->onRuntimeError = [this](const QString& text) { onRuntimeError(text); };
    }
    LivePreview displayLayer() const override { return m_camera->displayLayer(); }
    int outputWidth() const override { return m_camera->outputWidth(); }
    int outputHeight() const override { return m_camera->outputHeight(); }
    void connectPreviewForDisplay() override { m_camera->connectPreviewForDisplay(); }
    void stop() override { m_camera->stop(); }
    void setLiveAudioMuted(bool muted) override { m_camera->setLiveAudioMuted(muted); }
    double pictureDriftSeconds() const override { return 12.0; }
    std::optional<double> snapPictureToLiveEdge(SnapDone whenDone) override {
        QTimer::singleShot(0, [whenDone, outcome = *m_lands] { whenDone(12.0, outcome.lands, outcome.why); });
        return 12.0;
    }

private:
    std::unique_ptr<LiveCaptureSource> m_camera;
    std::shared_ptr<JumpOutcome> m_lands;
};

} // namespace

// Go to Live, and a tap on the LIVE badge of a picture that drifted, jump the source's picture to the
// live edge: a jump that landed is logged with the drift it closed; one that found no picture there
// is told over the player as well as in the log.
TEST_F(WindowLiveCaptureTest, AJumpToTheLiveEdgeThatDoesNotLandIsToldOnScreen) {
    auto lands = std::make_shared<JumpOutcome>();
    LiveCapture::Options& options = live().coordinator().options();
    const auto camera = options.makeCameraSource;
    options.makeCameraSource = [camera, lands](const LiveCaptureSession::StartRequest& request,
                                               LiveCapture::SourceReady ready) {
        camera(request, [ready, lands](LiveCapture::StartedSource started) {
            if (started.source)
                started.source = std::make_unique<DriftingSource>(std::move(started.source), lands);
            ready(std::move(started));
        });
    };
    TestSupport::LogLines log;
    startCapture(QStringLiteral("Drift"));
    VideoPlayerView* player = window->controller().videoPlayerView();
    ASSERT_TRUE(player->isLiveMode());

    struct Case {
        const char* name;
        bool badge; // a tap on the LIVE badge, else Recording › Go to Live
        bool lands;
        const char* line;
        QString why = {};
        QString notice =
            QStringLiteral("The live picture could not be brought to the live edge: it stays 12 s "
                           "behind. The recording goes on.");
    };
    const Case cases[] = {
        {"Go to Live, landed", false, true, "Go to Live closed 12s of picture drift"},
        {"Go to Live, no picture there", false, false,
         "Go to Live — the jump found no picture at the live edge; the picture stays 12s behind"},
        {"the LIVE badge, no picture there", true, false,
         "coach asked for the live edge — the jump found no picture at the live edge; the picture stays 12s "
         "behind"},
        {"Go to Live, the stream brings nothing newer", false, false,
         "Go to Live — no jump: the stream has sent nothing new for 9 s; the picture stays 12s behind",
         QStringLiteral("the stream has sent nothing new for 9 s"),
         QStringLiteral(
             "The live picture could not be brought to the live edge: the stream has sent nothing new "
             "for 9 s. The recording goes on.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *lands = JumpOutcome{c.lands, c.why};
        log.clear();
        if (TransientNotice* shown = TransientNotice::current(player))
            delete shown;
        if (c.badge) {
            player->repinToLiveEdge(false);
            player->liveBadgeTapped();
        } else {
            live().menuGoToLive();
        }
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !log.lines().filter(QString::fromUtf8(c.line)).isEmpty(); }, 5000))
            << log.all().toStdString();
        TransientNotice* notice = TransientNotice::current(player);
        if (c.lands) {
            EXPECT_EQ(notice, nullptr);
        } else {
            ASSERT_NE(notice, nullptr);
            EXPECT_EQ(notice->text(), c.notice);
            EXPECT_TRUE(notice->isVisible());
            // With ZENTU_SCREENSHOT_DIR set, the window telling why is saved there.
            if (!c.why.isEmpty() && !qEnvironmentVariableIsEmpty("ZENTU_SCREENSHOT_DIR")) {
                EXPECT_TRUE(window->grab().save(qEnvironmentVariable("ZENTU_SCREENSHOT_DIR") +
                                                "/go-to-live-nothing-new.png"));
            }
        }
    }
    live().menuToggleLiveCapture();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live().coordinator().isFinalizing(); }, 60000));
}
