#pragma once

#include "Platform/Media/SampleBuffer.h"
#include "Platform/Media/StreamDownloader.h"
#include "Platform/MediaTime.h"
#include "Recording/LiveCaptureSource.h"
#include "Recording/Stream/HLSFootageLedger.h"
#include "Recording/Stream/HLSPlaylist.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

// Follows one variant's live media playlist: reads it every 2 seconds, takes each new segment
// once (from the newest one listed at the start, from the first of a finished list, or from the
// first one a restarted stream lists), downloads it with its init section in front into a private
// cache folder (mode 0700), reads its pictures and sound and hands them on retimed onto the host
// clock and paced to real time. Keeps the loss accounting the capture reads: segments that never
// arrived, the seconds of game they held, how far the recording runs behind, when bytes last
// arrived, and what a restart of the stream cost.
//
// One pass runs at a time on the follower's own thread, which holds the follower until it ends:
// nothing ever waits for that thread. Every download it makes is cancelled by stop() and has an
// overall deadline set by the stream's own durations. The sample callbacks are called there.
class HLSSegmentFollower : public std::enable_shared_from_this<HLSSegmentFollower> {
public:
    using SampleBuffer = Platform::Media::SampleBuffer;
    using MediaTime = Platform::MediaTime;
    using ByteRange = HLSPlaylist::ByteRange;
    using Segment = HLSPlaylist::Segment;
    using Rules = Platform::Media::StreamAddressRules;

    // Why following ended on its own: the list was finished and every segment taken, or the
    // stream turned out to be encrypted (which we do not record).
    enum class End { Finished, Encrypted };

    static std::shared_ptr<HLSSegmentFollower> create(QUrl playlistUrl, Rules rules);
    ~HLSSegmentFollower();
    HLSSegmentFollower(const HLSSegmentFollower&) = delete;
    HLSSegmentFollower& operator=(const HLSSegmentFollower&) = delete;

    // Set before start(); called on the follower's thread, never after stop() has returned. A
    // callback may call stop().
    std::function<void(const SampleBuffer&)> onVideoSample;
    std::function<void(const SampleBuffer&)> onAudioSample;
    std::function<void(End)> onEnd;
    // A run of segments was passed over because the recording held their time already (the stream
    // sent them while a reconnect was under way): a preview opened meanwhile may be playing them.
    std::function<void()> onPassedOver;

    void start();
    // Ends following at once without waiting for the thread: the download in flight is cancelled,
    // the pass notices before its next sample or playlist read, the cache folder is deleted when it
    // ends. Once it returns no callback runs (it waits for one already running). Harmless twice.
    void stop();

    const QUrl& playlistUrl() const { return m_playlistUrl; }
    // When the last byte of a segment arrived (or its download began), host-clock seconds. Bytes
    // that trickle in, too slow to bring their segment within its time limit, do not count.
    std::optional<double> lastByteAt() const;
    int segmentsLost() const;
    double mediaLostSeconds() const;
    // Those segments by why they are missing: the link could not bring them in time (they left the
    // list first, or their download failed on the way), the server failed to send them (an error
    // answer, a connection refused or reset before the answer, a request taken and never answered),
    // no connection to the server could be made while they were listed, or they came with nothing in
    // them to record.
    using Losses = LiveCaptureSource::Unfetched;
    Losses losses() const;
    // Seconds of real time since the first sample beyond what has been handed on; 0 before it.
    double behindSeconds() const;
    // Seconds of footage the last list read holds that the follower has not taken yet, beyond the
    // one segment it is normally behind the list: how far the recording trails the live edge while
    // it catches up.
    double trailSeconds() const;
    // Host-clock seconds at which the first picture was handed on.
    std::optional<double> firstSampleAt() const;
    // Host-clock seconds of the last playlist read that listed a segment with an absurd duration:
    // a fault of the stream itself, not of the link.
    std::optional<double> faultyListAt() const;
    int faultySegments() const;
    // The restarts of the stream followed, and the footage it listed just before one that could not
    // be taken: the stream's own doing, not the link's (segmentsLost() leaves it out).
    struct Restarts {
        int followed = 0;
        int segmentsLost = 0;
        double secondsLost = 0;
        std::optional<double> lastLossAt; // host-clock seconds

        // Those of two followers of one capture together.
        Restarts& operator+=(const Restarts& more) {
            followed += more.followed;
            segmentsLost += more.segmentsLost;
            secondsLost += more.secondsLost;
            if (more.lastLossAt)
                lastLossAt = std::max(lastLossAt.value_or(*more.lastLossAt), *more.lastLossAt);
            return *this;
        }
    };
    Restarts restarts() const;
    QString cacheFolder() const { return m_scratchPath; }

    // Where the last picture handed on ends: on the stream's own clock (the one its segments carry,
    // which the variants of one encoder share) and on the host clock.
    struct PictureEnd {
        double streamSeconds = 0;
        double hostSeconds = 0;
    };
    // Where a follower's footage ends: the newest segment it handed on (or passed over as held by
    // the recording) and the host-clock time at which the footage after it begins.
    struct Continuation {
        std::int64_t after = 0;
        double atHostSeconds = 0;
    };
    // The segments a follower handed on, for a follower of the same playlist that replaces it (a
    // reconnect): what the lists said of each (for the numbers the newest list holds), what the
    // capture has seen of the stream under its numbers (their listings, first bytes and clocks, and
    // when the recent ones were first listed), and where its footage ends (none before its first
    // sample: then nothing of the stream is in the recording).
    struct Held {
        QUrl playlistUrl;
        std::map<std::int64_t, Segment> segments;
        HLSFootageLedger footage;
        // Since when every answer has been an older list (host clock), when the last one was.
        std::optional<double> olderListsSince;
        std::optional<Continuation> continuation;
        // The last picture the recording holds of the stream (an earlier follower's, when this one
        // handed none on yet).
        std::optional<PictureEnd> lastPicture;
    };
    // Any thread.
    Held held() const;
    // Before start(): goes on after an earlier follower of this playlist (a reconnect). Its numbers
    // tell where the footage goes on: from the segment after its newest; an older list than it read
    // brings nothing new; a numbering that went back, or the first bytes of the newest segment it
    // handed on that the list still lists, tell a stream restarted meanwhile (then what it lists now
    // is new footage, or, where the recording already holds the time since, the follower starts at
    // its live edge). The pictures' own clock tells where that footage goes: as far after the last
    // picture recorded as its time stamps say (an encoder that paused with its clock running lands
    // at the moment it came), what the recording already holds meanwhile (the black written while
    // the stream sent no picture) passed over. A playlist of another address, or a follower that
    // handed nothing on, changes nothing.
    void continueAfter(Held earlier);
    std::optional<PictureEnd> lastPictureEnd() const;
    // Before start(): goes on after the pictures a follower of another variant of the same stream
    // handed on (a rung change), by the stream's own clock, which the variants of one encoder share:
    // the newest segment's first picture tells how far back in the list the footage after `end`
    // begins, and the follower takes it from there; what comes before `end` is passed over as
    // recorded, what comes after is placed as far after `end` on the host clock. A clock that lies
    // further from `end` than the time since it, by more than kLeadLimitSeconds, is another
    // encoder's: the follower then starts as a new one does.
    void continueAfterPicture(PictureEnd end);
    // What a follower lost after its last picture (segments that expired or failed once it had handed
    // that on): the footage between it and whatever comes next, for a rung change.
    Losses lossesAfterLastPicture() const;
    // Before start(), with continueAfterPicture on a rung change: what the follower of the rung before
    // lost after its last picture is counted as this one's until its first picture after the seam
    // tells what the two rungs left out between them. That, and nothing more, is lost: what this
    // rung's list still holds is recorded, what neither brought is told once, under the cause the
    // rung before lost its last segments to (the link's when it lost none: a segment still coming
    // when it was dropped), and the recording goes on right after the last picture, leaving no
    // stretch without pictures (the movie would tell that as one the stream sent none for).
    void takeOverLossesAfterPicture(Losses lostAfterIt);
    // Seconds the stream stood still with its clock running while this follower followed it (its
    // encoder or uplink paused and went on): time it never sent, which the recording lacks too, but
    // neither lost nor behind.
    double pausedSeconds() const;
    // Before start(): the host-clock seconds up to which the recording holds pictures (the black an
    // outage fill wrote included), or none when unknown. A segment whose time lies within them is
    // passed over, not fetched: the recording holds that time already. Called on the follower's
    // thread.
    std::function<std::optional<double>()> recordedUntilProvider;

    // The extension a cached segment gets: its address's, when 1 to 8 letters or digits, else "ts".
    static QString cacheExtension(const QUrl& url);
    // A copy of `sample` whose presentation time is moved by `offset` (decode time dropped).
    static std::optional<SampleBuffer> shiftTiming(const SampleBuffer& sample, MediaTime offset);
    // Whether the segments of the playlist `text` hold a sound track, as the newest of them the
    // server still has tells. `shouldStop` gives up early.
    static bool segmentsCarryAudio(const QString& text, const QUrl& playlistUrl, const Rules& rules,
                                   const std::function<bool()>& shouldStop = {});
    // The playlist body as text (1 MB cap), within `totalMs` overall, or nothing. `shouldStop` gives
    // up early. Asked again whenever its answer has not begun within the answer limit of a list whose
    // target is not known yet (StreamDownload::fetchUntilAnswered).
    static std::optional<QString> fetchPlaylistText(const QUrl& url, const Rules& rules,
                                                    const std::function<bool()>& shouldStop = {},
                                                    int totalMs = kPlaylistTotalMs);
    // An init section or segment fetched whole or by range, untracked (15 s overall), or nothing;
    // asked again whenever its answer has not begun within the answer limit of a list whose target
    // duration is `targetSeconds`.
    static std::optional<QByteArray> fetch(const QUrl& url, const std::optional<ByteRange>& range,
                                           const Rules& rules, const std::function<bool()>& shouldStop = {},
                                           std::optional<double> targetSeconds = std::nullopt);

    // Overall limits of one download, in milliseconds: a playlist, a segment (or init section) of
    // `segmentSeconds`, given the list's target duration. A playlist within three target durations,
    // a segment within four of its own durations, each held to a range that a slow but usable link
    // meets.
    static int playlistDeadlineMs(std::optional<double> targetSeconds);
    static int segmentDeadlineMs(double segmentSeconds, std::optional<double> targetSeconds);

    // Tests: the longest pause between playlist reads (2 s).
    void setPollIntervalMs(int ms) { m_pollIntervalMs = ms; }
    // The pause after a reading that brought nothing new: the poll interval, but no longer than half
    // the list's target duration, so that a stream of short segments is not read a segment late and
    // then handed on in a burst.
    static double reloadPauseSeconds(int pollIntervalMs, std::optional<double> targetSeconds);
    // Benchmarks: hand samples on as soon as they are read, not at their host-clock time.
    void setPaced(bool paced) { m_paced = paced; }

    static constexpr double kLeadLimitSeconds = 12.0;
    // The share of the stream's own byte rate below which a segment's bytes count as a trickle:
    // a segment that comes slower takes more than four times its length.
    static constexpr double kSlowestUsefulShare = 0.25;
    // How long a reading waits for the first bytes it asked for before it goes on without them (the
    // list's own verdict stands): the look goes on beside the pass, so that a server slow to answer
    // it never holds the pass longer.
    static constexpr int kFootageLookWaitMs = 1000;
    // A forward jump of the numbering bigger than this is a new numbering, not lost footage.
    static constexpr std::int64_t kMaxCountedGap = 1000;
    // The time a follower that goes on after an outage leaves itself to fetch the segment it takes
    // next before that one leaves the list (of a short list, two thirds of what it holds).
    static constexpr double kOutageMarginSeconds = 2.0;
    // After an older answer that brought nothing, the list is read again this soon, for as long as
    // the pause between readings.
    static constexpr int kStaleRereadMs = 250;
    // Pictures that come late (a segment read after its time) are handed on at most this many times
    // faster than they play: the recording catches up without handing the writer a whole segment at
    // once, more than its encoder takes.
    static constexpr double kCatchUpRate = 2.0;
    // How many of a segment's first bytes are kept (as a digest) to tell it from another segment
    // under the same number and address: they hold its first time stamps and the start of its first
    // picture. An older list's segments hold what was taken; a restarted encoder's, new footage.
    static constexpr int kLeadingBytes = 16384;
    static constexpr double kRecordingExtentWaitSeconds = 10.0;
    // A segment whose clock runs on more than this past the picture before it, while its list stood
    // still about as long, comes after a pause of the stream (its encoder or its uplink stopped).
    static constexpr double kPauseSeconds = 1.0;
    // Footage that came more than this after where its clock places it came after a pause during which
    // the stream's clock stood still: it is recorded when it came.
    static constexpr double kStoodStillSeconds = 3.0;
    static constexpr int kPlaylistTotalMs = 8000;
    static constexpr int kFetchTotalMs = 15000;

private:
    HLSSegmentFollower(QUrl playlistUrl, Rules rules);

    void run();
    void poll();
    // What a list whose newest number lies behind that of the list read last is: an older list of
    // the stream recorded (a cache, a CDN edge out of step, however far back it reaches) or the
    // stream restarted, as the ledger tells from what the capture has seen under those numbers and
    // what the list's own footage says (the first bytes of its newest segment whose digest is kept;
    // where it reaches behind everything listed, its newest segment's clock). None: not known yet
    // (a look under way): passed over for now, and asked again at the next reading.
    std::optional<HLSFootageLedger::Verdict> judgeOlderNumbers(const std::vector<Segment>& segments);
    // A look at a segment's footage, made on a thread of its own beside the pass: its first bytes,
    // to keep their digest (the first segment listed at the start) or to compare them with a digest
    // kept, or its first sample's clock. A server that refuses the range is asked for the whole
    // segment at once. One at a time; stop() ends it within moments.
    struct FootageLook;
    enum class Footage { same, other, notYetKnown, unobtainable };
    // `segment` against the digest `taken`: other footage, the same, not known yet (a look still
    // under way, started now and not answered in time, or busy with another segment), or not to be
    // had (the server has not got it, or refused it).
    Footage footageAt(const Segment& segment, const QByteArray& taken);
    // The clock of `segment`'s first sample, looked at the same way (the whole segment fetched): not
    // done while not known yet; done without a time when it could not be had or read.
    struct ClockLook {
        bool done = false;
        std::optional<double> streamSeconds;
    };
    ClockLook clockAt(const Segment& segment);
    std::shared_ptr<FootageLook> startFootageLook(const Segment& segment, std::optional<QByteArray> taken,
                                                  bool wantsClock = false);
    // The look about `segment` (started now, and then waited for at most kFootageLookWaitMs), once it
    // has its answer; none while it has not, or while a look about another segment is under way.
    std::shared_ptr<FootageLook> awaitLook(const Segment& segment, const std::optional<QByteArray>& taken,
                                           bool wantsClock);
    // The time of the first sample of a segment's bytes (with the stream's init section before them)
    // on the stream's own clock, read from a file of their own; none when unreadable.
    static std::optional<double> clockOfSegment(const QByteArray& init, const QByteArray& bytes,
                                                const QUrl& address);
    // Keeps the digest a finished look to keep it brought, while its segment is listed as it was.
    void collectKeptDigest();
    // Whether the footage an earlier follower of this playlist handed on (continueAfter) is what the
    // list holds under those numbers now: the first bytes of the newest of them it still lists, as
    // it lists them, are looked at. Not known yet: asked again at the next reading (after a few
    // looks that bring nothing, the list's word stands).
    enum class HeldFootage { same, other, notKnownYet };
    HeldFootage checkHeldFootage(const std::vector<Segment>& segments);
    // Notes a segment handed on, for held().
    void noteHeld(const Segment& segment);
    // Where this follower's footage ends now: after `sequence`, at `endHostSeconds`.
    void noteContinuation(std::int64_t sequence, double endHostSeconds);
    // The host-clock time the timeline position `position` stands for (none before the first sample).
    std::optional<double> hostSecondsAt(MediaTime position) const;
    // How far the recording reaches (recordedUntilProvider), asked as a callback is called: under the
    // delivery lock and never once stop() has returned, so the capture behind it is there for the
    // call. None once stopped, or without a provider.
    std::optional<double> recordedUntil() const;
    // Whether this follower, going on after another, knows how far the recording reaches: the
    // capture hands that over a moment after the start (recordedUntilProvider), and until it does
    // nothing is taken, since what the stream sent meanwhile may be held by the recording already.
    // A capture that has not answered within kRecordingExtentWaitSeconds is followed without it.
    bool knowsRecordingExtent();
    // Passes over `segment` when the recording already holds its time (recordedUntilProvider): the
    // timeline moves on by its length, nothing is fetched, and a run of such segments is told once.
    // Never the newest segment listed (the live edge is always read, so that a recording whose
    // black runs on is never left waiting on an estimate), nor one after a seam whose place the
    // pictures' clock has not told yet.
    bool passOverRecorded(const Segment& segment, bool newest);
    // The bookkeeping of a segment passed over as held by the recording: its host-clock end, when
    // known.
    void notePassedOver(const Segment& segment, std::optional<double> endHost);
    // Tells the run of segments passed over as held by the recording, if any.
    void tellPassedOver();
    // The stream restarted: what it is listed now is followed from its first segment (all of it is
    // footage not recorded yet), after what the list read before listed and was not taken yet.
    void followRestart(const std::vector<Segment>& segments);
    // The stream restarted: what its numbers said (taken, listed, their first bytes, what an earlier
    // follower held) and its clock say nothing of what it lists now; counted as a restart followed.
    void forgetTheNumbering();
    // A current reading asked for at `askedAt`: what it lists goes into the ledger.
    void noteListedNow(const std::vector<Segment>& segments, double askedAt);
    // The footage of the list read that is still to be taken (trailSeconds()).
    void noteTrail(const std::vector<Segment>& segments);
    void noteExpiredSegments(const std::vector<Segment>& segments);
    // A segment of a live list that was not found (404, 410): lost as the link's when the reading
    // after it no longer lists it (it left the list before it was fetched, and the server deleted it),
    // else as the server's.
    void judgeNotFound(const std::vector<Segment>& segments);
    // How many of the list's oldest segments (and their seconds) a follower that goes on after an
    // outage passes over, so that the one it takes next is not the next to leave the list.
    std::pair<std::int64_t, double> marginFromListStart(const std::vector<Segment>& segments) const;
    void noteFaultyDurations(const std::vector<Segment>& segments);
    // Tells a segment whose listed duration the list cannot mean (once per segment) and keeps the
    // list told as faulty from now.
    void noteFaultySegment(std::int64_t sequence, const QString& listedSeconds);
    void logBehindIfDue();
    // Whether a segment to take is listed now, or was listed before the stream restarted (then its
    // loss is the restart's, not the link's).
    enum class Listing { current, beforeRestart };
    struct CachedSegment {
        QString path;
        QByteArray leadingDigest;
    };
    // `newest`: the segment is the newest the list read lists (the live edge: never passed over as
    // held by the recording). `cached`: its file, fetched before (a segment whose clock was looked
    // at first).
    void ingest(const Segment& segment, Listing listing, bool newest,
                std::optional<CachedSegment> cached = std::nullopt);
    // The segment being read: noted as where the footage ends with its first sample handed on.
    struct Reading {
        std::int64_t sequence = 0;
        double seconds = 0;
        bool newest = false;
        bool current = true; // listed by the stream followed now (not before it restarted)
    };
    std::optional<Reading> m_reading;
    // What reading one cached segment came to.
    struct ReadResult {
        // The seconds its samples span (from the first to the end of the last); none when none was
        // handed on.
        std::optional<double> span;
        // It held only footage the recording holds already (the rung before recorded it, or the
        // black holds its time): the timeline moves on by its length, nothing is lost.
        bool recordedBefore = false;
        // Its clock broke from the last picture recorded while the recording already holds the time
        // since: the follower starts afresh at the live edge.
        bool clockBroke = false;
    };
    // The first sample of a cached segment on the stream's own clock, in seconds.
    static std::optional<double> firstStreamSeconds(const QString& path);
    std::optional<CachedSegment> fetchSegmentFileTracked(const Segment& segment, const QByteArray& init,
                                                         const QString& name);
    static QByteArray leadingDigest(const QByteArray& segmentBytes);
    // One line of the stream's log.
    static void logLine(const QString& line);
    // A folder of its own under the system's temporary one, deleted with what is in it when it goes.
    static std::unique_ptr<QTemporaryDir> makeCacheFolder(const QString& prefix);
    void countRestartLost(double seconds);
    // A download the follower's stop() cancels, within `totalMs` overall. With `progressRate` its
    // start and bytes count as progress (lastByteAt) while they come at that many bytes a second or
    // faster, on average since it started.
    std::optional<QByteArray> fetchTracked(const QUrl& url, const std::optional<ByteRange>& range,
                                           std::int64_t cap, int idleMs, int totalMs,
                                           std::optional<double> progressRate);
    // Hands the pictures and sound of one cached segment on; the seconds they span (from the first
    // sample to the end of the last), or nothing when none was handed on.
    // A segment whose clock jumps ahead of the last picture as far as the list stood still is
    // placed that far on: `segmentStart` moves with it.
    ReadResult readSamples(const QString& path, MediaTime& segmentStart);
    // Where the first sample after the seam goes (a follower that goes on after another): its time
    // on the stream's clock against the last picture recorded. Skip: not new (at or before it);
    // place: the timeline offset that puts it as far after that picture as its clock says; now: a
    // clock that broke, placed as a new follower's first sample is.
    struct SeamPlacement {
        enum class Kind { skip, place, now } kind = Kind::now;
        MediaTime hostOffset;
    };
    SeamPlacement placeAfterSeam(double streamSeconds, MediaTime timelinePosition);
    // How much later the segment being read came than `placedHostSeconds`, where its clock or the
    // list's durations put it, when that is more than kStoodStillSeconds (the stream's clock stood
    // still while it paused: an encoder that numbers its pictures and whose input stalled), else 0.
    // `byClock`: placed by its clock after a seam; else by the list's durations. Measured against how
    // late the segment before came (noteLateness).
    double stoodStillFor(double placedHostSeconds, bool byClock) const;
    // The segment being read is placed at `placedHostSeconds`: how late it came, for the next one.
    void noteLateness(double placedHostSeconds);
    // While the seam is open: the host-clock time up to which the recording holds what came after
    // the last picture recorded (the black written since), or none when it holds nothing beyond it.
    std::optional<double> blackBeyondLastPicture() const;
    // The stream restarted while the capture reconnected and the recording holds the time since: it
    // is recorded from its newest segment on, as a new follower starts.
    void startAtLiveEdge(const std::vector<Segment>& segments, const QString& why);
    // The footage after the last picture recorded begins before `newest` in the list (its clock
    // says): the segments of the list before it that hold some of that footage, in order; empty when
    // none does.
    std::vector<Segment> listedAfterPicture(const Segment& newest, double newestStreamSeconds) const;
    // Within one follower: the stream paused with its clock running when the segment after the last
    // one handed on starts that much later on its clock, as long as the list stood still: the shift
    // of its start on the timeline (0 when none).
    double pauseBefore(std::int64_t sequence, double streamSeconds);
    // Before a late picture: waits until it is handed on no sooner after the last one than the
    // catch-up rate allows.
    void catchUpPause(const SampleBuffer& picture);
    // Calls a sample callback unless stopped, and then `handedOn`; stop() waits for a call in
    // progress.
    void deliver(const std::function<void(const SampleBuffer&)>& callback, const SampleBuffer& sample,
                 const std::function<void()>& handedOn = {});
    void deliverEnd(End end);
    // The seconds a segment stands for in the loss accounting: its listed duration, or the list's
    // target duration when the listed one was unusable.
    double accountedSeconds(const Segment& segment) const;
    enum class LossCause { link, server, empty, unreached };
    void countLost(int segments, double seconds, LossCause cause);
    // The first sample after a rung change's seam lies `ahead` seconds of the stream's clock after the
    // last picture of the rung before: the losses taken over are settled (takeOverLossesAfterPicture),
    // and the seconds by which the sample is placed nearer that picture returned (0: none, or not a
    // rung change).
    double settleRungSeam(double ahead);
    // Whose the last segment download's failure was (HLSSegmentFollowerDownloads.cpp).
    LossCause lastFetchCause() const;
    bool isStopped() const;
    // The newest number read: that of the last list read, or of the segment taken last when newer
    // (none before anything was read).
    std::optional<std::int64_t> newestRead() const;
    // Sleeps up to `seconds`, less when stopped.
    void sleepFor(double seconds);

    QUrl m_playlistUrl;
    Rules m_rules;
    int m_pollIntervalMs = 2000;
    bool m_paced = true;

    mutable std::mutex m_stateMutex; // stopped, the download in flight, the wake-up
    std::condition_variable m_wake;
    bool m_stopped = false;
    bool m_started = false;
    std::shared_ptr<Platform::Media::StreamDownload> m_currentDownload;
    // Held while a callback runs; stop() takes it once to wait for one in progress. Recursive: a
    // callback may call stop().
    mutable std::recursive_mutex m_deliveryMutex;

    // The pass's own state.
    double m_lastBehindLogAt = -1e18;
    std::optional<MediaTime> m_lastAudioEnd;
    std::optional<double> m_lastPictureHandedAt; // host-clock seconds
    bool m_loggedReaderFailure = false;
    std::optional<std::int64_t> m_highestConsumed;
    std::set<std::int64_t> m_consumed;     // pruned below the first listed number
    std::set<std::int64_t> m_faultsLogged; // likewise
    // What the capture has seen of the stream under its numbers. Written by the pass under
    // m_progressMutex (held() copies it from any thread), read by the pass without it.
    HLSFootageLedger m_ledger;
    // Since when every answer has been an older list (host clock), while they come: a stream
    // restarted since lists no more than it made from then on.
    std::optional<double> m_olderListsSince;
    // The verdict on the last such list, by its newest segment: the same list again is not looked at
    // again.
    std::optional<std::pair<Segment, HLSFootageLedger::Verdict>> m_olderVerdict;
    std::deque<Segment> m_listedBeforeRestart; // not taken yet when the stream restarted
    std::vector<Segment> m_lastList;           // the newest list read, and whether it was finished
    bool m_lastListEnded = false;
    bool m_loggedStaleAnswer = false;
    std::optional<double> m_targetDuration;
    MediaTime m_timelineCursor = MediaTime(0, 90000);
    std::optional<MediaTime> m_hostOffset;
    std::optional<QByteArray> m_initSegment;
    bool m_ended = false;
    std::shared_ptr<FootageLook> m_footageLook;
    // What an earlier follower of this playlist handed on; pruned below the first listed number.
    std::optional<Held> m_heldBefore;
    // The last picture the recording holds, from the follower this one replaces: the seam is open
    // until this follower hands a sample on.
    std::optional<PictureEnd> m_pictureBefore;
    bool m_clockAnchored = false; // a sample after the seam was placed by its clock
    // The newest segment's clock tells where the footage after the seam begins in the list (a rung
    // change, a numbering that jumped at a reconnect).
    bool m_locateByClock = false;
    // The segments before the newest that hold footage after the seam, taken first, and the newest
    // one's file, read after them.
    std::deque<Segment> m_locatedBefore;
    std::optional<std::pair<Segment, CachedSegment>> m_located;
    // The last segment handed on.
    std::optional<std::int64_t> m_lastHandedSequence;
    bool m_heldChecked = false;
    bool m_knowsRecordingExtent = false;
    std::optional<double> m_recordingExtentAskedSince;
    int m_heldLooksUnanswered = 0;
    // Segments passed over as held by the recording, not told yet: the first, the last, their seconds.
    struct PassedOver {
        std::int64_t first = 0;
        std::int64_t last = 0;
        double seconds = 0;
    };
    std::optional<PassedOver> m_passedOver;
    // Bytes per second of game in the last segment read, and whether the last segment download
    // failed while its bytes trickled, for the server (an error answer, a connection it refused or
    // reset, or no answer at all), or before any connection to the server was made.
    std::optional<double> m_bytesPerMediaSecond;
    bool m_lastFetchTrickled = false;
    bool m_lastFetchRefused = false;
    bool m_lastFetchUnreached = false;
    bool m_lastFetchNotFound = false;
    struct NotFound {
        std::int64_t sequence = 0;
        double seconds = 0;
    };
    std::optional<NotFound> m_notFoundAwaitingList; // judged at the next reading
    // The downloads that failed since the last list was looked at for expired segments, how many of
    // them for the server, and how many before a connection to it was made: segments that left the
    // list meanwhile are lost for the server when every one of those was its, else as unreached when
    // one of them reached no server (the link was gone, or the server's host), else as the link's.
    int m_failedSinceList = 0;
    int m_refusedSinceList = 0;
    // Older lists were answered since the last current one; and the newest number of the first
    // current list after them: what it lists up to there, the older lists kept from the follower, and
    // what of it is lost is the server's.
    bool m_olderListsCame = false;
    std::optional<std::int64_t> m_hiddenByOlderListsUpTo;
    // Whether the loss of segment `sequence` is the server's for the older lists it answered.
    bool hiddenByOlderLists(std::int64_t sequence) const {
        return m_hiddenByOlderListsUpTo && sequence <= *m_hiddenByOlderListsUpTo;
    }
    int m_unreachedSinceList = 0;

    // What the rung before lost after its last picture, until this follower's first picture after the
    // seam settles it; none when this follower does not go on after a rung change.
    std::optional<Losses> m_seamLosses;

    mutable std::mutex m_progressMutex;
    std::optional<double> m_lastByteAt;
    Losses m_losses;
    Losses m_lossesSinceLastPicture; // of m_losses, those counted after the last picture handed on
    std::optional<double> m_timelineAnchorHost;
    double m_deliveredEndSeconds = 0;
    std::optional<double> m_firstSampleAt;
    std::optional<double> m_faultyListAt;
    int m_faultySegments = 0;
    Restarts m_restarts;
    Held m_held;
    std::optional<PictureEnd> m_lastPictureEnd;
    double m_pausedSeconds = 0;
    double m_trailSeconds = 0;

    std::unique_ptr<QTemporaryDir> m_scratch;
    QString m_scratchPath;
};
