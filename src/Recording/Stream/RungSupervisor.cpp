/*
 * Decides when a recording should move down or up the ladder of stream variants and words the log
 * lines for it; measuring the link and switching are left to the caller. shouldDrop weighs the
 * footage lost since the last rung change, while considerClimb asks the climb governor and may
 * hand out a rung to probe, whose result comes back through noteProbe. After a change, movedTo or
 * rebaseline resets the marks that these decisions count from. Nothing here locks, so calls from
 * several threads need guarding outside.
 */
#include "Recording/Stream/RungSupervisor.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounded half away from zero; readings that are not finite count as nothing.
long long wholeLostSeconds(double seconds) {
    if (!std::isfinite(seconds))
        return 0;
    // The clamp keeps the value within what long long can hold; llround has no defined result
    // beyond that.
    return std::llround(std::clamp(seconds, -1.0e15, 1.0e15));
}

} // namespace

// Null while the index lies outside the ladder. The pointer leads into the ladder itself, so it
// must not be kept across a change to it.
const StreamProbe::Variant* RungSupervisor::current() const {
    if (ladderIndex < 0 || ladderIndex >= int(ladder.size()))
        return nullptr;
    return &ladder[std::size_t(ladderIndex)];
}

std::optional<QString> RungSupervisor::currentLabel() const {
    const auto* rung = current();
    return rung ? std::optional<QString>(rung->label()) : std::nullopt;
}

bool RungSupervisor::shouldDrop(double lost, double now) {
    // The lowest rung, index 0, has nothing below it, so it never asks for a drop.
    if (ladderIndex < 1 || ladderIndex >= int(ladder.size())) {
        ticksBehind = 0;
        return false;
    }
    // Only loss on this rung counts: 14 s in all with 10 s at the last change is 4 s. Written as a
    // negated >=, so that a NaN also counts as no loss. One tick under the limit starts the count
    // again.
    if (!(lost - lostAtLastRungChange >= kLossToDrop)) {
        ticksBehind = 0;
        return false;
    }
    ++ticksBehind;
    if (ticksBehind < kTicksToDrop)
        return false;
    // The count is kept while the rung is still too young, so the drop can come on the first tick
    // after that time, provided the loss still stands.
    if (now - lastRungChangeAt < kSecondsOnRung)
        return false;
    ticksBehind = 0;
    return true;
}

RungSupervisor::ClimbStep RungSupervisor::considerClimb(double now) {
    ClimbStep step;
    // ceilingIndex can lie below the top of the ladder; climbing stops at whichever comes first.
    if (ladderIndex < 0 || ladderIndex >= ceilingIndex || ladderIndex + 1 >= int(ladder.size()) ||
        now - lastRungChangeAt < kSecondsOnRung)
        return step;
    const auto& next = ladder[std::size_t(ladderIndex + 1)];
    const auto decision = climb.decide(now);
    switch (decision.kind) {
    case ClimbGovernor::Decision::Kind::waitForCalm:
        // Spaces out the log line only. The step asks for no probe either way.
        if (now - lastClimbWaitLogAt >= kWaitLogSpacing) {
            lastClimbWaitLogAt = now;
            step.line =
                QStringLiteral("not probing for %1 yet — footage last failed to arrive %2s ago, needs "
                               "%3s quiet")
                    .arg(next.label())
                    .arg(decision.quietSeconds, 0, 'f', 0)
                    .arg(ClimbGovernor::kCalmSeconds, 0, 'f', 0);
        }
        break;
    case ClimbGovernor::Decision::Kind::tooSoon:
        break;
    case ClimbGovernor::Decision::Kind::probe:
        step.probe = next;
        // The caller gives this threshold back to noteProbe with the measurement, so that the
        // reading is judged by the rate it was asked for.
        step.threshold = LinkSpeedProbe::climbRate(next);
        break;
    }
    return step;
}

RungSupervisor::ProbeVerdict
RungSupervisor::noteProbe(const StreamProbe::Variant& next, double threshold,
                          const std::optional<LinkSpeedProbe::Measurement>& measured, double now) {
    ProbeVerdict verdict;
    verdict.rateText = rateText(measured);
    // A probe without an answer is passed on as an absent rate, so the governor hears of it too.
    const auto outcome = climb.noteProbe(
        measured ? std::optional<double>(measured->bytesPerSecond) : std::nullopt, threshold, now);
    switch (outcome) {
    case ClimbGovernor::ProbeOutcome::shortfall:
        verdict.line =
            QStringLiteral("link measured %1 — short of the %2 KB/s %3 needs to be worth climbing to, "
                           "staying put")
                .arg(verdict.rateText)
                .arg(threshold / 1024.0, 0, 'f', 0)
                .arg(next.label());
        break;
    case ClimbGovernor::ProbeOutcome::waitForSecond:
        verdict.line = QStringLiteral("link measured %1 — clears %2, waiting for a second reading before "
                                      "climbing (a rung change costs footage)")
                           .arg(verdict.rateText, next.label());
        break;
    case ClimbGovernor::ProbeOutcome::climb:
        // No line is set here: climbLine words the climb, and rateText is there to be passed to
        // it.
        verdict.climbNow = true;
        break;
    }
    return verdict;
}

// Gives the seconds a switch cost. With gapFrom at 100, a first sample at 103.5 costs 3.5, and one
// from before the gap costs 0. Without a sample there is no answer until the wait is over; then
// the whole gap so far is charged.
std::optional<double> RungSupervisor::switchCharge(std::optional<double> firstSampleAt, double gapFrom,
                                                   double now) {
    if (firstSampleAt)
        return std::max(0.0, *firstSampleAt - gapFrom);
    if (now - gapFrom < kFirstSampleWaitSeconds)
        return std::nullopt;
    return now - gapFrom;
}

// Leaves ticksBehind and the climb governor as they are; rebaseline resets both but keeps the
// rung.
void RungSupervisor::movedTo(int index, double lost, double now) {
    ladderIndex = index;
    lastRungChangeAt = now;
    lostAtLastRungChange = lost;
}

void RungSupervisor::rebaseline(double lost, double now) {
    lostAtLastRungChange = lost;
    lastRungChangeAt = now;
    ticksBehind = 0;
    climb.rebaseline(now);
}

// Call before movedTo: the line takes the current rung as the one being left and the one below as
// the goal.
QString RungSupervisor::dropLine(double lostSoFar, int fileWidth, int fileHeight) const {
    const auto* from = current();
    if (!from || ladderIndex < 1)
        return {};
    const auto& to = ladder[std::size_t(ladderIndex - 1)];
    return QStringLiteral("%1s of footage lost — dropping from %2 to %3. The file keeps its %4x%5 frame "
                          "(the movie writer fixes it at init), so the lower rung is scaled into it.")
        .arg(wholeLostSeconds(lostSoFar))
        .arg(from->label(), to.label())
        .arg(fileWidth)
        .arg(fileHeight);
}

// Also has to come before movedTo, since it names the rung above the current one as the goal. It
// is empty when there is none.
QString RungSupervisor::climbLine(const QString& measured) const {
    const auto* from = current();
    if (!from || ladderIndex + 1 >= int(ladder.size()))
        return {};
    const auto& to = ladder[std::size_t(ladderIndex + 1)];
    QString line = QStringLiteral("link measured %1 twice with nothing lost — climbing from %2 to %3")
                       .arg(measured, from->label(), to.label());
    if (ladderIndex + 1 == ceilingIndex)
        line += QStringLiteral(" — back to the best rung the stream offers");
    return line;
}

// A rung of height 720 reads "RECORDING 720p"; one without a height shows its label instead.
QString RungSupervisor::noteFor(const StreamProbe::Variant& rung) {
    return QStringLiteral("RECORDING ") + (rung.height ? QString::number(*rung.height) + u'p' : rung.label());
}

QString RungSupervisor::rateText(const std::optional<LinkSpeedProbe::Measurement>& measured) {
    if (!measured)
        return QStringLiteral("no answer");
    // 1536000 bytes per second reads "1500 KB/s", in units of 1024 as in the threshold that
    // noteProbe prints beside it.
    return QStringLiteral("%1 KB/s").arg(measured->bytesPerSecond / 1024.0, 0, 'f', 0);
}
