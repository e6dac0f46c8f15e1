// How a recording ends: finalize hands back a file once (never one that cannot be read, and never
// removes one it handed over), discard removes only the writer's own file, names already taken are
// never replaced, and a live movie survives its writer being killed.
#include "RecordingTestSupport.h"

#include "Platform/Media/AssetWriter.h"
#include "support/EventWait.h"
#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <thread>

using namespace RecordingTest;
using Platform::Media::AssetWriter;
using Profile = RecordingWriter::Profile;

namespace {

// Takes a RecordingWriter through finalize, discard, a failed start and a killed process, then
// compares what is left on disk with the path handed back and the diagnostic log. The tests in
// this process push generated pictures into a writer, drain its queue with waitUntilIdle where the
// file's state matters, and then end it. The time-out test also stalls AssetWriter through its
// static fault injector, which has to be cleared afterwards. The last two tests form a pair: one
// starts this same executable as a child that runs the other, and kills it in the middle of
// writing.
void writeSeconds(RecordingWriter& writer, double seconds, double start = 1000.0) {
    const std::vector<SampleBuffer> frames = pictures(30);
    // The 30 pictures are reused with new times: 2.0 seconds makes 60 appends, so each picture
    // goes in twice. The count is cut to a whole number, so 0.5 seconds gives 15.
    for (int i = 0; i < static_cast<int>(seconds * 30); ++i)
        appendWhenReady(writer, at(frames[i % frames.size()], start + i * kFrame));
}

// Returns null when the writer cannot start, so callers check before use. The clock function is
// taken from a temporary FakeClock and must go on working after that object is gone.
std::shared_ptr<RecordingWriter> writerFor(const QString& path, Profile profile,
                                           double timeoutSeconds = 15.0) {
    RecordingWriter::Options options;
    options.finalizeTimeoutSeconds = timeoutSeconds;
    options.hostClock = FakeClock().function();
    return RecordingWriter::create(path, 320, 240, false, profile, 1'000'000, 30, options);
}

// The injector belongs to AssetWriter as a whole and would reach into later tests. A failed ASSERT
// leaves the test body early, and the destructor still clears it then.
struct FaultGuard {
    ~FaultGuard() { AssetWriter::setFaultInjector(nullptr); }
};

} // namespace

TEST(RecordingWriterFinish, ATimedOutFinalizeHandsOverOnlyAReadableFileAndNeverRemovesIt) {
    struct Case {
        Profile profile;
        bool handedOverAtTimeout; // readable once a fragment is on disk: both profiles write fragments
    };
    for (const Case& c : {Case{Profile::liveCapture, true}, Case{Profile::screen, true}}) {
        SCOPED_TRACE(c.profile == Profile::screen ? "screen" : "live");
        TestSupport::TempDir folder;
        auto writer = writerFor(folder.filePath(c.profile == Profile::screen ? "slow.mp4" : "slow.mov"),
                                c.profile, 0.3);
        ASSERT_NE(writer, nullptr);
        // Two seconds are 60 pictures, enough for several half-second fragments, so there is
        // something readable on disk before the finish is held up.
        writeSeconds(*writer, 2.0);
        writer->waitUntilIdle();
        // The first fragments reach the disk while the movie is written.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(writer->outputPath()).size() > 8192; }, 20000));
        FaultGuard guard;
        // The platform's writer takes its time (until the test lets it go) and then fails.
        auto released = std::make_shared<std::atomic_bool>(false);
        // The flag is captured as a shared pointer by value, so the injector can go on reading it
        // from the writer's side whatever happens to the test's own locals.
        AssetWriter::setFaultInjector([released](AssetWriter::FaultPoint point, std::int64_t) {
            if (point != AssetWriter::FaultPoint::finishWriting)
                return false;
            // The limit keeps a test that failed before setting the flag from blocking the finish
            // for good. It is longer than the 20-second waits below, so it does not let go early.
            const TestSupport::WaitLimit limit(60000);
            while (!*released && !limit.passed())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return true;
        });
        // A list rather than a single value, so that a second delivery shows up as a second entry
        // and an empty delivery still counts as one.
        std::vector<std::optional<QString>> deliveries;
        writer->finalize([&](std::optional<QString> path) { deliveries.push_back(std::move(path)); });
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return !logLines(*writer).filter("finalize TIMED OUT").isEmpty(); }, 20000));
        // The time-out came while the platform's writer is still at its finish.
        ASSERT_EQ(deliveries.size(), c.handedOverAtTimeout ? 1u : 0u);
        *released = true;
        // The failed finish reports after the time-out; the writer is let go once it has.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return writer.use_count() == 1; }, 20000));
        // Once the test holds the last reference, the late finish has let go of the writer and can
        // deliver nothing more, so the count is final here.
        ASSERT_EQ(deliveries.size(), 1u) << "delivered exactly once";
        EXPECT_EQ(deliveries[0].has_value(), c.handedOverAtTimeout);
        EXPECT_EQ(QFile::exists(writer->outputPath()), c.handedOverAtTimeout)
            << "a file handed over stays; an unusable one goes";
        if (c.handedOverAtTimeout) {
            // Fifteen pictures at 30 a second are one whole half-second fragment, the least that a
            // readable file should hold.
            EXPECT_GE(TestSupport::probeMovie(writer->outputPath()).frameTimes.size(), 15u);
            EXPECT_EQ(logLines(*writer).filter("finalize TIMED OUT — surfacing fragmented file as-is").size(),
                      1);
        } else {
            EXPECT_EQ(logLines(*writer).filter("finalize TIMED OUT — file not readable yet").size(), 1);
        }
    }
}

TEST(RecordingWriterFinish, ASecondFinalizeGetsNothingAndTheFirstKeepsTheFile) {
    TestSupport::TempDir folder;
    auto writer = writerFor(folder.filePath("twice.mp4"), Profile::screen);
    ASSERT_NE(writer, nullptr);
    writeSeconds(*writer, 1.0);
    // Starts with a value, so that finding it empty later proves the callback itself brought
    // nothing.
    std::optional<QString> second = QStringLiteral("unset");
    bool secondDone = false;
    const std::optional<QString> first = finalizeAndWait(*writer);
    // Called after the first finalize has delivered. The callback must still run, or a caller
    // waiting for it would hang.
    writer->finalize([&](std::optional<QString> path) {
        second = std::move(path);
        secondDone = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return secondDone; }, 10000));
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(second.has_value());
    EXPECT_TRUE(QFile::exists(*first));
    QFile log(RecordingWriter::diagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("[Zentu.Recording] finalize: already stopped\n"));
}

TEST(RecordingWriterFinish, FilesAreCreatedNewAndOnlyTheWritersOwnIsRemoved) {
    TestSupport::TempDir folder;
    const QString wanted = folder.filePath("2025.03.14_recording.mp4");
    const QString earlier = folder.write("2025.03.14_recording.mp4", "an earlier recording");
    ASSERT_EQ(earlier, wanted);

    auto writer = writerFor(wanted, Profile::screen);
    ASSERT_NE(writer, nullptr);
    // The number goes in front of the last dot's extension; the dots inside the date are part of
    // the name.
    EXPECT_EQ(writer->outputPath(), folder.filePath("2025.03.14_recording_2.mp4"));
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "an earlier recording") << "a taken name is never replaced";

    auto another = writerFor(wanted, Profile::screen);
    ASSERT_NE(another, nullptr);
    // The first writer has not been given a picture yet, but its file already holds the name
    // ending in _2, so the count moves on to _3.
    EXPECT_EQ(another->outputPath(), folder.filePath("2025.03.14_recording_3.mp4"));
    discardAndWait(*another);
    EXPECT_FALSE(QFile::exists(folder.filePath("2025.03.14_recording_3.mp4")));

    // Someone puts another file where the writer's was: discarding leaves it alone.
    writeSeconds(*writer, 0.5);
    writer->waitUntilIdle();
    QFile::remove(writer->outputPath());
    // The path is the same but the file behind it is another one, so a discard that compared paths
    // alone would delete it.
    folder.write("2025.03.14_recording_2.mp4", "not the writer's");
    discardAndWait(*writer);
    QFile stranger(folder.filePath("2025.03.14_recording_2.mp4"));
    ASSERT_TRUE(stranger.open(QIODevice::ReadOnly));
    EXPECT_EQ(stranger.readAll(), "not the writer's");
}

TEST(RecordingWriterFinish, AWriterThatCannotStartReturnsNothingAndUsesUpItsNumber) {
    // Folders cannot be made under /proc, whatever rights the test runs with, so creation fails on
    // every machine that has it.
    const QString unwritable = QStringLiteral("/proc/zentu-no-such-folder/recording.mp4");
    auto failed = writerFor(unwritable, Profile::screen);
    EXPECT_EQ(failed, nullptr);
    TestSupport::TempDir folder;
    auto next = writerFor(folder.filePath("next.mp4"), Profile::screen);
    ASSERT_NE(next, nullptr);
    QFile log(RecordingWriter::diagnosticLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The failed writer returned no object to ask for its number, so it is worked out as one less
    // than the next writer's. This holds as long as no other writer is created between the two.
    EXPECT_TRUE(text.contains(QStringLiteral("session#%1 init: movie writer creation failed for %2")
                                  .arg(next->sessionIndex() - 1)
                                  .arg(unwritable)));
    discardAndWait(*next);
}

// The child of the next test: writes a movie of the profile named in real time until it is killed.
TEST(RecordingWriterFinish, DISABLED_WritesUntilKilled) {
    const QString path = qEnvironmentVariable("ZENTU_TEST_KILLED_WRITER_PATH");
    // Without the path from the parent the test stops here, so running the disabled tests by hand
    // does not end up in the endless loop below.
    ASSERT_FALSE(path.isEmpty());
    const Profile profile = qEnvironmentVariable("ZENTU_TEST_KILLED_WRITER_PROFILE") == "screen"
                                ? Profile::screen
                                : Profile::liveCapture;
    // No options are passed, so unlike in writerFor no FakeClock is plugged in.
    auto writer = RecordingWriter::create(path, 320, 240, false, profile, 1'000'000, 30);
    ASSERT_NE(writer, nullptr);
    const std::vector<SampleBuffer> frames = pictures(30);
    for (int i = 0;; ++i) {
        // Appends without waiting for the writer to be ready, as a live source would, so pictures
        // may be dropped on a busy machine.
        writer->appendVideo(at(frames[i % frames.size()], 1000.0 + i * kFrame));
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
}

// Killing the child gives it no chance to finalize, so whatever can be read afterwards comes from
// fragments already on disk.
TEST(RecordingWriterFinish, AMovieKilledMidWriteReadsToItsLastFragment) {
    for (const QString profile : {"live", "screen"}) {
        SCOPED_TRACE(profile.toStdString());
        TestSupport::TempDir folder;
        const QString path = folder.filePath(profile == "screen" ? "killed.mp4" : "killed.mov");
        TestSupport::ChildProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("ZENTU_TEST_KILLED_WRITER_PATH", path);
        environment.insert("ZENTU_TEST_KILLED_WRITER_PROFILE", profile);
        // Under ctest this process runs one shard; the child must run its one test whatever its shard.
        environment.remove("GTEST_TOTAL_SHARDS");
        environment.remove("GTEST_SHARD_INDEX");
        child.setEnvironment(environment);
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
                                {"--gtest_also_run_disabled_tests",
                                 "--gtest_filter=RecordingWriterFinish.DISABLED_WritesUntilKilled"}))
            << child.errorString().toStdString();
        // About three seconds of pictures, that is several fragments, reach the disk.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // A file that is missing or still empty has size 0 and is not probed. A probe that
                // finds no stream gives an empty list, and both cases simply lead to another try.
                const QJsonObject streams = QFileInfo(path).size() > 0
                                                ? ffprobe({"-count_packets", "-select_streams", "v:0",
                                                           "-show_entries", "stream=nb_read_packets", path})
                                                : QJsonObject();
                const QJsonArray list = streams["streams"].toArray();
                // ffprobe gives the packet count as text, hence the detour through a string.
                // Ninety packets are three seconds at 30 a second.
                return !list.isEmpty() && list[0].toObject()["nb_read_packets"].toString().toInt() >= 90;
            },
            60000))
            << "the child wrote too little: " << child.readAllStandardError().toStdString();
        child.kill();
        const Track video = probeTrack(path, "v:0");
        EXPECT_EQ(video.codec, "h264");
        EXPECT_GE(video.packets.size(), 90u);
        // Losing a fragment of 15 pictures would leave a step of 16 frames, about 0.53 s. Up to 12
        // pictures dropped in a row give 13 frames, about 0.43 s, and still pass.
        EXPECT_LT(video.largestStep(), 0.45)
            << "a busy machine may drop pictures, never a (half-second) fragment";
        // The first picture was stamped 1000 s, so this also shows that the movie's time starts at
        // its first picture.
        EXPECT_NEAR(video.start(), 0.0, 1e-3);
    }
}
