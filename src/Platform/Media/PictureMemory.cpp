/*
 * Caps glibc's malloc arenas for the whole process through mallopt.
 */
#include "Platform/Media/PictureMemory.h"

#include <malloc.h>

namespace Platform::Media {

namespace {
constexpr int kAllocatorArenas = 2;
}

void shareAllocatorArenas() {
    mallopt(M_ARENA_MAX, kAllocatorArenas);
}

} // namespace Platform::Media
