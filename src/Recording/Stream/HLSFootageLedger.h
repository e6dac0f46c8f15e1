#pragma once

#include "Recording/Stream/HLSPlaylist.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

// What a capture has seen of one stream under its segment numbers, kept across the followers that
// take turns at it (a reconnect hands it on): for each segment taken, the digest of its first bytes
// and the time of its first sample on the stream's own clock (the first segment listed at the start
// has its bytes kept too), and when each recent number was first listed. Every seam asks it the two
// questions whose answers rest on footage, not on numbers alone:
// - what a list whose numbering went back is: an older list of the stream recorded (a cache, a CDN
//   edge out of step, however far back it reaches) or the stream restarted (verdictOnOlderNumbers);
// - when a segment came (cameAt), so that footage whose clock stood still while the stream paused is
//   placed when it came, not where its clock says, long before.
// Pure bookkeeping: no network, no clock of its own; the follower's thread alone uses one.
class HLSFootageLedger {
public:
    using Segment = HLSPlaylist::Segment;

    // When a number was first listed, on the host clock: not yet by the reading asked for at
    // `notYetAt`, listed by the one read at `listedAt`, with `listedAfterSeconds` of footage listed
    // after it in that reading.
    struct FirstListed {
        double notYetAt = 0;
        double listedAt = 0;
        double listedAfterSeconds = 0;
    };

    // A current reading (not an older list), asked for at `askedAt` and read at `readAt`: what it
    // says of each number is kept, and when the numbers it lists for the first time came.
    void noteListed(const std::vector<Segment>& segments, double askedAt, double readAt,
                    const std::function<double(const Segment&)>& secondsOf);
    // What a list says of the numbers it shares with those listed before: all as they stood, with
    // its newest among them (it is an older list by its word); one of them otherwise (a restart); its
    // newest never listed (it reaches behind what was listed: only its footage can tell).
    enum class Listing { asBefore, otherwise, beyondWhatWasListed };
    Listing listingOf(const std::vector<Segment>& segments) const;
    std::optional<FirstListed> firstListed(std::int64_t sequence) const;
    // When the segment `sequence` most likely came: when its first listing was read, less the footage
    // listed after it then (which came after it, in real time) and half the time since the reading
    // before (at most a second).
    std::optional<double> cameAt(std::int64_t sequence) const;

    // How much later than where it was placed on the host clock the last segment recorded came (a
    // recording that catches up, or one whose lost footage left no hole, runs that far behind): the
    // footage after it that comes much later than that came after a pause.
    void noteLateness(double seconds) { m_lateness = seconds; }
    std::optional<double> lateness() const { return m_lateness; }

    // A segment taken (or looked at: the first one listed at the start): the digest of its first
    // bytes. Its clock comes once its first sample is read.
    void noteLeadingDigest(std::int64_t sequence, const QByteArray& leadingDigest);
    void noteClock(std::int64_t sequence, double streamSeconds);
    std::optional<QByteArray> leadingDigest(std::int64_t sequence) const;
    // The newest of `segments` whose first bytes are known.
    const Segment* newestWithDigest(const std::vector<Segment>& segments) const;

    // What the stream's clock says the first sample of `sequence` is, were a list that lists it an
    // older list of the stream recorded: from the nearest number whose clock is known, by the
    // durations between (`secondsOf`); none when no clock is known.
    struct ExpectedClock {
        double seconds = 0;
        double distanceSeconds = 0; // the footage between it and the number whose clock is known
    };
    std::optional<ExpectedClock> expectedClock(std::int64_t sequence,
                                               const std::function<double(std::int64_t)>& secondsOf) const;

    // What is known of a list whose newest number lies behind the newest one read.
    struct Evidence {
        Listing listing = Listing::beyondWhatWasListed;
        // The first bytes of its newest segment whose digest is known: the same as taken (true), other
        // footage (false), none when none is known or they could not be had.
        std::optional<bool> sameFirstBytes;
        // Its newest segment's first sample on the stream's clock, and where an older list's numbers
        // put it; none when either could not be had.
        std::optional<double> clockSeconds;
        std::optional<ExpectedClock> expectedClock;
        // The footage it lists, and how long the stream had listed nothing new when such lists began
        // to come: a stream restarted since cannot list more than it made meanwhile.
        double listedSeconds = 0;
        double stillForSeconds = 0;
    };
    enum class Verdict { olderList, restarted };
    // A number listed otherwise, or other first bytes under a number recorded, is a restart; a list
    // whose numbers all stand as they were listed is an older list (unless its bytes say otherwise).
    // One that reaches behind what was listed is a restart where its clock does not place its newest
    // segment where its number says. A restarted encoder that numbers and times its footage as it did
    // from its start reads as its own older list by its clock: there a list holding more footage than
    // the stream could have made since it last listed something new is an older list, any other a
    // restart.
    static Verdict verdictOn(const Evidence& evidence);
    // How far a clock may lie from where an older list's numbers put it, `distance` seconds of
    // footage away from the nearest clock known.
    static double clockTolerance(double distanceSeconds);

    // The stream restarted: nothing it lists now is what these numbers were.
    void forget();

    // How many numbers are kept, at most (the oldest go first): hours of a game.
    static constexpr std::size_t kMostKept = 30000;

private:
    struct Footage {
        QByteArray listing; // a digest of what the lists said of the number
        QByteArray leadingDigest;
        std::optional<double> clockSeconds;
    };
    static QByteArray listingDigest(const Segment& segment);
    void trim();

    std::map<std::int64_t, Footage> m_numbers;
    std::map<std::int64_t, FirstListed> m_firstListed;
    std::optional<double> m_lastAskedAt;
    std::optional<double> m_lateness;
};
