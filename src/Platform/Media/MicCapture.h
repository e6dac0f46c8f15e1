#pragma once

#include "Platform/Media/CaptureDeviceInput.h"

#include <functional>
#include <memory>
#include <optional>

class QAudioSource;
class QIODevice;
class QObject;
class QThread;

namespace Platform::Media {

// The microphones of the system (Qt Multimedia's audio inputs), then the stand-ins, as (name, unique
// identifier). Main thread.
namespace AudioDeviceEnumerator {
std::vector<CaptureDevice> inputDevices();

// Calls `handler` on the main thread after each change of the list of audio inputs, for as long as
// it lives.
class DeviceListObserver {
public:
    explicit DeviceListObserver(std::function<void()> handler);
    ~DeviceListObserver();
    DeviceListObserver(const DeviceListObserver&) = delete;
    DeviceListObserver& operator=(const DeviceListObserver&) = delete;

private:
    std::unique_ptr<QObject> m_devices;
};
} // namespace AudioDeviceEnumerator

// The microphone of a screen recording. It reads the chosen input (an unknown or absent identifier
// means the system's default) on its own thread ("zentu.recording.mic") and hands every block of
// sound to onSample, stamped with the host clock. There is no permission prompt on this platform:
// the start fails only when there is no input or it cannot be opened. One start per instance.
class MicCapture {
public:
    MicCapture();
    ~MicCapture();
    MicCapture(const MicCapture&) = delete;
    MicCapture& operator=(const MicCapture&) = delete;

    // Runs on the microphone's thread; set before start().
    std::function<void(const SampleBuffer& sample)> onSample;

    // True when the microphone runs. Main thread.
    bool start(const std::optional<QString>& deviceID);
    void stop();

private:
    bool startQtSource(const std::optional<QString>& deviceID);
    void readAvailable();

    std::unique_ptr<CaptureDeviceInput> m_simulated;
    std::unique_ptr<QThread> m_thread;
    QObject* m_context = nullptr;     // lives on m_thread
    QAudioSource* m_source = nullptr; // m_thread only
    QIODevice* m_io = nullptr;        // m_thread only
    AudioStreamDescription m_format;
    MediaTime m_nextStamp = MediaTime::invalid();
};

} // namespace Platform::Media
