#include "Recording/Stream/SlowSideCheck.h"

#include "Recording/Stream/RungSupervisor.h"

bool SlowSideCheck::startIfDue(bool warningUp, double now) {
    if (!warningUp || now - lastProbeAt < kSpacingSeconds)
        return false;
    lastProbeAt = now;
    return true;
}

QString SlowSideCheck::line(LinkSpeedProbe::Side side,
                            const std::optional<LinkSpeedProbe::Measurement>& control, const QString& label,
                            const std::optional<QString>& interface) {
    const QString rate = RungSupervisor::rateText(control);
    switch (side) {
    case LinkSpeedProbe::Side::streamsLink:
        return QStringLiteral(
                   "control download ran at %1, clearing what %2 needs — this computer's connection is "
                   "fine and the STREAM's own link is the slow side")
            .arg(rate, label);
    case LinkSpeedProbe::Side::coachsConnection: {
        QString text =
            QStringLiteral(
                "control download ran at %1, short of what %2 needs — THIS COMPUTER's connection is the "
                "slow side")
                .arg(rate, label);
        if (interface)
            text += QStringLiteral(" (this computer is on %1)").arg(*interface);
        return text;
    }
    case LinkSpeedProbe::Side::undecided:
        break;
    }
    return QStringLiteral("control download inconclusive (%1) — telling the coach the link is slow without "
                          "naming a side")
        .arg(rate);
}

QString SlowSideCheck::undecidableLine() {
    return QStringLiteral("which side of the link is slow cannot be decided: no control download is set "
                          "(the %1 setting) — telling the coach the link is slow without naming a side")
        .arg(LinkSpeedProbe::kControlUrlKey);
}
