#pragma once

#include "Recording/Stream/LinkSpeedSide.h"
#include "Shared/LinkStatus.h"

#include <QString>

#include <optional>
#include <utility>

// Turns the link supervision's cumulative readings of failed and lost seconds into the slow-link
// badge: when a warning goes up, how many seconds it reports missed, when it drops to the note of a
// lower rung, and the short restored notice before it stands down. A plain value without timers or
// locks: time enters as `now` (seconds of a monotonic clock), and its owner guards it.
struct LinkIndicator {
    static constexpr double kRestoredSeconds = 4.5;
    static constexpr double kCalmSeconds = 25.0;
    static constexpr double kDistantPast = -1.0e300;
    // How long a faulty list is told after the list last named the fault, or after a warning that
    // hid it went.
    static constexpr double kFaultShownSeconds = 20.0;
    // How long the footage a restart of the stream cost is told after it was last lost.
    static constexpr double kRestartShownSeconds = 60.0;

    struct Reading {
        double failed = 0; // seconds that failed to arrive since the capture began
        double lost = 0;   // seconds lost since the capture began
        bool forcedBelowCeiling = false;
        // Of `failed`, the seconds the stream's server failed to send (it answered with an error,
        // refused or reset the connection, left the request unanswered, or sent segments with
        // nothing in them): not the link's doing.
        double serverFailed = 0;
        // Of `failed`, the seconds no connection to the stream's server could be made for (the link
        // was gone, or the server's host): no slow link, and nothing says the server failed.
        double unreached = 0;
    };
    // What restarts of the stream cost: when footage listed just before a restart was last lost
    // (on the indicator's clock), and the seconds lost in all.
    struct RestartLoss {
        double at = 0;
        double seconds = 0;
    };
    struct Change {
        enum class Kind { warningUp, droppedToNote, stoodDown, unchanged };
        Kind kind = Kind::unchanged;
        int missed = 0;
        QString text; // the warning's detail, the note, or the restored subject
        bool operator==(const Change&) const = default;
    };

    std::optional<double> warningSince;
    bool settled = false;
    std::optional<double> restoredAt;
    QString restoredSubject = QStringLiteral("LINK RESTORED");
    int shownMissed = 0;
    LinkSide side = LinkSide::undecided;
    std::optional<QString> rungNote;
    bool rungNoteIsTrouble = false;
    double lastTroubleAt = kDistantPast;
    double failedAtStandDown = 0;
    double behindAtStandDown = 0;
    double lastFailedSeen = 0;
    double serverFailedAtStandDown = 0;
    double unreachedAtStandDown = 0;
    // The footage that failed since the last stand-down was (mostly) the server's, or (mostly) for
    // want of a connection to it: the badge names the server, not a slow link.
    bool serverFailing = false;
    bool serverUnreachable = false;
    // The last warning that went: when it went up and when it went (dropped to a note or stood down).
    std::optional<std::pair<double, double>> lastWarning;

    Change tick(const Reading& reading, double now);
    // The badge at `now`. A list that named a segment with an absurd duration (last at
    // `faultyListAt`) is the stream's own fault: BAD STREAM • FAULTY PLAYLIST for kFaultShownSeconds
    // after that, unless a warning says footage is missed; a warning that hid it gives it the whole
    // time again once it went. Footage lost to a restart of the stream (last at `restartLoss->at`) is
    // the stream's doing too: STREAM RESTARTED • <n>s NOT RECORDED for kRestartShownSeconds, where
    // the badge would be quiet.
    LinkStatus status(double now, std::optional<double> faultyListAt = std::nullopt,
                      std::optional<RestartLoss> restartLoss = std::nullopt) const;
    // The capture log's line for a change, with the label of the rung being recorded (none
    // without a ladder); nothing for `unchanged`.
    static std::optional<QString> logLine(const Change& change, const std::optional<QString>& rungLabel);

private:
    Change standDown(const Reading& reading, double now);
    LinkStatus linkStatus(double now) const;
    bool tellsFault(double faultyListAt, double now) const;
};
