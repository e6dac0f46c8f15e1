#pragma once

#include "Recording/Stream/StreamProbe.h"

// The stream probe's check of an rtsp or rtsps address: a real RTSP capture session, muted, started
// on the main thread within the probe's time-out. Once it shows a picture the check returns its
// size and sound, and the session runs on for at most twelve tenths of a second while the frame
// rate is read from its RTP steps, then stops. Abandoning the check stops the session, whether it
// is still starting or reading the rate. The check blocks, so it runs off the main thread.
namespace RTSPProbeCheck {
StreamProbe::RtspCheck make();
}
