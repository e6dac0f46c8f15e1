#include "Recording/StallEscalation.h"

namespace StallEscalation {

Action decide(SourceKind kind, bool deviceStillPresent, int recoveryStage, double liveEdgeSeconds) {
    const bool cameraGone = kind == SourceKind::device && !deviceStillPresent;
    if (!cameraGone && recoveryStage <= 0)
        return kind == SourceKind::stream ? Action::reconnect : Action::rebuild;
    if (!cameraGone && recoveryStage == 1)
        return kind == SourceKind::stream ? Action::reconnect : Action::usbResetRebuild;
    return liveEdgeSeconds > 0 ? Action::waitForDevice : Action::giveUp;
}

const char* actionName(Action action) {
    switch (action) {
    case Action::rebuild:
        return "rebuild";
    case Action::usbResetRebuild:
        return "usbResetRebuild";
    case Action::reconnect:
        return "reconnect";
    case Action::waitForDevice:
        return "waitForDevice";
    case Action::giveUp:
        return "giveUp";
    }
    return "";
}

} // namespace StallEscalation
