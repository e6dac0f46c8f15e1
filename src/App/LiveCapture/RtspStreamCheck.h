#pragma once

#include "Recording/Stream/StreamProbe.h"

// The network-camera half of the live-source panel's stream check: a muted RTSP capture session
// started for a moment tells the picture size and whether there is sound. Once it has answered, the
// session stays up for up to 3 s to measure the frame rate from the pictures' RTP time stamps,
// hands the rate to `onFrameRate` and stops. check() blocks until the session started, failed or
// the check was abandoned, so it runs on the check's own thread; the session itself is made, driven
// and dropped on the main thread.
namespace RtspStreamCheck {
std::variant<StreamProbe::RtspStart, StreamError>
check(const QUrl& url, const std::optional<RTSPCredentials>& credentials, double timeoutSeconds,
      const std::function<bool()>& cancelled, const std::function<void(double)>& onFrameRate);
// How long the frame-rate measurement may keep the session up.
constexpr int kMeasureMs = 3000;
} // namespace RtspStreamCheck
