// A screen recording from start to file: the countdown, the guards of each phase, stop, discard,
// the camera picture and the microphone, stream errors, and one capture in the whole program. The
// window's pictures come from a stand-in source, the camera and microphone from lavfi.
#include "RecordingUiTestSupport.h"

#include "Controls/ui/FinishedFileNotice.h"
#include "Platform/Media/MediaAsset.h"
#include "Recording/CaptureActivity.h"
#include "Recording/RecordingSettings.h"
#include "Recording/RecordingWriter.h"
#include "Recording/ui/RecordingCoordinator.h"
#include "Recording/ui/RecordingCountdownOverlay.h"

#include "support/FakeInterchangeDialogs.h"
#include "support/FileSizeLimit.h"
#include "support/MovieProbe.h"

#include "support/EventWait.h"

#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cmath>

using namespace RecordingUiTest;

namespace {

// One window with its own coordinator, fake dialogs and fake screen. Window, dialogs and screen
// record are declared before the coordinator that uses them, so they are destroyed after it.
struct Fixture {
    StandIns standIns;
    QWidget window;
    std::shared_ptr<TestSupport::FakeInterchangeDialogs> dialogs =
        std::make_shared<TestSupport::FakeInterchangeDialogs>();
    // Shared with each source the factory makes, so a test can set failures before a source exists
    // and still read the counters when the source is gone.
    std::shared_ptr<FakeScreenSource::Record> screen = std::make_shared<FakeScreenSource::Record>();
    std::unique_ptr<RecordingCoordinator> coordinator;
    // Not owned: the factory notes the pointer and hands the source to the coordinator. It is null
    // until a start has called the factory and may be used only while the coordinator keeps that
    // source.
    FakeScreenSource* source = nullptr;
    QStringList revealed;
    int pipShown = 0;
    int pipHidden = 0;

    Fixture() {
        window.resize(640, 400);
        window.show();
        coordinator =
            std::make_unique<RecordingCoordinator>(RecordingCoordinator::Context{&window, dialogs, {}});
        coordinator->screenSourceFactory = [this] {
            auto made = std::make_unique<FakeScreenSource>(screen);
            source = made.get();
            return made;
        };
        coordinator->revealFile = [this](const QString& path) { revealed << path; };
        coordinator->onShowPiP = [this](const auto&) { ++pipShown; };
        coordinator->onHidePiP = [this] { ++pipHidden; };
        // Short times keep the tests quick. A test that must act during the countdown raises
        // countdownStepMs again before it calls start().
        coordinator->countdownStepMs = 60;
        coordinator->countdownTailMs = 40;
        coordinator->finalizingHoldMs = 100;
    }
    // Waiting runs the event loop, which the countdown needs to advance. A timeout returns false,
    // so callers assert the result.
    bool recordingBegins() {
        return QTest::qWaitFor([&] { return coordinator->isRecording(); }, 10000);
    }
    // This also returns true at once when no saving has begun, so call it only after the recording
    // has been stopped or discarded; otherwise it proves nothing.
    bool finalized() {
        return QTest::qWaitFor([&] { return !coordinator->isFinalizing(); }, 30000);
    }
    // Joins the two parts of each alert as "message: text", in the order the alerts were asked
    // for.
    QStringList alertMessages() const {
        QStringList messages;
        for (const auto& alert : dialogs->modalAlerts)
            messages << alert.message + ": " + alert.text;
        return messages;
    }
};

// The pictures the last finished recording's writer appended and refused while its encoder was
// busy, from the summary it leaves in the diagnostic log.
std::pair<int, int> writerPictureCounts() {
    // Call this once the recording is finalized, as the summary is written then. An unreadable log
    // or one without a summary gives {-1, -1}, which no real recording can match.
    QFile file(RecordingWriter::diagnosticLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {-1, -1};
    static const QRegularExpression summary(
        QStringLiteral("finalize: pre-mark .* appended=(\\d+) notReady=(\\d+)"));
    std::pair<int, int> counts{-1, -1};
    // The log may hold summaries of several recordings, so each match overwrites the one before
    // and the last stays. The dot in the pattern does not cross a line break, so both numbers come
    // from the same line.
    for (auto it = summary.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
        const auto match = it.next();
        counts = {match.captured(1).toInt(), match.captured(2).toInt()};
    }
    return counts;
}

} // namespace

TEST(RecordingCoordinator, RecordsTheWindowWithSoundAndRevealsTheMovie) {
    Fixture f;
    RecordingSettings::setMicDeviceID(QString("stand-in:mic"));
    f.coordinator->start();
    // start() enters the countdown before it returns, so this needs no wait.
    EXPECT_TRUE(f.coordinator->isCountingDown());
    ASSERT_NE(f.coordinator->countdown(), nullptr);
    EXPECT_EQ(f.coordinator->countdown()->number(), 3);
    EXPECT_FALSE(f.coordinator->statusItem().isShown()) << "the status item comes with the recording";
    ASSERT_TRUE(f.recordingBegins());
    const int countdownPictures = f.screen->pictures.load(); // given before there was a movie to take them
    EXPECT_FALSE(f.coordinator->isCountingDown());
    EXPECT_TRUE(f.coordinator->statusItem().isShown());
    EXPECT_TRUE(CaptureActivity::isHeldBy(f.coordinator.get()));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return f.screen->sweeps.load() >= 1; }, 2000))
        << "the windows to draw are swept twice a second";
    // A second of pictures into the movie, however long a busy machine takes to give them.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return f.screen->pictures.load() - countdownPictures >= 30; }, 5000))
        << f.screen->pictures.load() - countdownPictures << " pictures";
    // The pause lasts 300 ms, and the 500 ms after it let the resumed recording take more pictures
    // before the stop.
    f.coordinator->togglePause();
    EXPECT_TRUE(f.coordinator->isPaused());
    QTest::qWait(300);
    f.coordinator->togglePause();
    QTest::qWait(500);
    f.coordinator->stop();
    // stop() changes the phase before it returns: the recording is over and the screen capture
    // stopped, while the file is still being written. A start in this phase is refused with an
    // alert and begins no countdown.
    EXPECT_FALSE(f.coordinator->isRecording());
    EXPECT_TRUE(f.coordinator->isFinalizing());
    EXPECT_EQ(f.screen->stops.load(), 1);

    f.coordinator->start(); // while the file is still being saved
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialogs->modalAlerts.empty(); }, 5000));
    EXPECT_EQ(f.alertMessages().first(), "Saving the previous recording…: Zentu is still wrapping up your "
                                         "last recording. Please try again in a "
                                         "moment.");

    ASSERT_TRUE(f.finalized());
    EXPECT_FALSE(f.coordinator->statusItem().isShown());
    ASSERT_TRUE(f.coordinator->lastOutputPath().has_value());
    // Comparing the whole list shows that the movie was revealed once and nothing else was. The
    // notice's button goes through the same callback, which makes the count 2.
    EXPECT_EQ(f.revealed, QStringList{*f.coordinator->lastOutputPath()});
    // The window says where the movie went, with a way to show it again.
    const FinishedFileNotice* saved = FinishedFileNotice::current(&f.window);
    ASSERT_NE(saved, nullptr) << "stopping names the saved movie";
    EXPECT_EQ(saved->headline(), "Recording saved");
    EXPECT_EQ(saved->detail(),
              FinishedFileNotice::placeText({QUrl::fromLocalFile(*f.coordinator->lastOutputPath())}));
    saved->showButton()->click();
    EXPECT_EQ(f.revealed.size(), 2);
    EXPECT_FALSE(CaptureActivity::isBusy());
    const TestSupport::ProbedMovie movie = TestSupport::probeMovie(*f.coordinator->lastOutputPath());
    ASSERT_NE(movie.video(), nullptr);
    ASSERT_NE(movie.audio(), nullptr);
    EXPECT_EQ(movie.video()->width, 320);
    EXPECT_EQ(movie.audio()->sampleRate, 48000);
    // Every picture the writer took is in the movie; one a busy encoder refused is counted.
    const auto [appended, refused] = writerPictureCounts();
    // The two counts differ in what they prove: appended pictures must all be found in the file,
    // while refused ones only explain why fewer than the source gave are there. At least 30 were
    // given after the start, so a sum above 20 leaves some room for pictures in neither count.
    EXPECT_EQ(static_cast<int>(movie.frameTimes.size()), appended);
    EXPECT_GT(appended + refused, 20) << appended << " kept, " << refused << " refused";
    EXPECT_TRUE(QFileInfo(*f.coordinator->lastOutputPath()).fileName().endsWith("_recording.mp4"));
}

TEST(RecordingCoordinator, TheCountdownIsCancelledByEscapeOrByStartingAgain) {
    for (const bool byEscape : {true, false}) {
        SCOPED_TRACE(byEscape ? "Escape" : "Start again");
        Fixture f;
        // With steps of 2 s the countdown surely still runs when the test cancels it.
        f.coordinator->countdownStepMs = 2000;
        f.coordinator->start();
        ASSERT_TRUE(f.coordinator->isCountingDown());
        if (byEscape) {
            // sendEvent() delivers the event before it returns and does not take ownership, so an
            // event on the stack will do. It goes straight to the window, whatever has the
            // keyboard focus.
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&f.window, &escape);
            QTest::qWait(50);
        } else {
            // A second start() during the countdown acts as a cancel and does not begin a new one.
            f.coordinator->start();
        }
        EXPECT_FALSE(f.coordinator->isCountingDown());
        // The screen capture runs from the beginning of the countdown, so a cancel has something
        // to stop although no movie was begun.
        EXPECT_EQ(f.screen->stops.load(), 1) << "the capture that had started is stopped";
        EXPECT_FALSE(CaptureActivity::isBusy());
        // Longer than one 2 s step, so a timer left over from the cancelled step would have fired
        // by now.
        QTest::qWait(2500);
        EXPECT_FALSE(f.coordinator->isRecording()) << "nothing is recorded after a cancel";
        // The overlay may be gone or merely hidden; either will do.
        EXPECT_FALSE(f.coordinator->countdown() && f.coordinator->countdown()->isVisible());
    }
}

TEST(RecordingCoordinator, OtherKeysDuringTheCountdownReachTheWindow) {
    Fixture f;
    f.coordinator->countdownStepMs = 2000;
    f.coordinator->start();
    QKeyEvent other(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&f.window, &other);
    // Escape sent in the same way ends the countdown, so this shows that the key itself is looked
    // at.
    EXPECT_TRUE(f.coordinator->isCountingDown());
    // Seconds of countdown are left, so it is ended here before the fixture goes away.
    f.coordinator->cancelPendingStart();
}

TEST(RecordingCoordinator, ADiscardAsksFirstAndRemovesOnlyWhenConfirmed) {
    Fixture f;
    f.coordinator->start();
    ASSERT_TRUE(f.recordingBegins());
    QTest::qWait(400);
    // The answer is an index into the alert's buttons, Discard 0 and Cancel 1, and must be set
    // before the question is asked.
    f.dialogs->modalAnswer = 1; // Cancel
    f.coordinator->discardWithConfirmation();
    ASSERT_EQ(f.dialogs->modalAlerts.size(), 1u);
    EXPECT_EQ(f.dialogs->modalAlerts[0].message, "Discard this recording?");
    EXPECT_EQ(f.dialogs->modalAlerts[0].text,
              "The current recording will be deleted and cannot be recovered.");
    EXPECT_EQ(f.dialogs->modalAlerts[0].buttons, QStringList({"Discard", "Cancel"}));
    EXPECT_TRUE(f.coordinator->isRecording());
    // Taken while the recording still has its writer: after a discard lastOutputPath() stays
    // empty, and the path would be unknown.
    const QString path = f.coordinator->writer()->outputPath();
    f.dialogs->modalAnswer = 0; // Discard
    f.coordinator->discardWithConfirmation();
    ASSERT_TRUE(f.finalized());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(f.revealed.isEmpty());
    EXPECT_FALSE(f.coordinator->lastOutputPath().has_value());
}

TEST(RecordingCoordinator, FailuresToStartNameTheirCauseAndStartNothing) {
    Fixture f;
    // Set before start(), since the source made by the factory reads it from the shared record.
    f.screen->failure = "Screen recording needs an X11 session; this session runs on “offscreen”.";
    f.coordinator->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialogs->modalAlerts.empty(); }, 5000));
    EXPECT_EQ(
        f.alertMessages(),
        QStringList{
            "Recording Error: Screen recording needs an X11 session; this session runs on “offscreen”."});
    EXPECT_FALSE(f.coordinator->isCountingDown());
    // The hold on capturing covers the whole program. Were it still taken after the failure, the
    // second fixture below would be told of another running recording and not of the missing X11
    // session.
    EXPECT_FALSE(CaptureActivity::isBusy());

    // The program's default source says the same on a desktop without X11.
    Fixture real;
    real.coordinator->screenSourceFactory = [&] {
        return std::make_unique<WindowScreenSource>(&real.window, std::function<QWidget*()>());
    };
    real.coordinator->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !real.dialogs->modalAlerts.empty(); }, 5000));
    // Only the beginning is compared, because the rest of the sentence names the platform the test
    // happens to run on.
    EXPECT_TRUE(
        real.alertMessages().first().startsWith("Recording Error: Screen recording needs an X11 session"));
}

TEST(RecordingCoordinator, OnlyOneCaptureRunsInTheProgram) {
    // Two windows with separate coordinators in one process share nothing but the program-wide
    // guard, so it must be the guard that refuses the second.
    Fixture first;
    Fixture second;
    first.coordinator->start();
    ASSERT_TRUE(first.recordingBegins());
    second.coordinator->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.dialogs->modalAlerts.empty(); }, 5000));
    EXPECT_EQ(
        second.alertMessages(),
        QStringList{"Recording Error: Another recording is running. Stop it before starting a new one."});
    // The refusal comes before the second screen source is started, so the running capture is not
    // disturbed.
    EXPECT_EQ(second.screen->starts.load(), 0);
    first.coordinator->stop();
    ASSERT_TRUE(first.finalized());
    // The same coordinator can start once the first movie is saved: a refused start leaves nothing
    // behind that blocks a later one.
    second.coordinator->start();
    ASSERT_TRUE(second.recordingBegins());
    // discard() ends the recording without the question that discardWithConfirmation() asks.
    second.coordinator->discard();
    ASSERT_TRUE(second.finalized());
}

TEST(RecordingCoordinator, AStreamErrorStopsAndKeepsWhatWasRecorded) {
    Fixture f;
    f.coordinator->start();
    ASSERT_TRUE(f.recordingBegins());
    QTest::qWait(500);
    f.source->fail("The recorded window or its display went away.");
    // This wait must come before finalized(). The error may be handled a little later, and until
    // then nothing is being finalized, so finalized() would return true too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.coordinator->isRecording(); }, 5000));
    ASSERT_TRUE(f.finalized());
    ASSERT_TRUE(f.coordinator->lastOutputPath().has_value());
    EXPECT_TRUE(QFile::exists(*f.coordinator->lastOutputPath()));
}

TEST(RecordingCoordinator, AScreenCaptureThatFailsBeforeTheRecordingIsAFailedStart) {
    const QString text = "The recorded window or its display went away.";
    for (const bool asItStarts : {true, false}) {
        SCOPED_TRACE(asItStarts ? "as the capture starts" : "during the countdown");
        Fixture f;
        f.coordinator->countdownStepMs = 300;
        // The failure has to be in the shared record before start() makes the source; the other
        // case reports it through the source, which exists only after start().
        if (asItStarts)
            f.screen->failsAsItStarts = text;
        f.coordinator->start();
        if (!asItStarts) { // at once: the capture started with the countdown, which surely still runs
            ASSERT_TRUE(f.coordinator->isCountingDown());
            f.source->fail(text);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialogs->modalAlerts.empty(); }, 5000))
            << "the failure is not told";
        EXPECT_EQ(f.alertMessages(), QStringList{"Recording Error: " + text});
        EXPECT_FALSE(f.coordinator->isCountingDown());
        // The failed capture is still stopped, and only once, whichever way the failure came.
        EXPECT_EQ(f.screen->stops.load(), 1);
        EXPECT_FALSE(CaptureActivity::isBusy());
        QTest::qWait(1500); // past the end the countdown had
        EXPECT_FALSE(f.coordinator->isRecording()) << "nothing is recorded after a failed start";
        // No writer means that no movie was begun, so a failed start leaves no file to clean up.
        EXPECT_EQ(f.coordinator->writer(), nullptr);
        EXPECT_FALSE(f.coordinator->statusItem().isShown());
        EXPECT_FALSE(f.coordinator->countdown() && f.coordinator->countdown()->isVisible());
    }
}

TEST(RecordingCoordinator, AFullDiskStopsTheRecordingAtOnceAndKeepsWhatWasWritten) {
    Fixture f;
    f.coordinator->start();
    ASSERT_TRUE(f.recordingBegins());
    // Read now, while the writer exists; the growing file is probed through this path, and the
    // checks at the end use it too.
    const QString path = f.coordinator->writer()->outputPath();
    // Ten pictures in whole fragments on the disk before it fills. On a busy machine the first
    // half-second fragment may hold only a few, and the file's size may be read while a fragment
    // is half written: the test waits for the pictures themselves.
    std::size_t written = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            try {
                const TestSupport::ProbedMovie growing = TestSupport::probeMovie(path);
                // A file that ends in the middle of a box counts as 0 pictures, so that the number
                // stands only for whole fragments already on the disk. The wait then looks again.
                written = growing.endsWithAWholeBox ? growing.frameTimes.size() : 0;
            } catch (const std::exception&) {
                written = 0; // not yet a movie ffprobe reads
            }
            return written >= 10;
        },
        60000))
        << "only " << written << " pictures reached the disk";
    {
        // The limit is the size at this moment plus 700 bytes, so little room that the recording
        // soon cannot write on. It lasts until the end of the block, and finalizing is waited for
        // inside it so that the movie is also closed on the full disk.
        TestSupport::FileSizeLimit full(static_cast<std::uint64_t>(QFileInfo(path).size() + 700));
        ASSERT_TRUE(full.active());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.coordinator->isRecording(); }, 10000))
            << "the recording went on on a full disk";
        ASSERT_TRUE(f.finalized());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.dialogs->modalAlerts.empty(); }, 10000));
    // It says that the disk is full and how long the kept movie is, never "Recording saved".
    ASSERT_EQ(f.alertMessages().size(), 1);
    const QRegularExpressionMatch said =
        QRegularExpression(
            "^Recording Error: The disk is full, so the recording stopped after (\\d\\d):(\\d\\d)\\. "
            "What was recorded until then is kept in “(.*)”\\.$")
            .match(f.alertMessages().front());
    // The alert's groups are minutes, seconds and file name; without a match the checks below
    // would compare empty strings.
    ASSERT_TRUE(said.hasMatch()) << f.alertMessages().front().toStdString();
    EXPECT_EQ(said.captured(3), QFileInfo(path).fileName());
    // For example, "01:05" gives 1 * 60 + 5 = 65 seconds.
    const int seconds = said.captured(1).toInt() * 60 + said.captured(2).toInt();
    // As long as the program reads the kept movie, to the nearest second (what lies past its last
    // whole fragment is not played).
    const auto movie = Platform::Media::MediaAsset::loadSync(Platform::Media::MediaLocation::localFile(path));
    ASSERT_EQ(movie->status(), Platform::Media::MediaAsset::Status::Loaded);
    // The told time is rounded, not cut: a movie of 6.6 s must be told as 00:07.
    EXPECT_EQ(seconds, std::lround(movie->duration().seconds()))
        << "the movie lasts " << movie->duration().seconds() << " s";
    const FinishedFileNotice* notice = FinishedFileNotice::current(&f.window);
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->headline(),
              "Recording stopped after " + said.captured(1) + ":" + said.captured(2) + ": the disk is full");
    EXPECT_EQ(f.coordinator->lastOutputPath(), std::optional<QString>(path));
    EXPECT_EQ(f.revealed, QStringList{path});
    EXPECT_FALSE(CaptureActivity::isBusy());
    const std::size_t kept = TestSupport::probeMovie(path).frameTimes.size();
    EXPECT_GE(kept, 10u);
    // The count taken before the disk filled is the lower bound: with 14 pictures seen then, a
    // kept movie of 12 fails although it passes the check for 10.
    EXPECT_GE(kept, written) << "pictures that were on the disk before it filled were lost";
}

TEST(RecordingCoordinator, TheCameraPictureIsUpBeforeTheCountdownAndGoesWithTheRecording) {
    Fixture f;
    // Both settings are made before start(), which reads the camera choice for this recording.
    RecordingSettings::setCameraEnabled(true);
    RecordingSettings::setCameraDeviceID(QString("stand-in:camera"));
    f.coordinator->start();
    // Checked before recordingBegins(), so the picture can already be part of the movie's first
    // moments.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.pipShown == 1; }, 10000));
    EXPECT_NE(f.coordinator->camera(), nullptr);
    ASSERT_TRUE(f.recordingBegins());
    RecordingSettings::setCameraEnabled(false);
    // Turning the camera off takes effect before the call returns. Turning it on is waited for
    // below, as the camera has to open first. The counters only grow, so 2 means that the picture
    // was shown a second time.
    f.coordinator->applyCameraToggleIfRecording();
    EXPECT_EQ(f.coordinator->camera(), nullptr);
    EXPECT_EQ(f.pipHidden, 1);
    RecordingSettings::setCameraEnabled(true);
    f.coordinator->applyCameraToggleIfRecording();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.pipShown == 2; }, 10000));
    f.coordinator->stop();
    // The camera goes at the stop, while the movie is still being saved.
    EXPECT_EQ(f.coordinator->camera(), nullptr);
    EXPECT_EQ(f.pipHidden, 2);
    ASSERT_TRUE(f.finalized());
}

TEST(RecordingCoordinator, TheProgramWaitsForARecordingToBeSavedBeforeItEnds) {
    Fixture f;
    f.coordinator->start();
    ASSERT_TRUE(f.recordingBegins());
    QTest::qWait(500);
    f.coordinator->stop();
    // From here no coordinator is left to ask, so the saving must go on without it and the wait
    // below is a static call. It returns true when the saving ended within the 30 s, and the
    // program-wide hold must be free by then.
    f.coordinator.reset(); // the window closes while its movie is being saved
    EXPECT_TRUE(RecordingCoordinator::waitForFinalizingRecordings(30000));
    EXPECT_FALSE(CaptureActivity::isBusy());
}
