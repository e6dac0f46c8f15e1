#pragma once

#include "Platform/MediaTime.h"

// What a player view's player is doing, as the view last saw it. Main thread.
struct VideoPlayerState {
    bool isPlaying = false; // the player is meant to be playing
    bool isMuted = false;
    float volume = 1.0f;                                           // 0 ... 1
    float savedVolume = 1.0f;                                      // restored when sound is unmuted
    Platform::MediaTime currentTime = Platform::MediaTime::zero(); // last known playhead (item time)
    Platform::MediaTime duration = Platform::MediaTime::zero();    // cached item length; zero while unknown
    float playbackRate = 1.0f;                                     // used whenever playback starts or resumes
    bool isMediaLoaded = false;
    float frameRate = 30.0f; // the frame unit of steps and scrubs
    bool isHovered = false;
};
