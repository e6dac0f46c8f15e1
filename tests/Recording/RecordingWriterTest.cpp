// What the recording writer puts in its file, checked with ffprobe: the two profiles, pauses cut out,
// live gaps folded, outages filled, tracks padded to one end, and sound kept in step with the picture.
#include "RecordingTestSupport.h"

#include "support/MovieProbe.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFileInfo>

#include <thread>

using namespace RecordingTest;
using Profile = RecordingWriter::Profile;

namespace {

// A live-review sink that keeps what it was handed.
class RecordingSink : public LiveReviewSink {
public:
    void appendVideo(const SampleBuffer& sample) override {
        std::lock_guard lock(mutex);
        videoTimes.push_back(sample.presentationTime().seconds());
    }
    void appendAudio(const SampleBuffer& sample) override {
        std::lock_guard lock(mutex);
        audioTimes.push_back(sample.presentationTime().seconds());
    }
    std::mutex mutex;
    std::vector<double> videoTimes;
    std::vector<double> audioTimes;
};

// Feeds pictures and sound in time order from `start` for `seconds`, skipping what `skip` says.
struct Feed {
    std::vector<SampleBuffer> frames = pictures(30);
    std::vector<SampleBuffer> blocks = sound(47);
    int frameIndex = 0;
    int blockIndex = 0;

    void run(RecordingWriter& writer, double start, double seconds, bool withSound = true,
             const std::function<void(double time)>& beforeEach = {}) {
        double video = start;
        double audio = start;
        const double end = start + seconds;
        while (video < end - 1e-9 || (withSound && audio < end - 1e-9)) {
            const bool nextIsVideo = !withSound || video <= audio;
            const double time = nextIsVideo ? video : audio;
            if (beforeEach)
                beforeEach(time);
            if (nextIsVideo) {
                appendWhenReady(writer, at(frames[frameIndex++ % frames.size()], video));
                video = start + (std::round((video - start) / kFrame) + 1) * kFrame;
            } else {
                appendWhenReady(writer, at(blocks[blockIndex++ % blocks.size()], audio));
                audio += kBlock;
            }
        }
    }
};

// Live writers run on a host clock that stands still unless the test moves it: no stall is ever
// seen by accident on a busy machine.
std::shared_ptr<RecordingWriter> makeWriter(const QString& path, Profile profile, bool audio = true,
                                            std::optional<RecordingWriter::Options> options = std::nullopt) {
    if (!options) {
        options = RecordingWriter::Options();
        options->hostClock = FakeClock().function();
    }
    auto writer = RecordingWriter::create(path, 320, 240, audio, profile, 1'000'000, 30, *options);
    EXPECT_NE(writer, nullptr);
    return writer;
}

} // namespace

TEST(RecordingWriterFile, EachProfileWritesItsKindOfMovie) {
    struct Case {
        Profile profile;
        QString format;
        bool fragments;
    };
    for (const Case& c : {Case{Profile::screen, "mov,mp4,m4a,3gp,3g2,mj2", false},
                          Case{Profile::liveCapture, "mov,mp4,m4a,3gp,3g2,mj2", true}}) {
        TestSupport::TempDir folder;
        auto writer = makeWriter(folder.filePath(c.fragments ? "live.mov" : "screen.mp4"), c.profile);
        Feed().run(*writer, 1000.0, 3.0);
        const std::optional<QString> path = finalizeAndWait(*writer);
        ASSERT_TRUE(path.has_value());
        const TestSupport::ProbedMovie movie = TestSupport::probeMovie(*path);
        EXPECT_EQ(movie.formatName, c.format);
        ASSERT_NE(movie.video(), nullptr);
        ASSERT_NE(movie.audio(), nullptr);
        EXPECT_EQ(movie.video()->codecName, "h264");
        EXPECT_EQ(movie.audio()->codecName, "aac");
        EXPECT_EQ(movie.audio()->sampleRate, 48000);
        EXPECT_EQ(movie.audio()->channels, 2);
        EXPECT_EQ(movie.frameTimes.size(), 90u);
        EXPECT_NEAR(movie.frameTimes.front(), 0.0, 1e-3) << "the first picture starts the movie";
        EXPECT_EQ(movie.topLevelBoxes.contains("moof"), c.fragments)
            << movie.topLevelBoxes.join(' ').toStdString();
        // A screen recording, written in fragments too, ends as an ordinary movie with its index in
        // front, in place of the fragmented file.
        EXPECT_TRUE(movie.indexAtFront()) << movie.topLevelBoxes.join(' ').toStdString();
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QFileInfo(*path).fileName()});
        if (c.fragments) {
            EXPECT_FALSE(probeTrack(*path, "v:0").hasBFrames) << "a live movie keeps its pictures in order";
            EXPECT_GE(movie.topLevelBoxes.count("moof"), 5) << "half-second fragments";
        }
        EXPECT_EQ(logLines(*writer).first(),
                  "init: startWriting=true status=1 includesAudio=true size=320x240 error=nil");
    }
}

TEST(RecordingWriterFile, PausesAreCutOutOfBothTracksAndTheSinkGetsFileTimes) {
    TestSupport::TempDir folder;
    auto writer = makeWriter(folder.filePath("paused.mp4"), Profile::screen);
    auto sink = std::make_shared<RecordingSink>();
    writer->setLiveReviewSink(sink);
    bool paused = false;
    bool resumed = false;
    Feed().run(*writer, 1000.0, 5.0, true, [&](double time) {
        if (!paused && time >= 1001.5) {
            writer->setPaused(true);
            paused = true;
        }
        if (!resumed && time >= 1003.5) {
            writer->setPaused(false);
            resumed = true;
        }
    });
    const std::optional<QString> path = finalizeAndWait(*writer);
    ASSERT_TRUE(path.has_value());
    const Track video = probeTrack(*path, "v:0");
    const Track audio = probeTrack(*path, "a:0");
    EXPECT_EQ(video.packets.size(), 90u);
    EXPECT_NEAR(video.end(), 3.0, 0.05) << "two seconds were cut out";
    // From the second picture on: in a movie written in fragments the first one lasts until the
    // second, which comes after the sound's encoder delay.
    Track afterFirst = video;
    afterFirst.packets.erase(afterFirst.packets.begin());
    EXPECT_NEAR(afterFirst.largestStep(), kFrame, 1e-3);
    EXPECT_NEAR(audio.end(), video.end(), 0.06);
    EXPECT_LT(audio.largestHole(), 0.01);
    const QStringList lines = logLines(*writer);
    EXPECT_TRUE(lines.contains("paused"));
    EXPECT_TRUE(lines.contains("resumed"));
    std::lock_guard lock(sink->mutex);
    ASSERT_EQ(sink->videoTimes.size(), 90u);
    EXPECT_NEAR(sink->videoTimes.back(), 1000.0 + 149 * kFrame - 2.0, 1e-3)
        << "the live-review copy carries the time in the file";
}

TEST(RecordingWriterFile, LiveSourceGapsAreFoldedOutOfTheMovie) {
    TestSupport::TempDir folder;
    auto writer = makeWriter(folder.filePath("gap.mov"), Profile::liveCapture, false);
    Feed feed;
    feed.run(*writer, 1000.0, 1.0, false);
    feed.run(*writer, 1000.0 + 29 * kFrame + 1.5, 1.0, false);
    const std::optional<QString> path = finalizeAndWait(*writer);
    ASSERT_TRUE(path.has_value());
    const Track video = probeTrack(*path, "v:0");
    EXPECT_EQ(video.packets.size(), 60u);
    EXPECT_NEAR(video.largestStep(), kFrame, 1e-3);
    EXPECT_TRUE(logLines(*writer).contains("folded 1.50s video source gap at edge 0.97s"));
}

// A source that comes back from an outage further on than the fill's black reached: the gap is
// folded out and the first picture back lands a frame after the last black one, however the gap's
// length falls between the movie's ticks; none of the pictures is left out.
TEST(RecordingWriterFile, TheFirstPictureAfterAFoldedOutageIsKept) {
    const std::vector<SampleBuffer> frames = pictures(10);
    for (const double beyond : {0.0002, 0.001, 0.0015}) {
        SCOPED_TRACE(beyond);
        TestSupport::TempDir folder;
        FakeClock clock;
        clock.set(500.0);
        RecordingWriter::Options options;
        options.hostClock = clock.function();
        auto writer = makeWriter(folder.filePath("back.mov"), Profile::liveCapture, false, options);
        for (int i = 0; i < 10; ++i)
            appendWhenReady(*writer, at(frames[i], 1000.0 + i * kFrame));
        writer->waitUntilIdle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return writer->isReadyForMoreVideo(); }, 20000));
        writer->beginBlackFill(); // its first black picture a frame after the last real one, no more
        writer->waitUntilIdle();
        ASSERT_EQ(writer->counters().blackAppended, 1);
        const double back = 1000.0 + 10 * kFrame + 1.5 + beyond;
        for (int i = 0; i < 10; ++i)
            appendWhenReady(*writer, at(frames[i], back + i * kFrame));
        writer->waitUntilIdle();
        EXPECT_EQ(writer->counters().videoAppended, 20);
        EXPECT_EQ(countLinesStarting(logLines(*writer), "folded 1.50s video source gap"), 1);
        discardAndWait(*writer);
    }
}

namespace {

// A live-capture writer whose host clock is `clock`, set to 1000 s.
std::shared_ptr<RecordingWriter> liveWriterOnClock(const QString& path, FakeClock& clock) {
    clock.set(1000.0);
    RecordingWriter::Options options;
    options.hostClock = clock.function();
    return makeWriter(path, Profile::liveCapture, false, options);
}

// Hands `count` pictures on, one a frame apart from 1000 s, each as the clock reaches its time.
void feedOnTime(RecordingWriter& writer, FakeClock& clock, const std::vector<SampleBuffer>& frames,
                int count) {
    for (int i = 0; i < count; ++i) {
        clock.set(1000.0 + i * kFrame);
        appendWhenReady(writer, at(frames[i], 1000.0 + i * kFrame));
    }
}

// Sets the clock to `now` and waits (on a loaded machine too) for the running fill's timer to write
// black up to it at its next tick.
void fillUntil(RecordingWriter& writer, FakeClock& clock, double now) {
    const int before = writer.counters().blackAppended;
    clock.set(now);
    for (int waited = 0; waited < 3000 && writer.counters().blackAppended == before; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

// A source whose last picture before an outage came late (shown after a stall, stamped when it was
// due) and whose next picture is stamped when it comes: the black, run on the host clock from when
// that picture was written, ends that much before the next one, and the stretch between is folded
// out: one outage, as long as the stretch from the late picture to the next.
TEST(RecordingWriterFile, AnOutageAfterALatePictureIsOneOutage) {
    const std::vector<SampleBuffer> frames = pictures(11);
    TestSupport::TempDir folder;
    FakeClock clock;
    auto writer = liveWriterOnClock(folder.filePath("late.mov"), clock);
    feedOnTime(*writer, clock, frames, 9);
    clock.set(1005.0); // the last picture comes five seconds after it was due
    appendWhenReady(*writer, at(frames[9], 1000.0 + 9 * kFrame));
    writer->waitUntilIdle();
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer->isReadyForMoreVideo(); }, 20000));
    clock.set(1012.0);
    writer->beginBlackFill();
    fillUntil(*writer, clock, 1020.0);
    appendWhenReady(*writer, at(frames[10], 1020.0));
    writer->waitUntilIdle();
    EXPECT_EQ(writer->outageCount(), 1);
    EXPECT_NEAR(writer->unrecordedSeconds(), 1020.0 - (1000.0 + 9 * kFrame), 0.05);
    EXPECT_EQ(writer->counters().videoAppended, 11);
    discardAndWait(*writer);
}

// An outage whose fill ends on a picture the black holds already (one that comes late, stamped
// when it was due): that picture is not written, so the source has not come back, and what follows
// until a picture is written is the same outage, whether the watchdog fills it with black again or
// the next picture comes first: told once, as long as it lasted from the last picture written.
TEST(RecordingWriterFile, AFillEndedByAPictureTheBlackHoldsIsStillOneOutage) {
    struct Case {
        const char* name;
        bool fillsAgain; // the watchdog begins a fill again before the source comes back
    };
    const Case cases[] = {
        {"filled again, then the source comes back", true},
        {"the source comes back before another fill", false},
    };
    const std::vector<SampleBuffer> frames = pictures(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        FakeClock clock;
        auto writer = liveWriterOnClock(folder.filePath("held.mov"), clock);
        feedOnTime(*writer, clock, frames, 10);
        writer->waitUntilIdle();
        ASSERT_TRUE(QTest::qWaitFor([&] { return writer->isReadyForMoreVideo(); }, 20000));
        clock.set(1010.0);
        writer->beginBlackFill();
        fillUntil(*writer, clock, 1012.0);
        clock.set(1012.1); // a picture stamped when it was due, long held in the black
        appendWhenReady(*writer, at(frames[10], 1000.0 + 10 * kFrame));
        writer->waitUntilIdle();
        ASSERT_EQ(writer->counters().videoAppended, 10) << "the black holds its time";
        if (c.fillsAgain) {
            clock.set(1025.0);
            writer->beginBlackFill();
            fillUntil(*writer, clock, 1029.9);
        }
        clock.set(1030.0);
        appendWhenReady(*writer, at(frames[11], 1030.0));
        writer->waitUntilIdle();
        EXPECT_EQ(writer->counters().videoAppended, 11);
        EXPECT_EQ(writer->outageCount(), 1);
        // Within the fill's tick and the late picture's moment.
        EXPECT_NEAR(writer->unrecordedSeconds(), 1030.0 - (1000.0 + 9 * kFrame), 0.15);
        discardAndWait(*writer);
    }
}

TEST(RecordingWriterFile, AnOutageIsBridgedWithBlackAndSilenceOnTheHostClock) {
    TestSupport::TempDir folder;
    FakeClock clock;
    clock.set(500.0);
    RecordingWriter::Options options;
    options.hostClock = clock.function();
    auto writer = makeWriter(folder.filePath("outage.mov"), Profile::liveCapture, true, options);
    Feed feed;
    feed.run(*writer, 1000.0, 1.0);
    writer->waitUntilIdle();
    // The fill's first black frame goes in at once only when the encoder has room for it; a busy
    // machine may still hold the last second's pictures in its queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return writer->isReadyForMoreVideo(); }, 20000));
    clock.set(501.2);
    writer->beginBlackFill();
    writer->beginBlackFill(); // a second start changes nothing
    writer->waitUntilIdle();
    EXPECT_NEAR(writer->liveEdgeSeconds(), 29 * kFrame + 1.2, 1e-6) << "the edge runs on with the host clock";
    for (int step = 1; step <= 9; ++step) {
        const auto before = writer->counters().blackAppended;
        clock.set(501.2 + 0.2 * step);
        // The fill's timer writes a black frame at its next tick that sees the clock moved: waited
        // for, so a loaded machine that delays the tick does not lose the step.
        for (int waited = 0; waited < 3000 && writer->counters().blackAppended == before; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The source returns after the last black frame (a picture earlier than it would be dropped).
    feed.run(*writer, 1000.0 + 29 * kFrame + 3.2, 1.0);
    const std::optional<QString> path = finalizeAndWait(*writer);
    ASSERT_TRUE(path.has_value());
    Track video = probeTrack(*path, "v:0");
    const Track audio = probeTrack(*path, "a:0");
    EXPECT_NEAR(video.end(), 5.2, 0.1);
    ASSERT_GE(video.packets.size(), 31u);
    EXPECT_NEAR(video.packets[30].first - video.packets[29].first, kFrame, 1e-3)
        << "the picture turns black at once";
    // From the first tick on, a black frame with each tick until the picture returns (the test's
    // clock moves every 0.23 s, so a tick may find no time passed and write nothing).
    video.packets.erase(video.packets.begin(), video.packets.begin() + 31);
    EXPECT_LT(video.largestStep(), 0.45) << "black frames five times a second\n"
                                         << logLines(*writer).join('\n').toStdString();
    EXPECT_LT(audio.largestHole(), 0.03) << "silence across the outage";
    EXPECT_NEAR(audio.end(), video.end(), 0.12);
    const QStringList lines = logLines(*writer);
    EXPECT_EQ(lines.filter("black fill started at edge 0.966").size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(
        lines.filter("black fill started").join(' ').contains("(mode videoAndSilence) writerStatus=1"));
    EXPECT_EQ(countLinesStarting(lines, "black fill ended (real video resumed)"), 1);
    EXPECT_GE(countLinesStarting(lines, "fill heartbeat: status=1 tick=5 "), 1);
    const RecordingWriter::Counters counts = writer->counters();
    EXPECT_GE(counts.blackAppended, 8);
    EXPECT_EQ(counts.videoAppended, 60);
}

TEST(RecordingWriterFile, AnOutageBeforeTheFirstSoundKeepsTheSoundTrack) {
    TestSupport::TempDir folder;
    FakeClock clock;
    clock.set(500.0);
    RecordingWriter::Options options;
    options.hostClock = clock.function();
    auto writer = makeWriter(folder.filePath("early-outage.mov"), Profile::liveCapture, true, options);
    Feed feed;
    feed.run(*writer, 1000.0, 1.0, false); // pictures only: the sound has not come yet
    writer->waitUntilIdle();
    clock.set(501.0);
    writer->beginBlackFill();
    for (int step = 1; step <= 3; ++step) {
        clock.set(501.0 + 0.2 * step);
        std::this_thread::sleep_for(std::chrono::milliseconds(230));
    }
    feed.run(*writer, 1000.0 + 29 * kFrame + 1.8, 1.0); // pictures and, at last, sound
    const std::optional<QString> path = finalizeAndWait(*writer);
    ASSERT_TRUE(path.has_value());
    const QStringList lines = logLines(*writer);
    EXPECT_TRUE(lines.filter("audio lane abandoned").isEmpty()) << lines.join('\n').toStdString();
    const Track audio = probeTrack(*path, "a:0");
    ASSERT_FALSE(audio.packets.empty()) << "the sound that came after the outage is in the movie";
    EXPECT_NEAR(audio.start(), 0.0, 0.03) << "silence from the start up to the first sound";
    EXPECT_LT(audio.largestHole(), 0.03);
    EXPECT_NEAR(audio.end(), probeTrack(*path, "v:0").end(), 0.12);
}

TEST(RecordingWriterFile, LiveTracksArePaddedToOneEnd) {
    struct Case {
        const char* name;
        double videoSeconds;
        double audioSeconds;
        const char* outcome; // the end of the pad line, or null when nothing is padded
    };
    for (const Case& c : {Case{"sound longer", 2.0, 3.0, "black frames written to match"},
                          Case{"picture longer", 3.0, 2.5, "s of silence written to match"},
                          Case{"within tolerance", 2.0, 2.05, nullptr}}) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        auto writer = makeWriter(folder.filePath("pad.mov"), Profile::liveCapture);
        Feed feed;
        feed.run(*writer, 1000.0, std::min(c.videoSeconds, c.audioSeconds));
        const double shared = std::min(c.videoSeconds, c.audioSeconds);
        if (c.videoSeconds > shared)
            feed.run(*writer, 1000.0 + shared, c.videoSeconds - shared, false);
        for (double t = 1000.0 + std::ceil(shared / kBlock) * kBlock; t < 1000.0 + c.audioSeconds;
             t += kBlock)
            appendWhenReady(*writer, at(feed.blocks[0], t));
        const std::optional<QString> path = finalizeAndWait(*writer);
        ASSERT_TRUE(path.has_value());
        const Track video = probeTrack(*path, "v:0");
        const Track audio = probeTrack(*path, "a:0");
        const QStringList lines = logLines(*writer);
        EXPECT_EQ(countLinesStarting(lines, "track ends: video="), 1);
        if (c.outcome) {
            EXPECT_NEAR(video.end(), audio.end(), 0.06);
            EXPECT_EQ(lines.filter(c.outcome).size(), 1) << lines.join('\n').toStdString();
        } else {
            EXPECT_EQ(lines.filter("track pad").size(), 0);
        }
    }
}

TEST(RecordingWriterFile, LiveSoundStartsWithThePictureUnlessItComesAtOnce) {
    struct Case {
        double soundOffset;
        bool headSilence;
    };
    for (const Case& c : {Case{0.5, true}, Case{0.03, false}}) {
        SCOPED_TRACE(c.soundOffset);
        TestSupport::TempDir folder;
        auto writer = makeWriter(folder.filePath("head.mov"), Profile::liveCapture);
        Feed feed;
        feed.run(*writer, 1000.0, c.soundOffset, false);
        feed.run(*writer, 1000.0 + c.soundOffset, 1.0);
        writer->waitUntilIdle();
        const RecordingWriter::Counters counts = writer->counters();
        const double real = counts.audioAppended * kBlock;
        if (c.headSilence) {
            EXPECT_NEAR(counts.audioMediaWrittenSeconds, real + 0.5, 1.0 / 48000);
            EXPECT_TRUE(
                logLines(*writer).contains("silence template built: 1024 frames @ 48000Hz, 4096 bytes"));
        } else {
            EXPECT_NEAR(counts.audioMediaWrittenSeconds, real, 1e-9);
        }
        ASSERT_TRUE(finalizeAndWait(*writer).has_value());
    }
}

// RTSP cameras and the host clock stamp sound in nanoseconds, where a block of 1024 frames at 44.1
// or 48 kHz lasts no whole number of them: a block that starts a rounding before the last one ended
// continues it. None is taken for a step back and left out, and no silence goes in its place.
TEST(RecordingWriterFile, SoundStampedInNanosecondsIsKeptWhole) {
    const auto inNanoseconds = [](const SampleBuffer& sample, double seconds) {
        return sample.withTiming(MediaTime(std::llround(seconds * 1e9), 1'000'000'000),
                                 sample.sampleDuration());
    };
    for (const int rate : {44100, 48000}) {
        SCOPED_TRACE(rate);
        TestSupport::TempDir folder;
        auto writer = makeWriter(folder.filePath("nanoseconds.mov"), Profile::liveCapture);
        const std::vector<SampleBuffer> frames = pictures(30);
        const std::vector<SampleBuffer> blocks = sound(47, rate);
        const double block = 1024.0 / rate;
        int picture = 0;
        int sent = 0;
        for (; sent * block < 2.0; ++sent) {
            const double soundAt = 1000.0 + sent * block;
            for (; 1000.0 + picture * kFrame <= soundAt; ++picture)
                appendWhenReady(*writer,
                                inNanoseconds(frames[picture % frames.size()], 1000.0 + picture * kFrame));
            appendWhenReady(*writer, inNanoseconds(blocks[sent % blocks.size()], soundAt));
        }
        writer->waitUntilIdle();
        const RecordingWriter::Counters counts = writer->counters();
        EXPECT_EQ(counts.audioDroppedBackwards, 0);
        EXPECT_EQ(counts.audioGapCount, 0) << "silence put in for sound that came";
        EXPECT_EQ(counts.audioAppended, sent);
        EXPECT_NEAR(counts.audioMediaWrittenSeconds, sent * block, 1e-6);
        ASSERT_TRUE(finalizeAndWait(*writer).has_value());
    }
}

TEST(RecordingWriterFile, AScreenRecordingKeepsAGapInTheMicrophoneInStep) {
    TestSupport::TempDir folder;
    auto writer = makeWriter(folder.filePath("mic-gap.mp4"), Profile::screen);
    Feed feed;
    feed.run(*writer, 1000.0, 1.0);
    feed.run(*writer, 1001.0, 0.5, false); // the microphone says nothing for half a second
    feed.run(*writer, 1001.5, 1.5);
    writer->waitUntilIdle();
    EXPECT_EQ(writer->counters().audioGapCount, 1);
    const std::optional<QString> path = finalizeAndWait(*writer);
    ASSERT_TRUE(path.has_value());
    EXPECT_FALSE(logLines(*writer).join('\n').contains("silence template"))
        << "a screen recording never makes silence of its own";
    const Track video = probeTrack(*path, "v:0");
    const Track audio = probeTrack(*path, "a:0");
    EXPECT_NEAR(audio.end(), video.end(), 0.06) << "the sound after the gap stays under its picture";
}

// A live source never waits for the encoder, and sound is not dropped because the encoder is busy:
// handed over far faster than pictures of this size can be encoded, every block of sound waits its
// turn. It reaches the growing movie as it is written (a movie cut off by a crash keeps it; no end
// padding hides what was dropped) and the finished movie's sound runs its whole length.
TEST(RecordingWriterFile, SoundWaitsForABusyEncoderAndReachesTheGrowingMovie) {
    TestSupport::TempDir folder;
    RecordingWriter::Options options;
    options.hostClock = FakeClock().function();
    const QString path = folder.filePath("busy.mov");
    auto writer =
        RecordingWriter::create(path, 1280, 720, true, Profile::liveCapture, 4'000'000, 30, options);
    ASSERT_TRUE(writer);
    const std::vector<SampleBuffer> frames = pictures(15, QStringLiteral("1280x720"));
    const std::vector<SampleBuffer> blocks = sound(4);
    const double seconds = 3.0;
    int frame = 0;
    int block = 0;
    for (double video = 0, audio = 0; video < seconds || audio < seconds;) {
        if (video <= audio) {
            writer->appendVideo(at(frames[frame++ % frames.size()], 1000.0 + video));
            video += kFrame;
        } else {
            writer->appendAudio(at(blocks[block++ % blocks.size()], 1000.0 + audio));
            audio += kBlock;
        }
    }
    writer->waitUntilIdle();
    const RecordingWriter::Counters counts = writer->counters();
    ASSERT_GT(counts.audioWaited, 0) << "the encoder was never busy: this run shows nothing";
    EXPECT_EQ(counts.audioDroppedNotReady, 0);
    EXPECT_EQ(counts.audioAppended, block);
    // The movie as a crash would leave it: its sound on disk reaches near the sound sent (the muxer
    // keeps at most a fragment's worth back while pictures stall).
    const double sent = block * kBlock;
    EXPECT_TRUE(QTest::qWaitFor([&] { return probeTrack(path, "a:0").end() > sent - 1.1; }, 20000))
        << "the growing movie's sound ends at " << probeTrack(path, "a:0").end() << " of " << sent;
    const std::optional<QString> finished = finalizeAndWait(*writer);
    ASSERT_TRUE(finished.has_value());
    const Track audio = probeTrack(*finished, "a:0");
    EXPECT_NEAR(audio.end(), sent, 0.05) << logLines(*writer).join('\n').toStdString();
    EXPECT_LT(audio.largestHole(), 0.03) << audio.holes();
    const QStringList lines = logLines(*writer);
    EXPECT_EQ(lines.filter("audio input busy — sound waits for the encoder").size(), 1);
    EXPECT_TRUE(lines.filter("NOT READY").isEmpty()) << lines.join('\n').toStdString();
}

// Sound the source keeps sending while its picture is away is its own, not a gap: it is held while
// the picture stalls, written at its time when the outage fill starts, and the fill's silence keeps
// behind the sound that still arrives. The movie's sound over the outage is the source's tone.
TEST(RecordingWriterFile, SoundTheSourceSendsWhileItsPictureIsAwayIsKept) {
    TestSupport::TempDir folder;
    FakeClock clock;
    RecordingWriter::Options options;
    options.hostClock = clock.function();
    auto writer = makeWriter(folder.filePath("picture-away.mov"), Profile::liveCapture, true, options);
    Feed feed;
    // The host clock runs 500 s behind the source's times; sound arrives 50 ms after its time.
    const auto arrives = [&](double time) { clock.set(time - 500.0 + 0.05); };
    feed.run(*writer, 1000.0, 1.0, true, arrives);
    double t = 1000.0 + std::ceil(1.0 / kBlock) * kBlock;
    for (; t < 1003.0; t += kBlock) {
        arrives(t);
        appendWhenReady(*writer, at(feed.blocks[0], t));
    }
    writer->waitUntilIdle();
    EXPECT_GT(writer->counters().gatedAudioHeld, 0) << "the sound waits while the picture stalls";
    writer->beginBlackFill(); // the watchdog's verdict
    for (; t < 1004.0; t += kBlock) {
        arrives(t);
        appendWhenReady(*writer, at(feed.blocks[0], t));
        std::this_thread::sleep_for(std::chrono::milliseconds(15)); // the fill's ticks run meanwhile
    }
    feed.run(*writer, 1004.2, 1.0, true, arrives);
    const std::optional<QString> path = finalizeAndWait(*writer);
    ASSERT_TRUE(path.has_value());
    const QJsonObject packets =
        ffprobe({"-select_streams", "a:0", "-show_entries", "packet=pts_time,size", *path});
    int tone = 0;
    QStringList silent;
    for (const QJsonValue& value : packets["packets"].toArray()) {
        const double time = value["pts_time"].toString().toDouble();
        if (time < 0.3 || time > 3.7)
            continue;
        if (value["size"].toString().toInt() < 60)
            silent << QString::number(time, 'f', 3);
        else
            ++tone;
    }
    EXPECT_GT(tone, 100);
    EXPECT_TRUE(silent.isEmpty()) << "silence where the source sent sound at "
                                  << silent.join(' ').toStdString() << "\n"
                                  << logLines(*writer).join('\n').toStdString();
}
