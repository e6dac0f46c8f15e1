#pragma once

#include "Recording/LiveCapture.h"

// The program's network capture sources for the coordinator: a network camera (RTSP) and a stream
// (HLS). Each starts a fresh session and calls `ready` once, on the main thread, with the running
// source or the text that says why it did not start. Main thread.
namespace LiveCaptureNetworkSources {
void startRTSP(const QUrl& url, const std::optional<RTSPCredentials>& credentials, double timeoutSeconds,
               LiveCapture::SourceReady ready);
void startStream(const QUrl& url, double timeoutSeconds, LiveCapture::SourceReady ready);
} // namespace LiveCaptureNetworkSources
