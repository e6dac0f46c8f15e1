#pragma once

#include "Recording/Stream/LinkSpeedSide.h"
#include "Shared/LinkStatus.h"

#include <QString>

#include <optional>

// Turns the link supervision's cumulative readings of failed and lost seconds into the slow-link
// badge: when a warning goes up, how many seconds it reports missed, when it drops to the note of a
// lower rung, and the short restored notice before it stands down. A plain value without timers or
// locks: time enters as `now` (seconds of a monotonic clock), and its owner guards it.
struct LinkIndicator {
    static constexpr double kRestoredSeconds = 4.5;
    static constexpr double kCalmSeconds = 25.0;
    static constexpr double kDistantPast = -1.0e300;

    struct Reading {
        double failed = 0; // seconds that failed to arrive since the capture began
        double lost = 0;   // seconds lost since the capture began
        bool forcedBelowCeiling = false;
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

    Change tick(const Reading& reading, double now);
    LinkStatus status(double now) const;
    // The capture log's line for a change, with the label of the rung being recorded (none
    // without a ladder); nothing for `unchanged`.
    static std::optional<QString> logLine(const Change& change, const std::optional<QString>& rungLabel);

private:
    Change standDown(const Reading& reading, double now);
};
