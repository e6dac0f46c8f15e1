#pragma once

// Shared by the recording view tests: a picture source that stands in for the window capture (lavfi
// at real-time pace, as the window would deliver), stand-in cameras and microphones, and a clean
// slate of recording settings.

#include "Platform/Media/CaptureDeviceInput.h"
#include "Platform/UserDefaults.h"
#include "Recording/ui/WindowScreenSource.h"

#include <QStringList>

#include <atomic>
#include <memory>

namespace RecordingUiTest {

class FakeScreenSource : public RecordingScreenSource {
public:
    struct Record {
        std::atomic<int> starts{0};
        std::atomic<int> stops{0};
        std::atomic<int> sweeps{0};
        std::atomic<int> pictures{0};
        QString failure; // start fails with this text when set
        // The capture reports this error the moment it starts (the window went as it began), when set.
        QString failsAsItStarts;
    };

    explicit FakeScreenSource(std::shared_ptr<Record> record)
        : m_record(std::move(record)) {}
    ~FakeScreenSource() override { stop(); }

    std::optional<QSize> start(QString* error) override {
        ++m_record->starts;
        if (!m_record->failure.isEmpty()) {
            *error = m_record->failure;
            return std::nullopt;
        }
        m_input = Platform::Media::CaptureDeviceInput::open("stand-in:window", error);
        if (!m_input)
            return std::nullopt;
        m_input->start([this](const Platform::Media::SampleBuffer& sample) {
            ++m_record->pictures;
            if (onSample)
                onSample(sample);
        });
        if (!m_record->failsAsItStarts.isEmpty() && onError)
            onError(m_record->failsAsItStarts);
        return QSize(320, 240);
    }
    void sweep() override { ++m_record->sweeps; }
    void stop() override {
        if (!m_input)
            return;
        m_input->stop();
        m_input.reset();
        ++m_record->stops;
    }
    // The window goes away while it is recorded.
    void fail(const QString& text) {
        if (onError)
            onError(text);
    }

private:
    std::shared_ptr<Record> m_record;
    std::unique_ptr<Platform::Media::CaptureDeviceInput> m_input;
};

// Registers the stand-ins for the window's pictures, a camera and a microphone.
struct StandIns {
    StandIns() {
        using Platform::Media::CaptureDevice;
        Platform::Media::SimulatedCaptureDevices::add(
            {CaptureDevice::Kind::camera, "stand-in:window", "Window"}, "testsrc2=size=320x240:rate=30");
        Platform::Media::SimulatedCaptureDevices::add(
            {CaptureDevice::Kind::camera, "stand-in:camera", "Camera"}, "testsrc=size=320x240:rate=30");
        Platform::Media::SimulatedCaptureDevices::add(
            {CaptureDevice::Kind::microphone, "stand-in:mic", "Microphone"},
            "sine=frequency=440:sample_rate=48000,aformat=sample_fmts=s16:channel_layouts=stereo");
        clearSettings();
    }
    ~StandIns() {
        Platform::Media::SimulatedCaptureDevices::removeAll();
        clearSettings();
    }
    static void clearSettings() {
        for (const char* key :
             {"zentu.recording.cameraEnabled", "zentu.recording.cameraDeviceID",
              "zentu.recording.micDeviceID", "zentu.recording.pipFrameX", "zentu.recording.pipFrameY",
              "zentu.recording.pipFrameW", "zentu.recording.pipFrameH"})
            Platform::UserDefaults::standard().remove(QString::fromLatin1(key));
    }
};

} // namespace RecordingUiTest
