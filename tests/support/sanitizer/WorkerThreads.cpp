#include <glib.h>

namespace {

// GLib gives each thread some memory of its own (the thread's slice magazines, its stack of
// running sources, the image loaders' state) that it never frees by design: it lives as long as
// the thread. A worker of GLib's shared pool that idles a while, or finds enough idle workers
// already, ends, and LeakSanitizer then reports that memory, now reachable from nothing, as lost.
// Under the sanitizers the suite keeps its workers until the process ends, so what is reported
// is memory the program lost.
struct KeepWorkerThreads {
    KeepWorkerThreads() {
        g_thread_pool_set_max_unused_threads(-1);
        g_thread_pool_set_max_idle_time(0);
    }
} keepWorkerThreads;

}  // namespace
