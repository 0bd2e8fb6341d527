#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/base/HeapRoom.h"

namespace mirl {
namespace {

// On a worker, as the history's reader calls it: the room made holds no memory in use, and
// small blocks are made in it as ever.
TEST(HeapRoom, MakingRoomLeavesNothingInUse) {
    for (std::size_t bytes : {std::size_t{0}, std::size_t{1}, std::size_t{60 * 1024}, std::size_t{8 << 20}}) {
        SCOPED_TRACE(bytes);
        std::thread([bytes] {
            // The thread's first block sets up its arena and its cache of freed blocks.
            std::free(std::malloc(1));
            const auto before = mallinfo2().uordblks;
            // A few small blocks may stay in that cache, never a step of the room.
            constexpr std::size_t cached = 4096;
            makeHeapRoom(bytes);
            EXPECT_LT(mallinfo2().uordblks - before, cached);
            std::vector<std::string> texts;
            for (int n = 0; n < 20000; ++n) texts.push_back("a title of a page, number " + std::to_string(n));
            EXPECT_EQ(texts[19999], "a title of a page, number 19999");
        }).join();
    }
}

}  // namespace
}  // namespace mirl
