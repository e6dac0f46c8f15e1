#pragma once

// What the application shell asks of a project window's live capture: whether it is capturing or
// still finalising a recording, and to stop it (which starts the finalising). The capture itself
// implements it; the shell only reads these three. Main thread only.
class LiveCaptureCoordinator {
public:
    virtual ~LiveCaptureCoordinator() = default;

    virtual bool isCapturing() const = 0;
    virtual bool isFinalizing() const = 0;
    // Ends the capture; the recording is then finalised and kept with the project.
    virtual void stop() = 0;
};
