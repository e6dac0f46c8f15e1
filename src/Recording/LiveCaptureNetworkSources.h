#pragma once

#include "Recording/LiveCapture.h"

// The program's network capture sources for the coordinator: a network camera (RTSP) and a stream
// (HLS). Each starts a fresh session and calls `ready` once, on the main thread, with the running
// source or the text that says why it did not start. Main thread.
namespace LiveCaptureNetworkSources {
void startRTSP(const QUrl& url, const std::optional<RTSPCredentials>& credentials, double timeoutSeconds,
               LiveCapture::SourceReady ready);
// `after`: what the source it replaces recorded, which the new session records none of again.
void startStream(const QUrl& url, double timeoutSeconds, const LiveCapture::HeldFootage& after,
                 LiveCapture::SourceReady ready);
} // namespace LiveCaptureNetworkSources
