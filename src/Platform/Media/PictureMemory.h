#pragma once

namespace Platform::Media {

// Called once at the start of a process that plays or records video, before any thread starts.
//
// Pictures (3 MB each at 1080p) are allocated and freed by many threads: a decoder's frame threads,
// the playback pipeline, an encoder. The C library gives each thread that finds the allocator busy
// an arena of its own, up to eight per core, and memory freed into one arena serves only that
// arena: when playback moved from one decoding thread to frame threads, the pictures of the decoder
// put aside sat idle while the frame threads filled fresh memory, about 15 MB more at the peak.
// Two arenas keep freed pictures within reach of the next thread, and small allocations still go
// through each thread's own cache, so decoding costs no more.
void shareAllocatorArenas();

} // namespace Platform::Media
