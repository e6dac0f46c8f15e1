/*
 * Copies decoded pictures into arena slots and finds them again by time. Appending checks the
 * format, makes sure the slots are large enough, takes one (dropping the oldest copies if none is
 * free) and then copies the pixels. Lookup is a binary search, so frames must be appended in
 * ascending time order. Each copy owns a reference to its slot's buffer, which is how a picture
 * can outlive its place in the run.
 */
#include "Platform/Media/DecodedRun.h"

#include "Platform/Media/FrameArena.h"

#include <algorithm>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace Platform::Media {
namespace {

constexpr int kLineAlignment = 64; // as the decoders align their lines, for the converters

std::size_t pictureBytes(const AVFrame* frame) {
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(frame->format), frame->width,
                                               frame->height, kLineAlignment);
    // FFmpeg reports a bad size or format as a negative number; it becomes 0, which makeRoomFor
    // refuses before dividing by it.
    return bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
}

// Hardware frames carry handles instead of pixels in ordinary memory, so av_image_copy could not
// read them.
bool isCopyable(const AVFrame* frame) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(frame->format));
    return descriptor && !(descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL) && !frame->hw_frames_ctx &&
           frame->width > 0 && frame->height > 0;
}

} // namespace

DecodedRun::DecodedRun(std::size_t budgetBytes)
    : m_budgetBytes(budgetBytes) {}

DecodedRun::~DecodedRun() = default;

bool DecodedRun::makeRoomFor(const AVFrame* frame) {
    const std::size_t bytes = pictureBytes(frame);
    if (bytes == 0)
        return false;
    // Slots only ever grow: a smaller picture reuses the larger ones. For 1920×1080 in 8-bit 4:2:0
    // a slot needs 3,110,400 bytes, so a budget of 268,435,456 bytes asks for 86 slots.
    if (!m_arena || m_arena->slotBytes() < bytes) {
        m_frames.clear(); // a new picture size: the old copies do not fit the new slots
        m_arena = FrameArena::create(bytes, m_budgetBytes / bytes);
    }
    return m_arena != nullptr;
}

bool DecodedRun::append(const DecodedVideoFrame& frame) {
    const AVFrame* source = frame.frame.get();
    if (!source || !isCopyable(source) || !makeRoomFor(source))
        return false;
    AVBufferRef* buffer = m_arena->take();
    while (!buffer && !m_frames.empty()) {
        m_frames.pop_front(); // its slot comes free unless a queued picture still holds it
        buffer = m_arena->take();
    }
    if (!buffer)
        return false;
    FramePtr copy = allocateFrame();
    if (!copy) {
        // No frame owns the buffer yet, so it has to be given back by hand here.
        av_buffer_unref(&buffer);
        return false;
    }
    // From here the frame owns the slot, and the early return below frees both together.
    copy->buf[0] = buffer;
    copy->format = source->format;
    copy->width = source->width;
    copy->height = source->height;
    const auto format = static_cast<AVPixelFormat>(source->format);
    // Uses the same alignment as pictureBytes; a different one could lay the planes out beyond the
    // slot's end.
    if (av_image_fill_arrays(copy->data, copy->linesize, buffer->data, format, source->width, source->height,
                             kLineAlignment) < 0 ||
        av_frame_copy_props(copy.get(), source) < 0)
        return false;
    av_image_copy(copy->data, copy->linesize, const_cast<const std::uint8_t**>(source->data),
                  source->linesize, format, source->width, source->height);
    m_frames.push_back(DecodedVideoFrame{adoptFrame(copy.release()), frame.time, frame.duration});
    return true;
}

std::ptrdiff_t DecodedRun::indexAt(MediaTime time) const {
    if (m_frames.empty() || !time.isNumeric())
        return -1;
    // The last frame starting at or before `time`.
    const auto after = std::upper_bound(m_frames.begin(), m_frames.end(), time,
                                        [](MediaTime t, const DecodedVideoFrame& f) { return t < f.time; });
    if (after == m_frames.begin())
        return -1;
    const auto found = after - 1;
    // Inside the run a frame lasts until the next one starts, whatever its duration says; only the
    // last frame relies on its duration. Starting at 1.00 s and lasting 0.04 s, it answers 1.03 s
    // but not 1.04 s.
    if (after == m_frames.end() &&
        (!found->duration.isNumeric() || addTimes(found->time, found->duration) <= time))
        return -1; // past the last frame: the one after it is not known yet
    return found - m_frames.begin();
}

void DecodedRun::popFront() {
    if (!m_frames.empty())
        m_frames.pop_front();
}

void DecodedRun::release() {
    m_frames.clear();
    // Drops only the run's own share of the arena; the next append creates a new one.
    m_arena.reset();
}

} // namespace Platform::Media
