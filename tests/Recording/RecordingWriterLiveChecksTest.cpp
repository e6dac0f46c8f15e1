// The live checks of the recording writer: samples a live source should never have sent are
// dropped with one log line each (or counted), and the recording goes on; audio is held while the
// picture stalls and released when it returns.
#include "RecordingTestSupport.h"

#include "support/TempDir.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
}

using namespace RecordingTest;
using Platform::Media::AudioBlock;
using Platform::Media::AudioStreamDescription;

namespace {

// Sends a live-capture writer good samples mixed with a faulty or badly timed one, then reads its
// counters and log to see what was dropped, held or written. Appended samples are worked on later,
// so the tests call waitUntilIdle before they read a result or move the clock. The FakeClock
// stands for host time and is separate from the times stamped on the samples; the stall tests move
// the clock alone. Each test ends its writer with finalize or discard.
std::shared_ptr<RecordingWriter> liveWriter(const QString& path, const FakeClock& clock) {
    RecordingWriter::Options options;
    // The function goes on following the caller's clock, so a later clock.set is seen by a writer
    // that already exists.
    options.hostClock = clock.function();
    auto writer = RecordingWriter::create(path, 320, 240, true, RecordingWriter::Profile::liveCapture,
                                          1'000'000, 30, options);
    EXPECT_NE(writer, nullptr);
    return writer;
}

// A BGRA picture whose buffer holds fewer bytes than its rows need.
SampleBuffer truncatedPicture(double time) {
    // The frame claims 240 rows of 320 * 4 bytes, 307200 in all, over a buffer of 4096. Reading it
    // by its stated size would run past the end, so the size must be checked first.
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_BGRA;
    frame->width = 320;
    frame->height = 240;
    frame->buf[0] = av_buffer_allocz(4096);
    frame->data[0] = frame->buf[0]->data;
    frame->linesize[0] = 320 * 4;
    // The shared frame hands its deleter a const pointer, while av_frame_free wants the address of
    // a changeable one. Freeing the frame also drops its reference to the buffer.
    Platform::Media::SharedFrame shared(frame, [](const AVFrame* f) {
        AVFrame* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
    return SampleBuffer::video(shared, MediaTime::fromSeconds(time, 90000), MediaTime(1, 30));
}

// Bytes and frames are given separately so that they can disagree: 1024 frames of 16-bit stereo
// need 4096 bytes, and the cases below pass 100.
SampleBuffer soundBlock(const AudioStreamDescription& format, std::size_t bytes, int frames, double time) {
    return SampleBuffer::audio(format, AudioBlock::zeroed(bytes), frames,
                               MediaTime::fromSeconds(time, 90000));
}

} // namespace

TEST(RecordingWriterLiveChecks, SamplesNoLiveSourceShouldSendAreDroppedWithOneLineEach) {
    const AudioStreamDescription stereo = AudioStreamDescription::int16(48000, 2);
    const std::vector<SampleBuffer> frames = pictures(4);
    const std::vector<SampleBuffer> blocks = sound(4);
    struct Case {
        const char* name;
        std::function<void(RecordingWriter&)> send;
        QString line;
    };
    const std::vector<Case> cases = {
        {"invalid picture",
         [&](RecordingWriter& w) {
             SampleBuffer bad = at(frames[1], 1000.05);
             bad.setValid(false);
             w.appendVideo(bad);
         },
         "dropped structurally invalid video sample"},
        {"tiny picture", [&](RecordingWriter& w) { w.appendVideo(at(pictures(1, "14x240")[0], 1000.05)); },
         "dropped video sample with unexpected dims 14x240"},
        {"other aspect", [&](RecordingWriter& w) { w.appendVideo(at(pictures(1, "320x100")[0], 1000.05)); },
         "dropping aspect-mismatched video 320x100 (file 320x240)"},
        {"smaller, same aspect",
         [&](RecordingWriter& w) { w.appendVideo(at(pictures(1, "160x120")[0], 1000.05)); },
         "resolution changed 320x240 → 160x120, appending scaled"},
        {"truncated picture", [&](RecordingWriter& w) { w.appendVideo(truncatedPicture(1000.05)); },
         "dropped truncated video sample (4096 < 307200)"},
        {"data not ready",
         [&](RecordingWriter& w) {
             // One block after the first, so the time is right and the ready flag is the one thing
             // wrong with it.
             SampleBuffer bad = at(blocks[1], 1000.0 + kBlock);
             bad.setDataReady(false);
             w.appendAudio(bad);
         },
         "dropped structurally invalid audio sample"},
        {"truncated sound",
         [&](RecordingWriter& w) { w.appendAudio(soundBlock(stereo, 100, 1024, 1000.03)); },
         "dropped truncated audio sample (100 < 4096)"},
        {"runt without sizes",
         [&](RecordingWriter& w) {
             // The same 100 bytes as in the case before. Without sample sizes the block is
             // reported and counted as a runt instead of as truncated.
             SampleBuffer runt = soundBlock(stereo, 100, 1024, 1000.03);
             runt.setHasSampleSizes(false);
             w.appendAudio(runt);
         },
         "dropped runt audio sample #1 (100 bytes < 4096 required for 1 plane(s))"},
        {"mono after stereo",
         [&](RecordingWriter& w) {
             // The 2048 bytes are right for 1024 mono frames, so the block is complete in itself
             // and is refused because the track began in stereo.
             w.appendAudio(soundBlock(AudioStreamDescription::int16(48000, 1), 2048, 1024, 1000.03));
         },
         "dropped audio sample with MUTATED format (sr 48000→48000 ch 2→1 bpf 4→2 flags 12→12)"},
        {"too long",
         [&](RecordingWriter& w) {
             SampleBuffer wild = at(blocks[1], 1000.03);
             // The duration is per frame, so the block's length is this value times 1024.
             wild.setSampleDuration(MediaTime(1200, 1024 * 1000)); // 1.2 s over 1024 frames
             w.appendAudio(wild);
         },
         "dropped audio sample with wild duration 1.2s"},
        {"thirty seconds ahead", [&](RecordingWriter& w) { w.appendAudio(at(blocks[1], 1040.0)); },
         "dropped audio sample with wild PTS jump (40s) — re-anchored to it, the next sample is judged "
         "against "
         "this clock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir folder;
        FakeClock clock;
        auto writer = liveWriter(folder.filePath("checked.mov"), clock);
        // The first picture and block set what the checks compare against: 320x240, 48 kHz stereo
        // and a time of 1000 s.
        writer->appendVideo(at(frames[0], 1000.0));
        writer->appendAudio(at(blocks[0], 1000.0));
        c.send(*writer);
        // Stamped 1000.1, after the 1000.05 of the pictures sent by the cases, so it cannot be
        // refused for going backwards.
        writer->appendVideo(at(frames[2], 1000.0 + 3 * kFrame));
        writer->waitUntilIdle();
        // On a string list, contains compares whole lines, so the wording and the numbers must
        // match exactly.
        EXPECT_TRUE(logLines(*writer).contains(c.line)) << logLines(*writer).join('\n').toStdString();
        // The smaller picture of the same shape is scaled and written, which makes three. In the
        // other cases just the two good pictures count.
        EXPECT_EQ(writer->counters().videoAppended, QString(c.name) == "smaller, same aspect" ? 3 : 2)
            << "the recording goes on";
        EXPECT_TRUE(finalizeAndWait(*writer).has_value());
    }
}

TEST(RecordingWriterLiveChecks, RuntsAreCountedAndLoggedAtTheFirstAndEveryHundredth) {
    TestSupport::TempDir folder;
    FakeClock clock;
    auto writer = liveWriter(folder.filePath("runts.mov"), clock);
    writer->appendVideo(at(pictures(1)[0], 1000.0));
    // The block has no time of its own; the loop stamps it. It holds 64 bytes where 4096 are
    // needed.
    SampleBuffer runt = SampleBuffer::audio(AudioStreamDescription::int16(48000, 2), AudioBlock::zeroed(64),
                                            1024, MediaTime::invalid());
    runt.setHasSampleSizes(false);
    for (int i = 0; i < 250; ++i)
        writer->appendAudio(at(runt, 1000.0 + i * kBlock));
    writer->waitUntilIdle();
    EXPECT_EQ(writer->counters().runtAudioDropped, 250);
    const QStringList runts = logLines(*writer).filter("dropped runt audio sample #");
    ASSERT_EQ(runts.size(), 3);
    // The space after the number matters: without it, "#1" would also match "#100".
    EXPECT_TRUE(runts[0].startsWith("dropped runt audio sample #1 "));
    EXPECT_TRUE(runts[1].startsWith("dropped runt audio sample #100 "));
    EXPECT_TRUE(runts[2].startsWith("dropped runt audio sample #200 "));
    discardAndWait(*writer);
}

TEST(RecordingWriterLiveChecks, SoundIsHeldWhileThePictureStallsAndReleasedWhenItReturns) {
    struct Case {
        double runsAt; // host seconds when the sound's work item runs; the picture was written at 1000
        bool held;
    };
    const std::vector<SampleBuffer> blocks = sound(3);
    // The two times lie on either side of the stall limit: 0.7 s after the picture the sound is
    // still written, 0.8 s after it the sound is held.
    for (const Case& c : {Case{1000.7, false}, Case{1000.8, true}}) {
        SCOPED_TRACE(c.runsAt);
        TestSupport::TempDir folder;
        FakeClock clock;
        auto writer = liveWriter(folder.filePath("held.mov"), clock);
        const std::vector<SampleBuffer> frames = pictures(2);
        writer->appendVideo(at(frames[0], 1000.0));
        // The picture must be written before the clock moves, or its write would be noted at the
        // later time and no stall would be seen.
        writer->waitUntilIdle();
        clock.set(c.runsAt);
        writer->appendAudio(at(blocks[0], 1000.0));
        writer->waitUntilIdle();
        RecordingWriter::Counters counts = writer->counters();
        EXPECT_EQ(counts.gatedAudioHeld, c.held ? 1 : 0);
        EXPECT_EQ(counts.audioAppended, c.held ? 0 : 1);
        EXPECT_EQ(logLines(*writer).contains("holding audio: video stalled 0.80s"), c.held);
        writer->appendVideo(at(frames[1], 1000.0 + kFrame));
        writer->waitUntilIdle();
        counts = writer->counters();
        // The held count is what waits at this moment, so it falls back to 0, while the released
        // count keeps the total.
        EXPECT_EQ(counts.gatedAudioHeld, 0);
        EXPECT_EQ(counts.gatedAudioReleased, c.held ? 1 : 0);
        EXPECT_EQ(counts.audioAppended, 1) << "held sound reaches the file once the picture is back";
        discardAndWait(*writer);
    }
}

TEST(RecordingWriterLiveChecks, HeldSoundIsDroppedAllAtOnceWhenItOutgrowsThirtySeconds) {
    TestSupport::TempDir folder;
    FakeClock clock;
    auto writer = liveWriter(folder.filePath("budget.mov"), clock);
    writer->appendVideo(at(pictures(1)[0], 1000.0));
    writer->waitUntilIdle();
    // A hundred seconds after the picture is far past the stall limit, so every block sent from
    // here on is held.
    clock.set(1100.0);
    const SampleBuffer block = sound(1)[0];
    // The held sound spans 29 s, just inside the limit, and the steps of at most 10 s are not
    // taken for a wild jump in time.
    for (double t : {1000.0, 1010.0, 1020.0, 1029.0})
        writer->appendAudio(at(block, t));
    writer->waitUntilIdle();
    EXPECT_EQ(writer->counters().gatedAudioHeld, 4);
    writer->appendAudio(at(block, 1030.5)); // 30.5 s after the oldest held one
    writer->waitUntilIdle();
    const RecordingWriter::Counters counts = writer->counters();
    // Dropping the oldest block alone would have brought the span down to 20.5 s, yet all four go
    // together.
    EXPECT_EQ(counts.gatedAudioDroppedOverBudget, 4);
    EXPECT_EQ(counts.gatedAudioHeld, 1) << "the new sample is kept";
    discardAndWait(*writer);
}
