#include "Base/core/Allocator.h"

#include <malloc.h>

namespace Allocator {
void useOneHeap() { mallopt(M_ARENA_MAX, 1); }

void handBackFreed() { malloc_trim(0); }
}
