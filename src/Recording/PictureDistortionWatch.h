#pragma once

#include "Platform/Media/FFmpegSupport.h"
#include "Recording/StripeDistortionDetector.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// Watches the picture of a camera whose session was just rebuilt: a rebuilt capture box can deliver
// a striped or ghosted picture while frames flow, which the stall watchdog cannot see. Checks at 3, 5
// and 7 s after arming; a distortion is confirmed only when every check saw it, and is then cured in
// escalating steps across watches (each cure rebuilds the session, which arms a fresh watch): a plain
// rebuild, then a USB re-enumeration matched by serial token, then one advice to replug the device.
// A clean check ends the watch and returns the cure to its first step.
//
// Main thread, except the frame slot, which the video callback fills on the source's own thread.
// Stale scheduled checks are made harmless by the watch's generation, not cancelled.
class PictureDistortionWatch {
public:
    // The newest picture delivered while the watch is armed, shared with the video callback.
    class FrameSlot {
    public:
        // Keeps `picture` when armed (any thread); holds the lock only to swap the reference.
        void offer(const Platform::Media::SharedFrame& picture);
        // The newest picture, left in place.
        Platform::Media::SharedFrame latest() const;
        bool isArmed() const;

    private:
        friend class PictureDistortionWatch;
        void arm();
        void disarm();

        mutable std::mutex m_mutex;
        bool m_armed = false;
        Platform::Media::SharedFrame m_picture;
    };

    // What the watch needs from the capture it watches.
    struct Host {
        // Runs `step` on the main thread after `seconds`.
        std::function<void(double seconds, std::function<void()> step)> schedule;
        std::function<bool()> isCapturing;
        // False while a recovery or the wait for a vanished device is under way: a cure is dropped.
        std::function<bool()> mayCure;
        // One cure step: stop the distorted session and rebuild it (after a USB re-enumeration).
        std::function<void(bool usbReset, bool matchSerialToken)> cureRebuild;
        // The replug advice, a "Live Capture Error" alert; the recording keeps running.
        std::function<void(const QString& message)> presentAdvice;
        // Lines of the recording's diagnostic log (each ends with a line feed). A test seam: the
        // capture leaves it empty and the lines go to the writer's log.
        std::function<void(const QString& line)> diagnostic;
    };

    static const std::vector<double>& defaultCheckDelays();
    static const QString& replugAdvice();

    explicit PictureDistortionWatch(Host host, std::vector<double> checkDelays = defaultCheckDelays());
    ~PictureDistortionWatch();
    PictureDistortionWatch(const PictureDistortionWatch&) = delete;
    PictureDistortionWatch& operator=(const PictureDistortionWatch&) = delete;

    const std::shared_ptr<FrameSlot>& frameSlot() const { return m_slot; }

    // Starts a new watch (after a camera session was rebuilt).
    void arm();
    // Ends the running watch, if any: its pending checks do nothing and the kept picture is dropped.
    // The cure step and the advice are kept (a stop, a discard).
    void end();
    // Wait mode: ends the watch and starts the cure over, the advice included.
    void resetCure();

    // The picture judged as the detector reads it: converted to BGRA first when the source delivers
    // another pixel format (cameras give YUYV or planar YUV, decoders YUV 4:2:0). None when it
    // cannot be converted or judged.
    static std::optional<StripeDistortionDetector::Verdict> judge(const AVFrame& picture);
    // `picture` as a new 32-bit BGRA picture of the same size; null when it cannot be converted.
    static Platform::Media::SharedFrame convertedToBGRA(const AVFrame& picture);

    int generation() const { return m_generation; }
    int positives() const { return m_positives; }
    // 0 no cure yet, 1 rebuilt, 2 USB re-enumerated, 3 cures exhausted.
    int cureStage() const { return m_cureStage; }
    bool adviceShown() const { return m_adviceShown; }

private:
    void runCheck(int generation, bool isLast);
    void runCure();
    void writeDiagnostic(const QString& text);

    Host m_host;
    std::vector<double> m_checkDelays;
    std::shared_ptr<FrameSlot> m_slot = std::make_shared<FrameSlot>();
    int m_generation = 0;
    int m_positives = 0;
    int m_cureStage = 0;
    bool m_adviceShown = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
