/*
 * Keeps one owner pointer, compared by address and never followed: claim sets it, release clears
 * it and the two queries read it.
 */
#include "Recording/CaptureActivity.h"

namespace CaptureActivity {
namespace {
const void* holder = nullptr;
}

bool claim(const void* owner) {
    if (holder && holder != owner)
        return false;
    holder = owner;
    return true;
}

void release(const void* owner) {
    if (holder == owner)
        holder = nullptr;
}

bool isBusy() {
    return holder != nullptr;
}

bool isHeldBy(const void* owner) {
    return owner && holder == owner;
}

} // namespace CaptureActivity
