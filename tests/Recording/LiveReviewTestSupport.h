#pragma once

// Shared by the live-review tests that run a whole capture: a recording writer that feeds its live
// review, sound and pictures interleaved by time as a capture delivers them.

#include "RecordingTestSupport.h"

#include "Recording/LiveHLSWriter.h"

#include <functional>
#include <vector>

namespace LiveReviewTest {

// A capture of pictures of `pictureSize` (320 x 240 unless given) at 30 per second with 48 kHz stereo sound
// into `recording`, whose live review is `review`; the host clock follows the samples. Each sample waits
// until both writers take more (the samples come faster than real time). `keepGoing` is asked before each
// sample and gets the seconds fed so far; the capture ends when it answers false.
class Capture {
public:
    Capture(RecordingWriter& recording, LiveHLSWriter& review, RecordingTest::FakeClock& clock,
            const QString& pictureSize = QStringLiteral("320x240"))
        : m_recording(recording)
        , m_review(review)
        , m_clock(clock)
        , m_frames(RecordingTest::pictures(30, pictureSize))
        , m_blocks(RecordingTest::sound(47)) {}

    void run(const std::function<bool(double seconds)>& keepGoing) {
        while (keepGoing(std::min(m_video, m_audio) - kStart)) {
            const bool nextIsVideo = m_video <= m_audio;
            m_clock.set(nextIsVideo ? m_video : m_audio);
            if (nextIsVideo) {
                RecordingTest::appendWhenReady(m_recording,
                                               RecordingTest::at(m_frames[m_frame++ % 30], m_video));
                m_video = kStart + m_frame * RecordingTest::kFrame;
            } else {
                RecordingTest::appendWhenReady(m_recording,
                                               RecordingTest::at(m_blocks[m_block++ % 47], m_audio));
                m_audio += RecordingTest::kBlock;
            }
            m_recording.waitUntilIdle();
            EXPECT_TRUE(QTest::qWaitFor([&] { return m_review.isEncoderReady(); }, 20000));
            m_review.drainForTesting();
        }
    }
    // Feeds `seconds` of capture.
    void feed(double seconds) {
        run([seconds](double fed) { return fed < seconds; });
    }

private:
    static constexpr double kStart = 1000.0;
    RecordingWriter& m_recording;
    LiveHLSWriter& m_review;
    RecordingTest::FakeClock& m_clock;
    std::vector<Platform::Media::SampleBuffer> m_frames;
    std::vector<Platform::Media::SampleBuffer> m_blocks;
    double m_video = kStart;
    double m_audio = kStart;
    int m_frame = 0;
    int m_block = 0;
};

} // namespace LiveReviewTest
