// The sound path without a device: a timeline's sound with padding and silence, and tempo changes
// that keep the pitch.
#include "MediaTestSupport.h"

#include "Platform/Media/AudioTempo.h"
#include "Platform/Media/AudioTimelineSource.h"
#include "Platform/Media/PlaybackTimeline.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Platform;
using namespace Platform::Media;
using TestSupport::MediaFixtures;
using TestSupport::MovieRecipe;

namespace {

// Drives the sound path and judges what comes out by length and loudness instead of exact sample
// values. The timeline tests generate a movie, load it as an asset, build a timeline from it and
// drain that through the read loop into one interleaved buffer, which the level and length helpers
// then measure. The tempo test skips the timeline and feeds a generated tone straight to the tempo
// filter. Source, filter and helpers must agree on the rate and channel count below, or seconds
// would no longer map to the right samples.
constexpr int kRate = 48000;
constexpr int kChannels = 2;

std::shared_ptr<MediaAsset> assetFor(const MovieRecipe& recipe) {
    return MediaAsset::loadSync(MediaLocation::localFile(MediaFixtures::movie(recipe)));
}

// The whole sound of a timeline from `from`, as read by the player's audio worker.
std::vector<float> readAll(const std::shared_ptr<const PlaybackTimeline>& timeline, double from = 0) {
    AudioTimelineSource source(timeline, kRate, kChannels);
    source.seek(MediaTime::fromSeconds(from));
    std::vector<float> samples;
    // Each read adds to the same vector, and a result of zero marks the end, so the final size
    // gives the total length.
    while (source.read(samples, 1024, {}) > 0) {}
    return samples;
}

// Root-mean-square level (the fixtures' tone is at 1/8 of full scale: about 0.06) of [start, end) seconds of
// interleaved samples.
double level(const std::vector<float>& samples, double start, double end) {
    // The time is cut to a whole frame before it is multiplied by the channels, so a window never
    // starts between two channels: 0.1 s is frame 4800, index 9600.
    const auto first = static_cast<std::size_t>(start * kRate) * kChannels;
    const auto last = std::min(samples.size(), static_cast<std::size_t>(end * kRate) * kChannels);
    double sum = 0;
    for (std::size_t i = first; i < last; ++i)
        sum += samples[i] * samples[i];
    // An empty window, or one that begins past the end, also gives 0.0. A check for silence
    // therefore means something only beside a check of the length.
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

double seconds(const std::vector<float>& samples) {
    return static_cast<double>(samples.size()) / kChannels / kRate;
}

} // namespace

TEST(AudioTimelineSource, PadsAShortSoundTrackWithSilenceToTheItemsEnd) {
    MovieRecipe recipe;
    recipe.audioDurationSeconds = 1.0; // the picture runs 2 s
    MediaError error;
    const auto timeline = PlaybackTimeline::forAsset(assetFor(recipe), &error);
    ASSERT_TRUE(timeline);
    const auto samples = readAll(timeline);
    EXPECT_NEAR(seconds(samples), timeline->duration().seconds(), 0.001);
    EXPECT_GT(level(samples, 0.1, 0.9), 0.03);
    // The padding must be exact zeros, not merely quiet. Both windows stay 0.1 s away from the end
    // of the track at 1 s.
    EXPECT_EQ(level(samples, 1.1, 2.0), 0.0);
}

TEST(AudioTimelineSource, PlaysASoundTrackLongerThanThePicture) {
    MovieRecipe recipe;
    recipe.audioDurationSeconds = 3.0;
    MediaError error;
    const auto timeline = PlaybackTimeline::forAsset(assetFor(recipe), &error);
    ASSERT_TRUE(timeline);
    // Of the 1.5 s that remain, the picture covers only the first half second, so the level below
    // is mostly that of sound without a picture.
    const auto samples = readAll(timeline, 1.5);
    EXPECT_NEAR(seconds(samples), 1.5, 0.05);
    EXPECT_GT(level(samples, 0.1, 1.4), 0.03) << "sound goes on after the last frame";
}

TEST(AudioTimelineSource, CompositionIsSilentInGapsAndForSilentSources) {
    MovieRecipe withSound;
    withSound.durationSeconds = 1;
    MovieRecipe silent = withSound;
    silent.withAudio = false;
    const auto loud = assetFor(withSound);
    const auto quiet = assetFor(silent);
    Composition composition;
    composition.appendSegment(loud->url(), {MediaTime::zero(), MediaTime::fromSeconds(1)});
    composition.appendSegment(quiet->url(), {MediaTime::zero(), MediaTime::fromSeconds(1)});
    CompositionSegment last;
    last.sourceUrl = loud->url();
    // A range is a start and a length: this one takes 0.25 to 0.75 s of the source and fills 2.5
    // to 3.0 s of the timeline.
    last.sourceRange = {MediaTime::fromSeconds(0.25), MediaTime::fromSeconds(0.5)};
    last.destinationStart = MediaTime::fromSeconds(2.5); // after half a second of nothing
    composition.addSegment(last);
    MediaError error;
    const auto timeline =
        PlaybackTimeline::forComposition(composition, {{loud->url(), loud}, {quiet->url(), quiet}}, &error);
    ASSERT_TRUE(timeline) << error.description.toStdString();

    const auto samples = readAll(timeline);
    EXPECT_NEAR(seconds(samples), 3.0, 0.001);
    EXPECT_GT(level(samples, 0.05, 0.95), 0.03);
    EXPECT_EQ(level(samples, 1.0, 2.5), 0.0) << "a source without sound, then a gap";
    EXPECT_GT(level(samples, 2.55, 2.95), 0.03);

    // Starting in the middle of a segment lands on the same samples.
    const auto tail = readAll(timeline, 2.75);
    // 2.75 s is 0.25 s into the last segment, which leaves 0.25 s to read.
    EXPECT_NEAR(seconds(tail), 0.25, 0.001);
    EXPECT_GT(level(tail, 0.0, 0.2), 0.03);
}

TEST(AudioTempo, ChangesTheSpeedButKeepsThePitch) {
    // One second of a 440 Hz tone.
    std::vector<float> tone(static_cast<std::size_t>(kRate) * kChannels);
    for (int i = 0; i < kRate; ++i)
        tone[2 * i] = tone[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * i / kRate));
    struct Case {
        double rate;
    };
    for (const Case c : {Case{0.5}, Case{2.0}, Case{4.0}}) {
        AudioTempo tempo(kRate, kChannels);
        ASSERT_TRUE(tempo.setRate(c.rate));
        std::vector<float> out;
        // The last block is shorter: 46 blocks of 1024 frames make 47104, which leaves 896.
        for (int offset = 0; offset < kRate; offset += 1024)
            tempo.process(tone.data() + static_cast<std::size_t>(offset) * kChannels,
                          std::min(1024, kRate - offset), out);
        const double produced = seconds(out);
        // Expected lengths are 2, 0.5 and 0.25 s. The tolerance leaves room for sound still held
        // in the filter, as nothing drains it after the last block.
        EXPECT_NEAR(produced, 1.0 / c.rate, 0.15) << "rate " << c.rate;
        // Rising zero crossings per second of output stay near 440 whatever the rate.
        int crossings = 0;
        const std::size_t frames = out.size() / kChannels;
        const std::size_t skip = frames / 10; // past the filter's start-up
        for (std::size_t i = skip + 1; i < frames - skip; ++i)
            if (out[2 * (i - 1)] < 0 && out[2 * i] >= 0)
                ++crossings;
        // Both ends are left out of the count and of the time. At rate 2, about 24000 frames leave
        // 19200, or 0.4 s, with some 176 crossings; plain resampling would give 880 Hz instead.
        const double hertz = crossings / (static_cast<double>(frames - 2 * skip) / kRate);
        EXPECT_NEAR(hertz, 440.0, 25.0) << "rate " << c.rate;
    }
    AudioTempo tempo(kRate, kChannels);
    EXPECT_FALSE(tempo.setRate(8.0));
}
