#include "Recording/Stream/HLSSegmentFollower.h"

#include "Platform/Log.h"
#include "Platform/Media/AudioTrackReader.h"
#include "Platform/Media/HlsSegmentDuration.h"
#include "Platform/Media/VideoTrackReader.h"
#include "Recording/RecordingWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

using Platform::MediaTime;
using Platform::Media::AudioStreamDescription;
using Platform::Media::AudioTrackReader;
using Platform::Media::StreamDownload;
using Platform::Media::VideoTrackReader;
using Platform::Media::HostClock::now;
using Platform::Media::HostClock::nowSeconds;

namespace {

const QString kLog = QStringLiteral("[Zentu.Stream]");
constexpr std::int32_t kTimeline = 90000;

} // namespace

void HLSSegmentFollower::logLine(const QString& line) {
    Platform::Log::info(kLog, line);
}

std::shared_ptr<HLSSegmentFollower> HLSSegmentFollower::create(QUrl playlistUrl, Rules rules) {
    return std::shared_ptr<HLSSegmentFollower>(new HLSSegmentFollower(std::move(playlistUrl), rules));
}

HLSSegmentFollower::HLSSegmentFollower(QUrl playlistUrl, Rules rules)
    : m_playlistUrl(std::move(playlistUrl))
    , m_rules(rules)
    , m_scratch(makeCacheFolder(QStringLiteral("zentu-hls-"))) {
    if (m_scratch)
        m_scratchPath = m_scratch->path();
}

// The thread holds the follower while it runs, so this runs once it has ended (or was never
// started): nothing is left to wait for.
HLSSegmentFollower::~HLSSegmentFollower() = default;

void HLSSegmentFollower::start() {
    std::lock_guard lock(m_stateMutex);
    if (m_started || m_stopped)
        return;
    m_started = true;
    std::thread([self = shared_from_this()] { self->run(); }).detach();
}

void HLSSegmentFollower::stop() {
    std::shared_ptr<StreamDownload> download;
    {
        std::lock_guard lock(m_stateMutex);
        if (m_stopped)
            return;
        m_stopped = true;
        download = std::move(m_currentDownload);
        m_wake.notify_all();
    }
    if (download)
        download->cancel();
    // A callback in progress finishes before stop() returns; none starts afterwards.
    std::lock_guard delivery(m_deliveryMutex);
}

std::optional<std::int64_t> HLSSegmentFollower::newestRead() const {
    if (!m_lastList.empty())
        return std::max(m_lastList.back().sequence, m_highestConsumed.value_or(m_lastList.back().sequence));
    return m_highestConsumed;
}

bool HLSSegmentFollower::isStopped() const {
    std::lock_guard lock(m_stateMutex);
    return m_stopped;
}

void HLSSegmentFollower::sleepFor(double seconds) {
    std::unique_lock lock(m_stateMutex);
    m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_stopped; });
}

void HLSSegmentFollower::deliver(const std::function<void(const SampleBuffer&)>& callback,
                                 const SampleBuffer& sample, const std::function<void()>& handedOn) {
    std::lock_guard delivery(m_deliveryMutex);
    if (!callback || isStopped())
        return;
    callback(sample);
    if (handedOn)
        handedOn();
}

void HLSSegmentFollower::deliverEnd(End end) {
    std::lock_guard delivery(m_deliveryMutex);
    if (onEnd && !isStopped())
        onEnd(end);
}

void HLSSegmentFollower::run() {
    while (!isStopped() && !m_ended) {
        poll();
        if (m_ended)
            break;
        sleepFor(reloadPauseSeconds(m_pollIntervalMs, m_targetDuration));
    }
    judgeNotFound({}); // no reading came after it: taken as the server's
    m_scratch.reset(); // deletes the cache folder with what is left in it
}

double HLSSegmentFollower::reloadPauseSeconds(int pollIntervalMs, std::optional<double> targetSeconds) {
    const double pause = pollIntervalMs / 1000.0;
    if (!targetSeconds || !(*targetSeconds > 0))
        return pause;
    return std::min(pause, *targetSeconds / 2);
}

int HLSSegmentFollower::playlistDeadlineMs(std::optional<double> targetSeconds) {
    if (!targetSeconds)
        return kPlaylistTotalMs;
    return int(std::clamp(3000.0 * *targetSeconds, 6000.0, 20000.0));
}

int HLSSegmentFollower::segmentDeadlineMs(double segmentSeconds, std::optional<double> targetSeconds) {
    const double seconds = segmentSeconds > 0 ? segmentSeconds : targetSeconds.value_or(0.0);
    return int(std::clamp(4000.0 * seconds, 10000.0, 60000.0));
}

std::optional<double> HLSSegmentFollower::lastByteAt() const {
    std::lock_guard lock(m_progressMutex);
    return m_lastByteAt;
}

int HLSSegmentFollower::segmentsLost() const {
    std::lock_guard lock(m_progressMutex);
    return m_losses.segments();
}

double HLSSegmentFollower::mediaLostSeconds() const {
    std::lock_guard lock(m_progressMutex);
    return m_losses.seconds();
}

HLSSegmentFollower::Losses HLSSegmentFollower::losses() const {
    std::lock_guard lock(m_progressMutex);
    return m_losses;
}

double HLSSegmentFollower::behindSeconds() const {
    std::lock_guard lock(m_progressMutex);
    if (!m_timelineAnchorHost)
        return 0;
    return std::max(0.0, nowSeconds() - *m_timelineAnchorHost - m_deliveredEndSeconds);
}

std::optional<double> HLSSegmentFollower::firstSampleAt() const {
    std::lock_guard lock(m_progressMutex);
    return m_firstSampleAt;
}

std::optional<double> HLSSegmentFollower::faultyListAt() const {
    std::lock_guard lock(m_progressMutex);
    return m_faultyListAt;
}

int HLSSegmentFollower::faultySegments() const {
    std::lock_guard lock(m_progressMutex);
    return m_faultySegments;
}

HLSSegmentFollower::Restarts HLSSegmentFollower::restarts() const {
    std::lock_guard lock(m_progressMutex);
    return m_restarts;
}

QString HLSSegmentFollower::cacheExtension(const QUrl& url) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,8}$"));
    const QString fileName = url.path().section(u'/', -1);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : fileName.mid(dot + 1);
    return plain.match(extension).hasMatch() ? extension : QStringLiteral("ts");
}

std::optional<Platform::Media::SampleBuffer> HLSSegmentFollower::shiftTiming(const SampleBuffer& sample,
                                                                             MediaTime offset) {
    if (sample.timingEntryCount() < 1 || !sample.presentationTime().isNumeric() || !offset.isNumeric())
        return std::nullopt;
    return RecordingWriter::retimed(sample, sample.presentationTime() + offset);
}

void HLSSegmentFollower::poll() {
    if (m_heldBefore && !knowsRecordingExtent())
        return;
    int staleRereads = 0;
    while (!isStopped()) {
        const double askedAt = nowSeconds();
        const auto body = fetchTracked(m_playlistUrl, std::nullopt, StreamDownload::kPlaylistCap,
                                       kFetchTotalMs, playlistDeadlineMs(m_targetDuration), std::nullopt);
        if (!body)
            return;
        const QString text = QString::fromUtf8(*body);
        if (const auto method = HLSPlaylist::encryptionMethod(text)) {
            logLine(QStringLiteral("the stream is encrypted (%1) — it cannot be recorded").arg(*method));
            m_ended = true;
            deliverEnd(End::Encrypted);
            return;
        }
        m_targetDuration = HLSPlaylist::targetDuration(text);
        if (!m_initSegment) {
            if (const auto map = HLSPlaylist::parseInitSegment(text, m_playlistUrl);
                map && (!map->byteRange || map->byteRange->isRequestable()))
                m_initSegment =
                    fetchTracked(map->url, map->byteRange, StreamDownload::kSegmentCap, kFetchTotalMs,
                                 segmentDeadlineMs(0, m_targetDuration), std::nullopt);
            if (isStopped())
                return;
        }
        std::vector<Segment> segments = HLSPlaylist::parseSegments(text, m_playlistUrl);
        bool ended = HLSPlaylist::isEnded(text);
        collectKeptDigest();
        bool stale = false;
        bool restarted = false;

        // A follower that goes on after another first makes sure the stream still holds what that one
        // handed on under those numbers: a stream restarted under the same names holds new footage
        // there, all of it still to be recorded.
        if (m_heldBefore && !m_heldChecked && !segments.empty()) {
            const HeldFootage held = checkHeldFootage(segments);
            if (held == HeldFootage::notKnownYet)
                return;
            m_heldChecked = true;
            restarted = held == HeldFootage::other;
        }

        // A list whose numbering went back is an older list than one already read (a cache, a CDN edge
        // out of step), which tells nothing new (taken for a restart, it would have its segments taken
        // again), unless its footage says the stream restarted. An older list reads as the newest
        // list read before it, so that what that one listed and was not taken yet is taken now, not a
        // reading later.
        const std::optional<std::int64_t> newestBefore = newestRead();
        const bool goesBack = !segments.empty() && newestBefore && segments.back().sequence < *newestBefore;
        if (!restarted && goesBack) {
            const std::optional<HLSFootageLedger::Verdict> verdict = judgeOlderNumbers(segments);
            if (verdict == HLSFootageLedger::Verdict::restarted) {
                restarted = true;
            } else {
                if (!m_loggedStaleAnswer)
                    logLine(QStringLiteral(
                                "the playlist answered with an older list (up to segment %1, after one "
                                "up to %2) — such answers are passed over")
                                .arg(segments.back().sequence)
                                .arg(*newestBefore));
                m_loggedStaleAnswer = true;
                m_olderListsCame = true;
                stale = true;
                segments = m_lastList;
                ended = m_lastListEnded;
            }
        }
        // A list that lists something new ends a run of older ones.
        if (!goesBack && !segments.empty() && (!newestBefore || segments.back().sequence > *newestBefore)) {
            m_olderVerdict.reset();
            std::lock_guard lock(m_progressMutex);
            m_olderListsSince.reset();
        }
        if (restarted && !segments.empty()) {
            // A stream restarted while the capture reconnected, whose time since the last picture the
            // recording holds already (the black): nothing it lists can be placed there by its clock,
            // so it is recorded from its live edge on.
            if (m_pictureBefore && !m_clockAnchored && blackBeyondLastPicture())
                startAtLiveEdge(segments, QStringLiteral("the stream was restarted while the capture "
                                                         "reconnected"));
            else
                followRestart(segments);
        }
        if (!stale)
            noteListedNow(segments, askedAt);
        if (!stale && !segments.empty() && std::exchange(m_olderListsCame, false))
            m_hiddenByOlderListsUpTo = segments.back().sequence;
        m_lastList = segments;
        m_lastListEnded = ended;
        if (m_consumed.empty() && !m_highestConsumed && !ended && !segments.empty()) {
            for (std::size_t i = 0; i + 1 < segments.size(); ++i)
                m_consumed.insert(segments[i].sequence);
            if (segments.size() >= 2)
                m_highestConsumed = segments[segments.size() - 2].sequence;
            // The first segment listed is not taken, but its first bytes are kept: a stream restarted
            // under the same names lists it, and no segment taken, until its numbering gets there.
            // They are fetched beside the pass, which takes the newest segment meanwhile.
            if (segments.size() >= 2 && !m_footageLook)
                m_footageLook = startFootageLook(segments.front(), std::nullopt);
        }
        judgeNotFound(segments);
        // An older list is the list read before it: nothing can have left the list since.
        if (!stale)
            noteExpiredSegments(segments);
        noteFaultyDurations(segments);
        // Numbers below the first listed one never come back (a restart is caught above).
        if (!segments.empty()) {
            const std::int64_t first = segments.front().sequence;
            m_consumed.erase(m_consumed.begin(), m_consumed.lower_bound(first));
            m_faultsLogged.erase(m_faultsLogged.begin(), m_faultsLogged.lower_bound(first));
            if (m_heldBefore)
                m_heldBefore->segments.erase(m_heldBefore->segments.begin(),
                                             m_heldBefore->segments.lower_bound(first));
            std::lock_guard lock(m_progressMutex);
            m_held.segments.erase(m_held.segments.begin(), m_held.segments.lower_bound(first));
        }
        noteTrail(segments);

        const bool leadAllows = [this] {
            if (!m_hostOffset || !m_paced)
                return true;
            return (m_timelineCursor - (now() - *m_hostOffset)).seconds() <= kLeadLimitSeconds;
        }();
        // What comes before the list's next segment: what the stream listed before it restarted and
        // was not taken then; after a seam, the footage that follows the last picture recorded where
        // the newest segment's clock found it in the list, and then that newest segment.
        std::deque<Segment>* queued = !m_listedBeforeRestart.empty() ? &m_listedBeforeRestart
                                      : !m_locatedBefore.empty()     ? &m_locatedBefore
                                                                     : nullptr;
        if (queued || m_located) {
            if (!leadAllows)
                return;
            if (queued) {
                const Segment earlier = queued->front();
                const Listing listing =
                    queued == &m_listedBeforeRestart ? Listing::beforeRestart : Listing::current;
                queued->pop_front();
                if (!passOverRecorded(earlier, false))
                    ingest(earlier, listing, false);
            } else {
                auto [newestThen, cached] = *std::exchange(m_located, std::nullopt);
                ingest(newestThen, Listing::current,
                       !segments.empty() && newestThen.sequence == segments.back().sequence, cached);
            }
            continue;
        }
        // Segments are taken in order: nothing at or below the highest number taken is taken again,
        // whatever a list that lists it once more says (a restart is caught above).
        const auto next = std::find_if(segments.begin(), segments.end(), [this](const Segment& s) {
            return !m_consumed.count(s.sequence) && (!m_highestConsumed || s.sequence > *m_highestConsumed);
        });
        if (next == segments.end()) {
            tellPassedOver();
            if (ended && !segments.empty()) {
                logLine(QStringLiteral("the stream has ended"));
                m_ended = true;
                deliverEnd(End::Finished);
                return;
            }
            // An older answer is no answer: the list is asked again soon (of a server in step, as
            // likely as not), for as long as a reading would wait, rather than a reading later, which
            // would leave the recording that far behind and then hand that much on at once.
            if (stale && staleRereads * kStaleRereadMs <
                             1000 * reloadPauseSeconds(m_pollIntervalMs, m_targetDuration)) {
                ++staleRereads;
                sleepFor(kStaleRereadMs / 1000.0);
                continue;
            }
            return;
        }
        if (!leadAllows)
            return;
        m_consumed.insert(next->sequence);
        m_highestConsumed = std::max(m_highestConsumed.value_or(next->sequence), next->sequence);
        // The time of a segment the stream sent while a reconnect was under way may be held by the
        // recording already (the black written meanwhile): it is not fetched to be thrown away.
        const bool newest = next->sequence == segments.back().sequence;
        if (passOverRecorded(*next, newest))
            continue;
        ingest(*next, Listing::current, newest);
        // Told once a segment has been read: a stream that stood still with everything taken is not
        // the recording's lag, nor is a pause its clock shows once the segment after it is read.
        logBehindIfDue();
    }
}

void HLSSegmentFollower::followRestart(const std::vector<Segment>& segments) {
    // The segments the list read before listed and were not taken yet hold the last of the old
    // stream's game, as long as their addresses are not the new stream's too.
    for (const Segment& segment : m_lastList) {
        const bool taken = m_consumed.count(segment.sequence) ||
                           (m_highestConsumed && segment.sequence <= *m_highestConsumed);
        const bool reused = std::any_of(segments.begin(), segments.end(), [&](const Segment& now) {
            return now.url == segment.url && now.byteRange == segment.byteRange;
        });
        if (!taken && !reused)
            m_listedBeforeRestart.push_back(segment);
    }
    const std::int64_t first = segments.front().sequence;
    logLine(QStringLiteral("following the restarted stream from its first listed segment (%1)%2")
                .arg(first)
                .arg(m_listedBeforeRestart.empty()
                         ? QString()
                         : QStringLiteral(", after the %1 segment(s) listed before it and not taken yet")
                               .arg(m_listedBeforeRestart.size())));
    // Its clock is its own: what it lists follows the last footage taken on the timeline.
    forgetTheNumbering();
    // Everything it lists is footage not recorded yet. (A first number of INT64_MIN is followed
    // from its newest segment, as a start is.)
    if (first > std::numeric_limits<std::int64_t>::min())
        m_highestConsumed = first - 1;
}

void HLSSegmentFollower::forgetTheNumbering() {
    m_consumed.clear();
    m_faultsLogged.clear();
    m_lastHandedSequence.reset();
    m_highestConsumed.reset();
    m_heldBefore.reset();
    m_pictureBefore.reset();
    m_locateByClock = false;
    m_locatedBefore.clear();
    m_located.reset();
    std::lock_guard lock(m_progressMutex);
    ++m_restarts.followed;
    m_held.segments.clear();
    m_ledger.forget();
    m_olderListsSince.reset();
    m_hiddenByOlderListsUpTo.reset();
    m_olderVerdict.reset();
}

double HLSSegmentFollower::accountedSeconds(const Segment& segment) const {
    return segment.duration > 0 ? segment.duration : m_targetDuration.value_or(0.0);
}

void HLSSegmentFollower::noteFaultyDurations(const std::vector<Segment>& segments) {
    // A segment found faulty once it was read keeps the list faulty while it is listed.
    for (const Segment& segment : segments) {
        if (segment.faultyDuration)
            noteFaultySegment(segment.sequence, *segment.faultyDuration);
        else if (m_faultsLogged.count(segment.sequence))
            noteFaultySegment(segment.sequence, QString::number(segment.duration));
    }
}

void HLSSegmentFollower::noteFaultySegment(std::int64_t sequence, const QString& listedSeconds) {
    const bool first = m_faultsLogged.insert(sequence).second;
    {
        std::lock_guard lock(m_progressMutex);
        m_faultyListAt = nowSeconds();
        if (first)
            ++m_faultySegments;
    }
    if (!first)
        return;
    logLine(QStringLiteral("the playlist lists segment %1 as %2 s long (target %3) — a fault of the stream "
                           "itself, not of the link; it is recorded at its own length")
                .arg(sequence)
                .arg(listedSeconds, m_targetDuration ? QStringLiteral("%1 s").arg(*m_targetDuration)
                                                     : QStringLiteral("none")));
}

void HLSSegmentFollower::ingest(const Segment& segment, Listing listing, bool newest,
                                std::optional<CachedSegment> cached) {
    MediaTime start = m_timelineCursor;
    const QByteArray init = m_initSegment.value_or(QByteArray());
    const double seconds = accountedSeconds(segment);
    // A segment the old stream listed last, lost, is lost to the restart: the link is not to blame.
    const auto lose = [&](const QString& what, LossCause cause) {
        if (listing == Listing::beforeRestart) {
            countRestartLost(seconds);
            logLine(
                QStringLiteral("segment %1, listed before the stream restarted, %2 — %3s of game is not in "
                               "the recording")
                    .arg(segment.sequence)
                    .arg(what)
                    .arg(seconds, 0, 'f', 1));
            return;
        }
        // Before the first sample after a seam whose recording holds the time since the last picture,
        // a segment that cannot be had lies in that black: it came after that picture, and before
        // whatever is recorded next.
        if (m_pictureBefore && blackBeyondLastPicture()) {
            notePassedOver(segment, std::nullopt);
            logLine(QStringLiteral("segment %1 %2 — its %3 s lie in the black the recording holds already")
                        .arg(segment.sequence)
                        .arg(what)
                        .arg(seconds, 0, 'f', 1));
            return;
        }
        countLost(1, seconds, cause);
        logLine(QStringLiteral("segment %1 %2 — %3s of game is not in the recording")
                    .arg(segment.sequence)
                    .arg(what)
                    .arg(seconds, 0, 'f', 1));
    };
    if (!cached)
        cached = fetchSegmentFileTracked(segment, init, QStringLiteral("seg-%1").arg(segment.sequence));
    // A download cut off by the stop says nothing of the link: the capture ends there.
    if (!cached && isStopped())
        return;
    if (!cached) {
        // A live server deletes what has left its list, so a segment not found may have left it just
        // before it was asked for: the next reading tells whose it was.
        // (One that lies in the black the recording holds is passed over at once, as any other.)
        if (m_lastFetchNotFound && listing == Listing::current && !m_lastListEnded &&
            !(m_pictureBefore && blackBeyondLastPicture())) {
            --m_refusedSinceList;
            m_notFoundAwaitingList = NotFound{segment.sequence, seconds};
            return;
        }
        lose(QStringLiteral("could not be fetched"),
             hiddenByOlderLists(segment.sequence) ? LossCause::server : lastFetchCause());
        return;
    }
    // Kept for as long as the capture keeps its number: an older list that lists it again holds the
    // same bytes.
    if (listing == Listing::current) {
        std::lock_guard lock(m_progressMutex);
        m_ledger.noteLeadingDigest(segment.sequence, cached->leadingDigest);
    }
    // After a seam whose place in the list its clock tells (a rung change, a numbering that jumped),
    // the newest segment's first picture says where the footage after the last picture recorded
    // begins: when before it, the segments from there are taken first, and it after them.
    if (m_locateByClock && m_pictureBefore && !m_clockAnchored) {
        m_locateByClock = false;
        if (const auto stream = firstStreamSeconds(cached->path)) {
            const std::vector<Segment> earlier = listedAfterPicture(segment, *stream);
            if (!earlier.empty()) {
                Platform::Log::info(
                    kLog,
                    QStringLiteral("segment %1 begins %2 s after the last picture recorded — taking the "
                                   "%3 segment(s) the list holds before it first")
                        .arg(segment.sequence)
                        .arg(*stream - m_pictureBefore->streamSeconds, 0, 'f', 1)
                        .arg(earlier.size()));
                m_locatedBefore.assign(earlier.begin(), earlier.end());
                m_located = std::pair(segment, *cached);
                return;
            }
        }
    }
    const qint64 fileBytes = QFileInfo(cached->path).size() - init.size();
    // Held from its first sample on: a follower that replaces this one while it is read (the capture
    // reconnects) takes none of it again.
    if (listing == Listing::current)
        noteHeld(segment);
    tellPassedOver();
    m_reading = Reading{segment.sequence, seconds, newest, listing == Listing::current};
    const ReadResult read = readSamples(cached->path, start);
    const std::optional<double>& span = read.span;
    m_reading.reset();
    QFile::remove(cached->path);
    if (!span) {
        std::lock_guard lock(m_progressMutex);
        m_held.segments.erase(segment.sequence);
    }
    // A segment cut off by the stop says nothing of itself or of its list.
    if (isStopped())
        return;
    if (read.clockBroke) {
        startAtLiveEdge(m_lastList, QStringLiteral("the stream's clock broke while the capture reconnected"));
        return;
    }
    if (!span && read.recordedBefore) {
        // The recording holds all of it already: the timeline moves on by its length, nothing is lost.
        m_timelineCursor = start + MediaTime::fromSeconds(seconds, kTimeline);
        if (const auto endHost = hostSecondsAt(m_timelineCursor)) {
            std::lock_guard lock(m_progressMutex);
            m_held.continuation = Continuation{segment.sequence, *endHost};
        }
        return;
    }
    if (!span) {
        lose(QStringLiteral("arrived but read as nothing"), LossCause::empty);
        return;
    }
    m_lastHandedSequence = segment.sequence;
    // The list's own duration places the next segment, so that the jumps and restarts of the media's
    // time stamps between segments do not show; a duration the list did not give (or gave as
    // nonsense) is replaced by the media's own span, held to what the list could mean. A listed
    // duration far beyond the segment's own span is the list's fault too: taken at its word it would
    // leave the recording that much ahead of the game, taking nothing meanwhile.
    using Platform::Media::HlsSegmentDuration::isPlausible;
    using Platform::Media::HlsSegmentDuration::longestPlausible;
    double step = std::clamp(*span, 0.0, longestPlausible(m_targetDuration));
    if (segment.duration > 0 && isPlausible(segment.duration, *span))
        step = segment.duration;
    else if (segment.duration > 0)
        noteFaultySegment(segment.sequence, QString::number(segment.duration));
    const MediaTime next = start + MediaTime::fromSeconds(step, kTimeline);
    if (next.isNumeric() && next >= start) {
        m_timelineCursor = next;
        if (const auto endHost = hostSecondsAt(next))
            noteContinuation(segment.sequence, *endHost);
    }
    if (step > 0 && fileBytes > 0)
        m_bytesPerMediaSecond = double(fileBytes) / step;
}
