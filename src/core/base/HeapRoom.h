#pragma once

#include <cstddef>

namespace mirl {

// Grows the calling thread's heap ahead of some `bytes` of small blocks to come. glibc grows a
// worker thread's heap a page at a time, with a system call for each page, so the texts of
// 50,000 visits read on one cost some 1,500 calls; grown here in steps of 60 KB, by blocks
// freed again at once, they cost about a hundred. The room's pages are then made present at
// once (see makePagesPresent), so ask only for room the blocks to come will fill; none of it
// is in use until they do.
void makeHeapRoom(std::size_t bytes);

// Makes the pages of [begin, begin + bytes) present in one system call, instead of a fault for
// each page as they are first written: a few thousand faults cost a read of 50,000 visits more
// than its parsing. Only for memory about to be written; does nothing where it cannot.
void makePagesPresent(void* begin, std::size_t bytes);

}  // namespace mirl
