#pragma once

#include "Platform/Media/Player.h" // complete, so the weak pointer below compares and converts anywhere
#include "Shared/LinkStatus.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Platform::Media {
class PreviewSurface;
class SampleBuffer;
} // namespace Platform::Media

// The source's own low-latency picture, which the player shows while it is pinned to the live edge:
// pushed frames (a camera, a network camera) or a player of its own (a stream). One of the two.
// The player belongs to the source and dies with it: a view holds it only weakly, and the capture
// withdraws the preview from the view before it stops or drops the source.
struct LivePreview {
    std::shared_ptr<Platform::Media::PreviewSurface> surface;
    QPointer<Platform::Media::Player> player; // null once the source's player is gone

    bool isEmpty() const { return !surface && player.isNull(); }
};

// A running capture: a camera, a network camera or a stream. The live-capture coordinator drives
// every source only through these members, sets the three callbacks once after the start and never
// reads them back. Members are read on the main thread unless said otherwise.
class LiveCaptureSource {
public:
    virtual ~LiveCaptureSource() = default;

    // Every decoded or captured picture, host-clock timed, on the source's own thread.
    std::function<void(const Platform::Media::SampleBuffer&)> onVideoSample;
    // Sound, host-clock timed, on the source's own thread; set only when the recording has sound.
    std::function<void(const Platform::Media::SampleBuffer&)> onAudioSample;
    // The running source failed, with the text a user sees; any thread (the coordinator moves it to
    // the main thread).
    std::function<void(const QString& description)> onRuntimeError;

    virtual LivePreview displayLayer() const = 0;
    // The picture size in pixels, known once the start succeeded; below 1 when still unknown.
    virtual int outputWidth() const = 0;
    virtual int outputHeight() const = 0;
    // Attaches the source to its preview when the picture is first shown.
    virtual void connectPreviewForDisplay() {}
    virtual void stop() = 0;
    virtual void setLiveAudioMuted(bool muted) = 0;
    // How far the source's own picture runs behind real time, in seconds.
    virtual double previewDelaySeconds() const { return 0.0; }
    // When the source last received data (host-clock seconds), absent when it does not know.
    virtual std::optional<double> lastSourceProgressAt() const { return std::nullopt; }
    virtual LinkStatus linkStatus() const { return LinkStatus::quiet(); }
    // How far the picture has drifted from the live edge, in seconds.
    virtual double pictureDriftSeconds() const { return 0.0; }
    // Jumps the picture to the live edge; the drift it closed, or nothing when it did not jump.
    virtual std::optional<double> snapPictureToLiveEdge() { return std::nullopt; }
};
