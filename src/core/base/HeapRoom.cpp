#include "core/base/HeapRoom.h"

#include <cstdlib>
#include <vector>

namespace mirl {

void makeHeapRoom(std::size_t bytes) {
#ifdef __GLIBC__
    // Below the size the allocator maps on its own, so the blocks come from the thread's heap.
    constexpr std::size_t step = 60 * 1024;
    std::vector<void*> blocks;
    blocks.reserve(bytes / step + 1);
    for (std::size_t made = 0; made < bytes; made += step) {
        void* block = std::malloc(step);
        if (!block) break;
        blocks.push_back(block);
    }
    for (void* block : blocks) std::free(block);
#else
    (void)bytes;
#endif
}

}  // namespace mirl
