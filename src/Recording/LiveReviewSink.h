#pragma once

#include "Platform/Media/SampleBuffer.h"

// The live-review encoder of a live capture as the recording writer sees it: it takes a copy of
// every sample the writer has just written (real or black pictures, real or silent sound), carrying
// the recording's time. Both calls come on the writer's queue and must return at once: the encoder
// queues its own work and drops what it cannot keep up with.
class LiveReviewSink {
public:
    virtual ~LiveReviewSink() = default;
    virtual void appendVideo(const Platform::Media::SampleBuffer& sample) = 0;
    virtual void appendAudio(const Platform::Media::SampleBuffer& sample) = 0;
};
