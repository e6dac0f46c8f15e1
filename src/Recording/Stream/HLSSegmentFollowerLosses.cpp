// How far the recording reaches, as a follower sees it (what it passes over because the recording
// holds it already), and the footage it counts as lost, by cause.
#include "Recording/Stream/HLSSegmentFollower.h"

#include "Platform/Log.h"

#include <cmath>
#include <limits>
#include <utility>

using Platform::MediaTime;
using Platform::Media::HostClock::nowSeconds;

namespace {

// The follower's timeline clock; named apart from its siblings' so that one unity batch holds both.
constexpr std::int32_t kLossesTimeline = 90000;

} // namespace

std::optional<double> HLSSegmentFollower::hostSecondsAt(MediaTime position) const {
    if (!m_hostOffset)
        return std::nullopt;
    const MediaTime host = position + *m_hostOffset;
    return host.isNumeric() ? std::optional(host.seconds()) : std::nullopt;
}

std::optional<double> HLSSegmentFollower::recordedUntil() const {
    std::lock_guard delivery(m_deliveryMutex);
    if (!recordedUntilProvider || isStopped())
        return std::nullopt;
    return recordedUntilProvider();
}

bool HLSSegmentFollower::knowsRecordingExtent() {
    if (m_knowsRecordingExtent || !recordedUntilProvider || recordedUntil())
        return m_knowsRecordingExtent = true;
    const double now = nowSeconds();
    if (!m_recordingExtentAskedSince)
        m_recordingExtentAskedSince = now;
    if (now - *m_recordingExtentAskedSince < kRecordingExtentWaitSeconds)
        return false;
    logLine(QStringLiteral("the capture did not tell how far its recording reaches — the stream is followed "
                           "without it"));
    return m_knowsRecordingExtent = true;
}

bool HLSSegmentFollower::passOverRecorded(const Segment& segment, bool newest) {
    if (!recordedUntilProvider || !m_paced || newest)
        return false;
    // After a seam the timeline's place for this footage is only an estimate until a picture's clock
    // has told it (an encoder that paused sends footage far later on its clock than the list says).
    if (m_pictureBefore && !m_clockAnchored)
        return false;
    const MediaTime end =
        m_timelineCursor + MediaTime::fromSeconds(accountedSeconds(segment), kLossesTimeline);
    const std::optional<double> endHost = hostSecondsAt(end);
    if (!endHost || !end.isNumeric())
        return false;
    const std::optional<double> recordedEnd = recordedUntil();
    if (!recordedEnd || *endHost > *recordedEnd)
        return false;
    notePassedOver(segment, endHost);
    return true;
}

void HLSSegmentFollower::notePassedOver(const Segment& segment, std::optional<double> endHost) {
    const double seconds = accountedSeconds(segment);
    const MediaTime end = m_timelineCursor + MediaTime::fromSeconds(seconds, kLossesTimeline);
    if (end.isNumeric())
        m_timelineCursor = end;
    {
        std::lock_guard lock(m_progressMutex);
        if (!m_timelineAnchorHost)
            m_timelineAnchorHost = nowSeconds() - m_timelineCursor.seconds();
        m_deliveredEndSeconds = std::max(m_deliveredEndSeconds, m_timelineCursor.seconds());
        if (endHost)
            m_held.continuation = Continuation{segment.sequence, *endHost};
    }
    if (!m_passedOver)
        m_passedOver = PassedOver{segment.sequence, segment.sequence, 0};
    m_passedOver->last = segment.sequence;
    m_passedOver->seconds += seconds;
}

void HLSSegmentFollower::tellPassedOver() {
    if (!m_passedOver)
        return;
    const PassedOver run = *std::exchange(m_passedOver, std::nullopt);
    logLine(QStringLiteral("segments %1...%2 passed over — the recording already holds their %3 s (black, "
                           "written while the stream sent no picture)")
                .arg(run.first)
                .arg(run.last)
                .arg(run.seconds, 0, 'f', 1));
    std::lock_guard delivery(m_deliveryMutex);
    if (onPassedOver && !isStopped())
        onPassedOver();
}

void HLSSegmentFollower::countLost(int segments, double seconds, LossCause cause) {
    const auto of = [cause](Losses& losses) -> Losses::Count& {
        return cause == LossCause::server      ? losses.serverFailed
               : cause == LossCause::empty     ? losses.empty
               : cause == LossCause::unreached ? losses.unreached
                                               : losses.tooSlow;
    };
    std::lock_guard lock(m_progressMutex);
    of(m_losses) += Losses::Count{segments, seconds};
    of(m_lossesSinceLastPicture) += Losses::Count{segments, seconds};
}

HLSSegmentFollower::Losses HLSSegmentFollower::lossesAfterLastPicture() const {
    std::lock_guard lock(m_progressMutex);
    return m_lossesSinceLastPicture;
}

void HLSSegmentFollower::takeOverLossesAfterPicture(Losses lostAfterIt) {
    std::lock_guard lock(m_stateMutex);
    if (m_started)
        return;
    m_seamLosses = lostAfterIt;
    std::lock_guard progress(m_progressMutex);
    m_losses += lostAfterIt;
    m_lossesSinceLastPicture += lostAfterIt;
}

double HLSSegmentFollower::settleRungSeam(double ahead) {
    if (!m_seamLosses)
        return 0;
    const Losses before = *std::exchange(m_seamLosses, std::nullopt);
    // Less than a picture apart is no footage left out; while the recording holds time beyond the last
    // picture (the black of an outage fill), that black tells it.
    constexpr double kSeamSlackSeconds = 0.05;
    const bool black = blackBeyondLastPicture().has_value();
    const double leftOut = !black && ahead > kSeamSlackSeconds ? ahead : 0.0;
    // Under the cause the rung before lost the most of it to; the link's when it lost none.
    LossCause cause = LossCause::link;
    double most = before.tooSlow.seconds;
    for (const auto& [seconds, its] : {std::pair(before.serverFailed.seconds, LossCause::server),
                                       std::pair(before.unreached.seconds, LossCause::unreached),
                                       std::pair(before.empty.seconds, LossCause::empty)})
        if (seconds > most) {
            most = seconds;
            cause = its;
        }
    {
        std::lock_guard lock(m_progressMutex);
        m_losses -= before;
        m_lossesSinceLastPicture -= before;
    }
    if (leftOut <= 0) {
        if (before.seconds() > 0)
            logLine(QStringLiteral("the %1 s the rung before did not bring after its last picture %2")
                        .arg(before.seconds(), 0, 'f', 1)
                        .arg(black
                                 ? QStringLiteral("lie in the black the recording holds")
                                 : QStringLiteral("are in this rung's list — they are recorded, not lost")));
        return 0;
    }
    const double each =
        m_reading && m_reading->seconds > 0 ? m_reading->seconds : m_targetDuration.value_or(1.0);
    const int segments =
        before.segments() > 0 ? before.segments() : std::max(1, int(std::lround(leftOut / each)));
    countLost(segments, leftOut, cause);
    logLine(
        QStringLiteral("%1 s of game between the last picture of the rung before and this rung's first never "
                       "arrived (%2) — the recording goes on right after that picture")
            .arg(leftOut, 0, 'f', 1)
            .arg(cause == LossCause::server      ? QStringLiteral("the server did not send it")
                 : cause == LossCause::unreached ? QStringLiteral("the server could not be reached")
                 : cause == LossCause::empty     ? QStringLiteral("it came with nothing in it")
                                             : QStringLiteral("the link could not carry the rung before")));
    return leftOut;
}

void HLSSegmentFollower::countRestartLost(double seconds) {
    std::lock_guard lock(m_progressMutex);
    ++m_restarts.segmentsLost;
    m_restarts.secondsLost += seconds;
    m_restarts.lastLossAt = nowSeconds();
}

void HLSSegmentFollower::judgeNotFound(const std::vector<Segment>& segments) {
    const std::optional<NotFound> notFound = std::exchange(m_notFoundAwaitingList, std::nullopt);
    if (!notFound)
        return;
    const bool leftTheList = !segments.empty() && notFound->sequence < segments.front().sequence;
    // What expires after it shares its cause: a follower too late for it is late for those too.
    if (!leftTheList)
        ++m_refusedSinceList;
    countLost(1, notFound->seconds,
              leftTheList && !hiddenByOlderLists(notFound->sequence) ? LossCause::link : LossCause::server);
    logLine(QStringLiteral("segment %1 %2 — %3s of game is not in the recording")
                .arg(notFound->sequence)
                .arg(leftTheList ? QStringLiteral("left the list before it could be fetched")
                                 : QStringLiteral("could not be fetched"))
                .arg(notFound->seconds, 0, 'f', 1));
}

void HLSSegmentFollower::noteExpiredSegments(const std::vector<Segment>& segments) {
    // The server kept them from us when it failed, or left unanswered, every download that failed
    // while they were listed, or answered with older lists meanwhile (a CDN edge out of step); no
    // server was reached when one of them never got a connection (the link was gone, or the server's
    // host: a request on a connection made before may have gone out into it unanswered); else the
    // link could not bring them in time.
    const bool olderLists = m_highestConsumed && hiddenByOlderLists(*m_highestConsumed + 1);
    const bool serversFault =
        olderLists || (m_failedSinceList > 0 && m_refusedSinceList == m_failedSinceList);
    const bool unreached = !serversFault && m_unreachedSinceList > 0;
    m_failedSinceList = 0;
    m_refusedSinceList = 0;
    m_unreachedSinceList = 0;
    if (segments.empty() || !m_highestConsumed ||
        *m_highestConsumed == std::numeric_limits<std::int64_t>::max())
        return;
    const std::int64_t expected = *m_highestConsumed + 1;
    const std::int64_t first = segments.front().sequence;
    if (expected >= first)
        return;
    // Both are at least 0 apart and expected > INT64_MIN + 1, so the difference fits unless huge.
    const bool huge = first - expected > kMaxCountedGap || first - expected < 0;
    // A new numbering says nothing of where the footage goes on: the newest segment's clock tells how
    // far back in the list it begins, after the last picture handed on (or, after a seam, recorded).
    if (huge && !m_pictureBefore)
        if (const std::optional<PictureEnd> last = lastPictureEnd()) {
            m_pictureBefore = last;
            m_clockAnchored = false;
        }
    const bool seam = m_pictureBefore && !m_clockAnchored;
    if (huge && seam) {
        logLine(QStringLiteral("the playlist's numbering jumped from %1 to %2 — the newest segment's clock "
                               "tells where the recording goes on")
                    .arg(expected - 1)
                    .arg(first));
        m_highestConsumed = segments.back().sequence - 1;
        m_locateByClock = true;
        return;
    }
    if (huge) {
        logLine(QStringLiteral("the playlist's numbering jumped from %1 to %2 — taken as a new numbering")
                    .arg(expected - 1)
                    .arg(first));
        m_highestConsumed = first - 1;
        return;
    }
    std::int64_t missed = first - expected;
    m_highestConsumed = first - 1; // the set is pruned below `first` anyway
    // Those whose time the recording holds already (the black written while the stream sent no
    // picture) are passed over as they would have been while listed: the link lost nothing there.
    // After a seam whose recording holds the time since the last picture, what left the list
    // meanwhile is all the black's: it came after that picture and before anything listed now.
    const bool blackHoldsThem = seam && blackBeyondLastPicture();
    const double each = accountedSeconds(segments.front());
    std::int64_t from = expected;
    while (missed > 0) {
        Segment gone = segments.front();
        gone.sequence = from;
        gone.duration = each;
        if (blackHoldsThem)
            notePassedOver(gone,
                           hostSecondsAt(m_timelineCursor + MediaTime::fromSeconds(each, kLossesTimeline)));
        else if (!passOverRecorded(gone, false))
            break;
        ++from;
        --missed;
    }
    if (missed == 0)
        return;
    tellPassedOver();
    const LossCause cause = serversFault ? LossCause::server
                            : unreached  ? LossCause::unreached
                                         : LossCause::link;
    countLost(int(missed), double(missed) * each, cause);
    logLine(QStringLiteral("%1 segment(s) expired before they could be fetched (%2...%3) — %4")
                .arg(missed)
                .arg(from)
                .arg(first - 1)
                .arg(serversFault
                         ? (olderLists ? QStringLiteral("the server answered with older lists meanwhile")
                                       : QStringLiteral("the server did not answer for them"))
                     : unreached ? QStringLiteral("the server could not be reached")
                                 : QStringLiteral("the link cannot carry this stream")));
    // Gone on at the oldest segment listed, the follower would have one segment's time to fetch it
    // before it leaves the list as well, and the next after it: on a short list and a busy machine
    // one segment in two would, for as long as the stream lasts. After an outage (the server's, or
    // one in which it could not be reached) it goes on where the list leaves it a margin; what it
    // passes over for that is lost with the outage.
    if (cause == LossCause::link)
        return;
    const auto [skipped, skippedSeconds] = marginFromListStart(segments);
    if (skipped == 0)
        return;
    m_highestConsumed = first - 1 + skipped;
    countLost(int(skipped), skippedSeconds, cause);
    logLine(QStringLiteral("segments %1...%2 passed over after the outage (%3 s), so that the one taken next "
                           "stays listed long enough to be fetched")
                .arg(first)
                .arg(first - 1 + skipped)
                .arg(skippedSeconds, 0, 'f', 1));
}

std::pair<std::int64_t, double>
HLSSegmentFollower::marginFromListStart(const std::vector<Segment>& segments) const {
    // A listed segment stays about as long as it and those before it in the list last: the time the
    // follower has to fetch it.
    double span = 0;
    for (const Segment& segment : segments)
        span += accountedSeconds(segment);
    const double margin = std::min(kOutageMarginSeconds, span * 2 / 3);
    std::int64_t skipped = 0;
    double skippedSeconds = 0;
    double stays = 0;
    // The newest segment is always left to take.
    for (; skipped + 1 < std::int64_t(segments.size()); ++skipped) {
        const double seconds = accountedSeconds(segments[std::size_t(skipped)]);
        stays += seconds;
        if (stays >= margin)
            break;
        skippedSeconds += seconds;
    }
    return {skipped, skippedSeconds};
}

void HLSSegmentFollower::logBehindIfDue() {
    double behind = 0;
    int lost = 0;
    double lostSeconds = 0;
    {
        std::lock_guard lock(m_progressMutex);
        if (!m_timelineAnchorHost)
            return;
        behind = nowSeconds() - *m_timelineAnchorHost - m_deliveredEndSeconds;
        lost = m_losses.segments();
        lostSeconds = m_losses.seconds();
    }
    if (behind < 1.0 || nowSeconds() - m_lastBehindLogAt < 15.0)
        return;
    m_lastBehindLogAt = nowSeconds();
    logLine(QStringLiteral("recording is %1s behind the game — %2 segment(s) never arrived (%3s of them)")
                .arg(behind, 0, 'f', 0)
                .arg(lost)
                .arg(lostSeconds, 0, 'f', 0));
}
