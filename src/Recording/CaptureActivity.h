#pragma once

// The one capture the program runs at a time, a screen recording or a live capture: a capture
// claims it before it starts anything and gives it back once its file is saved or discarded. A
// second claim is refused while the first holds. Main thread.
namespace CaptureActivity {
// True when `owner` now holds the capture (or already did).
bool claim(const void* owner);
// Gives the capture back; nothing when `owner` does not hold it.
void release(const void* owner);
bool isBusy();
bool isHeldBy(const void* owner);
} // namespace CaptureActivity
