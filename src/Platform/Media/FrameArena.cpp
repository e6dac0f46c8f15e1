#include "Platform/Media/FrameArena.h"

#include <sys/mman.h>

extern "C" {
#include <libavutil/buffer.h>
}

namespace Platform::Media {
namespace {

// What a buffer taken from the arena keeps: the arena (alive while any of its buffers is) and its
// slot number.
struct SlotHold {
    std::shared_ptr<FrameArena> arena;
    std::size_t slot = 0;
};

} // namespace

std::shared_ptr<FrameArena> FrameArena::create(std::size_t slotBytes, std::size_t slotCount) {
    if (slotBytes == 0 || slotCount == 0)
        return nullptr;
    constexpr std::size_t kAlignment = 64;
    slotBytes = (slotBytes + kAlignment - 1) / kAlignment * kAlignment;
    const std::size_t mappedBytes = slotBytes * slotCount;
    void* memory = ::mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
#ifdef MADV_HUGEPAGE
    ::madvise(memory, mappedBytes, MADV_HUGEPAGE); // a hint: without it, only more page faults
#endif
    return std::shared_ptr<FrameArena>(new FrameArena(memory, mappedBytes, slotBytes, slotCount));
}

FrameArena::FrameArena(void* memory, std::size_t mappedBytes, std::size_t slotBytes, std::size_t slotCount)
    : m_memory(memory)
    , m_mappedBytes(mappedBytes)
    , m_slotBytes(slotBytes) {
    m_free.reserve(slotCount);
    for (std::size_t slot = slotCount; slot > 0; --slot)
        m_free.push_back(slot - 1);
}

FrameArena::~FrameArena() {
    ::munmap(m_memory, m_mappedBytes);
}

AVBufferRef* FrameArena::take() {
    std::size_t slot = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_free.empty())
            return nullptr;
        slot = m_free.back();
        m_free.pop_back();
    }
    auto* hold = new SlotHold{shared_from_this(), slot};
    auto* data = static_cast<unsigned char*>(m_memory) + slot * m_slotBytes;
    AVBufferRef* buffer = av_buffer_create(data, m_slotBytes, &FrameArena::release, hold, 0);
    if (!buffer) {
        release(hold, data);
        return nullptr;
    }
    return buffer;
}

void FrameArena::release(void* opaque, unsigned char*) {
    auto* hold = static_cast<SlotHold*>(opaque);
    {
        std::lock_guard lock(hold->arena->m_mutex);
        hold->arena->m_free.push_back(hold->slot);
    }
    delete hold; // may drop the last reference to the arena, which unmaps it
}

} // namespace Platform::Media
