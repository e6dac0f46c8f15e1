// The capture session's pieces that need no server: the live presentation clock, the sound monitor's
// bounds, the audio decoder's timing and G.711 output, and the session's track choice and bookkeeping.
#include "Recording/RTSP/LivePresentationClock.h"
#include "Recording/RTSP/RTSPAudioDecoder.h"
#include "Recording/RTSP/RTSPAudioMonitor.h"
#include "Recording/RTSP/RTSPCaptureSession.h"
#include "Recording/RTSP/RTSPMessage.h"

#include "Platform/Media/AudioMonitorOutput.h"
#include "Platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <cmath>

using Platform::MediaTime;
using Platform::Media::SampleBuffer;

namespace {

MediaTime at(double seconds) {
    return MediaTime::fromSeconds(seconds, 90000);
}

// A steady 30 fps feed from `from` to `to` (host seconds), each picture arriving `lag` after its time.
void feed(LivePresentationClock& clock, double from, double to, double lag, double ptsShift = 0) {
    for (double h = from; h < to; h += 1.0 / 30)
        clock.noteArrival(at(h - lag + ptsShift), at(h));
}

TEST(LivePresentationClockTest, SettlesAtTheFastestArrivalPlusOneSecond) {
    LivePresentationClock clock;
    clock.noteArrival(at(100.0 - 0.9), at(100.0)); // one late burst at the start
    feed(clock, 100.1, 102.4, 0.2);
    EXPECT_FALSE(clock.isSettled());
    feed(clock, 102.4, 102.7, 0.2);
    ASSERT_TRUE(clock.isSettled());
    EXPECT_NEAR(clock.offset(), 1.2, 1e-6);
    EXPECT_NEAR(clock.timelineSeconds(103.0), 103.0 - 1.2, 1e-3) << "the timeline reads presentation times";
}

TEST(LivePresentationClockTest, RelevelsOnlyWhenTheFeedJumpsMoreThanThreeSeconds) {
    struct Case {
        double jump;
        int relevels;
    };
    for (const Case c : {Case{5.0, 1}, Case{-5.0, 1}, Case{2.9, 0}}) {
        SCOPED_TRACE(c.jump);
        LivePresentationClock clock;
        feed(clock, 10.0, 13.0, 0.2);
        ASSERT_TRUE(clock.isSettled());
        feed(clock, 13.0, 18.0, 0.2, -c.jump); // pictures now stamped `jump` earlier or later
        EXPECT_EQ(clock.relevelCount(), c.relevels);
        EXPECT_NEAR(clock.offset(), c.relevels ? 1.2 + c.jump : 1.2, 1e-6);
    }
}

TEST(LivePresentationClockTest, SlewsTowardsTheSoundByAtMostOneMillisecondPerSecond) {
    LivePresentationClock clock;
    feed(clock, 10.0, 13.0, 0.2);
    ASSERT_NEAR(clock.offset(), 1.2, 1e-6);
    clock.slewTowardsSound(at(13.0), 1.0, 1.2 + 0.2); // 0.2 s away: not trusted
    EXPECT_NEAR(clock.offset(), 1.2, 1e-9);
    for (int second = 0; second < 400; ++second)
        clock.slewTowardsSound(at(13.0 + second), 1.0, clock.offset() + 0.1);
    EXPECT_NEAR(clock.offset(), 1.2 + 0.25, 1e-9) << "never beyond the settled offset ± 0.25 s";
    LivePresentationClock fresh;
    feed(fresh, 10.0, 13.0, 0.2);
    fresh.slewTowardsSound(at(13.0), 2.0, 1.3);
    EXPECT_NEAR(fresh.offset(), 1.2 + 0.002, 1e-9);
    fresh.stop();
    fresh.noteArrival(at(20.0), at(30.0));
    EXPECT_FALSE(fresh.isSettled()) << "a stopped clock ignores arrivals";
}

SampleBuffer tone(double start, int frames, int rate) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * 2, 100);
    return SampleBuffer::audio(Platform::Media::AudioStreamDescription::int16(rate, 2),
                               Platform::Media::AudioBlock::copyOf(samples.data(), samples.size() * 2),
                               frames, MediaTime::fromSeconds(start, rate));
}

TEST(RTSPAudioMonitorTest, HoldsAtMostEightSecondsWhileTheClockSettlesAndDropsLateSound) {
    auto clock = std::make_shared<LivePresentationClock>();
    RTSPAudioMonitor monitor(clock, nullptr);
    monitor.start();
    for (int i = 0; i < 500; ++i) // 10 s of 20 ms buffers
        monitor.enqueue(tone(50.0 + i * 0.02, 960, 48000));
    EXPECT_EQ(monitor.pendingCount(), 400u);
    EXPECT_EQ(monitor.pendingDropped(), 100);
    EXPECT_EQ(monitor.handedOver(), 0) << "nothing plays before the clock settles";

    // The clock settles with the newest 8 s of sound mostly in the past of its timeline.
    feed(*clock, 100.0, 103.0, 0.0, -45.0); // timeline ≈ host − 46
    ASSERT_TRUE(clock->isSettled());
    // Counted on the monitor's queue in the same turn as the drain: its own pump drains there too.
    int stale = 0, handed = 0;
    std::size_t pending = 0;
    monitor.queue().sync([&] {
        monitor.drain(103.0 + 1.0); // timeline at 58.0
        stale = monitor.staleDropped();
        handed = monitor.handedOver();
        pending = monitor.pendingCount();
    });
    EXPECT_GT(stale, 0);
    EXPECT_EQ(stale + handed + static_cast<int>(pending), 400);
    monitor.stop();
    monitor.enqueue(tone(70.0, 960, 48000));
    EXPECT_EQ(monitor.pendingCount(), 0u) << "a stopped monitor ignores sound";
}

TEST(AudioMonitorOutputTest, WithoutADeviceSoundIsTimedByTheHostClockAndMutingIsKept) {
    Platform::Media::AudioMonitorOutput output(8000, 2);
    if (output.hasDevice())
        GTEST_SKIP() << "this machine has a sound device";
    EXPECT_EQ(output.playedSeconds(), 0.0);
    std::vector<std::int16_t> samples(1600 * 2, 7);
    output.push(samples.data(), 1600); // 0.2 s
    output.setMuted(true);
    EXPECT_TRUE(output.isMuted());
    QThread::msleep(300);
    EXPECT_NEAR(output.playedSeconds(), 0.2, 1e-6) << "never more than was pushed";
    EXPECT_EQ(output.queuedSeconds(), 0.0);
}

SDPDescription::MediaTrack pcmuTrack() {
    SDPDescription::MediaTrack track;
    track.kind = SDPDescription::MediaTrack::Kind::Audio;
    track.encodingName = "PCMU";
    track.clockRate = 8000;
    return track;
}

TEST(RTSPAudioDecoderTest, PCMUPacketBecomesOneStereoBufferOnTheTimeline) {
    auto decoder = RTSPAudioDecoder::make(pcmuTrack());
    ASSERT_TRUE(decoder);
    std::vector<SampleBuffer> out;
    decoder->onSampleBuffer = [&](const SampleBuffer& buffer) { out.push_back(buffer); };
    decoder->timeline.anchorHost = at(500.0);
    decoder->timeline.lastRTPTimestamp = 1000;
    RTPPacket packet;
    packet.timestamp = 1000 + 800; // 0.1 s after the anchor
    packet.payload = QByteArray(160, char(0x80));
    decoder->handle(packet);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].numSamples(), 160);
    EXPECT_EQ(out[0].dataBuffer().length, 640u);
    EXPECT_NEAR(out[0].duration().seconds(), 0.02, 1e-9);
    EXPECT_NEAR(out[0].presentationTime().seconds(), 500.1, 1e-6);
    const auto* pcm = reinterpret_cast<const std::int16_t*>(out[0].dataBuffer().data());
    EXPECT_NE(pcm[0], 0);
    EXPECT_EQ(pcm[0], pcm[1]) << "mono goes to both channels";

    // A negative correction: sound at or before the high-water mark is dropped until it passes it.
    decoder->alignmentOffset = MediaTime::fromSeconds(-0.05, 90000);
    decoder->alignmentHighWater = decoder->lastEmittedTime;
    packet.timestamp += 160; // 0.12 s, placed at 0.07 s
    decoder->handle(packet);
    EXPECT_EQ(decoder->droppedToAlignment(), 1);
    packet.timestamp += 400; // 0.17 s, placed at 0.12 s
    decoder->handle(packet);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_FALSE(decoder->alignmentHighWater);
    EXPECT_TRUE(decoder->decodeSummary().endsWith("alignment=-50ms droppedToAlignment=1"));
}

TEST(RTSPAudioDecoderTest, AACUnitsContinueEachOtherWithinATenthOfASecond) {
    const double frame = 1024.0 / 48000;
    struct Case {
        double packetOffset; // from the expected continuation
        double expected;     // the unit's time, from the expected continuation
    };
    for (const Case c : {Case{0.03, 0.0001}, Case{-0.03, 0.0}, Case{0.2, 0.2}, Case{-0.2, -0.2}}) {
        std::optional<double> next;
        EXPECT_DOUBLE_EQ(RTSPAudioDecoder::continuedUnitTime(10.0, next, frame), 10.0);
        const double expectedStart = 10.0 + frame;
        EXPECT_NEAR(RTSPAudioDecoder::continuedUnitTime(expectedStart + c.packetOffset, next, frame),
                    expectedStart + c.expected, 1e-9);
    }
    EXPECT_FALSE(RTSPAudioDecoder::make([] {
        auto track = pcmuTrack();
        track.encodingName = "MPEG4-GENERIC";
        track.formatParameters.insert("config", "F8"); // one byte: the fields do not fit
        return track;
    }()));
}

TEST(RTSPCaptureSessionPartsTest, ChoosesH264VideoAndDecodableSound) {
    struct Case {
        const char* sdp;
        QStringList chosen;
        std::optional<QString> failureDetail;
    };
    const QString video = "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n";
    const Case cases[] = {
        {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", {}, QString()},
        {"m=video 0 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n", {}, QString("H265")},
        {"", {"H264"}, std::nullopt},
        {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n", {"H264", "PCMU"}, std::nullopt},
        {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 OPUS/48000\r\n", {"H264"}, std::nullopt},
        // Sound whose clock cannot be timed: the picture is recorded without it.
        {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/4294967296\r\n", {"H264"}, std::nullopt},
        {"m=audio 0 RTP/AVP 0\r\na=rtpmap:0 PCMU/0\r\n", {"H264"}, std::nullopt},
        {"m=audio 0 RTP/AVP 97\r\na=rtpmap:97 MPEG4-GENERIC/2000000/2\r\na=fmtp:97 config=1210\r\n",
         {"H264"},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sdp);
        const bool withVideo = !QString(c.sdp).startsWith("m=video") && !c.failureDetail;
        const SDPDescription sdp("v=0\r\n" + (withVideo ? video : QString()) + c.sdp);
        const auto result = RTSPCaptureSession::chooseTracks(sdp);
        if (c.failureDetail) {
            ASSERT_TRUE(std::holds_alternative<RTSPFailure>(result));
            EXPECT_EQ(std::get<RTSPFailure>(result).kind, RTSPFailure::Kind::NoPlayableVideoTrack);
            EXPECT_EQ(std::get<RTSPFailure>(result).detail, *c.failureDetail);
            continue;
        }
        QStringList names;
        for (const auto& track : std::get<QList<SDPDescription::MediaTrack>>(result))
            names << track.encodingName;
        EXPECT_EQ(names, c.chosen);
        EXPECT_FALSE(RTSPMessage::selectionProblem(std::get<QList<SDPDescription::MediaTrack>>(result)))
            << "the connection sets up what is chosen";
    }
}

TEST(RTSPCaptureSessionPartsTest, ReadsLoginsParameterSetsAndFrameIntervals) {
    EXPECT_EQ(RTSPCaptureSession::credentialsFromURL(QUrl("rtsp://co%20ach:p%40ss@cam/live")),
              (RTSPCredentials{"co ach", "p@ss"}));
    EXPECT_EQ(RTSPCaptureSession::credentialsFromURL(QUrl("rtsp://coach@cam/live")),
              (RTSPCredentials{"coach", ""}));
    EXPECT_FALSE(RTSPCaptureSession::credentialsFromURL(QUrl("rtsp://:pw@cam/live")));
    EXPECT_FALSE(RTSPCaptureSession::credentialsFromURL(QUrl("rtsp://cam/live")));

    EXPECT_EQ(
        RTSPCaptureSession::parameterSets("Z0IAHpWoKA9k,aM48gA==,"),
        (QList<QByteArray>{QByteArray::fromBase64("Z0IAHpWoKA9k"), QByteArray::fromBase64("aM48gA==")}));
    EXPECT_EQ(RTSPCaptureSession::parameterSets("Z0IAHpWoKA9k,not*base64"),
              QList<QByteArray>{QByteArray::fromBase64("Z0IAHpWoKA9k")});

    std::vector<std::int64_t> intervals;
    std::optional<std::uint32_t> previous;
    for (const std::uint32_t t : {0u, 3000u, 3000u, 3090u, 93090u, 96090u, 4294967000u, 2704u})
        RTSPCaptureSession::noteFrameInterval(intervals, previous, t);
    EXPECT_EQ(intervals, (std::vector<std::int64_t>{3000, 3000, 3000}))
        << "0, 90 and 90000 ticks are not steps; "
           "the step across the wrap is";
    for (std::uint32_t i = 0; i < 200; ++i)
        RTSPCaptureSession::noteFrameInterval(intervals, previous, 10000 + i * 3000);
    EXPECT_EQ(intervals.size(), 120u);

    EXPECT_EQ(RTSPCaptureSession::gapSummary("shown", {0.1, 0.2, 0.3, 0.4}), "shown n/a");
    EXPECT_EQ(RTSPCaptureSession::gapSummary("decoded", {0.05, 0.03, 0.2, 0.04, 0.033}),
              "decoded median=0.040 p99=0.200 max=0.200 over100ms=1/5");
}

TEST(RTSPCaptureSessionPartsTest, SoundCorrectionsWithinTheirLimitsAreApplied) {
    using Correction = RTSPCaptureSession::SoundCorrection;
    const std::pair<double, Correction> cases[] = {
        {0.004, Correction::agree},        {-0.005, Correction::agree}, {0.12, Correction::holdBack},
        {3.0, Correction::holdBack},       {3.5, Correction::tooFar},   {-0.2, Correction::bringForward},
        {-0.25, Correction::bringForward}, {-0.3, Correction::tooFar},  {std::nan(""), Correction::tooFar},
    };
    for (const auto& [correction, expected] : cases)
        EXPECT_EQ(RTSPCaptureSession::soundCorrection(correction), expected) << correction;
}

TEST(RTSPCaptureSessionPartsTest, AnUnstartedSessionStopsTwiceAndOffersItsPreview) {
    RTSPCaptureSession session;
    EXPECT_EQ(session.outputWidth(), 0);
    EXPECT_EQ(session.previewDelaySeconds(), 1.0);
    EXPECT_TRUE(session.displayLayer().surface);
    EXPECT_EQ(session.displayLayer().player, nullptr);
    session.stop();
    session.stop();
    EXPECT_FALSE(session.hasAudio());
}

} // namespace

namespace {

TEST(RTSPAudioDecoderTest, AACThatDecodesToNothingRebuildsTheDecoderEverySecondUnit) {
    SDPDescription::MediaTrack track = pcmuTrack();
    track.encodingName = "MPEG4-GENERIC";
    track.clockRate = 44100;
    track.formatParameters.insert("config", "1210");
    auto decoder = RTSPAudioDecoder::make(track);
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->sourceSampleRate(), 44100);
    EXPECT_EQ(decoder->sourceChannels(), 2);
    int buffers = 0;
    decoder->onSampleBuffer = [&](const SampleBuffer&) { ++buffers; };
    RTPPacket packet;
    // AU headers: 16 bits, one unit of 4 bytes (13-bit size 4, 3-bit index 0); the unit is garbage.
    packet.payload = QByteArray::fromHex("00100020") + QByteArray::fromHex("ffffffff");
    for (int i = 0; i < 3; ++i) {
        packet.timestamp = 1024u * static_cast<std::uint32_t>(i);
        decoder->handle(packet);
    }
    EXPECT_EQ(buffers, 0);
    EXPECT_EQ(decoder->converterRebuilds(), 1);
    EXPECT_TRUE(decoder->decodeSummary().startsWith(
        "audio decoded frames=0 (0.0s) emptyPackets=3 converterRebuilds=1"))
        << decoder->decodeSummary().toStdString();
}

} // namespace
