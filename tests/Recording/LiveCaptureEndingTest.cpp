// The end of a live capture when things go wrong: the finalize watchdog for a writer that never
// reports back, and the pictures an encoder could not take, told as the capture tells what its movie
// lacks.

#include "LiveCaptureTestSupport.h"
#include "Recording/LiveCaptureFinalizer.h"
#include "Recording/RecordingWriter.h"
#include "support/MediaFixtures.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

using namespace LiveCaptureTest;

// The default check reads the movie on a worker thread: the call returns before the answer, which
// comes on the main thread, yes for a movie and no for anything else.
TEST(LiveCaptureEnding, TheWatchdogsCheckReadsTheMovieOffTheMainThread) {
    TestSupport::TempDir folder;
    const QString text = folder.filePath(QStringLiteral("notes.mov"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a movie");
    file.close();
    struct Case {
        QString path;
        bool readable;
    };
    const Case cases[] = {{TestSupport::MediaFixtures::movie(), true},
                          {text, false},
                          {folder.filePath(QStringLiteral("missing.mov")), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        std::optional<bool> answer;
        bool onMain = false;
        LiveCaptureFinalizer::checkReadableMovie(c.path, [&](bool readable) {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            answer = readable;
        });
        EXPECT_FALSE(answer.has_value()) << "answered before the call returned";
        ASSERT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        EXPECT_EQ(*answer, c.readable);
        EXPECT_TRUE(onMain);
    }
}

// When the writer never reports, the watchdog asks whether the file can be read and goes on with
// the answer, whenever it comes: the window runs meanwhile and the capture stays finalising (no
// other may start); the file is handed over once, also when the writer's own report came in between;
// and once the capture is gone the answer touches nothing.
TEST(LiveCaptureEnding, TheWatchdogGoesOnWithTheAnswerWhenItComes) {
    enum class Meanwhile { nothing, writerReports, captureGoes };
    const std::pair<const char*, Meanwhile> cases[] = {{"the answer comes", Meanwhile::nothing},
                                                       {"the writer reports first", Meanwhile::writerReports},
                                                       {"the capture goes first", Meanwhile::captureGoes}};
    for (const auto& [name, meanwhile] : cases) {
        SCOPED_TRACE(name);
        TestSupport::TempDir folder;
        const QString file = folder.filePath(QStringLiteral("Game.mov"));
        Harness harness;
        LiveCapture::Options options = harness.options();
        options.finalizeWatchdogSeconds = 0.0;
        QStringList asked;
        std::function<void(bool)> pending;
        options.checkReadableMovie = [&](const QString& path, std::function<void(bool)> answer) {
            asked << path;
            pending = std::move(answer);
        };
        auto capture = std::make_unique<LiveCapture>(options);
        QStringList finalized;
        capture->onFinalized = [&](const QString& path) { finalized << path; };
        // The hand-over of a capture whose writer has not reported: only the watchdog runs.
        QStringList reports;
        LiveCaptureFinalizer::Hooks hooks;
        // As the capture's own: a step still waiting when the capture goes is dropped.
        hooks.later = [owner = capture.get()](double, int, std::function<void()> step) {
            QTimer::singleShot(0, owner, step);
        };
        hooks.stopLiveReview = [] {};
        hooks.stateChanged = [] {};
        hooks.report = [&](const QString& message) { reports << message; };
        auto finalizer = std::make_unique<LiveCaptureFinalizer>(*capture, hooks);
        finalizer->begin(file);
        ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(pending); }, 10000));
        EXPECT_EQ(asked, QStringList{file});

        // The main thread goes on while the file is read, and the capture is still finalising.
        bool turned = false;
        QTimer::singleShot(20, [&] { turned = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return turned; }, 5000));
        EXPECT_TRUE(finalizer->isFinalizing());

        if (meanwhile == Meanwhile::writerReports) {
            const std::shared_ptr<RecordingWriter> writer = RecordingWriter::create(
                file, 320, 240, false, RecordingWriter::Profile::liveCapture, 1'000'000, 30);
            ASSERT_NE(writer, nullptr);
            bool reported = false;
            capture->onStatusHide = [&](std::optional<QString>) { reported = true; };
            finalizer->finalize(writer, 0, QString());
            ASSERT_TRUE(QTest::qWaitFor([&] { return reported; }, 30000));
        } else if (meanwhile == Meanwhile::captureGoes) {
            finalizer.reset();
            capture.reset();
        }
        const QStringList handedOver = finalized;
        const QStringList reported = reports;
        pending(true);
        if (meanwhile == Meanwhile::nothing) {
            EXPECT_EQ(finalized, QStringList{file});
            EXPECT_FALSE(finalizer->isFinalizing());
        } else {
            EXPECT_EQ(finalized, handedOver) << "handed over once";
            EXPECT_EQ(reports, reported);
        }
        if (finalizer) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return !finalizer->isFinalizing(); }, 5000));
        }
    }
}

// A source that sends full-HD pictures faster than the encoder takes them (a burst of five seconds
// at once, as a machine too slow for its movie meets them all along): the pictures the encoder could
// not take are counted with the time they would have shown, the link badge says the computer is too
// slow with the seconds not recorded, and the saved capture says how many pictures it lacks.
TEST(LiveCaptureEnding, PicturesTheEncoderCouldNotTakeAreTold) {
    TestSupport::TempDir folder;
    Harness harness;
    LiveCapture::Options options = harness.options();
    options.makeStreamSource = [&](const QUrl&, double, const LiveCapture::HeldFootage&,
                                   LiveCapture::SourceReady ready) {
        LiveCapture::StartedSource started;
        started.source = std::make_unique<FakeSource>(1920, 1080, harness.stops);
        ready(std::move(started));
    };
    LiveCapture capture(options);
    harness.watch(capture);
    const std::optional<bool> started =
        startStreamAndWait(capture, QUrl(QStringLiteral("http://127.0.0.1:9/live.m3u8")), folder.path());
    ASSERT_TRUE(started.value_or(false));
    const std::vector<Platform::Media::SampleBuffer> frames =
        RecordingTest::pictures(10, QStringLiteral("1920x1080"));
    ASSERT_EQ(frames.size(), 10u);
    // A few pictures the encoder takes (it sets itself up meanwhile), then the burst.
    double time = Platform::Media::HostClock::nowSeconds();
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return capture.writer()->isReadyForMoreVideo(); }, 20000));
        capture.capture()->onVideoSample(RecordingTest::at(frames[std::size_t(i)], time += 1.0 / 30.0));
        capture.writer()->waitUntilIdle();
    }
    EXPECT_EQ(capture.writer()->droppedPictures().count, 0);
    EXPECT_TRUE(capture.linkStatus().isQuiet());
    for (int i = 0; i < 150; ++i)
        capture.capture()->onVideoSample(
            RecordingTest::at(frames[std::size_t(i) % frames.size()], time += 1.0 / 30.0));
    capture.writer()->waitUntilIdle();

    const RecordingWriter::DroppedPictures dropped = capture.writer()->droppedPictures();
    ASSERT_GE(dropped.count, 30) << "the encoder took " << 150 - dropped.count << " of 150 at once";
    EXPECT_EQ(dropped.count, capture.writer()->counters().videoDroppedNotReady);
    EXPECT_NEAR(dropped.seconds, dropped.count / 30.0, 1e-6);
    EXPECT_EQ(RecordingTest::countLinesStarting(RecordingTest::logLines(*capture.writer()),
                                                QStringLiteral("encoder busy at edge ")),
              1)
        << "one line for the run, not one a picture";
    const LinkStatus dropping = capture.linkStatus();
    ASSERT_EQ(dropping.kind(), LinkStatus::Kind::Warning);
    EXPECT_EQ(dropping.warningNote().subject, QStringLiteral("COMPUTER TOO SLOW"));
    EXPECT_EQ(dropping.warningNote().detail,
              QStringLiteral("%1s NOT RECORDED").arg(std::lround(dropped.seconds)));

    capture.stop();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !harness.notices.filter(QStringLiteral("Part of the game was not recorded")).isEmpty();
        },
        30000));
    EXPECT_TRUE(harness.notices.last().contains(
        QStringLiteral("This computer could not keep up with the recording: it left out %1 of the pictures")
            .arg(dropped.count)))
        << harness.notices.last().toStdString();
    EXPECT_FALSE(harness.notices.last().contains(QStringLiteral("sent no picture")))
        << "no outage is told where there was none";
}
