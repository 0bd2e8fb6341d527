#pragma once

#include <cstddef>

namespace mirl {

// Grows the calling thread's heap ahead of some `bytes` of small blocks to come. glibc grows a
// worker thread's heap a page at a time, with a system call for each page, so the texts of
// 50,000 visits read on one cost some 1,500 calls; grown here in steps of 60 KB, by blocks
// freed again at once, they cost about a hundred. Pages are only reserved, not touched: the
// memory in use is what the small blocks take later, and their pages are made present at once.
void makeHeapRoom(std::size_t bytes);

// Makes the pages of [begin, begin + bytes) present in one system call, instead of a fault for
// each page as they are first written: a few thousand faults cost a read of 50,000 visits more
// than its parsing. Only for memory about to be written; does nothing where it cannot.
void makePagesPresent(void* begin, std::size_t bytes);

}  // namespace mirl
