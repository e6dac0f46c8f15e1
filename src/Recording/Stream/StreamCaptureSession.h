#pragma once

#include "Recording/LiveCaptureSource.h"
#include "Recording/Stream/PictureDriftWatch.h"
#include "Recording/Stream/StreamProbe.h"

#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class StreamCaptureCore;

namespace Platform::Media {
class Player;
}

// A remote HLS stream as a live-capture source: picks the rung of a master playlist the link can
// carry, plays it in a player of its own for the preview, and records either from the segments
// themselves, with their sound (segment mode), or from the player's newest pictures, silent
// (frame-pull mode). Made, stopped and destroyed on the main thread, neither of which ever waits
// for a download or a thread: the work runs in a core its threads hold until they end. start()
// blocks, so it runs off the main thread.
class StreamCaptureSession : public LiveCaptureSource {
public:
    StreamCaptureSession();
    ~StreamCaptureSession() override;

    // True once a picture arrived within `timeoutSeconds` and an intake mode runs; the reason of a
    // false goes to the log. Not on the main thread.
    bool start(const QUrl& url, double timeoutSeconds);
    // Before start(): what the source this one replaces recorded (held()), which this one takes
    // none of again. Anything but a stream session's is ignored.
    void continueAfter(const std::shared_ptr<const Held>& earlier);

    LivePreview displayLayer() const override;
    int outputWidth() const override;
    int outputHeight() const override;
    // No sample callback runs once it has returned.
    void stop() override;
    void setLiveAudioMuted(bool muted) override;
    std::optional<double> lastSourceProgressAt() const override;
    LinkStatus linkStatus() const override;
    Restarts restarts() const override;
    Unfetched unfetched() const override;
    std::shared_ptr<const Held> held() const override;
    double pictureDriftSeconds() const override;
    std::optional<double> snapPictureToLiveEdge(SnapDone whenDone = {}) override;

    // Segment mode: the recording gets the segments' sound.
    bool recordsAudio() const;
    std::vector<StreamProbe::Variant> ladder() const;
    int ladderIndex() const;
    // Seconds of game the recording lacks against the wall clock.
    double lostMediaSeconds() const;
    // Seconds of footage whose segments failed to arrive.
    double failedSeconds() const;
    // The preview's lag behind the newest moment, its samples and baseline.
    PictureDriftWatch& driftWatch();
    // Tests: the pause between supervision ticks (5 s).
    void setSupervisionIntervalMs(int ms);
    // Tests: the clock (seconds) the rung and indicator decisions run on, in place of the host
    // clock; set before start().
    void setSupervisionClock(std::function<double()> clock);

private:
    Platform::Media::Player* m_player = nullptr; // main thread; goes with the session
    std::shared_ptr<StreamCaptureCore> m_core;
};
