#pragma once

namespace TestSupport {

// Prepares the process before the Qt application object exists: the offscreen platform, and a
// private home (ZENTU_HOME, XDG folders) below a temporary folder so no test touches the real home;
// GStreamer's plugin registry is shared by the test processes of a build (GST_REGISTRY).
void prepareEnvironment();

// Removes the private home made by prepareEnvironment().
void cleanUpEnvironment();

} // namespace TestSupport
