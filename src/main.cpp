#include "Base/core/Allocator.h"
#include "Shell/app/Entry.h"

int main(int argc, char** argv) {
    Allocator::useOneHeap();
    return Entry::run(argc, argv);
}
