#pragma once
// How the process's memory allocator is asked to keep the desk light. Sticker art passes through
// buffers of megabytes (decoded uploads, float images) while it is built on worker threads and while
// a sticker moves; a resting desk needs none of them.
namespace Allocator {
// One heap for every thread, set once at start-up before any other thread runs: glibc gives each
// thread a heap of its own that keeps what was freed there, tens of megabytes after the art cache's
// workers built a desk's art, out of reach of handBackFreed().
void useOneHeap();
// Hands the heap's free pages back to the system: called where the desk comes to rest (its art is
// built and shown; a moving sticker has settled), never on a path that runs every frame.
void handBackFreed();

// How long an idle worker thread of ours stays: art and thumbnails are made in bursts (the launch, a
// sticker taken out, the sheet shown), and between them a thread's stack and its data are memory a
// resting desk has no use for.
inline constexpr int kIdleThreadExpiryMs = 2000;
}
