#pragma once

#include "Platform/MediaTime.h"

// The frame, velocity, tolerance and rate rules of the player's transport, apart from any player.
namespace TransportArithmetic {

constexpr float kFallbackFrameRate = 30.0f;

// The frame rate to compute with: a rate of 0 or one that is not finite counts as 30 fps, so frame
// steps never divide by zero.
float usableFrameRate(float frameRate);
// One frame in seconds at the usable rate.
double frameSeconds(float frameRate);
// One frame as a rational time: 1 over the rate truncated to a whole number (1/29 s at 29.97 fps).
Platform::MediaTime rationalFrame(float frameRate);

// Scrub velocities: the paused step velocity lies in 0.5 ... 16 and the playing velocity in 0.5 ... 4.
// A velocity that is not a number moves one frame.
double stepVelocity(double velocity);
double playingVelocity(double velocity);
// Frames a paused scrub steps at once: 1 ... 16.
int stepCount(double velocity);

// Tolerance of a tolerant seek: 0.1 s.
Platform::MediaTime tolerantSeekTolerance();

// The rate the speed menu applies for a requested rate: files and compositions play 0.5x ... 4x; an
// item of indefinite length (a live stream) plays at 1x only. A negative request counts as 0.
float effectivePlaybackRate(float requested, bool itemHasFiniteLength);

// Seconds as a media time at the player's time scale (600).
Platform::MediaTime fromSeconds(double seconds);

} // namespace TransportArithmetic
