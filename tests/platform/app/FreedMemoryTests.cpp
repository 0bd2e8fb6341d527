#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/FreedMemory.h"

using namespace mirl;

namespace {

// The anonymous memory the process holds, in KiB.
long residentAnonymousKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stol(line.substr(8));
    return -1;
}

}  // namespace

// Blocks a worker thread allocated and another freed stay with the worker's arena; the last one
// still held keeps the arena from shrinking on its own, as a list read at start leaves it.
TEST(FreedMemory, PagesOfBlocksFreedAfterAWorkerAllocatedThemGoBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in quarantine";
#endif
    constexpr std::size_t blocks = 64 * 1024;
    constexpr std::size_t blockSize = 1024;
    std::vector<std::unique_ptr<char[]>> held(blocks);
    std::thread worker([&] {
        for (auto& block : held) {
            block = std::make_unique<char[]>(blockSize);
            // Touched, so the pages are really the process's.
            for (std::size_t i = 0; i < blockSize; i += 256) block[i] = 1;
        }
    });
    worker.join();
    const long allocated = residentAnonymousKiB();
    ASSERT_GT(allocated, 0);
    for (std::size_t i = 0; i + 1 < blocks; ++i) held[i].reset();
    const long freed = residentAnonymousKiB();

    returnFreedMemory();
    const long returned = residentAnonymousKiB();

    // 64 MiB were allocated; at least half of it leaves, where freeing alone left most of it.
    EXPECT_LT(returned, freed - 32 * 1024) << "allocated " << allocated << ", freed " << freed;
    held.back().reset();
}
