#pragma once

#include "Platform/Media/PlaybackClock.h"
#include "Platform/Media/PlaybackTimeline.h"

#include <memory>

namespace Platform::Media {

// The sound of a playing item, sent to the default audio device through Qt Multimedia. A worker
// thread decodes, pads and changes the tempo into a bounded buffer (the worker waits when it is
// full); the device's own thread pulls from it and keeps the sound in step with the player's
// clock, dropping or inserting silence when they drift apart by more than 60 ms.
class AudioRenderer {
public:
    // Null when the item has no sound or the machine has no audio output (logged once).
    static std::unique_ptr<AudioRenderer> create(std::shared_ptr<const PlaybackTimeline> timeline,
                                                 std::shared_ptr<PlaybackClock> clock);
    ~AudioRenderer();
    AudioRenderer(const AudioRenderer&) = delete;
    AudioRenderer& operator=(const AudioRenderer&) = delete;

    // Plays from `time` at `rate` (pitch kept). Main thread.
    void start(MediaTime time, double rate);
    // Silence until the next start(). Main thread.
    void stop();
    void setVolume(float volume);
    void setMuted(bool muted);

    struct Impl;

private:
    explicit AudioRenderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace Platform::Media
