#pragma once

// What a live capture does when its pictures stop, by the kind of source, whether the camera is
// still listed, the recovery attempts made since pictures last flowed and whether anything was
// recorded. Pure: the watchdog's ladder in one place.
namespace StallEscalation {
enum class SourceKind { device, stream };
enum class Action {
    rebuild,         // a camera session made anew
    usbResetRebuild, // the camera's USB device re-enumerated, then a new session
    reconnect,       // a stream connected anew
    waitForDevice,   // black recorded meanwhile, the source polled for until it is back
    giveUp,          // nothing was recorded: the capture is discarded
};
Action decide(SourceKind kind, bool deviceStillPresent, int recoveryStage, double liveEdgeSeconds);
const char* actionName(Action action);
} // namespace StallEscalation
