#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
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

const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));

bool kernelMakesPagesPresent() {
    void* probe = ::mmap(nullptr, page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    bool made = ::madvise(probe, page, MADV_POPULATE_WRITE) == 0 || errno != EINVAL;
    ::munmap(probe, page);
    return made;
}

std::vector<bool> presentPages(void* begin, std::size_t pages) {
    std::vector<unsigned char> flags(pages);
    EXPECT_EQ(::mincore(begin, pages * page, flags.data()), 0);
    std::vector<bool> present;
    for (auto flag : flags) present.push_back((flag & 1) != 0);
    return present;
}

// The whole pages of the range become present and still read as zero; a page the range only
// partly covers, and memory that may not be written, are left as they are.
TEST(HeapRoom, MakingPagesPresent) {
    if (!kernelMakesPagesPresent()) GTEST_SKIP() << "the kernel cannot make pages present ahead";
    struct Case {
        const char* name;
        int protection;
        std::size_t offset;
        std::size_t bytes;
        std::vector<bool> present;
    };
    const std::vector<Case> cases = {
        {"whole pages", PROT_READ | PROT_WRITE, 0, 3 * page, {true, true, true, false}},
        {"a range within pages", PROT_READ | PROT_WRITE, page / 2, 2 * page, {false, true, false, false}},
        {"less than a page", PROT_READ | PROT_WRITE, 8, page / 2, {false, false, false, false}},
        {"nothing", PROT_READ | PROT_WRITE, 0, 0, {false, false, false, false}},
        {"read only", PROT_READ, 0, 4 * page, {false, false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto* memory = static_cast<unsigned char*>(
            ::mmap(nullptr, 4 * page, c.protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(memory, MAP_FAILED);
        makePagesPresent(memory + c.offset, c.bytes);
        EXPECT_EQ(presentPages(memory, 4), c.present);
        for (std::size_t i = 0; i < 4 * page; i += 97) ASSERT_EQ(memory[i], 0);
        ::munmap(memory, 4 * page);
    }
}

// The room's pages are there before its blocks are made: making them costs no page faults.
TEST(HeapRoom, RoomIsPresentBeforeItsBlocks) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator cuts blocks from its own regions, not the thread's heap";
#endif
    if (!kernelMakesPagesPresent()) GTEST_SKIP() << "the kernel cannot make pages present ahead";
    std::thread([] {
        std::free(std::malloc(1));
        // The list itself is a large block of its own, made present here by its empty texts.
        std::vector<std::string> texts(40000);
        makeHeapRoom(4 << 20);
        rusage before{};
        ::getrusage(RUSAGE_THREAD, &before);
        // Some 2.5 MB of small blocks: over 600 pages.
        for (int n = 0; n < 40000; ++n)
            texts[n] = "an address of a page that was visited, number " + std::to_string(n);
        rusage after{};
        ::getrusage(RUSAGE_THREAD, &after);
        EXPECT_LT(after.ru_minflt - before.ru_minflt, 64);
        EXPECT_EQ(texts[39999], "an address of a page that was visited, number 39999");
    }).join();
}

}  // namespace
}  // namespace mirl
