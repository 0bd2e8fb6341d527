#include "core/base/HeapRoom.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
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
    if (blocks.empty()) return;
    auto [lowest, highest] =
        std::ranges::minmax(blocks, {}, [](void* b) { return reinterpret_cast<std::uintptr_t>(b); });
    for (void* block : blocks) std::free(block);
    // Freed, the room may be given back to the system, but it stays writable and the blocks to
    // come are cut from it.
    makePagesPresent(lowest, static_cast<char*>(highest) + step - static_cast<char*>(lowest));
#else
    (void)bytes;
#endif
}

void makePagesPresent(void* begin, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    auto last = (reinterpret_cast<std::uintptr_t>(begin) + bytes) & ~(page - 1);
    // Fails on kernels before 5.14 and on memory that is not writable: the pages then fault in
    // one by one as before.
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)begin;
    (void)bytes;
#endif
}

}  // namespace mirl
