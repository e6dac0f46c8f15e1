#pragma once

#include "Recording/Stream/LinkSpeedProbe.h"

#include <QString>

#include <optional>

// While the slow-link warning is up, a capture finds out at most once a minute whether this
// computer's own connection or the stream's link is the slow side, by timing a control download
// against what the current rung needs. Keeps the spacing and words the answer for the log. A plain
// value: time enters as `now`; the capture guards it.
struct SlowSideCheck {
    static constexpr double kDistantPast = -1.0e300;
    static constexpr double kSpacingSeconds = 60.0;

    double lastProbeAt = kDistantPast;

    // Whether a check is due now; a due check is recorded as started, so an overlapping tick
    // skips it.
    bool startIfDue(bool warningUp, double now);

    // The log line of an answer for the rung `label`; `interface` is the one this computer uses,
    // if known.
    static QString line(LinkSpeedProbe::Side side, const std::optional<LinkSpeedProbe::Measurement>& control,
                        const QString& label, const std::optional<QString>& interface);
    // The line of a check that could not run: no control download is set.
    static QString undecidableLine();
};
