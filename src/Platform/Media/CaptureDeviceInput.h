#pragma once

#include "Platform/Media/SampleBuffer.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace Platform::Media {

// A capture device as the devices menu and the settings know it: a stable unique identifier and a
// name for people.
struct CaptureDevice {
    enum class Kind { camera, microphone };
    Kind kind = Kind::camera;
    QString uniqueID; // cameras: /dev/v4l/by-id/… (by-path or /dev/videoN without one)
    QString name;
};

// Stand-in devices that read an FFmpeg lavfi graph at real-time pace instead of hardware: the tests,
// benchmarks and demonstrations of capture on machines without a camera or microphone. Only code can
// register one; a device identifier read from the settings can only choose among those registered,
// so no stored text ever becomes a filter graph. Any thread.
namespace SimulatedCaptureDevices {
void add(const CaptureDevice& device, const QString& lavfiGraph);
void removeAll();
std::vector<CaptureDevice> list(CaptureDevice::Kind kind);
// The graph of a registered device, or empty.
QString graph(const QString& uniqueID);
// The program's journeys and demonstrations on machines without hardware: when the environment
// variable ZENTU_CAPTURE_STAND_INS is "1", registers one fixed stand-in camera ("stand-in:camera", a
// moving test picture) and one microphone ("stand-in:microphone", a 440 Hz tone). The variable only
// switches them on; no text from outside becomes a graph. The shell calls it once at launch.
void addStandInsFromEnvironment();
} // namespace SimulatedCaptureDevices

// The V4L2 cameras of the system, known by /dev/v4l/by-id, then the stand-ins. Any thread.
std::vector<CaptureDevice> listCameras();

// Reads one capture device on a thread of its own through libavdevice: a V4L2 camera (only device
// nodes under /dev) or a registered stand-in. Pictures come out as decoded frames, sound as PCM
// blocks, each stamped with the host clock. stop() (and the destructor) ends the thread.
class CaptureDeviceInput {
public:
    ~CaptureDeviceInput();
    CaptureDeviceInput(const CaptureDeviceInput&) = delete;
    CaptureDeviceInput& operator=(const CaptureDeviceInput&) = delete;

    // Opens `device` (a camera's unique identifier or a stand-in's); null with `error` when it cannot
    // (a node the user may not read, one in use and one that went away each have their own text).
    static std::unique_ptr<CaptureDeviceInput> open(const QString& uniqueID, QString* error);
    // The same, asking a V4L2 camera for a picture size and frame rate (0: the driver's choice);
    // stand-ins keep their own.
    struct Request {
        int width = 0, height = 0, frameRate = 0;
    };
    static std::unique_ptr<CaptureDeviceInput> open(const QString& uniqueID, QString* error,
                                                    const Request& request);

    // Starts reading; `onSample` runs on the reading thread for every picture or block of sound.
    // `onEnded` runs there once when reading ends without stop(): the device went away, failed, or
    // (a stand-in) ran out, with the text a user sees. It may stay empty where nothing acts on the end:
    // the screen recording's camera bubble keeps its last picture, as the recording itself goes on.
    void start(std::function<void(const SampleBuffer& sample)> onSample,
               std::function<void(const QString& reason)> onEnded = {});
    void stop();
    // Reads the next picture or block of sound on the caller's thread (instead of start()); none at
    // the end or on a read error.
    std::optional<SampleBuffer> readNext();
    // Stand-ins wait for the clock between samples unless told not to (tests and benchmarks that
    // want samples as fast as they can be made).
    void setPacedToRealTime(bool paced) { m_paced = paced; }
    bool hasVideo() const { return m_videoStream >= 0; }
    bool hasAudio() const { return m_audioStream >= 0; }

private:
    CaptureDeviceInput() = default;
    void run();
    std::optional<SampleBuffer> videoSample(const AVFrame* frame);
    std::optional<SampleBuffer> audioSample(const AVFrame* frame);
    MediaTime stampFor(const AVFrame* frame, AVRational timeBase);

    FormatContextPtr m_context;
    CodecContextPtr m_videoDecoder;
    CodecContextPtr m_audioDecoder;
    int m_videoStream = -1;
    int m_audioStream = -1;
    bool m_paced = false; // a stand-in runs as fast as it can: reading waits for the clock
    bool m_simulated = false;
    PacketPtr m_packet;
    FramePtr m_frame;
    int m_pendingStream = -1; // the decoder that may hold more frames of the last packet
    std::int64_t m_firstPts = AV_NOPTS_VALUE;
    double m_startHost = 0;
    std::function<void(const SampleBuffer&)> m_onSample;
    std::function<void(const QString&)> m_onEnded;
    int m_readError = 0; // the last read's FFmpeg error, once reading ended
    std::atomic<bool> m_stopRequested{false};
    std::thread m_thread;
};

} // namespace Platform::Media
