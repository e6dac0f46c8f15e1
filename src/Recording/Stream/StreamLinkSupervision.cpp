// The link supervision of a stream capture, on the supervisor's own thread: every few seconds the
// lost and failed footage go to the link indicator, the preview's lag is sampled and a drifted
// preview jumped back to live, the slow side is checked while the link is slow, and the capture
// drops or climbs one rung when the link calls for it.

#include "Platform/Log.h"
#include "Platform/Media/MediaLocation.h"
#include "Platform/Media/Player.h"
#include "Platform/Media/PlayerItem.h"
#include "Platform/SerialQueue.h"
#include "Recording/Stream/HLSPlaylist.h"
#include "Recording/Stream/LinkPathWatch.h"
#include "Recording/Stream/LinkSpeedProbe.h"
#include "Recording/Stream/StreamCaptureCore.h"

#include <thread>

using Platform::Media::HostClock::nowSeconds;

namespace {

void logLink(const QString& line) {
    Platform::Log::info(QStringLiteral("[Zentu.Stream]"), line);
}

} // namespace

void StreamCaptureCore::startLinkSupervisor() {
    {
        std::lock_guard lock(m_stateLock);
        if (m_supervising)
            return;
        m_supervising = true;
    }
    // The thread holds the core until it ends; stop() wakes it and nobody waits for it.
    std::thread([self = shared_from_this()] { self->runSupervisor(); }).detach();
}

void StreamCaptureCore::runSupervisor() {
    auto nextTick =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_supervisionIntervalMs.load());
    while (true) {
        auto wakeAt = nextTick;
        if (m_pendingCharge)
            wakeAt = std::min(wakeAt, std::chrono::steady_clock::now() + std::chrono::seconds(1));
        {
            std::unique_lock lock(m_wakeLock);
            if (m_wake.wait_until(lock, wakeAt, [this] { return m_stopped.load(); }))
                return;
        }
        chargeSwitchIfDue();
        if (std::chrono::steady_clock::now() >= nextTick) {
            superviseLink();
            nextTick =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(m_supervisionIntervalMs.load());
        }
    }
}

void StreamCaptureCore::superviseLink() {
    const double lost = lostMediaSeconds();
    const HLSSegmentFollower::Losses missed = losses();
    const double failed = missed.seconds();
    const double serverFailed = missed.serverFailed.seconds + missed.empty.seconds;
    const double unreached = missed.unreached.seconds;
    std::optional<QString> label;
    bool forced = false;
    {
        std::lock_guard lock(m_stateLock);
        m_rungs.climb.noteFailedSeconds(failed, now());
        label = m_rungs.currentLabel();
        forced = m_rungs.isForcedBelowCeiling();
    }
    mindThePicture(failed);
    updateIndicator({failed, lost, forced, serverFailed, unreached}, label);
    updateSideIfDue();
    if (m_stopped)
        return;
    bool drop = false;
    {
        std::lock_guard lock(m_stateLock);
        drop = m_rungs.shouldDrop(lost, now());
    }
    if (drop)
        dropOneRung(lost);
    else
        considerClimb();
}

void StreamCaptureCore::updateIndicator(const LinkIndicator::Reading& reading,
                                        const std::optional<QString>& rungLabel) {
    LinkIndicator::Change change;
    {
        std::lock_guard lock(m_stateLock);
        change = m_indicator.tick(reading, now());
    }
    if (const auto line = LinkIndicator::logLine(change, rungLabel))
        logLink(*line);
}

void StreamCaptureCore::updateSideIfDue() {
    StreamProbe::Variant rung;
    {
        std::lock_guard lock(m_stateLock);
        if (!m_sideCheck.startIfDue(m_indicator.warningSince.has_value(), now()))
            return;
        const auto* current = m_rungs.current();
        if (!current)
            return;
        rung = *current;
    }
    const double clearsAt = LinkSpeedProbe::neededRate(rung);
    if (!(clearsAt > 0))
        return;
    const auto control = LinkSpeedProbe::controlUrl();
    if (!control) {
        // No control download is set: which side is slow cannot be decided, and the log says why.
        logLink(SlowSideCheck::undecidableLine());
        return;
    }
    const auto answer = LinkSpeedProbe::measureSide(
        clearsAt, control, Platform::Media::StreamAddressRules::forStream(*control), stopFlag());
    if (m_stopped)
        return;
    {
        std::lock_guard lock(m_stateLock);
        m_indicator.side = answer.side;
    }
    logLink(SlowSideCheck::line(answer.side, answer.control, rung.label(),
                                LinkPathWatch::shared().interfaceLabel()));
}

void StreamCaptureCore::mindThePicture(double failed) {
    if (!m_recordsAudio)
        return;
    // How far the picture shown lags behind the newest moment the stream lists.
    const std::optional<double> shownLag = m_drift.rawLagSeconds();
    if (!shownLag)
        return;
    const double lag = *shownLag;
    const double at = now();
    // A frozen or paused picture's lag is no measure of the stream's latency.
    const bool pictureMoves = !m_drift.pictureStandsStill(nowSeconds());
    const std::optional<double> lowestSeen = m_drift.lowestLagSeen();
    LivePictureWatch::Step step;
    std::optional<double> baseline;
    {
        std::lock_guard lock(m_stateLock);
        if (lowestSeen)
            m_pictureWatch.noteLowestLag(*lowestSeen);
        step = m_pictureWatch.note(lag, failed, at, pictureMoves);
        baseline = m_pictureWatch.baselineLagSeconds;
    }
    // A latency just learnt is told before the drift watch holds it, so that whoever reads the
    // baseline from another thread finds it told too.
    if (step.line)
        logLink(*step.line);
    // The drift the player view reads, and the snap, work from the same samples and baseline.
    m_drift.noteLag(lag, at);
    if (baseline)
        m_drift.setBaselineLagSeconds(*baseline);
    // A stream that brings nothing new has no newer picture to jump to.
    if (!step.jump || m_drift.streamStandsStillFor(nowSeconds()))
        return;
    // The jump goes through the snap's own checks (more than a second of drift, a target inside
    // the span) and is told only once the preview has landed there.
    const auto snap = m_drift.planSnap(true, nowSeconds());
    if (!snap)
        return;
    QString line;
    {
        std::lock_guard lock(m_stateLock);
        line = m_pictureWatch.jumped(snap->drift, at);
    }
    PictureDriftWatch::startSnap(m_player, *snap, [line, drift = snap->drift](bool landed) {
        logLink(landed ? line
                       : QStringLiteral("live picture had drifted %1s behind the game — the jump back found "
                                        "no picture at the live edge")
                             .arg(drift, 0, 'f', 0));
    });
}

void StreamCaptureCore::dropOneRung(double lostSoFar) {
    QString line;
    std::optional<QString> note;
    int target = -1;
    {
        std::lock_guard lock(m_stateLock);
        target = m_rungs.ladderIndex - 1;
        if (target < 0 || target >= int(m_rungs.ladder.size()))
            return;
        line = m_rungs.dropLine(lostSoFar, m_outputWidth, m_outputHeight);
        note = RungSupervisor::noteFor(m_rungs.ladder[std::size_t(target)]);
    }
    logLink(line);
    moveToRung(target, note, true);
}

void StreamCaptureCore::considerClimb() {
    RungSupervisor::ClimbStep step;
    {
        std::lock_guard lock(m_stateLock);
        step = m_rungs.considerClimb(now());
    }
    if (step.line)
        logLink(*step.line);
    if (!step.probe)
        return;
    const auto measured = measureLink(*step.probe, step.threshold);
    if (m_stopped)
        return;
    RungSupervisor::ProbeVerdict verdict;
    QString climbLine;
    std::optional<QString> note;
    int target = -1;
    {
        std::lock_guard lock(m_stateLock);
        verdict = m_rungs.noteProbe(*step.probe, step.threshold, measured, now());
        target = m_rungs.ladderIndex + 1;
        if (verdict.climbNow && m_rungs.ladderIndex < m_rungs.ceilingIndex &&
            target < int(m_rungs.ladder.size())) {
            climbLine = m_rungs.climbLine(verdict.rateText);
            if (target != m_rungs.ceilingIndex)
                note = RungSupervisor::noteFor(m_rungs.ladder[std::size_t(target)]);
        }
    }
    if (verdict.line)
        logLink(*verdict.line);
    if (climbLine.isEmpty())
        return;
    logLink(climbLine);
    moveToRung(target, note, false);
}

void StreamCaptureCore::moveToRung(int index, const std::optional<QString>& note, bool warrantsWarning) {
    // A tick that outlived stop() never switches.
    if (m_stopped)
        return;
    const double lost = lostMediaSeconds();
    StreamProbe::Variant rung;
    {
        std::lock_guard lock(m_stateLock);
        if (index < 0 || index >= int(m_rungs.ladder.size()))
            return;
        rung = m_rungs.ladder[std::size_t(index)];
        m_rungs.movedTo(index, lost, now());
    }
    setReducedNote(note, warrantsWarning);

    // What the old follower lost or missed moves into the bases before it goes; the new rung goes on
    // after its last picture.
    std::optional<HLSSegmentFollower::PictureEnd> recordedUpTo;
    std::shared_ptr<HLSSegmentFollower> old;
    {
        std::lock_guard lock(m_followerLock);
        old = std::move(m_follower);
    }
    // What it lost after its last picture the next rung's follower settles, once its first picture
    // tells what the two rungs left out between them.
    HLSSegmentFollower::Losses lostAfterLastPicture;
    if (old) {
        const double undelivered = old->behindSeconds();
        const HLSSegmentFollower::Losses missed = old->losses();
        lostAfterLastPicture = old->lossesAfterLastPicture();
        const auto faultAt = old->faultyListAt();
        const HLSSegmentFollower::Restarts restarted = old->restarts();
        {
            std::lock_guard lock(m_stateLock);
            m_lostBase += undelivered;
            m_lossesBefore += missed;
            m_restartsBefore += restarted;
            // Still told on the badge: on the supervision clock, as the indicator runs.
            if (faultAt)
                m_faultyListBefore =
                    std::max(m_faultyListBefore.value_or(-1.0e300), now() - (nowSeconds() - *faultAt));
        }
        old->stop();
        recordedUpTo = old->lastPictureEnd();
        old.reset();
        if (recordedUpTo) {
            std::lock_guard lock(m_stateLock);
            m_lossesBefore -= lostAfterLastPicture;
        }
    }

    Platform::runOnMain([weak = weak_from_this(), url = rung.url] {
        if (const auto core = weak.lock())
            core->playPreviewFrom(url);
    });
    if (!m_recordsAudio)
        return;
    const double switchedAt = nowSeconds();
    attachFollower(rung.url, recordedUpTo, lostAfterLastPicture);
    m_pendingCharge = PendingCharge{follower(), switchedAt, switchedAt + 1.0};
}

void StreamCaptureCore::chargeSwitchIfDue() {
    if (!m_pendingCharge || nowSeconds() < m_pendingCharge->checkAt)
        return;
    const auto awaited = m_pendingCharge->follower.lock();
    if (!awaited || awaited != follower()) {
        m_pendingCharge.reset(); // replaced again before it delivered
        return;
    }
    const auto charge =
        RungSupervisor::switchCharge(awaited->firstSampleAt(), m_pendingCharge->gapFrom, nowSeconds());
    if (!charge) {
        m_pendingCharge->checkAt = nowSeconds() + 1.0;
        return;
    }
    m_pendingCharge.reset();
    {
        std::lock_guard lock(m_stateLock);
        m_lostBase += *charge;
    }
    rebaselineAfterRungChange();
}

void StreamCaptureCore::rebaselineAfterRungChange() {
    const double lost = lostMediaSeconds();
    std::lock_guard lock(m_stateLock);
    m_rungs.rebaseline(lost, now());
}

void StreamCaptureCore::setReducedNote(const std::optional<QString>& note, bool warrantsWarning) {
    std::lock_guard lock(m_stateLock);
    m_indicator.rungNote = note;
    if (!note) {
        m_indicator.rungNoteIsTrouble = false;
    } else if (warrantsWarning) {
        m_indicator.rungNoteIsTrouble = true;
        m_indicator.lastTroubleAt = now();
    }
}

std::optional<LinkSpeedProbe::Measurement> StreamCaptureCore::measureLink(const StreamProbe::Variant& rung,
                                                                          std::optional<double> clearsAt) {
    const auto stopped = stopFlag();
    const auto text =
        HLSSegmentFollower::fetchPlaylistText(rung.url, m_rules, stopped, StreamProbe::kPlaylistTimeoutMs);
    if (!text)
        return std::nullopt;
    const auto segments = HLSPlaylist::parseSegments(*text, rung.url);
    if (segments.empty())
        return std::nullopt;
    // The whole newest segment, even when it is a byte range of a larger resource; the measurement
    // ends with its budget, and the download with it.
    Platform::Media::StreamDownload::Request request;
    request.url = segments.back().url;
    request.rules = m_rules;
    request.timeoutMs = LinkSpeedProbe::kRequestTimeoutMs;
    request.totalTimeoutMs = LinkSpeedProbe::kRequestTimeoutMs;
    request.shouldStop = stopped;
    return LinkSpeedProbe::measure(request, clearsAt.value_or(LinkSpeedProbe::neededRate(rung)),
                                   LinkSpeedProbe::kBudgetSeconds);
}
