#pragma once

namespace mirl {

// Hands the pages that freed heap blocks leave behind back to the system. The start reads and
// parses large lists (the blocker's domains, the session) on worker threads and frees them
// again; the allocator keeps those pages in its arenas, counted as the program's memory, until
// told otherwise. Takes a few milliseconds, so it runs once the start has settled.
void returnFreedMemory();

}  // namespace mirl
