#pragma once

#include "Platform/Media/VideoTrackReader.h"

#include <deque>
#include <memory>

namespace Platform::Media {

class FrameArena;

// Copies of the frames a reader decoded one after another, oldest first, at most `budgetBytes` of
// them (the oldest give way). Kept while the user scrubs: a step back inside the run is answered
// without decoding again from the key frame. The copies live in a FrameArena, so dropping the run
// gives its memory back to the system. One thread at a time (the reader's).
class DecodedRun {
public:
    explicit DecodedRun(std::size_t budgetBytes);
    ~DecodedRun();

    // Appends a copy of `frame` after the others. False when no copy can be made (a hardware or
    // unknown picture format, no memory, every slot still held by someone else): the caller then
    // knows the run has a hole and empties it.
    bool append(const DecodedVideoFrame& frame);
    // The index of the frame shown at `time` (starting at or before it and lasting past it), or -1
    // when the run does not hold it.
    std::ptrdiff_t indexAt(MediaTime time) const;
    const DecodedVideoFrame& at(std::size_t index) const { return m_frames[index]; }
    std::size_t size() const { return m_frames.size(); }
    bool empty() const { return m_frames.empty(); }
    void popFront();
    // Empties the run and keeps its memory for the next one (already paged in).
    void clear() { m_frames.clear(); }
    // Empties the run; its memory goes back once nobody holds one of its pictures any more.
    void release();

private:
    bool makeRoomFor(const AVFrame* frame);

    std::size_t m_budgetBytes = 0;
    std::shared_ptr<FrameArena> m_arena;
    std::deque<DecodedVideoFrame> m_frames;
};

} // namespace Platform::Media
