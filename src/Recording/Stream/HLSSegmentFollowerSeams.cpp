// Where a follower goes on after a seam: what it takes over from the follower it replaces (a
// reconnect, a rung change), where the pictures' own clock places the first footage after the last
// picture recorded, how far back in the list that footage begins, a stream that paused with its clock
// running, and a stream restarted while the recording holds the time since.
#include "Recording/Stream/HLSSegmentFollower.h"

#include "Platform/Log.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaLocation.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

using Platform::MediaTime;
using Platform::Media::MediaAsset;
using Platform::Media::MediaLocation;
using Platform::Media::HostClock::nowSeconds;

void HLSSegmentFollower::startAtLiveEdge(const std::vector<Segment>& segments, const QString& why) {
    if (segments.empty())
        return;
    const Segment& newest = segments.back();
    logLine(
        QStringLiteral("%1 and the recording holds the time since its last picture — recording the stream "
                       "from its newest segment (%2), at the live edge")
            .arg(why)
            .arg(newest.sequence));
    forgetTheNumbering();
    m_listedBeforeRestart.clear();
    // Placed as a new follower's first sample is: at the moment it is read.
    m_hostOffset.reset();
    m_clockAnchored = true;
    for (const Segment& segment : segments)
        if (segment.sequence != newest.sequence)
            m_consumed.insert(segment.sequence);
    m_highestConsumed =
        segments.size() >= 2 ? std::optional(segments[segments.size() - 2].sequence) : std::nullopt;
    std::lock_guard lock(m_progressMutex);
    // Behind is measured afresh from its first sample.
    m_timelineAnchorHost.reset();
}

std::vector<HLSSegmentFollower::Segment>
HLSSegmentFollower::listedAfterPicture(const Segment& newest, double newestStreamSeconds) const {
    // The list's durations, back from the newest segment's own start, place the segments before it on
    // the stream's clock; those that end after the last picture recorded hold footage not recorded.
    const auto at = std::find_if(m_lastList.begin(), m_lastList.end(),
                                 [&](const Segment& listed) { return listed.sequence == newest.sequence; });
    std::vector<Segment> earlier;
    double start = newestStreamSeconds;
    for (auto segment = std::make_reverse_iterator(at); segment != m_lastList.rend(); ++segment) {
        const double end = start;
        start -= accountedSeconds(*segment);
        if (!(end > m_pictureBefore->streamSeconds + 0.001))
            break;
        earlier.insert(earlier.begin(), *segment);
    }
    return earlier;
}

void HLSSegmentFollower::noteListedNow(const std::vector<Segment>& segments, double askedAt) {
    std::lock_guard lock(m_progressMutex);
    m_ledger.noteListed(segments, askedAt, nowSeconds(),
                        [this](const Segment& segment) { return accountedSeconds(segment); });
}

std::optional<HLSFootageLedger::Verdict>
HLSSegmentFollower::judgeOlderNumbers(const std::vector<Segment>& segments) {
    using Verdict = HLSFootageLedger::Verdict;
    if (m_olderVerdict && m_olderVerdict->first == segments.back())
        return m_olderVerdict->second;
    const double now = nowSeconds();
    {
        std::lock_guard lock(m_progressMutex);
        if (!m_olderListsSince)
            m_olderListsSince = now;
    }
    HLSFootageLedger::Evidence evidence;
    evidence.listing = m_ledger.listingOf(segments);
    if (evidence.listing == HLSFootageLedger::Listing::otherwise) {
        logLine(QStringLiteral("the playlist's numbering went back (%1 after %2), and it lists a segment "
                               "otherwise than before — the stream was restarted")
                    .arg(segments.back().sequence)
                    .arg(newestRead().value_or(0)));
        return Verdict::restarted;
    }
    // The bytes under a number recorded tell best: a restarted encoder that reuses its segment names
    // and durations lists what reads the same.
    if (const Segment* known = m_ledger.newestWithDigest(segments)) {
        switch (footageAt(*known, *m_ledger.leadingDigest(known->sequence))) {
        case Footage::same:
            evidence.sameFirstBytes = true;
            break;
        case Footage::other:
            evidence.sameFirstBytes = false;
            break;
        case Footage::notYetKnown:
            return std::nullopt;
        case Footage::unobtainable:
            break;
        }
    }
    // Behind everything listed, only the newest segment's own clock can place the list.
    const Segment& newest = segments.back();
    if (!evidence.sameFirstBytes && evidence.listing == HLSFootageLedger::Listing::beyondWhatWasListed) {
        const ClockLook look = clockAt(newest);
        if (!look.done)
            return std::nullopt;
        evidence.clockSeconds = look.streamSeconds;
        double listedTotal = 0;
        for (const Segment& segment : segments)
            listedTotal += accountedSeconds(segment);
        const double typical = listedTotal / double(segments.size());
        evidence.expectedClock = m_ledger.expectedClock(newest.sequence, [&](std::int64_t sequence) {
            for (const std::vector<Segment>* list :
                 {&segments, static_cast<const std::vector<Segment>*>(&m_lastList)}) {
                const auto listed = std::find_if(list->begin(), list->end(), [&](const Segment& segment) {
                    return segment.sequence == sequence;
                });
                if (listed != list->end())
                    return accountedSeconds(*listed);
            }
            return typical;
        });
    }
    for (const Segment& segment : segments)
        evidence.listedSeconds += accountedSeconds(segment);
    // How long the stream had listed nothing new when such lists began to come.
    const std::optional<HLSFootageLedger::FirstListed> lastNew =
        m_ledger.firstListed(newestRead().value_or(0));
    evidence.stillForSeconds = std::max(0.0, *m_olderListsSince - (lastNew ? lastNew->notYetAt : now));
    const Verdict verdict = HLSFootageLedger::verdictOn(evidence);
    m_olderVerdict = std::pair(segments.back(), verdict);
    if (verdict == Verdict::restarted) {
        const QString back = QStringLiteral("the playlist's numbering went back (%1 after %2)")
                                 .arg(newest.sequence)
                                 .arg(newestRead().value_or(0));
        if (evidence.sameFirstBytes)
            logLine(
                QStringLiteral("the playlist lists segment %1 again with other footage than was taken there "
                               "— the stream was restarted under the same segment names")
                    .arg(m_ledger.newestWithDigest(segments)->sequence));
        else if (evidence.clockSeconds && evidence.expectedClock &&
                 std::abs(*evidence.clockSeconds - evidence.expectedClock->seconds) >
                     HLSFootageLedger::clockTolerance(evidence.expectedClock->distanceSeconds))
            logLine(
                QStringLiteral("%1 and its clock (%2 s) is not where its numbers put it (%3 s) — the stream "
                               "was restarted")
                    .arg(back)
                    .arg(*evidence.clockSeconds, 0, 'f', 1)
                    .arg(evidence.expectedClock->seconds, 0, 'f', 1));
        else
            logLine(QStringLiteral("%1 to a list no longer than the time since the stream last moved — the "
                                   "stream was restarted")
                        .arg(back));
    }
    return verdict;
}

void HLSSegmentFollower::noteTrail(const std::vector<Segment>& segments) {
    double untaken = 0;
    for (const Segment& segment : m_listedBeforeRestart)
        untaken += accountedSeconds(segment);
    for (const Segment& segment : m_locatedBefore)
        untaken += accountedSeconds(segment);
    if (m_located)
        untaken += accountedSeconds(m_located->first);
    for (const Segment& segment : segments)
        if (!m_consumed.count(segment.sequence) &&
            (!m_highestConsumed || segment.sequence > *m_highestConsumed))
            untaken += accountedSeconds(segment);
    const double normally =
        segments.empty() ? 0.0 : std::max(accountedSeconds(segments.back()), m_targetDuration.value_or(0.0));
    std::lock_guard lock(m_progressMutex);
    m_trailSeconds = std::max(0.0, untaken - normally);
}

double HLSSegmentFollower::trailSeconds() const {
    std::lock_guard lock(m_progressMutex);
    return m_trailSeconds;
}

std::optional<double> HLSSegmentFollower::firstStreamSeconds(const QString& path) {
    const auto asset = MediaAsset::loadSync(MediaLocation::localFile(path));
    if (asset->status() != MediaAsset::Status::Loaded)
        return std::nullopt;
    std::optional<Platform::Media::MediaTrack> track = asset->firstVideoTrack();
    if (!track)
        track = asset->firstDecodableAudioTrack();
    if (!track || !track->timeRange.start.isNumeric())
        return std::nullopt;
    return asset->originSeconds() + track->timeRange.start.seconds();
}

HLSSegmentFollower::SeamPlacement HLSSegmentFollower::placeAfterSeam(double streamSeconds,
                                                                     MediaTime position) {
    const PictureEnd before = *m_pictureBefore;
    const double ahead = streamSeconds - before.streamSeconds;
    // The stream's clock runs on while nothing is recorded (an encoder that paused, a list that stood
    // still), but no further than the time since, and it never goes back by more than a list holds.
    const double since = std::max(0.0, nowSeconds() - before.hostSeconds);
    if (ahead > since + kLeadLimitSeconds || ahead < -kLeadLimitSeconds) {
        logLine(QStringLiteral("the stream's clock lies %1 s from the last picture recorded, %2 s "
                               "ago — recording it from this picture on, as it comes")
                    .arg(ahead, 0, 'f', 1)
                    .arg(since, 0, 'f', 1));
        return {SeamPlacement::Kind::now, {}};
    }
    if (ahead < -0.001)
        return {SeamPlacement::Kind::skip, {}}; // recorded before the seam
    // After a rung change what neither rung brought leaves no stretch without pictures; footage that
    // follows the last picture by its clock but came long after it goes when it came (the clock
    // stood still while the stream sent nothing).
    // (How late it came is judged by its clock alone: what neither rung brought is left out on
    // purpose, and no stand-still of the stream.)
    const double leftOut = settleRungSeam(ahead);
    const double byClock = before.hostSeconds + ahead;
    const double late = stoodStillFor(byClock, true);
    return {SeamPlacement::Kind::place,
            (MediaTime::fromSeconds(byClock - leftOut + late, 90000) - position).convertScale(90000)};
}

double HLSSegmentFollower::stoodStillFor(double placedHostSeconds, bool byClock) const {
    // Between seams the list's durations place a segment right after the one before it, but for
    // those lost in between (which leave no hole): only right after the one before can it tell.
    if (!m_reading ||
        (!byClock && (!m_lastHandedSequence || m_reading->sequence != *m_lastHandedSequence + 1)))
        return 0;
    const std::optional<double> came = m_ledger.cameAt(m_reading->sequence);
    if (!came)
        return 0;
    // Only a list seen standing still listed nothing meanwhile: one that moved on (a follower catching
    // up, the first list after an outage), or one whose segment before was never seen listed (the
    // first list of a rung), tells nothing of a stand-still.
    const auto listed = m_ledger.firstListed(m_reading->sequence);
    const auto listedBefore = m_ledger.firstListed(m_reading->sequence - 1);
    if (!listed || !listedBefore || listed->notYetAt - listedBefore->listedAt < kStoodStillSeconds - 1.0)
        return 0;
    // Judged by the last current reading that did not list it yet: it surely came after that. Older
    // answers since (a server behind, passed over) leave how late it came open, and tell nothing of
    // a stand-still; where it goes is still when it most likely came.
    const double lateness = m_ledger.lateness().value_or(0.0);
    const double surelyLate = std::min(*came, listed->notYetAt) - placedHostSeconds - lateness;
    if (!(surelyLate > kStoodStillSeconds))
        return 0;
    const double late = *came - placedHostSeconds - lateness;
    logLine(QStringLiteral("segment %1 came %2 s after its clock says: the stream's clock stood still while "
                           "it sent nothing — what it sends now is recorded as it comes")
                .arg(m_reading->sequence)
                .arg(late, 0, 'f', 1));
    return late;
}

void HLSSegmentFollower::noteLateness(double placedHostSeconds) {
    if (!m_reading || !m_reading->current)
        return;
    if (const std::optional<double> came = m_ledger.cameAt(m_reading->sequence)) {
        std::lock_guard lock(m_progressMutex);
        m_ledger.noteLateness(*came - placedHostSeconds);
    }
}

double HLSSegmentFollower::pauseBefore(std::int64_t sequence, double streamSeconds) {
    const std::optional<PictureEnd> last = lastPictureEnd();
    if (!last || !m_lastHandedSequence || sequence != *m_lastHandedSequence + 1)
        return 0; // only right after the segment before: a lost one in between is no pause
    const double jump = streamSeconds - last->streamSeconds;
    if (!(jump > kPauseSeconds))
        return 0;
    // The list may have stood still about as long: the readings leave room for the segment to have
    // come that much after the one before it. A follower that read late (a starved machine) saw the
    // segment before come late; it is judged by the reading before, which did not list it yet.
    const std::optional<HLSFootageLedger::FirstListed> listed = m_ledger.firstListed(sequence);
    const std::optional<HLSFootageLedger::FirstListed> listedBefore = m_ledger.firstListed(sequence - 1);
    if (!listed || !listedBefore || listed->listedAt - listedBefore->notYetAt < jump - kPauseSeconds)
        return 0;
    logLine(QStringLiteral("the stream sent nothing new for %1 s while its clock ran on (its "
                           "encoder or its uplink paused) — what it sends now is recorded as far "
                           "after the last picture as its clock says")
                .arg(jump, 0, 'f', 1));
    return jump;
}

void HLSSegmentFollower::continueAfter(Held earlier) {
    std::lock_guard lock(m_stateMutex);
    if (m_started || earlier.playlistUrl != m_playlistUrl || !earlier.continuation)
        return;
    // What it handed on is held by this capture too, as long as it stays listed, and this follower's
    // footage ends where its own did until it hands something on.
    {
        std::lock_guard progress(m_progressMutex);
        m_held.segments = earlier.segments;
        m_held.continuation = earlier.continuation;
        m_lastPictureEnd = earlier.lastPicture;
        // What the capture saw of the stream is this follower's own: a first answer older than what
        // it listed is told as an older list, however far back it reaches, not as a restart.
        m_ledger = earlier.footage;
        m_olderListsSince = earlier.olderListsSince;
    }
    // The segment after its newest begins where its footage ends, until a picture's own clock tells
    // where it goes.
    m_hostOffset = MediaTime::fromSeconds(earlier.continuation->atHostSeconds, 90000);
    m_highestConsumed = earlier.continuation->after;
    m_lastList.clear();
    for (const auto& [sequence, segment] : earlier.segments)
        m_lastList.push_back(segment);
    m_pictureBefore = earlier.lastPicture;
    m_heldBefore = std::move(earlier);
}

std::optional<HLSSegmentFollower::PictureEnd> HLSSegmentFollower::lastPictureEnd() const {
    std::lock_guard lock(m_progressMutex);
    return m_lastPictureEnd;
}

void HLSSegmentFollower::continueAfterPicture(PictureEnd end) {
    std::lock_guard lock(m_stateMutex);
    if (m_started)
        return;
    m_pictureBefore = end;
    m_locateByClock = true;
    std::lock_guard progress(m_progressMutex);
    m_lastPictureEnd = end;
}

double HLSSegmentFollower::pausedSeconds() const {
    std::lock_guard lock(m_progressMutex);
    return m_pausedSeconds;
}

std::optional<double> HLSSegmentFollower::blackBeyondLastPicture() const {
    if (!m_pictureBefore || !recordedUntilProvider)
        return std::nullopt;
    // The recording's reach lies past the end of the last picture only while (or once) the black of
    // an outage fill is written: its own last picture reaches no further than its own end.
    constexpr double kBeyondSeconds = 0.25;
    const std::optional<double> until = recordedUntil();
    if (!until || *until <= m_pictureBefore->hostSeconds + kBeyondSeconds)
        return std::nullopt;
    return until;
}
