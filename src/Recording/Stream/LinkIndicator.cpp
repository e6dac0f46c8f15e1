/*
 * Turns running totals into badge states by differences: tick subtracts the totals saved at the
 * last stand-down, so each episode counts from zero. From quiet it goes to a warning, then either
 * to a settled rung note or through standDown to the restored notice, and back to quiet. tick
 * returns the step for logLine to word, while status reads the state the last tick left and
 * changes nothing. A stand-down has to save the new totals, or the old failures would raise the
 * warning again.
 */
#include "Recording/Stream/LinkIndicator.h"

#include <algorithm>
#include <cmath>

namespace {

QString failedText(double seconds) {
    return QStringLiteral("%1s failed to arrive").arg(seconds, 0, 'f', 0);
}

// Rounded half away from zero; readings that are not finite count as nothing.
int wholeSeconds(double seconds) {
    if (!std::isfinite(seconds))
        return 0;
    // The clamp comes before the cast because converting a double outside the range of int is
    // undefined. 0.4 gives 0 and 0.5 gives 1.
    return int(std::clamp(std::round(seconds), -1.0e9, 1.0e9));
}

} // namespace

LinkIndicator::Change LinkIndicator::tick(const Reading& reading, double now) {
    // Readings are not looked at while the restored notice is up, nor on the tick that clears it.
    // Nothing is lost by that: the totals are cumulative, so the next tick still finds what failed
    // meanwhile and dates the trouble to itself.
    if (restoredAt) {
        if (now - *restoredAt >= kRestoredSeconds)
            restoredAt.reset();
        return {};
    }
    // A reading that is not finite falls back to a known total, so it neither counts as new
    // trouble nor spoils the differences below.
    const double failed = std::isfinite(reading.failed) ? reading.failed : lastFailedSeen;
    const double lost = std::isfinite(reading.lost) ? reading.lost : behindAtStandDown;
    // Only growth of the failed total restarts the calm period; growing lost seconds alone do not.
    if (failed > lastFailedSeen) {
        lastFailedSeen = failed;
        lastTroubleAt = now;
    }
    const double failedSince = std::max(0.0, failed - failedAtStandDown);
    const double lostSince = lost - behindAtStandDown;
    const double serverSince = std::isfinite(reading.serverFailed)
                                   ? std::max(0.0, reading.serverFailed - serverFailedAtStandDown)
                                   : 0.0;
    const double unreachedSince =
        std::isfinite(reading.unreached) ? std::max(0.0, reading.unreached - unreachedAtStandDown) : 0.0;
    // A strict majority is needed: of 10 failed seconds, 6 from the server give 12 > 10 and name
    // it, 5 do not. Failing is tested before unreachable, so both flags are not set together.
    serverFailing = failedSince > 0 && serverSince * 2 > failedSince;
    serverUnreachable = failedSince > 0 && !serverFailing && unreachedSince * 2 > failedSince;
    const int missed = wholeSeconds(std::max(failedSince, lostSince));

    if (!warningSince && !settled) {
        // Lost seconds alone raise no warning; they can only increase the count of one that is
        // raised for another reason.
        if (failedSince > 0 || rungNoteIsTrouble) {
            warningSince = now;
            shownMissed = missed;
            // A warning raised by the rung note may come before any failure. Without a time here,
            // the quiet period would reach back to kDistantPast and the next tick would end the
            // warning.
            if (lastTroubleAt == kDistantPast)
                lastTroubleAt = now;
            return {Change::Kind::warningUp, shownMissed, rungNote.value_or(failedText(failedSince))};
        }
        return {};
    }
    const double quiet = now - lastTroubleAt;
    if (settled) {
        // Settling needed kCalmSeconds of quiet, so a shorter quiet now means a new failure. The
        // saved totals did not move when the warning settled: 12 s failed before it and 3 s after
        // come back as 15 s missed.
        if (quiet < kCalmSeconds) {
            settled = false;
            warningSince = now;
            shownMissed = std::max(shownMissed, missed);
            return {Change::Kind::warningUp, shownMissed, failedText(failedSince)};
        }
        if (reading.forcedBelowCeiling)
            return {};
        return standDown(reading, now);
    }
    // The count does not fall while a warning is up, even if the lost reading shrinks.
    shownMissed = std::max(shownMissed, missed);
    if (quiet < kCalmSeconds)
        return {};
    // The link still holds the capture on a lower rung, so the warning gives way to its note
    // without a restored notice. Without a note to show, the code goes on to stand down.
    if (reading.forcedBelowCeiling && rungNote) {
        settled = true;
        lastWarning = std::pair(*warningSince, now);
        warningSince.reset();
        shownMissed = 0;
        return {Change::Kind::droppedToNote, 0, *rungNote};
    }
    return standDown(reading, now);
}

LinkIndicator::Change LinkIndicator::standDown(const Reading& reading, double now) {
    // The subject is chosen first, because side and the server flags are cleared further down. A
    // server cause outranks the side that was measured.
    switch (serverFailing || serverUnreachable ? LinkSide::undecided : side) {
    case LinkSide::coachsConnection:
        restoredSubject = QStringLiteral("CONNECTION RESTORED");
        break;
    case LinkSide::streamsLink:
        restoredSubject = QStringLiteral("STREAM LINK RESTORED");
        break;
    case LinkSide::undecided:
        restoredSubject = serverFailing       ? QStringLiteral("STREAM SERVER RESTORED")
                          : serverUnreachable ? QStringLiteral("STREAM SERVER REACHED AGAIN")
                                              : QStringLiteral("LINK RESTORED");
        break;
    }
    // Coming from the settled state there is no warningSince, and lastWarning keeps the span saved
    // when the warning dropped to the note.
    if (warningSince)
        lastWarning = std::pair(*warningSince, now);
    warningSince.reset();
    settled = false;
    restoredAt = now;
    rungNote.reset();
    rungNoteIsTrouble = false;
    side = LinkSide::undecided;
    shownMissed = 0;
    // These totals become the new zero: stood down at 40 failed seconds, a later reading of 42
    // counts as 2. An unreadable total keeps the last known value.
    failedAtStandDown = std::isfinite(reading.failed) ? reading.failed : lastFailedSeen;
    behindAtStandDown = std::isfinite(reading.lost) ? reading.lost : behindAtStandDown;
    serverFailedAtStandDown =
        std::isfinite(reading.serverFailed) ? reading.serverFailed : serverFailedAtStandDown;
    unreachedAtStandDown = std::isfinite(reading.unreached) ? reading.unreached : unreachedAtStandDown;
    serverFailing = false;
    serverUnreachable = false;
    return {Change::Kind::stoodDown, 0, restoredSubject};
}

LinkStatus LinkIndicator::status(double now, std::optional<double> faultyListAt,
                                 std::optional<RestartLoss> restartLoss) const {
    const LinkStatus link = linkStatus(now);
    // A faulty playlist replaces a quiet badge, a note or the restored notice, but not a warning.
    // The restart message below ranks lower and needs a quiet badge.
    if (link.kind() != LinkStatus::Kind::Warning && faultyListAt && tellsFault(*faultyListAt, now))
        return LinkStatus::warning({QStringLiteral("BAD STREAM"), QStringLiteral("FAULTY PLAYLIST")});
    // A loss above zero is told as at least 1 s, so 0.3 s does not read as 0s.
    if (link.isQuiet() && restartLoss && restartLoss->seconds > 0 &&
        now - restartLoss->at < kRestartShownSeconds)
        return LinkStatus::note(QStringLiteral("STREAM RESTARTED • %1s NOT RECORDED")
                                    .arg(std::max(1, wholeSeconds(restartLoss->seconds))));
    return link;
}

bool LinkIndicator::tellsFault(double faultyListAt, double now) const {
    // With a fault at 100 the end is 120. A warning up from 110 to 140 overlaps that span and
    // moves the end to 160.
    double until = faultyListAt + kFaultShownSeconds;
    // A warning up during that time hid the fault: it is told for the whole time once the warning went.
    if (lastWarning && lastWarning->first < until && lastWarning->second > faultyListAt)
        until = std::max(until, lastWarning->second + kFaultShownSeconds);
    return now < until;
}

LinkStatus LinkIndicator::linkStatus(double now) const {
    // The age is tested here too, since status may be asked after the notice ran out but before a
    // tick cleared restoredAt.
    if (restoredAt && now - *restoredAt < kRestoredSeconds)
        return LinkStatus::restored(restoredSubject);
    if (settled)
        return rungNote ? LinkStatus::note(*rungNote) : LinkStatus::quiet();
    if (!warningSince)
        return LinkStatus::quiet();
    QString subject;
    // Footage the server failed to send (errors, empty segments), or that no connection to it could
    // be made for, is no fault of either side's slow link.
    switch (serverFailing || serverUnreachable ? LinkSide::undecided : side) {
    case LinkSide::coachsConnection:
        subject = QStringLiteral("YOUR CONNECTION IS SLOW");
        break;
    case LinkSide::streamsLink:
        subject = QStringLiteral("STREAM LINK IS SLOW");
        break;
    case LinkSide::undecided:
        subject = serverFailing       ? QStringLiteral("STREAM SERVER FAILING")
                  : serverUnreachable ? QStringLiteral("STREAM SERVER UNREACHABLE")
                                      : QStringLiteral("SLOW LINK");
        break;
    }
    // With less than half a second missed the rung note stands in as the detail; without one the
    // badge stays quiet although a warning is up.
    const QString detail = shownMissed >= 1 ? QString::number(shownMissed) + QStringLiteral("s MISSED")
                                            : rungNote.value_or(QString());
    if (detail.isEmpty())
        return LinkStatus::quiet();
    return LinkStatus::warning({subject, detail});
}

std::optional<QString> LinkIndicator::logLine(const Change& change, const std::optional<QString>& rungLabel) {
    switch (change.kind) {
    case Change::Kind::warningUp:
        // The number goes in first, then both texts in one call, so a percent sign within the
        // change's text is not taken for a placeholder.
        return QStringLiteral("indicator: warning up (%1s missed, %2, %3)")
            .arg(change.missed)
            .arg(change.text, rungLabel.value_or(QStringLiteral("top rung")));
    case Change::Kind::droppedToNote:
        // The 25s in this text and the next is written out, so it has to be kept in step with
        // kCalmSeconds.
        return QStringLiteral("indicator: nothing has failed to arrive for 25s, but the link still has this "
                              "capture on %1 — dropping the warning to %2, NOT saying restored")
            .arg(rungLabel.value_or(QStringLiteral("a lower rung")), change.text);
    case Change::Kind::stoodDown:
        return QStringLiteral("indicator: %1 — back on the rung the stream offers with nothing failing to "
                              "arrive for 25s, showing it and standing down")
            .arg(change.text);
    case Change::Kind::unchanged:
        break;
    }
    return std::nullopt;
}
