#pragma once

#include "Recording/Stream/ClimbGovernor.h"
#include "Recording/Stream/LinkSpeedProbe.h"
#include "Recording/Stream/StreamProbe.h"

#include <QString>

#include <optional>
#include <vector>

// Which rung of a stream's ladder a capture records, and when it moves: one rung down once
// footage keeps going missing (4 s or more lost since the last change at two ticks in a row, and
// at least 30 s on the rung), one rung up after a calm spell and two good probes of the next rung
// (the climb governor). Also words the log lines and the reduced-quality notes of those moves.
// A plain value without locks or timers: time enters as `now`; the capture guards it.
struct RungSupervisor {
    static constexpr double kDistantPast = -1.0e300;
    static constexpr double kLossToDrop = 4.0;
    static constexpr int kTicksToDrop = 2;
    static constexpr double kSecondsOnRung = 30.0;
    static constexpr double kWaitLogSpacing = 60.0;

    std::vector<StreamProbe::Variant> ladder; // ascending bandwidth; empty for a media playlist
    int ladderIndex = 0;
    int ceilingIndex = 0;
    double lostAtLastRungChange = 0;
    double lastRungChangeAt = kDistantPast;
    int ticksBehind = 0;
    ClimbGovernor climb;
    double lastClimbWaitLogAt = kDistantPast;

    explicit RungSupervisor(double madeAt = 0)
        : climb(madeAt) {}

    // The rung being recorded, if the capture has a ladder.
    const StreamProbe::Variant* current() const;
    std::optional<QString> currentLabel() const;
    bool isForcedBelowCeiling() const { return ladderIndex < ceilingIndex; }

    // One tick's drop rule, with the lost seconds since the capture began.
    bool shouldDrop(double lost, double now);

    // What a tick that does not drop does about climbing.
    struct ClimbStep {
        std::optional<QString> line;               // the wait-for-calm line, at most once a minute
        std::optional<StreamProbe::Variant> probe; // the next rung, to be measured now
        double threshold = 0;                      // bytes per second it must clear
    };
    ClimbStep considerClimb(double now);

    // The outcome of a probe of `next`: the line to log, and whether to climb now (the rate text
    // as logged goes into the climb line).
    struct ProbeVerdict {
        std::optional<QString> line;
        bool climbNow = false;
        QString rateText;
    };
    ProbeVerdict noteProbe(const StreamProbe::Variant& next, double threshold,
                           const std::optional<LinkSpeedProbe::Measurement>& measured, double now);

    // What a switch costs, checked a second after it and each second after: the time from the
    // switch (`gapFrom`) to the new rung's first sample; the whole wait once 60 s pass without
    // one; nothing yet (wait again) before that.
    static constexpr double kFirstSampleWaitSeconds = 60.0;
    static std::optional<double> switchCharge(std::optional<double> firstSampleAt, double gapFrom,
                                              double now);

    // A move to `index`: the rung being recorded from now, and the start of a new baseline.
    void movedTo(int index, double lost, double now);
    // Once the new rung delivers (or has been given up on): decisions start afresh.
    void rebaseline(double lost, double now);

    // The line of a drop from the current rung to the one below, and of a climb to the one above.
    QString dropLine(double lostSoFar, int fileWidth, int fileHeight) const;
    QString climbLine(const QString& measured) const;
    // The note a rung below the ceiling shows: "RECORDING 720p", or its label without a height.
    static QString noteFor(const StreamProbe::Variant& rung);
    // "1234 KB/s", or "no answer".
    static QString rateText(const std::optional<LinkSpeedProbe::Measurement>& measured);
};
