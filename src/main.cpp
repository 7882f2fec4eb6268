#include <malloc.h>

#include "Shell/app/Entry.h"

// Sticker art passes through buffers of megabytes (decoded uploads, float images) on the main thread
// and on the art cache's worker threads. By default glibc raises its mmap threshold each time such a
// buffer is freed, after which they come from per-thread heaps that keep the memory when they are
// freed: tens of megabytes that a resting desk never uses again. A fixed threshold keeps every large
// buffer in a mapping of its own, handed back to the system the moment it is freed.
constexpr int kLargeBufferBytes = 256 * 1024;

int main(int argc, char** argv) {
    mallopt(M_MMAP_THRESHOLD, kLargeBufferBytes);
    return Entry::run(argc, argv);
}
