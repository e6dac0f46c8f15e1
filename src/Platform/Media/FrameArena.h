#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
struct AVBufferRef;
}

namespace Platform::Media {

// A block of memory cut into equal slots, each handed out as a reference-counted FFmpeg buffer.
// The whole block goes back to the system when the arena and every buffer taken from it are gone
// (an FFmpeg buffer pool keeps what it ever held until it is closed). The block is mapped on its
// own and asks for large pages, so filling it costs few page faults. Buffers may be released on
// any thread.
class FrameArena : public std::enable_shared_from_this<FrameArena> {
public:
    // Null when the memory cannot be mapped or the sizes are zero.
    static std::shared_ptr<FrameArena> create(std::size_t slotBytes, std::size_t slotCount);
    ~FrameArena();
    FrameArena(const FrameArena&) = delete;
    FrameArena& operator=(const FrameArena&) = delete;

    std::size_t slotBytes() const { return m_slotBytes; }
    // A free slot as a buffer of slotBytes(), or null when every slot is taken.
    AVBufferRef* take();

private:
    FrameArena(void* memory, std::size_t mappedBytes, std::size_t slotBytes, std::size_t slotCount);
    static void release(void* opaque, unsigned char* data);

    void* m_memory = nullptr;
    std::size_t m_mappedBytes = 0;
    std::size_t m_slotBytes = 0;
    std::mutex m_mutex;
    std::vector<std::size_t> m_free; // numbers of the free slots; the last is taken next
};

} // namespace Platform::Media
