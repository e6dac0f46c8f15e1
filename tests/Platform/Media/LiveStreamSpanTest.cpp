// Where a remote stream's sliding playlist lies on its player's timeline.
#include "Platform/Media/LiveStreamSpan.h"

#include <gtest/gtest.h>

#include <vector>

using Platform::Media::LiveReviewPlaylist;
using Platform::Media::LiveStreamSpan;

namespace {

LiveReviewPlaylist list(std::int64_t sequence, std::vector<double> seconds) {
    LiveReviewPlaylist playlist;
    playlist.mediaSequence = sequence;
    playlist.segments = static_cast<int>(seconds.size());
    for (double s : seconds)
        playlist.listedSeconds += s;
    playlist.segmentSeconds = std::move(seconds);
    return playlist;
}

} // namespace

TEST(LiveStreamSpan, FollowsTheSlidingListBySequenceNumbers) {
    struct Step {
        LiveReviewPlaylist playlist;
        double start;
        double end;
        double afterSeconds = 1; // after the read before
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        // The reader starts three segments before the end: segments 12..14 are time 0..6.
        {"first read", {{list(10, {2, 2, 2, 2, 2}), 0, 6}}},
        {"a short list starts at its first segment", {{list(0, {1.5, 1.5}), 0, 3}}},
        {"new segments add their own durations, the start follows the oldest listed",
         {{list(10, {2, 2, 2, 2, 2}), 0, 6}, {list(14, {2, 2, 2, 2, 3}), 4, 15}}},
        {"a repeated or stale answer changes nothing",
         {{list(10, {2, 2, 2, 2, 2}), 0, 6}, {list(10, {2, 2, 2, 2, 2}), 0, 6}, {list(9, {2, 2, 2}), 0, 6}}},
        {"segments missed between two reads count with the first listed duration",
         {{list(10, {2, 2, 2, 2, 2}), 0, 6}, {list(20, {1, 1}), 11, 13}}},
        {"a restarted numbering is counted afresh",
         {{list(100, {2, 2, 2, 2, 2}), 0, 6}, {list(0, {2, 2}), 6, 10, 5}}},
        // More footage below what was read than a stream restarted since could have made: an older
        // list (a cache, a CDN edge out of step), however long it keeps coming.
        {"an older list below what was read moves nothing",
         {{list(100, {2, 2, 2, 2, 2}), 0, 6},
          {list(80, {2, 2, 2, 2, 2}), 0, 6, 0.5},
          {list(80, {2, 2, 2, 2, 2}), 0, 6, 20},
          {list(101, {2, 2, 2, 2, 2}), 0, 8}}},
        {"an empty list or a sequence at the edge of the numbers is skipped",
         {{list(10, {}), 0, 0}, {list(INT64_MAX, {2}), 0, 0}, {list(10, {2, 2}), 0, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveStreamSpan span;
        double at = 1000;
        for (const Step& step : c.steps) {
            at += step.afterSeconds;
            span.read(step.playlist, at);
            EXPECT_DOUBLE_EQ(span.start(), step.start);
            EXPECT_DOUBLE_EQ(span.end(), step.end);
        }
    }
}
